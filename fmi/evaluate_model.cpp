/*
 * Runs the model once for an FMI call and turns its error code into the call's result.
 * evaluateModel first restarts initialisation when one is due, then lets preparePhase choose the
 * phase and demand from the instance state. It copies blockA and blockB into the record, calls
 * kvblock_inst with a record or kvblock_ without one, and copies the blocks back. It then reports
 * convergence, resets the phase to 0 and logs any failing code. rebuildRestoredObjects hands the
 * same arrays, with demand 0, to rebuildModelObjects.
 */
#include "evaluate_model.h"

#include "evaluation_driver.h"
#include "host_logging.h"
#include "initialization_start.h"
#include "model_contract.h"
#include "model_instance.h"
#include "template.h"

namespace {
// Sets phase 5 only while the phase is still 0, so a phase already chosen is kept. In the event
// states, the first event after firstEvent was raised gets phase 2 once. Demand becomes
// kDemandEventIteration whatever the caller asked, and other states leave both untouched.
void preparePhase(ModelInstance* instance, int* demand) {
    InstanceData* record = instance->instanceData;
    int phase = getModelPhase(record);
    switch (instance->instanceState) {
        case kStateInstantiated:
        case kStateInitializationMode:
            if (phase == 0) setModelPhase(record, 5);
            break;
        case kStateEventMode:
        case kStateEventModeNeedsMore:
        case kStateEventIterationConverged:
            if (instance->firstEvent != 0) {
                setModelPhase(record, 2);
                instance->firstEvent = 0;
            } else if (phase == 0) {
                setModelPhase(record, 5);
            }
            *demand = kDemandEventIteration;
            break;
        default:
            break;
    }
}
}  // namespace

int evaluateModel(ModelInstance* instance, int demand, const char* name, int* converged) {
    if (initializationRestartDue(instance)) {
        // Saved before the restart and written back on success, so the restart cannot change the
        // phase this evaluation runs with. A failed restart skips the evaluation.
        const int phase = getModelPhase(instance->instanceData);
        const int QiErr = restartInitializationIfDue(instance);
        if (QiErr != 0) {
            if (name != nullptr) {
                logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: kvblock_ failed, QiErr = %d", name,
                              QiErr);
            }
            return QiErr;
        }
        setModelPhase(instance->instanceData, phase);
    }
    preparePhase(instance, &demand);
    // Cleared so that a code left from an earlier call is not returned when the model writes none.
    instance->lastQiErr = 0;
    copyBlocksToModel(instance->instanceData, instance->blockA, instance->blockB);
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
    // Read before the reset below: a phase of 0 after the call gives 1, any other phase gives 0.
    if (converged != nullptr) *converged = getModelPhase(instance->instanceData) == 0 ? 1 : 0;
    setModelPhase(instance->instanceData, 0);
    instance->inputsChanged = 0;
    // Informational codes become 0 here, so they are neither logged nor returned.
    if (informationalQiErr(instance->lastQiErr)) instance->lastQiErr = 0;
    if (instance->lastQiErr != 0 && name != nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: kvblock_ failed, QiErr = %d", name,
                      instance->lastQiErr);
    }
    return instance->lastQiErr;
}

// Without a record there is nothing to rebuild and 0 is returned. QiErr is handed to the model and
// then replaced by the call's own result.
int rebuildRestoredObjects(ModelInstance* instance, const char* name) {
    if (instance->instanceData == nullptr) return 0;
    int demand = 0;
    int QiErr = 0;
    const ModelArguments arguments{&demand,        &instance->levelDone, &instance->time, instance->x,
                                   nullptr,        instance->u,          instance->p,     nullptr,
                                   nullptr,        instance->xd,         instance->y,     instance->w,
                                   instance->z,    instance->modelRealInfo, instance->modelIntInfo, instance->strings,
                                   instance->instanceData, &QiErr};
    setEvaluatingInstance(instance);
    QiErr = rebuildModelObjects(arguments);
    setEvaluatingInstance(nullptr);
    if (QiErr != 0) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: kvblock_ failed, QiErr = %d", name, QiErr);
    }
    return QiErr;
}
