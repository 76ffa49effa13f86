// The xorshift generators, the process-wide impure generator with its lock and session, and
// the automatic seed.
#include "modelica_random.h"

#include <setjmp.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "modelica_utilities.h"
#include "process_lock.h"
#include "thread_context.h"

namespace {
constexpr char kImpureNotInitialized[] = "Function impureRandom not initialized with function initializeImpureRandom";
constexpr char kStateTooLarge[] = "External state vector is too large. Should be %lu.\n";

constexpr size_t kImpureStateWords = 33;  // 16 word pairs and the position
constexpr int kImpurePairs = 16;
constexpr uint64_t kXorshift64starMultiplier = 2685821657736338717ULL;
constexpr uint64_t kXorshift1024starMultiplier = 1181783497276652981ULL;

// ---------------------------------------------------------------------------------------------
// Words and the unit interval
// ---------------------------------------------------------------------------------------------

// The two's-complement reading of an unsigned word, without implementation-defined conversion.
int32_t signedWord(uint32_t v) { return v <= uint32_t(INT32_MAX) ? int32_t(v) : int32_t(v - 0x80000000u) + INT32_MIN; }

int64_t signedWord64(uint64_t v) {
    return v <= uint64_t(INT64_MAX) ? int64_t(v) : int64_t(v - 0x8000000000000000ULL) + INT64_MIN;
}

// words[0] low half, words[1] high half.
uint64_t joinPair(const int32_t* words) { return uint64_t(uint32_t(words[0])) | (uint64_t(uint32_t(words[1])) << 32); }

void splitPair(uint64_t x, int32_t* words) {
    words[0] = signedWord(uint32_t(x & 0xffffffffu));
    words[1] = signedWord(uint32_t(x >> 32));
}

// The int64 conversion rounds to nearest, the product is exact, the sum rounds once.
double unitInterval(uint64_t x) { return double(signedWord64(x)) * 0x1p-64 + 0.5; }

// ---------------------------------------------------------------------------------------------
// The impure generator: one state for the process, one lock, and per thread whether it holds
// the lock and whether a session keeps it.
// ---------------------------------------------------------------------------------------------

struct ImpureState {
    uint64_t s[kImpurePairs];
    uint32_t p;
    int32_t id;  // 0 until the first reseed
};

ProcessLock impureLock;
ImpureState impureState{};
thread_local bool impureLockHeld = false;
thread_local bool impureSessionOpen = false;

void takeImpureLock() {
    if (impureLockHeld) return;
    processLockEnter(&impureLock);
    impureLockHeld = true;
}

// The end of one reseed or draw: the lock goes unless a session keeps it.
void finishImpureAccess() {
    if (!impureSessionOpen) ImpureRandomReleaseLock();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The pure generators
// ---------------------------------------------------------------------------------------------

void ModelicaRandom_xorshift64star(const int32_t* stateIn, int32_t* stateOut, double* y) {
    uint64_t x = joinPair(stateIn);
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    x *= kXorshift64starMultiplier;
    splitPair(x, stateOut);
    *y = unitInterval(x);
}

void ModelicaRandom_xorshift128plus(const int32_t* stateIn, int32_t* stateOut, double* y) {
    uint64_t s1 = joinPair(stateIn);
    const uint64_t s0 = joinPair(stateIn + 2);
    s1 ^= s1 << 23;
    const uint64_t next = (s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26)) + s0;
    splitPair(s0, stateOut);
    splitPair(next, stateOut + 2);
    *y = unitInterval(next);
}

// ---------------------------------------------------------------------------------------------
// The impure generator
// ---------------------------------------------------------------------------------------------

void ModelicaRandom_setInternalState_xorshift1024star(const int32_t* state, size_t nState, int32_t id) {
    takeImpureLock();
    if (nState > kImpureStateWords) {
        ImpureRandomReleaseLock();
        ModelicaFormatError(kStateTooLarge, static_cast<unsigned long>(kImpureStateWords));
    }
    int32_t words[kImpureStateWords] = {};
    for (size_t i = 0; i < nState; ++i) words[i] = state[i];
    for (int i = 0; i < kImpurePairs; ++i) impureState.s[i] = joinPair(words + 2 * i);
    impureState.p = uint32_t(words[kImpureStateWords - 1]);
    impureState.id = id;
    finishImpureAccess();
}

double ModelicaRandom_impureRandom_xorshift1024star(int32_t id) {
    takeImpureLock();
    if (id != impureState.id) {
        ImpureRandomReleaseLock();
        ModelicaError(kImpureNotInitialized);
    }
    ImpureState& g = impureState;
    g.p &= 15u;
    uint64_t s0 = g.s[g.p];
    g.p = (g.p + 1u) & 15u;
    uint64_t s1 = g.s[g.p];
    s1 ^= s1 << 31;
    s1 ^= s1 >> 11;
    s0 ^= s0 >> 30;
    g.s[g.p] = s0 ^ s1;
    const double y = unitInterval(g.s[g.p] * kXorshift1024starMultiplier);
    finishImpureAccess();
    return y;
}

void ImpureRandomReleaseLock() {
    if (!impureLockHeld) return;
    impureLockHeld = false;
    processLockLeave(&impureLock);
}

void ImpureRandomSession(void (*body)(void* argument), void* argument) {
    if (impureSessionOpen) {
        body(argument);
        return;
    }
    ThreadRuntimeContext* const context = GetThreadContext();
    const int32_t outerArmed = context->trapArmed;
    jmp_buf outer;
    memcpy(&outer, &context->jumpBuffer, sizeof(jmp_buf));
    impureSessionOpen = true;
    context->trapArmed = 1;
    if (setjmp(context->jumpBuffer) == 0) {
        body(argument);
        impureSessionOpen = false;
        ImpureRandomReleaseLock();
        memcpy(&context->jumpBuffer, &outer, sizeof(jmp_buf));
        context->trapArmed = outerArmed;
        return;
    }
    // A model error left body: the report has been sent; pass the error on without the lock.
    impureSessionOpen = false;
    ImpureRandomReleaseLock();
    memcpy(&context->jumpBuffer, &outer, sizeof(jmp_buf));
    context->trapArmed = outerArmed;
    if (outerArmed != 0) longjmp(context->jumpBuffer, 1);
}

// ---------------------------------------------------------------------------------------------
// The automatic seed
// ---------------------------------------------------------------------------------------------

int32_t AutomaticSeedFromClock(int32_t milliseconds, int32_t seconds, int32_t minutes, int32_t hours, int64_t pid) {
    const uint32_t seed = 1u + uint32_t(milliseconds) + 1000u * uint32_t(seconds) + 60000u * uint32_t(minutes) +
                          3600000u * uint32_t(hours) + 6007u * uint32_t(uint64_t(pid));
    return signedWord(seed);
}

int32_t ModelicaRandom_automaticGlobalSeed(double) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    return AutomaticSeedFromClock(int32_t(now.tv_nsec / 1000000), local.tm_sec, local.tm_min, local.tm_hour,
                                  int64_t(getpid()));
}
