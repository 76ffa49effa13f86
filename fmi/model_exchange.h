// Steps of the state machine that model exchange and co-simulation share.
#pragma once

#include "fmi2_types.h"

struct ModelInstance;

// The first model evaluation (demand 0) when entering initialisation mode.
fmi2Status fmiInitialize(ModelInstance* instance, int unused);
// The two lines that report a failed first evaluation of initialisation.
void logInitializationFailure(ModelInstance* instance, int QiErr);
// The evaluation at the exit from initialisation mode; moves to newState on success.
fmi2Status exitInitialization(ModelInstance* instance, const char* name, int newState);
// The two-pass event update; terminated tells whether the model asked to stop.
fmi2Status eventIteration(ModelInstance* instance, int* terminated);
// The terminal section at demand 7, unless the model failed or terminated itself.
fmi2Status fmiTerminalSectionCS(ModelInstance* instance, const char* name);
// Per-block timing report at termination.
void printBlockProfiling(ModelInstance* instance);

fmi2Status fmiEnterInitializationModeCS(ModelInstance* instance);
fmi2Status fmiExitInitializationModeCS(ModelInstance* instance);
