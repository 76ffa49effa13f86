// The three demand sections of the gas-turbine equation body (chunk 6): level 1 computes the
// gas states of the flue-gas path, the compressor and turbine operating points, the shaft torque
// and the output Y[0] with their relations; level 2 the state derivatives F[0..9]; level 3 the
// auxiliary variables that neither needs. Seven simulation nonlinear systems sit in them:
//   1 W[456]  temperature of the first pressure-drop gas        (level 1)
//   2 W[266]  turbine inlet temperature                         (level 1)
//   3 W[477], W[90], W[261], W[19]  compressor operating point (level 1)
//   4 W[39]   flue-gas flow through the turbine                 (level 1)
//   5 W[519]  chamber inlet temperature (air)                   (level 3)
//   6 W[534]  chamber outlet temperature                        (level 3)
//   7 W[665]  exhaust sensor temperature                        (level 3)
// Every section may raise model errors (they unwind to the driver's trap); the functions that
// return bool give false when a nonlinear system failed and the chunk must be left at once.
#pragma once

#include "gas_nonlinear_block.h"
#include "gas_sections.h"

namespace gas_turbine {

// ---------------------------------------------------------------------------------------------
// Level 1 (outputs and relations)
// ---------------------------------------------------------------------------------------------

// The chamber-gas checks, the compositions of the sensor and pressure-drop gases, W[463], W[440].
void chamberGasEntry(const GasBody& b);
// Simulation system 1 with the checks after it and W[455].
bool pressureDropGasTemperature(const GasBody& b);
// The turbine inlet composition with its checks, simulation system 2 and the range check.
bool turbineInletTemperature(const GasBody& b);
// Shaft speed, corrected compressor speed, simulation system 3, its checks, compressor torque.
bool compressorOperatingPoint(const GasBody& b);
// Corrected turbine speed, simulation system 4, checks, turbine work, torques, Y[0], chamber checks.
bool turbineOperatingPoint(const GasBody& b);
// The whole level-1 section in order.
bool levelOneSection(const GasBody& b);

// ---------------------------------------------------------------------------------------------
// Level 2 (state derivatives) and level 3 (auxiliaries)
// ---------------------------------------------------------------------------------------------

// F[0..9] and the balances of the combustion chamber.
void stateDerivatives(const GasBody& b);
// The level-3 section of chunk 6: compositions, air ratio, simulation systems 5 to 7 with their
// checks, the closing property equations.
bool auxiliarySection(const GasBody& b);
// The closing property equations of the level-3 section (reporting quantities only).
void closingPropertyEquations(const GasBody& b);

// ---------------------------------------------------------------------------------------------
// The simulation systems (numbered 1..7 as in their tags)
// ---------------------------------------------------------------------------------------------

inline constexpr int kSimulationSystems = 7;
// The description of simulation system i (1..7); i outside that range gives system 1.
const GasSystem& simulationSystem(int i);
// Address of iteration variable v (solver order) of simulation system i in the body's arrays.
double* simulationSystemVariable(const GasBody& b, int i, int v);

// Systems 3 and 4 (their files) and the variables of system 3 in solver order: W[477], W[90],
// W[261], W[19].
extern const GasSystem kCompressorSystem;
extern const GasSystem kTurbineFlowSystem;
double* compressorSystemVariable(const GasBody& b, int v);
// Runs one of the temperature-from-enthalpy systems 1, 2, 5, 6, 7 (guess from its left-limit
// store position, event-homotopy inputs of its own); false when the chunk must be left.
bool solveTemperatureSystem(const GasBody& b, int i);

}  // namespace gas_turbine
