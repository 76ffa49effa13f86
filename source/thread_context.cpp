// The per-thread runtime context: creation, binding of the evaluated instance, and release.
#include "thread_context.h"

#include <stdlib.h>

#include "instance_data.h"
#include "process_lock.h"
#include "template.h"
#include "thread_slot.h"

namespace {
// Stands in when the heap cannot supply a context: every service expects one.
thread_local ThreadRuntimeContext fallbackContext;

// Guards the chain of contexts and the registered status arrays in each of them.
ProcessLock contextsLock;
ThreadRuntimeContext* firstContext = nullptr;

void linkContext(ThreadRuntimeContext* context) {
    processLockEnter(&contextsLock);
    context->nextContext = firstContext;
    firstContext = context;
    processLockLeave(&contextsLock);
}

void unlinkContext(ThreadRuntimeContext* context) {
    processLockEnter(&contextsLock);
    for (ThreadRuntimeContext** link = &firstContext; *link != nullptr; link = &(*link)->nextContext) {
        if (*link == context) {
            *link = context->nextContext;
            break;
        }
    }
    processLockLeave(&contextsLock);
}

void withdrawFrom(ThreadRuntimeContext* context, const double* realInfo, const int32_t* intInfo) {
    if (context->registeredRealInfo == realInfo) context->registeredRealInfo = nullptr;
    if (context->registeredIntInfo == intInfo) context->registeredIntInfo = nullptr;
}
}  // namespace

InstanceData* BoundInstanceOrDefault() {
    ThreadRuntimeContext* context = GetThreadContext();
    return context->boundInstance != nullptr ? context->boundInstance : defaultInstanceRecord();
}

bool threadContextsAttach() { return platformSlotCreate(freeThreadContext); }

void threadContextsDetach() {
    void* context = platformSlotGet();
    platformSlotSet(nullptr);
    freeThreadContext(context);
    platformSlotDelete();
}

void freeThreadContext(void* context) {
    auto* threadContext = static_cast<ThreadRuntimeContext*>(context);
    if (threadContext == nullptr || threadContext == &fallbackContext) return;
    unlinkContext(threadContext);
    FreeArrayStacks(threadContext);
    free(threadContext);
}

ThreadRuntimeContext* GetThreadContext() {
    auto* context = static_cast<ThreadRuntimeContext*>(platformSlotGet());
    if (context != nullptr) return context;
    context = static_cast<ThreadRuntimeContext*>(calloc(1, sizeof(ThreadRuntimeContext)));
    if (context == nullptr) return &fallbackContext;
    platformSlotSet(context);
    linkContext(context);
    return context;
}

void RegisterStatusArrays(double* realInfo, int32_t* intInfo) {
    ThreadRuntimeContext* context = GetThreadContext();
    // The stand-in context is in no chain, so a withdrawal could not reach it.
    if (context == &fallbackContext) return;
    processLockEnter(&contextsLock);
    context->registeredRealInfo = realInfo;
    context->registeredIntInfo = intInfo;
    processLockLeave(&contextsLock);
}

void WithdrawStatusArrays(const double* realInfo, const int32_t* intInfo) {
    ThreadRuntimeContext* own = GetThreadContext();
    processLockEnter(&contextsLock);
    withdrawFrom(own, realInfo, intInfo);
    for (ThreadRuntimeContext* context = firstContext; context != nullptr; context = context->nextContext) {
        withdrawFrom(context, realInfo, intInfo);
    }
    processLockLeave(&contextsLock);
}

void RegisteredStatusArrays(double** realInfo, int32_t** intInfo) {
    ThreadRuntimeContext* context = GetThreadContext();
    processLockEnter(&contextsLock);
    if (realInfo != nullptr) *realInfo = context->registeredRealInfo;
    if (intInfo != nullptr) *intInfo = context->registeredIntInfo;
    processLockLeave(&contextsLock);
}

ThreadRuntimeContext* BindInstance(InstanceData* record) {
    ThreadRuntimeContext* context = GetThreadContext();
    context->boundInstance = record;
    return context;
}

double CurrentTime() { return BoundInstanceOrDefault()->modelTime; }

int32_t* ErrorCodeRef() { return &BoundInstanceOrDefault()->errorCode; }

ExternalObjectSlot* GetExternalObjects() { return BoundInstanceOrDefault()->externalObjects; }

ThreadRuntimeContext* ResetCallStack() {
    ResetMarks();
    ThreadRuntimeContext* context = GetThreadContext();
    context->functionStack = nullptr;
    context->frameWord = 0;
    return context;
}

void ReleaseThreadStacks() { FreeArrayStacks(GetThreadContext()); }
