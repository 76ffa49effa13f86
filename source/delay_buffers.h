// Delay buffers of the model runtime: a table of rings of (abscissa, value) points, kept in
// increasing abscissa order, with insertion at either end and reads by linear interpolation.
// A buffer is named by its number (a double, as generated code holds it). Each instance has a
// table of its own, reached through the record bound to the calling thread (the default record
// when none is bound), so instances on different threads never share a buffer.
//
// Mode 1 inserts at the left end (abscissa s, value in0) and reads the right end (s + 1);
// mode 0 inserts at the right end (abscissa s + 1, value in1) and reads the left end (s).
#pragma once

#include <stdint.h>

struct InstanceData;

// One delay buffer: a ring of (abscissa, value) points whose abscissas increase from the
// oldest to the newest point. Both arrays lie in one allocation of 2 x size doubles.
struct DelayRecord {
    double* abscissa;
    double* values;
    double maxDelay;
    int32_t size;
    int32_t oldest;
    int32_t cursor;
    int32_t newest;
};

inline constexpr int kDelayRecords = 2000;

// The delay area: two tables of records with the number of the last record in use (-1 when
// empty), and two counter words that nothing reads.
struct DelayArea {
    DelayRecord records[kDelayRecords];
    int32_t count;
    DelayRecord spareRecords[kDelayRecords];
    int32_t spareCount;
    int32_t counters[2];
};

// Smallest number of slots of a buffer: room for the seeded points and one insertion.
inline constexpr int kMinimumDelaySize = 4;
// Largest number of slots a buffer may ask for.
inline constexpr int kMaximumDelaySize = 1 << 24;

// A new buffer seeded with v0 up to t0; returns its number.
double createDelay(double maxDelay, double size, double t0, double v0);
// A new buffer filled with value v over [b, b + 1]; returns its number.
double createDelayWithHistory(double size, double b, double v);
void storeDelayPoint(double in0, double in1, double s, int mode, double number);
// Reads the buffer at the end opposite to the insertion end; the other output is its input.
void delayValue(double in0, double in1, double s, int mode, double number, double* out0, double* out1);
void delayStoreAndRead(double in0, double in1, double s, int mode, double number, double* out0, double* out1,
                       int store);
// Number of points of a buffer (0 for a number that names no buffer).
int delayPointCount(double number);

// Restarts the delay bookkeeping at an initialisation call.
void resetDelayCounters();
// Releases every delay buffer; the next buffer gets number 0.
void freeDelays();
// freeDelays for a given record (an instance reset frees its own buffers, bound or not).
void freeInstanceDelays(InstanceData* record);
// The delay area of the bound (or default) record; NULL until its first buffer is made and
// again after freeDelays.
DelayArea* delayArea();
