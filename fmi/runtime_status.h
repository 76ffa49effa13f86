// Services joining the FMI layer to the runtime: the status arrays the runtime reads, the
// external libraries of the model, the tick counter and the message adapters.
#pragma once

#include <stdint.h>

// Never NULL: the arrays of the instance being evaluated on this thread (its record's, else the
// ones the evaluation was given), else a zeroed block of the thread's own.
double* runtimeRealInfo();
int32_t* runtimeIntInfo();

void runtimeMessage(const char* text);

// New UTF-16 copy of a UTF-8 text (malloc'd, caller frees), or NULL.
char16_t* utf8ToWide(const char* text);

// Loads (load != 0) or unloads the libraries of a NULL-terminated name table. A name that
// begins with "./" (or ".\") is taken from the folder of modulePath.
void loadExternalLibraries(const char* const* table, void*** handles, int load, const char* modulePath);

// Processor-clock ticks as a real that does not wrap.
double clockTicks();
// One step of clockTicks for a given clock reading (a reading below the last one has wrapped).
double clockTicksFromReading(long reading);

// Adapter with the argument list of the integrator error callback; forwards to kverru_ with
// the error code increased by one.
int kverruForward(int* type, int* code, double* reals, int* integers, char* strings, int stringLength);
