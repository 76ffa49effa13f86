// The section tests and store calls of the infinite-bus models (see power_section_tests.h).
#include "power_section_tests.h"

#include "evaluation_driver.h"

namespace power_sections {
bool setActive(const ModelArguments& b, bool due) {
    b.R->sectionActive = due ? 1 : 0;
    return due;
}

bool initialTest(const ModelArguments& b) {
    InstanceData* R = b.R;
    bool first;
    // A pending restart request decides alone and, unlike the initialisation call, does not set
    // eventDetected.
    if (R->restartRequest != 0) {
        first = true;
    } else {
        first = R->initialCall == 1;
        if (first) R->eventDetected = 1;
    }
    // The phase bound holds in both branches, so a phase word of 3 or above rules the section out
    // even on a restart.
    return setActive(b, first && R->modelPhase < 3);
}

bool startTest(const ModelArguments& b) {
    InstanceData* R = b.R;
    bool due;
    if (R->restartRequest != 0) {
        due = R->restartRequest == 2;
    } else {
        due = R->initialCall == 1 && b.intInfo[10] == 0;
        if (due) R->eventDetected = 1;
    }
    return setActive(b, due);
}

bool initialEndTest(const ModelArguments& b) {
    InstanceData* R = b.R;
    bool due;
    if (R->restartRequest != 0) {
        due = R->restartRequest == 2;
    } else {
        due = R->initialCall == 1;
        if (due) R->eventDetected = 1;
    }
    return setActive(b, due);
}

bool parametersTest(const ModelArguments& b) {
    const InstanceData* R = b.R;
    // lambda must equal 0.0 exactly for the section to run during a homotopy.
    return setActive(b, R->parameterChanged != 0 && (R->homotopyActive == 0 || R->homotopyLambda == 0.0));
}

bool levelTest(const ModelArguments& b, int k) {
    const InstanceData* R = b.R;
    const int demand = *b.demand;
    // For k = 2: demand 3 with levelDone 1 runs the section; levelDone 2 does not, unless event
    // iteration is active or demand is 4.
    return setActive(b, ((demand >= k && *b.levelDone < k) || R->iterationActive != 0 || demand == 4) &&
                            R->modelPhase != -1);
}

bool chunkGuard(const ModelArguments& b) {
    return b.R->reiterateRequest == 0 && (*b.QiErr == 0 || *b.QiErr == kQiErrTerminate);
}

int storeFlag(const ModelArguments& b) {
    return b.R->inlineIntegration != 0 && b.intInfo[4] != 0 && *b.demand == 4 ? 1 : 0;
}

void storeLeftLimitsFrom(const ModelArguments& b, int mode, int flag) {
    storeLeftLimits(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                    b.stringValues, b.R, mode, flag);
}

void saveRestoreGuessesFrom(const ModelArguments& b, int flag) {
    saveRestoreGuesses(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                       b.stringValues, b.R, flag);
}

bool endOfInitialPhase(const ModelArguments& b) {
    InstanceData* R = b.R;
    *b.levelDone = 0;
    R->initialCall = 0;
    storeLeftLimitsFrom(b, 2, storeFlag(b));
    // initialCall goes back to 1 after the store, so tests later in this call still see the
    // initialisation call.
    R->initialCall = 1;
    if (R->homotopyActive != 0) {
        if (R->homotopyLambda < 1.0) {
            // An error code already set is kept; kQiErrHomotopyStep is only written over 0.
            if (R->errorCode == 0) R->errorCode = kQiErrHomotopyStep;
            return false;
        }
        R->homotopyActive = 0;
        R->homotopyLambda = 1.0;
    }
    return true;
}
}  // namespace power_sections
