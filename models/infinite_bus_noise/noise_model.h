// Internals of the noise model's equation body shared by its chunks: the section tests, the
// places of the initialisation system in the work area, the framing of Modelica function calls,
// the time-event relations, the load relations and characteristic, and the chunk functions.
#pragma once

#include "model_config.h"
#include "noise_body.h"
#include "power_angles.h"
#include "power_section_tests.h"

namespace noise_model {
// ---------------------------------------------------------------------------------------------
// Work area (element indices)
// ---------------------------------------------------------------------------------------------
inline constexpr int kInverseTpq0 = 0;  // 1 / generator.gENROU.Tpq0
inline constexpr int kInverseTpd0 = 1;  // 1 / generator.gENROU.Tpd0
// The initialisation system ("Tag: initialization.nonlinear[1]").
inline constexpr int kInitJacobian = 2;  // 26 x 26, filled by the solver
inline constexpr int kInitSolverWork = 678;
inline constexpr int kInitSolverWorkLength = 553;
inline constexpr int kInitResidual = 1231;
inline constexpr int kInitIterate = 1257;
inline constexpr int kInitKeptIterate = 1309;
inline constexpr int kInitKeptResidual = 1335;
inline constexpr int kInitIntermediates = 1387;  // 1387 .. 1405


// ---------------------------------------------------------------------------------------------
// Section tests: each stores its result in sectionActive (the common ones are shared with the
// model without noise)
// ---------------------------------------------------------------------------------------------
using power_sections::chunkGuard;
using power_sections::initialEndTest;  // the closing start section
using power_sections::initialTest;
using power_sections::levelTest;       // level k: 1 outputs and relations, 2 derivatives, 3 auxiliaries
using power_sections::parametersTest;
using power_sections::saveRestoreGuessesFrom;
using power_sections::startTest;
bool initialLambdaZeroTest(const NoiseBody& b);
bool initialLambdaNotPositiveTest(const NoiseBody& b);
bool startLambdaNotPositiveTest(const NoiseBody& b);

// ---------------------------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------------------------
// The call text of a Modelica function call: the call stack reset, the text as the only frame.
void beginFunctionCall(const char* callText);
// Resets the call stack after the call.
void endFunctionCall();

// storeLeftLimits with the model-block arguments; flag 1 under inline integration at demand 4.
void storeLeftLimitsFrom(const NoiseBody& b, int mode);

// The time-event relation time >= t on the state word of slot (TimeEventSlot): evaluated when
// initialCall or iterationActive is set; returns the state word.
bool timeEventHolds(const NoiseBody& b, double t, int slot);

// Relation 1 "variableLoad.v < 0.7" or 2 "variableLoad.v < 0.5" at v = W[221]: scale, crossing,
// evaluation while iterationActive, indicators Z[2j-2], Z[2j-1], crossingActive. Returns its
// Boolean.
bool loadVoltageRelation(const NoiseBody& b, int j, double v);
// The line switch (1.0: every line section open) from the two time-event relations at 1e60.
double lineSwitch(const NoiseBody& b);
// The load-step window (1.0 while 30 <= time <= 50): the time-event relation time >= 30 and,
// while it holds, relation 3 "time <= 50".
double loadStepWindow(const NoiseBody& b);
// The load characteristic at v while the selecting Boolean is set: the factor of the
// constant-power share (W[237]) and of the constant-current share (W[238]).
double constantPowerFactor(const double* DP, double v);
double constantCurrentFactor(const double* DP, double v);

// ---------------------------------------------------------------------------------------------
// Body parts
// ---------------------------------------------------------------------------------------------
// The parameter-bound values of the head, in order. withSwitches: the noise switch and the two
// zero-gain flags of the measurement unit are computed at their places in the table (the head);
// without, they are left out (the start section of chunk 2 computes them after the seeds).
void parameterBoundValues(const NoiseBody& b, bool withSwitches);
// The machine constants that complete the parameter section.
void machineConstants(const NoiseBody& b);

void equationChunk2(const NoiseBody& b);
void equationChunk3(const NoiseBody& b);
}  // namespace noise_model
