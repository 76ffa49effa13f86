// Strings that generated code and the Modelica library C code make during a call: room in the
// calling thread's simple-string area, concatenation, and the Modelica String() conversions.
// Every result is NUL-terminated and stays valid until the area is reset or released below it.
//
// Failures are model errors (RuntimeAssert): they unwind to the thread's trap and never return
// a truncated or overrun string.
#pragma once

#include <stddef.h>

#include "array_record.h"

// Room for n characters and a terminator in the simple-string area; the bytes are not cleared.
// The last byte of the area is never handed out. When the area cannot hold the string the
// model error "Room to allocate string" is raised; without an armed trap on the thread the
// process is aborted, as for every other exhausted runtime stack.
char* AllocSimpleString(size_t n);
// Whether AllocSimpleString(n) would succeed now; allocates the thread's stacks if needed.
bool SimpleStringFits(size_t n);

// a followed by b, in one allocation; NULL counts as an empty string.
const char* StringConcat(const char* a, const char* b);

// ---------------------------------------------------------------------------------------------
// String() conversions. Widths and precisions must lie between -40 and 40 (exclusive); a
// negative width justifies to the left, as in C. Numbers are formatted in the "C" locale.
// ---------------------------------------------------------------------------------------------

// "%*.*g" (width, precision).
const char* RealToStringPrecision(double x, int width, int precision);
// "%*.*d" (width, precision).
const char* IntegerToStringPrecision(int i, int width, int precision);
// String(x, significantDigits, minimumLength, leftJustified): "%-*.*g" or "%*.*g".
const char* RealToString(double x, int leftJustified, int minimumLength, int significantDigits);
// RealToString with 6 significant digits.
const char* RealToStringDefault(double x, int leftJustified, int minimumLength);
// String(i, minimumLength, leftJustified): "%-*d" or "%*d".
const char* IntegerToString(int i, int leftJustified, int minimumLength);
// "true" or "false", padded to minimumLength.
const char* BooleanToString(int b, int leftJustified, int minimumLength);
// String(x, format): format is one numeric conversion without its '%':
// [flags][width][.precision]conversion, flags from "-+ #0", width and precision of at most
// three digits, conversion one of e E f F g G a A (an 'l' may stand before them) or, for an
// integral x, d i o u x X. Anything else is a model error, and so is a result of 100 or more
// characters.
const char* RealToStringFormat(double x, const char* format);
// The k-th (1-based) name of the vector names, padded to minimumLength.
const char* EnumToString(int k, int leftJustified, int minimumLength, StringArray names);
