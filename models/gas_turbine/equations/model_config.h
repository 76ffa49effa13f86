// Constants of the gas-turbine plant model, Norbek.Source.Alderon: a gas turbine (air source,
// compressor, combustion chamber, turbine, flue-gas sink, fuel valve with actuator) on a shaft
// that drives a torque-to-power converter.
#pragma once

#include <stdint.h>

namespace model_config {
inline constexpr char kModelIdentifier[] = "Norbek_Source_Alderon";
inline constexpr char kModelName[] = "Norbek.Source.Alderon";
inline constexpr char kGuid[] = "{e00483f6-b379-4649-9e7c-553409c76356}";

inline constexpr int kStates = 11;
inline constexpr int kSecondCount = 7;
inline constexpr int kInputs = 2;
inline constexpr int kOutputs = 1;
inline constexpr int kAuxiliaries = 1117;
inline constexpr int kParameters = 219;
inline constexpr int kRelations = 82;
inline constexpr int kStrings = 0;
inline constexpr int kBlockA = 0;
inline constexpr int kBlockB = 0;
inline constexpr int kWorkReals = 1486;
inline constexpr int kStoredLeftLimits = 23;
inline constexpr int kNonlinearSystems = 13;
inline constexpr int kStringSlots = 32;
inline constexpr int kExternalObjectSlots = 6;
inline constexpr int kInitClearedReals = 0;
inline constexpr int kExtraIntegers = 0;
inline constexpr int kExtraReals = 0;
inline constexpr int kProfilingEntries = 0;
inline constexpr int kWorkDimensions[10] = {82, 0, 0, 0, 0, 1486, 15, 13, 0, 23};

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

// Integer work words of the generated code; iteration variables of the guess store.
inline constexpr int kWorkInts = 324;
inline constexpr int kGuessCount = 15;

// Model-specific words of the instance record, cleared with it on reset.
struct ModelData {
    // Integer work area of the generated code (solver states and flags of the systems).
    int32_t workInts[kWorkInts];
    // Guess store: start guesses and the guesses of the global homotopy.
    double startGuesses[kGuessCount];
    double homotopyGuesses[kGuessCount];
    // The nonlinear solver has shown its list of common causes.
    int32_t solverAdviceShown;
};
}  // namespace model_config
