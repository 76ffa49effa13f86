// Values set in initialisation mode. The first evaluation of initialisation mode runs sections
// (start values, seeds, table objects) that the evaluation at its exit does not run again, so a
// value set after it would reach only part of the model. The instance therefore keeps a copy of
// itself as it was when initialisation began; values set in initialisation mode go into that
// copy too, and the next evaluation starts the initialisation again from it. The result is that
// of the same values set before fmi2EnterInitializationMode, bit for bit.
#pragma once

#include <stddef.h>

#include "fmi2_types.h"

struct ModelInstance;

// Keeps the instance as it is now, just before the first evaluation of initialisation mode.
// A failed allocation logs "memory allocation failed", terminates the instance and returns
// fmi2Error.
fmi2Status keepInitializationStart(ModelInstance* instance);
// Frees the kept copy; the instance has left initialisation mode (or never reached it).
void releaseInitializationStart(ModelInstance* instance);
// Makes *copy a copy of a kept copy `source` (NULL: none, and *copy is freed), reusing its memory
// where the counts agree; the two share nothing. An FMU state carries one this way, and an
// instance takes it over from a restored state. A failed allocation logs "memory allocation
// failed" (fmi2Error), leaves *copy as it was and returns false.
bool copyInitializationStart(ModelInstance* instance, const ModelInstance* source, ModelInstance** copy);

// A value the host set: in initialisation mode it goes into the kept copy as well, and a value
// that differs from the instance's or the copy's makes the initialisation start again. Values
// moved by a directional derivative are the library's own and change nothing.
void noteInitializationValue(ModelInstance* instance, unsigned category, size_t index, double value);
void noteInitializationString(ModelInstance* instance, size_t index, const char* text);

// Whether values were set since the initialisation last ran.
bool initializationRestartDue(const ModelInstance* instance);
// Brings the instance back to the kept copy and runs the first initialisation evaluation again;
// returns its QiErr (0 when nothing was due). A failure is logged as a failed initialisation
// and stays due, so that every later evaluation fails the same way until the values change.
int restartInitializationIfDue(ModelInstance* instance);
