// The runtime's process-wide block of simulator settings: message streams and callback, the
// event log, the solver-summary tags and a standalone run's diagnostics. The state of a run
// lives elsewhere: delay buffers with the instance's record, the status arrays of the running
// evaluation in the calling thread's runtime context.
#pragma once

#include <stdint.h>
#include <stdio.h>

typedef void (*RuntimeMessageCallback)(int type, const char* text, const char* third);

// The event log "eventlog.txt" and the rows of the current event iteration.
struct EventLogState {
    FILE* stream;
    int32_t openAttempted;
    int32_t iteration;
    int32_t iterationFailed;
    int32_t suppressionCreated;
    int32_t suppress;
    int32_t rowsWritten;
    int64_t lastFlush;
};

// Nonlinear-system tags registered for the solver summary.
struct NonlinearTagTable {
    char** tags;
    int32_t capacity;
    int32_t count;
};

// Diagnostics of a standalone run: dominating components, iteration-variable names and the
// interrupt bookkeeping. Nothing in a model library fills them.
struct RunDiagnostics {
    int32_t* dominanceCounters;  // three per component: step limited, error dominated, above 10 %
    int32_t componentCount;
    const char* const* iterationNames;
    int32_t iterationNameCount;
    int32_t firstIterationComponent;  // component number (from 1) of the first iteration variable; 0 none
    int32_t interruptCount;
    int32_t doublePress;
    int32_t pressSeen;
    double lastPress;
    int32_t interactive;
    FILE* promptInput;
    int32_t finalStatistics;
    int32_t runBuffersHeld;
};

struct RuntimeGlobals {
    FILE* outputStream;
    FILE* logStream;
    const char* logName;
    const char* modelName;
    int32_t namePrefix;
    int32_t quietOutput;
    RuntimeMessageCallback messageCallback;
    EventLogState eventLog;
    NonlinearTagTable nonlinearTags;
    RunDiagnostics run;
};

// The block the runtime works on; libraries never replace the static default block.
RuntimeGlobals* runtimeGlobals();
