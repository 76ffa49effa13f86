// Co-simulation in the call orders FMI 2.0 allows besides set-then-step: a host that reads
// between setting an input and stepping, inputs given by value and derivative, communication
// points after a step that ended on an event, output derivatives at event points, and an
// experiment without a tolerance carried through a state image.
#include <math.h>

#include <string>
#include <vector>

#include "robustness_support.h"

namespace {
constexpr double kStep = 0.05;
constexpr int kSteps = 12;
constexpr int kChangeStep = 5;  // the input changes at t = 0.25, between two noise samples

const LibraryInfo* libraryNamed(const char* name) {
    for (const LibraryInfo& library : kLibraries)
        if (std::string(library.name) == name) return &library;
    return nullptr;
}

fmi2Component startCoSimulation(FmuLibrary& fmu, const LibraryInfo& library, RecordingHost& host, double tolerance,
                                double stopTime = 0.0) {
    fmi2Component c =
        fmu.instantiate("orders", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return nullptr;
    useFixedSeeds(fmu, c, library);
    EXPECT_EQ(fmu.setupExperiment(c, fmi2True, tolerance, 0.0, stopTime > 0.0 ? fmi2True : fmi2False, stopTime),
              fmi2OK);
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    return c;
}

// ---------------------------------------------------------------------------------------------
// A call between setting an input and the next step
// ---------------------------------------------------------------------------------------------

enum class Between {
    nothing,
    getReal,
    getInteger,
    getBoolean,
    getString,
    directionalDerivative,
    outputDerivative,
    statusQueries,
    getFMUstate,
};

const Between kEveryCall[] = {Between::getReal,
                              Between::getInteger,
                              Between::getBoolean,
                              Between::getString,
                              Between::directionalDerivative,
                              Between::outputDerivative,
                              Between::statusQueries,
                              Between::getFMUstate};

const char* nameOf(Between between) {
    switch (between) {
        case Between::nothing:
            return "nothing";
        case Between::getReal:
            return "fmi2GetReal";
        case Between::getInteger:
            return "fmi2GetInteger";
        case Between::getBoolean:
            return "fmi2GetBoolean";
        case Between::getString:
            return "fmi2GetString";
        case Between::directionalDerivative:
            return "fmi2GetDirectionalDerivative";
        case Between::outputDerivative:
            return "fmi2GetRealOutputDerivatives";
        case Between::statusQueries:
            return "status queries";
        case Between::getFMUstate:
            return "fmi2GetFMUstate";
    }
    return "?";
}

// Every call a host may make here; the readings evaluate the model with the new input.
void callBetween(FmuLibrary& fmu, fmi2Component c, const LibraryInfo& library, Between between) {
    const fmi2ValueReference output = kFirstOutput;
    const fmi2ValueReference input = reference(kCategoryInput, 0);
    switch (between) {
        case Between::nothing:
            break;
        case Between::getReal: {
            double value = 0.0;
            EXPECT_EQ(fmu.getReal(c, &output, 1, &value), fmi2OK);
            break;
        }
        case Between::getInteger: {
            fmi2Integer value = 0;
            EXPECT_EQ(fmu.getInteger(c, &output, 1, &value), fmi2OK);
            break;
        }
        case Between::getBoolean: {
            fmi2Boolean value = 0;
            EXPECT_EQ(fmu.getBoolean(c, &output, 1, &value), fmi2OK);
            break;
        }
        case Between::getString:
            EXPECT_EQ(fmu.getString(c, nullptr, 0, nullptr), fmi2OK);
            break;
        case Between::directionalDerivative: {
            const double seed = 1.0;
            double sensitivity = 0.0;
            EXPECT_LE(fmu.getDirectionalDerivative(c, &output, 1, &input, 1, &seed, &sensitivity), fmi2Warning);
            break;
        }
        case Between::outputDerivative: {
            const fmi2ValueReference plain = reference(kCategoryOutput, 0);
            const fmi2Integer order = 1;
            double value = 0.0;
            EXPECT_LE(fmu.getRealOutputDerivatives(c, &plain, 1, &order, &value), fmi2Warning);
            break;
        }
        case Between::statusQueries: {
            double time = 0.0;
            fmi2Boolean terminated = fmi2True;
            EXPECT_EQ(fmu.getRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
            EXPECT_EQ(fmu.getBooleanStatus(c, fmi2Terminated, &terminated), fmi2OK);
            break;
        }
        case Between::getFMUstate: {
            fmi2FMUstate state = nullptr;
            EXPECT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
            EXPECT_EQ(fmu.freeFMUstate(c, &state), fmi2OK);
            break;
        }
    }
    (void)library;
}

struct InputRun {
    std::vector<double> values;       // states and first output after every step
    std::vector<std::string> counts;  // the integrator's counters at termination
};

// Steps of 0.05 s; the library's input change applied at 0.2 s, followed by one call. With
// resetEveryStep the host also sets every input to the value in force before every step.
InputRun inputChangeRun(FmuLibrary& fmu, const LibraryInfo& library, bool change, Between between,
                        bool resetEveryStep) {
    InputRun run;
    RecordingHost host;
    fmi2Component c = startCoSimulation(fmu, library, host, 1e-8);
    if (c == nullptr) return run;
    fmu.setDebugLogging(c, fmi2True, 0, nullptr);
    const InputChange* inputs = inputChangeOf(library);
    std::vector<double> inForce(inputs->references.size());
    EXPECT_EQ(fmu.getReal(c, inputs->references.data(), inputs->references.size(), inForce.data()), fmi2OK);
    const std::vector<fmi2ValueReference> vrs = statesAndOutput(library);
    std::vector<double> values(vrs.size());
    for (int step = 0; step < kSteps; ++step) {
        if (change && step == kChangeStep) {
            inForce = inputs->values;
            EXPECT_EQ(fmu.setReal(c, inputs->references.data(), inputs->references.size(), inForce.data()), fmi2OK);
            callBetween(fmu, c, library, between);
        } else if (resetEveryStep) {
            EXPECT_EQ(fmu.setReal(c, inputs->references.data(), inputs->references.size(), inForce.data()), fmi2OK);
        }
        EXPECT_EQ(fmu.doStep(c, kStep * step, kStep, fmi2True), fmi2OK) << "step " << step;
        EXPECT_EQ(fmu.getReal(c, vrs.data(), vrs.size(), values.data()), fmi2OK);
        run.values.insert(run.values.end(), values.begin(), values.end());
    }
    EXPECT_EQ(fmu.terminate(c), fmi2OK);
    for (const std::string& line : host.messages())
        if (line.rfind("    Number of", 0) == 0) run.counts.push_back(line);
    fmu.freeInstance(c);
    return run;
}

class CallOrders : public ::testing::TestWithParam<LibraryInfo> {};

TEST_P(CallOrders, AnInputChangeActsWhateverTheHostCallsBeforeTheStep) {
    const LibraryInfo& library = GetParam();
    ASSERT_NE(inputChangeOf(library), nullptr) << "no input change for " << library.name;
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    const InputRun direct = inputChangeRun(fmu, library, true, Between::nothing, false);
    const InputRun unchanged = inputChangeRun(fmu, library, false, Between::nothing, false);
    ASSERT_NE(direct.values, unchanged.values) << "the input must matter for this test to mean anything";
    for (Between between : kEveryCall) {
        const InputRun run = inputChangeRun(fmu, library, true, between, false);
        ASSERT_EQ(run.values.size(), direct.values.size());
        for (size_t k = 0; k < run.values.size(); ++k)
            ASSERT_EQ(run.values[k], direct.values[k]) << nameOf(between) << ", value " << k;
    }
}

// Hosts set every input before every step: a value equal to the one in force is no change, and
// the integrator goes on without a restart (its counters stay those of a run without the calls).
TEST_P(CallOrders, SettingTheInputsInForceBeforeEveryStepRestartsNothing) {
    const LibraryInfo& library = GetParam();
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    for (bool change : {false, true}) {
        const InputRun plain = inputChangeRun(fmu, library, change, Between::nothing, false);
        const InputRun repeated = inputChangeRun(fmu, library, change, Between::nothing, true);
        EXPECT_FALSE(plain.counts.empty());
        EXPECT_EQ(repeated.counts, plain.counts) << "with change " << change;
        EXPECT_EQ(repeated.values, plain.values) << "with change " << change;
    }
}

// An experiment without a tolerance, whatever the unused tolerance argument holds, survives a
// state image.
TEST_P(CallOrders, AnUndefinedToleranceIsNoPartOfTheStateImage) {
    const LibraryInfo& library = GetParam();
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("image", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    useFixedSeeds(fmu, c, library);
    ASSERT_EQ(fmu.setupExperiment(c, fmi2False, NAN, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmu.doStep(c, 0.0, 0.1, fmi2True), fmi2OK);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
    size_t size = 0;
    ASSERT_EQ(fmu.serializedFMUstateSize(c, state, &size), fmi2OK);
    std::vector<fmi2Byte> image(size);
    ASSERT_EQ(fmu.serializeFMUstate(c, state, image.data(), size), fmi2OK);
    fmi2FMUstate loaded = nullptr;
    EXPECT_EQ(fmu.deSerializeFMUstate(c, image.data(), size, &loaded), fmi2OK);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(fmu.setFMUstate(c, loaded), fmi2OK);
    EXPECT_EQ(fmu.doStep(c, 0.1, 0.1, fmi2True), fmi2OK);
    EXPECT_EQ(complaints(host), std::vector<std::string>{});
    fmu.freeFMUstate(c, &loaded);
    fmu.freeFMUstate(c, &state);
    fmu.freeInstance(c);
}

enum class DerivativeMoment { never, inInitialisationMode, beforeFirstStep };

// Steps of 0.05 s with the library's inputs given a slope for the first step, in
// initialisation mode or after it; the states and first output after every step.
std::vector<double> slopeRun(FmuLibrary& fmu, const LibraryInfo& library, DerivativeMoment moment) {
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("slopes", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return {};
    useFixedSeeds(fmu, c, library);
    const InputChange* inputs = inputChangeOf(library);
    const std::vector<fmi2Integer> orders(inputs->references.size(), 1);
    auto setSlopes = [&] {
        EXPECT_EQ(fmu.setRealInputDerivatives(c, inputs->references.data(), inputs->references.size(), orders.data(),
                                              inputs->values.data()),
                  fmi2OK);
    };
    EXPECT_EQ(fmu.setupExperiment(c, fmi2True, 1e-8, 0.0, fmi2False, 0.0), fmi2OK);
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    if (moment == DerivativeMoment::inInitialisationMode) setSlopes();
    EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    if (moment == DerivativeMoment::beforeFirstStep) setSlopes();
    const std::vector<fmi2ValueReference> vrs = statesAndOutput(library);
    std::vector<double> values(vrs.size());
    std::vector<double> record;
    for (int step = 0; step < 6; ++step) {
        EXPECT_EQ(fmu.doStep(c, kStep * step, kStep, fmi2True), fmi2OK) << "step " << step;
        EXPECT_EQ(fmu.getReal(c, vrs.data(), vrs.size(), values.data()), fmi2OK);
        record.insert(record.end(), values.begin(), values.end());
    }
    EXPECT_EQ(complaints(host), std::vector<std::string>{});
    fmu.freeInstance(c);
    return record;
}

// Input derivatives given in initialisation mode hold for the first step, as when given after it.
TEST_P(CallOrders, InputDerivativesSetInInitialisationModeActInTheFirstStep) {
    const LibraryInfo& library = GetParam();
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    const std::vector<double> after = slopeRun(fmu, library, DerivativeMoment::beforeFirstStep);
    const std::vector<double> during = slopeRun(fmu, library, DerivativeMoment::inInitialisationMode);
    const std::vector<double> without = slopeRun(fmu, library, DerivativeMoment::never);
    EXPECT_EQ(during, after);
    EXPECT_NE(after, without) << "the slopes must matter for this test to mean anything";
}

INSTANTIATE_TEST_SUITE_P(Libraries, CallOrders, ::testing::ValuesIn(kLibraries), libraryName);

// ---------------------------------------------------------------------------------------------
// Inputs given by value and derivative
// ---------------------------------------------------------------------------------------------

struct Ramp {
    const char* library;
    double from, to;    // the input's values
    double start, end;  // the ramp's times
    unsigned state;     // a state that follows the input
};

double rampAt(const Ramp& ramp, double t) {
    if (t <= ramp.start) return ramp.from;
    if (t >= ramp.end) return ramp.to;
    return ramp.from + (ramp.to - ramp.from) * (t - ramp.start) / (ramp.end - ramp.start);
}

void PrintTo(const Ramp& ramp, std::ostream* out) { *out << ramp.library; }

enum class RampHost { fineValues, valuesAndDerivatives, derivativeAlone };

// The state at the probe times. fineValues: 1 ms steps through the ramp with the input's value
// at each step's middle (the reference); valuesAndDerivatives: 0.1 s steps with value and
// slope at each point; derivativeAlone: the slope alone at the ramp's start, nothing after.
// For derivativeAlone the course is the ramp over the first coarse step, then held.
std::vector<double> rampRun(FmuLibrary& fmu, const LibraryInfo& library, const Ramp& ramp, RampHost kind,
                            const std::vector<double>& probes) {
    RecordingHost host;
    fmi2Component c = startCoSimulation(fmu, library, host, 1e-9);
    if (c == nullptr) return {};
    const fmi2ValueReference input = reference(kCategoryInput, 0);
    const fmi2ValueReference state = reference(kCategoryState, ramp.state);
    const double slope = (ramp.to - ramp.from) / (ramp.end - ramp.start);
    const double coarse = 0.1;
    Ramp course = ramp;
    if (kind == RampHost::derivativeAlone) {
        course.end = ramp.start + coarse;
        course.to = ramp.from + slope * coarse;
    }
    EXPECT_EQ(fmu.setReal(c, &input, 1, &ramp.from), fmi2OK);
    std::vector<double> seen;
    size_t next = 0;
    int k = 0;  // points are k x 1 ms, summed exactly
    const int last = static_cast<int>(lround(probes.back() * 1000.0));
    while (k < last) {
        const double t = k * 1e-3;
        const bool inRamp = t >= course.start - 1e-12 && t < course.end - 1e-12;
        const int stride = kind == RampHost::fineValues && inRamp ? 1 : 100;
        const double h = stride * 1e-3;
        const fmi2Integer order = 1;
        if (kind == RampHost::fineValues) {
            const double value = rampAt(course, t + 0.5 * h);
            EXPECT_EQ(fmu.setReal(c, &input, 1, &value), fmi2OK);
        } else if (kind == RampHost::valuesAndDerivatives) {
            const double value = rampAt(course, t);
            const double derivative = inRamp ? slope : 0.0;
            EXPECT_EQ(fmu.setReal(c, &input, 1, &value), fmi2OK);
            EXPECT_EQ(fmu.setRealInputDerivatives(c, &input, 1, &order, &derivative), fmi2OK);
        } else if (fabs(t - ramp.start) < 1e-12) {
            EXPECT_EQ(fmu.setRealInputDerivatives(c, &input, 1, &order, &slope), fmi2OK);
        }
        EXPECT_EQ(fmu.doStep(c, t, h, fmi2True), fmi2OK) << t;
        k += stride;
        if (next < probes.size() && k == lround(probes[next] * 1000.0)) {
            double value = 0.0;
            EXPECT_EQ(fmu.getReal(c, &state, 1, &value), fmi2OK);
            seen.push_back(value);
            ++next;
        }
    }
    EXPECT_EQ(complaints(host), std::vector<std::string>{});
    fmu.freeInstance(c);
    return seen;
}

class InputRamps : public ::testing::TestWithParam<Ramp> {};

TEST_P(InputRamps, FollowAFineSteppedHost) {
    const Ramp& ramp = GetParam();
    const LibraryInfo* library = libraryNamed(ramp.library);
    if (library == nullptr) GTEST_SKIP() << ramp.library << " not built";
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library->path)) << fmu.error;
    const double mid = 0.5 * (ramp.start + ramp.end);
    const std::vector<double> probes = {ramp.start + 0.1, mid, ramp.end, ramp.end + 1.0};
    const std::vector<double> held = rampRun(fmu, *library, Ramp{ramp.library, ramp.from, ramp.from, 0, 0, ramp.state},
                                             RampHost::fineValues, probes);
    for (RampHost kind : {RampHost::valuesAndDerivatives, RampHost::derivativeAlone}) {
        Ramp reference = ramp;
        if (kind == RampHost::derivativeAlone) {
            // The slope alone holds for one coarse step: the input then stays where it got to.
            reference.end = ramp.start + 0.1;
            reference.to = ramp.from + (ramp.to - ramp.from) * 0.1 / (ramp.end - ramp.start);
        }
        const std::vector<double> fine = rampRun(fmu, *library, reference, RampHost::fineValues, probes);
        const std::vector<double> coarse = rampRun(fmu, *library, ramp, kind, probes);
        ASSERT_EQ(coarse.size(), probes.size());
        ASSERT_EQ(fine.size(), probes.size());
        for (size_t k = 0; k < probes.size(); ++k) {
            const double moved = fabs(fine[k] - held[k]);
            EXPECT_GT(moved, 0.0) << "at " << probes[k];
            EXPECT_NEAR(coarse[k], fine[k], 1e-3 * moved + 1e-7) << "derivative alone " << (kind == RampHost::derivativeAlone)
                                                                 << ", at " << probes[k];
        }
    }
}

// The gas turbine's fuel valve and the mechanical power of the model without noise.
const Ramp kRamps[] = {
    {"Norbek_Source_Alderon", 0.6, 0.7, 5.0, 6.0, 8},
    {"Norbek_Source_Brisvale_0ZaZozuv_64", 0.75, 0.8, 2.0, 3.0, 4},
};

std::string rampName(const ::testing::TestParamInfo<Ramp>& ramp) { return ramp.param.library; }

INSTANTIATE_TEST_SUITE_P(Libraries, InputRamps, ::testing::ValuesIn(kRamps), rampName);
}  // namespace
