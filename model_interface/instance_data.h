// The per-instance record of the generated model code. Its element counts come from the
// model's own model_config.h; the evaluation driver, the template and the runtime rely on
// the named items below. The record is copied byte for byte (default record, FMU states),
// so it must stay trivially copyable.
#pragma once

#include <stdint.h>

#include <type_traits>

#include "model_config.h"

struct InstanceData;
struct DelayArea;

// A table object of the model with the function that destroys it.
struct ExternalObjectSlot {
    void* object;
    void (*destructor)(void* object, InstanceData* record);
};

// Timing of one generated block (calls, CPU times in seconds, block name).
struct ProfilingEntry {
    int32_t calls;
    int32_t reserved;
    double maximum;
    double minimum;
    double total;
    const char* name;
};

// Linearisation arrays registered by the directional derivative.
struct JacobianArrays {
    double* a;
    double* b;
    double* c;
    double* d;
    int32_t nx, nu, ny;
    int64_t words[3];
    int32_t option;
    int32_t registered;
};

namespace model_layout {
using namespace model_config;
// Arrays that a model may size to zero still get one element, so that every index
// expression of the template stays inside the record.
constexpr int atLeastOne(int n) { return n > 0 ? n : 1; }
constexpr int kRelationSlots = kRelations + 1;
constexpr int kIndicatorSlots = 2 * kRelations + 1;
// Words of the sample operators of generated code: a sample at slot i uses i and i + 1.
constexpr int kSampleWords = 8;
}  // namespace model_layout

struct InstanceData {
    double* realInfo;
    int32_t* intInfo;

    double workArea[model_layout::atLeastOne(model_config::kWorkReals)];

    int32_t modelPhase;
    int32_t eventFlag;
    int32_t inlineIntegration;

    ProfilingEntry profilingTable[model_layout::atLeastOne(model_config::kProfilingEntries)];
    int32_t profilingCount;

    double modelTime;
    double initializationTime;

    int32_t iterationActive;
    int32_t restartRequest;
    int32_t iterationCount;
    int32_t maxIterations;
    double eventEpsilon;
    int32_t firstCallPending;
    int32_t initializationCount;
    int32_t homotopyStepReduced;
    int32_t errorCode;
    int32_t reiterateRequest;

    double homotopyLambda = 1.0;
    double homotopyLastLambda = 0.0;
    double homotopyStep = 0.1;
    int32_t homotopyUsed;
    int32_t homotopyActive;

    // Time stamps: two of the event bookkeeping, the rest of the stored left limits.
    double timeStamps[7];

    double relationCrossing[model_layout::kRelationSlots];
    double relationIndicator[model_layout::kRelationSlots];
    double relationHysteresis[model_layout::kRelationSlots];
    double relationScale[model_layout::kRelationSlots];
    double relationSpare[model_layout::kRelationSlots];

    double storedIndicators[model_layout::kIndicatorSlots];
    double indicatorSpare[4][model_layout::kIndicatorSlots];

    int32_t crossingActive[model_layout::kRelationSlots];
    int32_t homotopyTriedAt;
    int32_t relationState[model_layout::kRelationSlots];

    int32_t initialCall;
    int32_t eventDetected;
    int32_t relationChanged;
    int32_t crossingEventFlag;
    int32_t furtherChangeFlag;
    int32_t keepParameterChanged;
    int32_t parameterChanged;
    int32_t parameterCounter;
    int32_t iterationTotal;

    // Time events: the earliest candidate registered since the next time event was last reset.
    double earliestTimeEvent;
    // Sample operators, by slot i: the counters of the current and the next instant (i, i + 1)
    // and the words that mark the sample evaluated (i, i + 1).
    double sampleCounters[model_layout::kSampleWords];
    int32_t sampleFlags[model_layout::kSampleWords];
    // Crossing prediction: length of the last accepted step, time of the last evaluation and the
    // output step; the indicator history is kept in indicatorSpare (current value, three earlier).
    double predictionStep;
    double predictionEvaluationTime;
    double predictionOutputStep;

    int32_t jacobianMode;
    JacobianArrays jacobianArrays;

    ExternalObjectSlot externalObjects[model_layout::atLeastOne(model_config::kExternalObjectSlots)];

    char stringSlots[model_config::kStringSlots][500];
    char* stringSlotPointers[model_config::kStringSlots];

    // Model-specific arrays cleared at every initialisation call, and further tables that
    // only a reset clears.
    double initClearedReals[2][model_layout::atLeastOne(model_config::kInitClearedReals)];
    int32_t extraIntegers[model_layout::atLeastOne(model_config::kExtraIntegers)];
    double extraReals[model_layout::atLeastOne(model_config::kExtraReals)];

    // Per nonlinear system: residual and Jacobian evaluation counts.
    int32_t nonlinearResidualCounts[model_layout::atLeastOne(model_config::kNonlinearSystems)];
    int32_t nonlinearJacobianCounts[model_layout::atLeastOne(model_config::kNonlinearSystems)];

    double blockArea[1];

    double storedValues[model_layout::atLeastOne(model_config::kStoredLeftLimits)];
    double previousStoredValues[model_layout::atLeastOne(model_config::kStoredLeftLimits)];
    double pendingStoredValues[model_layout::atLeastOne(model_config::kStoredLeftLimits)];
    int32_t storedCount;
    int32_t storedValid;

    int32_t sectionActive;
    double nonlinearTolerance;

    model_config::ModelData modelData;

    char resourcesFolder[1024];

    // The instance's delay buffers: made with the first buffer, released by freeDelays, and not
    // part of an FMU state. After a release the next buffer is numbered from 0 again.
    DelayArea* delayArea;
    int32_t delaysReleased;
};

static_assert(std::is_trivially_copyable<InstanceData>::value, "the record is copied byte for byte");

// Time-stamp words inside timeStamps[]: the stored left limits follow two pairs of stamps
// (the counted values and the others), and the pending copies keep the stamp they were saved at.
enum TimeStampWord {
    kStampEvent = 0,
    kStampIteration = 1,
    kStampStored = 2,
    kStampPending = 3,
    kStampPreviousStored = 4,
    kStampOther = 5,
    kStampPreviousOther = 6,
};
