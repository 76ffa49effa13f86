// String variables by value reference: the instance's own 501-byte buffers.
#include <string.h>

#include "evaluate_model.h"
#include "fmi_bodies.h"
#include "host_logging.h"
#include "initialization_start.h"
#include "model_instance.h"
#include "state_machine.h"
#include "state_rules.h"
#include "value_reference.h"
#include "wrapping_count.h"

namespace {
// The buffer of a string reference, or NULL when the reference names none.
char* stringBuffer(ModelInstance* instance, fmi2ValueReference vr, bool readOnlyAllowed) {
    // Read-only string references resolve only when the caller allows them, which reading does and
    // writing does not; an index past nstr also yields NULL.
    unsigned category = referenceCategory(vr);
    bool stringCategory =
        category == kCategoryString || (readOnlyAllowed && category == kCategoryStringReadOnly);
    unsigned index = referenceIndex(vr);
    if (!stringCategory || index >= instance->nstr) return nullptr;
    return instance->strings[index];
}

}  // namespace

// Writes each string into its buffer in order. The first reference without a buffer stops the call
// with fmi2Warning, and the strings written before it stay.
fmi2Status fmiSetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2String value[]) {
    static constexpr char kName[] = "fmi2SetString";
    auto* instance = static_cast<ModelInstance*>(c);
    if (instance == nullptr) return fmi2Error;
    if (nvr > 0 && (vr == nullptr || value == nullptr)) return refuseNullArgument(instance, kName);
    for (size_t i = 0; i < nvr; ++i) {
        char* buffer = stringBuffer(instance, vr[i], false);
        if (buffer == nullptr) {
            logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: cannot set #s%u#  ", kName, vr[i]);
            return fmi2Warning;
        }
        // A NULL string is stored as empty.
        const char* text = value[i] != nullptr ? value[i] : "";
        noteInitializationString(instance, referenceIndex(vr[i]), text);
        // At most kStringBufferSize - 1 bytes are copied, so a longer text is cut and its
        // terminator always fits inside the buffer.
        size_t length = strnlen(text, kStringBufferSize - 1);
        memcpy(buffer, text, length);
        buffer[length] = '\0';
        buffer[kStringBufferSize - 1] = '\0';
        // Every accepted string counts up intInfo[8], whether its text changed or not.
        instance->intInfo[8] = countUp(instance->intInfo[8]);
        logToImporter(instance, instance->instanceName, fmi2OK, "", "%s: #s%u# = %s", kName, vr[i], buffer);
    }
    return fmi2OK;
}

fmi2Status fmiGetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]) {
    static constexpr char kName[] = "fmi2GetString";
    auto* instance = static_cast<ModelInstance*>(c);
    if (instance == nullptr) return fmi2Error;
    if (nvr > 0 && (vr == nullptr || value == nullptr)) return refuseNullArgument(instance, kName);
    // The largest demand over all references decides how far the model is evaluated; the time
    // reference asks for 15, the most its four bits can hold.
    unsigned demand = 0;
    for (size_t i = 0; i < nvr; ++i) {
        unsigned d = vr[i] == kTimeReference ? 15u : referenceDemand(vr[i]);
        if (d > demand) demand = d;
    }
    if (!callAllowed(instance, GuardedCall::getString)) return refuseCall(instance, GuardedCall::getString, kName);
    if (restartInitializationIfDue(instance) != 0) return terminateOnError(instance);
    // Evaluates when the computed level is below the demand, or in initialisation mode while
    // inputsChanged is set.
    if (instance->levelDone < static_cast<int>(demand) ||
        (instance->instanceState == kStateInitializationMode && instance->inputsChanged != 0)) {
        int QiErr = evaluateModel(instance, static_cast<int>(demand), kName, nullptr);
        if (QiErr != 0) return terminateOnError(instance);
    }
    for (size_t i = 0; i < nvr; ++i) {
        const char* buffer = stringBuffer(instance, vr[i], true);
        if (buffer == nullptr) {
            logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: cannot get #s%u#", kName, vr[i]);
            return fmi2Warning;
        }
        // The host gets a pointer into the instance's own buffer, so a later fmi2SetString of the
        // same reference changes what it points to.
        value[i] = buffer;
        logToImporter(instance, instance->instanceName, fmi2OK, "", "%s: #s%u# = %s", kName, vr[i], buffer);
    }
    return fmi2OK;
}
