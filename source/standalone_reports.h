// Reports of a standalone simulation run on itself: the integration start and end report with
// CPU times and counters, the status files, a stopwatch, a statistics reset, variable names
// for reports and the dispatcher of the model's equation block. Nothing inside a model library
// loaded by an FMI host reaches them; they keep their state in the run record below.
#pragma once

#include <stdint.h>

// The model function a standalone run registers: run record and three arrays.
struct StandaloneRun;
typedef int (*StandaloneModelFunction)(StandaloneRun* run, double* first, double* second, double* third);

struct StandaloneRun {
    // Counters of the run.
    int32_t steps, fEvaluations, hEvaluations, jacobianEvaluations;
    int32_t modelTimeEvents, inputTimeEvents, stateEvents, stepEvents;
    int32_t resultPoints, gridIntervals, maxOrder;
    double minStep, maxStep, stepReference;
    // Times and clock readings (milliseconds).
    double startTime, currentTime, integrationClock, initializationSeconds;
    // Method name and description as blank-padded fields; the node name.
    char methodName[9];
    char methodDescription[133];
    char nodeName[64];
    int32_t gridMode, sharedMode, memoryKey;
    int32_t suppressStatusFiles;   // no "success."/"failure."/"status." files
    int32_t timeEventWarningOff;   // the time- and input-event warnings are off
    int32_t countFunctionEvaluations, countHEvaluations;  // counter lines shown when positive
    int32_t options;               // diagnostics option word (0x400: quiet)
    // Result record of the run.
    int32_t success, resultSteps, resultHEvaluations, resultJacobianEvaluations;
    int32_t stepStatistics[9];
    // States of the model for the failure report.
    int32_t stateCount;
    const double* states;
    const double* derivatives;
    // Variable names: table and index table (variable i is names[index[i]]).
    const char* const* variableNames;
    const int32_t* variableIndex;
    int32_t variableCount;
    // The model function and its arrays.
    int32_t modelFunctionMode;
    StandaloneModelFunction modelFunction;
    double* arrays[3];
};

// The process-wide run record.
StandaloneRun* standaloneRun();

const char* modelVariableName(int i);
void resetStepStatistics();
void emptyStandaloneHook();
void writeRunStatusFiles(const int* status);
double elapsedSeconds(int flag, double* stored);
// kind 0 start, 1 end, 3 status probe.
void integrationReport(const int* kind);
int callKVblock(const int* blockNumber, void* argument, int* status);
int invokeModelFunction(void* unused, double* first, double* second, double* third);
