// Asynchronous stepping is not supported: the status queries and the cancel call.
#include "fmi_bodies.h"
#include "host_logging.h"
#include "model_instance.h"

namespace {
// The format has one %s only, so the kind that discard always passes is ignored as an extra
// argument. This is why discard silences -Wformat-extra-args.
constexpr char kNotSupported[] = "%s: not supported since asynchronous execution of fmiDoStep is not supported";
// %d receives the fmi2StatusKind that the caller passes through discard's kind argument.
constexpr char kUnknownKind[] = "%s: fmiStatusKind %d unknown";

// The component handle is cast straight back. A null handle stays null, and every caller returns
// fmi2Error for it before logging, because logging needs the instance.
ModelInstance* asInstance(fmi2Component c) { return static_cast<ModelInstance*>(c); }

// Logs at fmi2Discard under the instance name and returns fmi2Discard, so each query reports and
// returns in one statement. The format is always one of the constants above, hence the non-literal
// warning is silenced.
fmi2Status discard(ModelInstance* instance, const char* format, const char* name, int kind) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    logToImporter(instance, instance->instanceName, fmi2Discard, "", format, name, kind);
#pragma GCC diagnostic pop
    return fmi2Discard;
}

}  // namespace

fmi2Status fmiCancelStep(fmi2Component c) {
    ModelInstance* instance = asInstance(c);
    // There is no instance to log through, so a null component gets fmi2Error without a message.
    if (instance == nullptr) return fmi2Error;
    return discard(instance, "%s: asynchronous execution of fmiDoStep is not supported", "fmi2CancelStep", 0);
}

fmi2Status fmiGetStatus(fmi2Component c, const fmi2StatusKind, fmi2Status*) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    return discard(instance, kNotSupported, "fmi2GetStatus", 0);
}

fmi2Status fmiGetStringStatus(fmi2Component c, const fmi2StatusKind, fmi2String*) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    return discard(instance, kNotSupported, "fmi2GetStringStatus", 0);
}

fmi2Status fmiGetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real* value) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    // Only fmi2LastSuccessfulTime is answered. Any other kind is discarded with its number in the
    // message. The kind is checked before the pointer, so a wrong kind with a null pointer gives
    // fmi2Discard, not the null refusal.
    if (s != fmi2LastSuccessfulTime) return discard(instance, kUnknownKind, "fmi2GetRealStatus", s);
    if (value == nullptr) return refuseNullArgument(instance, "fmi2GetRealStatus");
    *value = instance->time;
    return fmi2OK;
}

fmi2Status fmiGetIntegerStatus(fmi2Component c, const fmi2StatusKind s, fmi2Integer*) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    // Every kind is unknown for integers, so this query always discards.
    return discard(instance, kUnknownKind, "fmi2GetIntegerStatus", s);
}

fmi2Status fmiGetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    // Only fmi2Terminated is answered, from terminatedByModel: any non-zero value reads as
    // fmi2True.
    if (s != fmi2Terminated) return discard(instance, kUnknownKind, "fmi2GetBooleanStatus", s);
    if (value == nullptr) return refuseNullArgument(instance, "fmi2GetBooleanStatus");
    *value = instance->terminatedByModel != 0 ? fmi2True : fmi2False;
    return fmi2OK;
}
