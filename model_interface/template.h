// The model-interface template: what the FMI layer and the runtime know about the compiled
// model and its per-instance record. Every accessor that takes a record uses the default
// record when it is NULL.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "instance_data.h"

struct ResultGeneration;
struct StringArray;

// Dimension queries.
void modelDimensions(int* nx, int* second, int* nu, int* ny, int* nw, int* np, int* nrel, int* zero1, int* zero2);
void modelDimensionsDriver(int* nx, int* second, int* nu, int* ny, int* nw, int* np, int* zero1, int* nrelCrossing,
                           int* nrel, int* zero2, int* zero3);
void modelDimensionsFull(int* nx, int* second, int* nu, int* ny, int* nw, int* np, int* nstr, int* nrelCrossing,
                         int* nrel, int* zero1, int* zero2, int* nA, int* nB);
void modelWorkDimensions(int counts[10]);
void nonlinearStatisticsTables(int* qnlMax, int32_t** residualCounts, int32_t** jacobianCounts, void** records,
                               int* zero);
void initSolverSettings(double* realInfo, int32_t* intInfo);

// The record.
InstanceData* defaultInstanceRecord();
size_t instanceSize();
void copyDefaultInstance(InstanceData* record);
void resetInstance(InstanceData* record);
void resetDefaultInstance();
int getModelPhase(InstanceData* record);
void setModelPhase(InstanceData* record, int value);
void setInlineIntegrationMode(InstanceData* record, int flag);
int getEventFlag(InstanceData* record);
void setJacobianMode(InstanceData* record, int flag);
double initialTime();
double* instanceRealInfo(InstanceData* record);
void registerJacobianArrays(InstanceData* record, double* a, double* b, double* c, double* d, int nx, int nu, int ny,
                            int64_t w1, int64_t w2, int64_t w3, int option, int* outFlag);
void setJacobianArrays(InstanceData* record, double* a, double* b, double* c, double* d, int nx, int nu, int ny,
                       int64_t w1, int64_t w2, int64_t w3, int option);
ProfilingEntry* blockProfilingTable(InstanceData* record, int* count);
void* copyBlocksToModel(InstanceData* record, double* blockA, double* blockB);
void* copyBlocksFromModel(InstanceData* record, double* blockA, double* blockB);

// Start values.
void declare_(double* x, double* p, double* u, char** strings, int* QiErr);
void declareWithWriter(double* x, double* p, double* u, char** strings, int* QiErr, int mode,
                       ResultGeneration* writer);

// String variables of the generated code.
void initStringSlots(InstanceData* record);
void setStringVariable(InstanceData* record, const char* text, int i);
void setStringArray(InstanceData* record, const StringArray* array, int first);
const char* getStringVariable(InstanceData* record, int i);

// The library's own path and the resources folder.
const char* modulePath();
const char* resourcesDirectory(InstanceData* record);
void setResourcesDirectory(InstanceData* record, const char* text);
void setGlobalResourcesDirectory(const char* text);
// The folder derived from the library's own path; false when it does not fit.
bool resourcesFolderFromLibraryPath(const char* libraryPath, char* folder, size_t size);

// Relations and samples of generated code. evaluateModelRelation evaluates relation i (from 1)
// with the record's slots; instanceSampleEvent is the sample operator at sample word index.
void evaluateModelRelation(InstanceData* record, const char* relationText, const char* crossingText, int i,
                           uint32_t flags, int less, int negate);
int instanceSampleEvent(InstanceData* record, double time, double start, double interval, int index, int initial,
                        int check);

// Hooks that generated code and the driver call.
void nonlinearSystemHook(int nx, int second, int size1, int size2);
void nonlinearFailureHook(double value, int flag);
int initializationHook();
void eventIterationHook(InstanceData* record);
void storeLeftLimitsDefault(double* time, double* X, double* XD, double* U, double* DP, int* IP, int* LP, double* F,
                            double* Y, double* W, double* Z, double* realInfo, int* intInfo, char** stringValues,
                            int mode, int flag);
void optionalModelHook();
int optionalModelQuery();
