#include "runtime_status.h"

#include <string.h>
#include <time.h>

#include "model_instance.h"
#include "runtime_globals.h"
#include "runtime_output.h"

namespace {
double unregisteredRealInfo[kRealInfoCount];
int32_t unregisteredIntInfo[kIntInfoCount];

long lastClockReading = 0;
double clockWrapTotal = 0.0;
}  // namespace

void setRuntimeInfoArrays(double* realInfo, int32_t* intInfo) {
    RuntimeGlobals* globals = runtimeGlobals();
    globals->realInfo = realInfo;
    globals->intInfo = intInfo;
}

void withdrawRuntimeInfoArrays(const double* realInfo, const int32_t* intInfo) {
    RuntimeGlobals* globals = runtimeGlobals();
    if (globals->realInfo == realInfo) globals->realInfo = nullptr;
    if (globals->intInfo == intInfo) globals->intInfo = nullptr;
}

double* runtimeRealInfo() {
    double* registered = runtimeGlobals()->realInfo;
    return registered != nullptr ? registered : unregisteredRealInfo;
}

int32_t* runtimeIntInfo() {
    int32_t* registered = runtimeGlobals()->intInfo;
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
