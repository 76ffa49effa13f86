#include "thread_slot.h"

#include <pthread.h>

namespace {
pthread_key_t slotKey;
bool slotValid = false;
// Used only when no key could be created: the value then lives without a destructor.
thread_local void* fallbackValue = nullptr;
}  // namespace

bool platformSlotCreate(void (*destructor)(void*)) {
    if (slotValid) return true;
    slotValid = pthread_key_create(&slotKey, destructor) == 0;
    return slotValid;
}

// Deleting the key also stops its destructor from running in threads that end later, which
// matters once the library's code has been unmapped.
void platformSlotDelete() {
    if (!slotValid) return;
    pthread_key_delete(slotKey);
    slotValid = false;
}

void* platformSlotGet() { return slotValid ? pthread_getspecific(slotKey) : fallbackValue; }

void platformSlotSet(void* value) {
    if (slotValid && pthread_setspecific(slotKey, value) == 0) return;
    fallbackValue = value;
}
