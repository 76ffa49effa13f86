// Logging through the host's logger callback: composed messages, pending text and the entry
// through which runtime texts reach the instance under evaluation.
#include "host_logging.h"

#include <stdarg.h>
#include <string.h>

#include "c_locale.h"
#include "fmi_bodies.h"
#include "model_instance.h"

namespace {
constexpr size_t kMessageSize = 1023;     // a composed message holds at most 1022 characters
constexpr size_t kPendingRoom = 255;      // pending text holds fewer than 255 characters
constexpr size_t kRuntimeTextSize = 4096;  // runtime text after '#' doubling

// Receives runtime texts on this thread while its model is evaluated.
thread_local ModelInstance* evaluatingInstanceSlot = nullptr;
// The only instance of a model compiled without an InstanceData record.
ModelInstance* currentInstanceSlot = nullptr;

size_t pendingLength(const ModelInstance* instance) {
    return static_cast<size_t>(instance->pendingCursor - instance->pendingMessage);
}

void clearPending(ModelInstance* instance) { instance->pendingCursor = instance->pendingMessage; }

bool messageSuppressed(const ModelInstance* instance, fmi2Status status) {
    return instance->loggingOn == 0 && status == fmi2OK;
}

// Copies text doubling every '%', so that the host's printf-style formatting restores it.
void doublePercent(const char* text, char* out) {
    while (*text != '\0') {
        if (*text == '%') *out++ = '%';
        *out++ = *text++;
    }
    *out = '\0';
}

void vlogToImporter(ModelInstance* instance, const char* name, fmi2Status status, const char* category,
                    const char* format, va_list arguments) {
    if (instance == nullptr || messageSuppressed(instance, status)) return;
    char message[kMessageSize];
    size_t used = pendingLength(instance);
    if (used >= kMessageSize - 1) {
        clearPending(instance);
        return;
    }
    memcpy(message, instance->pendingMessage, used);
    message[used] = '\0';
    VsnprintfC(message + used, kMessageSize - used, format, arguments);
    char escaped[2 * kMessageSize];
    doublePercent(message, escaped);
    if (instance->functions.logger != nullptr) {
        instance->functions.logger(instance->functions.componentEnvironment, name != nullptr ? name : "", status,
                                   category != nullptr ? category : "", escaped);
    }
    clearPending(instance);
}

void vappendPendingMessage(ModelInstance* instance, fmi2Status status, const char* format, va_list arguments) {
    if (instance == nullptr || messageSuppressed(instance, status)) return;
    size_t used = pendingLength(instance);
    size_t room = used < kPendingRoom ? kPendingRoom - used : 0;
    if (room == 0) {
        clearPending(instance);
        return;
    }
    int written = VsnprintfC(instance->pendingCursor, room, format, arguments);
    if (written > 0) {
        instance->pendingCursor += written;
    } else {
        clearPending(instance);
    }
}

// Copies a runtime text writing every '#' twice; a doubled '#' is written whole or not at all.
void doubleHashes(const char* text, char* out) {
    size_t written = 0;
    for (; *text != '\0'; ++text) {
        size_t need = *text == '#' ? 2 : 1;
        if (written + need > kRuntimeTextSize - 1) break;
        out[written++] = *text;
        if (need == 2) out[written++] = '#';
    }
    out[written] = '\0';
}
}  // namespace

void logToImporter(ModelInstance* instance, const char* name, fmi2Status status, const char* category,
                   const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vlogToImporter(instance, name, status, category, format, arguments);
    va_end(arguments);
}

void appendPendingMessage(ModelInstance* instance, const char*, fmi2Status status, const char*, const char* format,
                          ...) {
    va_list arguments;
    va_start(arguments, format);
    vappendPendingMessage(instance, status, format, arguments);
    va_end(arguments);
}

void logTrace(ModelInstance* instance, const char* format, const char* name) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    logToImporter(instance, instance->instanceName, fmi2OK, "", format, name);
#pragma GCC diagnostic pop
}

fmi2Status refuseNullArgument(ModelInstance* instance, const char* name) {
    logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: invalid NULL argument", name);
    return fmi2Error;
}

void fmuMessageSink(const char* text, int immediate, int level) {
    if (text == nullptr) return;
    ModelInstance* receiver = currentInstanceSlot != nullptr ? currentInstanceSlot : evaluatingInstanceSlot;
    if (receiver == nullptr) return;
    fmi2Status status = level == 0 ? fmi2OK : level == 1 ? fmi2Warning : fmi2Error;
    // On the stack, not per thread: the thread-local storage of an unloaded library may stay
    // with each thread that used it.
    char buffer[kRuntimeTextSize];
    doubleHashes(text, buffer);
    if (immediate != 0) {
        logToImporter(receiver, receiver->instanceName, status, "", "%s", buffer);
    } else {
        appendPendingMessage(receiver, receiver->instanceName, status, "", "%s", buffer);
    }
}

void setEvaluatingInstance(ModelInstance* instance) { evaluatingInstanceSlot = instance; }

ModelInstance* evaluatingInstance() { return evaluatingInstanceSlot; }

void setCurrentInstance(ModelInstance* instance) { currentInstanceSlot = instance; }

ModelInstance* currentInstance() { return currentInstanceSlot; }

fmi2Status fmiSetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t, const fmi2String[]) {
    auto* instance = static_cast<ModelInstance*>(c);
    if (instance == nullptr) return fmi2Error;
    instance->loggingOn = loggingOn;
    return fmi2OK;
}
