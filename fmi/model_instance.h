// The FMU instance record: everything the FMI layer keeps for one simulation run. An FMU state
// is a second record of this type holding copies of the arrays.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fmi2_types.h"

struct InstanceData;
struct CvodeContext;
struct ResultGeneration;

// Raw byte part of a serialised FMU state.
struct TplBuffer {
    void* data;
    uint32_t size;
};

// Instance states.
enum InstanceState : int32_t {
    kStateInstantiated = 0,
    kStateInitializationMode = 1,
    kStateEventMode = 3,
    kStateEventModeNeedsMore = 4,
    kStateEventIterationConverged = 5,
    kStateContinuousTimeMode = 6,
    kStateTerminated = 7,
};

inline constexpr size_t kPendingMessageSize = 260;
inline constexpr size_t kStringBufferSize = 501;
inline constexpr size_t kInstanceNameLimit = 1024;

struct ModelInstance {
    double startTime;
    int32_t stopTimeDefined;
    double stopTime;
    int32_t toleranceDefined;
    double tolerance;
    int32_t fmuType;
    char* instanceName;
    int32_t loggingOn;
    size_t nx, nu, ny, nw, np, nstr, ni, nA, nB;
    double* x;
    double* p;
    double* xd;
    double* u;
    double* y;
    double* w;
    double* z;
    double* blockA;
    double* blockB;
    double* nominals;
    char** strings;
    const char** startStrings;
    double* previousX;
    // The host's callback record, copied at instantiation.
    fmi2CallbackFunctions functions;
    double time;
    int32_t levelDone;
    char pendingMessage[kPendingMessageSize];
    char* pendingCursor;
    int32_t instanceState;
    int32_t terminatedByModel;
    int32_t resultGenerationOn;
    ResultGeneration* resultGeneration;
    double* realInfo;
    int32_t* intInfo;
    double* modelRealInfo;
    int32_t* modelIntInfo;
    CvodeContext* cvode;
    int32_t isFMUstate;
    int32_t inputsChanged;
    int32_t newDiscreteStatesNeeded;
    int32_t linearizationStale;
    int32_t perturbationActive;
    int32_t inputChangedInStep;
    // Directional-derivative work area.
    int32_t capacityA, capacityB, capacityC, capacityD;
    double* jacobianA;
    double* jacobianB;
    double* jacobianC;
    double* jacobianD;
    int32_t knownCount, unknownCount;
    double* knownValues;
    double* knownPlus;
    double* knownMinus;
    double* unknownValues;
    double* unknownPlus;
    double* unknownMinus;
    ModelInstance* savedState;
    int32_t firstEvent;
    int32_t eventPhaseFlag;
    void** externalLibraryHandles;
    int32_t lastQiErr;
    InstanceData* instanceData;
    uint64_t fixedStepCounter;
    double nextSampleTime;
    int32_t auxiliarySettingAllowed;
    int32_t* booleanResetBuffer;
    TplBuffer* tplBuffer;
    // The FMU states this instance handed out and the host has not freed (the head of a chain
    // through nextState); they go with the instance.
    ModelInstance* liveStates;
    ModelInstance* nextState;
    // The instance as initialisation mode began, while in it (see initialization_start.h), and
    // whether values set since make the initialisation start again.
    ModelInstance* initializationStart;
    int32_t initializationRestartDue;
    // Events of the current co-simulation step at which time did not move on, and the time of
    // the last event (see step_events.h).
    int32_t eventsWithoutProgress;
    double lastStepEventTime;
};

inline constexpr size_t kRealInfoCount = 5;
inline constexpr size_t kIntInfoCount = 13;
