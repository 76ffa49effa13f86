/*
 * Keeps the states an instance hands out in a singly linked chain headed by liveStates and
 * threaded through each state's nextState. keepState pushes at the head, forgetState unlinks by
 * pointer comparison, and releaseLiveStates frees the whole chain.
 */
#include "state_ownership.h"

#include "fmu_state.h"
#include "model_instance.h"

void keepState(ModelInstance* owner, ModelInstance* state) {
    state->nextState = owner->liveStates;
    owner->liveStates = state;
}

bool ownsState(const ModelInstance* owner, const void* state) {
    if (state == nullptr) return false;
    for (const ModelInstance* live = owner->liveStates; live != nullptr; live = live->nextState) {
        if (live == state) return true;
    }
    return false;
}

void forgetState(ModelInstance* owner, const ModelInstance* state) {
    // Walks a pointer to each link, so unlinking the head and an inner state take the same step; a
    // state not in the chain leaves it unchanged.
    for (ModelInstance** link = &owner->liveStates; *link != nullptr; link = &(*link)->nextState) {
        if (*link == state) {
            *link = state->nextState;
            return;
        }
    }
}

void releaseLiveStates(ModelInstance* owner) {
    while (owner->liveStates != nullptr) {
        ModelInstance* state = owner->liveStates;
        owner->liveStates = state->nextState;
        freeFMUstateRecord(state);
    }
    owner->savedState = nullptr;
}
