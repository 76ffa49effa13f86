// Values set in initialisation mode act exactly as if they had been set before it: for every
// library, both FMU types, and every parameter, input and state, a changed value set after
// fmi2EnterInitializationMode gives the bits of the same value set before it, in initialisation
// mode, after it and after a short run. So does a value set after restoring a state taken at the
// start of initialisation mode: in memory, at once or after leaving the mode, and through its
// image restored into a fresh instance, in initialisation mode or before it.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "run_recorder.h"

namespace {
struct Assignment {
    std::vector<fmi2ValueReference> references;
    std::vector<double> values;
};

enum class Moment {
    beforeInitialisation,
    inInitialisationMode,
    // In initialisation mode, after the instance restored a state it took there.
    afterRestoredState,
    // In initialisation mode, after a fresh instance restored the image of a state that another
    // instance took there.
    afterRestoredImage,
    // After the instance left initialisation mode (and, in co-simulation, made a step) and then
    // restored a state it took at its start.
    afterRestoredStateLater,
    // After a fresh instance that never entered initialisation mode restored such an image.
    afterImageIntoInstantiated,
};

bool restoresImage(Moment moment) {
    return moment == Moment::afterRestoredImage || moment == Moment::afterImageIntoInstantiated;
}
using Image = std::vector<fmi2Byte>;

// The parameters, inputs and states with their values in initialisation mode.
struct Variables {
    std::vector<fmi2ValueReference> references;
    std::vector<double> defaults;
};

Variables variablesOf(FmuLibrary& fmu, const LibraryInfo& library) {
    Variables variables;
    for (unsigned category : {kCategoryParameter, kCategoryInput, kCategoryState}) {
        const size_t count = variableCount(fmu, library, category);
        for (size_t k = 0; k < count; ++k)
            variables.references.push_back(reference(category, static_cast<unsigned>(k)));
    }
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("defaults", fmi2ModelExchange, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    if (c == nullptr) return variables;
    variables.defaults.resize(variables.references.size());
    fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
    fmu.enterInitializationMode(c);
    fmu.getReal(c, variables.references.data(), variables.references.size(), variables.defaults.data());
    fmu.freeInstance(c);
    return variables;
}

// A value that differs from the start value: switches flip, other values move by 2 %; and a
// gentler one for a change the model cannot initialise with.
double changed(double value) {
    if (value == 0.0) return 1.0;
    if (value == 1.0) return 0.0;
    return value * 1.02;
}
double changedGently(double value) { return value == 0.0 ? 0.01 : value * 1.02; }

// Further values that switch a model into its other behaviours.
struct SwitchValues {
    const char* library;
    unsigned parameter;
    std::vector<double> values;
};
const SwitchValues kSwitchValues[] = {
    // Test model A's modes: a runtime error, termination, endless relation changes, homotopy, a
    // table object, a failure code, a time event, a failure while integrating, endless
    // reiteration, a stray homotopy step, a delay buffer.
    {"TestModelA", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
};

bool initialised(const RunRecord& run) { return run.statuses.size() >= 3 && run.statuses[2] <= fmi2Warning; }

class InitialisationValues : public ::testing::TestWithParam<std::tuple<LibraryInfo, fmi2Type>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu_.load(library().path)) << fmu_.error;
        variables_ = variablesOf(fmu_, library());
        ASSERT_FALSE(variables_.references.empty());
        ASSERT_EQ(variables_.defaults.size(), variables_.references.size());
        recorder_ = std::make_unique<RunRecorder>(fmu_, library(), type());
    }

    const LibraryInfo& library() const { return std::get<0>(GetParam()); }
    fmi2Type type() const { return std::get<1>(GetParam()); }

    void set(fmi2Component c, const Assignment& assignment, RunRecord& run) {
        run.statuses.push_back(
            fmu_.setReal(c, assignment.references.data(), assignment.references.size(), assignment.values.data()));
    }

    // The image of a state taken just after entering initialisation mode with `base` set before
    // (empty when something failed); the instance that took it is gone.
    Image imageAtInitialisation(const Assignment& base, RunRecord& run) {
        RecordingHost host;
        fmi2Component c =
            fmu_.instantiate("maker", type(), library().guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        if (c == nullptr) return {};
        set(c, base, run);
        fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
        Image image;
        fmi2FMUstate state = nullptr;
        size_t size = 0;
        if (fmu_.enterInitializationMode(c) == fmi2OK && fmu_.getFMUstate(c, &state) == fmi2OK &&
            fmu_.serializedFMUstateSize(c, state, &size) == fmi2OK) {
            image.resize(size);
            if (fmu_.serializeFMUstate(c, state, image.data(), size) != fmi2OK) image.clear();
        }
        fmu_.freeFMUstate(c, &state);
        fmu_.freeInstance(c);
        return image;
    }

    // Takes a state in initialisation mode and restores it (at once, or after leaving the mode),
    // or restores the image into this instance; false when a call failed.
    bool restore(fmi2Component c, Moment moment, const Image& image) {
        fmi2FMUstate state = nullptr;
        bool restored = false;
        if (restoresImage(moment)) {
            restored = !image.empty() && fmu_.deSerializeFMUstate(c, image.data(), image.size(), &state) == fmi2OK &&
                       fmu_.setFMUstate(c, state) == fmi2OK;
        } else {
            restored = fmu_.getFMUstate(c, &state) == fmi2OK;
            if (restored && moment == Moment::afterRestoredStateLater) {
                restored = fmu_.exitInitializationMode(c) == fmi2OK &&
                           (type() == fmi2ModelExchange || fmu_.doStep(c, 0.0, 0.01, fmi2True) == fmi2OK);
            }
            restored = restored && fmu_.setFMUstate(c, state) == fmi2OK;
        }
        return fmu_.freeFMUstate(c, &state) == fmi2OK && restored;
    }

    // Initialises with `base` set before initialisation and `change` at `moment`, then runs a
    // short while. With `read`, the values are also read in initialisation mode after the change.
    // An instance that restores an image has nothing set before initialisation: all of it comes
    // with the image.
    RunRecord run(const Assignment& base, const Assignment& change, Moment moment, bool read) {
        RunRecord run;
        const Image image = restoresImage(moment) ? imageAtInitialisation(base, run) : Image{};
        RecordingHost host;
        fmi2Component c =
            fmu_.instantiate("init", type(), library().guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        if (c == nullptr) {
            run.statuses.push_back(-1);
            return run;
        }
        if (!restoresImage(moment)) set(c, base, run);
        fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
        if (moment == Moment::beforeInitialisation) set(c, change, run);
        // The image brings the instance into initialisation mode.
        fmi2Status entered =
            moment == Moment::afterImageIntoInstantiated ? fmi2OK : fmu_.enterInitializationMode(c);
        if (moment != Moment::beforeInitialisation && moment != Moment::inInitialisationMode && entered == fmi2OK &&
            !restore(c, moment, image)) {
            run.statuses.push_back(-2);
        }
        if (moment != Moment::beforeInitialisation) set(c, change, run);
        // A failing initialisation shows at the first call that needs it: the read, if there is one.
        if (read && entered <= fmi2Warning && recorder_->record(c, run) > fmi2Warning) entered = fmi2Error;
        fmi2Status exited = entered <= fmi2Warning ? fmu_.exitInitializationMode(c) : entered;
        // Where a failure shows (entering or leaving) is not compared, only that it failed.
        run.statuses.push_back(exited > fmi2Warning ? fmi2Error : exited);
        if (exited <= fmi2Warning) recorder_->run(c, run, 6);
        fmu_.freeInstance(c);
        return run;
    }

    // The noise library's fixed seeds, set before initialisation in every run but the one that
    // sets the seed switches themselves; otherwise it draws its seeds from the clock.
    Assignment fixedSeeds() const {
        if (!isNoiseLibrary(library())) return {};
        return {{reference(kCategoryParameter, 3), reference(kCategoryParameter, 66)}, {0.0, 0.0}};
    }

    // Compares the later moments with setting the change before initialisation, without and
    // with reads in initialisation mode, and notes a difference; returns false when the change
    // does not let the model initialise (then every moment must fail).
    bool compare(const Assignment& base, const Assignment& change, const std::string& what) {
        bool ok = true;
        for (bool read : {false, true}) {
            const RunRecord before = run(base, change, Moment::beforeInitialisation, read);
            for (const auto& [moment, how] : later_) {
                const RunRecord later = run(base, change, moment, read);
                if (!(before == later))
                    differing_.push_back(what + how + (read ? ", read in initialisation mode" : ""));
            }
            ok = initialised(before);
        }
        return ok;
    }

    // Sets every parameter, input and state in turn (and the further switch values) at each of
    // the later moments and expects no difference.
    void compareEveryVariable() {
        const Assignment base = fixedSeeds();
        size_t compared = 0;
        for (size_t k = 0; k < variables_.references.size(); ++k) {
            const fmi2ValueReference vr = variables_.references[k];
            // The seed switches are a case of their own below.
            if (isNoiseLibrary(library()) &&
                (vr == reference(kCategoryParameter, 3) || vr == reference(kCategoryParameter, 66)))
                continue;
            const double start = variables_.defaults[k];
            const std::string what = "#r" + std::to_string(vr) + "# " + std::to_string(start) + " -> ";
            if (compare(base, {{vr}, {changed(start)}}, what + std::to_string(changed(start))) ||
                compare(base, {{vr}, {changedGently(start)}}, what + std::to_string(changedGently(start)))) {
                ++compared;
            }
        }
        if (isNoiseLibrary(library())) {
            compare({}, fixedSeeds(), "the seed switches #r16777219# and #r16777282# -> 0");
            compared += 2;
        }
        for (const SwitchValues& switches : kSwitchValues) {
            if (std::string(switches.library) != library().name) continue;
            const fmi2ValueReference vr = reference(kCategoryParameter, switches.parameter);
            for (double value : switches.values)
                compare(base, {{vr}, {value}}, "#r" + std::to_string(vr) + "# -> " + std::to_string(value));
        }
        EXPECT_EQ(differing_, std::vector<std::string>{})
            << differing_.size() << " runs differ, of " << variables_.references.size() << " variables";
        // Nearly every change initialises; otherwise this test would compare failures.
        EXPECT_GE(compared * 10, variables_.references.size() * 9) << compared << " of " << variables_.references.size();
    }

    FmuLibrary fmu_;
    Variables variables_;
    std::unique_ptr<RunRecorder> recorder_;
    std::vector<std::string> differing_;
    // The moments compared with setting the change before initialisation, each with its note.
    std::vector<std::pair<Moment, const char*>> later_;
};

TEST_P(InitialisationValues, EveryParameterInputAndStateActsAsIfSetBeforeInitialisation) {
    later_ = {{Moment::inInitialisationMode, ""}};
    compareEveryVariable();
}

TEST_P(InitialisationValues, SoDoesEveryValueSetAfterRestoringAStateTakenAtTheStartOfInitialisation) {
    later_ = {
        {Moment::afterRestoredState, ", after restoring a state"},
        {Moment::afterRestoredImage, ", after restoring an image"},
        {Moment::afterRestoredStateLater, ", after restoring a state once initialised"},
        {Moment::afterImageIntoInstantiated, ", after restoring an image before initialisation"},
    };
    compareEveryVariable();
}

INSTANTIATE_TEST_SUITE_P(Libraries, InitialisationValues,
                         ::testing::Combine(::testing::ValuesIn(kLibraries),
                                            ::testing::Values(fmi2ModelExchange, fmi2CoSimulation)),
                         typedCaseName);
}  // namespace
