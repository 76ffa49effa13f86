// The equation body of the infinite-bus model with noise: the head (modelEquations), the chunk
// caller, the section tests and the helpers the chunks share.
#include <math.h>

#include "messages.h"
#include "model_contract.h"
#include "noise_model.h"
#include "template.h"
#include "thread_context.h"
#include "time_events.h"

namespace noise_model {
namespace {
constexpr int kOptionEventLog = 0x2;
constexpr int kOptionInitialEventLog = 0x4;

struct RelationTexts {
    const char* relation;
    const char* crossing;
};

// Relations 1 to 3 (index 0 unused).
constexpr RelationTexts kRelations[4] = {
    {nullptr, nullptr},
    {"variableLoad.v < 0.7", "(variableLoad.v)-(0.7)"},
    {"variableLoad.v < 0.5", "(variableLoad.v)-(0.5)"},
    {"time <= 50", "(time)-(50)"},
};
constexpr double kRelationBounds[4] = {0.0, 0.7, 0.5, 50.0};

// |value| when above 1, else 1.0, in the model's order of tests.
double relationScaleOf(double value) {
    if (value > 1.0) return value;
    if (-value > 1.0) return -value;
    return 1.0;
}

// Scale, crossing, evaluation while iterationActive, indicators and crossingActive of relation j.
bool evaluateRelation(const NoiseBody& b, int j, double value, int less, int negate) {
    InstanceData* R = b.R;
    const double crossing = value - kRelationBounds[j];
    R->relationScale[j - 1] = relationScaleOf(value);
    R->relationCrossing[j - 1] = crossing;
    if (R->iterationActive != 0) {
        evaluateModelRelation(R, kRelations[j].relation, kRelations[j].crossing, j, b.intInfo[1], less, negate);
    }
    b.Z[2 * j - 2] = crossing - R->relationHysteresis[j - 1];
    b.Z[2 * j - 1] = b.Z[2 * j - 2];
    R->crossingActive[j] = 1;
    return (R->relationState[j] & 1) != 0;
}

// ------------------------------------------------------------------------------------------
// First-call block
// ------------------------------------------------------------------------------------------
constexpr int kLineSwitchTriples[5] = {50, 68, 95, 117, 137};
constexpr int kZeroedAtFirstCall[14] = {9, 10, 19, 20, 31, 32, 84, 85, 110, 111, 154, 155, 166, 167};

void firstCallBlock(const NoiseBody& b) {
    double* W = b.W;
    *b.levelDone = 0;
    W[250] = 1.0;
    W[251] = 3.0;
    W[255] = 3.0;
    W[266] = 3.0;
    for (int first : kLineSwitchTriples) {
        W[first] = 1e60;
        W[first + 1] = 1e60;
        W[first + 2] = 1.0;
    }
    W[218] = 0.7;
    W[219] = 2.0;
    W[239] = 30.0;
    W[240] = 20.0;
    for (int i : kZeroedAtFirstCall) W[i] = 0.0;
    if (b.R->homotopyActive == 0) saveRestoreGuessesFrom(b, 1);
}
}  // namespace

bool chunkGuard(const NoiseBody& b) { return b.R->reiterateRequest == 0 && (*b.QiErr == 0 || *b.QiErr == -999); }

// ------------------------------------------------------------------------------------------
// Section tests
// ------------------------------------------------------------------------------------------
bool initialTest(const NoiseBody& b) {
    InstanceData* R = b.R;
    bool due;
    if (R->restartRequest != 0) {
        due = R->modelPhase <= 2;
    } else {
        if (R->initialCall == 1) R->eventDetected = 1;
        due = R->initialCall == 1 && R->modelPhase < 3;
    }
    R->sectionActive = due ? 1 : 0;
    return due;
}

bool initialLambdaZeroTest(const NoiseBody& b) {
    const bool due = initialTest(b) && !(b.R->homotopyActive != 0 && b.R->homotopyLambda != 0.0);
    b.R->sectionActive = due ? 1 : 0;
    return due;
}

// A NaN lambda counts as positive.
bool initialLambdaNotPositiveTest(const NoiseBody& b) {
    const bool due = initialTest(b) && !(b.R->homotopyActive != 0 && !(b.R->homotopyLambda <= 0.0));
    b.R->sectionActive = due ? 1 : 0;
    return due;
}

bool startTest(const NoiseBody& b) {
    InstanceData* R = b.R;
    bool due;
    if (R->restartRequest != 0) {
        due = R->restartRequest == 2;
    } else {
        due = R->initialCall == 1 && b.intInfo[10] == 0;
        if (due) R->eventDetected = 1;
    }
    R->sectionActive = due ? 1 : 0;
    return due;
}

bool startLambdaNotPositiveTest(const NoiseBody& b) {
    const bool due = startTest(b) && !(b.R->homotopyActive != 0 && b.R->homotopyLambda > 0.0) && b.R->modelPhase < 3;
    b.R->sectionActive = due ? 1 : 0;
    return due;
}

bool parametersTest(const NoiseBody& b) {
    InstanceData* R = b.R;
    const bool due = R->parameterChanged != 0 && (R->homotopyActive == 0 || R->homotopyLambda == 0.0);
    R->sectionActive = due ? 1 : 0;
    return due;
}

bool startSectionTest(const NoiseBody& b) {
    InstanceData* R = b.R;
    bool due;
    if (R->restartRequest != 0) {
        due = R->restartRequest == 2;
    } else {
        due = R->initialCall == 1;
        if (due) R->eventDetected = 1;
    }
    R->sectionActive = due ? 1 : 0;
    return due;
}

bool levelTest(const NoiseBody& b, int k) {
    InstanceData* R = b.R;
    const bool due =
        ((*b.demand >= k && *b.levelDone < k) || R->iterationActive != 0 || *b.demand == 4) && R->modelPhase != -1;
    R->sectionActive = due ? 1 : 0;
    return due;
}

// ------------------------------------------------------------------------------------------
// Calls
// ------------------------------------------------------------------------------------------
void beginFunctionCall(const char* callText) {
    ThreadRuntimeContext* context = ResetCallStack();
    context->callTextFrame.name = callText;
    context->callTextFrame.next = nullptr;
    context->functionStack = &context->callTextFrame;
    context->frameWord = 0;
}

void endFunctionCall() {
    ThreadRuntimeContext* context = ResetCallStack();
    context->callTextFrame.name = nullptr;
}

void storeLeftLimitsFrom(const NoiseBody& b, int mode) {
    const int flag = b.R->inlineIntegration != 0 && b.intInfo[4] != 0 && *b.demand == 4 ? 1 : 0;
    storeLeftLimits(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                    b.stringValues, b.R, mode, flag);
}

void saveRestoreGuessesFrom(const NoiseBody& b, int flag) {
    saveRestoreGuesses(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                       b.stringValues, b.R, flag);
}

// ------------------------------------------------------------------------------------------
// Relations and time events
// ------------------------------------------------------------------------------------------
bool timeEventHolds(const NoiseBody& b, double t, int slot) {
    InstanceData* R = b.R;
    int32_t* state = &R->modelData.timeEventStates[slot];
    if (R->initialCall != 0 || R->iterationActive != 0) {
        const int options = b.intInfo[1];
        const int logFlag =
            (options & kOptionEventLog) != 0 && (R->initialCall == 0 || (options & kOptionInitialEventLog) != 0) ? 1
                                                                                                                  : 0;
        TimeEventRelation(t, 0, R, R->modelTime, b.realInfo[3], &R->eventDetected, &R->relationChanged, logFlag,
                          R->modelPhase, state);
    }
    return *state != 0;
}

bool loadVoltageRelation(const NoiseBody& b, int j, double v) { return evaluateRelation(b, j, v, 1, 0); }

double lineSwitch(const NoiseBody& b) {
    if (!timeEventHolds(b, 1e60, model_config::kTimeEventLineSwitchOn)) return 0.0;
    return timeEventHolds(b, 1e60, model_config::kTimeEventLineSwitchOff) ? 0.0 : 1.0;
}

double loadStepWindow(const NoiseBody& b) {
    if (!timeEventHolds(b, 30.0, model_config::kTimeEventLoadStep)) return 0.0;
    return evaluateRelation(b, 3, b.R->modelTime, 0, 1) ? 1.0 : 0.0;
}

double constantPowerFactor(const double* DP, double v) {
    return DP[85] + DP[86] * cos(v * DP[88]) + DP[87] * sin(v * DP[88]);
}

double constantCurrentFactor(const double* DP, double v) {
    const double a = -DP[83] * SafePower(v, "variableLoad.v", DP[84], "variableLoad.b2");
    const double e = a < 690.8 ? exp(a) : exp(690.8);
    return DP[83] * DP[84] * SafePower(v, "variableLoad.v", DP[84] - 1.0, "variableLoad.b2-1") * e;
}
}  // namespace noise_model

// ------------------------------------------------------------------------------------------
// Head and chunk caller
// ------------------------------------------------------------------------------------------
namespace {
void modelEquationChunks(const NoiseBody& b) {
    if (noise_model::chunkGuard(b)) {
        noise_model::equationChunk2(b);
        noise_model::equationChunk3(b);
    }
    if (b.R->errorCode != 0) *b.QiErr = b.R->errorCode;
}
}  // namespace

void modelEquations(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP, int* IP,
                    int* LP, double* F, double* Y, double* W, double* Z, double* realInfo, int* intInfo,
                    char** stringValues, InstanceData* record, int* QiErr, int) {
    using namespace noise_model;
    const NoiseBody b{demand, levelDone, time, X,        XD,      U,            DP,     IP,    LP,
                      F,      Y,         W,    Z, realInfo, intInfo, stringValues, record, QiErr};
    record->sectionActive = 1;
    if (initialTest(b)) firstCallBlock(b);
    if (parametersTest(b)) parameterBoundValues(b, true);
    modelEquationChunks(b);
    if (record->errorCode != 0) *QiErr = record->errorCode;
}
