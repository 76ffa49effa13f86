// The block that generated equation code wraps around every algebraic loop of the gas-turbine
// model: start guesses, an error trap of its own around each residual evaluation, the
// reverse-communication loop of solveNonlinearSystem, the kept iterate of Jacobian evaluations
// by perturbation (intInfo[3]) and the fallbacks of its three variants:
//   plainInitial         an initialisation system without fallback;
//   initialWithHomotopy  an initialisation system whose failed first attempt asks the driver for
//                        the global homotopy (errorCode -997, homotopyActive := 1) when the model's
//                        homotopy operator was evaluated, else solves r(x) - s r0 = 0 for
//                        s = 1, 0.9, ..., 0.1, 0;
//   simulation           a demand-section system: guesses from the left-limit store, and a
//                        failure during event iteration retried by moving its event-homotopy
//                        inputs from their old values to their new ones ("Trying homotopy",
//                        "Homotopy reducing").
//
// How to use (one system):
//   constexpr const char* kNames[] = {"gtDyns.gasTurbine.PressDrop1.gas.T"};
//   constexpr double kNominals[] = {500.0};
//   void residual(const GasBody& b, double* r) { ... r[0] = ...; }     // at the current variables
//   void jacobian(const GasBody& b, double* J) { ... J[i + n*j] = ...; } // J cleared to 0 before
//   constexpr GasSystem kSystem = {1, 7, "Tag: simulation.nonlinear[1]", kNames, kNominals,
//       GasSystemVariant::simulation, {1062, 1063, 1091, 1092, 1094, 1095, 1097, 1103, 160, 181, 182},
//       6, 1, residual, jacobian};
//   static_assert(placesFit(kSystem), "storage of the system");
//   ... in the section:
//   const GasIterationVariable variables[] = {leftLimitGuess(&b.W[456], 0)};
//   double* const inputs[] = {&b.W[440], &b.W[457], &b.W[458], &b.W[459], &b.W[460], &b.W[461]};
//   if (!runGasSystem(b, kSystem, variables, inputs)) return;   // leave the chunk
//
// The residual and Jacobian callbacks run under the block's trap: a model error raised in them
// becomes a failed evaluation for the solver. They must hold no object with a destructor, keep
// what the Jacobian pass needs in the system's work slots, and leave every intermediate variable
// consistent with the iteration variables: the block always ends with one more residual
// evaluation at the solution. The block unpacks x into the variables after each solver call.
#pragma once

#include <stdint.h>

#include "gas_sections.h"

namespace gas_turbine {

enum class GasSystemVariant { plainInitial, initialWithHomotopy, simulation };

// Storage places of one system: indices into InstanceData::workArea ("workReals") and into
// ModelData::workInts. Each system has its own disjoint slots; -1 for the input slots of the
// initial variants.
struct GasSystemPlaces {
    int jacobian;       // n*n, column-major
    int workspace;      // n(n+15)/2 + 20
    int residual;       // n
    int iterate;        // n
    int savedIterate;   // n: x kept during a Jacobian evaluation by perturbation
    int savedResidual;  // n: its residual; also r0 of the own homotopy
    int newInputs;      // m: event-homotopy inputs recorded during event iteration
    int oldInputs;      // m: recorded outside event iteration
    int solverState;    // workInts: 20 + n
    int savedFlag;      // workInts: 1 while the saved copy exists
    int lastCall;       // workInts: initializationCount at the last entry
};

typedef void (*GasResidual)(const GasBody& b, double* residual);
typedef void (*GasJacobian)(const GasBody& b, double* jacobian);

// The constant description of a system.
struct GasSystem {
    int n;
    int k;                     // system number 1..13
    const char* tag;           // "Tag: ..."
    const char* const* names;  // n names of the iteration variables
    const double* nominals;    // n nominal values
    GasSystemVariant variant;
    GasSystemPlaces places;
    int m;                   // event-homotopy inputs (simulation variant), else 0
    unsigned extrapolation;  // guess extrapolation bits: 1 below leftLimitSplit, 2 from it on
    GasResidual residual;
    GasJacobian jacobian;
};

// Largest numbers the block handles.
inline constexpr int kMaxSystemSize = 13;
inline constexpr int kMaxEventInputs = 8;

inline constexpr int gasWorkspaceLength(int n) { return n * (n + 15) / 2 + 20; }
inline constexpr int gasSolverStateLength(int n) { return 20 + n; }
// Whether the system's sizes and places lie inside the record's work areas.
constexpr bool placesFit(const GasSystem& s) {
    const GasSystemPlaces& p = s.places;
    const bool realsFit = p.jacobian >= 0 && p.jacobian + s.n * s.n <= model_config::kWorkReals && p.workspace >= 0 &&
                          p.workspace + gasWorkspaceLength(s.n) <= model_config::kWorkReals && p.residual >= 0 &&
                          p.residual + s.n <= model_config::kWorkReals && p.iterate >= 0 &&
                          p.iterate + s.n <= model_config::kWorkReals && p.savedIterate >= 0 &&
                          p.savedIterate + s.n <= model_config::kWorkReals && p.savedResidual >= 0 &&
                          p.savedResidual + s.n <= model_config::kWorkReals;
    const bool inputsFit = s.m == 0 || (p.newInputs >= 0 && p.newInputs + s.m <= model_config::kWorkReals &&
                                        p.oldInputs >= 0 && p.oldInputs + s.m <= model_config::kWorkReals);
    const bool intsFit = p.solverState >= 0 && p.solverState + gasSolverStateLength(s.n) <= model_config::kWorkInts &&
                         p.savedFlag >= 0 && p.savedFlag < model_config::kWorkInts && p.lastCall >= 0 &&
                         p.lastCall < model_config::kWorkInts;
    return s.n >= 1 && s.n <= kMaxSystemSize && s.m >= 0 && s.m <= kMaxEventInputs &&
           (s.m == 0 || s.variant == GasSystemVariant::simulation) && realsFit && inputsFit && intsFit;
}

// How an iteration variable gets its start guess when an attempt is prepared.
enum class GasGuessRule {
    fromParameter,  // initial variants: *start at every entry unless a homotopy continues
    constant,       // initial variants: value at the first entry of an initialisation call only
    leftLimit,      // simulation variant: the left-limit store at position, maybe extrapolated
};

// One iteration variable of a system, in solver order.
struct GasIterationVariable {
    double* home;  // the variable (W[...] or X[...])
    GasGuessRule rule;
    const double* start;  // fromParameter: the start value (read at guess time)
    double value;         // constant: the start value
    int position;         // leftLimit: store position
};
inline GasIterationVariable parameterGuess(double* home, const double* start) {
    return GasIterationVariable{home, GasGuessRule::fromParameter, start, 0.0, 0};
}
inline GasIterationVariable constantGuess(double* home, double value) {
    return GasIterationVariable{home, GasGuessRule::constant, nullptr, value, 0};
}
inline GasIterationVariable leftLimitGuess(double* home, int position) {
    return GasIterationVariable{home, GasGuessRule::leftLimit, nullptr, 0.0, position};
}

// The block's messages (exact texts).
inline constexpr char kFirstEvaluationFailed[] = "First evaluation failed for non-linear solver.\n";
inline constexpr char kAttemptToHandle[] = "Non-linear solver will attempt to handle this problem.\n";
inline constexpr char kTryingGlobalHomotopy[] = "Trying to solve non-linear system using global homotopy-method.";
inline constexpr char kTryingHomotopy[] = "Trying homotopy";
inline constexpr char kHomotopyReducing[] = "Homotopy reducing";

// errorCode that asks the driver to start its global homotopy.
inline constexpr int32_t kErrorCodeGlobalHomotopy = -997;

// Runs the block for one system: variables holds system.n entries, inputs system.m addresses
// (NULL when m is 0). Returns true when the system is solved (or handed over) and the section
// goes on; false when the chunk must be left at once (QiErr or errorCode tell why; the chunk's
// error-code hand-over still runs). A description that does not fit the record fails the
// evaluation with a model error.
bool runGasSystem(const GasBody& b, const GasSystem& system, const GasIterationVariable* variables,
                  double* const* inputs);

}  // namespace gas_turbine
