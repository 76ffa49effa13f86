// Modelica.Math.Random: the xorshift64* and xorshift128+ generators, the state filler, the
// automatic seed and the impure generator, each a generated Modelica function over the C layer
// of modelica_random.h.
#include <stdint.h>

#include "array_helpers.h"
#include "array_stacks.h"
#include "integer_array.h"
#include "messages.h"
#include "modelica_function.h"
#include "modelica_random.h"
#include "noise_functions.h"

namespace {
// These are the Modelica paths each function enters as its frame name.
constexpr char kXorshift64starInitialState[] = "Modelica.Math.Random.Generators.Xorshift64star.initialState";
constexpr char kXorshift64starRandom[] = "Modelica.Math.Random.Generators.Xorshift64star.random";
constexpr char kXorshift128plusInitialState[] = "Modelica.Math.Random.Generators.Xorshift128plus.initialState";
constexpr char kXorshift128plusRandom[] = "Modelica.Math.Random.Generators.Xorshift128plus.random";
constexpr char kInitialStateWithXorshift64star[] = "Modelica.Math.Random.Utilities.initialStateWithXorshift64star";
constexpr char kAutomaticGlobalSeed[] = "Modelica.Math.Random.Utilities.automaticGlobalSeed";
constexpr char kInitializeImpureRandom[] = "Modelica.Math.Random.Utilities.initializeImpureRandom";
constexpr char kSetInternalState[] = "Modelica.Math.Random.Utilities.initializeImpureRandom.setInternalState";
constexpr char kImpureRandom[] = "Modelica.Math.Random.Utilities.impureRandom";
constexpr char kImpureRandomInteger[] = "Modelica.Math.Random.Utilities.impureRandomInteger";

// These condition texts are handed to RuntimeAssert when a length check fails.
constexpr char kStateOf2[] = "size(stateIn, 1) == 2";
constexpr char kStateOf4[] = "size(stateIn, 1) == 4";
constexpr char kStateOf33[] = "size(rngState, 1) == 33";

constexpr int32_t kXorshift64starWords = 2;
constexpr int32_t kXorshift128plusWords = 4;
constexpr int32_t kImpureStateWords = 33;
// This local seed replaces a zero one only when both seeds are zero, since an all-zero xorshift
// state stays zero.
constexpr int32_t kZeroSeedSubstitute = 126247697;
// This many draws are discarded after seeding, before initialState returns.
constexpr int kWarmUpDraws = 10;

// size(a, 1) == n. A failed check releases the impure generator's lock (held inside a session)
// before it raises; false tells the caller, which returns without reading a, that no trap was
// armed to unwind to.
bool lengthHolds(IntegerArray a, int32_t n, const char* conditionText) {
    // An array with no dimensions fails the check just as a wrong length does.
    if (a.ndims >= 1 && a.dims[0] == n) return true;
    ImpureRandomReleaseLock();
    RuntimeAssert(0, conditionText, kDimensionCheckMessage);
    return false;
}

// One generator step as a Modelica function: the new state is the result array, kept behind
// the function's mark; a failed length check leaves it all zero.
RandomResult generatorStep(const char* name, IntegerArray stateIn, int32_t words, const char* conditionText,
                           void (*step)(const int32_t*, int32_t*, double*)) {
    // The frame is entered before the mark is taken, and the two are undone in reverse order.
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, name);
    ArrayMark mark = GetMark();
    RandomResult out{0.0, IntegerFillNew(0, 1, words)};
    // Moving the mark past the fresh result keeps it when RestoreMark releases what the step left
    // after it. The caller then holds the result until its own mark is restored.
    GetMarkPlace(&mark.place);
    // step reads the old words from stateIn and writes the new words and the number through the
    // two pointers.
    if (lengthHolds(stateIn, words, conditionText)) step(stateIn.data, out.stateOut.data, &out.result);
    RestoreMark(mark);
    LeaveModelicaFunction(&f);
    return out;
}

// A 1-based slice a[from:from+1] over a's own elements (its dims are a temporary).
IntegerArray pairAt(IntegerArray a, int32_t from) { return IntegerArrayView(a.data + (from - 1), 1, 2); }
}  // namespace

// =============================================================================================
// Modelica.Math.Random.Generators
// =============================================================================================

IntegerArray Modelica_Math_Random_Generators_Xorshift64star_initialState(int32_t localSeed, int32_t globalSeed) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kXorshift64starInitialState);
    ArrayMark mark = GetMark();
    IntegerArray state = IntegerConstruct(1, kXorshift64starWords);
    GetMarkPlace(&mark.place);
    // Only the seed pair (0, 0) is replaced, starting from {126247697, 0}. A pair such as (0, 5)
    // keeps {0, 5}.
    state.data[0] = (localSeed == 0 && globalSeed == 0) ? kZeroSeedSubstitute : localSeed;
    state.data[1] = globalSeed;
    for (int i = 0; i < kWarmUpDraws; ++i) {
        // Each step's new state is copied into state before ReleaseMark drops the step's result.
        IntegerAssign(state, Modelica_Math_Random_Generators_Xorshift64star_random(state).stateOut);
        ReleaseMark();
    }
    RestoreMark(mark);
    LeaveModelicaFunction(&f);
    return state;
}

RandomResult Modelica_Math_Random_Generators_Xorshift64star_random(IntegerArray stateIn) {
    return generatorStep(kXorshift64starRandom, stateIn, kXorshift64starWords, kStateOf2,
                         ModelicaRandom_xorshift64star);
}

// There is no mark here: the four-word result is the one that initialStateWithXorshift64star keeps
// past its own mark.
IntegerArray Modelica_Math_Random_Generators_Xorshift128plus_initialState(int32_t localSeed, int32_t globalSeed) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kXorshift128plusInitialState);
    const IntegerArray state =
        Modelica_Math_Random_Utilities_initialStateWithXorshift64star(localSeed, globalSeed, kXorshift128plusWords);
    LeaveModelicaFunction(&f);
    return state;
}

RandomResult Modelica_Math_Random_Generators_Xorshift128plus_random(IntegerArray stateIn) {
    return generatorStep(kXorshift128plusRandom, stateIn, kXorshift128plusWords, kStateOf4,
                         ModelicaRandom_xorshift128plus);
}

// =============================================================================================
// Modelica.Math.Random.Utilities
// =============================================================================================

IntegerArray Modelica_Math_Random_Utilities_initialStateWithXorshift64star(int32_t localSeed, int32_t globalSeed,
                                                                           int32_t nState) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kInitialStateWithXorshift64star);
    ArrayMark mark = GetMark();
    // The result is zero-filled and kept past the mark; s is scratch.
    IntegerArray state = IntegerFillNew(0, 1, nState);
    GetMarkPlace(&mark.place);
    IntegerArray s = IntegerConstruct(1, kXorshift64starWords);
    GetMarkPlace(nullptr);
    IntegerAssign(s, Modelica_Math_Random_Generators_Xorshift64star_initialState(localSeed, globalSeed));
    ReleaseMark();

    // For nState 1 only the first word is kept.
    if (nState < 2) {
        IntegerSetElement(s.data[0], state, 1);  // state[1]; an empty state is an index error
    } else {
        state.data[0] = s.data[0];
        state.data[1] = s.data[1];
    }
    // Each further pair: the state after one more draw from the pair before it.
    const int32_t pairedEnd = 2 * IntegerFloor(integerDiv(nState, 2));
    for (int32_t i = 3; i <= pairedEnd; i += 2) {
        IntegerAssign(s, Modelica_Math_Random_Generators_Xorshift64star_random(pairAt(state, i - 2)).stateOut);
        ReleaseMark();
        state.data[i - 1] = s.data[0];
        state.data[i] = s.data[1];
    }
    // An odd nState from 3 up takes its last word from a draw on state[nState-2:nState-1]. For 33,
    // pairedEnd is 32, the loop fills state[3..32] in 15 steps and state[33] comes from
    // state[31:32]. The guard leaves out nState 1, whose pair would start before the array.
    if (nState >= 3 && nState % 2 == 1) {
        IntegerAssign(s, Modelica_Math_Random_Generators_Xorshift64star_random(pairAt(state, nState - 2)).stateOut);
        ReleaseMark();
        state.data[nState - 1] = s.data[0];
    }
    // Only state, allocated before the mark was moved, outlives this call.
    RestoreMark(mark);
    LeaveModelicaFunction(&f);
    return state;
}

int32_t Modelica_Math_Random_Utilities_automaticGlobalSeed() {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kAutomaticGlobalSeed);
    const int32_t seed = ModelicaRandom_automaticGlobalSeed(0.0);
    LeaveModelicaFunction(&f);
    return seed;
}

int32_t Modelica_Math_Random_Utilities_initializeImpureRandom(int32_t seed) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kInitializeImpureRandom);
    ArrayMark mark = GetMark();
    IntegerArray rngState = IntegerConstruct(1, kImpureStateWords);
    GetMarkPlace(nullptr);
    // The caller's seed is the global seed. The state is 33 words long, so setInternalState's
    // length check holds on this path.
    IntegerAssign(rngState, Modelica_Math_Random_Utilities_initialStateWithXorshift64star(kImpureRandomId, seed,
                                                                                          kImpureStateWords));
    ReleaseMark();
    Modelica_Math_Random_Utilities_initializeImpureRandom_setInternalState(rngState, kImpureRandomId);
    RestoreMark(mark);
    LeaveModelicaFunction(&f);
    return kImpureRandomId;
}

void Modelica_Math_Random_Utilities_initializeImpureRandom_setInternalState(IntegerArray rngState, int32_t id) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kSetInternalState);
    // A failed check stores nothing.
    if (lengthHolds(rngState, kImpureStateWords, kStateOf33))
        ModelicaRandom_setInternalState_xorshift1024star(rngState.data, size_t(kImpureStateWords), id);
    LeaveModelicaFunction(&f);
}

double Modelica_Math_Random_Utilities_impureRandom(int32_t id) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kImpureRandom);
    const double y = ModelicaRandom_impureRandom_xorshift1024star(id);
    LeaveModelicaFunction(&f);
    return y;
}

int32_t Modelica_Math_Random_Utilities_impureRandomInteger(int32_t id, int32_t imin, int32_t imax) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kImpureRandomInteger);
    // impureRandom runs under its own frame, nested in this one.
    const double r = Modelica_Math_Random_Utilities_impureRandom(id);
    // The two floors are summed in 64 bits: near the ends of the Integer range their 32-bit sum
    // could overflow, and the bounds bring the result back into range.
    int64_t y = int64_t(IntegerFloor(r * imax)) + int64_t(IntegerFloor((1.0 - r) * imin));
    // The clamps keep y within [imin, imax]. With r = 0.25, imin = 1 and imax = 6, floor(1.5) +
    // floor(0.75) gives 1. If imin > imax, the second clamp wins and imax is returned.
    if (y < imin) y = imin;
    if (y > imax) y = imax;
    LeaveModelicaFunction(&f);
    // After the clamps y lies between two int32 bounds, so the narrowing is exact.
    return int32_t(y);
}
