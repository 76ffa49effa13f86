// The ModelicaUtilities C interface through which the Modelica Standard Library C code reports
// messages, warnings and errors and allocates the strings it returns. Names and argument
// lists are those the library's C sources call; they have C linkage.
//
// Messages and warnings become pending text of the instance under evaluation (sent in front
// of its next logged line, and only while its logging is on); errors are model errors and
// never return. Formatted texts are cut at 3999 characters.
#pragma once

#include <stdarg.h>
#include <stddef.h>

extern "C" {

void ModelicaMessage(const char* string);
void ModelicaFormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ModelicaVFormatMessage(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// A warning is pending text too, as "Warning: <text>\n".
void ModelicaWarning(const char* string);
void ModelicaFormatWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ModelicaVFormatWarning(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// Model errors with the text. The library code relies on these never returning: without an
// armed trap on the thread (no evaluation running) the report is sent and the process aborts.
[[noreturn]] void ModelicaError(const char* string);
[[noreturn]] void ModelicaFormatError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ModelicaVFormatError(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// Room for len characters and a terminator in the simple-string area, holding an empty string;
// a string that does not fit is the model error "Room to allocate string".
char* ModelicaAllocateString(size_t len);
// As ModelicaAllocateString, but NULL without a report when the string does not fit.
char* ModelicaAllocateStringWithErrorReturn(size_t len);
// A copy of string in the simple-string area (newer library sources call these).
char* ModelicaDuplicateString(const char* string);
char* ModelicaDuplicateStringWithErrorReturn(const char* string);

}  // extern "C"
