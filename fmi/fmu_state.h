// FMU states: copies of an instance that the host can take, restore, free and serialise. A
// state is a second ModelInstance record that owns copies of the model arrays, the status
// arrays and the InstanceData record (and, in co-simulation, of the integrator context).
#pragma once

#include <stddef.h>

#include "fmi2_types.h"

struct InstanceData;
struct ModelInstance;

// Direction of copyInstanceValues: the InstanceData record is copied differently on each side.
enum class StateCopy { intoState, intoInstance };

// Allocates a state sized like the instance (arrays zeroed, record set to the default record).
// A failure logs "memory allocation failed", leaves *state NULL and terminates the instance.
fmi2Status allocFMUstate(ModelInstance** state, ModelInstance* instance);
// Allocates a state record with the counts of `shape` but `nx` states, through the instance's
// callbacks, with an InstanceData record when `withRecord` (set to the default record). NULL when
// an allocation failed: nothing is logged and nothing kept.
ModelInstance* newStateRecord(ModelInstance* instance, const ModelInstance& shape, size_t nx, bool withRecord);
// Frees a state and everything it owns (its copy of the instance as initialisation began too)
// through the allocator that made it; NULL is ignored.
void freeFMUstateRecord(ModelInstance* state);
// Copies the values an FMU state carries from one record to the other.
void copyInstanceValues(const ModelInstance* from, ModelInstance* to, StateCopy direction);
// Copies a record into an instance's record, keeping the regions the instance owns.
void adoptRecord(InstanceData* instance, const InstanceData* source);
// Clears every pointer a state's InstanceData record would otherwise share with an instance, so
// that no address of an instance lives in a state or leaves the library in an image.
void clearRecordPointers(InstanceData* record);
// Refuses (logs, fmi2Error) a state pointer that is not a live state of this instance; true
// when refused.
bool refusedUnknownState(ModelInstance* instance, const void* state, const char* name);
// Checks the refusal that every FMU-state call but fmi2FreeFMUstate shares; true when refused
// (the warning is logged).
bool refusedWithResultGeneration(ModelInstance* instance, const char* name);
