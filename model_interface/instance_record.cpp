// The default InstanceData record, per-instance copies of it, their reset and accessors.
#include <setjmp.h>
#include <string.h>

#include "delay_buffers.h"
#include "runtime_status.h"
#include "template.h"
#include "thread_context.h"

namespace {
// Stands in for every NULL record passed to the accessors below, and copyDefaultInstance copies it
// byte for byte into each new instance record.
InstanceData defaultRecord{};
// initialTime returns this when no instance is bound to the calling thread.
double processStartTime = 0.0;

InstanceData* orDefault(InstanceData* record) { return record != nullptr ? record : &defaultRecord; }

template <typename T, size_t N>
void clearArray(T (&array)[N]) {
    // For a reference to an array, sizeof gives the whole array (N times sizeof(T)), not the size
    // of a pointer.
    memset(array, 0, sizeof(array));
}

// Runs a table object's destructor under a trap of its own: it may report a model error, and
// no evaluation (with its trap) is running when an instance is reset or freed.
void destroyUnderTrap(void (*destructor)(void*, InstanceData*), void* object, InstanceData* record) {
    ThreadRuntimeContext* context = GetThreadContext();
    jmp_buf outerTrap;
    // The caller's trap and armed flag are saved so that a longjmp out of the destructor lands
    // here, and the caller's trap is then restored whether the destructor returned or jumped.
    memcpy(&outerTrap, &context->jumpBuffer, sizeof(jmp_buf));
    const int32_t outerArmed = context->trapArmed;
    context->trapArmed = 1;
    // setjmp returns nonzero only after the destructor reports an error through the trap; that
    // error goes no further than this function.
    if (setjmp(context->jumpBuffer) == 0) destructor(object, record);
    memcpy(&context->jumpBuffer, &outerTrap, sizeof(jmp_buf));
    context->trapArmed = outerArmed;
}

// Destroys the table objects from the last slot to the first; each slot is cleared before
// its destructor runs, so a destructor that fails cannot leave a dangling slot.
void destroyExternalObjects(InstanceData* record) {
    // The slot count comes from the array type, so it follows the record's layout.
    constexpr int slots = sizeof(record->externalObjects) / sizeof(record->externalObjects[0]);
    for (int k = slots - 1; k >= 0; --k) {
        ExternalObjectSlot& slot = record->externalObjects[k];
        void* object = slot.object;
        auto destructor = slot.destructor;
        slot.object = nullptr;
        slot.destructor = nullptr;
        if (object != nullptr && destructor != nullptr) destroyUnderTrap(destructor, object, record);
    }
}
}  // namespace

InstanceData* defaultInstanceRecord() { return &defaultRecord; }

size_t instanceSize() { return sizeof(InstanceData); }

// The thread's frame word and bound instance are cleared before copying, and the copy's delay area
// is set to NULL so that it does not point at the default record's delay buffers.
void copyDefaultInstance(InstanceData* record) {
    if (record == nullptr) return;
    ThreadRuntimeContext* context = GetThreadContext();
    context->frameWord = 0;
    context->boundInstance = nullptr;
    memcpy(static_cast<void*>(record), &defaultRecord, sizeof(InstanceData));
    record->delayArea = nullptr;
    record->delaysReleased = 0;
}

void resetInstance(InstanceData* record) {
    // A NULL record resets the default record.
    record = orDefault(record);
    clearArray(record->workArea);
    clearArray(record->storedValues);
    clearArray(record->previousStoredValues);
    clearArray(record->pendingStoredValues);
    clearArray(record->relationCrossing);
    clearArray(record->relationIndicator);
    clearArray(record->relationHysteresis);
    clearArray(record->relationScale);
    clearArray(record->relationSpare);
    clearArray(record->storedIndicators);
    clearArray(record->indicatorSpare);
    clearArray(record->crossingActive);
    clearArray(record->relationState);
    clearArray(record->extraIntegers);
    clearArray(record->extraReals);
    clearArray(record->sampleCounters);
    clearArray(record->sampleFlags);
    record->earliestTimeEvent = 0.0;
    record->predictionStep = 0.0;
    record->predictionEvaluationTime = 0.0;
    record->predictionOutputStep = 0.0;
    memset(static_cast<void*>(&record->modelData), 0, sizeof(record->modelData));
    // Each time stamp starts at -1e33, far below any real time, not at 0.
    for (double& stamp : record->timeStamps) stamp = -1e33;
    record->storedCount = 0;
    record->storedValid = 0;
    // Table objects are destroyed after the arrays are cleared, and each destructor still receives
    // this record.
    destroyExternalObjects(record);
    // Only the call counts are cleared; the other fields of each profiling entry keep their
    // values.
    for (ProfilingEntry& entry : record->profilingTable) entry.calls = 0;
    freeInstanceDelays(record);
}

void resetDefaultInstance() { resetInstance(&defaultRecord); }

int getModelPhase(InstanceData* record) { return orDefault(record)->modelPhase; }

void setModelPhase(InstanceData* record, int value) { orDefault(record)->modelPhase = value; }

void setInlineIntegrationMode(InstanceData* record, int flag) { orDefault(record)->inlineIntegration = flag; }

int getEventFlag(InstanceData* record) { return orDefault(record)->eventFlag; }

void setJacobianMode(InstanceData* record, int flag) { orDefault(record)->jacobianMode = flag; }

// The thread's bound instance is used rather than a record argument; with none bound, the process
// start time is returned.
double initialTime() {
    InstanceData* bound = GetThreadContext()->boundInstance;
    return bound != nullptr ? bound->initializationTime : processStartTime;
}

double* instanceRealInfo(InstanceData* record) {
    // Falls back to the runtime's shared realInfo when the record is NULL or has no realInfo of
    // its own.
    if (record != nullptr && record->realInfo != nullptr) return record->realInfo;
    return runtimeRealInfo();
}

// The pointers are stored as given, and registered is reset to 0 on every call.
void setJacobianArrays(InstanceData* record, double* a, double* b, double* c, double* d, int nx, int nu, int ny,
                       int64_t w1, int64_t w2, int64_t w3, int option) {
    JacobianArrays& arrays = orDefault(record)->jacobianArrays;
    arrays.a = a;
    arrays.b = b;
    arrays.c = c;
    arrays.d = d;
    arrays.nx = nx;
    arrays.nu = nu;
    arrays.ny = ny;
    arrays.words[0] = w1;
    arrays.words[1] = w2;
    arrays.words[2] = w3;
    arrays.option = option;
    arrays.registered = 0;
}

void registerJacobianArrays(InstanceData* record, double* a, double* b, double* c, double* d, int nx, int nu, int ny,
                            int64_t w1, int64_t w2, int64_t w3, int option, int* outFlag) {
    setJacobianArrays(record, a, b, c, d, nx, nu, ny, w1, w2, w3, option);
    // registered becomes 1 only when the caller passes outFlag, which is then set to 0.
    orDefault(record)->jacobianArrays.registered = outFlag != nullptr ? 1 : 0;
    if (outFlag != nullptr) *outFlag = 0;
}

ProfilingEntry* blockProfilingTable(InstanceData* record, int* count) {
    record = orDefault(record);
    // count is optional; the table pointer is returned either way.
    if (count != nullptr) *count = record->profilingCount;
    return record->profilingTable;
}

// Both block arguments are ignored, and the record's blockArea is returned for either direction.
void* copyBlocksToModel(InstanceData* record, double*, double*) { return orDefault(record)->blockArea; }

void* copyBlocksFromModel(InstanceData* record, double*, double*) { return orDefault(record)->blockArea; }
