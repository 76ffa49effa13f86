// Relations with event hysteresis: the operator table, the hysteresis offsets and event
// indicators as a crossing value moves across its threshold and back, the event flags, and
// the change and growth messages.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "event_log.h"
#include "host_logging.h"
#include "instance_data.h"
#include "relations.h"
#include "runtime_globals.h"
#include "template.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
constexpr double kEps = 1e-10;

// A bound instance of test model A whose relation 1 is driven the way generated code does.
class Relations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        R = unit.instance->instanceData;
        setEvaluatingInstance(unit.instance);
        BindInstance(R);
        R->eventEpsilon = kEps;
        R->intInfo[1] = 0;
        // Rows of the event log go to a scratch stream, not to a file of the test's folder.
        resetEventLog();
        eventLog = tmpfile();
        runtimeGlobals()->eventLog.stream = eventLog;
    }
    void TearDown() override {
        resetEventLog();
        if (eventLog != nullptr) fclose(eventLog);
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }

    // One evaluation of relation 1 (x > 0 unless told otherwise): crossing value and scale,
    // the relation when the iteration is active, the indicators, and the crossing marked active.
    void evaluate(double x, int less = 0, int negate = 0, const char* text = "x > 0") {
        R->relationCrossing[0] = x;
        R->relationScale[0] = std::max(std::abs(x), 1.0);
        if (R->iterationActive != 0) evaluateModelRelation(R, text, "(x)-(0)", 1, R->intInfo[1], less, negate);
        Z[0] = Z[1] = R->relationCrossing[0] - R->relationHysteresis[0];
        R->crossingActive[1] = 1;
    }
    void startIteration(int pass = 1) {
        R->iterationActive = 1;
        R->iterationCount = pass;
        R->eventDetected = 0;
        R->relationChanged = 0;
    }
    std::vector<std::string> messages() const { return unit.host.messages(); }

    UnitInstance unit;
    InstanceData* R = nullptr;
    FILE* eventLog = nullptr;
    double Z[2] = {0.0, 0.0};
};

TEST_F(Relations, OperatorTableGivesTheTruthValueAtTheInitialCall) {
    struct Case {
        const char* relation;
        int less;
        int negate;
        double x;
        int expected;
    };
    const Case cases[] = {
        {"a > b", 0, 0, 0.5, 1},   {"a > b", 0, 0, 0.0, 0},  {"a > b", 0, 0, -0.5, 0},  {"a < b", 1, 0, -0.5, 1},
        {"a < b", 1, 0, 0.0, 0},   {"a < b", 1, 0, 0.5, 0},  {"a >= b", 1, 1, 0.0, 1},  {"a >= b", 1, 1, 0.5, 1},
        {"a >= b", 1, 1, -0.5, 0}, {"a <= b", 0, 1, 0.0, 1}, {"a <= b", 0, 1, -0.5, 1}, {"a <= b", 0, 1, 0.5, 0},
    };
    for (const Case& c : cases) {
        R->relationState[1] = 1 - c.expected;
        R->crossingActive[1] = 0;
        R->initialCall = 1;
        startIteration();
        evaluate(c.x, c.less, c.negate, c.relation);
        EXPECT_EQ(R->relationState[1], c.expected) << c.relation << " at " << c.x;
        EXPECT_EQ(R->eventDetected, 0) << "no event flag at the initialisation call";
    }
    // Relation numbers outside 1..nrel are ignored.
    R->relationState[1] = 7;
    evaluateModelRelation(R, "x", "x", 0, 0, 0, 0);
    evaluateModelRelation(R, "x", "x", model_config::kRelations + 1, 0, 0, 0);
    EXPECT_EQ(R->relationState[1], 7);
}

TEST_F(Relations, CrossingAndReturnChangeTheRelationOncePerRealCrossing) {
    int changes = 0;
    auto pass = [&](double x, int iteration = 1) {
        startIteration(iteration);
        evaluate(x);
        changes += R->eventDetected;
    };

    // Initialisation far below the threshold: the offset is only 1e-6 eps, away from the side.
    R->initialCall = 1;
    pass(-0.5);
    R->initialCall = 0;
    EXPECT_EQ(R->relationState[1], 0);
    EXPECT_DOUBLE_EQ(R->relationHysteresis[0], 1e-6 * kEps);
    EXPECT_DOUBLE_EQ(R->relationIndicator[0], kEps);
    EXPECT_EQ(changes, 0);

    // Just past the threshold: true, and the indicator's zero moves eps to the other side.
    pass(1e-12);
    EXPECT_EQ(R->relationState[1], 1);
    EXPECT_EQ(R->relationChanged, 1);
    EXPECT_DOUBLE_EQ(R->relationHysteresis[0], -kEps);
    EXPECT_DOUBLE_EQ(R->relationIndicator[0], -kEps);
    EXPECT_DOUBLE_EQ(Z[0], 1e-12 + kEps);
    EXPECT_EQ(changes, 1);

    // The second pass of the same iteration and a dip inside the band change nothing.
    pass(1e-12, 2);
    pass(-0.5 * kEps);
    EXPECT_EQ(R->relationState[1], 1);
    EXPECT_GT(Z[0], 0.0);
    EXPECT_EQ(changes, 1);

    // Back across the band: false, with the zero on the upper side again.
    pass(-2 * kEps);
    EXPECT_EQ(R->relationState[1], 0);
    EXPECT_DOUBLE_EQ(R->relationHysteresis[0], kEps);
    EXPECT_DOUBLE_EQ(Z[0], -3 * kEps);
    EXPECT_EQ(changes, 2);

    // A full swing up and down: one change each.
    pass(0.3);
    pass(0.7);
    pass(-0.4);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(R->relationState[1], 0);
}

TEST_F(Relations, ValueAtTheThresholdSwitchesOnlyBeyondEpsilon) {
    // x = 0 with "x > 0" before the hysteresis is in use: false, offset +eps, indicator -eps.
    startIteration();
    R->crossingActive[1] = 0;
    R->relationScale[0] = 1.0;
    R->relationCrossing[0] = 0.0;
    evaluateModelRelation(R, "x > 0", "(x)-(0)", 1, 0, 0, 0);
    EXPECT_EQ(R->relationState[1], 0);
    EXPECT_DOUBLE_EQ(R->relationHysteresis[0], kEps);
    R->crossingActive[1] = 1;

    evaluate(0.5 * kEps);
    EXPECT_EQ(R->relationState[1], 0);
    EXPECT_LT(Z[0], 0.0);
    evaluate(1.5 * kEps);
    EXPECT_EQ(R->relationState[1], 1);
    EXPECT_EQ(R->eventDetected, 1);
}

TEST_F(Relations, EventFlagsOnlyOutsideTheInitialisationCallAndSecondFlagOptional) {
    int32_t state = 0;
    double h = 0.0;
    double candidate = 0.0;
    int32_t flag = 0;
    int32_t flag2 = 0;
    relationWithHysteresis("x > 0", "(x)-(0)", &state, &h, &candidate, kEps, 0.5, 1, 0, &flag, &flag2, 0, 0, 0, 1e-4,
                           0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(flag2, 0);
    relationWithHysteresis("x > 0", "(x)-(0)", &state, &h, &candidate, kEps, -0.5, 0, 0, &flag, nullptr, 0, 0, 0, 1e-4,
                           0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(flag2, 0);
    EXPECT_DOUBLE_EQ(h, 1e-6 * kEps);
}

TEST_F(Relations, ChangeTextIsLoggedByTheOptionBits) {
    struct Case {
        uint32_t options;
        int initCall;
        int hysteresisActive;
        int32_t stateBefore;
        bool logged;
    };
    const Case cases[] = {
        {0x2, 0, 1, 0, true}, {0x0, 0, 1, 0, false}, {0x2, 1, 0, 0, false},
        {0x6, 1, 0, 0, true}, {0x6, 1, 1, 1, false}, {0x6, 1, 1, 0, true},
    };
    for (const Case& c : cases) {
        unit.host.clear();
        int32_t state = c.stateBefore;
        double h = 0.0;
        double candidate = 0.0;
        int32_t flag = 0;
        relationWithHysteresis("y.v > 0.7", "(y.v)-(0.7)", &state, &h, &candidate, kEps, 0.25, c.initCall, c.options,
                               &flag, nullptr, 0, 0, c.hysteresisActive, 1e-4, 0);
        const std::vector<std::string> expected =
            c.logged ? std::vector<std::string>{"Expression y.v > 0.7 became true ( (y.v)-(0.7) = 0.25 )"}
                     : std::vector<std::string>{};
        EXPECT_EQ(messages(), expected) << "options " << c.options << " initial " << c.initCall;
        EXPECT_EQ(state, 1);
    }
}

TEST_F(Relations, GrowthWarningOnlyWithLoggingAndOnlyWhenTheBandGrew) {
    struct Case {
        uint32_t options;
        double hysteresis;
        int allowGrowth;
        double x;
        bool warned;
        double newOffset;  // magnitude after the change
    };
    const Case cases[] = {
        {0x2, 5e-10, 1, 1e-9, true, 5e-9},    // grows to 10 |h|
        {0x0, 5e-10, 1, 1e-9, false, 5e-9},   // grows silently without logging
        {0x2, 1e-11, 1, 1e-9, false, kEps},   // 10 |h| below eps: no growth
        {0x2, 5e-10, 0, 1e-9, false, 5e-10},  // not yet allowed: keeps |h|
        {0x2, 5e-10, 1, 2e-4, false, 5e-10},  // outside the large band
        {0x2, 5e-5, 1, 1e-9, true, 1e-4},     // capped at the large band
    };
    for (const Case& c : cases) {
        unit.host.clear();
        int32_t state = 0;
        double h = c.hysteresis;
        double candidate = 0.0;
        int32_t flag = 0;
        // x far enough above h that the relation turns true; the offset then points down.
        const double x = c.x + c.hysteresis;
        relationWithHysteresis("x > 0", "(x)-(0)", &state, &h, &candidate, kEps, x, 0, c.options, &flag, nullptr, 0, 0,
                               1, 1e-4, c.allowGrowth);
        EXPECT_EQ(state, 1);
        EXPECT_DOUBLE_EQ(h, -c.newOffset) << "case h " << c.hysteresis;
        std::vector<std::string> lines = messages();
        bool warned = false;
        for (const std::string& line : lines) warned = warned || line.rfind("Warning: Event epsilon of x > 0", 0) == 0;
        EXPECT_EQ(warned, c.warned) << "case h " << c.hysteresis << " options " << c.options;
        if (c.warned) {
            char expected[128];
            snprintf(expected, sizeof(expected), "Warning: Event epsilon of x > 0 increased to %g.\n", c.newOffset);
            EXPECT_EQ(lines.front(), expected);
            EXPECT_EQ(lines.size(), 2u) << "the warning, then the change";
        }
    }
}

TEST_F(Relations, LoggedChangeWritesAnEventLogRowWithoutNewlines) {
    R->intInfo[1] = 0x2;
    writeEventLog(3, 0.0, 0, nullptr, 0);
    int32_t state = 0;
    double h = 0.0;
    double candidate = 0.0;
    int32_t flag = 0;
    relationWithHysteresis("a >\nb", "(a)-(b)", &state, &h, &candidate, kEps, 1.0, 0, 0x2, &flag, nullptr, 0, 0, 0,
                           1e-4, 0);
    fflush(eventLog);
    rewind(eventLog);
    char buffer[512] = {};
    size_t n = fread(buffer, 1, sizeof(buffer) - 1, eventLog);
    EXPECT_EQ(std::string(buffer, n),
              "Event iteration details;;;;Time;Type(s) logged in kvlog;Iteration failed\n"
              "Iteration;Event type;Expression;Result\n\n"
              "3;4;a >b;true\n");
}
}  // namespace
