// The nonlinear-system block of generated equation code (see nonlinear_block.h).
//
// The trap: the block saves the thread's jump buffer, arms its own on the same buffer around
// each residual evaluation and puts the saved one back before the solver runs and before it
// returns. Everything that changes while a trap is armed is volatile or lives in the record;
// nothing here has a destructor.
#include "nonlinear_block.h"

#include <setjmp.h>
#include <string.h>

#include "messages.h"
#include "nonlinear_solver.h"
#include "option_bits.h"
#include "template.h"
#include "thread_context.h"

namespace {
// The thread's trap as the block found it.
struct SavedTrap {
    jmp_buf buffer;
    int32_t armed;
};

void restoreTrap(ThreadRuntimeContext* context, const SavedTrap* saved) {
    memcpy(&context->jumpBuffer, &saved->buffer, sizeof(jmp_buf));
    context->trapArmed = saved->armed;
}

// Whether the status word asks the caller for the Jacobian too (mode 1).
int jacobianRequested(int mode, int status) {
    return mode == 1 && (status == 2 || status == 32 || (status >= -19 && status <= -11)) ? 1 : 0;
}

bool quiet(const int* intInfo) { return (intInfo[1] & kOptionQuiet) != 0; }
}  // namespace

int runNonlinearBlockWithCapacity(const NonlinearSystem* system, const NonlinearCall* call, int qnlMax) {
    InstanceData* const R = call->R;
    int* const I = call->intInfo;
    int* const QiErr = call->QiErr;
    const NonlinearStorage* const st = &system->storage;
    const int n = system->n;
    ThreadRuntimeContext* const context = GetThreadContext();
    SavedTrap saved;

    // Step 1: a new initialisation clears the system's storage.
    volatile int reset = *st->countCopy != R->initializationCount ? 1 : 0;
    volatile double s = -2.0;
    volatile int status = 0;
    volatile int info = 0;
    volatile int startPass = 0;

    // Step 2.
    if (reset != 0) {
        *st->keptXFlag = 0;
        for (int i = 0; i < n; ++i) st->x[i] = st->residual[i] = 0.0;
        for (long long i = 0; i < nonlinearIntegerWorkLength(n); ++i) st->iwork[i] = 0;
        for (int i = 0; i < st->workLength; ++i) st->work[i] = 0.0;
    }

    for (;;) {  // one attempt (plain solve, or one step of the continuation)
        // Step 3.
        startPass = 1;
        if (R->homotopyActive != 0) {
            s = 1.0 - R->homotopyLambda;
            if (R->homotopyLambda == 0.0) reset = 1;
        }
        // Step 4.
        *st->countCopy = R->initializationCount;
        // Step 5.
        memcpy(&saved.buffer, &context->jumpBuffer, sizeof(jmp_buf));
        saved.armed = context->trapArmed;
        // Step 6: no statistics of solver calls are kept by these libraries.
        // Step 7: the iterate kept for directional derivatives.
        status = system->startStatus;
        if (I[3] != 0 && *st->keptXFlag == 0) {
            for (int i = 0; i < n; ++i) {
                st->keptX[i] = st->x[i];
                st->keptResidual[i] = st->residual[i];
            }
            *st->keptXFlag = 1;
        } else if (*st->keptXFlag == 1) {
            for (int i = 0; i < n; ++i) st->x[i] = st->keptX[i];
            *st->keptXFlag = I[3];
        }
        // Step 8: guesses.
        const int startCondition = startPass != 0 && (R->homotopyActive != 0 || s <= -1.0 || s >= 1.0) &&
                                   (R->homotopyActive == 0 || R->homotopyLambda <= 0.0);
        system->applyStartValues(system->context, reset != 0 && s < -1.0 ? 1 : 0, startCondition ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            if (I[3] != 0) {
                *system->variables[i] = st->x[i];
            } else {
                st->x[i] = *system->variables[i];
            }
        }
        // Step 9.
        startPass = 0;

        // Steps 10 to 17: the reverse-communication loop.
        for (;;) {
            context->trapArmed = 1;
            if (setjmp(context->jumpBuffer) == 0) {
                // Step 11.
                const int leave = system->evaluateResidual(system->context, st->residual,
                                                           jacobianRequested(system->mode, status));
                if (leave != 0) {
                    restoreTrap(context, &saved);
                    return kNonlinearBlockLeaveChunk;
                }
            } else {
                // Step 10: a model error during the evaluation.
                ResetCallStack();
                R->errorCode = 0;
                if (status > 0) {
                    status = status + 100;
                    if (!quiet(I)) LogMessage(kNonlinearBlockAttemptToHandle);
                } else {
                    if (!quiet(I)) LogMessage(kNonlinearBlockFirstEvaluationFailed);
                    if (I[4] != 0) {
                        R->timeStamps[kStampStored] = -1e40;
                        R->timeStamps[kStampOther] = -1e40;
                    }
                    const bool failedBefore =
                        *QiErr != 0 || (call->mixedFailure != nullptr && *call->mixedFailure != 0);
                    if (!(status == 0 && failedBefore)) status = -1;
                }
            }
            // Step 12.
            restoreTrap(context, &saved);
            if (status == 0) break;

            // Step 13.
            double tolerance = R->nonlinearTolerance;
            const double strictTolerance = 0.5 * R->eventEpsilon < 0.01 * R->nonlinearTolerance
                                               ? 0.5 * R->eventEpsilon
                                               : 0.01 * R->nonlinearTolerance;
            if (system->ownContinuation != 0 && s < 0.0 && I[3] == 0) tolerance = strictTolerance;

            // Step 14.
            if (system->ownContinuation != 0) {
                if (s == -2.0 && I[3] == 0 && (status == 1 || status < -1)) {
                    for (int i = 0; i < n; ++i) st->keptResidual[i] = st->residual[i];
                    s = -1.0;
                }
                if (s > 0.0 && R->homotopyActive == 0) {
                    const double factor = s;
                    for (int i = 0; i < n; ++i) st->residual[i] = st->residual[i] - st->keptResidual[i] * factor;
                }
            }
            if (I[3] != 0 && *st->keptXFlag != 0) {
                for (int i = 0; i < n; ++i) st->residual[i] = st->residual[i] - st->keptResidual[i];
            }

            // Step 15: the statistics tables hold QNLmax systems. A system beyond them fails the
            // evaluation (the message is always logged).
            if (checkNonlinearCapacity(system->k, qnlMax, QiErr) == 0) {
                return kNonlinearBlockLeaveChunk;
            }

            // Step 16.
            const int strict = R->initialCall == 1 && call->demand == 0 && call->levelDone == 0 &&
                                       R->homotopyUsed != 0 && R->homotopyActive == 0
                                   ? 1
                                   : 0;
            int statusWord = status;
            int infoWord = info;
            solveNonlinearSystem(&statusWord, system->mode, n, st->x, st->residual, st->jacobian, nullptr, nullptr, 0,
                                 tolerance, strictTolerance, &infoWord, st->work, st->workLength, st->iwork, I[1],
                                 I[3], system->k, R->modelTime, R->nonlinearResidualCounts,
                                 R->nonlinearJacobianCounts, qnlMax, system->names,
                                 system->nominal, QiErr, system->tag, call->demand, call->adviceGiven, strict);
            status = statusWord;
            info = infoWord;
            if (system->failureToMixedWord != 0 && *QiErr != 0) {
                if (call->mixedFailure != nullptr) *call->mixedFailure = *QiErr;
                *QiErr = 0;
                status = 0;
            }
            for (int i = 0; i < n; ++i) *system->variables[i] = st->x[i];

            // Step 17.
            if (*QiErr != 0 && !(*QiErr >= 1 && *QiErr <= 4 && s == -1.0)) {
                if (s >= 0.0) nonlinearFailureHook(1.0, 0);
                return kNonlinearBlockLeaveChunk;
            }
        }

        // Step 18.
        if (system->ownContinuation == 0) return kNonlinearBlockDone;
        if (*QiErr >= 1 && *QiErr <= 4 && s == -1.0) {
            *QiErr = 0;
            s = 1.0;
            if (!quiet(I)) LogMessage(kNonlinearBlockTryingHomotopy);
            if (R->homotopyUsed != 0) {
                R->homotopyActive = 1;
                R->errorCode = kErrorCodeStartGlobalHomotopy;
                return kNonlinearBlockLeaveChunk;
            }
            continue;
        }
        if (R->homotopyUsed == 0) {
            if (s > 0.0) {
                s = s - 0.1;
                if (s - 0.001 < 0.0) s = 0.0;
                continue;
            }
            if (s == 0.0) nonlinearFailureHook(1.0, 0);
        }
        return kNonlinearBlockDone;
    }
}
