// The instance as initialisation mode began, and starting the initialisation again from it.
#include "initialization_start.h"

#include <string.h>

#include "evaluate_model.h"
#include "evaluation_driver.h"
#include "fmu_state.h"
#include "host_logging.h"
#include "host_memory.h"
#include "model_exchange.h"
#include "evaluated_arrays.h"
#include "model_instance.h"
#include "state_machine.h"
#include "template.h"
#include "value_reference.h"

namespace {
// A model compiled without a record of its own evaluates on the default record.
InstanceData* recordOf(ModelInstance* instance) {
    return instance->instanceData != nullptr ? instance->instanceData : defaultInstanceRecord();
}

bool sameCounts(const ModelInstance* a, const ModelInstance* b) {
    return a->nx == b->nx && a->nu == b->nu && a->ny == b->ny && a->nw == b->nw && a->np == b->np &&
           a->nstr == b->nstr && a->ni == b->ni && a->nA == b->nA && a->nB == b->nB;
}

bool inInitializationMode(const ModelInstance* instance) {
    // intInfo[3]: a directional derivative moves the values and puts them back itself.
    return instance->initializationStart != nullptr && instance->instanceState == kStateInitializationMode &&
           instance->intInfo[3] == 0;
}
}  // namespace

fmi2Status keepInitializationStart(ModelInstance* instance) {
    releaseInitializationStart(instance);
    ModelInstance* start = nullptr;
    fmi2Status status = allocFMUstate(&start, instance);
    if (status != fmi2OK) return status;
    // A model without a record of its own: the copy keeps the default record it evaluates on.
    if (start->instanceData == nullptr) {
        start->instanceData = static_cast<InstanceData*>(hostAllocateBytes(instance, 1, instanceSize()));
        if (start->instanceData == nullptr) {
            freeFMUstateRecord(start);
            logToImporter(instance, instance->instanceName, fmi2Error, "", "memory allocation failed");
            return terminateOnError(instance);
        }
    }
    for (const ModelArray& field : kModelArrays) {
        memcpy(start->*field.array, instance->*field.array, (start->*field.count + 1) * sizeof(double));
    }
    for (size_t k = 0; k < instance->nstr; ++k) memcpy(start->strings[k], instance->strings[k], kStringBufferSize);
    memcpy(start->realInfo, instance->realInfo, kRealInfoCount * sizeof(double));
    memcpy(start->intInfo, instance->intInfo, kIntInfoCount * sizeof(int32_t));
    start->levelDone = instance->levelDone;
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
    for (const ModelArray& field : kModelArrays) {
        memcpy(target->*field.array, source->*field.array, (source->*field.count + 1) * sizeof(double));
    }
    for (size_t k = 0; k < source->nstr; ++k) memcpy(target->strings[k], source->strings[k], kStringBufferSize);
    memcpy(target->realInfo, source->realInfo, kRealInfoCount * sizeof(double));
    memcpy(target->intInfo, source->intInfo, kIntInfoCount * sizeof(int32_t));
    target->levelDone = source->levelDone;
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
    if (category == kCategoryParameter) instance->initializationStart->intInfo[8] += 1;
    instance->initializationRestartDue = 1;
}

void noteInitializationString(ModelInstance* instance, size_t index, const char* text) {
    if (!inInitializationMode(instance) || index >= instance->nstr) return;
    char* kept = instance->initializationStart->strings[index];
    const size_t length = strnlen(text, kStringBufferSize - 1);
    memcpy(kept, text, length);
    memset(kept + length, 0, kStringBufferSize - length);
    instance->initializationStart->intInfo[8] += 1;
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
    for (const ModelArray& field : kModelArrays) {
        memcpy(instance->*field.array, start->*field.array, (start->*field.count + 1) * sizeof(double));
    }
    for (size_t k = 0; k < instance->nstr; ++k) memcpy(instance->strings[k], start->strings[k], kStringBufferSize);
    memcpy(instance->realInfo, start->realInfo, kRealInfoCount * sizeof(double));
    memcpy(instance->intInfo, start->intInfo, kIntInfoCount * sizeof(int32_t));
    instance->levelDone = start->levelDone;
    adoptRecord(recordOf(instance), start->instanceData);
    instance->initializationRestartDue = 0;
    const int QiErr = evaluateModel(instance, kDemandInitialization, nullptr, nullptr);
    if (QiErr != 0) {
        logInitializationFailure(instance, QiErr);
        instance->initializationRestartDue = 1;
    }
    return QiErr;
}
