// The equation body of the infinite-bus model with noise: the head (modelEquations), the chunk
// caller, the section tests and the helpers the chunks share.
#include <math.h>

#include "messages.h"
#include "model_contract.h"
#include "noise_model.h"
#include "power_relations.h"
#include "template.h"
#include "thread_context.h"

namespace noise_model {
namespace {
// Relations 1 to 3 (index 0 unused).
constexpr StateRelation kRelations[4] = {
    {nullptr, nullptr, 0.0, 0, 0},
    {"variableLoad.v < 0.7", "(variableLoad.v)-(0.7)", 0.7, 1, 0},
    {"variableLoad.v < 0.5", "(variableLoad.v)-(0.5)", 0.5, 1, 0},
    {"time <= 50", "(time)-(50)", 50.0, 0, 1},
};

// The relation block of relation j at left operand value. Returns its Boolean.
bool evaluateRelation(const NoiseBody& b, int j, double value) {
    // runRelationBlock updates relationState[j], and bit 0 of that state is the relation's
    // Boolean.
    runRelationBlock(b, j, kRelations[j], value);
    return (b.R->relationState[j] & 1) != 0;
}

// ------------------------------------------------------------------------------------------
// First-call block
// ------------------------------------------------------------------------------------------
constexpr int kLineSwitchTriples[5] = {50, 68, 95, 117, 137};
constexpr int kZeroedAtFirstCall[14] = {9, 10, 19, 20, 31, 32, 84, 85, 110, 111, 154, 155, 166, 167};

// The switch triples set two times to 1e60 and one flag to 1.0, matching the 1e60 events that
// lineSwitch tests.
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
    // As in chunk 2, the guess snapshot is taken only outside the global homotopy.
    if (b.R->homotopyActive == 0) saveRestoreGuessesFrom(b, 1);
}
}  // namespace

// ------------------------------------------------------------------------------------------
// Section tests
// ------------------------------------------------------------------------------------------
using power_sections::setActive;

// Without homotopy this equals initialTest. With homotopy active, it holds only at lambda = 0.
// setActive records the result.
bool initialLambdaZeroTest(const NoiseBody& b) {
    return setActive(b, initialTest(b) && !(b.R->homotopyActive != 0 && b.R->homotopyLambda != 0.0));
}

// A NaN lambda counts as positive.
bool initialLambdaNotPositiveTest(const NoiseBody& b) {
    // With homotopy active and a NaN lambda, !(lambda <= 0) is true, so the test fails, just as
    // for a positive lambda.
    return setActive(b, initialTest(b) && !(b.R->homotopyActive != 0 && !(b.R->homotopyLambda <= 0.0)));
}

// In addition, the model phase must be below 3.
bool startLambdaNotPositiveTest(const NoiseBody& b) {
    return setActive(b, startTest(b) && !(b.R->homotopyActive != 0 && b.R->homotopyLambda > 0.0) &&
                            b.R->modelPhase < 3);
}

// ------------------------------------------------------------------------------------------
// Calls
// ------------------------------------------------------------------------------------------
void beginFunctionCall(const char* callText) {
    // The call text becomes the only frame of the thread's function stack, and endFunctionCall
    // clears its name afterwards.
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
    power_sections::storeLeftLimitsFrom(b, mode, power_sections::storeFlag(b));
}

// ------------------------------------------------------------------------------------------
// Relations and time events
// ------------------------------------------------------------------------------------------
bool timeEventHolds(const NoiseBody& b, double t, int slot) {
    // Each slot keeps its own state in timeEventStates.
    return timeEventState(b, t, 0, &b.R->modelData.timeEventStates[slot]);
}

bool loadVoltageRelation(const NoiseBody& b, int j, double v) { return evaluateRelation(b, j, v); }

// Returns 1.0 only once the on event holds and while the off event does not.
double lineSwitch(const NoiseBody& b) {
    if (!timeEventHolds(b, 1e60, model_config::kTimeEventLineSwitchOn)) return 0.0;
    return timeEventHolds(b, 1e60, model_config::kTimeEventLineSwitchOff) ? 0.0 : 1.0;
}

// Returns 1.0 from the event at 30 while relation 3 (time <= 50) holds, so the window covers 30 to
// 50.
double loadStepWindow(const NoiseBody& b) {
    if (!timeEventHolds(b, 30.0, model_config::kTimeEventLoadStep)) return 0.0;
    return evaluateRelation(b, 3, b.R->modelTime) ? 1.0 : 0.0;
}

double constantPowerFactor(const double* DP, double v) {
    return DP[85] + DP[86] * cos(v * DP[88]) + DP[87] * sin(v * DP[88]);
}

double constantCurrentFactor(const double* DP, double v) {
    const double a = -DP[83] * SafePower(v, "variableLoad.v", DP[84], "variableLoad.b2");
    // The exponent is capped at 690.8, which keeps exp below the largest double.
    const double e = a < 690.8 ? exp(a) : exp(690.8);
    return DP[83] * DP[84] * SafePower(v, "variableLoad.v", DP[84] - 1.0, "variableLoad.b2-1") * e;
}
}  // namespace noise_model

// ------------------------------------------------------------------------------------------
// Head and chunk caller
// ------------------------------------------------------------------------------------------
namespace {
// Chunk 3 runs after chunk 2 because it reads the noise slots and W[199], which chunk 2 writes.
void modelEquationChunks(const NoiseBody& b) {
    if (noise_model::chunkGuard(b)) {
        noise_model::equationChunk2(b);
        noise_model::equationChunk3(b);
    }
    if (b.R->errorCode != 0) *b.QiErr = b.R->errorCode;
}
}  // namespace

// Bundles the raw arrays into one NoiseBody for every section. The last argument is not read.
void modelEquations(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP, int* IP,
                    int* LP, double* F, double* Y, double* W, double* Z, double* realInfo, int* intInfo,
                    char** stringValues, InstanceData* record, int* QiErr, int) {
    using namespace noise_model;
    const NoiseBody b{demand, levelDone, time, X,        XD,      U,            DP,     IP,    LP,
                      F,      Y,         W,    Z, realInfo, intInfo, stringValues, record, QiErr};
    // sectionActive is set before the chunks run, so the parameter and initial sections in chunks
    // 2 and 3 run on this call.
    record->sectionActive = 1;
    if (initialTest(b)) firstCallBlock(b);
    if (parametersTest(b)) parameterBoundValues(b, true);
    modelEquationChunks(b);
    if (record->errorCode != 0) *QiErr = record->errorCode;
}
