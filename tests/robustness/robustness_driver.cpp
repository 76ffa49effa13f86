// Model behaviour a host cannot prevent: a model that asks the driver for another pass on every
// pass, and a homotopy request with no homotopy running. Both must end the call with a failure
// status and a clear line, never hang and never hand an internal code to the host.
#include <algorithm>

#include "robustness_support.h"

namespace {
const LibraryInfo& testModelA() {
    for (const LibraryInfo& library : kLibraries)
        if (std::string(library.name) == "TestModelA") return library;
    return kLibraries[0];
}

constexpr fmi2ValueReference kModeParameter = reference(1, 3);
constexpr double kModeReiterateForever = 9.0;
constexpr double kModeStrayHomotopyStep = 10.0;
constexpr char kReiterationLine[] = "ERROR: The model asked for more than 1000 re-evaluations at time:";
constexpr char kHomotopyLine[] = "ERROR: A homotopy request of the model could not be followed.";

bool containsLine(const RecordingHost& host, const std::string& text) {
    for (const std::string& line : host.messages())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool mentionsInternalCode(const RecordingHost& host) {
    for (const std::string& line : host.messages())
        if (line.find("QiErr = -99") != std::string::npos) return true;
    return false;
}

class DriverLimits : public ::testing::TestWithParam<fmi2Type> {
protected:
    void SetUp() override { ASSERT_TRUE(fmu_.load(testModelA().path)) << fmu_.error; }
    fmi2Component instantiate(double mode) {
        fmi2Component c = fmu_.instantiate("limits", GetParam(), testModelA().guid, nullptr, host_.callbacks(),
                                           fmi2False, fmi2True);
        EXPECT_NE(c, nullptr);
        EXPECT_EQ(fmu_.setReal(c, &kModeParameter, 1, &mode), fmi2OK);
        EXPECT_EQ(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        return c;
    }
    FmuLibrary fmu_;
    RecordingHost host_;
};

TEST_P(DriverLimits, EndlessReiterationRequestsEndTheCall) {
    fmi2Component c = instantiate(kModeReiterateForever);
    const auto start = std::chrono::steady_clock::now();
    fmi2Status status = fmu_.enterInitializationMode(c);
    if (status == fmi2OK) status = fmu_.exitInitializationMode(c);
    EXPECT_EQ(status, fmi2Error);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
    EXPECT_TRUE(containsLine(host_, kReiterationLine));
    EXPECT_TRUE(containsLine(host_, "QiErr = 1"));
    // The instance is terminated, not wedged: further calls answer at once.
    double value = 0.0;
    const fmi2ValueReference time = 0xFFFFFFFFu;
    EXPECT_TRUE(validStatus(fmu_.getReal(c, &time, 1, &value)));
    fmu_.freeInstance(c);
}

TEST_P(DriverLimits, AStrayHomotopyRequestIsAFailedEvaluation) {
    fmi2Component c = instantiate(kModeStrayHomotopyStep);
    // Every pass asks for a homotopy step while none runs; initialisation is the first to see it.
    fmi2Status status = fmu_.enterInitializationMode(c);
    if (status == fmi2OK) status = fmu_.exitInitializationMode(c);
    EXPECT_EQ(status, fmi2Error);
    EXPECT_TRUE(containsLine(host_, kHomotopyLine));
    EXPECT_TRUE(containsLine(host_, "QiErr = 1"));
    EXPECT_FALSE(mentionsInternalCode(host_));
    fmu_.freeInstance(c);
}

INSTANTIATE_TEST_SUITE_P(Types, DriverLimits, ::testing::Values(fmi2ModelExchange, fmi2CoSimulation),
                         [](const ::testing::TestParamInfo<fmi2Type>& type) {
                             return type.param == fmi2ModelExchange ? "ModelExchange" : "CoSimulation";
                         });
}  // namespace
