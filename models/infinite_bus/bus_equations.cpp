// The equation body of the infinite-bus model without noise: the head (modelEquations), the chunk
// caller and the body chunk, with the section tests that switch every section on or off, the
// first-call block, the end of the initial phase and the calls of the two stores.
//
// The body runs nineteen sections in a fixed order, numbered in the comments of runHead (1 to 10)
// and runChunk (11 to 19): 1 the first-call block, 2 the parameter-bound values, 3 the head's
// initial values, 6 the start values, 7 the guess snapshot, 8 the first left-limit store, 10 the
// initial equations (begun in the head, continued in the chunk), 12 the further initial
// equations, 14 the end of the initial phase, 15 to 17 the demand sections D(1) to D(3), 18 the
// load's two Booleans, 19 the closing left-limit store; 4, 5, 9, 11 and 13 only reset levelDone.
#include "bus_sections.h"
#include "model_contract.h"
#include "power_section_tests.h"
#include "thread_context.h"

namespace infinite_bus {
namespace {
// ---------------------------------------------------------------------------------------------
// Section tests (shared with the model with noise) and the calls of the stores
// ---------------------------------------------------------------------------------------------
using power_sections::chunkGuard;
using power_sections::initialEndTest;
using power_sections::initialTest;
using power_sections::levelTest;
using power_sections::parametersTest;
using power_sections::setActive;
using power_sections::startTest;
using power_sections::storeFlag;
using power_sections::storeLeftLimitsFrom;

// H: no homotopy step with lambda above 0 is under way.
bool homotopyTest(const BusBody& b) { return b.R->homotopyActive == 0 || !(b.R->homotopyLambda > 0.0); }

void handBackError(const BusBody& b) {
    if (b.R->errorCode != 0) *b.QiErr = b.R->errorCode;
}

void takeGuessSnapshot(const BusBody& b) {
    if (b.R->homotopyActive != 0) return;
    power_sections::saveRestoreGuessesFrom(b, 1);
}

// ---------------------------------------------------------------------------------------------
// The first-call block (section 1)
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
// The load's two Booleans as the mixed system sees them (section 18)
// ---------------------------------------------------------------------------------------------
void initialDiscreteExpressions(const BusBody& b) {
    const double v = b.W[201];
    b.R->modelData.discreteExpressions[0] = v < 0.7 ? 1.0 : 0.0;
    b.R->modelData.discreteExpressions[1] = v < 0.5 ? 1.0 : 0.0;
}

// The sections of the chunk in order; returns at once on an early way out.
void runChunk(const BusBody& b, const BodySections& s) {
    InstanceData* R = b.R;
    // The initial equations (section 10), resumed when the head left them open.
    if (R->sectionActive != 0 && !s.initialEquationsChunk(b)) return;
    if (initialTest(b)) *b.levelDone = 0;  // 11
    if (startTest(b)) {  // 12
        *b.levelDone = 0;
        s.furtherInitialEquations(b);
    }
    if (initialTest(b)) *b.levelDone = 0;  // 13
    if (initialEndTest(b) && !power_sections::endOfInitialPhase(b)) return;  // 14
    if (levelTest(b, 1)) {  // 15
        *b.levelDone = 1;
        if (!s.outputSection(b)) return;
    }
    if (levelTest(b, 2)) {  // 16
        *b.levelDone = 2;
        s.derivativeSection(b);
    }
    if (levelTest(b, 3)) {  // 17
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
    if (setActive(b, startTest(b) && homotopyTest(b) && R->modelPhase < 3)) {  // 6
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
    if (startTest(b)) {  // 10, continued in the chunk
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
