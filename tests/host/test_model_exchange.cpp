// Model exchange as a host drives it through the fmi2 API: a complete run with the lines the
// logger receives, model-requested termination, evaluation failures, the restart limit and the
// homotopy start of test model A.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
constexpr fmi2ValueReference kMode = 0x01000003;
constexpr fmi2ValueReference kParameter1 = 0x01000001;
constexpr fmi2ValueReference kOutput0 = 0x14000000;
constexpr fmi2ValueReference kDerivative1 = 0x23000001;
constexpr fmi2ValueReference kAuxiliary2 = 0x36000002;
// Reading this reference returns the time set by fmi2SetTime, as CompleteRunWithTheLinesOfEachCall
// shows.
constexpr fmi2ValueReference kTime = 0xFFFFFFFF;
// Test model A's failure modes (p3).
constexpr double kModeRuntimeError = 1;
constexpr double kModeTerminate = 2;
constexpr double kModeToggling = 3;
constexpr double kModeHomotopy = 4;

// Each test gets a model exchange instance with logging on that has already passed
// setupExperiment; the log is cleared so a test sees only its own lines, and TearDown frees the
// instance even when a test terminated it before checking that host memory came back.
class ModelExchange : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu.load(TEST_MODEL_A_PATH)) << fmu.error;
        bytesBefore = RecordingHost::outstandingBytes();
        c = fmu.instantiate("me", fmi2ModelExchange, TEST_MODEL_A_GUID, nullptr, host.callbacks(), fmi2False, fmi2True);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        host.clear();
    }
    void TearDown() override {
        fmu.freeInstance(c);
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << "host memory not returned";
    }

    // An ASSERT in a void helper returns only from the helper, so a refused setReal fails the test
    // but the test body goes on.
    void setMode(double mode) { ASSERT_EQ(fmu.setReal(c, &kMode, 1, &mode), fmi2OK); }
    // The -1 start makes an output the library never wrote stand out, and the expected status lets
    // a test demand fmi2Discard or fmi2Error.
    double read(fmi2ValueReference vr, fmi2Status expected = fmi2OK) {
        double value = -1.0;
        EXPECT_EQ(fmu.getReal(c, &vr, 1, &value), expected) << vr;
        return value;
    }
    void toEventMode() {
        ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
        // For model exchange, leaving initialisation puts the instance in event mode.
        ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    }
    void toContinuousTimeMode() {
        toEventMode();
        fmi2EventInfo info{};
        // newDiscreteStates has to run first, because enterContinuousTimeMode is only accepted
        // once event mode has been completed.
        ASSERT_EQ(fmu.newDiscreteStates(c, &info), fmi2OK);
        ASSERT_EQ(fmu.enterContinuousTimeMode(c), fmi2OK);
    }

    FmuLibrary fmu;
    RecordingHost host;
    fmi2Component c = nullptr;
    long long bytesBefore = 0;
};

TEST_F(ModelExchange, CompleteRunWithTheLinesOfEachCall) {
    toContinuousTimeMode();
    ASSERT_EQ(fmu.setTime(c, 0.1), fmi2OK);
    const double x[2] = {2.0, 1.0};
    ASSERT_EQ(fmu.setContinuousStates(c, x, 2), fmi2OK);
    double xd[2] = {0.0, 0.0};
    ASSERT_EQ(fmu.getDerivatives(c, xd, 2), fmi2OK);
    // With x0 = 2 and p0 at its start value 1, x0' = -p0 x0 + 0.5 gives -2 + 0.5 = -1.5.
    EXPECT_EQ(xd[0], -1.5);
    EXPECT_EQ(xd[1], 2.0);
    double z[2] = {0.0, 0.0};
    ASSERT_EQ(fmu.getEventIndicators(c, z, 2), fmi2OK);
    EXPECT_EQ(z[0], 1.5);
    EXPECT_EQ(z[1], 1.5);
    double nominals[2] = {0.0, 0.0};
    ASSERT_EQ(fmu.getNominalsOfContinuousStates(c, nominals, 2), fmi2OK);
    EXPECT_EQ(nominals[1], 1.0);
    fmi2Boolean enterEventMode = fmi2True, terminate = fmi2True;
    // The fmi2True inputs are reset to fmi2False, so the call writes both outputs.
    ASSERT_EQ(fmu.completedIntegratorStep(c, fmi2True, &enterEventMode, &terminate), fmi2OK);
    EXPECT_EQ(enterEventMode, fmi2False);
    EXPECT_EQ(terminate, fmi2False);
    EXPECT_EQ(read(kOutput0), 3.0);
    EXPECT_EQ(read(kTime), 0.1);
    ASSERT_EQ(fmu.terminate(c), fmi2OK);

    // GetReal lines print the reference in decimal: 0x14000000 is 335544320 and 0xFFFFFFFF is
    // 4294967295.
    const std::vector<std::string> expected = {
        "fmi2EnterInitializationMode...",
        "fmi2EnterInitializationMode completed",
        "fmi2ExitInitializationMode...",
        "fmi2ExitInitializationMode completed",
        "fmi2NewDiscreteStates...",
        "fmi2NewDiscreteStates completed",
        "fmi2EnterContinuousTimeMode...",
        "fmi2EnterContinuousTimeMode done",
        "fmi2SetTime to 0.1",
        "fmi2SetContinuousStates",
        "fmi2GetDerivatives",
        "fmi2GetEventIndicators",
        "fmi2GetNominalsOfContinuousStates",
        "fmi2CompletedIntegratorStep",
        "fmiGetReal: #r335544320# = 3",
        "fmiGetReal: #r4294967295# = 0.1",
        "fmi2Terminate",
        "terminal section of test model A",
    };
    EXPECT_EQ(host.messages(), expected);
    // Every line of an ordinary run is OK, named "me", and has an empty category.
    for (const LoggedLine& line : host.lines()) {
        EXPECT_EQ(line.status, fmi2OK) << line.message;
        EXPECT_EQ(line.instanceName, "me");
        EXPECT_EQ(line.category, "");
    }
}

TEST_F(ModelExchange, WarningsReachAHostWithLoggingOff) {
    // Logging off still lets warnings through: a wrong state count, a mode change the instance is
    // already past, and a second terminate.
    ASSERT_EQ(fmu.setDebugLogging(c, fmi2False, 0, nullptr), fmi2OK);
    toContinuousTimeMode();
    double xd[3];
    EXPECT_EQ(fmu.getDerivatives(c, xd, 3), fmi2Warning);
    EXPECT_EQ(fmu.enterContinuousTimeMode(c), fmi2Warning);
    ASSERT_EQ(fmu.terminate(c), fmi2OK);
    EXPECT_EQ(fmu.terminate(c), fmi2Warning);
    EXPECT_EQ(host.messages(), (std::vector<std::string>{
                                   "fmi2GetDerivatives: argument nx = 3 is incorrect, should be 2",
                                   "fmi2EnterContinuousTimeMode: may only be called when exited event mode",
                                   "fmi2Terminate: already terminated, ignoring call",
                               }));
}

TEST_F(ModelExchange, ModelRequestedTerminationSkipsTheTerminalSection) {
    setMode(kModeTerminate);
    toEventMode();
    host.clear();
    fmi2EventInfo info{};
    ASSERT_EQ(fmu.newDiscreteStates(c, &info), fmi2OK);
    // nextEventTime is 1e37 even though nextEventTimeDefined is false, and the model's own text
    // lines come before the library's "terminated by model" line.
    EXPECT_EQ(info.terminateSimulation, fmi2True);
    EXPECT_EQ(info.newDiscreteStatesNeeded, fmi2False);
    EXPECT_EQ(info.nextEventTimeDefined, fmi2False);
    EXPECT_EQ(info.nextEventTime, 1e37);
    EXPECT_EQ(host.messages(), (std::vector<std::string>{
                                   "fmi2NewDiscreteStates...",
                                   "Simulation successfully terminated",
                                   "test model ends here",
                                   "fmi2NewDiscreteStates: simulation terminated by model",
                               }));
    fmi2Boolean terminated = fmi2False;
    EXPECT_EQ(fmu.getBooleanStatus(c, fmi2Terminated, &terminated), fmi2OK);
    EXPECT_EQ(terminated, fmi2True);
    host.clear();
    // After model-requested termination the terminal section does not run again; fmi2Terminate
    // only logs its own line.
    ASSERT_EQ(fmu.terminate(c), fmi2OK);
    EXPECT_EQ(host.messages(), std::vector<std::string>{"fmi2Terminate"});
}

TEST_F(ModelExchange, HostTerminationRunsTheTerminalSection) {
    setMode(kModeTerminate);
    toEventMode();
    host.clear();
    // Terminating from the host in the same mode does run the terminal section.
    ASSERT_EQ(fmu.terminate(c), fmi2OK);
    EXPECT_EQ(host.messages(), (std::vector<std::string>{"fmi2Terminate", "terminal section of test model A"}));
}

TEST_F(ModelExchange, RuntimeErrorInAReadIsADiscardAndTheInstanceStaysUsable) {
    toContinuousTimeMode();
    setMode(kModeRuntimeError);
    host.clear();
    // The failed evaluation turns the read into fmi2Discard; the earlier lines include an
    // error-status line with the "division by zero" text.
    read(kDerivative1, fmi2Discard);
    auto lines = host.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back().message, "fmiGetReal: kvblock_ failed, QiErr = 1");
    EXPECT_EQ(lines.back().status, fmi2Discard);
    bool reported = false;
    for (const LoggedLine& line : lines)
        if (line.status == fmi2Error && line.message.find("division by zero") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);

    // With the mode reset, reads succeed again, and a changed parameter shows up in the auxiliary
    // value 6.5.
    setMode(0);
    EXPECT_EQ(read(kDerivative1), 1.0);
    const double p1 = 6.5;
    ASSERT_EQ(fmu.setReal(c, &kParameter1, 1, &p1), fmi2OK);
    EXPECT_EQ(read(kAuxiliary2), 6.5);

    // The same failure terminates the instance when the host reads an Integer.
    setMode(kModeRuntimeError);
    fmi2Integer value = 0;
    // Through getInteger the same failure is fmi2Error and terminates the instance, so a later
    // terminate only warns.
    EXPECT_EQ(fmu.getInteger(c, &kDerivative1, 1, &value), fmi2Error);
    EXPECT_EQ(fmu.terminate(c), fmi2Warning);
}

TEST_F(ModelExchange, FailedExitFromInitialisationTerminates) {
    setMode(kModeToggling);
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    host.clear();
    // In toggling mode the restart iteration fails during exit from initialisation; the instance
    // terminates itself, which is why "fmi2Terminate" ends the log.
    EXPECT_EQ(fmu.exitInitializationMode(c), fmi2Error);
    EXPECT_EQ(host.messages(), (std::vector<std::string>{
                                   "fmi2ExitInitializationMode...",
                                   "",
                                   "On the final iteration for restart conditions we get:",
                                   "Iterating to find consistent restart conditions.",
                                   "",
                                   "ERROR: Finding consistent restart conditions failed at time:  0",
                                   "",
                                   "fmi2Terminate",
                               }));
    EXPECT_EQ(fmu.terminate(c), fmi2Warning);
    EXPECT_EQ(host.messages().back(), "fmi2Terminate: already terminated, ignoring call");
}

TEST_F(ModelExchange, EventIterationThatNeverConvergesEndsInAnError) {
    toEventMode();
    setMode(kModeToggling);
    fmi2EventInfo info{};
    // Each of the first 25 calls returns OK with newDiscreteStatesNeeded still set; the 25th also
    // logs the final-iteration notice.
    for (int call = 1; call <= 25; ++call) {
        host.clear();
        ASSERT_EQ(fmu.newDiscreteStates(c, &info), fmi2OK) << call;
        EXPECT_EQ(info.newDiscreteStatesNeeded, fmi2True);
        if (call == 25) {
            EXPECT_EQ(host.messages(),
                      (std::vector<std::string>{
                          "fmi2NewDiscreteStates...", "",
                          "On the final iteration for restart conditions we get:", "fmi2NewDiscreteStates completed"}));
        }
    }
    // enterContinuousTimeMode is refused with a warning, leaving the instance in event mode for
    // the next call.
    EXPECT_EQ(fmu.enterContinuousTimeMode(c), fmi2Warning);
    host.clear();
    // The 26th call fails: the fifth of its six lines reports kvblock_ with QiErr = 1, and the
    // sixth shows the instance terminating.
    EXPECT_EQ(fmu.newDiscreteStates(c, &info), fmi2Error);
    auto lines = host.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4].message, "fmi2NewDiscreteStates: kvblock_ failed, QiErr = 1");
    EXPECT_EQ(lines[4].status, fmi2Error);
    EXPECT_EQ(lines[5].message, "fmi2Terminate");
}

TEST_F(ModelExchange, InitialisationByHomotopy) {
    const fmi2ValueReference vr[] = {kMode, 0x01000004};
    const double values[] = {kModeHomotopy, 0.3};
    // Both values are set in one call before initialisation, since the homotopy start happens in
    // enterInitializationMode.
    ASSERT_EQ(fmu.setReal(c, vr, 2, values), fmi2OK);
    host.clear();
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    // The step size reduction line is only informative text; initialisation still completes with
    // fmi2OK.
    EXPECT_EQ(host.messages(), (std::vector<std::string>{
                                   "fmi2EnterInitializationMode...",
                                   "Trying to solve non-linear system using global homotopy-method.",
                                   "Error: reducing step size for homotopy.",
                                   "fmi2EnterInitializationMode completed",
                               }));
    ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
}

TEST_F(ModelExchange, StateRefusalsLeaveTheRunIntact) {
    toEventMode();
    host.clear();
    // Each of the four calls is wrong in event mode and only warns; state(3) is the number the
    // library prints for its current state.
    EXPECT_EQ(fmu.setTime(c, 5.0), fmi2Warning);
    EXPECT_EQ(fmu.enterEventMode(c), fmi2Warning);
    EXPECT_EQ(fmu.exitInitializationMode(c), fmi2Warning);
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2Warning);
    std::vector<std::string> warnings;
    for (const LoggedLine& line : host.lines())
        if (line.status == fmi2Warning) warnings.push_back(line.message);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "fmi2SetTime: not allowed in this state",
                            "fmi2EnterEventMode: may only be called in continuous time mode",
                            "fmi2ExitInitializationMode: may only called in initialization mode",
                            "model cannot be initialized in current state(3)",
                        }));
    // The refused setTime left the time at 0, and the run goes on normally from event mode.
    EXPECT_EQ(read(kTime), 0.0);
    fmi2EventInfo info{};
    EXPECT_EQ(fmu.newDiscreteStates(c, &info), fmi2OK);
    EXPECT_EQ(info.newDiscreteStatesNeeded, fmi2False);
    EXPECT_EQ(fmu.enterContinuousTimeMode(c), fmi2OK);
    // In continuous time mode newDiscreteStates is refused, while setTime and enterEventMode are
    // accepted.
    EXPECT_EQ(fmu.newDiscreteStates(c, &info), fmi2Warning);
    EXPECT_EQ(host.messages().back(), "fmi2NewDiscreteStates: may only be called in event mode");
    EXPECT_EQ(fmu.setTime(c, 0.5), fmi2OK);
    EXPECT_EQ(fmu.enterEventMode(c), fmi2OK);
}
}  // namespace
