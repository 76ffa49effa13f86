// Every image a library writes loads again in it: at each moment of a run of either interface
// (before, in and after initialisation, in event and continuous-time mode, between steps, after
// termination and reset), with debug logging on, and in test model A also after every way its
// evaluation can fail (homotopy that gets stuck, restart iterations that do not converge,
// re-evaluations without end, runtime errors, a terminating model).
#include <limits>
#include <string>
#include <vector>

#include "run_recorder.h"

namespace {
using Image = std::vector<fmi2Byte>;

// Images taken and loaded again by instances of one library and interface.
class ImageRoundTrips {
protected:
    // library_ is a copy and not const, so OwnImagesOfDrivenValues can switch to another library
    // before loading.
    ImageRoundTrips(const LibraryInfo& library, fmi2Type type) : library_(library), type_(type) {}

    // A failed load is a fatal failure inside SetUp, so googletest skips the test body.
    void load() { ASSERT_TRUE(fmu_.load(library().path)) << fmu_.error; }
    const LibraryInfo& library() const { return library_; }
    fmi2Type type() const { return type_; }

    fmi2Component instantiate(RecordingHost& host) {
        // Logging is on at instantiation. setDebugLogging with zero categories then enables every
        // category, so each image is taken while the library logs.
        fmi2Component c = fmu_.instantiate("own", type(), library().guid, nullptr, host.callbacks(), fmi2False, fmi2True);
        if (c != nullptr) {
            EXPECT_EQ(fmu_.setDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
        }
        return c;
    }

    // Takes an image of the instance as it is and loads it again. With `required`, taking the
    // state must succeed; otherwise an instance that refuses one (after a failure) has none.
    void expectOwnImageLoads(fmi2Component c, const std::string& moment, bool required = true) {
        // The round trip runs within one instance: take a state, ask its size, serialise into
        // exactly that many bytes and deserialise into a second state. Only loading is checked
        // (status and a non-null state), not that the loaded state equals the taken one.
        fmi2FMUstate state = nullptr;
        const fmi2Status taken = fmu_.getFMUstate(c, &state);
        // Without `required`, a refused getFMUstate is accepted silently, and nothing further is
        // checked at that moment.
        if (required) {
            EXPECT_EQ(taken, fmi2OK) << moment;
        }
        if (taken != fmi2OK) return;
        size_t size = 0;
        ASSERT_EQ(fmu_.serializedFMUstateSize(c, state, &size), fmi2OK) << moment;
        Image image(size);
        ASSERT_EQ(fmu_.serializeFMUstate(c, state, image.data(), size), fmi2OK) << moment;
        fmi2FMUstate loaded = nullptr;
        EXPECT_EQ(fmu_.deSerializeFMUstate(c, image.data(), size, &loaded), fmi2OK) << moment;
        EXPECT_NE(loaded, nullptr) << moment;
        fmu_.freeFMUstate(c, &loaded);
        fmu_.freeFMUstate(c, &state);
    }

    void setInputs(fmi2Component c) {
        // A library with no input change gets nothing set, and the images around this call are
        // then taken twice at the same state.
        if (const InputChange* change = inputChangeOf(library())) {
            EXPECT_EQ(fmu_.setReal(c, change->references.data(), change->references.size(), change->values.data()),
                      fmi2OK);
        }
    }

    // From initialisation mode through the model-exchange modes to a time of 0.02.
    void modelExchangeRun(fmi2Component c, const std::string& round) {
        // Model exchange goes through event mode after initialisation and iterates until no new
        // discrete states are needed, taking an image at every pass. It then enters
        // continuous-time mode, makes one integrator step, and enters event mode again.
        ASSERT_EQ(fmu_.exitInitializationMode(c), fmi2OK);
        expectOwnImageLoads(c, round + "event mode after initialisation");
        fmi2EventInfo info{};
        do {
            ASSERT_EQ(fmu_.newDiscreteStates(c, &info), fmi2OK);
            expectOwnImageLoads(c, round + "event iteration");
        } while (info.newDiscreteStatesNeeded == fmi2True);
        ASSERT_EQ(fmu_.enterContinuousTimeMode(c), fmi2OK);
        expectOwnImageLoads(c, round + "continuous-time mode");
        // The continuous states are read and written back unchanged at time 0.02, which acts as an
        // integrator step without any change of state. The vector is sized by the library's state
        // count.
        std::vector<double> states(static_cast<size_t>(library().states));
        ASSERT_EQ(fmu_.getContinuousStates(c, states.data(), states.size()), fmi2OK);
        ASSERT_EQ(fmu_.setTime(c, 0.02), fmi2OK);
        ASSERT_EQ(fmu_.setContinuousStates(c, states.data(), states.size()), fmi2OK);
        fmi2Boolean enterEventMode = fmi2False;
        fmi2Boolean terminate = fmi2False;
        // Passing fmi2True promises that no earlier state will be set again. Whether the model
        // asks for event mode or termination is ignored, and event mode is entered either way.
        ASSERT_EQ(fmu_.completedIntegratorStep(c, fmi2True, &enterEventMode, &terminate), fmi2OK);
        expectOwnImageLoads(c, round + "after an integrator step");
        ASSERT_EQ(fmu_.enterEventMode(c), fmi2OK);
        expectOwnImageLoads(c, round + "event mode");
        do {
            ASSERT_EQ(fmu_.newDiscreteStates(c, &info), fmi2OK);
        } while (info.newDiscreteStatesNeeded == fmi2True);
        expectOwnImageLoads(c, round + "event iteration converged");
    }

    // From initialisation mode through a few steps, an event update and new inputs.
    void coSimulationRun(fmi2Component c, const std::string& round) {
        ASSERT_EQ(fmu_.exitInitializationMode(c), fmi2OK);
        expectOwnImageLoads(c, round + "after initialisation");
        ASSERT_EQ(fmu_.doStep(c, 0.0, 0.01, fmi2True), fmi2OK);
        expectOwnImageLoads(c, round + "between steps");
        // A step of size 0 at time 0.01 advances no time and only processes events, hence the
        // label "event update".
        ASSERT_EQ(fmu_.doStep(c, 0.01, 0.0, fmi2True), fmi2OK);
        expectOwnImageLoads(c, round + "after an event update");
        setInputs(c);
        expectOwnImageLoads(c, round + "inputs set between steps");
        // This step passes fmi2False, so the library must still allow an earlier state to be set.
        ASSERT_EQ(fmu_.doStep(c, 0.01, 0.01, fmi2False), fmi2OK);
        expectOwnImageLoads(c, round + "after a step with new inputs");
    }

    void initialiseAndRun(fmi2Component c, const std::string& round) {
        // The tolerance is defined as 1e-6, the start time is 0 and there is no stop time. Images
        // are taken before and right after entering initialisation mode, as well as after inputs
        // are set there.
        ASSERT_EQ(fmu_.setupExperiment(c, fmi2True, 1e-6, 0.0, fmi2False, 0.0), fmi2OK);
        expectOwnImageLoads(c, round + "experiment set up");
        ASSERT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
        expectOwnImageLoads(c, round + "initialisation mode");
        setInputs(c);
        expectOwnImageLoads(c, round + "initialisation mode with values set");
        if (type() == fmi2ModelExchange) {
            modelExchangeRun(c, round);
        } else {
            coSimulationRun(c, round);
        }
    }

    // library_ is mutable for use(), while the interface type stays fixed for the life of the
    // fixture.
    LibraryInfo library_;
    const fmi2Type type_;
    FmuLibrary fmu_;
};

class OwnImages : public ImageRoundTrips, public ::testing::TestWithParam<std::tuple<LibraryInfo, fmi2Type>> {
protected:
    // googletest allows GetParam in the constructor, so the base is built from the parameters
    // before SetUp loads the library.
    OwnImages() : ImageRoundTrips(std::get<0>(GetParam()), std::get<1>(GetParam())) {}
    void SetUp() override { load(); }
};

// The whole run happens twice: from a fresh instance, and again after terminate and reset. Seeds
// are fixed again after reset because reset returns the instance to its instantiated state.
TEST_P(OwnImages, LoadAtEveryMomentOfARun) {
    RecordingHost host;
    fmi2Component c = instantiate(host);
    ASSERT_NE(c, nullptr);
    useFixedSeeds(fmu_, c, library());
    expectOwnImageLoads(c, "instantiated");
    initialiseAndRun(c, "");
    ASSERT_EQ(fmu_.terminate(c), fmi2OK);
    expectOwnImageLoads(c, "terminated");
    ASSERT_EQ(fmu_.reset(c), fmi2OK);
    expectOwnImageLoads(c, "reset");
    useFixedSeeds(fmu_, c, library());
    initialiseAndRun(c, "after reset: ");
    fmu_.freeInstance(c);
}

// Test model A's ways to fail (parameter p3 chooses one; p4 and p5 tune it).
struct FailureMode {
    const char* name;
    double mode, p4, p5;
};
// Mode 4 appears twice, and only p5 (0 or 1) separates failing once from staying stuck. The
// time-dependent modes use 0.005 for p4, so their event or failure falls inside the first step of
// 0.01.
const FailureMode kFailureModes[] = {
    {"runtime error", 1, 0.3, 0},
    {"terminating model", 2, 0.3, 0},
    {"relation changing in every pass", 3, 0.3, 0},
    {"homotopy failing once at lambda 0.3", 4, 0.3, 0},
    {"homotopy stuck from lambda 0.3 on", 4, 0.3, 1},
    {"failure code", 6, 0.3, 0},
    {"time event at 0.005", 7, 0.005, 0},
    {"failure while integrating after 0.005", 8, 0.005, 0},
    {"re-evaluation without end", 9, 0.3, 0},
    {"homotopy step without homotopy", 10, 0.3, 0},
    {"delay", 11, 0.3, 0},
};

// Linear search by name that returns nullptr when there is no match. The constructors below
// dereference the result directly, so the name must be in kLibraries.
const LibraryInfo* libraryNamed(const char* name) {
    for (const LibraryInfo& library : kLibraries)
        if (std::string(library.name) == name) return &library;
    return nullptr;
}

// Names the test cases "ME" or "CS" after the interface.
std::string interfaceName(const ::testing::TestParamInfo<fmi2Type>& type) {
    return type.param == fmi2ModelExchange ? "ME" : "CS";
}

class OwnImagesOfTestModelA : public ImageRoundTrips, public ::testing::TestWithParam<fmi2Type> {
protected:
    OwnImagesOfTestModelA() : ImageRoundTrips(*libraryNamed("TestModelA"), GetParam()) {}
    void SetUp() override { load(); }
};

TEST_P(OwnImagesOfTestModelA, LoadAfterEveryFailure) {
    // Each failure mode runs on a fresh instance. Calls after setupExperiment are not asserted
    // because the chosen mode is meant to make them fail, so every image is optional.
    for (const FailureMode& failure : kFailureModes) {
        SCOPED_TRACE(failure.name);
        RecordingHost host;
        fmi2Component c = instantiate(host);
        ASSERT_NE(c, nullptr);
        const fmi2ValueReference parameters[] = {reference(kCategoryParameter, 3), reference(kCategoryParameter, 4),
                                                 reference(kCategoryParameter, 5)};
        const double values[] = {failure.mode, failure.p4, failure.p5};
        // The three parameters are set before setupExperiment, so the chosen failure is already in
        // place when initialisation evaluates the model.
        ASSERT_EQ(fmu_.setReal(c, parameters, 3, values), fmi2OK);
        ASSERT_EQ(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        fmu_.enterInitializationMode(c);
        expectOwnImageLoads(c, "initialisation mode", false);
        fmu_.exitInitializationMode(c);
        expectOwnImageLoads(c, "after initialisation", false);
        if (type() == fmi2CoSimulation) {
            for (int step = 0; step < 3; ++step) {
                fmu_.doStep(c, 0.01 * step, 0.01, fmi2True);
                expectOwnImageLoads(c, "after step " + std::to_string(step), false);
            }
        } else {
            fmi2EventInfo info{};
            fmu_.newDiscreteStates(c, &info);
            fmu_.enterContinuousTimeMode(c);
            fmu_.setTime(c, 0.01);
            // Reads two derivatives at time 0.01 to force an evaluation in continuous-time mode
            // before the image is taken.
            double derivatives[2] = {};
            fmu_.getDerivatives(c, derivatives, 2);
            expectOwnImageLoads(c, "continuous-time mode", false);
            fmu_.enterEventMode(c);
            fmu_.newDiscreteStates(c, &info);
            expectOwnImageLoads(c, "event mode", false);
        }
        fmu_.terminate(c);
        expectOwnImageLoads(c, "terminated", false);
        fmu_.freeInstance(c);
    }
}

// Values the host can drive far: reads in event mode that keep failing on a model asking for
// re-evaluations without end count its passes up from call to call (1000 a call), and a sample
// starting at an infinite time makes the time scale infinite. The images still load.
class OwnImagesOfDrivenValues : public ImageRoundTrips, public ::testing::Test {
protected:
    // Starts as test model A with model exchange. Each test calls use() to pick its library and
    // load it, since no SetUp loads one.
    OwnImagesOfDrivenValues() : ImageRoundTrips(*libraryNamed("TestModelA"), fmi2ModelExchange) {}
    void use(const char* name) {
        library_ = *libraryNamed(name);
        load();
    }
};

TEST_F(OwnImagesOfDrivenValues, PassesCountedByReadsInEventModeThatKeepFailing) {
    // The mode is set only after initialisation, so the instance is in event mode with
    // re-evaluation without end. Each read must then return fmi2Discard. At 1000 passes a call, 70
    // reads count 70000 passes, past 2^16 = 65536.
    use("TestModelA");
    RecordingHost host;
    fmi2Component c = instantiate(host);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmu_.exitInitializationMode(c), fmi2OK);
    const fmi2ValueReference mode = reference(1, 3);
    const double reevaluateWithoutEnd = 9.0;
    ASSERT_EQ(fmu_.setReal(c, &mode, 1, &reevaluateWithoutEnd), fmi2OK);
    // Past 2^16 passes, an earlier bound of the count.
    for (int read = 0; read < 70; ++read) {
        const fmi2ValueReference input = reference(kCategoryInput, 0);
        // The input alternates between 0.5 and 1.5, so every set is a real change before the next
        // read.
        const double value = 0.5 + read % 2;
        ASSERT_EQ(fmu_.setReal(c, &input, 1, &value), fmi2OK);
        double output = 0.0;
        ASSERT_EQ(fmu_.getReal(c, &kFirstOutput, 1, &output), fmi2Discard) << "read " << read;
    }
    expectOwnImageLoads(c, "after 70 failed reads in event mode");
    fmu_.freeInstance(c);
}

TEST_F(OwnImagesOfDrivenValues, ASampleStartingAtAnInfiniteTime) {
    use("Norbek_Source_Brisvale");
    RecordingHost host;
    fmi2Component c = instantiate(host);
    ASSERT_NE(c, nullptr);
    useFixedSeeds(fmu_, c, library());
    // The sample start is set to infinity before setupExperiment. Initialisation must still
    // succeed with it, and so must the image taken afterwards.
    const fmi2ValueReference sampleStart = reference(1, 68);
    const double infinite = std::numeric_limits<double>::infinity();
    ASSERT_EQ(fmu_.setReal(c, &sampleStart, 1, &infinite), fmi2OK);
    ASSERT_EQ(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmu_.exitInitializationMode(c), fmi2OK);
    expectOwnImageLoads(c, "after initialisation with the sample at an infinite time");
    fmu_.freeInstance(c);
}

// Every library runs with both interfaces.
INSTANTIATE_TEST_SUITE_P(Libraries, OwnImages,
                         ::testing::Combine(::testing::ValuesIn(kLibraries),
                                            ::testing::Values(fmi2ModelExchange, fmi2CoSimulation)),
                         typedCaseName);
// Test model A runs with both interfaces, and its cases are named by interfaceName.
INSTANTIATE_TEST_SUITE_P(BothInterfaces, OwnImagesOfTestModelA, ::testing::Values(fmi2ModelExchange, fmi2CoSimulation),
                         interfaceName);
}  // namespace
