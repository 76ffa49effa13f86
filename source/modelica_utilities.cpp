// The ModelicaUtilities C interface on top of the runtime's messages and simple-string area.
// Each formatted text goes through one 4000-byte buffer in the "C" locale, so it is cut at
// 3999 characters and always terminated. Functions here may raise: no object with a
// destructor lives in them.
#include "modelica_utilities.h"

#include <stdlib.h>
#include <string.h>

#include "c_locale.h"
#include "messages.h"
#include "simple_strings.h"

namespace {
constexpr size_t kTextSize = 4000;
constexpr char kWarningFormat[] = "Warning: %s\n";

// The report came back: no trap is armed on this thread, and the caller must not go on.
[[noreturn]] void leaveAfterError() { abort(); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Messages and warnings: pending text
// ---------------------------------------------------------------------------------------------

void ModelicaMessage(const char* string) { PendingMessage(string != nullptr ? string : ""); }

void ModelicaFormatMessage(const char* format, ...) {
    char text[kTextSize];
    va_list arguments;
    va_start(arguments, format);
    VsnprintfC(text, sizeof(text), format, arguments);
    va_end(arguments);
    PendingMessage(text);
}

void ModelicaVFormatMessage(const char* format, va_list arguments) {
    char text[kTextSize];
    VsnprintfC(text, sizeof(text), format, arguments);
    ModelicaFormatMessage("%s", text);
}

void ModelicaWarning(const char* string) { ModelicaFormatWarning("%s", string != nullptr ? string : ""); }

void ModelicaFormatWarning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    ModelicaVFormatWarning(format, arguments);
    va_end(arguments);
}

void ModelicaVFormatWarning(const char* format, va_list arguments) {
    char text[kTextSize];
    VsnprintfC(text, sizeof(text), format, arguments);
    ModelicaFormatMessage(kWarningFormat, text);
}

// ---------------------------------------------------------------------------------------------
// Errors: model errors that never return
// ---------------------------------------------------------------------------------------------

void ModelicaError(const char* string) {
    RaiseError(string != nullptr ? string : "");
    leaveAfterError();
}

void ModelicaFormatError(const char* format, ...) {
    char text[kTextSize];
    va_list arguments;
    va_start(arguments, format);
    VsnprintfC(text, sizeof(text), format, arguments);
    va_end(arguments);
    RaiseError(text);
    leaveAfterError();
}

void ModelicaVFormatError(const char* format, va_list arguments) {
    char text[kTextSize];
    VsnprintfC(text, sizeof(text), format, arguments);
    ModelicaFormatError("%s", text);
}

// ---------------------------------------------------------------------------------------------
// Strings in the simple-string area
// ---------------------------------------------------------------------------------------------

char* ModelicaAllocateString(size_t len) {
    char* room = AllocSimpleString(len);
    room[0] = '\0';
    return room;
}

char* ModelicaAllocateStringWithErrorReturn(size_t len) {
    if (!SimpleStringFits(len)) return nullptr;
    return ModelicaAllocateString(len);
}

char* ModelicaDuplicateString(const char* string) {
    if (string == nullptr) string = "";
    const size_t length = strlen(string);
    char* copy = AllocSimpleString(length);
    memmove(copy, string, length + 1);  // the text may lie in a released part of the area
    return copy;
}

char* ModelicaDuplicateStringWithErrorReturn(const char* string) {
    if (string == nullptr) string = "";
    const size_t length = strlen(string);
    if (!SimpleStringFits(length)) return nullptr;
    char* copy = AllocSimpleString(length);
    memmove(copy, string, length + 1);  // the text may lie in a released part of the area
    return copy;
}
