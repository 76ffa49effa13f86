// The initial phase of the infinite-bus model without noise, inside the body chunk: the machine,
// line and load constants before the initialisation system, the system
// "initialization.nonlinear[1]" (26 unknowns: the network currents and voltages, the currents of
// the infinite-bus source and of the machine, the damper fluxes X[6] and X[7]), its residuals,
// and the equations after it.
#pragma once

#include "bus_sections.h"

namespace infinite_bus {
// ---------------------------------------------------------------------------------------------
// Places in the work reals (InstanceData::workArea) and work ints (ModelData::workInts)
// ---------------------------------------------------------------------------------------------
inline constexpr int kWorkInverseTpq0 = 18;  // 1 / generator.gENROU.Tpq0
inline constexpr int kWorkInverseTpd0 = 19;  // 1 / generator.gENROU.Tpd0
// The initialisation system.
inline constexpr int kInitJacobian = 20;         // 26 x 26, the solver's own
inline constexpr int kInitSolverWork = 696;      // kInitSolverWorkLength reals
inline constexpr int kInitSolverWorkLength = 553;
inline constexpr int kInitResidual = 1249;       // res[0..25]
inline constexpr int kInitIterate = 1275;        // x[0..25]
inline constexpr int kInitKeptIterate = 1327;    // x kept while the host forms a Jacobian
inline constexpr int kInitKeptResidual = 1353;   // F(x0) of the continuation, or the kept residual
inline constexpr int kInitTemporaries = 1405;    // 1405 .. 1423, temporaries of the residuals
inline constexpr int kInitLinesOpen = 1417;      // 1.0 while the lines are open
inline constexpr int kInitLoadStep = 1418;       // 1.0 while the load step is on
inline constexpr int kInitSolverState = 0;       // workInts[0..45]
inline constexpr int kInitKeptFlag = 46;         // workInts: x is kept
inline constexpr int kInitResetCount = 47;       // workInts: initialisation count of the last solve

inline constexpr char kInitTag[] = "Tag: initialization.nonlinear[1]";

// ---------------------------------------------------------------------------------------------
// The parts of the initial phase
// ---------------------------------------------------------------------------------------------
// The initial equations before the system: source, machine, transformer, line and load
// constants, the initial rotor angle and the two scalar equations of the machine.
void initialConstants(const BusBody& b);
// Runs "initialization.nonlinear[1]" through the nonlinear-system block. Returns a
// NonlinearBlockResult (kNonlinearBlockDone: go on with the chunk).
int solveInitialSystem(const BusBody& b);
// The 26 residuals at the unknowns as they stand in W and X, with everything the residuals
// compute on the way (machine fluxes, network values, the load voltage and its relations, the
// switching flags). May raise model errors; holds nothing with a destructor.
void initialResiduals(const BusBody& b, double* res);
}  // namespace infinite_bus
