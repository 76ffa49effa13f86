// The Modelica functions of the noise model, as generated code has them: the random-number
// generators and seed utilities, the inverse error function, and the model-support functions.
//
// Each Modelica function is named after its Modelica path (dots as underscores) and runs under a
// frame with that path on the thread's function-name stack. Array arguments and results are
// records on the calling thread's stacks: a result outlives the call (it stays until the
// caller's mark is restored), everything else the function takes is released when it returns.
// A wrong input length, a zero divisor or an argument outside a function's domain is a model
// error that unwinds to the thread's trap.
//
// The atan3 and saturation functions, shared with the model without noise, are in
// shared_power_functions.h.
#pragma once

#include <stdint.h>

#include "array_record.h"

// The message of every failed input-length check.
inline constexpr char kDimensionCheckMessage[] = "Dimension check of input to function failed";

// The id that initializeImpureRandom stores and returns, also its local seed.
inline constexpr int32_t kImpureRandomId = 715827883;

// A number and a new state, the outputs of one generator step.
struct RandomResult {
    double result;
    IntegerArray stateOut;
};

// ---------------------------------------------------------------------------------------------
// Modelica.Math.Random.Generators
// ---------------------------------------------------------------------------------------------

// In: local and global seed. Out: state[2], {localSeed, globalSeed} ({126247697, 0} for two zero
// seeds) advanced by 10 discarded draws.
IntegerArray Modelica_Math_Random_Generators_Xorshift64star_initialState(int32_t localSeed, int32_t globalSeed);
// In: stateIn, of length 2. Out: one xorshift64* draw and the new state[2].
RandomResult Modelica_Math_Random_Generators_Xorshift64star_random(IntegerArray stateIn);

// In: local and global seed. Out: state[4] from initialStateWithXorshift64star.
IntegerArray Modelica_Math_Random_Generators_Xorshift128plus_initialState(int32_t localSeed, int32_t globalSeed);
// In: stateIn, of length 4. Out: one xorshift128+ draw and the new state[4].
RandomResult Modelica_Math_Random_Generators_Xorshift128plus_random(IntegerArray stateIn);

// ---------------------------------------------------------------------------------------------
// Modelica.Math.Random.Utilities
// ---------------------------------------------------------------------------------------------

// In: local seed, global seed, length n. Out: state[n]: the seeded xorshift64* state, then each
// further word pair the state after one more xorshift64* draw from the pair before it (an odd
// last word: the first word of one more draw).
IntegerArray Modelica_Math_Random_Utilities_initialStateWithXorshift64star(int32_t localSeed, int32_t globalSeed,
                                                                           int32_t nState);
// Out: a seed from the clock time and the process id.
int32_t Modelica_Math_Random_Utilities_automaticGlobalSeed();
// In: seed. Reseeds the process-wide impure generator. Out: kImpureRandomId.
int32_t Modelica_Math_Random_Utilities_initializeImpureRandom(int32_t seed);
// In: rngState, of length 33, and the id: stored as the process-wide impure state.
void Modelica_Math_Random_Utilities_initializeImpureRandom_setInternalState(IntegerArray rngState, int32_t id);
// In: id. Out: the next number of the impure generator.
double Modelica_Math_Random_Utilities_impureRandom(int32_t id);
// In: id, lower and upper bound. Out: an impure random Integer between the bounds, both
// included.
int32_t Modelica_Math_Random_Utilities_impureRandomInteger(int32_t id, int32_t imin, int32_t imax);

// ---------------------------------------------------------------------------------------------
// Modelica.Math.Special
// ---------------------------------------------------------------------------------------------

// In: u. Out: the inverse error function; 1e60 for u >= 1 and -1e60 for u <= -1.
double Modelica_Math_Special_erfInv(double u);
// In: p in (0, 1) and q = 1 - p. Out: the inverse error function of p.
double Modelica_Math_Special_Internal_erfInvUtil(double p, double q);
// In: coefficients c (ascending powers), x. Out: c[1] + c[2]*x + ... + c[n]*x^(n-1) by Horner.
double Modelica_Math_Special_Internal_polyEval(RealArray c, double x);

// ---------------------------------------------------------------------------------------------
// Model-support functions
// ---------------------------------------------------------------------------------------------

// In: a, b. Out: a/b truncated toward zero, as a double. b is not tested.
double integerDiv(double a, double b);

// x truncated toward zero as an Integer (seeds, ids and state words kept as Reals); NaN and
// values outside the 32-bit range give -2147483648, as IntegerFloor does.
int32_t IntegerTruncate(double x);
