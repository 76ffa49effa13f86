// Co-simulation through the fmi2 API: integration against an analytic solution, stop-time
// clipping, communication-point checks and termination.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
constexpr fmi2ValueReference kState0 = 0x02000000;
constexpr fmi2ValueReference kOutput1 = 0x14000001;
constexpr fmi2ValueReference kInput0 = 0x05000000;

class CoSimulation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu.load(TEST_MODEL_B_PATH)) << fmu.error;
        // Taken after the library is loaded and before instantiation, so TearDown compares only
        // what the instance itself allocated through the recording host. freeInstance must hand
        // all of it back, and no block may be freed that the host did not allocate.
        bytesBefore = RecordingHost::outstandingBytes();
        c = fmu.instantiate("cs", fmi2CoSimulation, TEST_MODEL_B_GUID, nullptr, host.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override {
        fmu.freeInstance(c);
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
        EXPECT_EQ(RecordingHost::foreignFrees(), 0);
    }
    // Uses tolerance 1e-8 and start time 0, and passes the stop time as defined only when
    // stopDefined holds. The three calls must each return fmi2OK in this order before doStep is
    // accepted.
    void initialize(double stopTime, bool stopDefined = true) {
        ASSERT_EQ(fmu.setupExperiment(c, fmi2True, 1e-8, 0.0, stopDefined ? fmi2True : fmi2False, stopTime), fmi2OK);
        ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    }
    double real(fmi2ValueReference vr) {
        // Starting from NAN makes a failed getReal show up as a mismatch in the caller's
        // comparison rather than as a plausible number.
        double value = NAN;
        EXPECT_EQ(fmu.getReal(c, &vr, 1, &value), fmi2OK);
        return value;
    }

    FmuLibrary fmu;
    RecordingHost host;
    fmi2Component c = nullptr;
    long long bytesBefore = 0;
};

// x0' = u0 - p0 x0 with u0 = 1, p0 = 0.5, x0(0) = 0.
double analyticX0(double t) { return 2.0 * (1.0 - exp(-t / 2.0)); }

TEST_F(CoSimulation, FollowsTheAnalyticSolution) {
    initialize(10.0);
    double t = 0.0;
    // A hundred steps of 0.1 end at t = 10, the stop time. t is summed here, so its end may be off
    // 10 by rounding, yet the FMU's last successful time must still be within 1e-12 of 10.
    for (int k = 0; k < 100; ++k) {
        ASSERT_EQ(fmu.doStep(c, t, 0.1, fmi2True), fmi2OK) << "step at " << t;
        t += 0.1;
        EXPECT_NEAR(real(kState0), analyticX0(t), 1e-6) << t;
        // Output 1 follows 3 x0 in this model, so its tolerance is the state's 1e-6 scaled by the
        // same factor.
        EXPECT_NEAR(real(kOutput1), 3.0 * analyticX0(t), 3e-6) << t;
    }
    double time = NAN;
    EXPECT_EQ(fmu.getRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
    EXPECT_NEAR(time, 10.0, 1e-12);
    EXPECT_EQ(fmu.terminate(c), fmi2OK);
    // A second terminate is not an error. It is answered with a warning and the notice checked
    // below.
    EXPECT_EQ(fmu.terminate(c), fmi2Warning);
    EXPECT_TRUE(host.logged("fmi2Terminate: already terminated, ignoring call"));
}

TEST_F(CoSimulation, AnInputChangeBetweenStepsIsSeenByTheNextStep) {
    initialize(10.0);
    ASSERT_EQ(fmu.doStep(c, 0.0, 1.0, fmi2True), fmi2OK);
    const double x1 = real(kState0);
    const double zero = 0.0;
    // u0 drops from 1 to 0 between steps. The next step must integrate with the new input from its
    // start, which the exponential decay below checks.
    ASSERT_EQ(fmu.setReal(c, &kInput0, 1, &zero), fmi2OK);
    ASSERT_EQ(fmu.doStep(c, 1.0, 1.0, fmi2True), fmi2OK);
    // With u0 = 0 the state decays: x0(2) = x0(1) exp(-1/2).
    EXPECT_NEAR(real(kState0), x1 * exp(-0.5), 1e-6);
}

TEST_F(CoSimulation, StopTimeClippingAndRefusals) {
    initialize(1.0);
    const double tiny = 1e-16;
    // Asks for an end a few ulps past tStop = 1. The step is clipped rather than refused, so the
    // last successful time is exactly 1.0 and the state matches the analytic value at 1.
    ASSERT_EQ(fmu.doStep(c, 0.0, 1.0 + tiny * 4, fmi2True), fmi2OK);
    double time = NAN;
    fmu.getRealStatus(c, fmi2LastSuccessfulTime, &time);
    EXPECT_EQ(time, 1.0);
    EXPECT_NEAR(real(kState0), analyticX0(1.0), 1e-6);

    host.clear();
    // Any positive step from the stop time is refused with exactly one warning line. The expected
    // text, double space included, is built with the same %.16f format so that the rounding of
    // 1.001 matches.
    EXPECT_EQ(fmu.doStep(c, 1.0, 1e-3, fmi2True), fmi2Warning);
    ASSERT_EQ(host.lines().size(), 1u);
    char expected[160];
    snprintf(expected, sizeof(expected), "fmi2DoStep: trying to compute past tStop = 1.000000, to %.16f,  at t = 1.000000",
             1.0 + 1e-3);
    EXPECT_EQ(host.lines()[0].message, expected);

    host.clear();
    // A communication point behind the FMU's time (0.5 against 1.0) is refused with a warning.
    EXPECT_EQ(fmu.doStep(c, 0.5, 0.1, fmi2True), fmi2Warning);
    EXPECT_TRUE(host.logged("fmi2DoStep: currentCommunicationPoint = 0.5000000000000000, expected 1.0000000000000000"));

    // Negative, NaN and infinite step sizes are each refused with exactly one log line. None of
    // them moves time off 1.0, as the final check shows.
    for (double bad : {-0.1, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
        host.clear();
        EXPECT_EQ(fmu.doStep(c, 1.0, bad, fmi2True), fmi2Warning) << bad;
        EXPECT_EQ(host.lines().size(), 1u) << bad;
    }
    fmu.getRealStatus(c, fmi2LastSuccessfulTime, &time);
    EXPECT_EQ(time, 1.0);
}

// Hosts that sum their step sizes end the last step past the stop time by their rounding: no
// more than summing rounds to (some 1e-15 for ten steps to 1 s), and never a millionth of the step.
TEST_F(CoSimulation, AnOvershootWithinWhatSummingRoundsToIsClipped) {
    // Debug logging is on so that the reduction notice is sent to the host when an overshoot is
    // clipped.
    fmu.setDebugLogging(c, fmi2True, 0, nullptr);
    initialize(1.0);
    // Time is now 0.9. Refused cases leave it there, so each case steps from 0.9 to 1.0 plus its
    // overshoot.
    ASSERT_EQ(fmu.doStep(c, 0.0, 0.9, fmi2True), fmi2OK);
    struct Case {
        double overshoot;
        fmi2Status status;
    };
    // The first three overshoots, from two millionths of the step down to 3.8e-12, are refused
    // with a warning and no reduction notice. Only 2e-15 is clipped: it returns fmi2OK and logs
    // the reduction, and the final time of exactly 1.0 shows it ended at tStop.
    for (const Case& step : {Case{2e-6 * 0.1, fmi2Warning}, Case{1e-8, fmi2Warning}, Case{3.8e-12, fmi2Warning},
                             Case{2e-15, fmi2OK}}) {
        host.clear();
        EXPECT_EQ(fmu.doStep(c, 0.9, 0.1 + step.overshoot, fmi2True), step.status) << step.overshoot;
        bool reduced = false;
        for (const std::string& m : host.messages())
            if (m.find("Reducing communicationStepSize") != std::string::npos) reduced = true;
        EXPECT_EQ(reduced, step.status == fmi2OK) << step.overshoot;
    }
    double time = NAN;
    fmu.getRealStatus(c, fmi2LastSuccessfulTime, &time);
    EXPECT_EQ(time, 1.0);
}

// fmi2EnterInitializationMode in the stepping state or a second time in initialisation mode
// is refused with the initialisation's own message, and nothing moves.
TEST_F(CoSimulation, ARefusedInitialisationChangesNothing) {
    initialize(10.0);
    ASSERT_EQ(fmu.doStep(c, 0.0, 1.0, fmi2True), fmi2OK);
    const double x = real(kState0);
    host.clear();
    // Entering initialisation after stepping is refused with a warning and only the message below;
    // the state number in it is the FMU's own.
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2Warning);
    EXPECT_EQ(host.messages(), std::vector<std::string>{"model cannot be initialized in current state(6)"});
    double time = NAN;
    // Time and state are unchanged by the refusal, and stepping still continues from 1.0.
    fmu.getRealStatus(c, fmi2LastSuccessfulTime, &time);
    EXPECT_EQ(time, 1.0);
    EXPECT_EQ(real(kState0), x);
    EXPECT_EQ(fmu.doStep(c, 1.0, 1.0, fmi2True), fmi2OK);

    // A second instance checks the refusal from inside initialisation mode. It stays in that mode,
    // since exit and a step succeed afterwards, and it is freed here so TearDown's byte count
    // covers it.
    fmi2Component second =
        fmu.instantiate("second", fmi2CoSimulation, TEST_MODEL_B_GUID, nullptr, host.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(fmu.setupExperiment(second, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu.enterInitializationMode(second), fmi2OK);
    host.clear();
    EXPECT_EQ(fmu.enterInitializationMode(second), fmi2Warning);
    EXPECT_EQ(host.messages(), std::vector<std::string>{"model cannot be initialized in current state(1)"});
    EXPECT_EQ(fmu.exitInitializationMode(second), fmi2OK);
    EXPECT_EQ(fmu.doStep(second, 0.0, 0.5, fmi2True), fmi2OK);
    fmu.freeInstance(second);
}

TEST_F(CoSimulation, StepBeforeInitialisationIsRefused) {
    // The instance is only instantiated, never initialised, so doStep is refused.
    EXPECT_EQ(fmu.doStep(c, 0.0, 0.1, fmi2True), fmi2Warning);
    EXPECT_TRUE(host.logged("fmi2DoStep: Initialization must be finished before calling fmiDoStep"));
}

TEST_F(CoSimulation, ZeroStepOnlyUpdatesEvents) {
    initialize(10.0);
    // A zero step size is accepted, yet time stays at 0.0.
    EXPECT_EQ(fmu.doStep(c, 0.0, 0.0, fmi2True), fmi2OK);
    double time = NAN;
    fmu.getRealStatus(c, fmi2LastSuccessfulTime, &time);
    EXPECT_EQ(time, 0.0);
}

TEST_F(CoSimulation, StatisticsReportAtTermination) {
    // Logging is enabled before initialisation so the terminate report reaches the host.
    fmu.setDebugLogging(c, fmi2True, 0, nullptr);
    initialize(10.0);
    ASSERT_EQ(fmu.doStep(c, 0.0, 2.0, fmi2True), fmi2OK);
    host.clear();
    EXPECT_EQ(fmu.terminate(c), fmi2OK);
    auto messages = host.messages();
    // At least 15 lines are expected: the opening and closing terminate lines with the statistics
    // between them.
    ASSERT_GE(messages.size(), 15u);
    EXPECT_EQ(messages[0], "fmi2Terminate...");
    bool report = false;
    for (const std::string& m : messages) {
        if (m == "Sundials CVode Statistics") report = true;
    }
    EXPECT_TRUE(report);
    EXPECT_TRUE(host.logged("    Grouping used                            : yes"));
    // One external step, matching the single doStep of 2.0 above.
    EXPECT_TRUE(host.logged("    Number of external steps                 : 1"));
    EXPECT_EQ(messages.back(), "fmi2Terminate completed");
}
}  // namespace

namespace {
// A failure inside the integrator's right-hand side must not free the integrator under the
// running CVode call: the step ends, and the instance is terminated afterwards.
TEST(CoSimulationFailure, FailureInsideTheIntegratorTerminatesAfterTheStep) {
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(TEST_MODEL_A_PATH)) << fmu.error;
    RecordingHost host;
    long long before = RecordingHost::outstandingBytes();
    fmi2Component c =
        fmu.instantiate("fail", fmi2CoSimulation, TEST_MODEL_A_GUID, nullptr, host.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    // Two real values are set before setupExperiment. With them the step to 0.2 succeeds and the
    // step from 0.2 to 0.7 fails inside the integrator.
    const fmi2ValueReference modeAndTime[2] = {0x01000003, 0x01000004};
    const double values[2] = {8.0, 0.3};
    ASSERT_EQ(fmu.setReal(c, modeAndTime, 2, values), fmi2OK);
    ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmu.doStep(c, 0.0, 0.2, fmi2True), fmi2OK);
    // The failure is returned as fmi2Error with its log line, and the instance is terminated only
    // once that step has ended. The following step is therefore refused with a warning rather than
    // reaching a freed integrator.
    EXPECT_EQ(fmu.doStep(c, 0.2, 0.5, fmi2True), fmi2Error);
    EXPECT_TRUE(host.logged("fmi2DoStep: integration_step failed"));
    EXPECT_EQ(fmu.doStep(c, 0.7, 0.1, fmi2True), fmi2Warning);
    EXPECT_TRUE(host.logged("fmi2DoStep: model is terminated"));
    fmu.freeInstance(c);
    // The failed and terminated instance still returns every byte it allocated when freed.
    EXPECT_EQ(RecordingHost::outstandingBytes(), before);
}
}  // namespace
