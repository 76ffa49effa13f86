// Constants of the governor model Norbek.Source.Cendrik.
#pragma once

#include <stdint.h>

namespace model_config {
inline constexpr char kModelIdentifier[] = "Norbek_Source_Cendrik";
inline constexpr char kModelName[] = "Norbek.Source.Cendrik";
inline constexpr char kGuid[] = "{8c2f47e1-3b6a-4d95-b0e7-51a9c3d2f68b}";

inline constexpr int kStates = 4;
inline constexpr int kSecondCount = 0;
inline constexpr int kInputs = 2;
inline constexpr int kOutputs = 1;
inline constexpr int kAuxiliaries = 56;
inline constexpr int kParameters = 30;
inline constexpr int kRelations = 10;
inline constexpr int kStrings = 0;
inline constexpr int kBlockA = 0;
inline constexpr int kBlockB = 0;
inline constexpr int kWorkReals = 2;
inline constexpr int kStoredLeftLimits = 1;
inline constexpr int kNonlinearSystems = 0;
inline constexpr int kStringSlots = 1;
inline constexpr int kExternalObjectSlots = 0;
inline constexpr int kInitClearedReals = 0;
inline constexpr int kExtraIntegers = 0;
inline constexpr int kExtraReals = 0;
inline constexpr int kProfilingEntries = 0;
inline constexpr int kWorkDimensions[10] = {10, 0, 0, 0, 0, 2, 0, 0, 0, 1};

inline constexpr bool kHasInstanceData = true;
inline constexpr int kAuxiliarySettingAllowed = 0;
inline constexpr int kBooleanResetCount = 0;
inline constexpr unsigned kBooleanResetReferences[1] = {0};

// Finite-difference Jacobian: two column groups; entry (g, row) names the column of group g
// on which derivative row depends (0: none).
inline constexpr int kColumnGroups[] = {2, 3, 1, 2, 3, 1, 4};
inline constexpr int kRowTable[2 * 4] = {3, 0, 0, 0, 4, 0, 4, 4};
// Threads of the sparse direct solver; 0 selects the dense solver.
inline constexpr int kSparseSolverThreads = 0;

inline constexpr const char* kExternalLibraries[] = {nullptr};

struct ModelData {
    int32_t unused;
};
}  // namespace model_config
