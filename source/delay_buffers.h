// Delay buffers of the model runtime: a process-wide table of rings of (abscissa, value)
// points, kept in increasing abscissa order, with insertion at either end and reads by linear
// interpolation. A buffer is named by its number (a double, as generated code holds it).
//
// Mode 1 inserts at the left end (abscissa s, value in0) and reads the right end (s + 1);
// mode 0 inserts at the right end (abscissa s + 1, value in1) and reads the left end (s).
#pragma once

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
