// Dimension queries and the model's fixed solver settings.
#include "model_config.h"
#include "template.h"
#include "thread_context.h"

using namespace model_config;

namespace {
// Writes only through a non-null pointer, so a caller may pass nullptr for any count it does not
// need.
void put(int* target, int value) {
    if (target != nullptr) *target = value;
}
}  // namespace

void modelDimensions(int* nx, int* second, int* nu, int* ny, int* nw, int* np, int* nrel, int* zero1, int* zero2) {
    put(nx, kStates);
    put(second, kSecondCount);
    put(nu, kInputs);
    put(ny, kOutputs);
    put(nw, kAuxiliaries);
    put(np, kParameters);
    put(nrel, kRelations);
    put(zero1, 0);
    put(zero2, 0);
}

// Both nrelCrossing and nrel receive kRelations. zero1 is set here, while zero2 and zero3 fill the
// two zero slots of modelDimensions.
void modelDimensionsDriver(int* nx, int* second, int* nu, int* ny, int* nw, int* np, int* zero1, int* nrelCrossing,
                           int* nrel, int* zero2, int* zero3) {
    modelDimensions(nx, second, nu, ny, nw, np, nrel, zero2, zero3);
    put(zero1, 0);
    put(nrelCrossing, kRelations);
}

void modelDimensionsFull(int* nx, int* second, int* nu, int* ny, int* nw, int* np, int* nstr, int* nrelCrossing,
                         int* nrel, int* zero1, int* zero2, int* nA, int* nB) {
    modelDimensions(nx, second, nu, ny, nw, np, nrel, zero1, zero2);
    put(nstr, kStrings);
    put(nrelCrossing, kRelations);
    put(nA, kBlockA);
    put(nB, kBlockB);
}

// Copies exactly ten entries, so counts must hold at least ten. A null array leaves nothing
// written.
void modelWorkDimensions(int counts[10]) {
    if (counts == nullptr) return;
    for (int k = 0; k < 10; ++k) counts[k] = kWorkDimensions[k];
}

void nonlinearStatisticsTables(int* qnlMax, int32_t** residualCounts, int32_t** jacobianCounts, void** records,
                               int* zero) {
    // The count pointers handed out are arrays inside the bound or default record, so they stay
    // usable only while that record lives.
    InstanceData* record = BoundInstanceOrDefault();
    put(qnlMax, kNonlinearSystems);
    if (residualCounts != nullptr) *residualCounts = record->nonlinearResidualCounts;
    if (jacobianCounts != nullptr) *jacobianCounts = record->nonlinearJacobianCounts;
    if (records != nullptr) *records = nullptr;
    put(zero, 0);
}

// Inline integration is off in every library: co-simulation always integrates with CVODE.
void initSolverSettings(double* realInfo, int32_t* intInfo) {
    // Only intInfo[5] and realInfo indexes 0, 1, 3 and 4 are written. realInfo[2] keeps whatever
    // the caller stored there.
    if (intInfo != nullptr) intInfo[5] = 0;
    if (realInfo == nullptr) return;
    realInfo[0] = 0.0;
    realInfo[1] = 1.0;
    realInfo[3] = 0.0;
    realInfo[4] = 0.0;
}
