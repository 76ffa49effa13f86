// Model exchange: initialisation, event mode and continuous-time mode, states, derivatives,
// event indicators, termination; and the steps co-simulation shares with it.
#include <math.h>
#include <string.h>

#include "evaluate_model.h"
#include "evaluation_driver.h"
#include "fmi_bodies.h"
#include "host_logging.h"
#include "initialization_start.h"
#include "model_config.h"
#include "model_exchange.h"
#include "model_instance.h"
#include "result_generation.h"
#include "state_machine.h"
#include "state_rules.h"
#include "template.h"
#include "value_reference.h"

namespace {
ModelInstance* asInstance(fmi2Component c) { return static_cast<ModelInstance*>(c); }

// Warns when the host's count differs from the model's; returns how many values to copy.
size_t checkedCount(ModelInstance* instance, const char* name, const char* argument, size_t given, size_t expected,
                    bool* sizeWrong) {
    // Equal counts pass silently; otherwise the smaller count is copied, so neither buffer is
    // overrun: given 5 with 3 expected, 3 values move and the caller returns fmi2Warning.
    if (given == expected) return given;
    logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: argument %s = %u is incorrect, should be %u",
                  name, argument, static_cast<unsigned>(given), static_cast<unsigned>(expected));
    *sizeWrong = true;
    return given < expected ? given : expected;
}

// A failed evaluation of a getter: QiErr 1 is a discard, anything else terminates.
fmi2Status evaluationFailure(ModelInstance* instance, int QiErr) {
    // A discard leaves the instance's state as it is; any other code ends in fmi2Error through
    // terminateOnError.
    return QiErr == 1 ? fmi2Discard : terminateOnError(instance);
}

// The terminal section at demand 7, outside the phase handling of evaluateModel.
fmi2Status runTerminalSection(ModelInstance* instance, const char* name) {
    // Skipped, with fmi2OK, after a failed evaluation or once the model has ended the simulation
    // itself.
    if (instance->lastQiErr != 0 || instance->terminatedByModel != 0) return fmi2OK;
    int demand = kDemandTerminal;
    // The blocks go into the model before either call and come back after it, whichever entry
    // point runs.
    copyBlocksToModel(instance->instanceData, instance->blockA, instance->blockB);
    // With a record of its own, the instance is marked as the evaluating one only for the length
    // of the kvblock_inst call.
    if (instance->instanceData != nullptr) {
        setEvaluatingInstance(instance);
        kvblock_inst(&demand, &instance->levelDone, &instance->time, instance->x, nullptr, instance->u, instance->p,
                     nullptr, nullptr, instance->xd, instance->y, instance->w, instance->z, instance->modelRealInfo,
                     instance->modelIntInfo, instance->strings, instance->instanceData, &instance->lastQiErr, 0);
        setEvaluatingInstance(nullptr);
    } else {
        kvblock_(&demand, &instance->levelDone, &instance->time, instance->x, nullptr, instance->u, instance->p, nullptr,
                 nullptr, instance->xd, instance->y, instance->w, instance->z, instance->modelRealInfo,
                 instance->modelIntInfo, instance->strings, &instance->lastQiErr);
    }
    copyBlocksFromModel(instance->instanceData, instance->blockA, instance->blockB);
    // Informational codes are cleared and kQiErrTerminate is accepted, so only other codes fail
    // the section.
    if (informationalQiErr(instance->lastQiErr)) instance->lastQiErr = 0;
    if (instance->lastQiErr != 0 && instance->lastQiErr != kQiErrTerminate) {
        logToImporter(instance, instance->instanceName, fmi2Error, "",
                      "%s: calling terminal section of kvblock_ failed, QiErr = %d", name, instance->lastQiErr);
        return fmi2Error;
    }
    return fmi2OK;
}

void applyBooleanResets(ModelInstance* instance) {
    // Does nothing for a model with no boolean resets.
    if (model_config::kBooleanResetCount == 0) return;
    // The resets go through the same setter the host uses, so they get the same checks and side
    // effects.
    fmiSetBoolean(instance, model_config::kBooleanResetReferences, model_config::kBooleanResetCount,
                  instance->booleanResetBuffer);
}
}  // namespace

fmi2Status fmiInitialize(ModelInstance* instance, int) {
    // A refused call changes nothing, so the termination flag is cleared only once it may run.
    if (!callAllowed(instance, GuardedCall::initialize)) return refuseCall(instance, GuardedCall::initialize, "");
    instance->terminatedByModel = 0;
    // Solver settings are set up again on every initialisation, before the inline-integration mode
    // is chosen from intInfo[5] and the evaluation runs.
    initSolverSettings(instance->realInfo, instance->intInfo);
    setInlineIntegrationMode(instance->instanceData,
                             instance->fmuType == fmi2CoSimulation && instance->intInfo[5] != 0 ? 1 : 0);
    // -1 is below every demand level the getters compare against, so no earlier evaluation counts
    // as done.
    instance->levelDone = -1;
    setModelPhase(instance->instanceData, 2);
    // The start copy is kept before the evaluation, so later initialisation-mode setters can start
    // again from it.
    if (keepInitializationStart(instance) != fmi2OK) return fmi2Error;
    int QiErr = evaluateModel(instance, kDemandInitialization, nullptr, nullptr);
    if (QiErr == 0) {
        if (instance->resultGenerationOn != 0) setupResultGeneration(instance);
        return fmi2OK;
    }
    // On failure the start copy is dropped and only an instance still in Instantiated moves to
    // Terminated.
    releaseInitializationStart(instance);
    logInitializationFailure(instance, QiErr);
    if (instance->instanceState == kStateInstantiated) instance->instanceState = kStateTerminated;
    return fmi2Error;
}

void logInitializationFailure(ModelInstance* instance, int QiErr) {
    logToImporter(instance, instance->instanceName, fmi2Error, "", "fmiInitialize: kvblock_ failed, QiErr = %d", QiErr);
    logToImporter(instance, instance->instanceName, fmi2Error, "", "%s",
                  "Unless otherwise indicated by error messages, possible errors are (non-exhaustive):\nThe model "
                  "references external data that is not present on the target machine, at least not with the same "
                  "location.\n");
}

// Shared by both FMU types: phase 4 during the evaluation and phase 0 after it; on failure the
// instance is terminated by its type and newState is not taken.
fmi2Status exitInitialization(ModelInstance* instance, const char* name, int newState) {
    if (!callAllowed(instance, GuardedCall::exitInitialization)) {
        return refuseCall(instance, GuardedCall::exitInitialization, name);
    }
    setModelPhase(instance->instanceData, 4);
    // Values set in initialisation mode start the initialisation again first (in evaluateModel).
    const int QiErr = evaluateModel(instance, kDemandInitialization, nullptr, nullptr);
    releaseInitializationStart(instance);
    if (QiErr != 0) {
        if (instance->fmuType == fmi2CoSimulation) {
            fmiTerminateCS(instance);
        } else {
            fmiTerminateME(instance);
        }
        return fmi2Error;
    }
    setModelPhase(instance->instanceData, 0);
    // A result sample with flag 1 closes the initialisation.
    if (instance->resultGenerationOn != 0) storeResultSample(instance, 1);
    instance->instanceState = newState;
    return fmi2OK;
}

// Runs the first event pass, then an iteration pass with levelDone reset so it evaluates again;
// kQiErrTerminate in either pass sets *terminated and returns fmi2OK, other failures terminate.
fmi2Status eventIteration(ModelInstance* instance, int* terminated) {
    int converged = 1;
    for (int pass = 0; pass < 2; ++pass) {
        int QiErr;
        if (pass == 0) {
            QiErr = evaluateModel(instance, kDemandEventFirstPass, nullptr, nullptr);
        } else {
            setModelPhase(instance->instanceData, instance->eventPhaseFlag != 0 ? 4 : 0);
            instance->levelDone = 0;
            QiErr = evaluateModel(instance, kDemandEventIteration, nullptr, &converged);
        }
        if (QiErr == kQiErrTerminate) {
            logToImporter(instance, instance->instanceName, fmi2OK, "", "event updating: simulation terminated by model");
            *terminated = 1;
            return fmi2OK;
        }
        if (QiErr != 0) {
            logToImporter(instance, instance->instanceName, fmi2Error, "", "event updating: kvblock_ failed, QiErr = %d",
                          QiErr);
            return terminateOnError(instance);
        }
    }
    *terminated = 0;
    instance->linearizationStale = 1;
    // converged is written only by the second pass, so it reflects only that pass.
    instance->newDiscreteStatesNeeded = converged != 0 ? 0 : 1;
    return fmi2OK;
}

fmi2Status fmiTerminateME(ModelInstance* instance) {
    static constexpr char kName[] = "fmi2Terminate";
    if (!callAllowed(instance, GuardedCall::terminate)) return refuseCall(instance, GuardedCall::terminate, kName);
    logTrace(instance, "%s", kName);
    releaseInitializationStart(instance);
    // An instance that was never initialised has no terminal section to run.
    fmi2Status status =
        instance->instanceState == kStateInstantiated ? fmi2OK : runTerminalSection(instance, kName);
    printBlockProfiling(instance);
    if (instance->resultGenerationOn != 0) finishResultGeneration(instance);
    // The state becomes Terminated even when the terminal section failed; its status is still
    // returned.
    instance->instanceState = kStateTerminated;
    return status;
}

// Instantiated is only marked terminated, Terminated is left alone, and any other state runs the
// full termination for its FMU type; the result is always fmi2Error.
fmi2Status terminateOnError(ModelInstance* instance) {
    switch (instance->instanceState) {
        case kStateInstantiated:
            instance->instanceState = kStateTerminated;
            break;
        case kStateTerminated:
            break;
        default:
            if (instance->fmuType == fmi2CoSimulation) {
                fmiTerminateCS(instance);
            } else {
                fmiTerminateME(instance);
            }
            break;
    }
    return fmi2Error;
}

fmi2Status fmiTerminalSectionCS(ModelInstance* instance, const char* name) { return runTerminalSection(instance, name); }

// For model exchange, the state becomes InitializationMode only when fmiInitialize succeeds.
fmi2Status enterInitializationModeDispatch(fmi2Component c) {
    static constexpr char kName[] = "fmi2EnterInitializationMode";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (instance->fmuType == fmi2CoSimulation) return fmiEnterInitializationModeCS(instance);
    logTrace(instance, "%s...", kName);
    fmi2Status status = fmiInitialize(instance, 0);
    if (status != fmi2OK) return status;
    instance->instanceState = kStateInitializationMode;
    logTrace(instance, "%s completed", kName);
    return fmi2OK;
}

fmi2Status exitInitializationModeDispatch(fmi2Component c) {
    static constexpr char kName[] = "fmi2ExitInitializationMode";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (instance->fmuType == fmi2CoSimulation) return fmiExitInitializationModeCS(instance);
    logTrace(instance, "%s...", kName);
    // A refusal changes nothing; an evaluation failure still marks the first event.
    const bool allowed = callAllowed(instance, GuardedCall::exitInitialization);
    fmi2Status status = exitInitialization(instance, kName, kStateEventMode);
    // Set only when the call was allowed, so a refusal leaves firstEvent alone.
    if (allowed) instance->firstEvent = 1;
    if (status != fmi2OK) return status;
    logTrace(instance, "%s completed", kName);
    return fmi2OK;
}

fmi2Status terminateDispatch(fmi2Component c) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    return instance->fmuType == fmi2CoSimulation ? fmiTerminateCS(instance) : fmiTerminateME(instance);
}

fmi2Status fmiSetTime(fmi2Component c, fmi2Real time) {
    static constexpr char kName[] = "fmi2SetTime";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (!callAllowed(instance, GuardedCall::setTime)) return refuseCall(instance, GuardedCall::setTime, kName);
    // The model, its relations and the integrator cannot work at a time that is not a number.
    if (!isfinite(time)) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: invalid time %g", kName, time);
        return fmi2Warning;
    }
    // Setting time after a converged event iteration moves the instance on to continuous-time
    // mode.
    if (instance->instanceState == kStateEventIterationConverged) instance->instanceState = kStateContinuousTimeMode;
    instance->time = time;
    // Resetting levelDone makes the next getter evaluate again at the new time.
    instance->levelDone = 0;
    instance->linearizationStale = 1;
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s to %g", kName, time);
    return fmi2OK;
}

fmi2Status fmiSetContinuousStates(fmi2Component c, const fmi2Real x[], size_t nx) {
    static constexpr char kName[] = "fmi2SetContinuousStates";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    // A NULL array is accepted when nx is 0.
    if (x == nullptr && nx > 0) return refuseNullArgument(instance, kName);
    bool sizeWrong = false;
    size_t count = checkedCount(instance, kName, "nx", nx, instance->nx, &sizeWrong);
    logTrace(instance, "%s", kName);
    // Each value is noted per element before the copy, so an initialisation restart can see it.
    for (size_t k = 0; k < count; ++k) noteInitializationValue(instance, kCategoryState, k, x[k]);
    if (count > 0) memcpy(instance->x, x, count * sizeof(double));
    // The changed inputs are marked, so the next fmi2NewDiscreteStates that is not a first event
    // evaluates them first.
    instance->inputsChanged = 1;
    instance->levelDone = 0;
    instance->linearizationStale = 1;
    return sizeWrong ? fmi2Warning : fmi2OK;
}

fmi2Status fmiGetDerivatives(fmi2Component c, fmi2Real derivatives[], size_t nx) {
    static constexpr char kName[] = "fmi2GetDerivatives";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (!callAllowed(instance, GuardedCall::getDerivatives)) {
        return refuseCall(instance, GuardedCall::getDerivatives, kName);
    }
    if (derivatives == nullptr && nx > 0) return refuseNullArgument(instance, kName);
    bool sizeWrong = false;
    size_t count = checkedCount(instance, kName, "nx", nx, instance->nx, &sizeWrong);
    // Evaluates only when a lower level is done; after fmi2SetTime levelDone is 0, so xd is
    // recomputed, otherwise the cached xd is copied.
    if (instance->levelDone < kDemandDerivatives) {
        int QiErr = evaluateModel(instance, kDemandDerivatives, kName, nullptr);
        if (QiErr != 0) return evaluationFailure(instance, QiErr);
    }
    if (count > 0) memcpy(derivatives, instance->xd, count * sizeof(double));
    logTrace(instance, "%s", kName);
    return sizeWrong ? fmi2Warning : fmi2OK;
}

fmi2Status fmiGetEventIndicators(fmi2Component c, fmi2Real eventIndicators[], size_t ni) {
    static constexpr char kName[] = "fmi2GetEventIndicators";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (!callAllowed(instance, GuardedCall::getEventIndicators)) {
        return refuseCall(instance, GuardedCall::getEventIndicators, kName);
    }
    if (eventIndicators == nullptr && ni > 0) return refuseNullArgument(instance, kName);
    bool sizeWrong = false;
    size_t count = checkedCount(instance, kName, "ni", ni, instance->ni, &sizeWrong);
    // Once the model has ended the simulation, the last indicators are returned without evaluating
    // again.
    if (instance->levelDone < kDemandIndicators && instance->terminatedByModel == 0) {
        int QiErr = evaluateModel(instance, kDemandIndicators, kName, nullptr);
        if (QiErr != 0) return evaluationFailure(instance, QiErr);
    }
    if (count > 0) memcpy(eventIndicators, instance->z, count * sizeof(double));
    logTrace(instance, "%s", kName);
    return sizeWrong ? fmi2Warning : fmi2OK;
}

fmi2Status fmiGetContinuousStates(fmi2Component c, fmi2Real x[], size_t nx) {
    static constexpr char kName[] = "fmi2GetContinuousStates";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (!callAllowed(instance, GuardedCall::getContinuousStates)) {
        return refuseCall(instance, GuardedCall::getContinuousStates, kName);
    }
    if (x == nullptr && nx > 0) return refuseNullArgument(instance, kName);
    // In initialisation mode the states follow from values set there.
    if (restartInitializationIfDue(instance) != 0) return terminateOnError(instance);
    bool sizeWrong = false;
    size_t count = checkedCount(instance, kName, "nx", nx, instance->nx, &sizeWrong);
    if (count > 0) memcpy(x, instance->x, count * sizeof(double));
    logTrace(instance, "%s", kName);
    return sizeWrong ? fmi2Warning : fmi2OK;
}

fmi2Status fmiGetNominalsOfContinuousStates(fmi2Component c, fmi2Real x_nominal[], size_t nx) {
    static constexpr char kName[] = "fmi2GetNominalsOfContinuousStates";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    // Unlike the other getters, this one has no state check; the nominals are copied as they are.
    if (x_nominal == nullptr && nx > 0) return refuseNullArgument(instance, kName);
    bool sizeWrong = false;
    size_t count = checkedCount(instance, kName, "nx", nx, instance->nx, &sizeWrong);
    if (count > 0) memcpy(x_nominal, instance->nominals, count * sizeof(double));
    logTrace(instance, "%s", kName);
    return sizeWrong ? fmi2Warning : fmi2OK;
}

fmi2Status fmiEnterEventMode(fmi2Component c) {
    static constexpr char kName[] = "fmi2EnterEventMode";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    logTrace(instance, "%s...", kName);
    if (!callAllowed(instance, GuardedCall::enterEventMode)) {
        return refuseCall(instance, GuardedCall::enterEventMode, kName);
    }
    instance->instanceState = kStateEventMode;
    // Marks the first event, so the next fmi2NewDiscreteStates skips its phase-5 pass for changed
    // inputs.
    instance->firstEvent = 1;
    logTrace(instance, "%s done", kName);
    return fmi2OK;
}

fmi2Status fmiEnterContinuousTimeMode(fmi2Component c) {
    static constexpr char kName[] = "fmi2EnterContinuousTimeMode";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    logTrace(instance, "%s...", kName);
    if (!callAllowed(instance, GuardedCall::enterContinuousTimeMode)) {
        return refuseCall(instance, GuardedCall::enterContinuousTimeMode, kName);
    }
    if (instance->resultGenerationOn != 0) storeResultSample(instance, 0);
    instance->instanceState = kStateContinuousTimeMode;
    logTrace(instance, "%s done", kName);
    return fmi2OK;
}

fmi2Status fmiNewDiscreteStates(fmi2Component c, fmi2EventInfo* eventInfo) {
    static constexpr char kName[] = "fmi2NewDiscreteStates";
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (eventInfo == nullptr) return refuseNullArgument(instance, kName);
    logTrace(instance, "%s...", kName);
    // A refused call stores no result sample.
    if (!callAllowed(instance, GuardedCall::newDiscreteStates)) {
        return refuseCall(instance, GuardedCall::newDiscreteStates, kName);
    }
    // Only model exchange stores a sample here.
    if (instance->fmuType == fmi2ModelExchange && instance->resultGenerationOn != 0) storeResultSample(instance, 0);
    // The states before the iteration are kept to report afterwards whether any changed.
    memcpy(instance->previousX, instance->x, instance->nx * sizeof(double));
    instance->instanceState = kStateEventMode;

    int QiErr = 0;
    // Inputs changed since the last evaluation, outside a first event, get a phase-5 pass before
    // the phase-3 iteration.
    if (instance->inputsChanged != 0 && instance->firstEvent == 0) {
        setModelPhase(instance->instanceData, 5);
        QiErr = evaluateModel(instance, kDemandEventIteration, nullptr, nullptr);
    }
    int converged = 1;
    if (QiErr == 0) {
        setModelPhase(instance->instanceData, 3);
        instance->levelDone = 0;
        QiErr = evaluateModel(instance, kDemandEventIteration, nullptr, &converged);
    }

    eventInfo->valuesOfContinuousStatesChanged = fmi2False;
    for (size_t k = 0; k < instance->nx; ++k) {
        // Written as a negated equality, so a NaN state counts as changed.
        if (!(instance->x[k] == instance->previousX[k])) eventInfo->valuesOfContinuousStatesChanged = fmi2True;
    }
    if (QiErr == kQiErrTerminate) {
        logTrace(instance, "%s: simulation terminated by model", kName);
        eventInfo->newDiscreteStatesNeeded = fmi2False;
        eventInfo->terminateSimulation = fmi2True;
        eventInfo->nominalsOfContinuousStatesChanged = fmi2False;
        eventInfo->nextEventTimeDefined = fmi2False;
        // 1e37 is the same bound that decides nextEventTimeDefined below.
        eventInfo->nextEventTime = 1e37;
        instance->instanceState = kStateEventIterationConverged;
        // With this flag set, the terminal section is skipped, indicators are not evaluated again,
        // and fmi2CompletedIntegratorStep reports termination.
        instance->terminatedByModel = 1;
        return fmi2OK;
    }
    if (QiErr != 0) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: kvblock_ failed, QiErr = %d", kName, QiErr);
        return terminateOnError(instance);
    }
    // Resets are applied only after an iteration that succeeded.
    applyBooleanResets(instance);
    if (converged != 0) {
        eventInfo->newDiscreteStatesNeeded = fmi2False;
        instance->instanceState = kStateEventIterationConverged;
        instance->newDiscreteStatesNeeded = 0;
    } else {
        eventInfo->newDiscreteStatesNeeded = fmi2True;
        instance->instanceState = kStateEventModeNeedsMore;
        instance->newDiscreteStatesNeeded = 1;
    }
    eventInfo->terminateSimulation = fmi2False;
    eventInfo->nominalsOfContinuousStatesChanged = fmi2False;
    // A realInfo[2] below 1e37 is reported as the next event time; 1e37 or more leaves it
    // undefined.
    eventInfo->nextEventTimeDefined = instance->realInfo[2] < 1e37 ? fmi2True : fmi2False;
    if (eventInfo->nextEventTimeDefined) eventInfo->nextEventTime = instance->realInfo[2];
    // A co-simulation step still has to restart its integrator after what changed.
    if (instance->fmuType == fmi2ModelExchange) instance->inputChangedInStep = 0;
    instance->linearizationStale = 1;
    logTrace(instance, "%s completed", kName);
    return fmi2OK;
}

// No state check and no evaluation: it stores a sample, flushes the buffer when the host rules out
// going back to an earlier state, and reports flags already set; NULL outputs are skipped.
fmi2Status fmiCompletedIntegratorStep(fmi2Component c, fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                      fmi2Boolean* enterEventMode, fmi2Boolean* terminateSimulation) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (instance->resultGenerationOn != 0) {
        storeResultSample(instance, 0);
        if (noSetFMUStatePriorToCurrentPoint != 0) flushResultBuffer(instance);
    }
    if (terminateSimulation != nullptr) *terminateSimulation = instance->terminatedByModel != 0 ? fmi2True : fmi2False;
    // The event request is read from intInfo[6] as the model left it.
    if (enterEventMode != nullptr) *enterEventMode = instance->intInfo[6] != 0 ? fmi2True : fmi2False;
    logTrace(instance, "%s", "fmi2CompletedIntegratorStep");
    return fmi2OK;
}
