// The FMU states an instance handed out: kept in a chain on the instance, so that a state is
// known by its maker alone and whatever the host leaves is freed with the instance.
#pragma once

struct ModelInstance;

// Adds a state that the instance hands out.
void keepState(ModelInstance* owner, ModelInstance* state);
// True when the pointer is a live state of this instance. Only the chain is read, never the
// pointer itself: a freed state or another instance's is refused without touching it.
bool ownsState(const ModelInstance* owner, const void* state);
// Takes a state out of the chain (it is freed by the caller).
void forgetState(ModelInstance* owner, const ModelInstance* state);
// Frees every live state of the instance.
void releaseLiveStates(ModelInstance* owner);
