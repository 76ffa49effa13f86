// Which call is allowed in which instance state, and how a refusal is reported. Every
// refusal is logged with fmi2Warning, returns fmi2Warning and changes nothing.
#pragma once

#include "fmi2_types.h"

struct ModelInstance;

enum class GuardedCall {
    initialize,
    exitInitialization,
    setTime,
    enterEventMode,
    newDiscreteStates,
    enterContinuousTimeMode,
    getDerivatives,
    getEventIndicators,
    getContinuousStates,
    getValues,
    getString,
    terminate,
    inputDerivatives,
    outputDerivatives,
};

bool callAllowed(const ModelInstance* instance, GuardedCall call);

// Logs the refusal of call (name is the function name the message starts with).
fmi2Status refuseCall(ModelInstance* instance, GuardedCall call, const char* name);
