// The per-thread runtime context: creation, binding of the evaluated instance, and release.
#include "thread_context.h"

#include <stddef.h>
#include <stdlib.h>

#include <type_traits>

#include "instance_data.h"
#include "process_lock.h"
#include "template.h"
#include "thread_slot.h"

namespace {
// A context and its links in the registry of every context made: the unload frees them all,
// also those of threads that are still running, which their slot destructor can no longer
// reach once the slot is gone.
struct ContextNode {
    ThreadRuntimeContext context;  // first: the slot holds its address, which is the node's
    ContextNode* previous;
    ContextNode* next;
};
static_assert(std::is_standard_layout_v<ContextNode> && offsetof(ContextNode, context) == 0,
              "a context's address is its node's");

ProcessLock registryLock;
ContextNode* registry = nullptr;

// Stands in when the heap cannot supply a context: every service expects one. It never gets
// stacks, since nothing would free them.
thread_local ThreadRuntimeContext fallbackContext;

void linkContext(ContextNode* node) {
    processLockEnter(&registryLock);
    node->previous = nullptr;
    node->next = registry;
    if (registry != nullptr) registry->previous = node;
    registry = node;
    processLockLeave(&registryLock);
}

// Takes the node out of the registry; false when it is not there (the unload freed it first).
bool unlinkContext(ContextNode* node) {
    processLockEnter(&registryLock);
    ContextNode* found = registry;
    while (found != nullptr && found != node) found = found->next;
    if (found != nullptr) {
        if (node->previous != nullptr) node->previous->next = node->next;
        else registry = node->next;
        if (node->next != nullptr) node->next->previous = node->previous;
    }
    processLockLeave(&registryLock);
    return found != nullptr;
}

void freeNode(ContextNode* node) {
    FreeArrayStacks(&node->context);
    free(node);
}
}  // namespace

InstanceData* BoundInstanceOrDefault() {
    ThreadRuntimeContext* context = GetThreadContext();
    return context->boundInstance != nullptr ? context->boundInstance : defaultInstanceRecord();
}

bool threadContextsAttach() { return platformSlotCreate(freeThreadContext); }

void threadContextsDetach() {
    // The slot goes first, so that a thread ending from now on runs no destructor of this
    // library, whose code is about to be unmapped.
    platformSlotSet(nullptr);
    platformSlotDelete();
    processLockEnter(&registryLock);
    ContextNode* node = registry;
    registry = nullptr;
    processLockLeave(&registryLock);
    while (node != nullptr) {
        ContextNode* next = node->next;
        // A thread still inside an evaluation (a host that exits while a worker simulates)
        // keeps its context and stacks: the process is ending, and freeing them would pull
        // them from under that thread. After a proper unload no thread evaluates.
        if (__atomic_load_n(&node->context.boundRealInfo, __ATOMIC_RELAXED) == nullptr) freeNode(node);
        node = next;
    }
}

void freeThreadContext(void* context) {
    auto* threadContext = static_cast<ThreadRuntimeContext*>(context);
    if (threadContext == nullptr || threadContext == &fallbackContext) return;
    auto* node = reinterpret_cast<ContextNode*>(threadContext);
    if (unlinkContext(node)) freeNode(node);
}

ThreadRuntimeContext* GetThreadContext() {
    auto* context = static_cast<ThreadRuntimeContext*>(platformSlotGet());
    if (context != nullptr) return context;
    auto* node = static_cast<ContextNode*>(calloc(1, sizeof(ContextNode)));
    if (node == nullptr) return &fallbackContext;
    linkContext(node);
    platformSlotSet(&node->context);
    return &node->context;
}

bool IsFallbackContext(const ThreadRuntimeContext* context) { return context == &fallbackContext; }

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
