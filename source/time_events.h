// Time events and sample events of generated code, the homotopy operator, elapsed-time
// built-ins, the enumeration range check and the event-iteration switch. Every candidate time
// event is merged into the next-time-event word realInfo[2] of the instance (1e100: none).
#pragma once

#include <stdint.h>

struct InstanceData;

// Merges time t into the instance's next time event; candidates closer than
// 3 x 2^-51 x (|t| + time scale) become one event at the latest of them.
void RegisterTimeEvent(double t, InstanceData* record);
// RegisterTimeEvent on the default record.
void RegisterTimeEventGlobal(double t);

// ceil((a - start) / interval) + 1: number (from 1) of the first instant at or after a.
double NextSampleIndex(double a, double start, double interval);

// The smallest sample counter n >= counter whose instant start + (n - 1) x interval lies
// after limit (interval > 0).
double sampleCounterAfter(double counter, double limit, double start, double interval);

// The relation time >= te. Registers te while it lies ahead; on a change of *state sets
// *eventFlag2 and, with setEventFlag, *eventFlag. Returns 0.
int TimeEventRelation(double te, int unused, InstanceData* record, double t, double scale, int32_t* eventFlag,
                      int32_t* eventFlag2, int logFlag, int setEventFlag, int32_t* state);

// sample(start, interval) at slot i of the record (counters i, i + 1): 1 when an instant
// fires in the first pass of an event iteration, else 0.
int SampleEvent(InstanceData* record, double t, double start, double interval, int slot, int initCall, int evaluate);
// As SampleEvent, firing only every e-th instant, shifted by d instants.
int SampleEventShifted(InstanceData* record, double t, double start, double interval, int d, int e, int slot,
                       int initCall, int evaluate);

// simplified x (1 - lambda) + actual x lambda with the record's homotopy lambda; marks the
// record as using homotopy. NULL: the record bound to the thread.
double HomotopyBlend(double actual, double simplified, InstanceData* record = nullptr);

// Mode 0: the clock in milliseconds, also stored in *start; otherwise the seconds since *start.
double ElapsedTime(double* start, int mode);
// First call: the clock in milliseconds; later calls: the seconds since the first call.
double ElapsedTimeSinceFirstCall();

// value when 1 <= value <= maxEnumValue; otherwise a failed assertion with text.
int EnumCheck(int value, int maxEnumValue, const char* text);

// iterationActive of the record bound to the thread (the default record when none is).
int EventIterationActive();

// The resources folder of the default instance.
const char* DefaultResourcesDirectory();
