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

    // A new initialisation since the last solve (another initializationCount) clears the
    // system's storage.
    volatile int reset = *st->countCopy != R->initializationCount ? 1 : 0;
    volatile double s = -2.0;
    volatile int status = 0;
    volatile int info = 0;
    volatile int startPass = 0;

    // The storage cleared for a new initialisation.
    if (reset != 0) {
        *st->keptXFlag = 0;
        for (int i = 0; i < n; ++i) st->x[i] = st->residual[i] = 0.0;
        for (long long i = 0; i < nonlinearIntegerWorkLength(n); ++i) st->iwork[i] = 0;
        for (int i = 0; i < st->workLength; ++i) st->work[i] = 0.0;
    }

    for (;;) {  // one attempt (plain solve, or one step of the continuation)
        // While the global homotopy runs, s = 1 - lambda, and lambda 0 marks a reset.
        startPass = 1;
        if (R->homotopyActive != 0) {
            s = 1.0 - R->homotopyLambda;
            if (R->homotopyLambda == 0.0) reset = 1;
        }
        // The system now belongs to this initialisation.
        *st->countCopy = R->initializationCount;
        // The thread's trap as found, put back before the solver runs and before the block returns.
        memcpy(&saved.buffer, &context->jumpBuffer, sizeof(jmp_buf));
        saved.armed = context->trapArmed;
        // No statistics of solver calls are kept by these libraries.
        // The iterate kept for directional derivatives.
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
        // Start guesses, then the iteration variables and the stored iterate made equal.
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
        // The evaluations that follow are no longer the attempt's start pass.
        startPass = 0;

        // The reverse-communication loop: one residual evaluation and one solver call per pass.
        for (;;) {
            context->trapArmed = 1;
            if (setjmp(context->jumpBuffer) == 0) {
                // The residual, and the Jacobian when the status word asks for it.
                const int leave = system->evaluateResidual(system->context, st->residual,
                                                           jacobianRequested(system->mode, status));
                if (leave != 0) {
                    restoreTrap(context, &saved);
                    return kNonlinearBlockLeaveChunk;
                }
            } else {
                // A model error during the evaluation: the solver is told that it failed.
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
            // The thread's trap back; status 0: the solver has finished.
            restoreTrap(context, &saved);
            if (status == 0) break;

            // The strict tolerance while an initialisation system has not yet begun its continuation.
            double tolerance = R->nonlinearTolerance;
            const double strictTolerance = 0.5 * R->eventEpsilon < 0.01 * R->nonlinearTolerance
                                               ? 0.5 * R->eventEpsilon
                                               : 0.01 * R->nonlinearTolerance;
            if (system->ownContinuation != 0 && s < 0.0 && I[3] == 0) tolerance = strictTolerance;

            // The residual shifted: the start residual F0 kept from the first evaluation of the plain
            // solve, s F0 taken off during the continuation, the kept residual taken off while directional
            // derivatives are evaluated.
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

            // The statistics tables hold QNLmax systems. A system beyond them fails the
            // evaluation (the message is always logged).
            if (checkNonlinearCapacity(system->k, qnlMax, QiErr) == 0) {
                return kNonlinearBlockLeaveChunk;
            }

            // One solver call, strict on the first initialisation pass of equations that use homotopy
            // while the global homotopy is not running. A failure that belongs to the surrounding mixed
            // system ends the loop without an error.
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

            // A failed solve leaves the chunk, unless the plain solve of an initialisation system
            // failed and its continuation follows.
            if (*QiErr != 0 && !(*QiErr >= 1 && *QiErr <= 4 && s == -1.0)) {
                if (s >= 0.0) nonlinearFailureHook(1.0, 0);
                return kNonlinearBlockLeaveChunk;
            }
        }

        // After the loop: done, or the continuation begun (the global homotopy when the equations
        // use homotopy, else the own one), or its next s.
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
