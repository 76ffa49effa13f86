#include "runtime_status.h"

#include <string.h>
#include <time.h>

#include "instance_data.h"
#include "model_instance.h"
#include "runtime_globals.h"
#include "runtime_output.h"
#include "thread_context.h"

namespace {
// Readers outside an evaluation find a zeroed block; a thread's own, since runtime code may set
// option bits in it.
thread_local double idleRealInfo[kRealInfoCount];
thread_local int32_t idleIntInfo[kIntInfoCount];

long lastClockReading = 0;
double clockWrapTotal = 0.0;
}  // namespace

// Only arrays bound to this thread by the evaluation running on it are read: an instance made
// on this thread may since have been freed by another, and nothing of it is kept beyond the
// call that bound it.
double* runtimeRealInfo() {
    ThreadRuntimeContext* context = GetThreadContext();
    InstanceData* bound = context->boundInstance;
    if (bound != nullptr && bound->realInfo != nullptr) return bound->realInfo;
    return context->boundRealInfo != nullptr ? context->boundRealInfo : idleRealInfo;
}

int32_t* runtimeIntInfo() {
    ThreadRuntimeContext* context = GetThreadContext();
    InstanceData* bound = context->boundInstance;
    if (bound != nullptr && bound->intInfo != nullptr) return bound->intInfo;
    return context->boundIntInfo != nullptr ? context->boundIntInfo : idleIntInfo;
}

void runtimeMessage(const char* text) {
    if (text == nullptr) return;
    RuntimeGlobals* globals = runtimeGlobals();
    if (globals->messageCallback != nullptr) {
        globals->messageCallback(0, text, text);
        return;
    }
    writeMessage(text, static_cast<int>(strlen(text)));
}

double clockTicks() { return clockTicksFromReading(clock()); }

double clockTicksFromReading(long reading) {
    if (reading < lastClockReading) {
        if (reading == -1) return 0.0;
        clockWrapTotal += 4294967296.0;
    }
    lastClockReading = reading;
    return static_cast<double>(reading) + clockWrapTotal;
}

int kverruForward(int* type, int* code, double* reals, int* integers, char* strings, int stringLength) {
    int number = (code != nullptr ? *code : 0) + 1;
    return kverru_(type, &number, reals, integers, strings, stringLength);
}
