// Relations and time events of the infinite-bus model without noise: crossing values, scales and
// event indicators of the three state-event relations, their Booleans inside and outside event
// iteration, the three time events, and the load-step flag that the network loop derives from
// them in a real solve.
#include <gtest/gtest.h>

#include <math.h>

#include "bus_initialised.h"

namespace {
using namespace infinite_bus;
using namespace infinite_bus::bus_simulation;

constexpr double kUntouched = -123.0;

struct CrossingCase {
    int j;             // relation
    double operand;    // W[201] for relations 2 and 3, the time for relation 4
    double crossing;
    double scale;
};

// Crossing value a - b, scale |a| when above 1, indicators crossing minus offset; the relation's
// indicator pair only, never Z[0] and Z[1].
TEST(BusRelations, CrossingScaleAndIndicators) {
    const CrossingCase cases[] = {
        {2, 0.3, 0.3 - 0.7, 1.0},   {2, -1.5, -1.5 - 0.7, 1.5}, {2, 0.7, 0.0, 1.0},
        {3, 1.5, 1.5 - 0.5, 1.5},   {3, -0.2, -0.2 - 0.5, 1.0}, {4, 100.0, 50.0, 100.0},
        {4, 40.0, -10.0, 40.0},     {4, -3.0, -53.0, 3.0},
    };
    for (const CrossingCase& c : cases) {
        BusInstance bus;
        InstanceData* R = bus.record();
        double* Z = bus.model()->z;
        for (int i = 0; i < 8; ++i) Z[i] = kUntouched;
        R->iterationActive = 0;
        R->relationHysteresis[c.j - 1] = 0.25;
        if (c.j == 4) {
            R->modelTime = c.operand;
            loadStepEndRelation(bus.body());
        } else {
            bus.W()[201] = c.operand;
            loadVoltageRelation(bus.body(), c.j);
        }
        EXPECT_DOUBLE_EQ(R->relationCrossing[c.j - 1], c.crossing) << "relation " << c.j << " at " << c.operand;
        EXPECT_EQ(R->relationScale[c.j - 1], c.scale) << "relation " << c.j << " at " << c.operand;
        EXPECT_EQ(R->crossingActive[c.j], 1);
        for (int i = 0; i < 8; ++i) {
            const bool own = i == 2 * c.j - 2 || i == 2 * c.j - 1;
            if (own) {
                EXPECT_DOUBLE_EQ(Z[i], c.crossing - 0.25) << "Z[" << i << "]";
            } else {
                EXPECT_EQ(Z[i], kUntouched) << "Z[" << i << "] written by relation " << c.j;
            }
        }
    }
}

struct BooleanCase {
    const char* name;
    int j;
    double operand;
    int iterationActive;
    bool expected;
};

// The Boolean changes only in event iteration: "variableLoad.v < 0.7", "variableLoad.v < 0.5",
// "time <= 50". A change is announced to the driver and logged.
TEST(BusRelations, BooleansChangeOnlyInEventIteration) {
    const BooleanCase cases[] = {
        {"0.7 below, continuous time", 2, 0.3, 0, false}, {"0.7 below, event", 2, 0.3, 1, true},
        {"0.7 above, event", 2, 0.8, 1, false},           {"0.5 below, event", 3, 0.45, 1, true},
        {"0.5 above, event", 3, 0.55, 1, false},          {"time 40, continuous", 4, 40.0, 0, false},
        {"time 40, event", 4, 40.0, 1, true},             {"time 60, event", 4, 60.0, 1, false},
    };
    for (const BooleanCase& c : cases) {
        BusInstance bus;
        InstanceData* R = bus.record();
        R->eventEpsilon = 1e-10;
        R->iterationActive = c.iterationActive;
        R->initialCall = 0;
        bus.intInfo()[1] = 0x2;
        bool value;
        if (c.j == 4) {
            R->modelTime = c.operand;
            value = loadStepEndRelation(bus.body());
        } else {
            bus.W()[201] = c.operand;
            value = loadVoltageRelation(bus.body(), c.j);
        }
        EXPECT_EQ(value, c.expected) << c.name;
        EXPECT_EQ(R->relationState[c.j] != 0, c.expected) << c.name;
        EXPECT_EQ(R->relationChanged, c.expected ? 1 : 0) << c.name;
        EXPECT_EQ(bus.loggedContaining("became true"), c.expected) << c.name;
    }
}

TEST(BusRelations, RelationTextsInTheChangeLog) {
    BusInstance bus;
    InstanceData* R = bus.record();
    R->iterationActive = 1;
    bus.intInfo()[1] = 0x2;
    bus.W()[201] = 0.3;
    loadVoltageRelation(bus.body(), 2);
    loadVoltageRelation(bus.body(), 3);
    R->modelTime = 20.0;
    loadStepEndRelation(bus.body());
    EXPECT_TRUE(bus.loggedContaining("Expression variableLoad.v < 0.7 became true ( (variableLoad.v)-(0.7) = -0.4 )"));
    EXPECT_TRUE(bus.loggedContaining("Expression variableLoad.v < 0.5 became true ( (variableLoad.v)-(0.5) = -0.2 )"));
    EXPECT_TRUE(bus.loggedContaining("Expression time <= 50 became true ( (time)-(50) = -30 )"));
}

struct TimeEventCase {
    const char* name;
    bool (*event)(const BusBody&);
    int slot;
    int initialCall;
    int iterationActive;
    double time;
    int before;
    int after;
};

// A time event is evaluated at the initialisation call and in event iteration only; it holds from
// its time on (30 for the load step, 1e60 for the lines).
TEST(BusRelations, TimeEvents) {
    const TimeEventCase cases[] = {
        {"load step before 30, initialisation", timeEventC, 2, 1, 0, 0.0, 0, 0},
        {"load step at 30, event", timeEventC, 2, 0, 1, 30.0, 0, 1},
        {"load step at 30, continuous time", timeEventC, 2, 0, 0, 30.0, 0, 0},
        {"load step back before 30, event", timeEventC, 2, 0, 1, 10.0, 1, 0},
        {"lines open, far future", timeEventA, 0, 0, 1, 1e9, 0, 0},
        {"lines close, far future", timeEventB, 1, 0, 1, 1e9, 1, 0},
        {"lines open, held outside events", timeEventA, 0, 0, 0, 1e9, 1, 1},
    };
    for (const TimeEventCase& c : cases) {
        BusInstance bus;
        InstanceData* R = bus.record();
        R->initialCall = c.initialCall;
        R->iterationActive = c.iterationActive;
        R->modelTime = c.time;
        R->modelPhase = 1;
        R->modelData.timeEventStates[c.slot] = c.before;
        EXPECT_EQ(c.event(bus.body()), c.after != 0) << c.name;
        EXPECT_EQ(R->modelData.timeEventStates[c.slot], c.after) << c.name;
        EXPECT_EQ(R->relationChanged, c.before != c.after ? 1 : 0) << c.name;
        EXPECT_EQ(R->eventDetected, c.before != c.after ? 1 : 0) << c.name;
    }
}

TEST(BusRelations, LoadStepEventIsRegisteredAndLogged) {
    BusInstance bus;
    InstanceData* R = bus.record();
    R->initialCall = 1;
    R->modelTime = 0.0;
    double* realInfo = bus.model()->modelRealInfo;
    realInfo[2] = 1e100;
    timeEventC(bus.body());
    EXPECT_EQ(realInfo[2], 30.0) << "the next time event";

    struct {
        int initialCall;
        int options;
        bool logged;
    } const logCases[] = {{0, 0x2, true}, {1, 0x2, false}, {1, 0x6, true}, {0, 0x0, false}};
    for (const auto& c : logCases) {
        bus.unit.host.clear();
        R->modelData.timeEventStates[2] = 0;
        R->initialCall = c.initialCall;
        R->iterationActive = 1;
        R->modelTime = 30.0;
        bus.intInfo()[1] = c.options;
        timeEventC(bus.body());
        EXPECT_EQ(bus.loggedContaining("Time event at time:"), c.logged)
            << "initialCall " << c.initialCall << ", options " << c.options;
    }
}

// The load step of the network loop: on from the time event at 30 while "time <= 50" holds;
// before 30 relation 4 and its indicators are not touched.
TEST(BusRelations, LoadStepFlagInTheNetworkSolve) {
    struct {
        double time;
        double flag;
        bool relationEvaluated;
    } const cases[] = {{20.0, 0.0, false}, {40.0, 1.0, true}, {60.0, 0.0, true}};
    for (const auto& c : cases) {
        InitialisedBus bus;
        ASSERT_TRUE(bus.ready);
        InstanceData* R = bus.R;
        double* Z = bus.model()->z;
        Z[6] = Z[7] = kUntouched;
        R->crossingActive[4] = 0;
        R->iterationActive = 1;
        R->modelTime = c.time;
        ASSERT_TRUE(solveSimulationSystem(bus.body()));
        EXPECT_EQ(R->modelData.solverFailureCode, 0);
        EXPECT_EQ(R->workArea[kLoadStepActive], c.flag) << "time " << c.time;
        EXPECT_EQ(R->crossingActive[4], c.relationEvaluated ? 1 : 0) << "time " << c.time;
        EXPECT_EQ(Z[6] == kUntouched, !c.relationEvaluated) << "time " << c.time;
        EXPECT_LT(bus.largestResidual(), 1e-8);
    }
}

}  // namespace
