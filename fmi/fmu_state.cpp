// FMU states: taking a copy of an instance, restoring it and freeing it. Every state owns its
// arrays, status arrays and InstanceData record, made and freed through the host callbacks that
// were in force when it was allocated.
#include "fmu_state.h"

#include <string.h>

#include "cvode_state.h"
#include "evaluate_model.h"
#include "fmi_bodies.h"
#include "host_logging.h"
#include "host_memory.h"
#include "initialization_start.h"
#include "instance_release.h"
#include "model_instance.h"
#include "record_regions.h"
#include "state_machine.h"
#include "state_ownership.h"
#include "template.h"

namespace {
constexpr char kGetName[] = "fmi2GetFMUstate";
constexpr char kSetName[] = "fmi2SetFMUstate";
constexpr char kFreeName[] = "fmi2FreeFMUstate";
constexpr char kNullStateFormat[] = "%s: FMUstate == NULL";

ModelInstance* asInstance(fmi2Component c) { return static_cast<ModelInstance*>(c); }

// The model arrays of a record, each with its count (the array holds count + 1 reals).
struct ArrayField {
    double* ModelInstance::*array;
    size_t ModelInstance::*count;
};
constexpr ArrayField kArrayFields[] = {
    {&ModelInstance::x, &ModelInstance::nx},      {&ModelInstance::xd, &ModelInstance::nx},
    {&ModelInstance::p, &ModelInstance::np},      {&ModelInstance::u, &ModelInstance::nu},
    {&ModelInstance::y, &ModelInstance::ny},      {&ModelInstance::w, &ModelInstance::nw},
    {&ModelInstance::z, &ModelInstance::ni},      {&ModelInstance::nominals, &ModelInstance::nx},
    {&ModelInstance::blockA, &ModelInstance::nA}, {&ModelInstance::blockB, &ModelInstance::nB},
};

// Scalars copied in both directions.
constexpr int32_t ModelInstance::*kCopiedFlags[] = {
    &ModelInstance::toleranceDefined,   &ModelInstance::loggingOn,
    &ModelInstance::levelDone,          &ModelInstance::instanceState,
    &ModelInstance::terminatedByModel,  &ModelInstance::auxiliarySettingAllowed,
    &ModelInstance::inputsChanged,      &ModelInstance::newDiscreteStatesNeeded,
    &ModelInstance::linearizationStale, &ModelInstance::perturbationActive,
    &ModelInstance::inputChangedInStep, &ModelInstance::firstEvent,
    &ModelInstance::eventPhaseFlag,
};

size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

void copyReals(double* to, size_t toCount, const double* from, size_t fromCount) {
    if (to == nullptr || from == nullptr) return;
    memcpy(to, from, (smaller(toCount, fromCount) + 1) * sizeof(double));
}

void copyStrings(const ModelInstance* from, ModelInstance* to) {
    if (from->strings == nullptr || to->strings == nullptr) return;
    const size_t count = smaller(from->nstr, to->nstr);
    for (size_t k = 0; k < count; ++k) {
        if (from->strings[k] == nullptr || to->strings[k] == nullptr) continue;
        memcpy(to->strings[k], from->strings[k], kStringBufferSize);
        to->strings[k][kStringBufferSize - 1] = '\0';
    }
}

}  // namespace

// Counts that index arrays of the record are kept inside them, and every text ends inside its slot.
void adoptRecord(InstanceData* instance, const InstanceData* source) {
    unsigned char kept[record_regions::instanceRegionBytes()];
    auto* bytes = reinterpret_cast<unsigned char*>(instance);
    // The buffer is the sum of the same list, so the bound never bites; it keeps a region added
    // in one place only from writing past the buffer.
    auto fits = [&kept](size_t at, RecordRegion region) { return region.size <= sizeof(kept) - at; };
    size_t at = 0;
    record_regions::forEachInstanceRegion([&](RecordRegion region) {
        if (!fits(at, region)) return;
        memcpy(kept + at, bytes + region.offset, region.size);
        at += region.size;
    });

    memcpy(static_cast<void*>(instance), source, sizeof(InstanceData));

    at = 0;
    record_regions::forEachInstanceRegion([&](RecordRegion region) {
        if (!fits(at, region)) return;
        memcpy(bytes + region.offset, kept + at, region.size);
        at += region.size;
    });

    for (auto& slot : instance->stringSlots) slot[sizeof(slot) - 1] = '\0';
    constexpr int32_t kProfilingEntries = static_cast<int32_t>(record_regions::kProfilingEntries);
    if (instance->profilingCount < 0) instance->profilingCount = 0;
    if (instance->profilingCount > kProfilingEntries) instance->profilingCount = kProfilingEntries;
    constexpr int32_t kStoredCapacity = sizeof(instance->storedValues) / sizeof(instance->storedValues[0]);
    if (instance->storedCount < 0) instance->storedCount = 0;
    if (instance->storedCount > kStoredCapacity) instance->storedCount = kStoredCapacity;
}

namespace {

void copyRecord(const ModelInstance* from, ModelInstance* to, StateCopy direction) {
    if (from->instanceData == nullptr || to->instanceData == nullptr) return;
    if (direction == StateCopy::intoInstance) {
        adoptRecord(to->instanceData, from->instanceData);
    } else {
        memcpy(static_cast<void*>(to->instanceData), from->instanceData, sizeof(InstanceData));
        clearRecordPointers(to->instanceData);
    }
}

bool allocateStateArrays(ModelInstance* state) {
    for (const ArrayField& field : kArrayFields) {
        state->*field.array = hostAllocate<double>(state, state->*field.count + 1);
        if (state->*field.array == nullptr) return false;
    }
    state->previousX = hostAllocate<double>(state, state->nx + 1);
    state->strings = hostAllocate<char*>(state, state->nstr + 1);
    if (state->previousX == nullptr || state->strings == nullptr) return false;
    memset(static_cast<void*>(state->strings), 0, (state->nstr + 1) * sizeof(char*));
    for (size_t k = 0; k < state->nstr; ++k) {
        state->strings[k] = hostAllocate<char>(state, kStringBufferSize);
        if (state->strings[k] == nullptr) return false;
        memset(state->strings[k], 0, kStringBufferSize);
    }
    state->realInfo = hostAllocate<double>(state, kRealInfoCount);
    state->intInfo = hostAllocate<int32_t>(state, kIntInfoCount);
    if (state->realInfo == nullptr || state->intInfo == nullptr) return false;
    memset(state->realInfo, 0, kRealInfoCount * sizeof(double));
    memset(state->intInfo, 0, kIntInfoCount * sizeof(int32_t));
    return true;
}

bool tablesInUse(const ModelInstance* instance) {
    switch (instance->instanceState) {
        case kStateInitializationMode:
        case kStateEventMode:
        case kStateEventModeNeedsMore:
        case kStateEventIterationConverged:
        case kStateContinuousTimeMode:
            return true;
        default:
            return false;
    }
}

bool hasCvodeIntegration(const ModelInstance* instance) {
    return instance->fmuType == fmi2CoSimulation && instance->intInfo[5] == 0;
}
}  // namespace

void clearRecordPointers(InstanceData* record) {
    auto* bytes = reinterpret_cast<unsigned char*>(record);
    record_regions::forEachInstanceRegion([&](RecordRegion region) { memset(bytes + region.offset, 0, region.size); });
}

bool refusedWithResultGeneration(ModelInstance* instance, const char* name) {
    if (instance->resultGenerationOn == 0) return false;
    logToImporter(instance, instance->instanceName, fmi2Warning, "",
                  "%s failed, FMU uses internal result generation; this is not possible to combine with %s", name,
                  name);
    return true;
}

bool refusedUnknownState(ModelInstance* instance, const void* state, const char* name) {
    if (ownsState(instance, state)) return false;
    logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: FMUstate is not a state of this instance",
                  name);
    return true;
}

ModelInstance* newStateRecord(ModelInstance* instance, const ModelInstance& shape, size_t nx, bool withRecord) {
    auto* fresh = hostAllocate<ModelInstance>(instance, 1);
    if (fresh == nullptr) return nullptr;
    memset(static_cast<void*>(fresh), 0, sizeof(ModelInstance));
    fresh->functions = instance->functions;
    fresh->fmuType = instance->fmuType;
    fresh->nx = nx;
    fresh->nu = shape.nu;
    fresh->ny = shape.ny;
    fresh->nw = shape.nw;
    fresh->np = shape.np;
    fresh->nstr = shape.nstr;
    fresh->ni = shape.ni;
    fresh->nA = shape.nA;
    fresh->nB = shape.nB;
    bool complete = allocateStateArrays(fresh);
    if (complete && withRecord) {
        fresh->instanceData = static_cast<InstanceData*>(hostAllocateBytes(instance, 1, instanceSize()));
        complete = fresh->instanceData != nullptr;
        if (complete) {
            memcpy(static_cast<void*>(fresh->instanceData), defaultInstanceRecord(), instanceSize());
            clearRecordPointers(fresh->instanceData);
        }
    }
    if (!complete) {
        freeFMUstateRecord(fresh);
        return nullptr;
    }
    return fresh;
}

fmi2Status allocFMUstate(ModelInstance** state, ModelInstance* instance) {
    *state = newStateRecord(instance, *instance, instance->nx, instance->instanceData != nullptr);
    if (*state == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "memory allocation failed");
        return terminateOnError(instance);
    }
    return fmi2OK;
}

void freeFMUstateRecord(ModelInstance* state) {
    if (state == nullptr) return;
    freeFMUstateRecord(state->initializationStart);
    state->initializationStart = nullptr;
    for (const ArrayField& field : kArrayFields) hostRelease(state, state->*field.array);
    hostRelease(state, state->previousX);
    if (state->strings != nullptr) {
        for (size_t k = state->nstr + 1; k-- > 0;) hostRelease(state, state->strings[k]);
        hostRelease(state, state->strings);
    }
    hostRelease(state, state->realInfo);
    hostRelease(state, state->intInfo);
    hostRelease(state, state->instanceData);
    freeFMUstateCvode(state);
    fmi2CallbackFreeMemory freeMemory = state->functions.freeMemory;
    freeMemory(state);
}

void copyInstanceValues(const ModelInstance* from, ModelInstance* to, StateCopy direction) {
    for (const ArrayField& field : kArrayFields) {
        copyReals(to->*field.array, to->*field.count, from->*field.array, from->*field.count);
    }
    copyStrings(from, to);
    for (int32_t ModelInstance::*flag : kCopiedFlags) to->*flag = from->*flag;
    to->tolerance = from->tolerance;
    to->time = from->time;
    to->fixedStepCounter = from->fixedStepCounter;
    to->nextSampleTime = from->nextSampleTime;
    // Result samples go to a writer; an instance without one cannot take the switch over.
    to->resultGenerationOn =
        direction == StateCopy::intoInstance && to->resultGeneration == nullptr ? 0 : from->resultGenerationOn;
    if (from->realInfo != nullptr && to->realInfo != nullptr) {
        memcpy(to->realInfo, from->realInfo, kRealInfoCount * sizeof(double));
    }
    if (from->intInfo != nullptr && to->intInfo != nullptr) {
        memcpy(to->intInfo, from->intInfo, kIntInfoCount * sizeof(int32_t));
    }
    copyRecord(from, to, direction);
}

fmi2Status fmiGetFMUstate(fmi2Component c, fmi2FMUstate* state) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (refusedWithResultGeneration(instance, kGetName)) return fmi2Warning;
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s", kGetName);
    if (state == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "", kNullStateFormat, kGetName);
        return fmi2Warning;
    }
    // A state taken in initialisation mode holds what the values set there give.
    if (restartInitializationIfDue(instance) != 0) return terminateOnError(instance);
    auto* target = static_cast<ModelInstance*>(*state);
    const bool fresh = target == nullptr;
    if (fresh) {
        fmi2Status status = allocFMUstate(&target, instance);
        if (status != fmi2OK) return status;
    } else if (refusedUnknownState(instance, target, kGetName)) {
        return fmi2Error;
    }
    // A state taken in initialisation mode carries how that mode began, so that values set after
    // restoring it start the initialisation again as they do without the restore. A state that
    // cannot take it is left as it was.
    if (!copyInitializationStart(instance, instance->initializationStart, &target->initializationStart)) {
        if (fresh) freeFMUstateRecord(target);
        return fmi2Error;
    }
    target->initializationRestartDue =
        instance->initializationStart != nullptr ? instance->initializationRestartDue : 0;
    copyInstanceValues(instance, target, StateCopy::intoState);
    if (hasCvodeIntegration(instance) && saveCvodeToFMUstate(instance, target) != fmi2OK) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "%s failed", kGetName);
        if (fresh) freeFMUstateRecord(target);
        return terminateOnError(instance);
    }
    target->isFMUstate = 1;
    if (fresh) keepState(instance, target);
    *state = target;
    return fmi2OK;
}

// A state that was not restored leaves the instance as it was: the refusals come before any
// copy, so the host may go on from where it stood.
fmi2Status fmiSetFMUstate(fmi2Component c, fmi2FMUstate state) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (refusedWithResultGeneration(instance, kSetName)) return fmi2Warning;
    if (state == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", kNullStateFormat, kSetName);
        return fmi2Error;
    }
    if (refusedUnknownState(instance, state, kSetName)) return fmi2Error;
    auto* source = static_cast<ModelInstance*>(state);
    // The restored values replace whatever was set in initialisation mode: the instance takes
    // over how initialisation began from a state taken there, and keeps none from any other.
    if (!copyInitializationStart(instance, source->initializationStart, &instance->initializationStart)) {
        return fmi2Error;
    }
    instance->initializationRestartDue = source->initializationStart != nullptr ? source->initializationRestartDue : 0;
    copyInstanceValues(source, instance, StateCopy::intoInstance);
    // The image brings the tables' matrices, never the objects built from them: an instance
    // that restores a state past the start of initialisation builds them again, whatever it
    // held before (a fresh instance holds none).
    if (tablesInUse(instance) && rebuildRestoredObjects(instance, kSetName) != 0) return fmi2Error;
    if (hasCvodeIntegration(instance)) return restoreCvodeFromFMUstate(source, instance);
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s", kSetName);
    return fmi2OK;
}

// Only a live state of this instance is freed: a state freed already, or one of another
// instance, is refused without being touched.
fmi2Status fmiFreeFMUstate(fmi2Component c, fmi2FMUstate* state) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (state == nullptr || *state == nullptr) return fmi2OK;
    if (refusedUnknownState(instance, *state, kFreeName)) return fmi2Error;
    auto* record = static_cast<ModelInstance*>(*state);
    forgetState(instance, record);
    if (instance->savedState == record) instance->savedState = nullptr;
    freeFMUstateRecord(record);
    *state = nullptr;
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s", kFreeName);
    return fmi2OK;
}
