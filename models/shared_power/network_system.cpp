// The solver block of the network loop of the infinite-bus models (see network_system.h).
#include "network_system.h"

#include "nonlinear_block.h"

namespace {
constexpr char kTag[] = "Tag: simulation.nonlinear[1]";
constexpr int kSystemNumber = 2;
// Start status -11 goes with mode 1 below, where the residual callback fills the analytic Jacobian
// instead of the solver taking finite differences.
constexpr int kStartStatus = -11;
constexpr double kNominal[kNetworkSystemSize] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                                 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
// Guesses are extrapolated at most four intervals beyond the latest stored solution.
constexpr double kMaxExtrapolation = 4.0;

// The evaluation the block runs in, and the addresses of the iteration variables.
struct NetworkContext {
    const ModelArguments* b;
    const NetworkSystem* system;
    double* variables[kNetworkSystemSize];
};

// The zeroStart flag is ignored, and when startCondition is 0 the iteration variables keep
// whatever values they already hold.
void storedGuesses(void* context, int, int startCondition) {
    if (startCondition == 0) return;
    NetworkContext* c = static_cast<NetworkContext*>(context);
    extrapolatedStoredGuesses(*c->b, c->variables, kNetworkSystemSize);
}

int evaluateResidual(void* context, double* residual, int jacobianRequested) {
    NetworkContext* c = static_cast<NetworkContext*>(context);
    return c->system->evaluate(*c->b, residual, jacobianRequested);
}
}  // namespace

void extrapolatedStoredGuesses(const ModelArguments& b, double* const* variables, int n) {
    const InstanceData* R = b.R;
    const double t0 = R->timeStamps[kStampPreviousStored];
    const double t1 = R->timeStamps[kStampStored];
    // Extrapolation needs intInfo[4] set, a real earlier stamp and strictly increasing stamps; the
    // last test also rules out dividing by zero, and the -1e40 stamps written after a failed first
    // evaluation switch it off.
    const bool extrapolate = b.intInfo[4] != 0 && t0 > -1e30 && t1 > t0;
    double f = 0.0;
    if (extrapolate) {
        f = (R->modelTime - t0) / (t1 - t0);
        // Example: t0 = 1, t1 = 2 and modelTime 2.5 give f = 1.5; modelTime 10 would give 9,
        // clamped to 4. The negated test also sends a NaN f to 4.
        if (!(f < kMaxExtrapolation)) f = kMaxExtrapolation;
    }
    for (int k = 0; k < n; ++k) {
        const double latest = R->storedValues[k];
        double guess = latest;
        // Variables at or beyond storedCount take their latest stored value unchanged.
        if (extrapolate && k < R->storedCount) {
            const double previous = R->previousStoredValues[k];
            guess = previous + (latest - previous) * f;
        }
        *variables[k] = guess;
    }
}

bool solveNetworkSystem(const ModelArguments& b, const NetworkSystem& s) {
    InstanceData* R = b.R;
    NetworkContext context;
    context.b = &b;
    context.system = &s;
    for (int k = 0; k < kNetworkSystemSize; ++k) context.variables[k] = &b.W[s.variables[k]];

    NonlinearSystem system;
    system.n = kNetworkSystemSize;
    system.k = kSystemNumber;
    system.mode = 1;
    system.startStatus = kStartStatus;
    system.tag = kTag;
    system.names = s.names;
    system.nominal = kNominal;
    // No own continuation, and a failed solve moves QiErr into the mixed loop's failure word
    // instead of ending the chunk.
    system.ownContinuation = 0;
    system.failureToMixedWord = 1;
    // All solver storage sits in the instance's work area at the system's offsets, so it persists
    // between evaluations.
    system.storage.x = R->workArea + s.iterate;
    system.storage.residual = R->workArea + s.residual;
    system.storage.jacobian = R->workArea + s.jacobian;
    system.storage.work = R->workArea + s.solverWork;
    system.storage.workLength = s.solverWorkLength;
    system.storage.keptX = R->workArea + s.keptIterate;
    system.storage.keptResidual = R->workArea + s.keptResidual;
    system.storage.iwork = s.integerWork;
    system.storage.keptXFlag = s.keptIterateFlag;
    system.storage.countCopy = s.countCopy;
    system.variables = context.variables;
    system.context = &context;
    system.applyStartValues = storedGuesses;
    system.evaluateResidual = evaluateResidual;

    NonlinearCall call;
    call.R = R;
    call.intInfo = b.intInfo;
    call.QiErr = b.QiErr;
    call.demand = *b.demand;
    call.levelDone = *b.levelDone;
    call.mixedFailure = s.mixedFailure;
    call.adviceGiven = s.adviceGiven;
    // Only kNonlinearBlockDone counts as success; kNonlinearBlockLeaveChunk becomes false.
    return runNonlinearBlock(&system, &call) == kNonlinearBlockDone;
}
