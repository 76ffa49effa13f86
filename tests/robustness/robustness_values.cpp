// Value fuzzing: hosts that follow the call order but hand the model bad numbers. Each episode
// runs one instance through a proper life cycle (model exchange with the host's explicit
// integrator, or co-simulation) while parameters, inputs and states are set to extreme or
// perturbed values at random points. Every call must answer with a valid status in bounded
// time; an instance that failed must still answer and be freed without leaking a byte. The seed
// and running time follow the call-sequence fuzz (FMU_FUZZ_SEED, FMU_FUZZ_SECONDS).
#include <cmath>
#include <limits>
#include <random>

#include "robustness_support.h"

namespace {
// A hang shows as a call without end. A step on values a model cannot follow may legitimately
// run to the integrator's work limit of 100000 internal steps: tens of seconds for the
// infinite-bus model with its nonlinear systems, minutes when its network is made singular.
#ifdef ROBUSTNESS_SANITIZED
constexpr double kSlowCallSeconds = 600.0;
#else
constexpr double kSlowCallSeconds = 300.0;
#endif
constexpr double kEpisodeSeconds = 5.0;
constexpr unsigned kCategoryParameter = 1;
constexpr int kMaxProbedIndex = 2000;

// How many consecutive Real variables of a category answer fmi2GetReal in initialisation mode.
int countOf(FmuLibrary& fmu, fmi2Component c, unsigned category) {
    int n = 0;
    double value = 0.0;
    while (n < kMaxProbedIndex) {
        const fmi2ValueReference vr = reference(category, static_cast<unsigned>(n));
        if (fmu.getReal(c, &vr, 1, &value) != fmi2OK) break;
        ++n;
    }
    return n;
}

class ValueFuzzer {
public:
    ValueFuzzer(FmuLibrary& fmu, const LibraryInfo& library, int parameters, int inputs, uint64_t seed)
        : fmu_(fmu), library_(library), parameters_(parameters), inputs_(inputs), random_(seed) {}

    // One instance from instantiation to release; `describe` names the episode in failures.
    void episode(const std::string& describe) {
        describe_ = describe;
        lastCall_ = std::chrono::steady_clock::now();
        episodeStart_ = lastCall_;
        const fmi2Type type = chance(0.5) ? fmi2ModelExchange : fmi2CoSimulation;
        c_ = fmu_.instantiate("values", type, library_.guid, nullptr, host_.callbacks(), fmi2False,
                              chance(0.1) ? fmi2True : fmi2False);
        ASSERT_NE(c_, nullptr) << describe_;
        alive_ = true;
        for (int k = pickInt(0, 4); k > 0; --k) setSomething(true);
        const double start = chance(0.8) ? 0.0 : pickInt(-5, 40);
        const bool tolerance = chance(0.5);
        const double toleranceGiven = tolerance ? toleranceValue() : 0.0;
        if (trace_) printf("%s: %s, tolerance %d %g, start %g\n", describe_.c_str(),
                           type == fmi2ModelExchange ? "model exchange" : "co-simulation", tolerance, toleranceGiven, start);
        call(fmu_.setupExperiment(c_, tolerance, toleranceGiven, start, fmi2False, 0.0), "fmi2SetupExperiment");
        call(fmu_.enterInitializationMode(c_), "fmi2EnterInitializationMode");
        for (int k = pickInt(0, 2); k > 0; --k) setSomething(true);
        call(fmu_.exitInitializationMode(c_), "fmi2ExitInitializationMode");
        if (type == fmi2ModelExchange) modelExchange(start);
        else coSimulation(start);
        if (alive_) call(fmu_.terminate(c_), "fmi2Terminate");
        // A failed instance still answers; then it goes.
        double value = 0.0;
        const fmi2ValueReference output = reference(kCategoryOutput, 0);
        EXPECT_TRUE(validStatus(fmu_.getReal(c_, &output, 1, &value))) << describe_;
        for (fmi2FMUstate& state : states_) EXPECT_TRUE(validStatus(fmu_.freeFMUstate(c_, &state))) << describe_;
        states_.clear();
        fmu_.freeInstance(c_);
        c_ = nullptr;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    int pickInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Tolerances stay below 0.1: a relative tolerance near 1 lets a stiff model crawl to the
    // integrator's work limit in tiny steps, what the host asked for.
    double toleranceValue() {
        static const double tolerances[] = {1e-6, 1e-3, 0.05, 0.0, -1.0, 1e-300,
                                            std::numeric_limits<double>::quiet_NaN()};
        return tolerances[pick(sizeof(tolerances) / sizeof(tolerances[0]))];
    }

    // A bad value outright, or the present value pushed a little or far.
    double badValue(double present) {
        // Large finite values (a mechanical power of 1e6 per unit) only make a model's dynamics
        // fast enough to take the integrator to its work limit, which is slow but no fault.
        static const double specials[] = {0.0,     -0.0,   1.0,     -1.0,  std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          1e308,   -1e308, 1e-300,  -1e-300};
        static const double factors[] = {-1.0, 0.5, 0.99, 1.01, 2.0, 10.0, 1e-3};
        if (chance(0.4)) return specials[pick(sizeof(specials) / sizeof(specials[0]))];
        if (chance(0.7)) return present * factors[pick(sizeof(factors) / sizeof(factors[0]))];
        return present + std::uniform_real_distribution<double>(-1.0, 1.0)(random_);
    }

    // Sets one parameter (when allowed) or input to a bad value.
    void setSomething(bool parametersAllowed) {
        const bool parameter = parametersAllowed && parameters_ > 0 && (inputs_ == 0 || chance(0.7));
        if (!parameter && inputs_ == 0) return;
        const fmi2ValueReference vr =
            parameter ? reference(kCategoryParameter, static_cast<unsigned>(pickInt(0, parameters_ - 1)))
                      : reference(kCategoryInput, static_cast<unsigned>(pickInt(0, inputs_ - 1)));
        double present = 0.0;
        call(fmu_.getReal(c_, &vr, 1, &present), "fmi2GetReal");
        const double value = badValue(present);
        if (trace_) printf("set 0x%08x from %.17g to %.17g\n", vr, present, value);
        call(fmu_.setReal(c_, &vr, 1, &value), "fmi2SetReal");
    }

    // An episode stops stepping after this long, so that slow runs cannot add up.
    bool overTime() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - episodeStart_).count() > kEpisodeSeconds;
    }

    // A call's status must be valid and come in time; an error or worse ends the episode's run.
    void call(fmi2Status status, const char* what) {
        if (trace_) printf("%s: %d\n", what, status);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastCall_).count();
        EXPECT_TRUE(validStatus(status)) << what << " returned " << status << " in " << describe_;
        EXPECT_LT(took, kSlowCallSeconds) << what << " took " << took << " s in " << describe_;
        if (status >= fmi2Error) alive_ = false;
        host_.clear();
        lastCall_ = std::chrono::steady_clock::now();
    }

    void stateCopies() {
        if (chance(0.5) || states_.size() >= 3) {
            if (!states_.empty()) call(fmu_.setFMUstate(c_, states_[pick(states_.size())]), "fmi2SetFMUstate");
            return;
        }
        fmi2FMUstate state = nullptr;
        call(fmu_.getFMUstate(c_, &state), "fmi2GetFMUstate");
        if (state != nullptr) states_.push_back(state);
    }

    void directionalDerivative() {
        std::vector<fmi2ValueReference> unknowns, knowns;
        for (int k = 0; k < library_.states; ++k) {
            unknowns.push_back(reference(kCategoryDerivative, static_cast<unsigned>(k)));
            knowns.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
        }
        std::vector<double> seed(knowns.size()), result(unknowns.size());
        for (double& value : seed) value = badValue(1.0);
        call(fmu_.getDirectionalDerivative(c_, unknowns.data(), unknowns.size(), knowns.data(), knowns.size(),
                                           seed.data(), result.data()),
             "fmi2GetDirectionalDerivative");
    }

    void eventIteration() {
        fmi2EventInfo info{};
        info.newDiscreteStatesNeeded = fmi2True;
        for (int pass = 0; pass < 20 && alive_ && info.newDiscreteStatesNeeded; ++pass) {
            call(fmu_.newDiscreteStates(c_, &info), "fmi2NewDiscreteStates");
        }
        if (alive_) call(fmu_.enterContinuousTimeMode(c_), "fmi2EnterContinuousTimeMode");
    }

    // Explicit Euler by the host with states, inputs and step sizes disturbed now and then.
    void modelExchange(double start) {
        const size_t nx = static_cast<size_t>(library_.states);
        const size_t nz = static_cast<size_t>(library_.indicators);
        std::vector<double> x(nx + 1), dx(nx + 1), z(nz + 1);
        if (!alive_) return;
        eventIteration();
        if (alive_) call(fmu_.getContinuousStates(c_, x.data(), nx), "fmi2GetContinuousStates");
        double t = start;
        static const double steps[] = {1e-3, 1e-3, 1e-2, 0.1, 1.0};
        for (int step = 0; step < 200 && alive_ && !overTime(); ++step) {
            const double h = steps[pick(sizeof(steps) / sizeof(steps[0]))];
            call(fmu_.getDerivatives(c_, dx.data(), nx), "fmi2GetDerivatives");
            if (!alive_) break;
            for (size_t k = 0; k < nx; ++k) x[k] += h * dx[k];
            if (chance(0.05) && nx > 0) x[pick(nx)] = badValue(x[0]);
            t += h;
            call(fmu_.setTime(c_, t), "fmi2SetTime");
            call(fmu_.setContinuousStates(c_, x.data(), nx), "fmi2SetContinuousStates");
            if (chance(0.05)) setSomething(false);
            if (chance(0.02)) stateCopies();
            if (chance(0.02)) directionalDerivative();
            if (!alive_) break;
            call(fmu_.getEventIndicators(c_, z.data(), nz), "fmi2GetEventIndicators");
            fmi2Boolean enterEventMode = fmi2False;
            fmi2Boolean terminateSimulation = fmi2False;
            call(fmu_.completedIntegratorStep(c_, fmi2True, &enterEventMode, &terminateSimulation),
                 "fmi2CompletedIntegratorStep");
            if (terminateSimulation || !alive_) break;
            if (enterEventMode || chance(0.03)) {
                call(fmu_.enterEventMode(c_), "fmi2EnterEventMode");
                if (alive_) eventIteration();
                if (alive_) call(fmu_.getContinuousStates(c_, x.data(), nx), "fmi2GetContinuousStates");
            }
        }
    }

    void coSimulation(double start) {
        double t = start;
        static const double steps[] = {1e-3, 0.01, 0.1, 0.5, 2.0};
        for (int step = 0; step < 20 && alive_ && !overTime(); ++step) {
            if (chance(0.2)) setSomething(false);
            if (chance(0.05)) stateCopies();
            if (chance(0.05)) directionalDerivative();
            if (!alive_) break;
            const double h = steps[pick(sizeof(steps) / sizeof(steps[0]))];
            if (trace_) printf("step %g + %g\n", t, h);
            const fmi2Status status = fmu_.doStep(c_, t, h, fmi2True);
            call(status, "fmi2DoStep");
            if (status == fmi2Discard) break;
            t += h;
        }
    }

    FmuLibrary& fmu_;
    const LibraryInfo& library_;
    const int parameters_;
    const int inputs_;
    std::mt19937_64 random_;
    RecordingHost host_;
    fmi2Component c_ = nullptr;
    bool alive_ = false;
    std::vector<fmi2FMUstate> states_;
    std::string describe_;
    std::chrono::steady_clock::time_point lastCall_;
    std::chrono::steady_clock::time_point episodeStart_;
    bool trace_ = getenv("FMU_FUZZ_TRACE") != nullptr;
};

class ValueFuzz : public ::testing::TestWithParam<LibraryInfo> {};

TEST_P(ValueFuzz, BadNumbersInAProperRunAnswerAndNothingLeaks) {
    const LibraryInfo& library = GetParam();
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    int parameters = 0;
    int inputs = 0;
    {
        RecordingHost host;
        fmi2Component c =
            fmu.instantiate("probe", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
        parameters = countOf(fmu, c, kCategoryParameter);
        inputs = countOf(fmu, c, kCategoryInput);
        fmu.freeInstance(c);
    }
    const double seconds = envSeconds("FMU_FUZZ_SECONDS", envSeconds("FMU_FUZZ_DEFAULT_SECONDS", 5.0));
    const uint64_t seed = static_cast<uint64_t>(envSeconds("FMU_FUZZ_SEED", 20240611.0));
    RecordingHost::failAllocationFrom(0);
    const long long bytesBefore = RecordingHost::outstandingBytes();
    const auto start = std::chrono::steady_clock::now();
    int episodes = 0;
    for (;; ++episodes) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > seconds || HasFailure()) break;
        const uint64_t episodeSeed = seed + static_cast<uint64_t>(episodes);
        ValueFuzzer fuzzer(fmu, library, parameters, inputs, episodeSeed);
        fuzzer.episode("episode " + std::to_string(episodes) + " (FMU_FUZZ_SEED=" + std::to_string(episodeSeed) + ")");
        ASSERT_EQ(RecordingHost::outstandingBytes(), bytesBefore)
            << "host memory kept after episode " << episodes << " (FMU_FUZZ_SEED=" << episodeSeed << ")";
        ASSERT_EQ(RecordingHost::foreignFrees(), 0) << "episode " << episodes;
    }
    EXPECT_GT(episodes, 0);
    printf("%s: %d episodes, %d parameters, %d inputs\n", library.name, episodes, parameters, inputs);
}

INSTANTIATE_TEST_SUITE_P(Libraries, ValueFuzz, ::testing::ValuesIn(kLibraries), libraryName);
}  // namespace
