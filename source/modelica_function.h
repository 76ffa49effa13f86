// Entry and exit of a generated Modelica function: its frame on the calling thread's
// function-name stack (named by the function's Modelica path, so that a model-error report
// lists it) and the word saved beside the stack top. Plain data, no destructor: a model error
// may unwind through a function without running its exit.
#pragma once

#include <stdint.h>

#include "thread_context.h"

struct ModelicaFunctionFrame {
    FunctionFrame frame;
    uintptr_t savedWord;
    ThreadRuntimeContext* context;
};

// Saves the frame word and pushes name as the innermost active function.
inline void EnterModelicaFunction(ModelicaFunctionFrame* f, const char* name) {
    ThreadRuntimeContext* context = GetThreadContext();
    f->context = context;
    f->savedWord = context->frameWord;
    f->frame.name = name;
    f->frame.next = context->functionStack;
    context->functionStack = &f->frame;
}

// Pops the frame and gives the frame word back; called on every path that returns.
inline void LeaveModelicaFunction(const ModelicaFunctionFrame* f) {
    f->context->functionStack = f->frame.next;
    f->context->frameWord = f->savedWord;
}
