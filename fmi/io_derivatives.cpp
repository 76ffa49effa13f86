// Input derivatives for the interpolation of inputs inside a co-simulation step, and output
// derivatives estimated from the outputs before the last integration call.
#include <string.h>

#include "cvode_context.h"
#include "cvode_driver.h"
#include "evaluate_model.h"
#include "fmi_bodies.h"
#include "host_logging.h"
#include "model_instance.h"
#include "state_machine.h"
#include "state_rules.h"
#include "value_reference.h"

namespace {
// Call names used in every warning and refusal the two entry points log.
constexpr char kInputName[] = "fmi2SetRealInputDerivatives";
constexpr char kOutputName[] = "fmi2GetRealOutputDerivatives";

// The format must take exactly one %s, filled with the call name; the result is always
// fmi2Warning, so callers can return it directly.
fmi2Status warn(ModelInstance* instance, const char* format, const char* name) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    logToImporter(instance, instance->instanceName, fmi2Warning, "", format, name);
#pragma GCC diagnostic pop
    return fmi2Warning;
}

// NULL arrays with elements: a warning naming the call, and fmi2Error.
// The checks both calls share; fmi2OK lets the call go on.
fmi2Status commonChecks(ModelInstance* instance, const char* name, GuardedCall call, size_t nvr, size_t limit,
                        const char* countFormat) {
    // The checks run in this order and the first failure returns: inline integration (intInfo[5]),
    // the state machine, a live integrator context, then the count; nvr 0 is refused too.
    if (instance->intInfo[5] != 0) return warn(instance, "%s is not suported with inline integration", name);
    if (!callAllowed(instance, call)) return refuseCall(instance, call, name);
    if (instance->cvode == nullptr) {
        return warn(instance, "%s: only supported by a co-simulation instance that is not terminated", name);
    }
    // For example, with nu 3 an nvr of 4 gives a warning and nothing is stored.
    if (nvr == 0 || nvr > limit) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        logToImporter(instance, instance->instanceName, fmi2Warning, "", countFormat, name, static_cast<int>(nvr),
                      static_cast<int>(limit));
#pragma GCC diagnostic pop
        return fmi2Warning;
    }
    return fmi2OK;
}
}  // namespace

fmi2Status fmiSetRealInputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Integer order[], const fmi2Real value[]) {
    auto* instance = static_cast<ModelInstance*>(c);
    if (instance == nullptr) return fmi2Error;
    fmi2Status status = commonChecks(instance, kInputName, GuardedCall::inputDerivatives, nvr, instance->nu,
                                     "%s: invalid nvr = %d (number of inputs = %d), ignoring call");
    if (status != fmi2OK) return status;
    if (vr == nullptr || order == nullptr || value == nullptr) return refuseNullArgument(instance, kInputName);
    CvodeContext* context = instance->cvode;
    // The first derivatives given for a step: inputs the host leaves out hold their values.
    if (context->inputDerivativesActive == 0) memset(context->inputDerivatives, 0, instance->nu * sizeof(double));
    for (size_t i = 0; i < nvr; ++i) {
        if (order[i] != 1) {
            logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: derivative order %d is not supported",
                          kInputName, order[i]);
            return fmi2Warning;
        }
        unsigned index = referenceIndex(vr[i]);
        if (referenceCategory(vr[i]) != kCategoryInput || index >= instance->nu) {
            return warn(instance, "%s: variable is not input", kInputName);
        }
        // A reference named twice keeps its last value.
        context->inputDerivatives[index] = value[i];
    }
    // Base values and their time are recorded together with the derivatives, and the active flag
    // stops a second call in the same step from zeroing derivatives already given.
    memcpy(context->inputBaseValues, instance->u, instance->nu * sizeof(double));
    context->inputBaseTime = instance->time;
    context->inputDerivativesActive = 1;
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s", kInputName);
    return fmi2OK;
}

// Evaluates the outputs up to demand 1 and closes the current output stretch, then gives each
// requested first derivative as a difference quotient over that stretch.
fmi2Status fmiGetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                       const fmi2Integer order[], fmi2Real value[]) {
    auto* instance = static_cast<ModelInstance*>(c);
    if (instance == nullptr) return fmi2Error;
    fmi2Status status = commonChecks(instance, kOutputName, GuardedCall::outputDerivatives, nvr, instance->ny,
                                     "%s: invalid nvr = %d (number of outputs = %d)");
    if (status != fmi2OK) return status;
    if (vr == nullptr || order == nullptr || value == nullptr) return refuseNullArgument(instance, kOutputName);
    CvodeContext* context = instance->cvode;
    // A failed evaluation terminates the instance and returns fmi2Error before any value is
    // written.
    if (evaluateModel(instance, 1, kOutputName, nullptr) != 0) return terminateOnError(instance);
    closeOutputStretch(instance);
    // The estimate spans the last stretch of real integration, ended before any event at its
    // end: outputs that jump at an event would otherwise give their jump over no time.
    const double dt = context->stretchEndTime - context->previousOutputsTime;
    // When the stretch is within integrator rounding, every order-1 entry gets 0 and each logs its
    // own warning.
    const bool noStretch = withinIntegratorRounding(context->previousOutputsTime, context->stretchEndTime);
    fmi2Status result = fmi2OK;
    for (size_t i = 0; i < nvr; ++i) {
        // A non-positive order stops the call at that element; entries before it are already
        // written.
        if (order[i] <= 0) return warn(instance, "%s: derivative order 0 is not allowed", kOutputName);
        unsigned index = referenceIndex(vr[i]);
        if (referenceCategory(vr[i]) != kCategoryOutput || index >= instance->ny) {
            return warn(instance, "%s: variable is not output", kOutputName);
        }
        if (order[i] >= 2) {
            // Only first derivatives are estimated.
            if (result == fmi2OK) {
                logToImporter(instance, instance->instanceName, fmi2Warning, "",
                              "%s: derivative order %d is not supported", kOutputName, order[i]);
            }
            result = fmi2Warning;
            value[i] = 0.0;
        } else if (noStretch) {
            logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: time interval for estimate is %f, returning 0",
                          kOutputName, dt);
            result = fmi2Warning;
            value[i] = 0.0;
        } else {
            // For example, a previous output of 1.0 and a stretch-end output of 1.5 over dt 0.5
            // give (1.5-1.0)/0.5 = 1.0.
            value[i] = (context->stretchEndOutputs[index] - context->previousOutputs[index]) / dt;
        }
    }
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s", kOutputName);
    // fmi2Warning if any entry was set to 0, otherwise fmi2OK.
    return result;
}
