// Creating, setting up, resetting and freeing an instance. All memory of an instance comes
// from the host's allocateMemory and goes back through its freeMemory.
#include <string.h>

#include <cmath>

#include <initializer_list>

#include "fmi_bodies.h"
#include "fmu_state.h"
#include "host_logging.h"
#include "host_memory.h"
#include "initialization_start.h"
#include "instance_release.h"
#include "model_config.h"
#include "model_instance.h"
#include "resource_location.h"
#include "runtime_status.h"
#include "state_machine.h"
#include "state_ownership.h"
#include "template.h"
#include "thread_context.h"

namespace {
// Stored as the instance name when the host passes a NULL name.
constexpr char kNullName[] = "<NULL>";
constexpr char kInstantiate[] = "fmi2Instantiate";
constexpr char kOutOfMemory[] = "memory allocation failed";

// Allocates one element more than counted, so an array of a model with a count of zero still gets
// a block of its own; copyStartValues and forgetRun handle count + 1 elements to match.
double* allocReals(ModelInstance* instance, size_t count) {
    return hostAllocate<double>(instance, count + 1);
}

// Copies text, cut at limit characters, into a buffer of length + 1 bytes from the host.
char* allocStringCopy(ModelInstance* instance, const char* text, size_t limit) {
    // The name is cut at limit characters; a shorter text is copied whole, with its terminator
    // added by hand.
    size_t length = strnlen(text, limit);
    auto* copy = hostAllocate<char>(instance, length + 1);
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Fills a 501-byte string buffer with text cut at 500 characters.
void copyStringValue(char* buffer, const char* text) {
    // A NULL text leaves an empty buffer. For "abc", 3 bytes are copied and the remaining
    // kStringBufferSize - 3 bytes are zeroed, so the text is always terminated.
    size_t length = text != nullptr ? strnlen(text, kStringBufferSize - 1) : 0;
    if (length > 0) memcpy(buffer, text, length);
    memset(buffer + length, 0, kStringBufferSize - length);
}

// The list counts as empty when its first entry is NULL.
bool hasExternalLibraries() { return model_config::kExternalLibraries[0] != nullptr; }

void applyResourceLocation(ModelInstance* instance, const char* location) {
    char path[1024];
    // When resourceLocationToPath returns false, the record's resources directory is left as it
    // was.
    if (resourceLocationToPath(location, path, sizeof(path))) setResourcesDirectory(instance->instanceData, path);
}

// The state arrays have room for the dummy state that co-simulation gives a model without
// states, so that nx can become 1 later.
bool allocateModelArrays(ModelInstance* instance) {
    // With nx = 0 the state arrays still get room 1, so each has 2 elements.
    const size_t stateRoom = instance->nx > 0 ? instance->nx : 1;
    instance->x = allocReals(instance, stateRoom);
    instance->xd = allocReals(instance, stateRoom);
    instance->p = allocReals(instance, instance->np);
    instance->u = allocReals(instance, instance->nu);
    instance->y = allocReals(instance, instance->ny);
    instance->w = allocReals(instance, instance->nw);
    instance->z = allocReals(instance, instance->ni);
    instance->nominals = allocReals(instance, stateRoom);
    // The table has nstr + 1 entries. The last entry stays NULL from the zeroed block, and
    // freeStringBuffers skips it.
    instance->strings = hostAllocate<char*>(instance, instance->nstr + 1);
    instance->previousX = allocReals(instance, stateRoom);
    instance->blockA = allocReals(instance, instance->nA);
    instance->blockB = allocReals(instance, instance->nB);
    instance->booleanResetBuffer =
        hostAllocate<int32_t>(instance, static_cast<size_t>(model_config::kBooleanResetCount) + 1);
    // Blocks that were allocated before a failure stay in the instance, and the fail path frees
    // them; hostRelease skips the ones that are NULL.
    return instance->x != nullptr && instance->xd != nullptr && instance->p != nullptr && instance->u != nullptr &&
           instance->y != nullptr && instance->w != nullptr && instance->z != nullptr &&
           instance->nominals != nullptr && instance->strings != nullptr && instance->previousX != nullptr &&
           instance->blockA != nullptr && instance->blockB != nullptr && instance->booleanResetBuffer != nullptr;
}

// Replaces the start-text pointers that the declare step left in the table by buffers of
// the host. A failed allocation clears the remaining entries, so that only host buffers are
// ever freed.
bool allocateStringBuffers(ModelInstance* instance) {
    for (size_t k = 0; k < instance->nstr; ++k) {
        // The start pointer from declare_ must be read before its entry is overwritten by the host
        // buffer.
        const char* start = instance->strings[k];
        instance->strings[k] = hostAllocate<char>(instance, kStringBufferSize);
        if (instance->strings[k] == nullptr) {
            // The later entries still hold start-text pointers from declare_. freeStringBuffers
            // releases every entry, so these are cleared to keep them from being given to
            // freeMemory.
            for (size_t rest = k + 1; rest < instance->nstr; ++rest) instance->strings[rest] = nullptr;
            return false;
        }
        copyStringValue(instance->strings[k], start);
    }
    return true;
}

void readDimensions(ModelInstance* instance) {
    int nx, second, nu, ny, nw, np, nstr, nrelCrossing, nrel, zero1, zero2, nA, nB;
    // Only some outputs are used. second, nrelCrossing, zero1 and zero2 are read and then dropped.
    modelDimensionsFull(&nx, &second, &nu, &ny, &nw, &np, &nstr, &nrelCrossing, &nrel, &zero1, &zero2, &nA, &nB);
    instance->nx = static_cast<size_t>(nx);
    instance->nu = static_cast<size_t>(nu);
    instance->ny = static_cast<size_t>(ny);
    instance->nw = static_cast<size_t>(nw);
    instance->np = static_cast<size_t>(np);
    instance->nstr = static_cast<size_t>(nstr);
    // Two entries per relation: for example, 3 relations give ni = 6, and z then has 7 elements.
    instance->ni = 2 * static_cast<size_t>(nrel);
    instance->nA = static_cast<size_t>(nA);
    instance->nB = static_cast<size_t>(nB);
}

// A NULL GUID never matches.
bool guidMatches(const char* given) { return given != nullptr && strcmp(given, model_config::kGuid) == 0; }

// The host is told why before the fail path's own message; the instance has no name of its own yet.
bool outOfMemory(ModelInstance* instance, const char* instanceName) {
    // Uses the name the host passed, because instance->instanceName may not exist yet. Returning
    // false lets each caller write return outOfMemory(...).
    logToImporter(instance, instanceName != nullptr ? instanceName : "", fmi2Error, "", "%s: %s", kInstantiate,
                  kOutOfMemory);
    return false;
}

// Everything of the instance after the record itself; false sends the caller to the fail path.
bool buildInstance(ModelInstance* instance, const char* instanceName, const char* fmuGUID,
                   const char* fmuResourceLocation, int loggingOn) {
    // logToImporter measures pending text as pendingCursor - pendingMessage. The cursor is
    // therefore set before the first message this function may send.
    instance->pendingCursor = instance->pendingMessage;
    if (model_config::kHasInstanceData) {
        // The record's size is known only at run time, so it is allocated as bytes.
        instance->instanceData = static_cast<InstanceData*>(hostAllocateBytes(instance, 1, instanceSize()));
        if (instance->instanceData == nullptr) return outOfMemory(instance, instanceName);
        copyDefaultInstance(instance->instanceData);
    }
    applyResourceLocation(instance, fmuResourceLocation);
    if (hasExternalLibraries()) {
        // The libraries are loaded with flag 1 and the module path; fmiFreeModelInstance unloads
        // them with flag 0.
        loadExternalLibraries(model_config::kExternalLibraries, &instance->externalLibraryHandles, 1, modulePath());
    }

    instance->instanceName =
        allocStringCopy(instance, instanceName != nullptr ? instanceName : kNullName, kInstanceNameLimit);
    // The message carries the host's name here because the copy is missing.
    if (instance->instanceName == nullptr) return outOfMemory(instance, instanceName);
    // Until this line loggingOn is 0 from the memset. That only mutes OK messages, and the
    // messages above are all errors.
    instance->loggingOn = loggingOn;

    // The GUID is checked after the name is stored, so the error carries the instance's name; the
    // caller then adds "Instantiation failed".
    if (!guidMatches(fmuGUID)) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "Invalid GUID: %s, expected %s",
                      fmuGUID != nullptr ? fmuGUID : "(null)", model_config::kGuid);
        return false;
    }

    instance->realInfo = hostAllocate<double>(instance, kRealInfoCount);
    instance->intInfo = hostAllocate<int32_t>(instance, kIntInfoCount);
    if (instance->realInfo == nullptr || instance->intInfo == nullptr) return outOfMemory(instance, instanceName);
    // The model and its record point at the instance's own realInfo and intInfo arrays, so all
    // three see the same values.
    instance->modelRealInfo = instance->realInfo;
    instance->modelIntInfo = instance->intInfo;
    if (instance->instanceData != nullptr) {
        instance->instanceData->realInfo = instance->realInfo;
        instance->instanceData->intInfo = instance->intInfo;
    }

    // The counts size every array allocated below, so they are read first.
    readDimensions(instance);
    if (!allocateModelArrays(instance)) return outOfMemory(instance, instanceName);
    // Sets nominals from index 0 to nx. With nx = 0 this is index 0 only, inside the 2 elements
    // allocated.
    for (size_t k = 0; k <= instance->nx; ++k) instance->nominals[k] = 1.0;
    instance->instanceState = kStateInstantiated;
    instance->linearizationStale = 1;
    // The start texts are kept for fmi2Reset, which thus never needs memory it may not get.
    if (instance->nstr > 0) {
        // With nstr = 0, startStrings stays NULL.
        instance->startStrings = hostAllocate<const char*>(instance, instance->nstr);
        if (instance->startStrings == nullptr) return outOfMemory(instance, instanceName);
    }

    int QiErr = 0;
    // declare_ writes start values into x, p and u, and start-text pointers into the strings
    // table.
    declare_(instance->x, instance->p, instance->u, instance->strings, &QiErr);
    // Only the pointers are kept; the start texts themselves are not host memory, and only the
    // startStrings array is freed later.
    for (size_t k = 0; k < instance->nstr; ++k) instance->startStrings[k] = instance->strings[k];
    // Runs before the QiErr check, so that on either failure the table holds only host buffers or
    // NULL when the fail path frees it.
    if (!allocateStringBuffers(instance)) return outOfMemory(instance, instanceName);
    if (QiErr != 0) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: declare_ failed, QiErr = %d",
                      kInstantiate, QiErr);
        return false;
    }

    instance->auxiliarySettingAllowed = model_config::kAuxiliarySettingAllowed;
    // The same value that forgetRun restores.
    instance->nextSampleTime = 1e100;
    instance->tplBuffer = hostAllocate<TplBuffer>(instance, 1);
    // Returns true when the buffer was allocated; otherwise returns outOfMemory's false.
    return instance->tplBuffer != nullptr || outOfMemory(instance, instanceName);
}

ModelInstance* fmiInstantiateModel(const char* instanceName, const char* fmuGUID, const char* fmuResourceLocation,
                                   const fmi2CallbackFunctions* functions, int loggingOn) {
    // Without an allocator and a free function no instance can be built or freed, so nothing is
    // logged.
    if (functions == nullptr || functions->allocateMemory == nullptr || functions->freeMemory == nullptr) {
        return nullptr;
    }
    // A model without a record allows one instance per process. The refusal is logged through the
    // existing instance's callbacks, under the new name when one is given.
    if (!model_config::kHasInstanceData && currentInstance() != nullptr) {
        ModelInstance* existing = currentInstance();
        logToImporter(existing, instanceName != nullptr ? instanceName : existing->instanceName, fmi2Fatal, "",
                      "%s: multiple instances within same process not supported", kInstantiate);
        return nullptr;
    }
    auto* instance = static_cast<ModelInstance*>(functions->allocateMemory(1, sizeof(ModelInstance)));
    if (instance == nullptr) {
        // No instance to log through: the host's logger is called directly, with the lines the
        // fail path sends.
        if (functions->logger != nullptr) {
            const char* name = instanceName != nullptr ? instanceName : "";
            functions->logger(functions->componentEnvironment, name, fmi2Error, "",
                              "fmi2Instantiate: memory allocation failed");
            functions->logger(functions->componentEnvironment, name, fmi2Fatal, "", "Instantiation failed");
        }
        return nullptr;
    }
    // Every pointer is now NULL and every count is 0, so the fail path can free a half-built
    // instance.
    memset(static_cast<void*>(instance), 0, sizeof(ModelInstance));
    // The callbacks are copied into the instance, so the host's structure need not outlive this
    // call.
    instance->functions = *functions;

    if (!buildInstance(instance, instanceName, fmuGUID, fmuResourceLocation, loggingOn)) {
        logToImporter(instance, instanceName != nullptr ? instanceName : "", fmi2Fatal, "", "Instantiation failed");
        // Frees everything buildInstance got before it failed.
        fmiFreeInstance(instance);
        return nullptr;
    }
    // Sent only with logging on, because its status is OK.
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s completed", kInstantiate);
    // The slot is taken only on success, so a failed instantiation does not block the next one.
    if (!model_config::kHasInstanceData) setCurrentInstance(instance);
    return instance;
}

ModelInstance* fmiInstantiateCoSimulation(const char* instanceName, const char* fmuGUID,
                                          const char* fmuResourceLocation, const fmi2CallbackFunctions* functions,
                                          int loggingOn) {
    ModelInstance* instance = fmiInstantiateModel(instanceName, fmuGUID, fmuResourceLocation, functions, loggingOn);
    if (instance == nullptr) return nullptr;
    // The step is always computed synchronously; a callback from the host only draws this warning.
    if (instance->functions.stepFinished != nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "",
                      "%s: Callback function stepFinished != NULL but asynchronous fmiDoStep is not supported",
                      kInstantiate);
    }
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s", kInstantiate);
    return instance;
}

// What a run leaves in an instance besides its variables goes back to what fmi2Instantiate made:
// the model's record (relations, sample counters, seeds and generator state, homotopy and
// iteration counters, table objects), the status arrays with the next time event, the arrays
// the model computes and the event bookkeeping.
void forgetRun(ModelInstance* instance) {
    releaseInitializationStart(instance);
    resetInstance(instance->instanceData);
    if (instance->instanceData != nullptr) {
        // Copies the default record over the instance's record, putting back its relations,
        // counters, seeds and tables.
        adoptRecord(instance->instanceData, defaultInstanceRecord());
        instance->instanceData->delaysReleased = 0;
    }
    memset(instance->realInfo, 0, kRealInfoCount * sizeof(double));
    memset(instance->intInfo, 0, kIntInfoCount * sizeof(int32_t));
    // The state arrays were allocated with room for the dummy state, so stateRoom + 1 elements are
    // cleared, as they were allocated.
    const size_t stateRoom = instance->nx > 0 ? instance->nx : 1;
    for (double* array : {instance->xd, instance->previousX}) memset(array, 0, (stateRoom + 1) * sizeof(double));
    memset(instance->z, 0, (instance->ni + 1) * sizeof(double));
    memset(instance->blockA, 0, (instance->nA + 1) * sizeof(double));
    memset(instance->blockB, 0, (instance->nB + 1) * sizeof(double));
    instance->levelDone = 0;
    instance->inputsChanged = 0;
    instance->newDiscreteStatesNeeded = 0;
    instance->inputChangedInStep = 0;
    instance->firstEvent = 0;
    instance->eventPhaseFlag = 0;
    instance->terminatedByModel = 0;
    instance->lastQiErr = 0;
    instance->perturbationActive = 0;
    instance->fixedStepCounter = 0;
    instance->nextSampleTime = 1e100;
    // The experiment is set up anew, as on a new instance, and its integrator made anew.
    instance->time = 0.0;
    instance->startTime = 0.0;
    instance->stopTimeDefined = 0;
    instance->stopTime = 0.0;
    instance->toleranceDefined = 0;
    instance->tolerance = 0.0;
    // Drops the integrator so that the next run makes a new one.
    releaseIntegrator(instance);
}

void freeStringBuffers(ModelInstance* instance) {
    if (instance->strings == nullptr) return;
    // Runs from entry nstr, the NULL spare, down to 0; the table itself is freed last.
    for (size_t k = instance->nstr + 1; k-- > 0;) hostRelease(instance, instance->strings[k]);
    hostRelease(instance, instance->strings);
}

void fmiFreeModelInstance(ModelInstance* instance) {
    if (instance == nullptr) return;
    // Logged first, while the name and callbacks still exist.
    logToImporter(instance, instance->instanceName, fmi2OK, "", "fmiFreeModelInstance");
    // A model without a record resets its default record through a NULL pointer; a model with a
    // record resets only when that record was allocated.
    if (instance->instanceData != nullptr || !model_config::kHasInstanceData) resetInstance(instance->instanceData);
    releaseIntegrator(instance);
    releaseResultGeneration(instance);
    releaseLiveStates(instance);
    releaseInitializationStart(instance);

    // Clears the slot so that runtime texts on this thread cannot reach the freed instance.
    if (evaluatingInstance() == instance) setEvaluatingInstance(nullptr);

    hostRelease(instance, instance->instanceName);
    hostRelease(instance, instance->realInfo);
    hostRelease(instance, instance->intInfo);
    hostRelease(instance, instance->x);
    hostRelease(instance, instance->xd);
    hostRelease(instance, instance->p);
    hostRelease(instance, instance->u);
    hostRelease(instance, instance->y);
    hostRelease(instance, instance->w);
    hostRelease(instance, instance->z);
    freeStringBuffers(instance);
    hostRelease(instance, instance->nominals);
    hostRelease(instance, instance->previousX);
    hostRelease(instance, instance->blockA);
    hostRelease(instance, instance->blockB);
    hostRelease(instance, instance->booleanResetBuffer);
    hostRelease(instance, instance->startStrings);
    for (double** matrix : {&instance->jacobianA, &instance->jacobianB, &instance->jacobianC, &instance->jacobianD}) {
        hostRelease(instance, *matrix);
    }
    for (double** vector : {&instance->knownValues, &instance->knownPlus, &instance->knownMinus,
                            &instance->unknownValues, &instance->unknownPlus, &instance->unknownMinus}) {
        hostRelease(instance, *vector);
    }
    // Unloads only libraries that were loaded.
    if (instance->externalLibraryHandles != nullptr && hasExternalLibraries()) {
        loadExternalLibraries(model_config::kExternalLibraries, &instance->externalLibraryHandles, 0, nullptr);
    }
    if (instance->instanceData != nullptr) {
        ReleaseThreadStacks();
        hostRelease(instance, instance->instanceData);
    }
    hostRelease(instance, instance->tplBuffer);
    bool wasCurrent = currentInstance() == instance;
    // The free function is read out first, because instance->functions lies inside the block it
    // frees. For the same reason, wasCurrent is taken before the free.
    fmi2CallbackFreeMemory freeMemory = instance->functions.freeMemory;
    freeMemory(instance);
    if (!model_config::kHasInstanceData && wasCurrent) setCurrentInstance(nullptr);
}
}  // namespace

const char* fmiGetTypesPlatform() { return "default"; }

const char* fmiGetVersion() { return "2.0"; }

fmi2Component fmiInstantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                             fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
                             fmi2Boolean visible, fmi2Boolean loggingOn) {
    ModelInstance* instance = nullptr;
    // Any other fmuType returns NULL without a message.
    if (fmuType == fmi2ModelExchange) {
        instance = fmiInstantiateModel(instanceName, fmuGUID, fmuResourceLocation, functions, loggingOn);
    } else if (fmuType == fmi2CoSimulation) {
        instance = fmiInstantiateCoSimulation(instanceName, fmuGUID, fmuResourceLocation, functions, loggingOn);
    }
    // Set only after the instance is built, so fmuType stays 0 from the memset during
    // instantiation.
    if (instance != nullptr) instance->fmuType = fmuType;
    return instance;
}

// A NULL component is ignored by fmiFreeModelInstance.
void fmiFreeInstance(fmi2Component c) { fmiFreeModelInstance(static_cast<ModelInstance*>(c)); }

fmi2Status fmiSetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance, fmi2Real startTime,
                              fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
    auto* instance = static_cast<ModelInstance*>(c);
    if (instance == nullptr) return fmi2Error;
    // A time that is not a number would reach the integrator and the model as their time.
    if (!std::isfinite(startTime) || (stopTimeDefined != 0 && std::isnan(stopTime)) ||
        (toleranceDefined != 0 && !std::isfinite(tolerance))) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "",
                      "%s: invalid experiment, startTime = %g, stopTime = %g, tolerance = %g", "fmi2SetupExperiment",
                      startTime, stopTime, tolerance);
        return fmi2Warning;
    }
    instance->startTime = startTime;
    instance->stopTimeDefined = stopTimeDefined;
    instance->stopTime = stopTime;
    // Model exchange accepts no tolerance. For example, toleranceDefined = 1 with 1e-6 is stored,
    // warned about, and then cleared to 0 and 0.0; co-simulation keeps it.
    if (instance->toleranceDefined == 0 || instance->fmuType == fmi2CoSimulation) {
        instance->toleranceDefined = toleranceDefined;
        // A tolerance the host did not define is no value: it is not kept.
        instance->tolerance = toleranceDefined != 0 ? tolerance : 0.0;
        if (toleranceDefined != 0 && instance->fmuType != fmi2CoSimulation) {
            logToImporter(instance, instance->instanceName, fmi2Warning, "",
                          "%s: tolerance control not supported for fmuType fmi2ModelExchange, setting "
                          "toleranceDefined to fmi2False",
                          "fmi2SetupExperiment");
            instance->toleranceDefined = 0;
            instance->tolerance = 0.0;
        }
    }
    // Time starts at startTime, and levelDone = 0 makes the next evaluation start from the first
    // level.
    instance->time = startTime;
    instance->levelDone = 0;
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s: startTime is set to %g", "fmi2SetupExperiment",
                  startTime);
    return fmi2OK;
}

fmi2Status fmiReset(fmi2Component c) {
    static constexpr char kReset[] = "fmi2Reset";
    auto* instance = static_cast<ModelInstance*>(c);
    if (instance == nullptr) return fmi2Error;
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s...", kReset);
    fmi2Status status = fmi2OK;
    // In instantiated or terminated state the instance is only cleared. In any other state it is
    // terminated first, and a status above warning returns before anything is reset; a warning is
    // carried to the final message and the return value.
    switch (instance->instanceState) {
        // Values set since the instance was made are taken back as after a run.
        case kStateInstantiated:
        case kStateTerminated:
            break;
        default:
            status = instance->fmuType == fmi2CoSimulation ? fmiTerminateCS(instance) : fmiTerminateME(instance);
            if (status > fmi2Warning) return status;
            break;
    }
    forgetRun(instance);
    int QiErr = 0;
    // Passing startStrings rather than strings keeps declare_ from putting start-text pointers
    // over the host buffers. The buffers are then refilled from the start texts.
    declare_(instance->x, instance->p, instance->u, const_cast<char**>(instance->startStrings), &QiErr);
    for (size_t k = 0; k < instance->nstr; ++k) copyStringValue(instance->strings[k], instance->startStrings[k]);
    // Only the counted elements are cleared; the spare element is left as it is.
    memset(instance->w, 0, instance->nw * sizeof(double));
    memset(instance->y, 0, instance->ny * sizeof(double));
    if (QiErr != 0) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: declare_ failed, QiErr = %d", kReset,
                      QiErr);
        // A failed declare_ terminates the instance, and the state is not set back to
        // instantiated.
        return terminateOnError(instance);
    }
    instance->instanceState = kStateInstantiated;
    // After a reset the linearization must be computed again.
    instance->linearizationStale = 1;
    logToImporter(instance, instance->instanceName, status, "", "%s completed", kReset);
    return status;
}
