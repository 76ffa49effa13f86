// The evaluation driver. The trap lives in kvblock_inst's frame; everything the iteration keeps
// lives in the record, so nothing needs restoring when a runtime error unwinds to the trap.
#include "evaluation_driver.h"

#include <math.h>
#include <setjmp.h>
#include <string.h>

#include "array_stacks.h"
#include "c_locale.h"
#include "crossing_prediction.h"
#include "delay_buffers.h"
#include "messages.h"
#include "model_contract.h"
#include "option_bits.h"
#include "template.h"
#include "thread_context.h"
#include "wrapping_count.h"

namespace {
constexpr int kDefaultMaxIterations = 25;
// A model that asks for another pass without end would hold the host's thread for ever; past
// this many passes requested by reiterateRequest in one call the call fails like a restart
// iteration that does not converge.
constexpr int kMaxReiterations = 1000;
// The continuation gives up once a failure leaves the step at or below this size, so a step it
// made itself is never below half of it: lambda rises at least that much per accepted step.
constexpr double kHomotopyGiveUpStep = 1e-4;
constexpr double kSmallestHomotopyStep = 0.5 * kHomotopyGiveUpStep;
// Accepted steps and the failures between them of a continuation from 0 to 1 stay far below
// this; it bounds a continuation whatever the record holds.
constexpr int kMaxHomotopyPasses = 100000;
// Level of a message that the host receives as an error whether logging is on or not.
constexpr int kErrorLevel = 2;

// The model's dimensions as the driver uses them. They are fixed for the library, so they are
// asked for once, when the library is loaded, and only read afterwards: instances initialising
// on several threads write nothing shared.
struct DriverDimensions {
    int states;
    int relationsForCrossing;
    int relations;
};

DriverDimensions readDriverDimensions() {
    int nx, second, nu, ny, nw, np, zero1, nrelCrossing, nrel, zero2, zero3;
    modelDimensionsDriver(&nx, &second, &nu, &ny, &nw, &np, &zero1, &nrelCrossing, &nrel, &zero2, &zero3);
    return DriverDimensions{nx, nrelCrossing, nrel};
}

const DriverDimensions driverDimensions = readDriverDimensions();
const int driverRelations = driverDimensions.relations;
const int driverRelationsForCrossing = driverDimensions.relationsForCrossing;
const int driverStates = driverDimensions.states;

// The 19 arguments of a model call.
struct ModelCall {
    int* demand;
    int* levelDone;
    double* time;
    double* X;
    double* XD;
    double* U;
    double* DP;
    int* IP;
    int* LP;
    double* F;
    double* Y;
    double* W;
    double* Z;
    double* realInfo;
    int* intInfo;
    char** stringValues;
    InstanceData* record;
    int* QiErr;
    int extra;
};

void callEquations(const ModelCall& c) {
    modelEquations(c.demand, c.levelDone, c.time, c.X, c.XD, c.U, c.DP, c.IP, c.LP, c.F, c.Y, c.W, c.Z, c.realInfo,
                   c.intInfo, c.stringValues, c.record, c.QiErr, c.extra);
}

void restoreGuesses(const ModelCall& c) {
    saveRestoreGuesses(c.time, c.X, c.XD, c.U, c.DP, c.IP, c.LP, c.F, c.Y, c.W, c.Z, c.realInfo, c.intInfo,
                       c.stringValues, c.record, 0);
}

void clearCrossingActive(InstanceData* R) {
    for (int j = 1; j <= driverRelations; ++j) R->crossingActive[j] = 0;
}

void startInitializationCall(const ModelCall& c) {
    InstanceData* R = c.record;
    for (double& stamp : R->timeStamps) stamp = -1e33;
    R->storedCount = 0;
    R->storedValid = 0;
    R->initializationTime = R->modelTime;
    R->firstCallPending = 1;
    c.intInfo[1] = 0;
    R->maxIterations = kDefaultMaxIterations;
    R->eventEpsilon = 1e-10;
    R->nonlinearTolerance = 1e-4;
    initializationHook();
    for (int k = 0; k < model_config::kNonlinearSystems; ++k) {
        R->nonlinearResidualCounts[k] = 0;
        R->nonlinearJacobianCounts[k] = 0;
    }
}

void resetIndicatorsForInitialization(const ModelCall& c) {
    InstanceData* R = c.record;
    for (int j = 1; j <= driverRelations; ++j) {
        R->storedIndicators[2 * j - 2] = 1.0;
        R->storedIndicators[2 * j - 1] = 1.0;
        c.Z[2 * j - 2] = 1.0;
        c.Z[2 * j - 1] = 1.0;
    }
    for (auto& array : R->initClearedReals)
        for (double& value : array) value = 0.0;
}

enum class HomotopyOutcome { evaluateAgain, done };

// A continuation whose lambda cannot rise towards 1 (lambda outside [0, 1], a step that is not
// a number, not positive or smaller than any the continuation makes) would run without end:
// it fails like a continuation that gives up. A step that failed at lambda 1 is taken back.
bool homotopyStalled(const ModelCall& c, int passes, bool stepFailed) {
    InstanceData* R = c.record;
    const double lambda = R->homotopyLambda;
    const double step = R->homotopyStep;
    const bool lambdaInRange = lambda >= 0.0 && (stepFailed ? lambda <= 1.0 : lambda < 1.0);
    if (lambdaInRange && step >= kSmallestHomotopyStep && isfinite(step) && passes <= kMaxHomotopyPasses) {
        return false;
    }
    char line[160];
    SnprintfC(line, sizeof(line), "Error: homotopy continuation makes no progress at lambda = %.16G, step = %.16G.",
              lambda, step);
    LogLevelMessage(kErrorLevel, line);
    R->homotopyActive = 0;
    R->errorCode = 1;
    *c.QiErr = 1;
    return true;
}

// Continuation in lambda from the simplified to the actual problem, driven by QiErr.
HomotopyOutcome continueHomotopy(const ModelCall& c, int passes) {
    InstanceData* R = c.record;
    int& QiErr = *c.QiErr;
    if (QiErr == kQiErrHomotopyStart) {
        if (R->homotopyActive == 0 || R->homotopyLambda == 0.0) return HomotopyOutcome::done;
        R->homotopyLambda = 0.0;
        restoreGuesses(c);
        R->errorCode = 0;
        QiErr = 0;
        return HomotopyOutcome::evaluateAgain;
    }
    if (QiErr == kQiErrHomotopyStep) {
        if (R->homotopyActive == 0) return HomotopyOutcome::done;
        R->errorCode = 0;
        QiErr = 0;
        if (R->homotopyLambda >= 1.0) {
            R->homotopyActive = 0;
            return HomotopyOutcome::done;
        }
        if (homotopyStalled(c, passes, false)) return HomotopyOutcome::done;
        if (R->homotopyStep < 0.08 && R->homotopyLambda > R->homotopyLastLambda + 6.0 * R->homotopyStep) {
            R->homotopyStep *= 2.0;
        }
        R->homotopyLambda += R->homotopyStep;
        if (R->homotopyLambda > 0.999999999) R->homotopyLambda = 1.0;
        R->homotopyStepReduced = 0;
        restoreGuesses(c);
        return HomotopyOutcome::evaluateAgain;
    }
    if (QiErr == 0 || R->homotopyActive == 0) return HomotopyOutcome::done;
    if (R->homotopyLambda > 0.0 && R->homotopyStep <= kHomotopyGiveUpStep) {
        LogMessage(R->homotopyLastLambda <= 0.0
                       ? "Error: adaptive homotopy method could not start using actual - check that actual and "
                         "simplified arguments are similar."
                       : "Error: adaptive homotopy method got stuck after starting. Can set scripting flag "
                         "Advanced.DebugHomotopy=true; simulate again, and open continuation.csv to investigate");
        return HomotopyOutcome::done;
    }
    if (R->homotopyLambda > 0.0) {
        if (homotopyStalled(c, passes, true)) return HomotopyOutcome::done;
        R->errorCode = 0;
        QiErr = 0;
        R->homotopyLambda -= R->homotopyStep;
        R->homotopyStep *= 0.5;
        R->homotopyLastLambda = R->homotopyLambda;
        R->homotopyLambda += R->homotopyStep;
        LogMessage("Error: reducing step size for homotopy.");
        R->homotopyStepReduced = 1;
        restoreGuesses(c);
        return HomotopyOutcome::evaluateAgain;
    }
    LogMessage("Error: could not solve simplified initialization for homotopy method.");
    return HomotopyOutcome::done;
}

// A failed first evaluation of an initialisation call that uses homotopy retries once with
// the global homotopy method.
void startHomotopyWhenDue(const ModelCall& c) {
    InstanceData* R = c.record;
    int& QiErr = *c.QiErr;
    if (QiErr > 0 && QiErr < 5 && R->modelTime <= R->initializationTime && R->iterationCount < 2 &&
        R->homotopyUsed != 0 && R->homotopyActive == 0 && R->homotopyTriedAt != R->initializationCount) {
        R->homotopyTriedAt = R->initializationCount;
        if ((c.intInfo[1] & kOptionQuiet) == 0) LogMessage("Trying to solve non-linear system using global homotopy-method.");
        R->homotopyActive = 1;
        QiErr = kQiErrHomotopyStart;
    }
}

void commitPendingLeftLimits(InstanceData* R) {
    int count = R->storedCount < model_config::kStoredLeftLimits ? R->storedCount : model_config::kStoredLeftLimits;
    if (count < 0) count = 0;
    for (int k = 0; k < count; ++k) R->storedValues[k] = R->pendingStoredValues[k];
    R->timeStamps[kStampStored] = R->timeStamps[kStampPending];
}

// Indicators of relations whose crossing is not active are parked at 0.1 after an iteration.
void settleIndicators(const ModelCall& c) {
    InstanceData* R = c.record;
    for (int j = 1; j <= driverRelations; ++j) {
        if (R->crossingActive[j] != 0) {
            R->relationState[j] &= 3;
        } else {
            if ((R->relationState[j] & 2) != 0 || c.Z[2 * j - 1] == 0.0) {
                c.Z[2 * j - 2] = 0.1;
                c.Z[2 * j - 1] = 0.1;
            }
            R->relationState[j] &= ~2;
        }
    }
    if (R->inlineIntegration != 0) {
        for (int i = 0; i < 2 * driverRelations; ++i) R->storedIndicators[i] = c.Z[i];
    }
}

void finishConverged(const ModelCall& c) {
    InstanceData* R = c.record;
    int* I = c.intInfo;
    int demand = *c.demand;
    R->modelPhase = 0;
    R->initialCall = R->firstCallPending;
    R->firstCallPending = 0;
    if (((R->initialCall != 0 && driverRelations > 0) || R->eventDetected != 0 || R->iterationCount > 1) &&
        (I[1] & kOptionEventLog) != 0) {
        LogMessageValue("      during event at Time : ", R->modelTime);
    }
    if (*c.QiErr == 0 && R->initialCall == 0 && R->iterationActive != 0 && R->relationChanged == 0 &&
        R->furtherChangeFlag == 0 && (demand == kDemandEventIteration || demand == kDemandTerminal)) {
        *c.QiErr = R->crossingEventFlag != 0 ? kQiErrConvergedWithCrossing : kQiErrConverged;
        if (*c.QiErr == kQiErrConverged && demand == kDemandEventIteration && R->storedValid != 0) {
            commitPendingLeftLimits(R);
        }
    }
    if (demand != kDemandEventFirstPass && demand != kDemandIndicators) R->storedValid = 0;
    if (R->initialCall != 0) resetDelayCounters();
    if (I[0] != 0) {
        PredictCrossings(R, R->modelTime, R->initialCall, R->iterationActive, c.Z, driverRelationsForCrossing, c.F,
                         I[0] == 1 ? driverStates : 0, c.realInfo, c.intInfo);
    }
    if (R->iterationActive != 0) settleIndicators(c);
    *c.levelDone = demand;
}

enum class Next { nextPass, restartBlock, finish };

// Steps after the evaluation of one pass: whether to run another pass or finish the call.
Next afterPass(const ModelCall& c) {
    InstanceData* R = c.record;
    int* I = c.intInfo;
    if (R->modelPhase == -1) R->modelPhase = 0;
    if (R->inlineIntegration != 0 && *c.demand == kDemandIndicators && R->iterationCount == 2) {
        for (int i = 0; i < 2 * driverRelations; ++i) {
            if (R->storedIndicators[i] * c.Z[i] < 0.0) R->eventDetected = 1;
        }
        if (R->eventDetected != 0) {
            *c.demand = kDemandEventIteration;
            R->iterationActive = 1;
            R->iterationCount = 0;
            return Next::restartBlock;
        }
    }
    if (R->eventDetected != 0) R->eventFlag = 1;

    bool quiet = R->eventDetected == 0 && (R->initialCall == 0 || driverRelations == 0);
    bool exhausted = R->iterationCount > R->maxIterations;
    if (R->restartRequest == 0 && (quiet || exhausted)) {
        if (exhausted) {
            LogMessage("");
            LogMessageValue("ERROR: Finding consistent restart conditions failed at time: ", R->modelTime);
            LogMessage("");
            *c.QiErr = 1;
            R->errorCode = 1;
        } else {
            finishConverged(c);
        }
        return Next::finish;
    }
    if (R->errorCode != 0 || *c.QiErr != 0) return Next::finish;

    if ((I[1] & kOptionEventLog) == 0 && R->iterationCount == R->maxIterations && (I[1] & kOptionQuiet) == 0) {
        LogMessage("");
        LogMessage("On the final iteration for restart conditions we get:");
        I[1] |= kOptionEventLog;
    }
    if ((I[1] & kOptionEventLog) != 0 && (R->modelPhase == 0 || R->modelPhase == 4)) {
        LogMessage("Iterating to find consistent restart conditions.");
    }
    if (R->restartRequest == 1) {
        R->restartRequest = 2;
    } else {
        if (R->initialCall != 0) R->iterationCount = 0;
        R->initialCall = 0;
        R->restartRequest = 0;
    }
    R->parameterChanged = R->parameterChanged != 0 && R->keepParameterChanged != 0 ? 1 : 0;
    R->iterationActive = 1;
    *c.levelDone = 0;
    if (R->modelPhase == 4 || R->modelPhase == 0) {
        R->modelPhase = 0;
        return Next::nextPass;
    }
    R->modelPhase = 3;
    return Next::finish;
}

void runDriver(const ModelCall& c) {
    InstanceData* R = c.record;
    int* I = c.intInfo;
    R->modelTime = *c.time;
    R->initialCall = *c.demand == kDemandInitialization ? 1 : 0;
    R->eventFlag = 0;
    if (R->modelPhase == 0 || R->modelPhase == 2) {
        R->relationChanged = 0;
        R->crossingEventFlag = 0;
        R->furtherChangeFlag = 0;
    }
    if (R->initialCall != 0 && (R->modelPhase == 0 || R->modelPhase == 2)) {
        R->parameterCounter = 0;
        I[8] = countUp(I[8]);
    }
    R->parameterChanged = I[8] != R->parameterCounter ? 1 : 0;
    if (R->parameterChanged != 0) *c.levelDone = 0;
    R->parameterCounter = I[8];
    R->iterationActive = (R->initialCall != 0 || *c.demand == kDemandEventIteration ||
                          *c.demand == kDemandTerminal || R->parameterChanged != 0)
                             ? 1
                             : 0;
    I[9] = R->iterationActive;
    if (R->initialCall != 0) R->initializationCount = countUp(R->initializationCount);
    R->errorCode = 0;
    I[12] = 0;
    if (R->initialCall != 0) startInitializationCall(c);
    if (R->iterationActive != 0 && R->inlineIntegration == 0) I[6] = 0;
    if (R->initialCall != 0) resetIndicatorsForInitialization(c);
    if (R->modelPhase < 3) R->iterationCount = 0;
    if (R->inlineIntegration != 0 && *c.demand == kDemandEventIteration && R->modelTime < c.realInfo[2] &&
        I[6] == 0) {
        R->iterationActive = 0;
        *c.demand = kDemandIndicators;
        R->iterationCount = 1;
    }

    Next next = R->modelPhase == 5 ? Next::finish : Next::restartBlock;
    bool evaluateNow = R->modelPhase == 5;
    int reiterations = 0;
    int homotopyPasses = 0;
    for (;;) {
        if (!evaluateNow) {
            if (next == Next::restartBlock) {
                if (R->iterationActive != 0) {
                    c.realInfo[2] = 1e100;
                    R->eventFlag = 1;
                }
                if (*c.demand == kDemandIndicators ||
                    (R->iterationActive != 0 && R->modelPhase != 3 && R->modelPhase != 4)) {
                    clearCrossingActive(R);
                }
                if (R->iterationActive != 0) eventIterationHook(R);
            }
            R->homotopyStepReduced = 0;
            if (R->iterationActive != 0) R->iterationTotal = countUp(R->iterationTotal);
            if (R->iterationCount % 11 == 10) clearCrossingActive(R);
            R->reiterateRequest = 0;
            R->iterationCount = passCountUp(R->iterationCount);
            R->eventDetected = 0;
            R->keepParameterChanged = 0;
        }
        evaluateNow = false;
        callEquations(c);
        startHomotopyWhenDue(c);
        if (continueHomotopy(c, homotopyPasses) == HomotopyOutcome::evaluateAgain) {
            ++homotopyPasses;
            evaluateNow = true;
            continue;
        }
        if (R->reiterateRequest != 0) {
            if (++reiterations > kMaxReiterations) {
                LogMessage("");
                LogMessageValue("ERROR: The model asked for more than 1000 re-evaluations at time: ", R->modelTime);
                LogMessage("");
                R->reiterateRequest = 0;
                *c.QiErr = 1;
                R->errorCode = 1;
                break;
            }
            next = Next::nextPass;
            continue;
        }
        next = afterPass(c);
        if (next == Next::finish) break;
    }
    if (R->errorCode != 0 && *c.QiErr == 0) *c.QiErr = R->errorCode;
    // A homotopy request the continuation could not follow (no homotopy active, or a restart
    // request at lambda 0) is a failed evaluation: these codes mean nothing outside the driver.
    if (*c.QiErr == kQiErrHomotopyStart || *c.QiErr == kQiErrHomotopyStep) {
        LogMessage("ERROR: A homotopy request of the model could not be followed.");
        *c.QiErr = 1;
        R->errorCode = 1;
    }
}
}  // namespace

int kvblock_inst(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP, int* IP,
                 int* LP, double* F, double* Y, double* W, double* Z, double* realInfo, int* intInfo,
                 char** stringValues, InstanceData* record, int* QiErr, int extra) {
    // The binding and a trap that is already armed (an evaluation inside an evaluation) are put
    // back on exit, so that no runtime service reaches this record or these status arrays once
    // the evaluation is over.
    InstanceData* const outerRecord = GetThreadContext()->boundInstance;
    ThreadRuntimeContext* context = BindInstance(record);
    double* const outerRealInfo = context->boundRealInfo;
    int32_t* const outerIntInfo = context->boundIntInfo;
    context->boundRealInfo = realInfo;
    context->boundIntInfo = intInfo;
    const ModelCall call{demand, levelDone, time, X,    XD,       U,      DP,          IP,     LP,    F,
                         Y,      W,         Z,    realInfo, intInfo, stringValues, record, QiErr, extra};
    jmp_buf outerTrap;
    memcpy(&outerTrap, &context->jumpBuffer, sizeof(jmp_buf));
    const int32_t outerArmed = context->trapArmed;
    if (setjmp(context->jumpBuffer) != 0) {
        *QiErr = 1;
    } else {
        context->trapArmed = 1;
        runDriver(call);
    }
    memcpy(&context->jumpBuffer, &outerTrap, sizeof(jmp_buf));
    context->trapArmed = outerArmed;
    context->boundInstance = outerRecord;
    context->boundRealInfo = outerRealInfo;
    context->boundIntInfo = outerIntInfo;
    return 0;
}

int kvblock_(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP, int* IP, int* LP,
             double* F, double* Y, double* W, double* Z, double* realInfo, int* intInfo, char** stringValues,
             int* QiErr) {
    return kvblock_inst(demand, levelDone, time, X, XD, U, DP, IP, LP, F, Y, W, Z, realInfo, intInfo, stringValues,
                        defaultInstanceRecord(), QiErr, 0);
}

int rebuildModelObjects(const ModelArguments& arguments) {
    InstanceData* const outerRecord = GetThreadContext()->boundInstance;
    ThreadRuntimeContext* context = BindInstance(arguments.R);
    double* const outerRealInfo = context->boundRealInfo;
    int32_t* const outerIntInfo = context->boundIntInfo;
    context->boundRealInfo = arguments.realInfo;
    context->boundIntInfo = arguments.intInfo;
    // Temporaries of the constructors' arguments go with the call.
    const ArrayMark mark = GetMark();
    jmp_buf outerTrap;
    memcpy(&outerTrap, &context->jumpBuffer, sizeof(jmp_buf));
    const int32_t outerArmed = context->trapArmed;
    volatile int QiErr = 0;
    if (setjmp(context->jumpBuffer) != 0) {
        QiErr = 1;
    } else {
        context->trapArmed = 1;
        rebuildExternalObjects(arguments);
    }
    RestoreMark(mark);
    memcpy(&context->jumpBuffer, &outerTrap, sizeof(jmp_buf));
    context->trapArmed = outerArmed;
    context->boundInstance = outerRecord;
    context->boundRealInfo = outerRealInfo;
    context->boundIntInfo = outerIntInfo;
    return QiErr;
}
