// The network loop of the infinite-bus model without noise ("Tag: simulation.nonlinear[1]"): the
// machine's stator currents, the transformer, the lines line_2 to line_5, the infinite bus and the
// variable load form one algebraic loop of 24 currents and voltages. It is solved at every pass of
// the load's mixed loop with the states, the parameters, the two load Booleans and the time-event
// flags held fixed, with an analytic Jacobian.
//
// The equations are kept apart from the solver block so that they can be evaluated on plain
// arrays: they read X, DP, W and the work area, and write W and the work area only.
#pragma once

#include "bus_sections.h"
#include "network_equations.h"

namespace infinite_bus {
namespace bus_simulation {

inline constexpr int kSize = 24;

// The iteration variables in solver order (W indices); the stored left-limit value k is the
// guess of variable k.
inline constexpr int kVariables[kSize] = {113, 170, 260, 261, 35, 36, 60, 128, 133, 132, 130, 131,
                                          129, 87,  62,  91,  89, 90, 88, 86,  61,  59,  171, 112};
inline constexpr const char* const* kVariableNames = network_equations::kNetworkVariableNames;

// ---------------------------------------------------------------------------------------------
// Storage in the work reals (element indices)
// ---------------------------------------------------------------------------------------------
inline constexpr int kPreviousSolution = 1424;  // 49: the mixed loop's variables after its last pass
inline constexpr int kJacobian = 1473;          // 24 x 24, column-major
inline constexpr int kSolverWork = 2049;
inline constexpr int kSolverWorkLength = 488;
inline constexpr int kResidual = 2537;
inline constexpr int kIterate = 2561;
inline constexpr int kIterateSnapshot = 2609;   // x when a host Jacobian evaluation began
inline constexpr int kResidualSnapshot = 2633;  // the residual with it
inline constexpr int kCosX0 = 2681;             // cos X[0]
inline constexpr int kCobCosX0 = 2682;          // W[174] * cos X[0]
inline constexpr int kSinX0 = 2683;             // sin X[0]
inline constexpr int kCobSinX0 = 2684;          // W[174] * sin X[0]
inline constexpr int kSinX3 = 2685;             // sin X[3]
inline constexpr int kCosX3 = 2686;             // cos X[3]
inline constexpr int kCobSinX3 = 2687;          // W[266] * sin X[3]
inline constexpr int kCobCosX3 = 2688;          // W[266] * cos X[3]
inline constexpr int kLinesOpen = 2689;         // 1.0: every line carries no current
inline constexpr int kLoadCurrentRe = 2690;     // W[218] * W[213]
inline constexpr int kLoadStepActive = 2691;    // 1.0: the load step is on
inline constexpr int kLoadCurrentIm = 2692;     // W[218] * W[214]
inline constexpr int kPartials = 2693;          // 121 partial values of the Jacobian
inline constexpr int kPartialCount = 121;
inline constexpr int kPreviousCrossings = 2814;  // 2: crossings of relations 2 and 3 before a pass

// The loop's places for the equations it shares with the model with noise: the quantities at
// their own places, the intermediates from kCosX0 on.
inline constexpr network_equations::NetworkPlaces kNetworkPlaces = {0, 0, 0, 0, 0, 3, kCosX0, -1};
static_assert(kLoadCurrentIm == kCosX0 + network_equations::kSlotLoadCurrentIm &&
                  kCobCosX3 == kCosX0 + network_equations::kSlotCobCosRotor,
              "the intermediates lie in the shared order");

// Storage in the work ints.
inline constexpr int kIntegerState = 48;   // 44 words of solver state
inline constexpr int kSnapshotHeld = 92;   // the two snapshots above are held
inline constexpr int kResetCount = 93;     // initialisation counter at the last reset

// What the equations read besides the iteration variables (which are in W).
struct NetworkPoint {
    const double* X;
    const double* DP;
    double* W;
    double* work;             // the instance's work reals
    const double* discrete;   // the Booleans of "variableLoad.v < 0.7" and "variableLoad.v < 0.5"
};

// The load's factors at voltage v: of the constant-power share while v < 0.7 (W[217]) and of the
// constant-current share while v < 0.5 (W[218]), the exponent clamped at 690.8. The second may
// raise the power error of a zero voltage.
double loadPowerFactor(const double* DP, double v);
double loadCurrentFactor(const double* DP, double v);

// The start of a residual evaluation: the intermediates from the iteration variables, with the
// load voltage W[201] and the load factors W[217], W[218]. May raise a model error.
void networkIntermediates(const NetworkPoint& p);
// Then the two flags and the load currents into the work reals.
void networkSwitches(const NetworkPoint& p, double linesOpen, double loadStepActive);
// The 24 residuals at the values of the two calls above.
void networkResiduals(const NetworkPoint& p, double* residual);
// The 121 partial values at the same point, into work[kPartials...]. May raise a model error
// (a zero load voltage, a power of the load characteristic).
void jacobianPartials(const NetworkPoint& p);
// Writes the 132 entries d residual i / d variable j at matrix[i + 24 j] from the partial values,
// W and DP; other elements are not touched.
void storeJacobianEntries(const double* work, const double* W, const double* DP, double* matrix);

// Solves the loop once with the current Booleans and flags (start values from the left-limit
// store). A failed solve leaves its code in solverFailureCode. False when the chunk must end at
// once.
bool solveSimulationSystem(const BusBody& b);

}  // namespace bus_simulation

// The model function that stores the Jacobian: the model-block arguments, then the 24 x 24
// column-major matrix and its leading dimension (not consulted: the positions are fixed).
// Returns 0.
int simulationSystemJacobian(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP,
                             int* IP, int* LP, double* F, double* Y, double* W, double* Z, double* realInfo,
                             int* intInfo, char** stringValues, InstanceData* record, int* QiErr, double* matrix,
                             int leadingDimension);

// The mixed system of the load: the network solved together with the two load Booleans by a
// fixed-point loop. Leaves solverFailureCode != 0 when it failed. False when the chunk must end
// at once.
bool solveLoadMixedSystem(const BusBody& b);

}  // namespace infinite_bus
