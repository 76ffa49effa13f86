// Co-simulation driven the way common FMI hosts drive it: inputs applied in initialisation
// mode, an FMU state serialised by one instance and restored into a fresh one after the library
// was unloaded, and communication points accumulated as t = t + h.
#include <dlfcn.h>
#include <math.h>

#include <string>
#include <vector>

#include "robustness_support.h"

namespace {
enum class InputMoment { never, beforeInitialisation, inInitialisationMode };

// Steps of 0.05 s from 0; the states and the first output after every step.
std::vector<double> runWithInputs(FmuLibrary& fmu, const LibraryInfo& library, InputMoment moment, int steps) {
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("inputs", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return {};
    useFixedSeeds(fmu, c, library);
    const InputChange* change = inputChangeOf(library);
    auto applyInputs = [&] {
        EXPECT_EQ(fmu.setReal(c, change->references.data(), change->references.size(), change->values.data()), fmi2OK);
    };
    EXPECT_EQ(fmu.setupExperiment(c, fmi2True, 1e-8, 0.0, fmi2False, 0.0), fmi2OK);
    if (moment == InputMoment::beforeInitialisation) applyInputs();
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    if (moment == InputMoment::inInitialisationMode) applyInputs();
    EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    const std::vector<fmi2ValueReference> vrs = statesAndOutput(library);
    std::vector<double> values(vrs.size());
    std::vector<double> record;
    for (int step = 0; step < steps; ++step) {
        EXPECT_EQ(fmu.doStep(c, 0.05 * step, 0.05, fmi2True), fmi2OK) << "step " << step;
        EXPECT_EQ(fmu.getReal(c, vrs.data(), vrs.size(), values.data()), fmi2OK);
        record.insert(record.end(), values.begin(), values.end());
    }
    EXPECT_EQ(complaints(host), std::vector<std::string>{});
    fmu.freeInstance(c);
    return record;
}

class HostPatterns : public ::testing::TestWithParam<LibraryInfo> {};

TEST_P(HostPatterns, InputsSetInInitialisationModeReachTheIntegrator) {
    const LibraryInfo& library = GetParam();
    ASSERT_NE(inputChangeOf(library), nullptr) << "no input change for " << library.name;
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    const std::vector<double> before = runWithInputs(fmu, library, InputMoment::beforeInitialisation, 10);
    const std::vector<double> during = runWithInputs(fmu, library, InputMoment::inInitialisationMode, 10);
    const std::vector<double> unchanged = runWithInputs(fmu, library, InputMoment::never, 10);
    ASSERT_EQ(before.size(), during.size());
    for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(before[k], during[k]) << "value " << k;
    EXPECT_NE(before, unchanged) << "the inputs must matter for this test to mean anything";
}

// The library is unloaded between saving and restoring, so the restoring instance starts in a
// library that has never initialised an instance, as in a new process reading the image.
TEST_P(HostPatterns, StateSerialisedByOneInstanceContinuesInAFreshOne) {
    const LibraryInfo& library = GetParam();
    if (library.singleInstance) GTEST_SKIP() << "one instance per process";
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    const std::vector<fmi2ValueReference> vrs = statesAndOutput(library);
    const int steps = 20;
    std::vector<char> image;
    std::vector<double> original(vrs.size());
    double savedAt = 0.0;
    {
        RecordingHost host;
        fmi2Component c =
            fmu.instantiate("saver", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(c, nullptr);
        useFixedSeeds(fmu, c, library);
        ASSERT_EQ(fmu.setupExperiment(c, fmi2True, 1e-8, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
        double t = 0.0;
        for (int step = 0; step < steps; ++step, t += 0.05) ASSERT_EQ(fmu.doStep(c, t, 0.05, fmi2True), fmi2OK);
        savedAt = t;
        fmi2FMUstate state = nullptr;
        ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
        size_t size = 0;
        ASSERT_EQ(fmu.serializedFMUstateSize(c, state, &size), fmi2OK);
        image.resize(size);
        ASSERT_EQ(fmu.serializeFMUstate(c, state, image.data(), size), fmi2OK);
        ASSERT_EQ(fmu.freeFMUstate(c, &state), fmi2OK);
        for (int step = 0; step < steps; ++step, t += 0.05) ASSERT_EQ(fmu.doStep(c, t, 0.05, fmi2True), fmi2OK);
        ASSERT_EQ(fmu.getReal(c, vrs.data(), vrs.size(), original.data()), fmi2OK);
        EXPECT_EQ(complaints(host), std::vector<std::string>{});
        fmu.freeInstance(c);
    }
    fmu.unload();
    ASSERT_EQ(dlopen(library.path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;

    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("restorer", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmu.deSerializeFMUstate(c, image.data(), image.size(), &state), fmi2OK);
    ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
    ASSERT_EQ(fmu.freeFMUstate(c, &state), fmi2OK);
    double t = savedAt;
    for (int step = 0; step < steps; ++step, t += 0.05) ASSERT_EQ(fmu.doStep(c, t, 0.05, fmi2True), fmi2OK) << step;
    std::vector<double> restored(vrs.size());
    ASSERT_EQ(fmu.getReal(c, vrs.data(), vrs.size(), restored.data()), fmi2OK);
    // The restored run re-initialises CVODE, so it agrees within the integrator's tolerance.
    for (size_t k = 0; k < vrs.size(); ++k)
        EXPECT_NEAR(restored[k], original[k], 1e-6 * (1.0 + fabs(original[k]))) << "value " << k;
    EXPECT_EQ(complaints(host), std::vector<std::string>{});
    EXPECT_EQ(fmu.terminate(c), fmi2OK);
    fmu.freeInstance(c);
}

// Test model A logs every pass of its terminal section, so that a host sees whether it ran.
constexpr char kTerminalSectionLine[] = "terminal section of test model A";

// An instance that was never initialised has no terminal section to run, in either mode.
TEST_P(HostPatterns, TerminatingBeforeInitialisationRunsNoModelCode) {
    const LibraryInfo& library = GetParam();
    const bool logsTerminalSection = std::string(library.name) == "TestModelA";
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
        RecordingHost host;
        fmi2Component c = fmu.instantiate("early", type, library.guid, nullptr, host.callbacks(), fmi2False, fmi2True);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(fmu.terminate(c), fmi2OK) << type;
        EXPECT_EQ(complaints(host), std::vector<std::string>{}) << type;
        EXPECT_FALSE(host.logged(kTerminalSectionLine)) << type;
        fmu.freeInstance(c);
        if (!logsTerminalSection) continue;
        // The line the check looks for does come once the instance was initialised.
        RecordingHost initialised;
        c = fmu.instantiate("late", type, library.guid, nullptr, initialised.callbacks(), fmi2False, fmi2True);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK) << type;
        EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK) << type;
        EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK) << type;
        EXPECT_EQ(fmu.terminate(c), fmi2OK) << type;
        EXPECT_TRUE(initialised.logged(kTerminalSectionLine)) << type;
        fmu.freeInstance(c);
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, HostPatterns, ::testing::ValuesIn(kLibraries), libraryName);

// ---------------------------------------------------------------------------------------------
// Accumulated communication points
// ---------------------------------------------------------------------------------------------

struct StepRun {
    std::vector<std::vector<double>> rows;  // per step: the states, then the watched variables
    std::vector<int> statuses;
    std::vector<std::string> complaints;
    std::vector<std::string> messages;
    double finalTime = NAN;
    double lastPoint = NAN;  // where the host thinks the run ended
};

// A run to the stop time in n steps of h; accumulated points sum h as hosts do.
StepRun stepRun(FmuLibrary& fmu, const LibraryInfo& library, double h, int n, bool accumulate,
                const std::vector<fmi2ValueReference>& watched) {
    StepRun run;
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("points", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2True);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return run;
    useFixedSeeds(fmu, c, library);
    const double stop = h * n;
    EXPECT_EQ(fmu.setupExperiment(c, fmi2True, 1e-7, 0.0, fmi2True, stop), fmi2OK);
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    std::vector<fmi2ValueReference> vrs;
    for (int k = 0; k < library.states; ++k) vrs.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
    vrs.insert(vrs.end(), watched.begin(), watched.end());
    std::vector<double> values(vrs.size());
    double t = 0.0;
    for (int k = 0; k < n; ++k) {
        const double tc = accumulate ? t : k * h;
        run.statuses.push_back(fmu.doStep(c, tc, h, fmi2True));
        t = accumulate ? t + h : (k + 1) * h;
        fmu.getReal(c, vrs.data(), vrs.size(), values.data());
        run.rows.push_back(values);
    }
    run.lastPoint = t;
    fmu.getRealStatus(c, fmi2LastSuccessfulTime, &run.finalTime);
    run.complaints = complaints(host);
    run.messages = host.messages();
    fmu.freeInstance(c);
    return run;
}

struct PointsCase {
    const char* library;
    double h;
    std::vector<fmi2ValueReference> sampled;  // discrete variables that must agree exactly
};

void PrintTo(const PointsCase& points, std::ostream* out) { *out << points.library << " at " << points.h << " s"; }

class AccumulatedPoints : public ::testing::TestWithParam<PointsCase> {};

TEST_P(AccumulatedPoints, RunWithoutWarningsAndMatchExactPoints) {
    const PointsCase& points = GetParam();
    const LibraryInfo* library = nullptr;
    for (const LibraryInfo& candidate : kLibraries)
        if (std::string(candidate.name) == points.library) library = &candidate;
    if (library == nullptr) GTEST_SKIP() << points.library << " not built";
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library->path)) << fmu.error;
    const int n = static_cast<int>(lround(60.0 / points.h));
    const StepRun exact = stepRun(fmu, *library, points.h, n, false, points.sampled);
    const StepRun summed = stepRun(fmu, *library, points.h, n, true, points.sampled);
    for (const StepRun* run : {&exact, &summed}) {
        EXPECT_EQ(run->statuses, std::vector<int>(static_cast<size_t>(n), fmi2OK));
        EXPECT_EQ(run->complaints, std::vector<std::string>{});
        // A step may end on a time event within the host's rounding after its point.
        EXPECT_NEAR(run->finalTime, run->lastPoint, 1e-6 * points.h);
        EXPECT_LE(run->finalTime, 60.0);
    }
    // A sum that ends past 60 s by the host's rounding is clipped, not refused.
    bool clipped = false;
    for (const std::string& message : summed.messages)
        if (message.find("Reducing communicationStepSize") != std::string::npos) clipped = true;
    EXPECT_EQ(clipped, summed.lastPoint > 60.0);
    // Samples and time events fall in the same steps; the continuous states agree within
    // the integrator's tolerance.
    ASSERT_EQ(exact.rows.size(), summed.rows.size());
    const size_t nx = static_cast<size_t>(library->states);
    double worstState = 0.0;
    for (size_t k = 0; k < exact.rows.size(); ++k) {
        for (size_t i = 0; i < nx; ++i) worstState = fmax(worstState, fabs(exact.rows[k][i] - summed.rows[k][i]));
        for (size_t i = nx; i < exact.rows[k].size(); ++i)
            ASSERT_EQ(exact.rows[k][i], summed.rows[k][i]) << "sampled variable " << i - nx << " at step " << k;
    }
    EXPECT_LT(worstState, 1e-4);
}

// The noise model samples its noise every 20 ms (W[199]); the model without noise has time
// events at 30 s and 50 s.
const PointsCase kPointsCases[] = {
    {"Norbek_Source_Brisvale", 0.02, {0x360000c7}},
    {"Norbek_Source_Brisvale", 0.05, {0x360000c7}},
    {"Norbek_Source_Brisvale_0ZaZozuv_64", 0.05, {}},
};

std::string pointsName(const ::testing::TestParamInfo<PointsCase>& info) {
    std::string name = std::string(info.param.library) + "_" + std::to_string(lround(info.param.h * 1000)) + "ms";
    return name;
}

INSTANTIATE_TEST_SUITE_P(Runs, AccumulatedPoints, ::testing::ValuesIn(kPointsCases), pointsName);
}  // namespace
