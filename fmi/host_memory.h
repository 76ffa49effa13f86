// Memory an instance owns comes from the host's allocateMemory and goes back through its
// freeMemory; these helpers keep the casts and the NULL checks in one place.
#pragma once

#include <stddef.h>

#include "model_instance.h"

// count elements of T from the host (zeroed, as allocateMemory is calloc-like); NULL on failure.
template <typename T>
T* hostAllocate(ModelInstance* owner, size_t count) {
    return static_cast<T*>(owner->functions.allocateMemory(count, sizeof(T)));
}

// count blocks of size bytes, for records whose size is known only at run time.
inline void* hostAllocateBytes(ModelInstance* owner, size_t count, size_t size) {
    return owner->functions.allocateMemory(count, size);
}

// Gives a block back to the host (NULL is skipped) and clears the pointer.
template <typename T>
void hostRelease(ModelInstance* owner, T*& pointer) {
    if (pointer != nullptr) owner->functions.freeMemory(const_cast<void*>(static_cast<const void*>(pointer)));
    pointer = nullptr;
}
