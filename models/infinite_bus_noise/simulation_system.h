// The network and stator loop of the noise model ("Tag: simulation.nonlinear[1]"): 24 currents
// and voltages solved at every level-1 evaluation with the states, the parameters and the two
// discrete load values held fixed, and its analytic Jacobian.
//
// The equations are split from the solver block so that they can be evaluated on plain arrays:
// the intermediates and the residuals read X, DP, W and the work area, and write W and the work
// area only.
#pragma once

#include "network_equations.h"

struct InstanceData;

namespace simulation_system {

inline constexpr int kSize = 24;
// Entries of the Jacobian's non-zero pattern.
inline constexpr int kPatternEntries = 132;

// The iteration variables in solver order (W indices) and the names the solver reports.
inline constexpr int kVariables[kSize] = {115, 172, 306, 307, 37, 38, 62,  130, 135, 134, 132, 133,
                                          131, 89,  64,  93,  91, 92, 90,  88,  63,  61,  173, 114};
inline constexpr const char* const* kVariableNames = network_equations::kNetworkVariableNames;

// Storage of the system in the work area (element indices).
inline constexpr int kJacobian = 1456;          // 24 x 24, column-major
inline constexpr int kSolverWork = 2032;        // 488 reals
inline constexpr int kSolverWorkLength = 488;
inline constexpr int kResidual = 2520;
inline constexpr int kIterate = 2544;
inline constexpr int kKeptIterate = 2592;
inline constexpr int kKeptResidual = 2616;
// Intermediates of the residual evaluation.
inline constexpr int kCosAngle = 2664;           // cos(X[0])
inline constexpr int kScaledCosAngle = 2665;     // W[176]*cos(X[0])
inline constexpr int kSinAngle = 2666;           // sin(X[0])
inline constexpr int kScaledSinAngle = 2667;     // W[176]*sin(X[0])
inline constexpr int kSinRotor = 2668;           // sin(X[5])
inline constexpr int kCosRotor = 2669;           // cos(X[5])
inline constexpr int kScaledSinRotor = 2670;     // W[312]*sin(X[5])
inline constexpr int kScaledCosRotor = 2671;     // W[312]*cos(X[5])
inline constexpr int kLineSwitch = 2672;         // 1: every line section open
inline constexpr int kCurrentShareRe = 2673;     // W[238]*W[233]
inline constexpr int kLoadStepWindow = 2674;     // 1: 30 <= time <= 50
inline constexpr int kCurrentShareIm = 2675;     // W[238]*W[234]
// Jacobian terms: the partial derivatives of the intermediates (see JacobianTerm).
inline constexpr int kTerms = 2676;

// Partial derivatives of the intermediates, kept at kTerms + term. Id, Iq: W[306], W[307];
// id, iq: W[172], W[173] (the infinite generator's currents); v: W[221].
enum JacobianTerm {
    kW7Id, kW7Iq, kW8Id, kW8Iq,          // stator voltage at GEN1
    kW35Id, kW35Iq, kW36Id, kW36Iq,      // machine current in the network frame
    kW17Id, kW17Iq, kW18Id, kW18Iq,      // BUS1 voltage
    kW29id, kW29iq, kW30id, kW30iq,      // GEN2 voltage
    kW47id, kW47iq, kW48id, kW48iq,      // first section's current at GEN2 (without W[114], W[115])
    kVvr, kVvi,                          // d v / d line_5.n.vr, d v / d line_5.n.vi
    kW237v, kW238v,                      // load characteristic factors
    kActiveLoadV, kReactiveLoadV,        // d r9 / d v, d r10 / d v
    kTermCount
};

// What the residuals read besides the iteration variables (which are in W): X, DP, W, the work
// area and the discrete values 0 ("variableLoad.v < 0.7") and 1 ("variableLoad.v < 0.5").
using network_equations::NetworkPoint;

// The loop's places for the equations it shares with the model without noise: the network two
// places higher in W, the load 20 and the machine 46 (DP 3 and 17), the rotor angle in X[5], the
// intermediates from kCosAngle on, and the noise value W[203] in the load's active balance.
inline constexpr network_equations::NetworkPlaces kNetworkPlaces = {2, 20, 46, 3, 17, 5, kCosAngle, 203};
static_assert(kCurrentShareIm == kCosAngle + network_equations::kSlotLoadCurrentIm &&
                  kScaledCosRotor == kCosAngle + network_equations::kSlotCobCosRotor,
              "the intermediates lie in the shared order");

// The start of a residual evaluation: the intermediates from the iteration variables.
void evaluateIntermediates(const NetworkPoint& p);
// The end of a residual evaluation, once the switches are set: the 24 residuals. The line switch
// and the load-step window are read from the work area (kLineSwitch, kLoadStepWindow);
// kCurrentShareRe and kCurrentShareIm as well.
void evaluateResiduals(const NetworkPoint& p, double* residual);
// The Jacobian terms at the point of the last evaluateIntermediates, into work[kTerms...].
void evaluateJacobianTerms(const NetworkPoint& p);
// Writes the pattern entries d r_i / d x_j at matrix[24 j + i] from the terms, W and DP; other
// elements are not touched.
void assembleJacobian(const double* work, const double* W, const double* DP, double* matrix);

// True when (row, column) is an entry of the non-zero pattern.
bool inPattern(int row, int column);

}  // namespace simulation_system

// The model function that stores the Jacobian: the model-block arguments, then the 24 x 24
// column-major matrix. Returns 0.
int simulationSystemJacobian(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP, int* IP, int* LP, double* F,
                             double* Y, double* W, double* Z, double* realInfo, int* intInfo, char** stringValues,
                             InstanceData* record, int* QiErr, double* matrix);
