// Our own layer in place of the random-number C code of the Modelica Standard Library: the
// five facilities that the noise model's Modelica functions call, with the library's names and
// bit-level results.
//
// State words are 32-bit Integers; two consecutive words form one 64-bit word, the first word
// holding the low half. A 64-bit word x maps to the unit interval as
// (double)(int64_t)x * 2^-64 + 0.5.
//
// The impure generator is one process-wide xorshift1024* state under one lock. Its errors are
// raised through ModelicaError and ModelicaFormatError (model errors that never return), always
// after the lock has been released.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// xorshift64*. In: stateIn[2]. Out: stateOut[2] (the new state), *y in the unit interval.
void ModelicaRandom_xorshift64star(const int32_t* stateIn, int32_t* stateOut, double* y);

// xorshift128+ as the Modelica library has it: of the word pairs s1 = stateIn[0..1] and
// s0 = stateIn[2..3], the new pair 0 is s0 and the new pair 1 is
// (t ^ s0 ^ (t >> 17) ^ (s0 >> 26)) + s0 with t = s1 ^ (s1 << 23); *y maps the new pair 1.
void ModelicaRandom_xorshift128plus(const int32_t* stateIn, int32_t* stateOut, double* y);

// In: nState words (16 word pairs, then the position), the id. Stores them as the process-wide
// xorshift1024* state under its lock; more than 33 words is an error (fewer are taken as given,
// the missing words as 0).
void ModelicaRandom_setInternalState_xorshift1024star(const int32_t* state, size_t nState, int32_t id);

// In: id. Out: the next number of the process-wide state, which advances under its lock. An id
// other than the one stored is an error.
double ModelicaRandom_impureRandom_xorshift1024star(int32_t id);

// Out: a seed from the local clock time (milliseconds to hours) and the process id. The
// argument is not read.
int32_t ModelicaRandom_automaticGlobalSeed(double dummy);

}  // extern "C"

// 1 + ms + 1000*sec + 60000*min + 3600000*hour + 6007*pid, in 32-bit unsigned arithmetic (it
// wraps for large process ids) and read back as a two's-complement Integer.
int32_t AutomaticSeedFromClock(int32_t milliseconds, int32_t seconds, int32_t minutes, int32_t hours, int64_t pid);

// Runs body(argument) as one exclusive session on the impure generator: the first reseed or draw
// inside it takes the generator's lock, and the session keeps it until body returns, so that a
// reseed and the draws after it see no other thread's reseed or draw in between. The session
// runs under a trap of its own: a model error inside body releases the lock and then goes on to
// the thread's trap (with no trap armed outside, the session returns). A session opened inside
// a session is part of it.
void ImpureRandomSession(void (*body)(void* argument), void* argument);

// Releases the impure generator's lock when this thread holds it (nothing otherwise). Code that
// may raise inside a session calls it first, so that no error is raised with the lock held.
void ImpureRandomReleaseLock();
