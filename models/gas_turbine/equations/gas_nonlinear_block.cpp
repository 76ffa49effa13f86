// The nonlinear-system block of the gas-turbine equations (see gas_nonlinear_block.h).
//
// The trap: each residual evaluation runs in evaluateUnderTrap, which saves the thread's jump
// buffer, arms its own trap on it and puts the saved one back afterwards, so the driver's trap is
// in force again whenever the solver or the rest of the body runs. The locals that change while
// the trap is armed are volatile; nothing here has a destructor.
#include "gas_nonlinear_block.h"

#include <setjmp.h>
#include <string.h>

#include "messages.h"
#include "nonlinear_solver.h"
#include "option_bits.h"
#include "template.h"
#include "thread_context.h"
#include "wrapping_count.h"

namespace gas_turbine {
namespace {
// Bit of intInfo[1] that makes each attempt count one call for system s.k in the solver's
// statistics tables.
constexpr int kOptionStatistics = 0x20000;
// Status of the first evaluation of each attempt; it lies in -19..-11, so that first evaluation
// fills the Jacobian as well as the residual.
constexpr int kStartStatus = -11;
constexpr int kMode = 1;
// Written into the stored-value time stamps after a failed first evaluation; it lies below
// kValidStamp and below any earlier stamp, so leftLimitGuessValue stops extrapolating from those
// stamps.
constexpr double kNoStore = -1e40;
constexpr double kValidStamp = -1e30;
// Cap on the time fraction of the extrapolation: with stamps 0 and 1 at model time 10, f would be
// 10 and is cut to 4.
constexpr double kMaxExtrapolation = 4.0;
constexpr char kBadSystem[] = "Nonlinear system description does not fit the model's work areas";

// The system's storage in the record.
struct Storage {
    // Each pointer addresses a slice of the record's work areas; the offsets come from the
    // system's places.
    double* jacobian;
    double* workspace;
    double* residual;
    double* x;
    double* savedX;
    double* savedResidual;
    double* newInputs;
    double* oldInputs;
    int32_t* solverState;
    int32_t* savedFlag;
    int32_t* lastCall;
};

// Turns the places of s into addresses; with no event inputs (m == 0) both input slices are null,
// and prepareAttempt's input loop never reads them.
Storage storageOf(InstanceData* R, const GasSystem& s) {
    double* wr = R->workArea;
    int32_t* wi = R->modelData.workInts;
    const GasSystemPlaces& p = s.places;
    return Storage{wr + p.jacobian,
                   wr + p.workspace,
                   wr + p.residual,
                   wr + p.iterate,
                   wr + p.savedIterate,
                   wr + p.savedResidual,
                   s.m > 0 ? wr + p.newInputs : nullptr,
                   s.m > 0 ? wr + p.oldInputs : nullptr,
                   wi + p.solverState,
                   wi + p.savedFlag,
                   wi + p.lastCall};
}

bool quiet(const int* intInfo) { return (intInfo[1] & kOptionQuiet) != 0; }

// tol2 = min(0.01 nonlinearTolerance, 0.5 eventEpsilon).
double strictTolerance(const InstanceData* R) {
    const double a = 0.01 * R->nonlinearTolerance;
    const double e = 0.5 * R->eventEpsilon;
    return e < a ? e : a;
}

// Whether the status word asks for the Jacobian as well.
bool jacobianRequested(int status) { return status == 2 || status == 32 || (status >= -19 && status <= -11); }

// Residual (and Jacobian) under the block's trap. A model error raised in the callbacks is turned
// into the status change the solver expects; returns the new status.
int evaluateUnderTrap(const GasBody& b, const GasSystem& s, const Storage& st, int statusIn) {
    // The saved buffer and armed flag are put back on both exits, so a model error outside this
    // call still unwinds to the driver's trap.
    ThreadRuntimeContext* const context = GetThreadContext();
    InstanceData* const R = b.R;
    jmp_buf saved;
    memcpy(&saved, &context->jumpBuffer, sizeof(jmp_buf));
    const int32_t savedArmed = context->trapArmed;
    volatile int status = statusIn;

    context->trapArmed = 1;
    // setjmp returns nonzero only when a callback raised a model error and jumped back here.
    if (setjmp(context->jumpBuffer) == 0) {
        s.residual(b, st.residual);
        if (jacobianRequested(status)) {
            // All n*n entries are cleared first because the Jacobian callback may write only some
            // of them, or be missing.
            for (int i = 0; i < s.n * s.n; ++i) st.jacobian[i] = 0.0;
            if (s.jacobian != nullptr) s.jacobian(b, st.jacobian);
        }
    } else {
        // Restored before logging so that an error raised while handling this one goes to the
        // driver's trap.
        memcpy(&context->jumpBuffer, &saved, sizeof(jmp_buf));
        context->trapArmed = savedArmed;
        ResetCallStack();
        R->errorCode = 0;
        // A failure inside the iteration is raised by 100 for the solver (status 2 becomes 102); a
        // failure of the first evaluation is reported as -1.
        if (status > 0) {
            status = status + 100;
            if (!quiet(b.intInfo)) LogMessage(kAttemptToHandle);
        } else {
            if (!quiet(b.intInfo)) LogMessage(kFirstEvaluationFailed);
            // With intInfo[4] set, the stored stamps are spoiled so later guesses use the plain
            // stored values.
            if (b.intInfo[4] != 0) {
                R->timeStamps[kStampStored] = kNoStore;
                R->timeStamps[kStampOther] = kNoStore;
            }
            // Status 0 with an error code already set is kept as 0; every other case becomes -1.
            if (!(status == 0 && *b.QiErr != 0)) status = -1;
        }
    }
    memcpy(&context->jumpBuffer, &saved, sizeof(jmp_buf));
    context->trapArmed = savedArmed;
    return status;
}

// The stored left limit at a store position, extrapolated in time where the system allows it.
double leftLimitGuessValue(const GasBody& b, const GasSystem& s, int position) {
    const InstanceData* R = b.R;
    // Positions outside the store give a guess of 0.0.
    if (position < 0 || position >= model_config::kStoredLeftLimits) return 0.0;
    // Positions below storedCount use the stored stamps and extrapolation bit 1, the others the
    // second stamp pair and bit 2.
    const bool belowSplit = position < R->storedCount;
    const double t1 = R->timeStamps[belowSplit ? kStampPreviousStored : kStampPreviousOther];
    const double t2 = R->timeStamps[belowSplit ? kStampStored : kStampOther];
    const unsigned bit = belowSplit ? 1u : 2u;
    const double a = R->previousStoredValues[position];
    const double latest = R->storedValues[position];
    // Linear extrapolation over the last two stamps: previous 400 at t1 = 1, latest 410 at t2 = 2,
    // model time 2.5 gives f = 1.5 and a guess of 415.
    if (b.intInfo[4] != 0 && (s.extrapolation & bit) != 0 && t1 > kValidStamp && t2 > t1) {
        double f = (R->modelTime - t1) / (t2 - t1);
        if (f > kMaxExtrapolation) f = kMaxExtrapolation;
        return a + f * (latest - a);
    }
    return latest;
}

// The preparation of one attempt once its lambda is set: statistics, the kept iterate, the
// event-homotopy inputs and the guesses.
void prepareAttempt(const GasBody& b, const GasSystem& s, const Storage& st, const GasIterationVariable* variables,
                    double* const* inputs, double* remembered[], bool reset, double localLambda) {
    InstanceData* const R = b.R;
    const int* I = b.intInfo;
    const int n = s.n;
    if ((I[1] & kOptionStatistics) != 0) {
        int systems = 0, zero = 0;
        int32_t *residuals = nullptr, *jacobians = nullptr;
        void* calls = nullptr;
        nonlinearStatisticsTables(&systems, &residuals, &jacobians, &calls, &zero);
        // System numbers are one-based, so system k counts in slot k-1.
        if (calls != nullptr && s.k <= systems) {
            int32_t* count = static_cast<int32_t*>(calls) + (s.k - 1);
            *count = countUp(*count);
        }
    }
    // In this mode the first attempt saves iterate and residual once; a later attempt restores the
    // iterate and sets the flag to intInfo[3].
    if (I[3] != 0 && *st.savedFlag == 0) {
        for (int i = 0; i < n; ++i) {
            st.savedX[i] = st.x[i];
            st.savedResidual[i] = st.residual[i];
        }
        *st.savedFlag = 1;
    } else if (*st.savedFlag == 1) {
        for (int i = 0; i < n; ++i) st.x[i] = st.savedX[i];
        *st.savedFlag = I[3];
    }
    // At lambda -1 the current inputs are recorded (as new during the iteration, else as old) and
    // their addresses kept for restoring on failure; any other lambda blends them, e.g. lambda
    // 0.25, new 10, old 2 gives 4.
    for (int i = 0; i < s.m; ++i) {
        if (localLambda == -1.0) {
            (R->iterationActive != 0 ? st.newInputs : st.oldInputs)[i] = *inputs[i];
            remembered[i] = inputs[i];
        } else {
            *inputs[i] = st.newInputs[i] * localLambda + st.oldInputs[i] * (1.0 - localLambda);
        }
    }
    // During a homotopy step the guesses come from the solver iterate instead of the start values.
    const bool globalStep = R->homotopyActive != 0 && R->homotopyLambda > 0.0;
    const bool continuing = (R->homotopyActive == 0 && localLambda > -1.0 && localLambda < 1.0) || globalStep;
    for (int i = 0; i < n; ++i) {
        const GasIterationVariable& v = variables[i];
        switch (v.rule) {
            // A parameter start value is reapplied only when no homotopy is being continued.
            case GasGuessRule::fromParameter:
                if (!continuing && v.start != nullptr) *v.home = *v.start;
                break;
            // A constant guess is set only on the first attempt after a reset of a non-simulation
            // system (lambda -2).
            case GasGuessRule::constant:
                if (reset && localLambda < -1.0) *v.home = v.value;
                break;
            case GasGuessRule::leftLimit:
                *v.home = localLambda > 0.0 || globalStep ? st.x[i] : leftLimitGuessValue(b, s, v.position);
                break;
        }
    }
    // In normal mode the guesses seed the solver iterate; with intInfo[3] set the kept iterate
    // overwrites the model variables instead.
    for (int i = 0; i < n; ++i) {
        if (I[3] == 0) {
            st.x[i] = *variables[i].home;
        } else {
            *variables[i].home = st.x[i];
        }
    }
}

// Writes the solver iterate back into the model's variables so later equations see the solution.
void unpack(const GasSystem& s, const Storage& st, const GasIterationVariable* variables) {
    for (int i = 0; i < s.n; ++i) *variables[i].home = st.x[i];
}

// In the evaluation loop, after each residual evaluation: tolerances, the start residual and the
// residual of the own homotopy. Returns the tolerance of the solver call.
double adjustForHomotopy(const GasBody& b, const GasSystem& s, const Storage& st, int status, double* localLambda) {
    InstanceData* const R = b.R;
    double tolerance = R->nonlinearTolerance;
    // Only systems with their own homotopy change the tolerance or the residual here.
    if (s.variant != GasSystemVariant::initialWithHomotopy) return tolerance;
    if (*localLambda < 0.0 && b.intInfo[3] == 0) tolerance = strictTolerance(R);
    // The first successful evaluation saves the start residual r0 and moves lambda from -2 to -1.
    if (*localLambda == -2.0 && b.intInfo[3] == 0 && (status == 1 || status < -1)) {
        for (int i = 0; i < s.n; ++i) st.savedResidual[i] = st.residual[i];
        *localLambda = -1.0;
    }
    // The solver then sees r(x) - lambda*r0, which is zero at the start point when lambda is 1.
    if (*localLambda > 0.0 && R->homotopyActive == 0) {
        for (int i = 0; i < s.n; ++i) st.residual[i] = st.residual[i] - *localLambda * st.savedResidual[i];
    }
    return tolerance;
}
}  // namespace

bool runGasSystem(const GasBody& b, const GasSystem& s, const GasIterationVariable* variables, double* const* inputs) {
    // A description that does not fit the work areas, or missing callbacks or inputs, raises a
    // model error and ends the solve.
    if (!placesFit(s) || variables == nullptr || s.residual == nullptr || (s.m > 0 && inputs == nullptr)) {
        RaiseError(kBadSystem);
        return false;
    }
    InstanceData* const R = b.R;
    int* const I = b.intInfo;
    int* const QiErr = b.QiErr;
    const Storage st = storageOf(R, s);
    const int n = s.n;
    const bool simulation = s.variant == GasSystemVariant::simulation;
    const bool ownHomotopy = s.variant == GasSystemVariant::initialWithHomotopy;
    double* remembered[kMaxEventInputs] = {};

    // A new initialisation since the last solve (another initializationCount) clears the
    // system's storage.
    bool reset = *st.lastCall != R->initializationCount;
    // Simulation systems start at lambda -1 (no homotopy), the others at -2 (before the start
    // residual is saved).
    double localLambda = simulation ? -1.0 : -2.0;
    double step = 0.0;
    double last = 0.0;
    if (reset) {
        *st.savedFlag = 0;
        for (int i = 0; i < n; ++i) st.x[i] = st.residual[i] = 0.0;
        for (int i = 0; i < gasSolverStateLength(n); ++i) st.solverState[i] = 0;
        for (int i = 0; i < gasWorkspaceLength(n); ++i) st.workspace[i] = 0.0;
    }

    for (;;) {  // one attempt: its lambda, the preparation, the evaluation loop
        // Under the global homotopy the block's lambda follows it, and its start (lambda 0) clears
        // the storage again.
        if (!simulation && R->homotopyActive != 0) {
            localLambda = 1.0 - R->homotopyLambda;
            if (R->homotopyLambda == 0.0) reset = true;
        }
        *st.lastCall = R->initializationCount;
        prepareAttempt(b, s, st, variables, inputs, remembered, reset, localLambda);
        int status = kStartStatus;
        int info = 0;
        bool retry = false;

        // The evaluation loop.
        for (;;) {
            // Status 0 means the solver has finished; any other status asks for another
            // evaluation.
            status = evaluateUnderTrap(b, s, st, status);
            if (status == 0) break;
            const double tolerance = adjustForHomotopy(b, s, st, status, &localLambda);
            // In this mode the solver works on the residual relative to the saved one.
            if (I[3] != 0 && *st.savedFlag != 0) {
                for (int i = 0; i < n; ++i) st.residual[i] = st.residual[i] - st.savedResidual[i];
            }
            // A system number beyond the model's capacity fails the evaluation.
            if (checkNonlinearCapacity(s.k, model_config::kNonlinearSystems, QiErr) == 0) return false;
            // Flag given to the solver only on the initial call, outside any demand or finished
            // level, when a global homotopy exists but is not running.
            const int initialFlag = R->initialCall != 0 && *b.demand == 0 && *b.levelDone == 0 &&
                                            R->homotopyUsed != 0 && R->homotopyActive == 0
                                        ? 1
                                        : 0;
            solveNonlinearSystem(&status, kMode, n, st.x, st.residual, st.jacobian, nullptr, nullptr, 0, tolerance,
                                 strictTolerance(R), &info, st.workspace, gasWorkspaceLength(n), st.solverState, I[1],
                                 I[3], s.k, R->modelTime, R->nonlinearResidualCounts, R->nonlinearJacobianCounts,
                                 model_config::kNonlinearSystems, s.names, s.nominals, QiErr, s.tag, *b.demand,
                                 &R->modelData.solverAdviceShown, initialFlag);
            if (!simulation) {
                unpack(s, st, variables);
                if (*QiErr != 0) {
                    // Own-homotopy errors 1 to 4 at lambda -1 go back into the evaluation loop
                    // rather than failing here.
                    if (ownHomotopy && *QiErr >= 1 && *QiErr <= 4 && localLambda == -1.0) continue;
                    if (ownHomotopy && localLambda >= 0.0) nonlinearFailureHook(1.0, 0);
                    return false;
                }
                continue;
            }
            // A first failure during the iteration starts the event homotopy: inputs blended from
            // old values at lambda 0 with step 0.125.
            if (*QiErr != 0 && R->iterationActive != 0 && localLambda == -1.0) {
                *QiErr = 0;
                LogMessage(kTryingHomotopy);
                localLambda = 0.0;
                step = 0.125;
                retry = true;
                break;
            }
            // A failure inside the homotopy backs off by halving: lambda 0.5, step 0.125 gives
            // last 0.375, step 0.0625, lambda 0.4375; it stops once the step is down to 1e-4.
            if (*QiErr != 0 && R->iterationActive != 0 && localLambda > 0.0 && step > 1e-4) {
                *QiErr = 0;
                LogMessage(kHomotopyReducing);
                localLambda = localLambda - step;
                last = localLambda;
                step = step / 2.0;
                localLambda = last + step;
                retry = true;
                break;
            }
            unpack(s, st, variables);
            if (*QiErr != 0) {
                // On final failure the recorded new input values are written back through the kept
                // addresses.
                for (int i = 0; i < s.m; ++i) {
                    if (remembered[i] != nullptr) *remembered[i] = st.newInputs[i];
                }
                if (localLambda >= 0.0) nonlinearFailureHook(1.0, 0);
                return false;
            }
        }
        if (retry) continue;  // the event homotopy tries again

        // After the loop.
        if (simulation) {
            // A solved intermediate lambda advances by step, capped at 1: from 0 with step 0.125
            // it runs 0.125, 0.25, and so on up to 1.
            if (localLambda != -1.0 && localLambda != 1.0) {
                if (step < 0.05 && localLambda > last + 4.0 * last) step = 2.0 * step;
                localLambda = localLambda + step;
                if (localLambda > 1.0) localLambda = 1.0;
                continue;
            }
            if (localLambda == 1.0) nonlinearFailureHook(1.0, 0);
            return true;
        }
        if (!ownHomotopy) return true;
        // The own homotopy is tried at lambda 1; if a global homotopy exists the block hands over
        // to it through the error code instead.
        if (*QiErr >= 1 && *QiErr <= 4 && localLambda == -1.0) {
            *QiErr = 0;
            localLambda = 1.0;
            if (!quiet(I)) LogMessage(kTryingGlobalHomotopy);
            if (R->homotopyUsed != 0) {
                R->homotopyActive = 1;
                R->errorCode = kErrorCodeGlobalHomotopy;
                return false;
            }
            continue;
        }
        // The own homotopy steps down only outside the global homotopy, whose lambda fixes the
        // block's lambda at every attempt (stepping there would never end).
        if (R->homotopyUsed == 0 && R->homotopyActive == 0) {
            if (localLambda > 0.0) {
                // Steps of 0.1 do not reach zero exactly in floating point, so a value within
                // 0.001 of zero is set to 0.0, which lets the final test below match.
                localLambda = localLambda - 0.1;
                if (localLambda - 0.001 < 0.0) localLambda = 0.0;
                continue;
            }
            if (localLambda == 0.0) nonlinearFailureHook(1.0, 0);
        }
        return true;
    }
}

}  // namespace gas_turbine
