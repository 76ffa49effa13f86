// Pieces of the gas-turbine initialisation shared by the third chunk and the first sections of
// the fifth: the table objects, the mixture gas constants, the fixed states of the boundary
// sources and the compressor inlet temperature loop (initialization.nonlinear[1] and [2]).
#pragma once

#include "gas_sections.h"

namespace gas_turbine {

// ---------------------------------------------------------------------------------------------
// Table objects
// ---------------------------------------------------------------------------------------------

// The six table objects; the slot of externalObjects is also the handle the look-ups pass.
enum TableSlot {
    kValveTableSlot = 0,               // gtDyns.combiTable1D
    kCompressorFlowMapSlot = 1,        // gtDyns.gasTurbine.compressor.Phic
    kTurbineFlowMapSlot = 2,           // gtDyns.gasTurbine.turbine.Phic
    kCompressorEfficiencyMapSlot = 3,  // gtDyns.gasTurbine.compressor.Eta
    kCompressorPressureMapSlot = 4,    // gtDyns.gasTurbine.compressor.PressRatio
    kTurbineEfficiencyMapSlot = 5,     // gtDyns.gasTurbine.turbine.Eta
};
inline constexpr int kTableObjectCount = 6;

// Builds the table object of the slot anew (reinit 1) from its matrix in DP or W, in the
// call-text frame of its constructor, and stores the handle (the slot) as a double in the
// table's tableID variable. A slot outside 0..5 is a model error.
void buildTableObject(const GasBody& b, int slot);

// ---------------------------------------------------------------------------------------------
// Mixture gas constants R(X) = sum R_i X_i in J/(kg K), in each medium's species order (the
// flue gas's is flueGasConstant of gas_init_b.h)
// ---------------------------------------------------------------------------------------------

// Air: O2, H2O, Ar, N2.
inline double airGasConstant(const double* X) {
    return 259.8369938872708 * X[0] + 461.5233290850878 * X[1] + 208.1323720837088 * X[2] +
           296.8033869505308 * X[3];
}
// Natural gas: N2, CO2, CH4.
inline double naturalGasConstant(const double* X) {
    return 296.8033869505308 * X[0] + 188.9244822140674 * X[1] + 518.2791167938085 * X[2];
}

// ---------------------------------------------------------------------------------------------
// Equations shared by the parameter sections of chunk 3 and the first initial pass of chunk 5
// ---------------------------------------------------------------------------------------------

// W[20] := h of the air source at gtDyns.AirSource.T (DP[116]) and composition W[3..6].
void airSourceEnthalpy(const GasBody& b);
// W[40] := h of the flue-gas sink at gtDyns.FlueGasesSink.T (DP[122]) and composition W[22..26].
void fluegasSinkEnthalpy(const GasBody& b);
// W[686] := h of the fuel source at gtDyns.FuelSource.T (DP[202]) and composition W[670..672].
void fuelSourceEnthalpy(const GasBody& b);
// The gas constants, densities, internal energies, molar masses and unit conversions of the air
// source, the flue-gas sink, the fuel source, the compressor inlet and the compressor's isentropic
// reference state: W[513], W[674], W[8], W[2], W[7], W[9], ... W[673], W[678], in this order.
void boundaryAndReferenceStates(const GasBody& b);

// The compressor inlet temperature W[58] such that the compressor inlet gas (composition
// W[59..62]) has the enthalpy W[20] of the air source: initialization.nonlinear[1] (system 1,
// no fallback) or initialization.nonlinear[2] (system 2, with the homotopy fallback). Returns
// false when the chunk must be left at once.
bool solveCompressorInletTemperature(const GasBody& b, int system);
// The residual W[20] - h(W[58], W[59..62]) of both systems (h kept in workReals[37] or [76]).
double compressorInletResidual(const GasBody& b, int system);
// Its derivative with respect to W[58].
double compressorInletJacobian(const GasBody& b);

}  // namespace gas_turbine
