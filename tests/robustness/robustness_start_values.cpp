// A runtime error in the model's start values, raised while an instance is created or reset:
// the call fails with the model's text and a status, and the thread's trap is left as it was.
#include <gtest/gtest.h>

#include <string>

#include "fmi2_types.h"
#include "recording_host.h"
#include "test_model_a_probe.h"
#include "thread_context.h"

namespace {
bool loggedContaining(const RecordingHost& host, const std::string& text) {
    for (const std::string& line : host.messages())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

struct StartValueFailure : ::testing::Test {
    void TearDown() override { testModelFailStartValues(false); }
};

TEST_F(StartValueFailure, InstantiationFailsThroughTheTrap) {
    RecordingHost host;
    const long long bytesBefore = RecordingHost::outstandingBytes();
    testModelFailStartValues(true);
    fmi2Component c = fmi2Instantiate("start", fmi2ModelExchange, "{6d1f3a52-90c4-4e8b-a7d2-3b5e8c91f0a4}", nullptr,
                                      host.callbacks(), fmi2False, fmi2True);
    EXPECT_EQ(c, nullptr);
    EXPECT_TRUE(loggedContaining(host, "declare_ failed, QiErr = 1"));
    EXPECT_EQ(GetThreadContext()->trapArmed, 0);
    EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
}

TEST_F(StartValueFailure, ResetFailsThroughTheTrapAndTheInstanceCanBeFreed) {
    RecordingHost host;
    fmi2Component c = fmi2Instantiate("start", fmi2CoSimulation, "{6d1f3a52-90c4-4e8b-a7d2-3b5e8c91f0a4}", nullptr,
                                      host.callbacks(), fmi2False, fmi2True);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
    testModelFailStartValues(true);
    EXPECT_EQ(fmi2Reset(c), fmi2Error);
    EXPECT_TRUE(loggedContaining(host, "declare_ failed, QiErr = 1"));
    EXPECT_EQ(GetThreadContext()->trapArmed, 0);
    fmi2FreeInstance(c);
}
}  // namespace
