// The framed Modelica function calls of the infinite-bus models (see power_function_calls.h).
#include "power_function_calls.h"

#include "shared_power_functions.h"
#include "thread_context.h"

namespace {
// Makes callText the only entry of the thread's function-name stack.
ThreadRuntimeContext* enterCallText(const char* callText) {
    ThreadRuntimeContext* context = GetThreadContext();
    context->callTextFrame.name = callText;
    context->functionStack = &context->callTextFrame;
    context->frameWord = 0;
    return context;
}

void leaveCallText(ThreadRuntimeContext* context) {
    context->functionStack = nullptr;
    context->frameWord = 0;
}
}  // namespace

double callAtan3(const char* callText, double u1, double u2, double y0) {
    ThreadRuntimeContext* context = enterCallText(callText);
    const double y = Modelica_Math_atan3(u1, u2, y0);
    leaveCallText(context);
    return y;
}

double callSaturation(const char* callText, double u, double SE1, double SE2, double E1, double E2) {
    ThreadRuntimeContext* context = enterCallText(callText);
    const double y = OpenIPSL_NonElectrical_Functions_SE(u, SE1, SE2, E1, E2);
    leaveCallText(context);
    return y;
}
