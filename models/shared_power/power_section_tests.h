// The section tests of the equation bodies of the infinite-bus models, the calls of the two stores
// with the model-block arguments and the end of the initial phase. Each test stores its result in
// sectionActive.
#pragma once

#include "model_contract.h"

namespace power_sections {
// Stores due in sectionActive and returns it.
bool setActive(const ModelArguments& b, bool due);

// A restart initialisation, or the initialisation call (which asks for another event-iteration
// pass even when the phase word rules the section out); and the phase word below 3.
bool initialTest(const ModelArguments& b);
// The second pass of a restart initialisation, or the initialisation call with intInfo[10] 0.
bool startTest(const ModelArguments& b);
// The end of the initial phase: as startTest, without intInfo[10].
bool initialEndTest(const ModelArguments& b);
// Changed parameters, outside a homotopy step with lambda other than 0.
bool parametersTest(const ModelArguments& b);
// Level k: demand k not yet reached, event iteration, or demand 4; never in phase -1.
bool levelTest(const ModelArguments& b, int k);
// The guard of the chunk caller and of the chunks: no repeated pass asked for, and QiErr 0 or a
// termination requested by the model.
bool chunkGuard(const ModelArguments& b);

// The flag of the mode-1 and mode-2 left-limit stores: inline integration at demand 4 with
// intInfo[4] set.
int storeFlag(const ModelArguments& b);
// storeLeftLimits and saveRestoreGuesses with the model-block arguments.
void storeLeftLimitsFrom(const ModelArguments& b, int mode, int flag);
void saveRestoreGuessesFrom(const ModelArguments& b, int flag);

// The end of the initial phase: the left-limit store of the initialisation (mode 2, as after the
// initialisation call), then the end of a homotopy run: with lambda below 1 another homotopy step
// is asked for through errorCode and false is returned (the chunk ends); at lambda 1 the homotopy
// is switched off.
bool endOfInitialPhase(const ModelArguments& b);
}  // namespace power_sections
