// The parts of an InstanceData record that belong to the instance holding it rather than to the
// model's state: the status-array pointers in its first two words, its table objects, its
// string-slot table, its registered linearisation arrays, the names of its profiling entries,
// its resources folder and its delay buffers. An FMU state never carries them: a state clears
// them, and a restore keeps the instance's own. Every such field is listed here and nowhere else.
#pragma once

#include <stddef.h>

#include "instance_data.h"

struct RecordRegion {
    size_t offset;
    size_t size;
};

namespace record_regions {
constexpr size_t kProfilingEntries = sizeof(InstanceData::profilingTable) / sizeof(ProfilingEntry);

// Calls visit(region) for each instance-owned region of the record.
template <typename Visit>
constexpr void forEachInstanceRegion(Visit visit) {
    visit(RecordRegion{offsetof(InstanceData, realInfo), sizeof(InstanceData::realInfo)});
    visit(RecordRegion{offsetof(InstanceData, intInfo), sizeof(InstanceData::intInfo)});
    visit(RecordRegion{offsetof(InstanceData, externalObjects), sizeof(InstanceData::externalObjects)});
    visit(RecordRegion{offsetof(InstanceData, stringSlotPointers), sizeof(InstanceData::stringSlotPointers)});
    visit(RecordRegion{offsetof(InstanceData, jacobianArrays), sizeof(InstanceData::jacobianArrays)});
    for (size_t k = 0; k < kProfilingEntries; ++k) {
        visit(RecordRegion{offsetof(InstanceData, profilingTable) + k * sizeof(ProfilingEntry) +
                               offsetof(ProfilingEntry, name),
                           sizeof(ProfilingEntry::name)});
    }
    visit(RecordRegion{offsetof(InstanceData, resourcesFolder), sizeof(InstanceData::resourcesFolder)});
    visit(RecordRegion{offsetof(InstanceData, delayArea), sizeof(InstanceData::delayArea)});
    visit(RecordRegion{offsetof(InstanceData, delaysReleased), sizeof(InstanceData::delaysReleased)});
}

// Bytes of all regions together (the size of a saved copy), summed over the list itself.
constexpr size_t instanceRegionBytes() {
    size_t total = 0;
    forEachInstanceRegion([&total](RecordRegion region) { total += region.size; });
    return total;
}
static_assert(instanceRegionBytes() > 0 && instanceRegionBytes() <= sizeof(InstanceData),
              "the instance-owned regions lie inside the record");
}  // namespace record_regions
