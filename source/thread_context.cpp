// The per-thread runtime context: creation, binding of the evaluated instance, and release.
#include "thread_context.h"

#include <stdlib.h>

#include "instance_data.h"
#include "template.h"
#include "thread_slot.h"

namespace {
// Stands in when the heap cannot supply a context: every service expects one.
thread_local ThreadRuntimeContext fallbackContext;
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
    FreeArrayStacks(threadContext);
    free(threadContext);
}

ThreadRuntimeContext* GetThreadContext() {
    auto* context = static_cast<ThreadRuntimeContext*>(platformSlotGet());
    if (context != nullptr) return context;
    context = static_cast<ThreadRuntimeContext*>(calloc(1, sizeof(ThreadRuntimeContext)));
    if (context == nullptr) return &fallbackContext;
    platformSlotSet(context);
    return context;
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
