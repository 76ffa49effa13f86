// Hooks that generated code and the driver call, and stubs that nothing calls. Each does no
// more than its comment says.
#include "model_contract.h"
#include "template.h"

namespace {
double storedLeftLimitTime = 0.0;
int storedLeftLimitMode = 0;
}  // namespace

// Called before each nonlinear system; nothing to do.
void nonlinearSystemHook(int, int, int, int) {}

// Called when a nonlinear system fails; nothing to do.
void nonlinearFailureHook(double, int) {}

// Called at each initial call of the driver.
int initializationHook() { return 0; }

// Called at each iteration call of the driver.
void eventIterationHook(InstanceData*) {}

// Stores the left limits of the default record; kept for generated code that has no record.
void storeLeftLimitsDefault(double* time, double* X, double* XD, double* U, double* DP, int* IP, int* LP, double* F,
                            double* Y, double* W, double* Z, double* realInfo, int* intInfo, char** stringValues,
                            int mode, int flag) {
    if (intInfo != nullptr && intInfo[12] < 0) intInfo[12] = 0;
    storedLeftLimitTime = time != nullptr ? *time : 0.0;
    storedLeftLimitMode = mode;
    storeLeftLimits(time, X, XD, U, DP, IP, LP, F, Y, W, Z, realInfo, intInfo, stringValues, defaultInstanceRecord(),
                    mode, flag);
}

// Models that hold table objects define their own.
__attribute__((weak)) void rebuildExternalObjects(const ModelArguments&) {}

void optionalModelHook() {}

int optionalModelQuery() { return 0; }
