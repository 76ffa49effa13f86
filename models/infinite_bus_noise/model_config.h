// Constants of the infinite-bus model with noise, Norbek.Source.Brisvale: a synchronous machine
// on a small network that ends in an infinite bus, a voltage-dependent load with a step change,
// a sine and random-noise injection and a phasor measurement unit.
#pragma once

#include <stdint.h>

namespace model_config {
inline constexpr char kModelIdentifier[] = "Norbek_Source_Brisvale";
inline constexpr char kModelName[] = "Norbek.Source.Brisvale";
inline constexpr char kGuid[] = "{3e9b5c17-a2d4-4f60-8b1e-c7d05a9f2e43}";

inline constexpr int kStates = 10;
inline constexpr int kSecondCount = 24;
inline constexpr int kInputs = 1;
inline constexpr int kOutputs = 2;
inline constexpr int kAuxiliaries = 377;
inline constexpr int kParameters = 141;
inline constexpr int kRelations = 3;
inline constexpr int kStrings = 0;
inline constexpr int kBlockA = 0;
inline constexpr int kBlockB = 0;
inline constexpr int kWorkReals = 2835;
inline constexpr int kStoredLeftLimits = 24;
inline constexpr int kNonlinearSystems = 2;
inline constexpr int kStringSlots = 1;
inline constexpr int kExternalObjectSlots = 0;
inline constexpr int kInitClearedReals = 0;
inline constexpr int kExtraIntegers = 0;
inline constexpr int kExtraReals = 0;
inline constexpr int kProfilingEntries = 0;
inline constexpr int kWorkDimensions[10] = {3, 5, 0, 1, 2, 2835, 8, 2, 4, 24};

inline constexpr bool kHasInstanceData = true;
inline constexpr int kAuxiliarySettingAllowed = 0;
inline constexpr int kBooleanResetCount = 0;
inline constexpr unsigned kBooleanResetReferences[1] = {0};

// Finite-difference Jacobian: no column groups (column by column).
inline constexpr int kColumnGroups[1] = {0};
inline constexpr int kRowTable[1] = {0};
// Threads of the sparse direct solver; 0 selects the dense solver.
inline constexpr int kSparseSolverThreads = 0;

inline constexpr const char* kExternalLibraries[] = {nullptr};

// Sizes of the two algebraic systems: the initialisation system (system 1) and the simulation
// system (system 2).
inline constexpr int kInitSystemSize = 26;
inline constexpr int kSimulationSystemSize = 24;

// The state words of the five time-event relations (time >= t) of the equations.
enum TimeEventSlot : int {
    kTimeEventLineSwitchOn = 0,   // time >= 1e60: a line section opens
    kTimeEventLineSwitchOff = 1,  // time >= 1e60: it closes again
    kTimeEventLoadStep = 2,       // time >= 30: start of the load step
    kTimeEventNoiseStart = 3,     // time >= start of the noise sampling
    kTimeEventSineStart = 4,      // time >= start of the sine injection
    kTimeEventSlots = 5,
};

// Model-specific words of the instance record, cleared with it on reset.
struct ModelData {
    // Noise slots 1..6 (at 0..5): held copies of the normal value and the uniform draw, then the
    // start state of the generator (four words held as Reals).
    double noiseSlots[6];
    // The stored discrete values of the load: relations 1 and 2 as the network equations see them.
    double discreteValues[2];
    // Guesses of the initialisation system, places 1..26: saved start guesses, and the guesses
    // of the homotopy continuation.
    double guessesSaved[kInitSystemSize + 1];
    double guessesContinuation[kInitSystemSize + 1];
    // Previous values of the four noise-generator state words.
    double heldNoiseWords[4];
    // The two when-clauses of the noise sampling: armed and armed-next words.
    int32_t whenArmed[2];
    int32_t whenArmedNext[2];
    int32_t timeEventStates[kTimeEventSlots];
    // A failed solve of the simulation system inside the mixed load loop.
    int32_t mixedFailure;
    // The nonlinear solver has shown its list of common causes.
    int32_t solverAdviceGiven;
    // Per system: the solver's integer work area (n + 20), the kept-x flag and the system's copy
    // of initializationCount.
    int32_t initIntegerWork[kInitSystemSize + 20];
    int32_t initKeptX;
    int32_t initCountCopy;
    int32_t simulationIntegerWork[kSimulationSystemSize + 20];
    int32_t simulationKeptX;
    int32_t simulationCountCopy;
};
}  // namespace model_config
