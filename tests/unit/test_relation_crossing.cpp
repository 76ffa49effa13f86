// The governor's relations with crossing output: one call of relationWithCrossing per row, from
// a given flag word and offsets to the flag word, offsets, event flag, indicators and logged
// lines it leaves. The rows follow the pending bit, the first-pass copies in bits 4 to 6 and
// the growth of the event epsilon.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "event_log.h"
#include "governor/relation_crossing.h"
#include "host_logging.h"
#include "instance_data.h"
#include "runtime_globals.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
constexpr double kEps = 1e-10;
constexpr double kLargeBand = 1e-4;
constexpr uint32_t kLogChanges = 0x2;

// Logged lines go to a bound test instance; event-log rows to a scratch stream.
class RelationCrossing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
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

    UnitInstance unit;
    FILE* eventLog = nullptr;
};

// The relation u > uMax (less 0, negate 0) with crossing value x = u - uMax.
struct Call {
    uint32_t flags;
    double hysteresis;
    double candidate;
    int32_t active;
    double x;
    int initCall;
    int evaluate;
    int indicatorMode;
    uint32_t options;
    int allowGrowth;
    int firstPass;
};

struct Outcome {
    uint32_t flags;
    double hysteresis;
    double candidate;
    int changed;
    double indicator;  // both indicators of the pair
    std::vector<std::string> lines;
};

struct Case {
    const char* label;
    Call in;
    Outcome out;
};

std::string becameTrue(const char* x) { return std::string("Expression u > uMax became true ( (u)-(uMax) = ") + x + " )"; }
std::string becameFalse(const char* x) {
    return std::string("Expression u > uMax became false ( (u)-(uMax) = ") + x + " )";
}
std::string grewTo(const char* eps) { return std::string("Warning: Event epsilon of u > uMax increased to ") + eps + ".\n"; }

const Case kCases[] = {
    // Pending bit (0x4): set while event indicators are computed, never an event by itself.
    {"indicators inside the band hold a change as pending",
     {0x0, 0.0, 0.0, 1, 0.05, 0, 0, 1, kLogChanges, 0, 0},
     {0x5, 0.0, 0.0, 0, 0.1, {}}},
    {"a pending change keeps detection off although the value is far",
     {0x5, 0.0, 0.0, 1, 0.5, 0, 0, 1, kLogChanges, 0, 0},
     {0x5, 0.0, 0.0, 0, 0.1, {}}},
    {"without a pending change a far value re-arms detection",
     {0x1, 0.0, 0.0, 1, 0.5, 0, 0, 1, kLogChanges, 0, 0},
     {0x3, -kEps, -kEps, 0, kEps + 0.5, {}}},
    {"the event iteration takes a pending value inside the band without an event",
     {0x5, 0.0, 0.0, 1, 0.05, 0, 1, 0, kLogChanges, 0, 0},
     {0x1, 0.0, -kEps, 0, 0.1, {}}},
    {"a pending change met far on the other side is an event and re-arms",
     {0x5, 0.0, 0.0, 1, -0.5, 0, 1, 0, kLogChanges, 0, 0},
     {0x2, kEps, kEps, 1, kEps + 0.5, {becameFalse("-0.5")}}},

    // First pass of an event iteration: bits 0 and 1 saved in bits 4 and 5, bit 6 marks them.
    {"the first pass of a fresh relation saves its value and armed bit",
     {0x0, 0.0, 0.0, 0, 0.05, 0, 1, 0, kLogChanges, 0, 1},
     {0x41, -kEps * 1e-6, -kEps, 0, 0.1, {}}},
    {"the initialisation call saves nothing and raises no event",
     {0x0, 0.0, 0.0, 0, 0.5, 1, 1, 0, kLogChanges, 0, 1},
     {0x3, -kEps * 1e-6, -kEps, 0, kEps * 1e-6 + 0.5, {}}},
    {"a later first pass that finds the other value far away confirms the change",
     {0x41, 0.0, 0.0, 1, 0.5, 0, 1, 0, kLogChanges, 0, 1},
     {0x1, 0.0, -kEps, 1, 0.1, {becameTrue("0.5")}}},
    {"a saved armed bit confirms the change inside the band",
     {0x61, 0.0, 0.0, 1, 0.05, 0, 1, 0, kLogChanges, 0, 1},
     {0x1, 0.0, -kEps, 1, 0.1, {becameTrue("0.05")}}},
    {"an unarmed saved value inside the band confirms nothing and stays saved",
     {0x41, 0.0, 0.0, 1, 0.05, 0, 1, 0, kLogChanges, 0, 1},
     {0x41, 0.0, -kEps, 0, 0.1, {}}},
    {"the saved value agreeing with the relation confirms nothing",
     {0x51, 0.0, 0.0, 1, 0.5, 0, 1, 0, kLogChanges, 0, 1},
     {0x51, 0.0, -kEps, 0, 0.1, {}}},
    {"after the first pass the saved bits are dropped unconfirmed",
     {0x41, 0.0, 0.0, 1, 0.5, 0, 1, 0, kLogChanges, 0, 0},
     {0x1, 0.0, -kEps, 0, 0.1, {}}},

    // Event epsilon: a change close to the threshold may widen the offset, up to the large band.
    {"a change near the threshold widens the offset tenfold and warns",
     {0x3, -5e-10, 0.0, 1, -1e-9, 0, 1, 0, kLogChanges, 1, 0},
     {0x2, 10 * 5e-10, kEps, 1, 10 * 5e-10 + 1e-9, {grewTo("5e-09"), becameFalse("-1e-09")}}},
    {"without logging the offset grows silently",
     {0x3, -5e-10, 0.0, 1, -1e-9, 0, 1, 0, 0x0, 1, 0},
     {0x2, 10 * 5e-10, kEps, 1, 10 * 5e-10 + 1e-9, {}}},
    {"before growth is allowed the offset keeps its size",
     {0x3, -5e-10, 0.0, 1, -1e-9, 0, 1, 0, kLogChanges, 0, 0},
     {0x2, 5e-10, kEps, 1, 5e-10 + 1e-9, {becameFalse("-1e-09")}}},
    {"growth stops at the large band",
     {0x3, -5e-5, 0.0, 1, -6e-5, 0, 1, 0, kLogChanges, 1, 0},
     {0x2, kLargeBand, kEps, 1, kLargeBand + 6e-5, {grewTo("0.0001"), becameFalse("-6e-05")}}},
    {"outside the large band the offset keeps its size",
     {0x3, -5e-10, 0.0, 1, -2e-4, 0, 1, 0, kLogChanges, 1, 0},
     {0x2, 5e-10, kEps, 1, 5e-10 + 2e-4, {becameFalse("-0.0002")}}},
    {"an offset that stays at eps is no growth and no warning",
     {0x3, -1e-12, 0.0, 1, -1e-9, 0, 1, 0, kLogChanges, 1, 0},
     {0x2, kEps, kEps, 1, kEps + 1e-9, {becameFalse("-1e-09")}}},
};

TEST_F(RelationCrossing, FlagWordOffsetsEventsAndLinesFollowEachCall) {
    for (const Case& c : kCases) {
        unit.host.clear();
        int32_t flags = static_cast<int32_t>(c.in.flags);
        double h = c.in.hysteresis;
        double candidate = c.in.candidate;
        int32_t active = c.in.active;
        double indicators[2] = {-1.0, -1.0};
        int changed = 0;
        const int value = relationWithCrossing("u > uMax", "(u)-(uMax)", &flags, &h, &candidate, kEps, c.in.x,
                                               indicators, c.in.initCall, c.in.evaluate, c.in.indicatorMode,
                                               c.in.options, &changed, 0, 0, &active, kLargeBand, c.in.allowGrowth,
                                               0.0, c.in.firstPass);
        SCOPED_TRACE(c.label);
        EXPECT_EQ(static_cast<uint32_t>(flags), c.out.flags);
        EXPECT_EQ(value, static_cast<int>(c.out.flags & 0x1));
        EXPECT_DOUBLE_EQ(h, c.out.hysteresis);
        EXPECT_DOUBLE_EQ(candidate, c.out.candidate);
        EXPECT_EQ(changed, c.out.changed);
        EXPECT_EQ(active, 1);
        EXPECT_DOUBLE_EQ(indicators[0], c.out.indicator);
        EXPECT_DOUBLE_EQ(indicators[1], c.out.indicator);
        EXPECT_EQ(unit.host.messages(), c.out.lines);
    }
}

// The model-side routine raises the crossing event flag besides eventDetected, so that the
// evaluation driver reports the converged iteration with its crossing code.
TEST_F(RelationCrossing, AConfirmedChangeRaisesBothEventFlags) {
    InstanceData* R = unit.instance->instanceData;
    R->eventEpsilon = kEps;
    R->iterationActive = 1;
    R->iterationCount = 1;
    R->initialCall = 0;
    R->relationState[1] = 0x61;
    R->crossingActive[1] = 1;
    R->relationCrossing[0] = 0.05;
    R->eventDetected = 0;
    R->crossingEventFlag = 0;
    double Z[2] = {0.0, 0.0};
    EXPECT_EQ(evaluateRelationCrossing(R, "u > uMax", "(u)-(uMax)", Z, 1, 0, 0.0, 0x0, 0, 0), 1);
    EXPECT_EQ(R->eventDetected, 1);
    EXPECT_EQ(R->crossingEventFlag, 1);
    EXPECT_EQ(R->relationState[1], 0x1);

    // The same call in the second pass confirms nothing.
    R->eventDetected = 0;
    R->crossingEventFlag = 0;
    R->iterationCount = 2;
    R->relationState[1] = 0x61;
    evaluateRelationCrossing(R, "u > uMax", "(u)-(uMax)", Z, 1, 0, 0.0, 0x0, 0, 0);
    EXPECT_EQ(R->eventDetected, 0);
    EXPECT_EQ(R->crossingEventFlag, 0);
}
}  // namespace
