// A process-wide lock, in place of a critical section.
#pragma once

#include <pthread.h>

struct ProcessLock {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

inline void processLockEnter(ProcessLock* lock) { pthread_mutex_lock(&lock->mutex); }
inline void processLockLeave(ProcessLock* lock) { pthread_mutex_unlock(&lock->mutex); }
