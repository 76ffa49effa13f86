// Every text of the library reaches the host through the logger callback of an instance.
#pragma once

#include "fmi2_types.h"

struct ModelInstance;

// Formats one message (C locale) behind any pending text and sends it; OK messages only with
// logging on. Each '%' of the composed text is doubled, so a host that treats the message
// as a printf format prints it unchanged.
void logToImporter(ModelInstance* instance, const char* name, fmi2Status status, const char* category,
                   const char* format, ...) __attribute__((format(printf, 5, 6)));

// Formats text and keeps it to be put in front of the next message that is sent.
void appendPendingMessage(ModelInstance* instance, const char* name, fmi2Status status, const char* category,
                          const char* format, ...) __attribute__((format(printf, 5, 6)));

// A trace line of a call (status OK, so only with logging on): format with the call's name.
void logTrace(ModelInstance* instance, const char* format, const char* name);

// A NULL array or pointer from the host: "<name>: invalid NULL argument" (warning); fmi2Error.
fmi2Status refuseNullArgument(ModelInstance* instance, const char* name);

// Entry for runtime texts: level 0 OK, 1 warning, otherwise error; '#' is doubled; immediate
// sends now, otherwise the text becomes pending text of the receiving instance.
void fmuMessageSink(const char* text, int immediate, int level);

// The instance whose model evaluation runs on the calling thread; receives runtime texts.
void setEvaluatingInstance(ModelInstance* instance);
ModelInstance* evaluatingInstance();

// The single instance of a model compiled without an InstanceData record.
void setCurrentInstance(ModelInstance* instance);
ModelInstance* currentInstance();
