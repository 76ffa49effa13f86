// Loops of a co-simulation step on values that make no progress (fixed steps below the
// resolution of the time, a step event at every integrator step, also after a restart from the
// start of initialisation): the step ends in bounded time with an error that names the time,
// instead of running on without end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fmi_bodies.h"
#include "instance_data.h"
#include "model_instance.h"
#include "unit_instance.h"

namespace {
constexpr char kNoProgress[] = "fmi2DoStep: 100 events in a row without progress in time at t = ";

struct StepOutcome {
    fmi2Status status;
    double seconds;
    bool namedTheTime;
};

// One co-simulation step of 0.01 s from the instance time, timed.
StepOutcome timedStep(UnitInstance& unit) {
    ModelInstance* m = unit.instance;
    const auto start = std::chrono::steady_clock::now();
    const fmi2Status status = fmiDoStep(m, m->time, 0.01, fmi2True);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool named = false;
    for (const std::string& line : unit.host.messages()) named = named || line.rfind(kNoProgress, 0) == 0;
    return StepOutcome{status, seconds, named};
}

void initialise(ModelInstance* m) {
    ASSERT_EQ(fmiSetupExperiment(m, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
}

// Inline integration with a step of 1e-300 would take 1e298 fixed steps, each an event update.
TEST(StepEvents, FixedStepsBelowTheResolutionOfTimeEndTheStepWithAnError) {
    for (const bool afterAStep : {false, true}) {
        UnitInstance unit("fixed", 0, nullptr, fmi2CoSimulation);
        ModelInstance* m = unit.instance;
        initialise(m);
        if (afterAStep) {
            ASSERT_EQ(fmiDoStep(m, 0.0, 0.01, fmi2True), fmi2OK);
        }
        m->intInfo[5] = 1;
        m->realInfo[0] = 1e-300;
        unit.host.clear();
        const StepOutcome outcome = timedStep(unit);
        EXPECT_EQ(outcome.status, fmi2Error) << afterAStep;
        EXPECT_LT(outcome.seconds, 1.0) << afterAStep;
        EXPECT_TRUE(outcome.namedTheTime) << afterAStep;
        EXPECT_EQ(m->instanceState, kStateTerminated) << afterAStep;
        // A reset gives the instance back as it was made: the same run again steps as usual.
        ASSERT_EQ(fmiReset(m), fmi2OK) << afterAStep;
        initialise(m);
        EXPECT_EQ(fmiDoStep(m, 0.0, 0.01, fmi2True), fmi2OK) << afterAStep;
        EXPECT_EQ(fmiDoStep(m, 0.01, 0.01, fmi2True), fmi2OK) << afterAStep;
    }
}

// A record that keeps the step-event request (inline integration set in a library that
// integrates with CVODE): every internal step ends in an event. Set on the running instance, or
// on the start of initialisation that a value set in initialisation mode restarts from. Once
// time stops moving the step ends with an error.
TEST(StepEvents, AStepEventAtEveryIntegratorStepEndsOnceTimeStopsMoving) {
    for (const bool onTheStart : {false, true}) {
        UnitInstance unit("stepevents", 0, nullptr, fmi2CoSimulation);
        ModelInstance* m = unit.instance;
        ASSERT_EQ(fmiSetupExperiment(m, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
        if (onTheStart) {
            ASSERT_NE(m->initializationStart, nullptr);
            m->initializationStart->instanceData->inlineIntegration = 1;
            m->initializationStart->intInfo[6] = 1;
            const fmi2ValueReference input = 0x05000000;
            const double value = 0.25;
            ASSERT_EQ(fmiSetReal(m, &input, 1, &value), fmi2OK);
        }
        ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
        if (!onTheStart) {
            m->instanceData->inlineIntegration = 1;
            m->intInfo[6] = 1;
        }
        unit.host.clear();
        const StepOutcome outcome = timedStep(unit);
        // Time creeps on by the integrator's first step after each event (about a second for
        // this step in a normal build) until, short of the step's end, it stops moving.
        EXPECT_LT(outcome.seconds, 60.0) << onTheStart;
        EXPECT_EQ(outcome.status, fmi2Error) << onTheStart;
        EXPECT_TRUE(outcome.namedTheTime) << onTheStart;
    }
}
}  // namespace
