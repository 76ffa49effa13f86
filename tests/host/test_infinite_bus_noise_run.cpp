// The infinite-bus library with noise through the fmi2 API: the steady state after initialisation,
// the load step, the noise draws at the sample instants (the generator chain, reproducibility
// with fixed seeds, FMU-state round trips) and instances that share a process.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
constexpr fmi2ValueReference kSpeedOutput = 0x14000000;
constexpr fmi2ValueReference kPowerOutput = 0x14000001;
constexpr fmi2ValueReference kPmech = 0x05000000;

fmi2ValueReference parameter(int k) { return 0x01000000u + static_cast<unsigned>(k); }
fmi2ValueReference auxiliary(int k) { return 0x36000000u + static_cast<unsigned>(k); }
fmi2ValueReference derivative(int k) { return 0x23000000u + static_cast<unsigned>(k); }

// Parameters: noise switch, automatic global seed, automatic local seed, sine amplitude.
constexpr int kNoiseSwitch = 2;
constexpr int kAutomaticSeed = 3;
constexpr int kAutomaticLocalSeed = 66;
constexpr int kSineAmplitude = 69;
// Auxiliaries: the generator state words, the normal sample, the uniform draw, mean, deviation.
constexpr int kStateWord1 = 195;
constexpr int kNormalSample = 199;
constexpr int kUniformDraw = 200;

constexpr double kSamplePeriod = 0.02;
constexpr double kMachinePower = 0.75;

// The Modelica library's xorshift128+ step on four 32-bit words (first word of a pair low):
// new pair 0 = s0, new pair 1 = (t ^ s0 ^ (t >> 17) ^ (s0 >> 26)) + s0 with t = s1 ^ (s1 << 23).
struct Draw {
    std::array<int32_t, 4> state;
    double uniform;
};
Draw xorshift128plus(const std::array<int32_t, 4>& in) {
    auto pair = [&in](int i) {
        return uint64_t(uint32_t(in[i])) | (uint64_t(uint32_t(in[i + 1])) << 32);
    };
    uint64_t s1 = pair(0);
    const uint64_t s0 = pair(2);
    s1 ^= s1 << 23;
    const uint64_t next = (s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26)) + s0;
    Draw d;
    d.state = {int32_t(uint32_t(s0)), int32_t(uint32_t(s0 >> 32)), int32_t(uint32_t(next)),
               int32_t(uint32_t(next >> 32))};
    d.uniform = ldexp(double(int64_t(next)), -64) + 0.5;
    return d;
}

// One instance of a library with the usual calls around it.
class Instance {
public:
    Instance(FmuLibrary& fmu, RecordingHost& host, const char* name, const char* guid, fmi2Type kind)
        : fmu_(fmu) {
        c_ = fmu_.instantiate(name, kind, guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    }
    ~Instance() {
        if (c_ != nullptr) fmu_.freeInstance(c_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    fmi2Component component() const { return c_; }
    void set(fmi2ValueReference vr, double value) { EXPECT_EQ(fmu_.setReal(c_, &vr, 1, &value), fmi2OK); }
    double get(fmi2ValueReference vr) const {
        double value = NAN;
        EXPECT_EQ(fmu_.getReal(c_, &vr, 1, &value), fmi2OK);
        return value;
    }
    // The generator state words W[195..198].
    std::array<int32_t, 4> stateWords() const {
        std::array<int32_t, 4> words{};
        for (int k = 0; k < 4; ++k) words[k] = int32_t(get(auxiliary(kStateWord1 + k)));
        return words;
    }
    // Set-up, initialisation and (model exchange) the event iteration after it.
    fmi2Status initialize(double stop) {
        fmi2Status status = fmu_.setupExperiment(c_, fmi2False, 0.0, 0.0, fmi2True, stop);
        if (status != fmi2OK) return status;
        if ((status = fmu_.enterInitializationMode(c_)) != fmi2OK) return status;
        return fmu_.exitInitializationMode(c_);
    }
    fmi2Status step(double t, double h) { return fmu_.doStep(c_, t, h, fmi2True); }

private:
    FmuLibrary& fmu_;
    fmi2Component c_ = nullptr;
};

class NoiseModel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fmu.load(NOISE_MODEL_PATH)) << fmu.error; }

    std::unique_ptr<Instance> make(const char* name, fmi2Type kind = fmi2CoSimulation) {
        auto instance = std::make_unique<Instance>(fmu, host, name, NOISE_MODEL_GUID, kind);
        EXPECT_NE(instance->component(), nullptr);
        instance->set(kPmech, kMachinePower);
        return instance;
    }
    // Fixed seeds: the global seed DP[4] and the local seed DP[67].
    static void fixSeeds(Instance& instance) {
        instance.set(parameter(kAutomaticSeed), 0.0);
        instance.set(parameter(kAutomaticLocalSeed), 0.0);
    }
    // Noise and sine injection off: nothing moves the operating point before the load step.
    static void quiet(Instance& instance) {
        instance.set(parameter(kNoiseSwitch), 0.0);
        instance.set(parameter(kSineAmplitude), 0.0);
    }

    FmuLibrary fmu;
    RecordingHost host;
};

// The noise values seen at the communication points of a co-simulation run.
struct NoiseTrace {
    std::vector<double> normal;
    std::vector<std::array<int32_t, 4>> words;
};

void stepAndRecord(Instance& instance, double t, NoiseTrace* trace) {
    ASSERT_EQ(instance.step(t, kSamplePeriod), fmi2OK) << "at " << t;
    trace->normal.push_back(instance.get(auxiliary(kNormalSample)));
    trace->words.push_back(instance.stateWords());
}

TEST_F(NoiseModel, InitialisationFindsTheSteadyState) {
    auto m = make("steady", fmi2ModelExchange);
    quiet(*m);
    ASSERT_EQ(m->initialize(60.0), fmi2OK);
    EXPECT_EQ(m->get(kSpeedOutput), 0.0);
    EXPECT_NEAR(m->get(kPowerOutput), kMachinePower, 1e-5);
    // The machine and the infinite bus at rest; the measurement unit's states start at the power-flow
    // voltage of the load bus, a few 1e-6 from the solved one, and follow it with T = 0.01 s.
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(m->get(derivative(k)), 0.0, k == 2 || k == 3 ? 1e-3 : 1e-5) << "derivative " << k;
    }
    // The load voltage of the power flow.
    EXPECT_NEAR(m->get(auxiliary(221)), 0.98566, 1e-4);
}

TEST_F(NoiseModel, LoadStepAtThirtySecondsMovesThePower) {
    auto m = make("load step");
    quiet(*m);
    ASSERT_EQ(m->initialize(60.0), fmi2OK);
    double t = 0.0;
    // The summed points end within rounding of 30 s, and a step that ends there takes the load
    // step in: stop one step earlier.
    for (; t < 30.0 - kSamplePeriod - 1e-9; t += kSamplePeriod) ASSERT_EQ(m->step(t, kSamplePeriod), fmi2OK);
    // Steady until the load step.
    EXPECT_NEAR(m->get(kSpeedOutput), 0.0, 1e-6);
    EXPECT_NEAR(m->get(kPowerOutput), kMachinePower, 1e-5);
    const double voltageBefore = m->get(auxiliary(221));
    ASSERT_EQ(m->step(t, kSamplePeriod), fmi2OK);
    t += kSamplePeriod;
    // More load: the voltage sags, the machine delivers more and slows down.
    EXPECT_LT(m->get(auxiliary(221)), voltageBefore - 1e-3);
    EXPECT_GT(m->get(kPowerOutput), kMachinePower + 0.01);
    for (; t < 40.0 - 1e-9; t += kSamplePeriod) ASSERT_EQ(m->step(t, kSamplePeriod), fmi2OK);
    EXPECT_LT(m->get(auxiliary(221)), voltageBefore - 1e-3);
    // The step ends at 50 s: the voltage comes back.
    for (; t < 51.0 - 1e-9; t += kSamplePeriod) ASSERT_EQ(m->step(t, kSamplePeriod), fmi2OK);
    EXPECT_NEAR(m->get(auxiliary(221)), voltageBefore, 1e-3);
}

TEST_F(NoiseModel, EachSampleAdvancesTheGeneratorOnce) {
    auto m = make("chain");
    fixSeeds(*m);
    ASSERT_EQ(m->initialize(10.0), fmi2OK);
    std::array<int32_t, 4> words = m->stateWords();
    const double mean = m->get(parameter(60));
    const double deviation = m->get(parameter(61));
    int draws = 0;
    for (int k = 0; k < 100; ++k) {
        ASSERT_EQ(m->step(k * kSamplePeriod, kSamplePeriod), fmi2OK);
        const std::array<int32_t, 4> now = m->stateWords();
        // Between two communication points the generator moved by whole draws from the left limit.
        int moved = 0;
        for (; moved < 3 && now != words; ++moved) {
            const Draw d = xorshift128plus(words);
            words = d.state;
            if (words == now) {
                EXPECT_EQ(m->get(auxiliary(kUniformDraw)), d.uniform) << "step " << k;
                const double u = m->get(auxiliary(kUniformDraw));
                const double x = m->get(auxiliary(kNormalSample));
                EXPECT_NEAR(erf((x - mean) / (1.4142135623730951 * deviation)), 2.0 * u - 1.0, 1e-9);
            }
        }
        ASSERT_EQ(now, words) << "the state words are not a xorshift128+ successor at step " << k;
        draws += moved;
    }
    // One draw per sample instant in (0, 2]: 100, and the draw at time 0 may fall into the first step.
    EXPECT_GE(draws, 100);
    EXPECT_LE(draws, 101);
}

TEST_F(NoiseModel, FixedSeedsReproduceTheNoiseAcrossInstances) {
    NoiseTrace first, second;
    {
        auto a = make("a");
        fixSeeds(*a);
        ASSERT_EQ(a->initialize(1.0), fmi2OK);
        for (int k = 0; k < 50; ++k) stepAndRecord(*a, k * kSamplePeriod, &first);
    }
    // Two instances at once, stepped in turn: each gives the sequence of the instance alone.
    auto b = make("b");
    auto c = make("c");
    fixSeeds(*b);
    fixSeeds(*c);
    ASSERT_EQ(b->initialize(1.0), fmi2OK);
    ASSERT_EQ(c->initialize(1.0), fmi2OK);
    NoiseTrace third;
    for (int k = 0; k < 50; ++k) {
        stepAndRecord(*b, k * kSamplePeriod, &second);
        stepAndRecord(*c, k * kSamplePeriod, &third);
    }
    EXPECT_EQ(first.normal, second.normal);
    EXPECT_EQ(first.words, second.words);
    EXPECT_EQ(first.normal, third.normal);
    // The noise is not constant.
    EXPECT_NE(first.normal.front(), first.normal.back());
}

TEST_F(NoiseModel, DifferentFixedSeedsGiveDifferentNoise) {
    auto a = make("a");
    auto b = make("b");
    fixSeeds(*a);
    fixSeeds(*b);
    b->set(parameter(67), 2.0);
    ASSERT_EQ(a->initialize(1.0), fmi2OK);
    ASSERT_EQ(b->initialize(1.0), fmi2OK);
    EXPECT_NE(a->stateWords(), b->stateWords());
}

TEST_F(NoiseModel, RestoredStateContinuesWithTheSameDraws) {
    auto m = make("state");
    fixSeeds(*m);
    ASSERT_EQ(m->initialize(2.0), fmi2OK);
    for (int k = 0; k < 10; ++k) ASSERT_EQ(m->step(k * kSamplePeriod, kSamplePeriod), fmi2OK);
    fmi2FMUstate saved = nullptr;
    ASSERT_EQ(fmu.getFMUstate(m->component(), &saved), fmi2OK);
    const std::array<int32_t, 4> wordsAtSave = m->stateWords();

    NoiseTrace original;
    for (int k = 10; k < 30; ++k) stepAndRecord(*m, k * kSamplePeriod, &original);
    ASSERT_NE(m->stateWords(), wordsAtSave);

    // Back to the saved point, also through a serialised copy.
    ASSERT_EQ(fmu.setFMUstate(m->component(), saved), fmi2OK);
    EXPECT_EQ(m->stateWords(), wordsAtSave);
    NoiseTrace restored;
    for (int k = 10; k < 30; ++k) stepAndRecord(*m, k * kSamplePeriod, &restored);
    EXPECT_EQ(restored.normal, original.normal);
    EXPECT_EQ(restored.words, original.words);

    size_t size = 0;
    ASSERT_EQ(fmu.serializedFMUstateSize(m->component(), saved, &size), fmi2OK);
    std::vector<fmi2Byte> bytes(size);
    ASSERT_EQ(fmu.serializeFMUstate(m->component(), saved, bytes.data(), size), fmi2OK);
    auto other = make("other");
    fixSeeds(*other);
    ASSERT_EQ(other->initialize(2.0), fmi2OK);
    fmi2FMUstate copy = nullptr;
    ASSERT_EQ(fmu.deSerializeFMUstate(other->component(), bytes.data(), size, &copy), fmi2OK);
    ASSERT_EQ(fmu.setFMUstate(other->component(), copy), fmi2OK);
    NoiseTrace transplanted;
    for (int k = 10; k < 30; ++k) stepAndRecord(*other, k * kSamplePeriod, &transplanted);
    EXPECT_EQ(transplanted.normal, original.normal);
    EXPECT_EQ(transplanted.words, original.words);
    fmu.freeFMUstate(m->component(), &saved);
    fmu.freeFMUstate(other->component(), &copy);
}

TEST_F(NoiseModel, BesideTheGovernorLibraryGivesTheSameResults) {
    std::vector<double> alone;
    {
        auto a = make("alone");
        fixSeeds(*a);
        ASSERT_EQ(a->initialize(1.0), fmi2OK);
        for (int k = 0; k < 50; ++k) {
            ASSERT_EQ(a->step(k * kSamplePeriod, kSamplePeriod), fmi2OK);
            alone.push_back(a->get(kSpeedOutput));
            alone.push_back(a->get(kPowerOutput));
        }
    }
    FmuLibrary governor;
    ASSERT_TRUE(governor.load(GOVERNOR_PATH)) << governor.error;
    RecordingHost governorHost;
    Instance g(governor, governorHost, "governor", GOVERNOR_GUID, fmi2CoSimulation);
    ASSERT_NE(g.component(), nullptr);
    g.set(0x05000001, 0.5);
    auto m = make("beside");
    fixSeeds(*m);
    ASSERT_EQ(g.initialize(1.0), fmi2OK);
    ASSERT_EQ(m->initialize(1.0), fmi2OK);
    std::vector<double> beside;
    for (int k = 0; k < 50; ++k) {
        ASSERT_EQ(g.step(k * kSamplePeriod, kSamplePeriod), fmi2OK);
        ASSERT_EQ(m->step(k * kSamplePeriod, kSamplePeriod), fmi2OK);
        beside.push_back(m->get(kSpeedOutput));
        beside.push_back(m->get(kPowerOutput));
    }
    EXPECT_EQ(beside, alone);
}

// Many events within one step: a step of 3 s passes 150 noise samples, each an event at a time
// of its own, and ends where 150 steps of one sample period end, bit for bit.
TEST_F(NoiseModel, OneLongStepPassesEverySampleAsShortStepsDo) {
    const fmi2ValueReference vrs[] = {kSpeedOutput, kPowerOutput, auxiliary(kNormalSample)};
    constexpr int kSamples = 150;
    std::array<double, 3> shortSteps{};
    {
        auto a = make("short");
        fixSeeds(*a);
        ASSERT_EQ(a->initialize(10.0), fmi2OK);
        for (int k = 0; k < kSamples; ++k) ASSERT_EQ(a->step(k * kSamplePeriod, kSamplePeriod), fmi2OK) << k;
        ASSERT_EQ(fmu.getReal(a->component(), vrs, 3, shortSteps.data()), fmi2OK);
    }
    auto b = make("long");
    fixSeeds(*b);
    ASSERT_EQ(b->initialize(10.0), fmi2OK);
    ASSERT_EQ(b->step(0.0, kSamples * kSamplePeriod), fmi2OK);
    std::array<double, 3> longStep{};
    ASSERT_EQ(fmu.getReal(b->component(), vrs, 3, longStep.data()), fmi2OK);
    // The same draws at the same instants; the integrator restarts at every sample either way,
    // so the outputs agree far within its tolerance.
    EXPECT_EQ(longStep[2], shortSteps[2]);
    EXPECT_NEAR(longStep[0], shortSteps[0], 1e-8);
    EXPECT_NEAR(longStep[1], shortSteps[1], 1e-8);
}

}  // namespace
