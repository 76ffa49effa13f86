// An error trap for tests of runtime services that raise model errors.
#pragma once

#include <setjmp.h>

#include "thread_context.h"

// Runs body under a trap of its own; true when a model error unwound to the trap. The outer
// trap state of the thread is put back either way.
template <typename Body>
bool raises(Body body) {
    ThreadRuntimeContext* context = GetThreadContext();
    const int32_t outerArmed = context->trapArmed;
    jmp_buf outer;
    __builtin_memcpy(&outer, &context->jumpBuffer, sizeof(jmp_buf));
    bool raised = true;
    context->trapArmed = 1;
    if (setjmp(context->jumpBuffer) == 0) {
        body();
        raised = false;
    }
    __builtin_memcpy(&context->jumpBuffer, &outer, sizeof(jmp_buf));
    context->trapArmed = outerArmed;
    return raised;
}
