// The equation-body frame of the infinite-bus model without noise: which sections run for which
// demand, levelDone, phase word, restart mode, intInfo[10] and homotopy state, the levelDone they
// leave, the first-call block, the end of the initial phase with its homotopy request, the early
// ways out of the chunk and the error hand-back. The frame runs here on recording sections.
#include <gtest/gtest.h>

#include <vector>

#include "bus_sections.h"
#include "bus_test_support.h"
#include "evaluation_driver.h"
#include "model_contract.h"

namespace {
using infinite_bus::BusBody;

// The trace records sections by their numbers in the body's list (bus_equations.cpp); the chunk's
// share of section 10 is kChunk10.
constexpr int kChunk10 = 100;

// State shared between the spy sections and the tests. Spies push onto trace and levelAtEntry, and
// the three flags steer how the chunk, output and derivative spies end. SetUp resets the whole
// object, and run clears only the two vectors.
struct Recorder {
    std::vector<int> trace;
    std::vector<int> levelAtEntry;  // levelDone when a demand section starts
    bool chunkContinues = true;
    bool outputsSucceed = true;
    int errorCodeFromDerivatives = 0;
};
// A global, because kRecordingSections holds plain function pointers that cannot capture a
// fixture.
Recorder recorder;

void record(int section) { recorder.trace.push_back(section); }
void spyParameters(const BusBody&) { record(2); }
void spyHeadInitial(const BusBody&) { record(3); }
void spyStartValues(const BusBody&) { record(6); }
void spyInitialHead(const BusBody&) { record(10); }
// A stopped chunk writes kQiErrHomotopyStart into errorCode and returns false.
// EarlyWaysOutSkipTheRestOfTheChunk expects that code to come back in QiErr with nothing after the
// chunk in the trace.
bool spyInitialChunk(const BusBody& b) {
    record(kChunk10);
    if (!recorder.chunkContinues) b.R->errorCode = kQiErrHomotopyStart;
    return recorder.chunkContinues;
}
void spyFurtherInitial(const BusBody&) { record(12); }
// A failing output solve writes 2 into QiErr itself, not into errorCode, and returns false. That
// pass then ends after section 15 without emptying the function stack.
bool spyOutputs(const BusBody& b) {
    record(15);
    recorder.levelAtEntry.push_back(*b.levelDone);
    if (!recorder.outputsSucceed) *b.QiErr = 2;
    return recorder.outputsSucceed;
}
// A non-zero errorCode does not stop the pass: sections 16 and 17 both run, and the frame hands
// the code back through QiErr.
void spyDerivatives(const BusBody& b) {
    record(16);
    recorder.levelAtEntry.push_back(*b.levelDone);
    if (recorder.errorCodeFromDerivatives != 0) b.R->errorCode = recorder.errorCodeFromDerivatives;
}
void spyAuxiliaries(const BusBody& b) {
    record(17);
    recorder.levelAtEntry.push_back(*b.levelDone);
}

// The order must follow the fields of BodySections: parameters, initial head, start values,
// initial system head, chunk, further initial, outputs, derivatives, auxiliaries.
constexpr infinite_bus::BodySections kRecordingSections = {
    spyParameters, spyHeadInitial, spyStartValues, spyInitialHead, spyInitialChunk,
    spyFurtherInitial, spyOutputs, spyDerivatives, spyAuxiliaries,
};

// The inputs of one pass.
struct Pass {
    // The defaults describe a plain demand-1 pass outside initialisation, with homotopyLambda at
    // 1.0 so that no homotopy step is pending.
    int demand = 1;
    int levelDone = 0;
    int QiErr = 0;
    int initialCall = 0;
    int restartRequest = 0;
    int modelPhase = 0;
    int parameterChanged = 0;
    int iterationActive = 0;
    int intInfo10 = 0;
    int homotopyActive = 0;
    double homotopyLambda = 1.0;
};

class BusFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(bus.model(), nullptr);
        recorder = Recorder();
    }
    // Every pass resets errorCode, reiterateRequest, eventDetected and intInfo[3], [4] and [12],
    // so the outcome of one case cannot leak into the next case in the same fixture.
    void run(const Pass& p) {
        InstanceData* R = bus.record();
        recorder.trace.clear();
        recorder.levelAtEntry.clear();
        bus.demand = p.demand;
        bus.levelDone = p.levelDone;
        bus.QiErr = p.QiErr;
        R->initialCall = p.initialCall;
        R->restartRequest = p.restartRequest;
        R->modelPhase = p.modelPhase;
        R->parameterChanged = p.parameterChanged;
        R->iterationActive = p.iterationActive;
        R->homotopyActive = p.homotopyActive;
        R->homotopyLambda = p.homotopyLambda;
        R->errorCode = 0;
        R->reiterateRequest = 0;
        R->eventDetected = 0;
        bus.intInfo()[10] = p.intInfo10;
        for (int i : {3, 4, 12}) bus.intInfo()[i] = 0;
        // Probes of the frame's own sections.
        bus.W()[196] = -1.0;                                  // first-call block
        R->modelData.guessSnapshot[0] = -1.0;                 // guess snapshots
        R->modelData.discreteExpressions[0] = -1.0;           // section 18
        GetThreadContext()->functionStack = &leftOver;       // emptied by section 19
        // NormalEndEmptiesTheFunctionStack expects this time to appear in
        // timeStamps[kStampStored].
        bus.model()->time = 2.5;
        infinite_bus::runEquationBody(bus.body(), kRecordingSections);
    }
    // 0.7 is the value the first-call block writes into W[196] over the -1.0 probe.
    bool firstCallBlockRan() const { return bus.W()[196] == 0.7; }
    bool snapshotTaken() const { return bus.record()->modelData.guessSnapshot[0] != -1.0; }
    bool section18Ran() const { return bus.record()->modelData.discreteExpressions[0] != -1.0; }
    // Section 19 empties the stack that run seeded with leftOver, so a null pointer means it ran.
    bool section19Ran() const { return GetThreadContext()->functionStack == nullptr; }
    // leftOver belongs to the fixture, and the thread context outlives it, so the pointer must not
    // stay behind.
    void TearDown() override { GetThreadContext()->functionStack = nullptr; }

    BusInstance bus;
    FunctionFrame leftOver{"left over", nullptr};
};

struct FrameCase {
    const char* name;
    Pass pass;
    std::vector<int> sections;
    int levelDoneAfter;
};

// An initialisation call: demand 0, with initialCall, parameterChanged and iterationActive set.
// intInfo10 chooses between the short and the full set of initial sections.
Pass initialisation(int intInfo10) {
    Pass p;
    p.demand = 0;
    p.initialCall = 1;
    p.parameterChanged = 1;
    p.iterationActive = 1;
    p.intInfo10 = intInfo10;
    return p;
}

TEST_F(BusFrame, SectionsRunUnderTheirTests) {
    Pass restart1;
    restart1.restartRequest = 1;
    restart1.iterationActive = 1;
    Pass restart2 = restart1;
    restart2.restartRequest = 2;
    restart2.intInfo10 = 1;
    Pass restart2Phase3 = restart2;
    restart2Phase3.modelPhase = 3;
    Pass derivatives;
    derivatives.demand = 2;
    derivatives.levelDone = 1;
    Pass derivativesDone = derivatives;
    derivativesDone.levelDone = 2;
    Pass indicators;
    indicators.demand = 4;
    indicators.levelDone = 3;
    // In phase -1 nothing runs even with demand 4, and levelDone stays at its incoming 1.
    Pass phaseMinusOne = indicators;
    phaseMinusOne.modelPhase = -1;
    phaseMinusOne.levelDone = 1;
    Pass auxiliaries;
    auxiliaries.demand = 3;
    auxiliaries.levelDone = 2;
    Pass eventIteration;
    eventIteration.demand = 5;
    eventIteration.levelDone = 3;
    eventIteration.iterationActive = 1;
    Pass terminationRequested;
    terminationRequested.QiErr = kQiErrTerminate;
    Pass otherCode = terminationRequested;
    otherCode.QiErr = 5;
    otherCode.parameterChanged = 1;

    // For example, "derivatives after outputs" comes in with levelDone 1 and demand 2, runs
    // section 16 only and leaves levelDone 2. The same pass with levelDone already 2 runs nothing.
    const FrameCase cases[] = {
        {"initialisation with intInfo[10] set", initialisation(1), {2, 3, 15, 16, 17}, 0},
        {"initialisation", initialisation(0), {2, 3, 6, 10, kChunk10, 12, 15, 16, 17}, 0},
        {"first restart pass", restart1, {3, 15, 16, 17}, 0},
        {"second restart pass", restart2, {3, 6, 10, kChunk10, 12, 15, 16, 17}, 0},
        {"second restart pass in phase 3", restart2Phase3, {10, kChunk10, 12, 15, 16, 17}, 3},
        {"derivatives after outputs", derivatives, {16}, 2},
        {"derivatives already done", derivativesDone, {}, 2},
        {"auxiliaries after derivatives", auxiliaries, {17}, 3},
        {"demand 4", indicators, {15, 16, 17}, 3},
        {"event iteration", eventIteration, {15, 16, 17}, 3},
        {"phase -1", phaseMinusOne, {}, 1},
        {"termination requested by the model", terminationRequested, {15}, 1},
        {"another QiErr: the head only", otherCode, {2}, 0},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.pass);
        EXPECT_EQ(recorder.trace, c.sections);
        EXPECT_EQ(bus.levelDone, c.levelDoneAfter);
        // Each demand section starts with levelDone at its own level.
        std::vector<int> demandSections;
        // Sections 15, 16 and 17 map to levels 1, 2 and 3. A trace {16} therefore expects
        // levelAtEntry {2}, even though the pass came in with levelDone 1.
        for (int s : recorder.trace)
            if (s >= 15 && s <= 17) demandSections.push_back(s - 14);
        EXPECT_EQ(recorder.levelAtEntry, demandSections);
        // The first-call block needs a restart or initial call and a phase below 3. restart2Phase3
        // runs the initial chunk yet skips the block, and it ends with levelDone 3.
        const bool initialPhase = (c.pass.restartRequest != 0 || c.pass.initialCall == 1) && c.pass.modelPhase < 3;
        EXPECT_EQ(firstCallBlockRan(), initialPhase);
        // Section 19 runs whenever QiErr comes in as 0 or kQiErrTerminate. With 5 only section 2
        // runs, and neither section 18 nor 19 does.
        const bool chunkRuns = c.pass.QiErr == 0 || c.pass.QiErr == kQiErrTerminate;
        EXPECT_EQ(section18Ran(), initialPhase && chunkRuns);
        EXPECT_EQ(section19Ran(), chunkRuns);
        // No case changes QiErr, since none of the spies fails here.
        EXPECT_EQ(bus.QiErr, c.pass.QiErr);
    }
}

// run clears eventDetected before each pass. The 1 after the first pass comes from the
// initialisation tests, and the 0 after the plain pass shows it does not set the flag.
TEST_F(BusFrame, InitialTestsAskForAnotherEventIterationPass) {
    // The initialisation call asks even when the phase word rules its sections out.
    Pass p = initialisation(1);
    p.modelPhase = 3;
    run(p);
    EXPECT_EQ(bus.record()->eventDetected, 1);
    EXPECT_FALSE(firstCallBlockRan());
    Pass q;
    q.demand = 1;
    run(q);
    EXPECT_EQ(bus.record()->eventDetected, 0);
}

// While 0 < lambda < 1, the pass stops after section 12. It returns kQiErrHomotopyStep, keeps
// homotopyActive and initialCall, and skips sections 18 and 19.
TEST_F(BusFrame, HomotopyStepEndsTheInitialPassWithItsRequest) {
    Pass p = initialisation(0);
    p.homotopyActive = 1;
    p.homotopyLambda = 0.5;
    run(p);
    // No parameter section, no start values, no guess snapshot; the pass ends at section 14.
    EXPECT_EQ(recorder.trace, (std::vector<int>{3, 10, kChunk10, 12}));
    EXPECT_FALSE(snapshotTaken());
    EXPECT_EQ(bus.QiErr, kQiErrHomotopyStep);
    EXPECT_EQ(bus.record()->homotopyActive, 1);
    EXPECT_FALSE(section18Ran());
    EXPECT_FALSE(section19Ran());
    EXPECT_EQ(bus.record()->initialCall, 1);

    // At lambda exactly 0 the parameter and start-value sections run too.
    p.homotopyLambda = 0.0;
    run(p);
    EXPECT_EQ(recorder.trace, (std::vector<int>{2, 3, 6, 10, kChunk10, 12}));
    EXPECT_EQ(bus.QiErr, kQiErrHomotopyStep);

    // At lambda 1 the homotopy ends and the demand sections follow.
    p.homotopyLambda = 1.0;
    run(p);
    EXPECT_EQ(recorder.trace, (std::vector<int>{3, 10, kChunk10, 12, 15, 16, 17}));
    EXPECT_EQ(bus.record()->homotopyActive, 0);
    EXPECT_EQ(bus.record()->homotopyLambda, 1.0);
    EXPECT_EQ(bus.QiErr, 0);
}

// With lambda 1 the homotopy ends only in the second restart pass, and the first restart pass
// leaves homotopyActive at 1.
TEST_F(BusFrame, SectionFourteenRunsInTheSecondRestartPassOnly) {
    for (int restart : {1, 2}) {
        Pass p;
        p.restartRequest = restart;
        p.homotopyActive = 1;
        p.homotopyLambda = 1.0;
        run(p);
        EXPECT_EQ(bus.record()->homotopyActive, restart == 2 ? 0 : 1) << restart;
    }
}

// Each of the five switch groups starts with two 1e60 entries and a 1.0. The snapshot copies state
// X[6] into guessSnapshot[22], seen here as 0.25.
TEST_F(BusFrame, FirstCallBlockSetsTheSwitchGroupsAndTakesTheSnapshotOutsideAHomotopy) {
    bus.X()[6] = 0.25;
    run(initialisation(1));
    const double* W = bus.W();
    for (int first : {48, 66, 93, 115, 135}) {
        EXPECT_EQ(W[first], 1e60) << first;
        EXPECT_EQ(W[first + 1], 1e60) << first;
        EXPECT_EQ(W[first + 2], 1.0) << first;
    }
    EXPECT_EQ(W[197], 2.0);
    EXPECT_EQ(W[219], 30.0);
    EXPECT_EQ(W[220], 20.0);
    EXPECT_TRUE(snapshotTaken());
    EXPECT_EQ(bus.record()->modelData.guessSnapshot[22], 0.25);
}

TEST_F(BusFrame, LoadBooleansFollowTheLoadVoltageAtTheInitialPhase) {
    struct Case {
        double v;
        double below07;
        double below05;
    };
    for (Case c : {Case{0.9, 0.0, 0.0}, Case{0.6, 1.0, 0.0}, Case{0.4, 1.0, 1.0}, Case{0.7, 0.0, 0.0}}) {
        bus.W()[201] = c.v;
        run(initialisation(1));
        EXPECT_EQ(bus.record()->modelData.discreteExpressions[0], c.below07) << c.v;
        EXPECT_EQ(bus.record()->modelData.discreteExpressions[1], c.below05) << c.v;
    }
}

TEST_F(BusFrame, EarlyWaysOutSkipTheRestOfTheChunk) {
    // The initial system switches to the global homotopy.
    recorder.chunkContinues = false;
    run(initialisation(0));
    EXPECT_EQ(recorder.trace, (std::vector<int>{2, 3, 6, 10, kChunk10}));
    EXPECT_EQ(bus.QiErr, kQiErrHomotopyStart);
    EXPECT_FALSE(section19Ran());
    // A failed solve of the outputs leaves its code in QiErr.
    recorder.chunkContinues = true;
    recorder.outputsSucceed = false;
    Pass p;
    p.demand = 4;
    run(p);
    EXPECT_EQ(recorder.trace, (std::vector<int>{15}));
    EXPECT_EQ(bus.QiErr, 2);
    EXPECT_FALSE(section19Ran());
}

// The code set by section 16 comes back as QiErr 3, and the pass still ends normally through
// section 19.
TEST_F(BusFrame, ErrorCodeOfASectionIsHandedBack) {
    recorder.errorCodeFromDerivatives = 3;
    Pass p;
    p.demand = 4;
    run(p);
    EXPECT_EQ(recorder.trace, (std::vector<int>{15, 16, 17}));
    EXPECT_EQ(bus.QiErr, 3);
    EXPECT_TRUE(section19Ran());
}

// This pass bypasses run so that reiterateRequest stays 1. With parameterChanged set, only the
// parameter section runs, and the function stack is left alone.
TEST_F(BusFrame, RepeatedPassComputesNothingInTheChunk) {
    InstanceData* R = bus.record();
    recorder.trace.clear();
    bus.demand = 4;
    R->reiterateRequest = 1;
    R->parameterChanged = 1;
    R->modelPhase = 0;
    R->initialCall = 0;
    R->restartRequest = 0;
    R->errorCode = 0;
    GetThreadContext()->functionStack = &leftOver;
    bus.QiErr = 0;
    infinite_bus::runEquationBody(bus.body(), kRecordingSections);
    EXPECT_EQ(recorder.trace, (std::vector<int>{2}));
    EXPECT_FALSE(section19Ran());
}

// The normal end also resets frameWord from 9 to 0.
TEST_F(BusFrame, NormalEndEmptiesTheFunctionStack) {
    ThreadRuntimeContext* context = GetThreadContext();
    context->frameWord = 9;
    bus.record()->timeStamps[kStampStored] = -7.0;
    Pass p;
    run(p);
    EXPECT_EQ(context->functionStack, nullptr);
    EXPECT_EQ(context->frameWord, 0u);
    // The mode-1 left-limit store of the same section, at the pass's time.
    EXPECT_EQ(bus.record()->timeStamps[kStampStored], 2.5);
}
}  // namespace
