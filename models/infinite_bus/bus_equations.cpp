// The equation body of the infinite-bus model without noise: the head (modelEquations), the chunk
// caller and the body chunk, with the section tests that switch every section on or off, the
// first-call block, the end of the initial phase and the calls of the two stores.
#include "bus_sections.h"
#include "evaluation_driver.h"
#include "model_contract.h"
#include "thread_context.h"

namespace infinite_bus {
namespace {
// ---------------------------------------------------------------------------------------------
// Section tests: each stores its result in sectionActive
// ---------------------------------------------------------------------------------------------
bool setActive(const BusBody& b, bool due) {
    b.R->sectionActive = due ? 1 : 0;
    return due;
}

// I: a restart initialisation, or the initialisation call (which asks for another event-iteration
// pass even when the phase word rules the section out); and the phase word below 3.
bool initialTest(const BusBody& b) {
    InstanceData* R = b.R;
    bool first;
    if (R->restartRequest != 0) {
        first = true;
    } else {
        first = R->initialCall == 1;
        if (first) R->eventDetected = 1;
    }
    return setActive(b, first && R->modelPhase < 3);
}

// E: the second pass of a restart initialisation, or the initialisation call with intInfo[10] 0.
bool initialEquationTest(const BusBody& b) {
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

// H: no homotopy step with lambda above 0 is under way.
bool homotopyTest(const BusBody& b) { return b.R->homotopyActive == 0 || !(b.R->homotopyLambda > 0.0); }

bool parametersTest(const BusBody& b) {
    const InstanceData* R = b.R;
    return setActive(b, R->parameterChanged != 0 && (R->homotopyActive == 0 || R->homotopyLambda == 0.0));
}

// The end of the initial phase: as E, without intInfo[10].
bool endOfInitialisationTest(const BusBody& b) {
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

// D(k): demand k not yet reached, event iteration, or demand 4; never in phase -1.
bool demandTest(const BusBody& b, int k) {
    const InstanceData* R = b.R;
    const int demand = *b.demand;
    return setActive(b, ((demand >= k && *b.levelDone < k) || R->iterationActive != 0 || demand == 4) &&
                            R->modelPhase != -1);
}

// The guard of the chunk caller and of the chunk: no repeated pass asked for, and QiErr 0 or a
// termination requested by the model.
bool chunkGuard(const BusBody& b) {
    return b.R->reiterateRequest == 0 && (*b.QiErr == 0 || *b.QiErr == kQiErrTerminate);
}

void handBackError(const BusBody& b) {
    if (b.R->errorCode != 0) *b.QiErr = b.R->errorCode;
}

// ---------------------------------------------------------------------------------------------
// Calls of the stores
// ---------------------------------------------------------------------------------------------
// The flag of the mode-1 and mode-2 stores: inline integration at demand 4 with intInfo[4] set.
int storeFlag(const BusBody& b) {
    return b.R->inlineIntegration != 0 && b.intInfo[4] != 0 && *b.demand == 4 ? 1 : 0;
}

void storeLeftLimitsFrom(const BusBody& b, int mode, int flag) {
    storeLeftLimits(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                    b.stringValues, b.R, mode, flag);
}

void takeGuessSnapshot(const BusBody& b) {
    if (b.R->homotopyActive != 0) return;
    saveRestoreGuesses(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                       b.stringValues, b.R, 1);
}

// ---------------------------------------------------------------------------------------------
// Section 1: first-call block
// ---------------------------------------------------------------------------------------------
// The three-value groups (two switching times, one closed flag) of the line sections.
constexpr int kLineSwitchGroups[5] = {48, 66, 93, 115, 135};
constexpr int kZeroedAtFirstCall[14] = {164, 165, 8, 7, 17, 82, 108, 29, 30, 18, 83, 109, 152, 153};

void firstCallBlock(const BusBody& b) {
    double* W = b.W;
    *b.levelDone = 0;
    for (int first : kLineSwitchGroups) {
        W[first] = 1e60;
        W[first + 1] = 1e60;
        W[first + 2] = 1.0;
    }
    W[196] = 0.7;
    W[197] = 2.0;
    W[219] = 30.0;
    W[220] = 20.0;
    for (int i : kZeroedAtFirstCall) W[i] = 0.0;
    takeGuessSnapshot(b);
}

// ---------------------------------------------------------------------------------------------
// Section 14: end of the initial phase. Returns false when the chunk must end (a homotopy step is
// asked for).
// ---------------------------------------------------------------------------------------------
bool endOfInitialisation(const BusBody& b) {
    InstanceData* R = b.R;
    *b.levelDone = 0;
    R->initialCall = 0;
    storeLeftLimitsFrom(b, 2, storeFlag(b));
    R->initialCall = 1;
    if (R->homotopyActive != 0) {
        if (R->homotopyLambda < 1.0) {
            if (R->errorCode == 0) R->errorCode = kQiErrHomotopyStep;
            return false;
        }
        R->homotopyActive = 0;
        R->homotopyLambda = 1.0;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Section 18: the load's two Booleans as the mixed system sees them
// ---------------------------------------------------------------------------------------------
void initialDiscreteExpressions(const BusBody& b) {
    const double v = b.W[201];
    b.R->modelData.discreteExpressions[0] = v < 0.7 ? 1.0 : 0.0;
    b.R->modelData.discreteExpressions[1] = v < 0.5 ? 1.0 : 0.0;
}

// The sections of the chunk in order; returns at once on an early way out.
void runChunk(const BusBody& b, const BodySections& s) {
    InstanceData* R = b.R;
    // Section 10, resumed when the head left it open.
    if (R->sectionActive != 0 && !s.initialEquationsChunk(b)) return;
    if (initialTest(b)) *b.levelDone = 0;  // 11
    if (initialEquationTest(b)) {          // 12
        *b.levelDone = 0;
        s.furtherInitialEquations(b);
    }
    if (initialTest(b)) *b.levelDone = 0;  // 13
    if (endOfInitialisationTest(b) && !endOfInitialisation(b)) return;  // 14
    if (demandTest(b, 1)) {  // 15
        *b.levelDone = 1;
        if (!s.outputSection(b)) return;
    }
    if (demandTest(b, 2)) {  // 16
        *b.levelDone = 2;
        s.derivativeSection(b);
    }
    if (demandTest(b, 3)) {  // 17
        *b.levelDone = 3;
        s.auxiliarySection(b);
    }
    R->sectionActive = 1;
    if (initialTest(b)) {  // 18
        *b.levelDone = 0;
        initialDiscreteExpressions(b);
    }
    R->sectionActive = 1;  // 19
    storeLeftLimitsFrom(b, 1, storeFlag(b));
    ResetCallStack();
}

void equationChunk2(const BusBody& b, const BodySections& s) {
    if (chunkGuard(b)) runChunk(b, s);
    handBackError(b);
}

void modelEquationChunks(const BusBody& b, const BodySections& s) {
    if (chunkGuard(b)) equationChunk2(b, s);
    handBackError(b);
}

// The head's sections 1 to 10.
void runHead(const BusBody& b, const BodySections& s) {
    InstanceData* R = b.R;
    R->sectionActive = 1;
    if (initialTest(b)) firstCallBlock(b);  // 1
    if (parametersTest(b)) s.parameterBoundValues(b);  // 2
    if (initialTest(b)) {  // 3
        *b.levelDone = 0;
        s.headInitialValues(b);
    }
    if (initialTest(b)) *b.levelDone = 0;  // 4
    if (setActive(b, initialTest(b) && homotopyTest(b))) *b.levelDone = 0;  // 5
    if (setActive(b, initialEquationTest(b) && homotopyTest(b) && R->modelPhase < 3)) {  // 6
        *b.levelDone = 0;
        s.startValuesSection(b);
    }
    if (initialTest(b)) {  // 7
        *b.levelDone = 0;
        takeGuessSnapshot(b);
    }
    R->sectionActive = 1;  // 8
    storeLeftLimitsFrom(b, 0, 0);
    if (initialTest(b)) *b.levelDone = 0;  // 9
    if (initialEquationTest(b)) {  // 10, continued in the chunk
        *b.levelDone = 0;
        s.initialEquationsHead(b);
    }
}
}  // namespace

void runEquationBody(const BusBody& b, const BodySections& sections) {
    runHead(b, sections);
    modelEquationChunks(b, sections);
    handBackError(b);
}
}  // namespace infinite_bus

// In: the model block arguments with the instance record. Out: the sections that the demand and
// the record's flags select; a non-zero errorCode handed back in QiErr.
void modelEquations(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP, int* IP,
                    int* LP, double* F, double* Y, double* W, double* Z, double* realInfo, int* intInfo,
                    char** stringValues, InstanceData* record, int* QiErr, int) {
    const infinite_bus::BusBody b{demand, levelDone, time, X,        XD,      U,            DP,     IP,    LP,
                                  F,      Y,         W,    Z, realInfo, intInfo, stringValues, record, QiErr};
    infinite_bus::runEquationBody(b, infinite_bus::kBodySections);
}
