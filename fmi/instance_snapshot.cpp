// Copying an instance's evaluated values aside and putting them back.
#include "instance_snapshot.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "cvode_context.h"
#include "fmu_state.h"
#include "host_memory.h"
#include "evaluated_arrays.h"
#include "model_instance.h"
#include "template.h"

// One block from the host: this header, then the record, the reals, the integers and the texts.
struct InstanceSnapshot {
    // Points into the same host block, just after the header, and holds a byte copy of the model
    // record of instanceSize() bytes; restore hands it to adoptRecord rather than copying it back
    // whole.
    InstanceData* record;
    // Its length is the sum of count+1 over kModelArrays, plus kRealInfoCount, plus inputBases;
    // for example, counts 3, 0 and 2 with nu 2 give 4+1+3+kRealInfoCount+2 doubles.
    double* reals;  // the model arrays one after another, realInfo, the inputs' interpolation bases
    int32_t* intInfo;
    // NULL when hasStrings was false at take time; restore then leaves the instance's texts as
    // they are.
    char* strings;  // nstr slots of kStringBufferSize
    // The number of interpolation bases at the tail of reals, taken from nu; it is 0 when the
    // instance had no integrator context.
    size_t inputBases;
    // Filled and read only through kScalars, one field per table entry.
    int32_t levelDone;
    int32_t inputsChanged;
    int32_t inputChangedInStep;
    int32_t linearizationStale;
    int32_t perturbationActive;
    int32_t lastQiErr;
    int32_t firstEvent;
};

namespace {
// Scalars of the instance that an evaluation or a setter moves.
constexpr struct {
    // Each entry pairs an instance field with its kept copy; take and restore walk the same table
    // in opposite directions, so a new scalar needs both a field in InstanceSnapshot and an entry
    // here.
    int32_t ModelInstance::*live;
    int32_t InstanceSnapshot::*kept;
} kScalars[] = {
    {&ModelInstance::levelDone, &InstanceSnapshot::levelDone},
    {&ModelInstance::inputsChanged, &InstanceSnapshot::inputsChanged},
    {&ModelInstance::inputChangedInStep, &InstanceSnapshot::inputChangedInStep},
    {&ModelInstance::linearizationStale, &InstanceSnapshot::linearizationStale},
    {&ModelInstance::perturbationActive, &InstanceSnapshot::perturbationActive},
    {&ModelInstance::lastQiErr, &InstanceSnapshot::lastQiErr},
    {&ModelInstance::firstEvent, &InstanceSnapshot::firstEvent},
};

// Rounds up to the next multiple of the strictest fundamental alignment, so each section of the
// block starts aligned for any type; with an alignment of 16, 40 bytes become 48 and 48 stay 48.
constexpr size_t roundUp(size_t bytes) {
    constexpr size_t kAlignment = alignof(max_align_t);
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

// A model compiled without a record of its own evaluates on the default record.
InstanceData* recordOf(ModelInstance* instance) {
    return instance->instanceData != nullptr ? instance->instanceData : defaultInstanceRecord();
}

// A co-simulation input set by the host becomes the base of its interpolation.
double* inputBases(const ModelInstance* instance) {
    return instance->cvode != nullptr ? instance->cvode->inputBaseValues : nullptr;
}

// Each array counts one double more than its count field; take and restore both use this +1, so
// the packed layout matches, e.g. counts 3, 0 and 2 give 8.
size_t modelReals(const ModelInstance* instance) {
    size_t total = 0;
    for (const ModelArray& field : kModelArrays) total += instance->*field.count + 1;
    return total;
}

// One NULL slot is enough to skip every text, not just that one; a table with nstr 0 gives true
// but still leaves no text bytes.
bool hasStrings(const ModelInstance* instance) {
    if (instance->strings == nullptr) return false;
    for (size_t k = 0; k < instance->nstr; ++k)
        if (instance->strings[k] == nullptr) return false;
    return true;
}
}  // namespace

// Lays out header, record, reals, integers and texts at rounded offsets in one allocation, then
// fills them in the order restore reads them back.
InstanceSnapshot* takeInstanceSnapshot(ModelInstance* instance) {
    const size_t bases = inputBases(instance) != nullptr ? instance->nu : 0;
    const size_t reals = modelReals(instance) + kRealInfoCount + bases;
    const size_t texts = hasStrings(instance) ? instance->nstr * kStringBufferSize : 0;
    const size_t recordAt = roundUp(sizeof(InstanceSnapshot));
    const size_t realsAt = recordAt + roundUp(instanceSize());
    const size_t integersAt = realsAt + roundUp(reals * sizeof(double));
    const size_t stringsAt = integersAt + roundUp(kIntInfoCount * sizeof(int32_t));
    auto* block = static_cast<unsigned char*>(hostAllocateBytes(instance, 1, stringsAt + texts + 1));
    if (block == nullptr) return nullptr;

    // The header sits at the block's start, so its pointer is also the block's, which is what
    // release gives back.
    auto* snapshot = reinterpret_cast<InstanceSnapshot*>(block);
    snapshot->record = reinterpret_cast<InstanceData*>(block + recordAt);
    snapshot->reals = reinterpret_cast<double*>(block + realsAt);
    snapshot->intInfo = reinterpret_cast<int32_t*>(block + integersAt);
    snapshot->strings = texts > 0 ? reinterpret_cast<char*>(block + stringsAt) : nullptr;
    snapshot->inputBases = bases;

    // With no record of its own, the default record is copied; restore adopts into the same
    // recordOf target.
    memcpy(static_cast<void*>(snapshot->record), recordOf(instance), instanceSize());
    double* at = snapshot->reals;
    for (const ModelArray& field : kModelArrays) {
        const size_t count = instance->*field.count + 1;
        memcpy(at, instance->*field.array, count * sizeof(double));
        at += count;
    }
    memcpy(at, instance->realInfo, kRealInfoCount * sizeof(double));
    at += kRealInfoCount;
    // Bases exist only when the integrator context does, so `bases` is already 0 when inputBases
    // is NULL.
    if (bases > 0) memcpy(at, inputBases(instance), bases * sizeof(double));
    memcpy(snapshot->intInfo, instance->intInfo, kIntInfoCount * sizeof(int32_t));
    for (size_t k = 0; snapshot->strings != nullptr && k < instance->nstr; ++k)
        memcpy(snapshot->strings + k * kStringBufferSize, instance->strings[k], kStringBufferSize);
    for (const auto& scalar : kScalars) snapshot->*scalar.kept = instance->*scalar.live;
    return snapshot;
}

// Walks the snapshot with the instance's current array counts and nstr, so these must be the same
// as when the snapshot was taken.
void restoreInstanceSnapshot(ModelInstance* instance, const InstanceSnapshot* snapshot) {
    // The record's own pointers (tables, string slots, status arrays) stay the instance's.
    adoptRecord(recordOf(instance), snapshot->record);
    const double* at = snapshot->reals;
    for (const ModelArray& field : kModelArrays) {
        const size_t count = instance->*field.count + 1;
        memcpy(instance->*field.array, at, count * sizeof(double));
        at += count;
    }
    memcpy(instance->realInfo, at, kRealInfoCount * sizeof(double));
    at += kRealInfoCount;
    // Bases are put back only if the snapshot holds some and the instance still has a context to
    // take them.
    if (snapshot->inputBases > 0 && inputBases(instance) != nullptr)
        memcpy(inputBases(instance), at, snapshot->inputBases * sizeof(double));
    memcpy(instance->intInfo, snapshot->intInfo, kIntInfoCount * sizeof(int32_t));
    for (size_t k = 0; snapshot->strings != nullptr && k < instance->nstr; ++k)
        memcpy(instance->strings[k], snapshot->strings + k * kStringBufferSize, kStringBufferSize);
    for (const auto& scalar : kScalars) instance->*scalar.live = snapshot->*scalar.kept;
}

// Frees header, record, arrays and texts together, since they form one block.
void releaseInstanceSnapshot(ModelInstance* instance, InstanceSnapshot* snapshot) {
    hostRelease(instance, snapshot);
}
