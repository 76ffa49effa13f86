// Time events and sample events: merging into the next-time-event word, the relation
// time >= te, sample(start, interval) through an event sequence and a large time jump, the
// template's sample operator, and the small built-ins.
#include <gtest/gtest.h>
#include <math.h>

#include <chrono>
#include <string>
#include <vector>

#include "host_logging.h"
#include "instance_data.h"
#include "runtime_trap.h"
#include "template.h"
#include "thread_context.h"
#include "time_events.h"
#include "unit_instance.h"

namespace {
// Marks "no time event pending" in the next-time-event word, realInfo[2]; the layout test shows a
// fresh instance's nextSampleTime starting at the same value.
constexpr double kNone = 1e100;

// Each test gets a fresh unit whose record is made current both as the evaluating instance and
// through BindInstance. realInfo points into the record's own array. The next time event is
// cleared, the time scale in realInfo[3] and the logging bits in intInfo[1] are zeroed, and the
// pass counter is set to 1. TearDown unbinds both.
class TimeEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        R = unit.instance->instanceData;
        setEvaluatingInstance(unit.instance);
        BindInstance(R);
        realInfo = R->realInfo;
        realInfo[2] = kNone;
        realInfo[3] = 0.0;
        R->intInfo[1] = 0;
        R->iterationCount = 1;
        *ErrorCodeRef() = 0;
    }
    void TearDown() override {
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    std::vector<std::string> messages() const { return unit.host.messages(); }

    // One event-iteration call of a model with sample(start, interval) at slot 0: the driver
    // resets the next time event, the model evaluates the sample in each pass and, after the
    // iteration, its left-limit store commits the next counter.
    int sampleEvent(double t, double start, double interval, int initCall = 0) {
        realInfo[2] = kNone;
        R->iterationCount = 1;
        int fired = SampleEvent(R, t, start, interval, 0, initCall, 1);
        // The second pass at the same time must not fire again, so firing depends on
        // iterationCount being 1.
        R->iterationCount = 2;
        int again = SampleEvent(R, t, start, interval, 0, initCall, 1);
        EXPECT_EQ(again, 0) << "a restarted pass never fires (t = " << t << ")";
        R->sampleCounters[0] = R->sampleCounters[1];
        return fired;
    }

    UnitInstance unit;
    InstanceData* R = nullptr;
    double* realInfo = nullptr;
};

// Registration keeps the earliest time. A candidate within the tolerance of the current time
// merges to the later of the two, a candidate further ahead is ignored, an earlier one replaces
// it, and NaN is ignored. Here tol = 6 × 2^-51 ≈ 2.7e-15.
TEST_F(TimeEvents, RegistrationKeepsTheEarliestClusterAndMergesToItsLatestTime) {
    const double tol = 3.0 * ldexp(1.0, -51) * 2.0;  // at t = 2 with time scale 0
    struct Case {
        std::vector<double> registered;
        double expected;
    };
    const Case cases[] = {
        {{2.0}, 2.0},
        {{2.0, 2.0}, 2.0},
        {{2.0, 2.0 + 0.5 * tol}, 2.0 + 0.5 * tol},  // within the tolerance: the later one
        {{2.0 + 0.5 * tol, 2.0}, 2.0 + 0.5 * tol},  // in either order
        {{2.0, 2.0 + 3.0 * tol}, 2.0},              // later than the next event: ignored
        {{2.0, 1.5}, 1.5},                          // an earlier candidate takes over
        {{2.0, NAN}, 2.0},
    };
    for (const Case& c : cases) {
        realInfo[2] = kNone;
        for (double t : c.registered) RegisterTimeEvent(t, R);
        EXPECT_EQ(realInfo[2], c.expected) << "first " << c.registered.front();
    }
    // The time scale widens the tolerance.
    realInfo[2] = kNone;
    // With a time scale of 1e6, a gap of 1e-10 is merged, although with scale 0 it would be far
    // beyond the 2.7e-15 tolerance.
    realInfo[3] = 1e6;
    RegisterTimeEvent(2.0, R);
    RegisterTimeEvent(2.0 + 1e-10, R);
    EXPECT_EQ(realInfo[2], 2.0 + 1e-10);
}

// The relation becomes true once t is within the tolerance below te; while false, it registers te
// as the next time event. At t = 1 - 5e-14 the gap exceeds the tolerance of about 4e-14, so the
// relation stays false. At t = 1 - 3e-14 it switches, raises both flags and, with logging bit 0x2,
// logs the time.
TEST_F(TimeEvents, TimeEventRelationSwitchesAtItsToleranceAndBackWithTheFlags) {
    int32_t state = 0;
    int32_t flag = 0;
    int32_t flag2 = 0;
    R->intInfo[1] = 0x2;
    const double te = 1.0;

    TimeEventRelation(te, 0, R, 0.5, 0.0, &flag, &flag2, 1, 1, &state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(realInfo[2], te) << "an event ahead is registered";
    EXPECT_EQ(flag + flag2, 0);

    realInfo[2] = kNone;
    TimeEventRelation(te, 0, R, te - 5e-14, 0.0, &flag, &flag2, 1, 1, &state);  // tol = 4e-14 x |t|
    EXPECT_EQ(state, 0);
    EXPECT_EQ(realInfo[2], te);

    TimeEventRelation(te, 0, R, te - 3e-14, 0.0, &flag, &flag2, 1, 1, &state);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(flag2, 1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("Time event at time: 0.99999999999997", 0), 0u) << messages()[0];

    // Time set back before te: false again, flags raised; without setEventFlag only flag2.
    flag = flag2 = 0;
    realInfo[2] = kNone;
    TimeEventRelation(te, 0, R, 0.25, 0.0, &flag, &flag2, 0, 0, &state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(flag2, 1);
    EXPECT_EQ(realInfo[2], te);

    // Missing words: nothing happens.
    EXPECT_EQ(TimeEventRelation(te, 0, R, 2.0, 0.0, nullptr, &flag2, 0, 1, &state), 0);
    EXPECT_EQ(TimeEventRelation(te, 0, R, 2.0, 0.0, &flag, &flag2, 0, 1, nullptr), 0);
    EXPECT_EQ(state, 0);
}

// For sample(0, 0.1), counter k stands for the instant 0 + (k - 1) × 0.1. Firing at 0 leaves k = 2
// and registers 0.1. The firings at 0.1, 0.2 and 0.3 bring k to 5, while 0.25 fires nothing but
// still registers 0.3. At t = 0.3 - 1e-16 the tolerance is 5e-14 × 0.3 = 1.5e-14, so 0.3 counts as
// reached.
TEST_F(TimeEvents, SampleFiresAtItsInstantsAndRegistersTheNextOne) {
    EXPECT_EQ(sampleEvent(0.0, 0.0, 0.1, 1), 1) << "the instant at the start";
    EXPECT_EQ(R->sampleCounters[0], 2.0);
    EXPECT_EQ(realInfo[2], 0.1);
    EXPECT_EQ(R->sampleFlags[1], 1);

    realInfo[2] = kNone;
    EXPECT_EQ(SampleEvent(R, 0.05, 0.0, 0.1, 0, 0, 0), 0) << "not evaluated outside events";

    EXPECT_EQ(sampleEvent(0.1, 0.0, 0.1), 1);
    EXPECT_DOUBLE_EQ(realInfo[2], 0.2);
    EXPECT_EQ(sampleEvent(0.2, 0.0, 0.1), 1);
    EXPECT_EQ(sampleEvent(0.25, 0.0, 0.1), 0) << "between instants";
    EXPECT_DOUBLE_EQ(realInfo[2], 0.30000000000000004);
    // Within 5e-14 x (|t| + scale) of the instant counts as reached.
    EXPECT_EQ(sampleEvent(0.3 - 1e-16, 0.0, 0.1), 1);
    EXPECT_DOUBLE_EQ(realInfo[2], 0.4);
    EXPECT_EQ(R->sampleCounters[0], 5.0);
}

// From k = 2, a jump to t = 1000.05 fires once and sets k = 10002. That gives the instant 10001 ×
// 0.1 = 1000.1, the first one past t. With interval 1e-3 and t = 1e12 there are about 1e15
// instants to pass, so the one-second limit proves k is computed directly rather than stepped. The
// final checks hold for a tolerance of 5e-14 × 1e12 = 0.05.
TEST_F(TimeEvents, SampleAfterATimeJumpFiresOnceAndComputesTheNextInstantDirectly) {
    EXPECT_EQ(sampleEvent(0.0, 0.0, 0.1, 1), 1);
    EXPECT_EQ(sampleEvent(1000.05, 0.0, 0.1), 1);
    EXPECT_EQ(R->sampleCounters[0], 10002.0);
    EXPECT_NEAR(realInfo[2], 1000.1, 1e-9);

    // A jump over 1e15 instants costs no more than one step.
    const double start = 0.5;
    const double interval = 1e-3;
    const double t = 1e12;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(sampleEvent(0.5, start, interval, 1), 1);
    EXPECT_EQ(sampleEvent(t, start, interval), 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 1.0);
    const double k = R->sampleCounters[0];
    const double tol = 5e-14 * (t + realInfo[3]);
    EXPECT_GT(start + (k - 1.0) * interval, t + tol);
    EXPECT_LE(start + (k - 2.0) * interval, t + tol);
    EXPECT_EQ(realInfo[2], start + (k - 1.0) * interval);
}

// A zero, negative or NaN interval raises in all three sample variants, and the report's second
// line names the cause. A period factor of 0 also raises. SampleEvent refuses slot kSampleWords -
// 1; the fixture helper shows it uses the slot and the one after it. instanceSampleEvent refuses
// kSampleWords.
TEST_F(TimeEvents, SampleRefusesANonPositiveIntervalAndBadSlots) {
    for (double interval : {0.0, -0.1, static_cast<double>(NAN)}) {
        unit.host.clear();
        EXPECT_TRUE(raises([&] { SampleEvent(R, 1.0, 0.0, interval, 0, 0, 1); })) << interval;
        const std::vector<std::string> lines = messages();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], "Sample did not have positive sample interval");
        EXPECT_TRUE(raises([&] { SampleEventShifted(R, 1.0, 0.0, interval, 0, 2, 0, 0, 1); })) << interval;
        EXPECT_TRUE(raises([&] { instanceSampleEvent(R, 1.0, 0.0, interval, 0, 0, 1); })) << interval;
    }
    EXPECT_TRUE(raises([&] { SampleEventShifted(R, 1.0, 0.0, 0.1, 0, 0, 0, 0, 1); })) << "period factor 0";
    EXPECT_TRUE(raises([&] { SampleEvent(R, 1.0, 0.0, 0.1, -1, 0, 1); }));
    EXPECT_TRUE(raises([&] { SampleEvent(R, 1.0, 0.0, 0.1, model_layout::kSampleWords - 1, 0, 1); }));
    EXPECT_TRUE(raises([&] { instanceSampleEvent(R, 1.0, 0.0, 0.1, model_layout::kSampleWords, 0, 1); }));
}

// The call with initCall 2 returns 0 without touching the counter or registering an event.
TEST_F(TimeEvents, SampleAtTheSecondInitialCallDoesNothing) {
    R->sampleCounters[0] = 7.0;
    realInfo[2] = kNone;
    EXPECT_EQ(SampleEvent(R, 0.0, 0.0, 0.1, 0, 2, 1), 0);
    EXPECT_EQ(R->sampleCounters[0], 7.0);
    EXPECT_EQ(realInfo[2], kNone);
}

// With bit 0x2, firings after the initial call are logged. The initial firing is logged only when
// 0x4 is set too. The counter is reset to 0 so the second run starts again from the initial call.
TEST_F(TimeEvents, SampleEventIsLoggedWithEventLogging) {
    R->intInfo[1] = 0x2;
    EXPECT_EQ(sampleEvent(0.0, 0.0, 0.1, 1), 1);
    EXPECT_TRUE(messages().empty()) << "at the initial call only with 0x4 as well";
    EXPECT_EQ(sampleEvent(0.1, 0.0, 0.1), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Sample event (sample(0,0.1)) at time: 0.1"});
    unit.host.clear();
    R->intInfo[1] = 0x6;
    R->sampleCounters[0] = 0.0;
    EXPECT_EQ(sampleEvent(0.0, 0.0, 0.25, 1), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Sample event (sample(0,0.25)) at time: 0"});
}

// This helper runs a single pass and then commits the counter, like sampleEvent. Between firings
// the next event stays at the next fired instant: at t = 1 it remains 2.
TEST_F(TimeEvents, ShiftedSampleFiresEveryEthInstant) {
    // e = 2, d = 1: the instants 0, 2, 4, ... of sample(0, 1).
    auto shifted = [&](double t, int initCall = 0) {
        realInfo[2] = kNone;
        R->iterationCount = 1;
        int fired = SampleEventShifted(R, t, 0.0, 1.0, 1, 2, 0, initCall, 1);
        R->sampleCounters[0] = R->sampleCounters[1];
        return fired;
    };
    EXPECT_EQ(shifted(0.0, 1), 1);
    EXPECT_EQ(realInfo[2], 2.0);
    EXPECT_EQ(shifted(1.0), 0);
    EXPECT_EQ(realInfo[2], 2.0);
    EXPECT_EQ(shifted(2.0), 1);
    EXPECT_EQ(realInfo[2], 4.0);
    EXPECT_EQ(shifted(4.0), 1);
    EXPECT_EQ(realInfo[2], 6.0);
}

TEST_F(TimeEvents, TemplateSampleOperatorFiresOncePerInstant) {
    const int index = 2;
    realInfo[2] = kNone;
    EXPECT_EQ(instanceSampleEvent(R, 0.0, 0.0, 0.5, index, 1, 0), 0) << "not checked";
    EXPECT_EQ(R->sampleCounters[index], 1.0);
    EXPECT_EQ(instanceSampleEvent(R, 0.0, 0.0, 0.5, index, 1, 1), 1);
    EXPECT_EQ(R->sampleCounters[index], 2.0);
    EXPECT_EQ(R->sampleFlags[index], 1);
    EXPECT_EQ(realInfo[2], 0.5);
    EXPECT_EQ(instanceSampleEvent(R, 0.25, 0.0, 0.5, index, 0, 1), 0);

    realInfo[2] = kNone;
    R->iterationCount = 2;
    EXPECT_EQ(instanceSampleEvent(R, 0.5, 0.0, 0.5, index, 0, 1), 0) << "restarted pass";
    EXPECT_EQ(realInfo[2], 1.0);

    R->iterationCount = 1;
    realInfo[2] = kNone;
    EXPECT_EQ(instanceSampleEvent(R, 7e9, 0.0, 0.5, index, 0, 1), 1) << "after a time jump";
    EXPECT_EQ(realInfo[2], 7e9 + 0.5);
}

// The result is the 1-based index of the first instant at or after t. Time 0.05 in sample(0, 0.1)
// gives 2 (instant 0.1). Time 2 in sample(1, 0.5) lies on the instants 1, 1.5, 2 and gives 3.
TEST_F(TimeEvents, NextSampleIndexCountsInstantsFromOne) {
    EXPECT_EQ(NextSampleIndex(0.0, 0.0, 0.1), 1.0);
    EXPECT_EQ(NextSampleIndex(0.05, 0.0, 0.1), 2.0);
    EXPECT_EQ(NextSampleIndex(1.0, 1.0, 0.5), 1.0);
    EXPECT_EQ(NextSampleIndex(2.0, 1.0, 0.5), 3.0);
}

// The result is lambda × first + (1 - lambda) × second, so with 0.25 it is 2 + 3 = 5; each call
// sets homotopyUsed. The two-argument form uses the record bound by BindInstance.
TEST_F(TimeEvents, HomotopyBlendUsesTheRecordsLambdaAndMarksIt) {
    R->homotopyLambda = 0.25;
    R->homotopyUsed = 0;
    EXPECT_DOUBLE_EQ(HomotopyBlend(8.0, 4.0, R), 4.0 * 0.75 + 8.0 * 0.25);
    EXPECT_EQ(R->homotopyUsed, 1);
    R->homotopyUsed = 0;
    R->homotopyLambda = 1.0;
    EXPECT_EQ(HomotopyBlend(8.0, 4.0), 8.0) << "the bound record";
    EXPECT_EQ(R->homotopyUsed, 1);
}

// Only values from 1 to the maximum (3) pass and come back unchanged. Values 0, 4 and -2 raise,
// and the second report line holds the message and the failed condition.
TEST_F(TimeEvents, EnumCheckPassesValuesInRangeAndFailsOthers) {
    struct Case {
        int value;
        bool fails;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{3, false}, Case{4, true}, Case{-2, true}}) {
        unit.host.clear();
        int result = -100;
        EXPECT_EQ(raises([&] { result = EnumCheck(c.value, 3, "Colour out of range"); }), c.fails) << c.value;
        if (c.fails) {
            const std::vector<std::string> lines = messages();
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[1],
                      "  Colour out of range\n  Failed condition: toConvert >= 1 && toConvert <= maxEnumValue\n");
        } else {
            EXPECT_EQ(result, c.value);
        }
    }
}

// ElapsedTime with 0 stores the clock reading in start and returns it; with 1 it returns the
// seconds since start, and with a null start it returns 0. The first ElapsedTimeSinceFirstCall
// call sets its reference point. The default resources folder is the same one given for a null
// record.
TEST_F(TimeEvents, SmallBuiltInsReadTheBoundRecordAndTheClock) {
    R->iterationActive = 1;
    EXPECT_EQ(EventIterationActive(), 1);
    R->iterationActive = 0;
    EXPECT_EQ(EventIterationActive(), 0);

    double start = -1.0;
    const double now = ElapsedTime(&start, 0);
    EXPECT_EQ(start, now);
    const double seconds = ElapsedTime(&start, 1);
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 60.0);
    EXPECT_EQ(ElapsedTime(nullptr, 1), 0.0);
    ElapsedTimeSinceFirstCall();
    const double since = ElapsedTimeSinceFirstCall();
    EXPECT_GE(since, 0.0);
    EXPECT_LT(since, 600.0);
    EXPECT_STREQ(DefaultResourcesDirectory(), resourcesDirectory(nullptr));
}
}  // namespace
