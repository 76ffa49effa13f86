// Services joining the FMI layer to the runtime: the registered status arrays, the external
// libraries of the model, the tick counter and the message adapters.
#pragma once

#include <stdint.h>

// The status arrays the runtime reads on this thread; they follow the instance created last
// on it.
void setRuntimeInfoArrays(double* realInfo, int32_t* intInfo);
// Withdraws every thread's registration that still names these arrays (their instance is being
// freed).
void withdrawRuntimeInfoArrays(const double* realInfo, const int32_t* intInfo);
// Never NULL: the arrays of the instance being evaluated on this thread, else the registered
// ones, else a zeroed block.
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
