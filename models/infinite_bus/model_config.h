// Constants of the infinite-bus model without noise, Norbek.Source.Brisvale_NoNoise: a
// round-rotor synchronous machine behind a transformer and lines on an infinite bus, with a
// voltage-dependent load and a load step. The 32-bit library of the set.
#pragma once

#include <stdint.h>

namespace model_config {
inline constexpr char kModelIdentifier[] = "Norbek_Source_Brisvale_0ZaZozuv";
inline constexpr char kModelName[] = "Norbek.Source.Brisvale_NoNoise";
inline constexpr char kGuid[] = "{7f5ef284-9af3-4453-9b99-1324a1153b9c}";

inline constexpr int kStates = 8;
inline constexpr int kSecondCount = 24;
inline constexpr int kInputs = 1;
inline constexpr int kOutputs = 2;
inline constexpr int kAuxiliaries = 331;
inline constexpr int kParameters = 114;
inline constexpr int kRelations = 4;
inline constexpr int kStrings = 0;
inline constexpr int kBlockA = 0;
inline constexpr int kBlockB = 0;
inline constexpr int kWorkReals = 2829;
inline constexpr int kStoredLeftLimits = 24;
inline constexpr int kNonlinearSystems = 2;
inline constexpr int kStringSlots = 1;
inline constexpr int kExternalObjectSlots = 0;
inline constexpr int kInitClearedReals = 0;
inline constexpr int kExtraIntegers = 0;
inline constexpr int kExtraReals = 0;
inline constexpr int kProfilingEntries = 0;
inline constexpr int kWorkDimensions[10] = {4, 3, 0, 0, 0, 2829, 2, 2, 0, 24};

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
// Integer work words of the generated code.
inline constexpr int kWorkInts = 94;

// Model-specific words of the instance record, cleared with it on reset.
struct ModelData {
    // Integer work area of the generated code (the solver states of both systems and their flags).
    int32_t workInts[kWorkInts];
    // State words of the three time-event relations A, B, C.
    int32_t timeEventStates[3];
    // The Booleans of "variableLoad.v < 0.7" and "variableLoad.v < 0.5" as the network sees them.
    double discreteExpressions[2];
    // Guess store of the initialisation system: the snapshot of the start guesses and the
    // guesses saved around homotopy steps.
    double guessSnapshot[kInitSystemSize];
    double savedGuesses[kInitSystemSize];
    // A failed solve of a system (the mixed load loop decides what it means).
    int32_t solverFailureCode;
    // The nonlinear solver has shown its list of common causes.
    int32_t solverAdviceShown;
};
}  // namespace model_config
