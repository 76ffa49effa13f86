#include "runtime_status.h"

#include <string.h>
#include <time.h>

#include "instance_data.h"
#include "model_instance.h"
#include "runtime_globals.h"
#include "runtime_output.h"
#include "thread_context.h"

namespace {
// Readers find a zeroed block when nothing is registered; a thread's own, since runtime code
// may set option bits in it.
thread_local double unregisteredRealInfo[kRealInfoCount];
thread_local int32_t unregisteredIntInfo[kIntInfoCount];

long lastClockReading = 0;
double clockWrapTotal = 0.0;
}  // namespace

void setRuntimeInfoArrays(double* realInfo, int32_t* intInfo) { RegisterStatusArrays(realInfo, intInfo); }

void withdrawRuntimeInfoArrays(const double* realInfo, const int32_t* intInfo) {
    WithdrawStatusArrays(realInfo, intInfo);
}

// The arrays of the instance evaluated on this thread come first: several instances may run at
// once, each on its own thread. Outside an evaluation, the arrays registered on this thread.
double* runtimeRealInfo() {
    InstanceData* bound = GetThreadContext()->boundInstance;
    if (bound != nullptr && bound->realInfo != nullptr) return bound->realInfo;
    double* registered = nullptr;
    RegisteredStatusArrays(&registered, nullptr);
    return registered != nullptr ? registered : unregisteredRealInfo;
}

int32_t* runtimeIntInfo() {
    InstanceData* bound = GetThreadContext()->boundInstance;
    if (bound != nullptr && bound->intInfo != nullptr) return bound->intInfo;
    int32_t* registered = nullptr;
    RegisteredStatusArrays(nullptr, &registered);
    return registered != nullptr ? registered : unregisteredIntInfo;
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
