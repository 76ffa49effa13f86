// The library's integrator on states a host has blown up: co-simulation steps end with a failure
// status in bounded time instead of searching for an event forever.
#include <gtest/gtest.h>

#include <chrono>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
constexpr fmi2ValueReference kGain = 0x01000014;  // a gain on the governor's first state
constexpr fmi2ValueReference kInput = 0x05000000;

// The gain at the largest double drives event indicators to infinities of both signs within one
// internal step; the event search then met a time that is not a number and never narrowed down.
TEST(IntegratorLimits, InfiniteEventIndicatorsEndTheStepWithAnError) {
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(GOVERNOR_PATH)) << fmu.error;
    RecordingHost host;
    const long long bytesBefore = RecordingHost::outstandingBytes();
    fmi2Component c =
        fmu.instantiate("blown", fmi2CoSimulation, GOVERNOR_GUID, nullptr, host.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    const double gain = 1e308;
    const double input = 0.44;
    ASSERT_EQ(fmu.setReal(c, &kGain, 1, &gain), fmi2OK);
    ASSERT_EQ(fmu.setReal(c, &kInput, 1, &input), fmi2OK);
    ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    const auto start = std::chrono::steady_clock::now();
    fmi2Status status = fmi2OK;
    double t = 0.0;
    for (int step = 0; step < 100 && status == fmi2OK; ++step, t += 0.01) status = fmu.doStep(c, t, 0.01, fmi2True);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    EXPECT_EQ(status, fmi2Error);
    EXPECT_TRUE(host.logged("fmi2DoStep: integration_step failed"));
    // The instance is terminated and says so.
    EXPECT_EQ(fmu.doStep(c, t, 0.01, fmi2True), fmi2Warning);
    EXPECT_TRUE(host.logged("fmi2DoStep: model is terminated"));
    fmu.freeInstance(c);
    EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
}
}  // namespace
