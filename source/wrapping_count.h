// Counts kept in records that FMU states carry (the parameter-change counter, initialisation and
// iteration totals, nonlinear-system statistics). They go on modulo 2^32: a count at the end of
// its range, after a very long run or in a restored image, wraps instead of overflowing.
#pragma once

#include <stdint.h>

inline int32_t countUp(int32_t count) { return static_cast<int32_t>(static_cast<uint32_t>(count) + 1u); }
inline int32_t countDown(int32_t count) { return static_cast<int32_t>(static_cast<uint32_t>(count) - 1u); }

// The driver's pass count of one event iteration: it only bounds how many passes an iteration
// may take (more than its limit fails), so it stops at the end of its range instead of wrapping
// back to values that would allow billions of passes more. Failed calls in event mode leave it
// growing from call to call.
inline int32_t passCountUp(int32_t count) { return count < INT32_MAX ? count + 1 : count; }
