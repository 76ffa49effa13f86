// The governor library through the fmi2 API: initial values, failures at initialisation and
// the relations with crossing output.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
constexpr fmi2ValueReference kOutput = 0x14000000;
constexpr fmi2ValueReference kPidState = 0x02000000;
constexpr fmi2ValueReference kHeldState = 0x02000001;
constexpr fmi2ValueReference kHeldDerivative = 0x23000001;
constexpr fmi2ValueReference kDeadZoneInput = 0x05000000;
constexpr fmi2ValueReference kPelec = 0x05000001;
constexpr fmi2ValueReference kLagTimeConstant = 0x36000027;  // W[39]
constexpr fmi2ValueReference kLimitedError = 0x36000003;     // W[3]

// Builds parameter k's value reference by adding k to a fixed base; the tests pick parameters only
// by this index.
fmi2ValueReference parameter(int k) { return 0x01000000u + static_cast<unsigned>(k); }

class Governor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu.load(GOVERNOR_PATH)) << fmu.error;
        // Taken after loading and before instantiation, so TearDown's check covers what the
        // instance allocates through the host.
        bytesBefore = RecordingHost::outstandingBytes();
        c = fmu.instantiate("governor", fmi2ModelExchange, GOVERNOR_GUID, nullptr, host.callbacks(), fmi2False,
                            fmi2False);
        ASSERT_NE(c, nullptr);
        // Only the experiment is set up: tests write parameters before initialisation, and the
        // failure tests expect the error from enterInitializationMode itself.
        ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    }
    void TearDown() override {
        fmu.freeInstance(c);
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
    }
    void set(fmi2ValueReference vr, double value) { ASSERT_EQ(fmu.setReal(c, &vr, 1, &value), fmi2OK); }
    double get(fmi2ValueReference vr) {
        double value = NAN;
        EXPECT_EQ(fmu.getReal(c, &vr, 1, &value), fmi2OK);
        return value;
    }
    // Initialisation and the event iteration until it converges.
    fmi2Status initialize() {
        fmi2Status status = fmu.enterInitializationMode(c);
        if (status != fmi2OK) return status;
        status = fmu.exitInitializationMode(c);
        if (status != fmi2OK) return status;
        fmi2EventInfo info{};
        // Preset to true so that at least one round runs; the loop stops when the library reports
        // no further discrete states, and after 10 rounds at most.
        info.newDiscreteStatesNeeded = fmi2True;
        for (int k = 0; k < 10 && info.newDiscreteStatesNeeded; ++k) {
            status = fmu.newDiscreteStates(c, &info);
            if (status != fmi2OK) return status;
        }
        return fmu.enterContinuousTimeMode(c);
    }
    bool loggedContaining(const std::string& text) {
        for (const std::string& m : host.messages())
            if (m.find(text) != std::string::npos) return true;
        return false;
    }

    FmuLibrary fmu;
    RecordingHost host;
    fmi2Component c = nullptr;
    long long bytesBefore = 0;
};

TEST_F(Governor, InitialOutputLevelBecomesThePidStart) {
    set(kPelec, 0.5);
    ASSERT_EQ(initialize(), fmi2OK);
    // Traced: 0.5 / 1.5 = 0.333333…, plus 0.149458 gives 0.482791…; the PID state must match it to
    // 1e-15.
    const double level = (0.5 + 0.0) / 1.5 + 0.149458;
    EXPECT_NEAR(get(kPidState), level, 1e-15);
    // Dead-zone input 0.01 above uMax = 0 passes the limiter unchanged: output = 10 * 0.01 + level.
    EXPECT_NEAR(get(kLimitedError), 0.01, 1e-15);
    EXPECT_NEAR(get(kOutput), 0.1 + level, 1e-14);
    EXPECT_EQ(get(kHeldDerivative), 0.0);
    // The held state starts at the limited error of 0.01, so its derivative is exactly zero.
    EXPECT_NEAR(get(kHeldState), 0.01, 1e-15);
}

TEST_F(Governor, InconsistentDeadZoneLimitsStopTheInitialisation) {
    set(parameter(10), -1.0);
    // parameter(10) at -1 drops uMax below uMin (= 1); setReal accepts it, and the check runs when
    // initialisation starts.
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2Error);
    EXPECT_TRUE(host.logged("  DeadZone: Limits must be consistent. However, uMax (=-1) < uMin (=1)\n"
                            "  Failed condition: governor.deadZone.uMax >= governor.deadZone.uMin\n"));
    // Besides the assertion text, the initialisation routine reports its own failure with code 1.
    EXPECT_TRUE(host.logged("fmiInitialize: kvblock_ failed, QiErr = 1"));
}

TEST_F(Governor, InconsistentErrorLimiterLimitsStopTheInitialisation) {
    set(parameter(2), -0.1);
    // parameter(2) at -0.1 lies below the limiter's uMin of -0.05, as the message shows.
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2Error);
    EXPECT_TRUE(host.logged("  Limiter: Limits must be consistent. However, uMax (=-0.1) < uMin (=-0.05)\n"
                            "  Failed condition: governor.limiterSerror.uMax >= governor.limiterSerror.uMin\n"));
}

TEST_F(Governor, ZeroTurbineGainIsADivisionByZero) {
    set(kPelec, 0.5);
    set(parameter(7), 0.0);
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2Error);
    // With Pelec 0.5 and parameter(7) at zero, the message shows the numerator 0.5 over a zero
    // divisor.
    EXPECT_TRUE(host.logged(
        "\nModel error - division by zero: (governor.Pmech0+governor.Dm) / (governor.Kturb) = (0.5) / (0)\n"));
}

TEST_F(Governor, ZeroLagTimeConstantIsReplacedBy1000) {
    set(parameter(1), 0.0);
    // A zero here does not fail initialisation, unlike the divisors above.
    ASSERT_EQ(initialize(), fmi2OK);
    // Read back exactly as 1000 through the auxiliary reference.
    EXPECT_EQ(get(kLagTimeConstant), 1000.0);
}

// Event-indicator pairs 1 and 2 belong to the upper and lower dead-zone relations.
std::vector<double> indicators(FmuLibrary& fmu, fmi2Component c) {
    // Asks for 20 indicators, and the call must return OK. The NaN prefill exposes entries left
    // unwritten, though only the first two are checked.
    std::vector<double> z(20, NAN);
    EXPECT_EQ(fmu.getEventIndicators(c, z.data(), z.size()), fmi2OK);
    return z;
}

TEST_F(Governor, CrossingDetectionIsOffWithin01OfTheThreshold) {
    // The dead-zone input is 0.03 - u0 (Pelec = 0). Start 0.23 above uMax = 0: far from the
    // threshold, so detection is armed.
    set(kDeadZoneInput, -0.2);
    ASSERT_EQ(initialize(), fmi2OK);
    std::vector<double> z = indicators(fmu, c);
    EXPECT_GT(z[0], 0.0);
    // Disarmed indicators read exactly 0.1 (see the loop at the end), so a positive value other
    // than 0.1 shows that detection is live.
    EXPECT_NE(z[0], 0.1) << "armed indicator";

    // Moving the input so that the dead-zone input ends just below uMax makes the indicator
    // change sign: one state event.
    ASSERT_EQ(fmu.setTime(c, 1.0), fmi2OK);
    set(kDeadZoneInput, 0.05);
    // Dead-zone input 0.03 - 0.05 = -0.02, just below uMax = 0, so z[0] turns negative.
    z = indicators(fmu, c);
    EXPECT_LT(z[0], 0.0);
    // The host handles the sign change as a state event: event mode, up to 10 rounds of
    // newDiscreteStates, then continuous-time mode again.
    ASSERT_EQ(fmu.enterEventMode(c), fmi2OK);
    fmi2EventInfo info{};
    info.newDiscreteStatesNeeded = fmi2True;
    for (int k = 0; k < 10 && info.newDiscreteStatesNeeded; ++k) ASSERT_EQ(fmu.newDiscreteStates(c, &info), fmi2OK);
    ASSERT_EQ(fmu.enterContinuousTimeMode(c), fmi2OK);

    // Back and forth within 0.1 of the threshold: the indicators stay at 0.1, no sign change.
    for (double input : {0.03, 0.01, 0.08, -0.02}) {
        set(kDeadZoneInput, input);
        z = indicators(fmu, c);
        // Inputs 0.03, 0.01, 0.08 and -0.02 give dead-zone inputs 0, 0.02, -0.05 and 0.05, all
        // within 0.1 of uMax = 0, so both indicators read exactly 0.1.
        EXPECT_EQ(z[0], 0.1) << input;
        EXPECT_EQ(z[1], 0.1) << input;
    }
}
}  // namespace
