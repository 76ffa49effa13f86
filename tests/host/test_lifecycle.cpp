// Instantiation, set-up, reset and freeing as a host sees them through the fmi2 API.
#include <gtest/gtest.h>

#include <string>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
class Lifecycle : public ::testing::Test {
protected:
    // The byte snapshot is taken after the library is loaded, so TearDown compares only what the
    // host's allocator hands out and gets back during the test body.
    void SetUp() override {
        ASSERT_TRUE(fmu.load(TEST_MODEL_A_PATH)) << fmu.error;
        bytesBefore = RecordingHost::outstandingBytes();
    }
    // Runs after every test body, so a test that returns without freeInstance, or a failed ASSERT
    // that skips it, shows up here as unreturned bytes; foreignFrees must also stay at zero.
    void TearDown() override {
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << "host memory not returned";
        EXPECT_EQ(RecordingHost::foreignFrees(), 0);
    }

    // Every test instance goes through the same host callbacks, with no resource location and
    // visible off; the bool maps onto loggingOn, and the defaults give a model exchange instance
    // with model A's correct GUID.
    fmi2Component instantiate(const char* name, fmi2Type type = fmi2ModelExchange, const char* guid = TEST_MODEL_A_GUID,
                              bool logging = true) {
        return fmu.instantiate(name, type, guid, nullptr, host.callbacks(), fmi2False, logging ? fmi2True : fmi2False);
    }

    FmuLibrary fmu;
    RecordingHost host;
    long long bytesBefore = 0;
};

TEST_F(Lifecycle, PlatformAndVersion) {
    EXPECT_STREQ(fmu.getTypesPlatform(), "default");
    EXPECT_STREQ(fmu.getVersion(), "2.0");
}

// A successful instantiation writes exactly one OK line under the instance name with an empty
// category, and freeing writes "fmiFreeModelInstance" as the newest line.
TEST_F(Lifecycle, InstantiateLogsCompletionAndFreeReturnsEveryByte) {
    fmi2Component c = instantiate("me");
    ASSERT_NE(c, nullptr);
    auto lines = host.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "fmi2Instantiate completed");
    EXPECT_EQ(lines[0].instanceName, "me");
    EXPECT_EQ(lines[0].status, fmi2OK);
    EXPECT_EQ(lines[0].category, "");
    // While the instance lives it holds host memory; TearDown then proves that all of it came back
    // after freeInstance.
    EXPECT_GT(RecordingHost::outstandingBytes(), bytesBefore);
    fmu.freeInstance(c);
    EXPECT_EQ(host.lines().back().message, "fmiFreeModelInstance");
}

TEST_F(Lifecycle, CoSimulationLogsItsOwnLineAndWarnsAboutStepFinished) {
    // stepFinished is set through mutableCallbacks before instantiation, because the library takes
    // its copy of the record at that point, as NullLoggerWorksSilentlyAndCallbackRecordIsCopied
    // shows.
    host.mutableCallbacks()->stepFinished = [](fmi2ComponentEnvironment, fmi2Status) {};
    fmi2Component c = instantiate("cs", fmi2CoSimulation);
    ASSERT_NE(c, nullptr);
    auto lines = host.lines();
    // Co-simulation adds two lines after the completion line: the stepFinished warning and then a
    // bare "fmi2Instantiate" OK line, in that order.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "fmi2Instantiate completed");
    EXPECT_EQ(lines[1].message,
              "fmi2Instantiate: Callback function stepFinished != NULL but asynchronous fmiDoStep is not supported");
    EXPECT_EQ(lines[1].status, fmi2Warning);
    EXPECT_EQ(lines[2].message, "fmi2Instantiate");
    fmu.freeInstance(c);
}

TEST_F(Lifecycle, WrongGuidIsRefusedWithBothMessages) {
    const std::string expected = TEST_MODEL_A_GUID;
    std::string upper = expected;
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    // If the GUID held no letters, upper-casing would leave it unchanged and this case would test
    // a match instead of a mismatch.
    ASSERT_NE(upper, expected);
    // Besides a case change, one character missing and one trailing space are enough for refusal,
    // so the comparison is exact and case-sensitive.
    for (const std::string& given : {std::string("{00000000-0000-0000-0000-000000000000}"), upper,
                                     expected.substr(0, expected.size() - 1), expected + " "}) {
        // Cleared per attempt so that indexes 0 to 2 refer to this GUID's lines only.
        host.clear();
        EXPECT_EQ(instantiate("bad", fmi2ModelExchange, given.c_str()), nullptr) << given;
        auto lines = host.lines();
        // Each refusal logs three lines: the GUID error, a fatal "Instantiation failed" under the
        // given name, and the freeing of the partly built instance.
        ASSERT_EQ(lines.size(), 3u) << given;
        EXPECT_EQ(lines[0].message, "Invalid GUID: " + given + ", expected " + expected);
        EXPECT_EQ(lines[0].status, fmi2Error);
        EXPECT_EQ(lines[1].message, "Instantiation failed");
        EXPECT_EQ(lines[1].status, fmi2Fatal);
        EXPECT_EQ(lines[1].instanceName, "bad");
        EXPECT_EQ(lines[2].message, "fmiFreeModelInstance");
    }
}

TEST_F(Lifecycle, NullGuidIsAMismatch) {
    EXPECT_EQ(instantiate("bad", fmi2ModelExchange, nullptr), nullptr);
    // A null GUID is printed as "(null)" and refused with the same message as any other mismatch.
    EXPECT_TRUE(host.logged(std::string("Invalid GUID: (null), expected ") + TEST_MODEL_A_GUID));
}

TEST_F(Lifecycle, PercentInGuidAndNameReachesAFormattingLoggerUnchanged) {
    const char* guid = "{%s%d%n%%}";
    EXPECT_EQ(instantiate("name%s%n", fmi2ModelExchange, guid), nullptr);
    auto lines = host.lines();
    ASSERT_GE(lines.size(), 2u);
    // The message and both instance names keep every percent sequence, including %n and %%,
    // exactly as given, so the library passes them to the host as text without expanding them.
    EXPECT_EQ(lines[0].message, std::string("Invalid GUID: {%s%d%n%%}, expected ") + TEST_MODEL_A_GUID);
    EXPECT_EQ(lines[0].instanceName, "name%s%n");
    EXPECT_EQ(lines[1].instanceName, "name%s%n");
}

TEST_F(Lifecycle, UnknownFmuTypeReturnsNullAndLogsNothing) {
    // Value 2 is neither fmi2ModelExchange nor fmi2CoSimulation; the call returns null before
    // anything is logged.
    EXPECT_EQ(fmu.instantiate("x", static_cast<fmi2Type>(2), TEST_MODEL_A_GUID, nullptr, host.callbacks(), fmi2False,
                              fmi2True),
              nullptr);
    EXPECT_TRUE(host.lines().empty());
}

TEST_F(Lifecycle, InstanceNameRules) {
    fmi2Component c = instantiate(nullptr);
    ASSERT_NE(c, nullptr);
    // A null name is logged as "<NULL>" instead of being refused.
    EXPECT_EQ(host.lines().back().instanceName, "<NULL>");
    fmu.freeInstance(c);

    host.clear();
    std::string longName(2000, 'n');
    // 'L' is the last character kept and 'X' the first one dropped, so truncating one character
    // too early or too late makes the 1024-character comparison fail.
    longName[1023] = 'L';
    longName[1024] = 'X';
    c = instantiate(longName.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(host.lines().back().instanceName, longName.substr(0, 1024));
    fmu.freeInstance(c);
}

TEST_F(Lifecycle, MissingCallbacksGiveNullWithoutCrashing) {
    EXPECT_EQ(fmu.instantiate("x", fmi2ModelExchange, TEST_MODEL_A_GUID, nullptr, nullptr, fmi2False, fmi2True),
              nullptr);
    fmi2CallbackFunctions noAllocator = *host.callbacks();
    noAllocator.allocateMemory = nullptr;
    EXPECT_EQ(fmu.instantiate("x", fmi2ModelExchange, TEST_MODEL_A_GUID, nullptr, &noAllocator, fmi2False, fmi2True),
              nullptr);
    fmi2CallbackFunctions noFree = *host.callbacks();
    noFree.freeMemory = nullptr;
    EXPECT_EQ(fmu.instantiate("x", fmi2ModelExchange, TEST_MODEL_A_GUID, nullptr, &noFree, fmi2False, fmi2True),
              nullptr);
    // None of the three refusals logs, even when a logger is present, since each record lacks a
    // callback the instance needs.
    EXPECT_TRUE(host.lines().empty());
}

TEST_F(Lifecycle, NullLoggerWorksSilentlyAndCallbackRecordIsCopied) {
    fmi2CallbackFunctions callbacks = *host.callbacks();
    callbacks.logger = nullptr;
    // With a null logger a GUID refusal still returns null and a correct GUID still succeeds;
    // neither crashes.
    fmi2Component c = fmu.instantiate("quiet", fmi2ModelExchange, "{wrong}", nullptr, &callbacks, fmi2False, fmi2True);
    EXPECT_EQ(c, nullptr);
    c = fmu.instantiate("quiet", fmi2ModelExchange, TEST_MODEL_A_GUID, nullptr, &callbacks, fmi2False, fmi2True);
    ASSERT_NE(c, nullptr);
    // The library must not read the host's record after instantiation.
    callbacks.logger = reinterpret_cast<fmi2CallbackLogger>(0x1);
    // Were the host record read after instantiation, freeInstance would find no freeMemory and
    // TearDown would report the bytes still held.
    callbacks.freeMemory = nullptr;
    EXPECT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    fmu.freeInstance(c);
    EXPECT_TRUE(host.lines().empty());
}

TEST_F(Lifecycle, EveryFailedAllocationIsCleanedUp) {
    // For failAt = 1, 2, 3 and so on, the host fails allocations from the failAt-th onward; every
    // failed attempt must have returned all it took. If instantiation needs 7 allocations, failAt
    // 1 to 7 fail and failAt 8 succeeds.
    for (long long failAt = 1;; ++failAt) {
        RecordingHost::failAllocationFrom(failAt);
        fmi2Component c = instantiate("oom", fmi2CoSimulation);
        // Disarmed right away so that freeInstance and the next round's own allocations are not
        // failed.
        RecordingHost::failAllocationFrom(0);
        if (c != nullptr) {
            fmu.freeInstance(c);
            // The first success only comes once more than 5 allocations went through, so at least
            // five failure points were exercised.
            EXPECT_GT(failAt, 5);
            break;
        }
        ASSERT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << "leak when allocation " << failAt << " fails";
        // Ends the loop if instantiation never succeeds at all.
        ASSERT_LT(failAt, 100);
    }
}

TEST_F(Lifecycle, LoggingOffSuppressesOkLinesOnly) {
    fmi2Component c = instantiate("silent", fmi2ModelExchange, TEST_MODEL_A_GUID, false);
    ASSERT_NE(c, nullptr);
    // With logging off the tolerance warning of a model exchange instance still arrives, while the
    // OK "startTime is set" line does not.
    EXPECT_EQ(fmu.setupExperiment(c, fmi2True, 1e-6, 0.0, fmi2False, 0.0), fmi2OK);
    auto lines = host.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].status, fmi2Warning);
    fmu.freeInstance(c);
}

TEST_F(Lifecycle, SetDebugLoggingSwitchesOkLinesAndIgnoresCategories) {
    fmi2Component c = instantiate("switch", fmi2ModelExchange, TEST_MODEL_A_GUID, false);
    ASSERT_NE(c, nullptr);
    const fmi2String categories[] = {"logAll", "nonsense"};
    // Turning logging on with an unknown category next to "logAll" is accepted and logs nothing
    // itself; only later OK lines show that logging took effect.
    EXPECT_EQ(fmu.setDebugLogging(c, fmi2True, 2, categories), fmi2OK);
    EXPECT_TRUE(host.lines().empty());
    fmu.setupExperiment(c, fmi2False, 0.0, 1.5, fmi2False, 0.0);
    EXPECT_TRUE(host.logged("fmi2SetupExperiment: startTime is set to 1.5"));
    // A null instance is refused with fmi2Error.
    EXPECT_EQ(fmu.setDebugLogging(nullptr, fmi2True, 0, nullptr), fmi2Error);
    fmu.freeInstance(c);
}

TEST_F(Lifecycle, ModelExchangeToleranceIsDroppedWithAWarning) {
    fmi2Component c = instantiate("tol");
    ASSERT_NE(c, nullptr);
    host.clear();
    // The stop time of 10 adds no line; only the tolerance warning and the start time line appear,
    // with 0.0 printed as "0".
    EXPECT_EQ(fmu.setupExperiment(c, fmi2True, 1e-6, 0.0, fmi2True, 10.0), fmi2OK);
    auto lines = host.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message,
              "fmi2SetupExperiment: tolerance control not supported for fmuType fmi2ModelExchange, setting "
              "toleranceDefined to fmi2False");
    EXPECT_EQ(lines[0].status, fmi2Warning);
    EXPECT_EQ(lines[1].message, "fmi2SetupExperiment: startTime is set to 0");
    fmu.freeInstance(c);
}

// A reset before any initialisation still takes back what the host set since fmi2Instantiate.
TEST_F(Lifecycle, ResetRightAfterInstantiationRestoresTheStartValues) {
    fmi2Component c = instantiate("reset");
    ASSERT_NE(c, nullptr);
    const fmi2ValueReference parameter = 0x01000000;
    const fmi2ValueReference text = 0x08000000;
    constexpr double kParameterStart = 1.0;
    const double changed = 2.5;
    const fmi2String other = "other text";
    ASSERT_EQ(fmu.setReal(c, &parameter, 1, &changed), fmi2OK);
    ASSERT_EQ(fmu.setString(c, &text, 1, &other), fmi2OK);
    host.clear();
    // reset logs just these two lines, before any initialisation was entered.
    EXPECT_EQ(fmu.reset(c), fmi2OK);
    auto messages = host.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "fmi2Reset...");
    EXPECT_EQ(messages[1], "fmi2Reset completed");
    // Values can be read once initialisation began.
    ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    double value = 0.0;
    EXPECT_EQ(fmu.getReal(c, &parameter, 1, &value), fmi2OK);
    // The parameter reads its start value 1.0 instead of 2.5, and the string its start text
    // instead of "other text".
    EXPECT_EQ(value, kParameterStart);
    fmi2String read = nullptr;
    EXPECT_EQ(fmu.getString(c, &text, 1, &read), fmi2OK);
    EXPECT_STREQ(read, "start text");
    fmu.freeInstance(c);
}

TEST_F(Lifecycle, NullInstanceIsHarmless) {
    // freeInstance(nullptr) does nothing; setupExperiment and reset refuse a null instance with
    // fmi2Error.
    fmu.freeInstance(nullptr);
    EXPECT_EQ(fmu.setupExperiment(nullptr, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2Error);
    EXPECT_EQ(fmu.reset(nullptr), fmi2Error);
}
}  // namespace
