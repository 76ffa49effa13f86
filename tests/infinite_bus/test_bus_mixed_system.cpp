// The mixed system of the load of the infinite-bus model without noise, run on an initialised
// instance: a load-voltage crossing that switches the load's region, the Booleans held outside
// event iteration and while the FMI layer evaluates a Jacobian, a load characteristic that
// switches back and forth (shorter attempts, the pass limit), failed solves, and the start of the
// output section.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bus_simulation_system.h"
#include "bus_initialised.h"

namespace {
using namespace infinite_bus;

TEST(BusMixedSystem, CrossingInEventIterationSwitchesTheLoadRegion) {
    InitialisedBus bus;
    ASSERT_TRUE(bus.ready);
    InstanceData* R = bus.R;
    ASSERT_GT(bus.initialVoltage, 0.7);
    ASSERT_EQ(bus.discrete()[0], 0.0);
    bus.scaleLoad(10.0);
    R->iterationActive = 1;

    ASSERT_TRUE(solveLoadMixedSystem(bus.body()));
    EXPECT_EQ(R->modelData.solverFailureCode, 0);
    EXPECT_LT(bus.W()[201], 0.7);
    EXPECT_GT(bus.W()[201], 0.5);
    EXPECT_EQ(bus.discrete()[0], 1.0);
    EXPECT_EQ(bus.discrete()[1], 0.0);
    EXPECT_NE(R->relationState[2], 0);
    EXPECT_LT(bus.largestResidual(), 1e-8);
    // The change reaches the driver and the log.
    EXPECT_EQ(R->eventDetected, 1);
    EXPECT_EQ(R->relationChanged, 1);
    EXPECT_TRUE(bus.loggedContaining("  Variable discreteexpr_0. = 1 at time 0"));
    EXPECT_FALSE(bus.loggedContaining("discreteexpr_1."));
    EXPECT_EQ(bus.loggedLines("Shorter attempt for mixed equation system"), 0);
    // The loop's previous values hold the solution.
    EXPECT_EQ(R->workArea[bus_simulation::kPreviousSolution + 13], bus.W()[201]);
}

struct HeldCase {
    const char* name;
    int iterationActive;
    int hostJacobian;
};

// Outside event iteration the relation keeps its Boolean; during a Jacobian evaluation of the FMI
// layer the relation changes but the loop does not take it over. Either way the network is solved
// with the old region and nothing is logged.
TEST(BusMixedSystem, BooleansHeldOutsideEventIterationAndDuringHostJacobians) {
    const HeldCase cases[] = {{"continuous-time evaluation", 0, 0}, {"host Jacobian", 1, 1}};
    for (const HeldCase& c : cases) {
        InitialisedBus bus;
        ASSERT_TRUE(bus.ready);
        InstanceData* R = bus.R;
        bus.scaleLoad(10.0);
        R->iterationActive = c.iterationActive;
        bus.intInfo()[3] = c.hostJacobian;
        ASSERT_TRUE(solveLoadMixedSystem(bus.body())) << c.name;
        EXPECT_EQ(R->modelData.solverFailureCode, 0) << c.name;
        EXPECT_LT(bus.W()[201], 0.7) << c.name;
        EXPECT_EQ(bus.discrete()[0], 0.0) << c.name;
        EXPECT_EQ(R->relationState[2] != 0, c.iterationActive != 0) << c.name;
        EXPECT_LT(bus.model()->z[2], 0.0) << c.name << ": the indicator shows the crossing";
        EXPECT_FALSE(bus.loggedContaining("discreteexpr_0.")) << c.name;
        bus.intInfo()[3] = 0;
    }
}

// A region that switches back: every pass after the first cuts the step back to just beyond the
// crossing, until the pass limit ends the loop. The relation changes have asked the driver for
// another event pass, so the limit is no error.
TEST(BusMixedSystem, SwitchingBackShortensTheStepUntilThePassLimit) {
    InitialisedBus bus;
    ASSERT_TRUE(bus.ready);
    InstanceData* R = bus.R;
    bus.makeLoadSwitchBack();
    R->iterationActive = 1;
    ASSERT_TRUE(solveLoadMixedSystem(bus.body()));
    EXPECT_GE(bus.loggedLines("Shorter attempt for mixed equation system"), 1);
    EXPECT_EQ(bus.loggedLines("Fix point iteration did not converge at time :"), 1);
    // The first cut: just beyond the crossing of 0.7 between the first two solutions (from the
    // crossing values the relation logged), the minimum advance 0.001 further.
    std::vector<double> crossings;
    double firstFraction = NAN;
    for (const std::string& line : bus.unit.host.messages()) {
        const size_t at = line.find("(variableLoad.v)-(0.7) = ");
        if (at != std::string::npos) crossings.push_back(strtod(line.c_str() + at + 25, nullptr));
        const std::string title = "Shorter attempt for mixed equation system ";
        if (isnan(firstFraction) && line.compare(0, title.size(), title) == 0)
            firstFraction = strtod(line.c_str() + title.size(), nullptr);
    }
    ASSERT_GE(crossings.size(), 2u);
    ASSERT_LT(crossings[0], 0.0);
    ASSERT_GT(crossings[1], 0.0);
    const double r = crossings[0] / (crossings[0] - crossings[1]);
    EXPECT_NEAR(firstFraction, r + 0.001, 1e-5);
    EXPECT_EQ(R->eventDetected, 1);
    EXPECT_EQ(R->modelData.solverFailureCode, 0);
}

// The same at the initialisation call, where relation changes do not request event passes: the
// pass limit is a failure. Without option 0x2 nothing is logged.
TEST(BusMixedSystem, PassLimitWithoutEventRequestFails) {
    InitialisedBus bus;
    ASSERT_TRUE(bus.ready);
    InstanceData* R = bus.R;
    bus.makeLoadSwitchBack();
    R->iterationActive = 1;
    R->initialCall = 1;
    bus.intInfo()[1] = 0;
    ASSERT_TRUE(solveLoadMixedSystem(bus.body()));
    EXPECT_EQ(R->eventDetected, 0);
    EXPECT_EQ(R->modelData.solverFailureCode, 1);
    EXPECT_FALSE(bus.loggedContaining("Fix point iteration did not converge"));
    EXPECT_FALSE(bus.loggedContaining("Shorter attempt"));
}

struct FailedSolveCase {
    const char* name;
    int iterationActive;
    bool outputSectionGoesOn;
    int QiErr;
};

// A solve that fails with no change of the Booleans: in event iteration the model asks for
// another event pass and the section goes on; otherwise the output section ends with the
// solver's code.
TEST(BusMixedSystem, FailedSolveWithoutBooleanChange) {
    const FailedSolveCase cases[] = {{"event iteration", 1, true, 0}, {"continuous time", 0, false, 1}};
    for (const FailedSolveCase& c : cases) {
        InitialisedBus bus;
        ASSERT_TRUE(bus.ready);
        InstanceData* R = bus.R;
        bus.intInfo()[1] = 0x400;  // quiet solver
        bus.W()[266] = NAN;        // the machine's stator currents have no finite residual
        R->iterationActive = c.iterationActive;
        EXPECT_EQ(outputSection(bus.body()), c.outputSectionGoesOn) << c.name;
        EXPECT_EQ(bus.QiErr, c.QiErr) << c.name;
        EXPECT_EQ(R->modelData.solverFailureCode, c.QiErr) << c.name;
        EXPECT_EQ(R->keepParameterChanged, c.iterationActive) << c.name;
        EXPECT_EQ(R->eventDetected, c.iterationActive) << c.name;
    }
}

// A model error in the first residual evaluation of a solve (the load voltage's root of a NaN
// guess) is handed to the solver as a failed start: reported, the error code cleared, the stored
// time stamps invalidated while the integrator keeps them.
TEST(BusMixedSystem, ModelErrorAtTheFirstEvaluation) {
    InitialisedBus bus;
    ASSERT_TRUE(bus.ready);
    InstanceData* R = bus.R;
    R->iterationActive = 0;
    R->storedValues[10] = NAN;  // the guess of line_5.n.vr
    bus.intInfo()[4] = 1;
    R->timeStamps[kStampPreviousStored] = -1e33;
    ASSERT_TRUE(bus_simulation::solveSimulationSystem(bus.body()));
    EXPECT_TRUE(bus.loggedContaining("sqrt (line_5.n.vr^2+line_5.n.vi^2)"));
    // At the start, and at the evaluation after the failed solve (whose point is still the start).
    EXPECT_EQ(bus.loggedLines("First evaluation failed for non-linear solver."), 2);
    EXPECT_GE(bus.loggedLines("Non-linear solver will attempt to handle this problem."), 1);
    EXPECT_EQ(R->errorCode, 0);
    EXPECT_EQ(R->timeStamps[kStampStored], -1e40);
    EXPECT_EQ(R->timeStamps[kStampOther], -1e40);
    EXPECT_NE(R->modelData.solverFailureCode, 0) << "the solver cannot start from a failed point";
}

// At the time of the initialisation the output section takes the Booleans from the relations
// before the loop; later the loop itself takes over a relation that differs, as a change (logged,
// and solved once more).
TEST(BusMixedSystem, OutputSectionStartsTheBooleansAtTheInitialTime) {
    struct {
        double time;
        bool changeLogged;
    } const cases[] = {{0.0, false}, {1.0, true}};
    for (const auto& c : cases) {
        InitialisedBus bus;
        ASSERT_TRUE(bus.ready);
        InstanceData* R = bus.R;
        R->modelTime = c.time;
        R->iterationActive = 0;
        R->relationState[2] = 1;  // as left by an earlier event iteration
        ASSERT_TRUE(outputSection(bus.body()));
        EXPECT_EQ(bus.discrete()[0], 1.0) << "time " << c.time;
        EXPECT_EQ(bus.loggedContaining("  Variable discreteexpr_0. = 1 at time"), c.changeLogged) << "time " << c.time;
        EXPECT_EQ(bus.Y()[0], bus.X()[2]);
        EXPECT_DOUBLE_EQ(bus.Y()[1], (bus.W()[5] * bus.W()[33] + bus.W()[6] * bus.W()[34]) / bus.W()[266]);
        EXPECT_EQ(bus.W()[199], -bus.W()[133]);
    }
}

}  // namespace
