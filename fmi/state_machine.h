// Termination paths shared by model exchange, co-simulation and the lifecycle calls.
#pragma once

#include "fmi2_types.h"

struct ModelInstance;

fmi2Status fmiTerminateME(ModelInstance* instance);
fmi2Status fmiTerminateCS(ModelInstance* instance);
// The common fatal-error path: terminates by FMU type and returns fmi2Error.
fmi2Status terminateOnError(ModelInstance* instance);
