// fmi2Reset gives a fresh instance: whatever state it is called in, the run after it repeats the
// first run of the instance bit for bit, in both FMU types (the host sets nothing but the noise
// library's fixed seeds; a reset must also take back the input changed before it).
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "run_recorder.h"

namespace {
enum class ResetPoint {
    instantiated,
    initialisationMode,
    afterInitialisation,  // model exchange: event mode; co-simulation: stepping
    inRun,                // model exchange: continuous-time mode; co-simulation: stepping
    eventModeInRun,
    terminated,
    terminatedInInitialisationMode,
};

struct ResetCase {
    ResetPoint point;
    const char* name;
    bool modelExchangeOnly;
};

constexpr ResetCase kResetCases[] = {
    {ResetPoint::instantiated, "instantiated", false},
    {ResetPoint::initialisationMode, "initialisation mode", false},
    {ResetPoint::afterInitialisation, "right after initialisation", false},
    {ResetPoint::inRun, "during the run", false},
    {ResetPoint::eventModeInRun, "event mode during the run", true},
    {ResetPoint::terminated, "terminated after a run", false},
    {ResetPoint::terminatedInInitialisationMode, "terminated in initialisation mode", false},
};

class Reset : public ::testing::TestWithParam<std::tuple<LibraryInfo, fmi2Type>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu_.load(library().path)) << fmu_.error;
        recorder_ = std::make_unique<RunRecorder>(fmu_, library(), type());
    }

    const LibraryInfo& library() const { return std::get<0>(GetParam()); }
    fmi2Type type() const { return std::get<1>(GetParam()); }

    void setUpRun(fmi2Component c, RunRecord& run) {
        useFixedSeeds(fmu_, c, library());
        run.statuses.push_back(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0));
        run.statuses.push_back(fmu_.enterInitializationMode(c));
    }

    // Initialisation and 0.1 s of the run.
    RunRecord fullRun(fmi2Component c) {
        RunRecord run;
        setUpRun(c, run);
        run.statuses.push_back(fmu_.exitInitializationMode(c));
        recorder_->run(c, run, 10);
        return run;
    }

    // Moves the input away from its start value, as a host does during a run.
    void changeInput(fmi2Component c) {
        const fmi2ValueReference vr = reference(kCategoryInput, 0);
        double value = 0.0;
        ASSERT_EQ(fmu_.getReal(c, &vr, 1, &value), fmi2OK);
        value = value * 1.02 + 0.01;
        ASSERT_EQ(fmu_.setReal(c, &vr, 1, &value), fmi2OK);
    }

    void driveTo(fmi2Component c, ResetPoint point) {
        if (point == ResetPoint::instantiated) return;
        RunRecord scratch;
        setUpRun(c, scratch);
        changeInput(c);
        if (point == ResetPoint::terminatedInInitialisationMode) {
            ASSERT_LE(fmu_.terminate(c), fmi2Warning);
            return;
        }
        if (point == ResetPoint::initialisationMode) return;
        ASSERT_EQ(fmu_.exitInitializationMode(c), fmi2OK);
        if (point == ResetPoint::afterInitialisation) return;
        recorder_->run(c, scratch, 3);
        changeInput(c);
        if (point == ResetPoint::inRun) return;
        if (point == ResetPoint::eventModeInRun) {
            ASSERT_EQ(fmu_.enterEventMode(c), fmi2OK);
            return;
        }
        recorder_->run(c, scratch, 3);
        ASSERT_LE(fmu_.terminate(c), fmi2Warning);
    }

    FmuLibrary fmu_;
    std::unique_ptr<RunRecorder> recorder_;
};

TEST_P(Reset, TheRunAfterAResetRepeatsTheFirstRun) {
    RecordingHost host;
    fmi2Component c =
        fmu_.instantiate("reset", type(), library().guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    const RunRecord first = fullRun(c);
    ASSERT_LE(first.statuses.back(), fmi2Warning);
    std::vector<std::string> differing;
    for (const ResetCase& resetCase : kResetCases) {
        if (resetCase.modelExchangeOnly && type() != fmi2ModelExchange) continue;
        ASSERT_LE(fmu_.reset(c), fmi2Warning);
        driveTo(c, resetCase.point);
        if (HasFatalFailure()) break;
        ASSERT_LE(fmu_.reset(c), fmi2Warning) << resetCase.name;
        if (!(fullRun(c) == first)) differing.push_back(resetCase.name);
    }
    EXPECT_EQ(differing, std::vector<std::string>{})
        << "a rerun after a reset from these states differs from the first";
    fmu_.freeInstance(c);
}

// A reset in the instantiated state, before any initialisation, takes back what the host did
// since fmi2Instantiate: the run after it is a new instance's run, bit for bit. The instance
// reaches that state either new or by restoring a state taken there after a run.
enum class BeforeReset { newInstance, restoredEarlyState };

struct EarlyResetCase {
    BeforeReset how;
    bool setUpAfterReset;  // false: the run relies on the set-up the reset gives
    const char* name;
};

constexpr EarlyResetCase kEarlyResetCases[] = {
    {BeforeReset::newInstance, true, "new instance"},
    {BeforeReset::newInstance, false, "new instance, no set-up after the reset"},
    {BeforeReset::restoredEarlyState, true, "restored state taken before initialisation"},
    {BeforeReset::restoredEarlyState, false, "restored state taken before initialisation, no set-up after the reset"},
};

TEST_P(Reset, AResetBeforeInitialisationTakesBackWhatWasSet) {
    auto runFrom = [&](fmi2Component c, bool setUp) {
        RunRecord run;
        useFixedSeeds(fmu_, c, library());
        if (setUp) run.statuses.push_back(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0));
        run.statuses.push_back(fmu_.enterInitializationMode(c));
        run.statuses.push_back(fmu_.exitInitializationMode(c));
        recorder_->run(c, run, 10);
        return run;
    };
    // The first parameter and input as a new instance has them (read once initialisation began).
    const fmi2ValueReference changedValues[] = {reference(kCategoryParameter, 0), reference(kCategoryInput, 0)};
    double starts[2] = {};
    {
        RecordingHost host;
        fmi2Component c =
            fmu_.instantiate("start", type(), library().guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmu_.getReal(c, changedValues, 2, starts), fmi2OK);
        fmu_.freeInstance(c);
    }
    std::vector<std::string> differing;
    for (const EarlyResetCase& resetCase : kEarlyResetCases) {
        RecordingHost freshHost;
        fmi2Component fresh =
            fmu_.instantiate("fresh", type(), library().guid, nullptr, freshHost.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(fresh, nullptr);
        const RunRecord expected = runFrom(fresh, resetCase.setUpAfterReset);
        fmu_.freeInstance(fresh);
        ASSERT_LE(expected.statuses.back(), fmi2Warning) << resetCase.name;

        RecordingHost host;
        fmi2Component c =
            fmu_.instantiate("reset", type(), library().guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(c, nullptr);
        fmi2FMUstate early = nullptr;
        if (resetCase.how == BeforeReset::restoredEarlyState) {
            ASSERT_EQ(fmu_.getFMUstate(c, &early), fmi2OK);
            (void)runFrom(c, true);
            ASSERT_EQ(fmu_.setFMUstate(c, early), fmi2OK) << resetCase.name;
        }
        // A parameter, an input and the experiment, all away from what a new instance has.
        const double changed[] = {2.0 * starts[0] + 1.0, starts[1] * 1.02 + 0.01};
        ASSERT_EQ(fmu_.setReal(c, changedValues, 2, changed), fmi2OK);
        ASSERT_LE(fmu_.setupExperiment(c, fmi2True, 1e-3, 0.005, fmi2True, 0.2), fmi2Warning);
        ASSERT_EQ(fmu_.reset(c), fmi2OK) << resetCase.name;
        const RunRecord afterReset = runFrom(c, resetCase.setUpAfterReset);
        if (!(afterReset == expected)) differing.push_back(resetCase.name);
        if (early != nullptr) {
            EXPECT_EQ(fmu_.freeFMUstate(c, &early), fmi2OK);
        }
        fmu_.freeInstance(c);
    }
    EXPECT_EQ(differing, std::vector<std::string>{}) << "a run after a reset in the instantiated state differs "
                                                        "from a new instance's run";
}

INSTANTIATE_TEST_SUITE_P(Libraries, Reset,
                         ::testing::Combine(::testing::ValuesIn(kLibraries),
                                            ::testing::Values(fmi2ModelExchange, fmi2CoSimulation)),
                         typedCaseName);
}  // namespace
