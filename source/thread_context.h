// One runtime context per calling thread: the array stacks and their marks, the stack of
// active Modelica function names, the error trap, and the instance record and status arrays
// bound to the thread while an evaluation runs on it.
#pragma once

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

struct InstanceData;
struct ExternalObjectSlot;

struct FunctionFrame {
    const char* name;
    FunctionFrame* next;
};

// Tops of the four element stacks, in the order Real, Integer, Size, String.
struct StackPlaces {
    double* Realbuffer;
    int32_t* Integerbuffer;
    int32_t* Sizebuffer;
    char** Stringbuffer;
};

// The live tops and the tops saved by the last GetMark.
struct ArrayMark {
    StackPlaces place;
    StackPlaces saved;
};

struct ThreadRuntimeContext {
    FunctionFrame* functionStack;
    uintptr_t frameWord;
    FunctionFrame callTextFrame;
    ArrayMark startMark;
    ArrayMark currentMark;
    char* stringmark;
    char* startsimplestring;
    char* Endsimplestring;
    double* EndRealbuffer;
    int32_t* EndIntegerbuffer;
    int32_t* EndSizebuffer;
    char** EndStringbuffer;
    jmp_buf jumpBuffer;
    InstanceData* boundInstance;
    // Non-zero while jumpBuffer holds a trap whose frame is alive; an error raised without one
    // is reported and returns instead of jumping through a stale buffer.
    int32_t trapArmed;
    // The status arrays of the evaluation running on this thread, NULL outside one. Bound and
    // put back with boundInstance, so that no instance's address outlives the call that bound
    // it; only this thread reads them.
    double* boundRealInfo;
    int32_t* boundIntInfo;
};

// Capacities of the per-thread stacks.
inline constexpr size_t kRealStackSize = 500000;
inline constexpr size_t kIntegerStackSize = 50000;
inline constexpr size_t kSizeStackSize = 50000;
inline constexpr size_t kStringStackSize = 10000;
inline constexpr size_t kSimpleStringAreaSize = 10000;

ThreadRuntimeContext* GetThreadContext();
// The context that stands in when the heap could not supply one; it never holds stacks.
bool IsFallbackContext(const ThreadRuntimeContext* context);
ThreadRuntimeContext* BindInstance(InstanceData* record);
// The record bound to this thread, or the default record when none is bound.
InstanceData* BoundInstanceOrDefault();
double CurrentTime();
int32_t* ErrorCodeRef();
ExternalObjectSlot* GetExternalObjects();
ThreadRuntimeContext* ResetCallStack();
void ReleaseThreadStacks();

void InitArrayStacks();
void FreeArrayStacks(ThreadRuntimeContext* context);
void ResetMarks();

// Library start-up and unload: the thread slot that holds each thread's context. The unload
// deletes the slot and frees the contexts of all threads, whichever made them.
bool threadContextsAttach();
void threadContextsDetach();
// Frees the context of a thread that ends (slot destructor); nothing when the unload freed it.
void freeThreadContext(void* context);
