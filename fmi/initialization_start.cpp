// The instance as initialisation mode began, and starting the initialisation again from it.
#include "initialization_start.h"

#include <string.h>

#include "evaluate_model.h"
#include "evaluated_arrays.h"
#include "evaluation_driver.h"
#include "fmu_state.h"
#include "host_logging.h"
#include "model_exchange.h"
#include "model_instance.h"
#include "state_machine.h"
#include "template.h"
#include "value_reference.h"
#include "wrapping_count.h"

namespace {
// A model compiled without a record of its own evaluates on the default record.
InstanceData* recordOf(ModelInstance* instance) {
    return instance->instanceData != nullptr ? instance->instanceData : defaultInstanceRecord();
}

bool sameCounts(const ModelInstance* a, const ModelInstance* b) {
    return a->nx == b->nx && a->nu == b->nu && a->ny == b->ny && a->nw == b->nw && a->np == b->np &&
           a->nstr == b->nstr && a->ni == b->ni && a->nA == b->nA && a->nB == b->nB;
}

// The values of a kept copy, as counted by `from`: the model arrays, strings, status arrays and
// levelDone (the record is each caller's own, with its own pointers).
void copyStartValues(const ModelInstance* from, ModelInstance* to) {
    for (const ModelArray& field : kModelArrays) {
        memcpy(to->*field.array, from->*field.array, (from->*field.count + 1) * sizeof(double));
    }
    for (size_t k = 0; k < from->nstr; ++k) memcpy(to->strings[k], from->strings[k], kStringBufferSize);
    memcpy(to->realInfo, from->realInfo, kRealInfoCount * sizeof(double));
    memcpy(to->intInfo, from->intInfo, kIntInfoCount * sizeof(int32_t));
    to->levelDone = from->levelDone;
}

bool inInitializationMode(const ModelInstance* instance) {
    // intInfo[3]: a directional derivative moves the values and puts them back itself.
    return instance->initializationStart != nullptr && instance->instanceState == kStateInitializationMode &&
           instance->intInfo[3] == 0;
}
}  // namespace

fmi2Status keepInitializationStart(ModelInstance* instance) {
    releaseInitializationStart(instance);
    // A copy always holds a record: a model without one of its own keeps the default record it
    // evaluates on.
    ModelInstance* start = newStateRecord(instance, *instance, instance->nx, true);
    if (start == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "memory allocation failed");
        return terminateOnError(instance);
    }
    copyStartValues(instance, start);
    memcpy(static_cast<void*>(start->instanceData), recordOf(instance), instanceSize());
    clearRecordPointers(start->instanceData);
    instance->initializationStart = start;
    return fmi2OK;
}

void releaseInitializationStart(ModelInstance* instance) {
    freeFMUstateRecord(instance->initializationStart);
    instance->initializationStart = nullptr;
    instance->initializationRestartDue = 0;
}

bool copyInitializationStart(ModelInstance* instance, const ModelInstance* source, ModelInstance** copy) {
    if (source == *copy) return true;
    if (source == nullptr) {
        freeFMUstateRecord(*copy);
        *copy = nullptr;
        return true;
    }
    ModelInstance* target = *copy;
    if (target == nullptr || !sameCounts(target, source)) {
        // A kept copy always holds a record, also of a model evaluating on the default record.
        target = newStateRecord(instance, *source, source->nx, true);
        if (target == nullptr) {
            logToImporter(instance, instance->instanceName, fmi2Error, "", "memory allocation failed");
            return false;
        }
        freeFMUstateRecord(*copy);
        *copy = target;
    }
    copyStartValues(source, target);
    memcpy(static_cast<void*>(target->instanceData), source->instanceData, instanceSize());
    return true;
}

void noteInitializationValue(ModelInstance* instance, unsigned category, size_t index, double value) {
    if (!inInitializationMode(instance)) return;
    size_t count = 0;
    double* live = categoryArray(instance, category, &count);
    double* kept = categoryArray(instance->initializationStart, category, &count);
    if (live == nullptr || kept == nullptr || index >= count) return;
    if (!(live[index] == value)) instance->initializationRestartDue = 1;
    if (kept[index] == value) return;
    kept[index] = value;
    // As the setter counts a changed parameter before initialisation.
    int32_t& changes = instance->initializationStart->intInfo[8];
    if (category == kCategoryParameter) changes = countUp(changes);
    instance->initializationRestartDue = 1;
}

void noteInitializationString(ModelInstance* instance, size_t index, const char* text) {
    if (!inInitializationMode(instance) || index >= instance->nstr) return;
    char* kept = instance->initializationStart->strings[index];
    const size_t length = strnlen(text, kStringBufferSize - 1);
    memcpy(kept, text, length);
    memset(kept + length, 0, kStringBufferSize - length);
    int32_t& changes = instance->initializationStart->intInfo[8];
    changes = countUp(changes);
    instance->initializationRestartDue = 1;
}

bool initializationRestartDue(const ModelInstance* instance) {
    return inInitializationMode(instance) && instance->initializationRestartDue != 0;
}

int restartInitializationIfDue(ModelInstance* instance) {
    if (!initializationRestartDue(instance)) return 0;
    const ModelInstance* start = instance->initializationStart;
    // The copy's counts: co-simulation gives a model without states its dummy state only after
    // the copy was taken.
    copyStartValues(start, instance);
    adoptRecord(recordOf(instance), start->instanceData);
    instance->initializationRestartDue = 0;
    const int QiErr = evaluateModel(instance, kDemandInitialization, nullptr, nullptr);
    if (QiErr != 0) {
        logInitializationFailure(instance, QiErr);
        instance->initializationRestartDue = 1;
    }
    return QiErr;
}
