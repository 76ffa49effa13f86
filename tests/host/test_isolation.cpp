// Several libraries in one process, external libraries of a model, and instances used from
// several threads.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
// Host memory that one instance of the library holds while it lives.
long long instanceBytes(FmuLibrary& fmu, const char* guid) {
    RecordingHost host;
    long long before = RecordingHost::outstandingBytes();
    fmi2Component c = fmu.instantiate("probe", fmi2ModelExchange, guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    EXPECT_NE(c, nullptr);
    long long held = RecordingHost::outstandingBytes() - before;
    fmu.freeInstance(c);
    return held;
}

TEST(Isolation, TwoLibrariesLoadedGloballyKeepTheirOwnModels) {
    long long aAlone = 0;
    long long bAlone = 0;
    {
        FmuLibrary a;
        ASSERT_TRUE(a.load(TEST_MODEL_A_PATH)) << a.error;
        aAlone = instanceBytes(a, TEST_MODEL_A_GUID);
    }
    {
        FmuLibrary b;
        ASSERT_TRUE(b.load(TEST_MODEL_B_PATH)) << b.error;
        bAlone = instanceBytes(b, TEST_MODEL_B_GUID);
    }
    ASSERT_NE(aAlone, bAlone);

    FmuLibrary a;
    FmuLibrary b;
    ASSERT_TRUE(a.load(TEST_MODEL_A_PATH, RTLD_NOW | RTLD_GLOBAL)) << a.error;
    ASSERT_TRUE(b.load(TEST_MODEL_B_PATH, RTLD_NOW | RTLD_GLOBAL)) << b.error;
    EXPECT_EQ(instanceBytes(a, TEST_MODEL_A_GUID), aAlone);
    EXPECT_EQ(instanceBytes(b, TEST_MODEL_B_GUID), bAlone);

    // Each library checks against its own GUID and logs through its own instance.
    RecordingHost host;
    fmi2Component ca = a.instantiate("a", fmi2ModelExchange, TEST_MODEL_A_GUID, nullptr, host.callbacks(), fmi2False,
                                     fmi2True);
    fmi2Component cb = b.instantiate("b", fmi2ModelExchange, TEST_MODEL_B_GUID, nullptr, host.callbacks(), fmi2False,
                                     fmi2True);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(a.instantiate("x", fmi2ModelExchange, TEST_MODEL_B_GUID, nullptr, host.callbacks(), fmi2False, fmi2True),
              nullptr);
    EXPECT_TRUE(host.logged(std::string("Invalid GUID: ") + TEST_MODEL_B_GUID + ", expected " + TEST_MODEL_A_GUID));
    a.freeInstance(ca);
    b.freeInstance(cb);
}

TEST(Isolation, ExternalLibrariesLiveAsLongAsTheirInstance) {
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(TEST_MODEL_A_PATH)) << fmu.error;
    ASSERT_EQ(dlopen(TEST_EXTERNAL_FIXTURE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    RecordingHost host;
    fmi2Component c = fmu.instantiate("ext", fmi2ModelExchange, TEST_MODEL_A_GUID, nullptr, host.callbacks(),
                                      fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    void* probe = dlopen(TEST_EXTERNAL_FIXTURE_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(probe, nullptr) << "the model's external library was not loaded from the library's folder";
    if (probe != nullptr) dlclose(probe);
    fmu.freeInstance(c);
    EXPECT_EQ(dlopen(TEST_EXTERNAL_FIXTURE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(Isolation, InstancesOnSeveralThreadsAndThreadEnd) {
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(TEST_MODEL_A_PATH)) << fmu.error;
    long long before = RecordingHost::outstandingBytes();
    std::vector<std::thread> threads;
    std::vector<RecordingHost> hosts(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&fmu, &hosts, t] {
            std::string name = "thread" + std::to_string(t);
            for (int round = 0; round < 20; ++round) {
                fmi2Component c = fmu.instantiate(name.c_str(), fmi2CoSimulation, TEST_MODEL_A_GUID, nullptr,
                                                  hosts[t].callbacks(), fmi2False, fmi2True);
                ASSERT_NE(c, nullptr);
                fmu.setupExperiment(c, fmi2False, 0.0, round, fmi2False, 0.0);
                fmu.freeInstance(c);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(RecordingHost::outstandingBytes(), before);
    for (int t = 0; t < 4; ++t) {
        for (const LoggedLine& line : hosts[t].lines()) {
            EXPECT_EQ(line.instanceName, "thread" + std::to_string(t));
        }
    }
}

// Test model A in its delay mode: w2 is x0 delayed by p4 = 0.3 through a delay buffer of the
// instance, with x0' = -p0 x0 + 0.5 and x0(0) = 1.
constexpr fmi2ValueReference kDecay = 0x01000000;
constexpr fmi2ValueReference kMode = 0x01000003;
constexpr fmi2ValueReference kState0 = 0x02000000;
constexpr fmi2ValueReference kDelayedState = 0x06000002;
constexpr double kDelayModeValue = 11.0;
constexpr double kDelay = 0.3;
constexpr double kStep = 0.05;
constexpr int kHalfSteps = 20;

double analyticState(double decay, double t) {
    const double rest = 0.5 / decay;
    return rest + (1.0 - rest) * exp(-decay * t);
}

// One co-simulation run of 2 x kHalfSteps steps that records (x0, w2) after each step. Between
// the halves the run calls pause(), and it frees its instance through release() before
// (or after) the other run's second half, as the caller arranges.
class DelayRun {
public:
    DelayRun(FmuLibrary& fmu, const char* name, double decay) : fmu_(fmu), decay_(decay) {
        c_ = fmu.instantiate(name, fmi2CoSimulation, TEST_MODEL_A_GUID, nullptr, host_.callbacks(), fmi2False,
                             fmi2False);
        const fmi2ValueReference vrs[2] = {kDecay, kMode};
        const double values[2] = {decay, kDelayModeValue};
        ok_ = c_ != nullptr && fmu.setReal(c_, vrs, 2, values) == fmi2OK &&
              fmu.setupExperiment(c_, fmi2True, 1e-8, 0.0, fmi2False, 0.0) == fmi2OK &&
              fmu.enterInitializationMode(c_) == fmi2OK && fmu.exitInitializationMode(c_) == fmi2OK;
    }
    ~DelayRun() { release(); }
    void steps(int count) {
        for (int k = 0; k < count && ok_; ++k) {
            ok_ = fmu_.doStep(c_, time_, kStep, fmi2True) == fmi2OK;
            time_ += kStep;
            const fmi2ValueReference vrs[2] = {kState0, kDelayedState};
            double values[2] = {NAN, NAN};
            ok_ = ok_ && fmu_.getReal(c_, vrs, 2, values) == fmi2OK;
            recorded.push_back(values[0]);
            recorded.push_back(values[1]);
        }
    }
    void release() {
        if (c_ != nullptr) fmu_.freeInstance(c_);
        c_ = nullptr;
    }
    bool ok() const { return ok_; }
    double decay() const { return decay_; }

    std::vector<double> recorded;

private:
    FmuLibrary& fmu_;
    RecordingHost host_;
    fmi2Component c_ = nullptr;
    double decay_;
    double time_ = 0.0;
    bool ok_ = false;
};

std::vector<double> delayRunAlone(FmuLibrary& fmu, double decay) {
    DelayRun run(fmu, "alone", decay);
    run.steps(2 * kHalfSteps);
    EXPECT_TRUE(run.ok());
    return run.recorded;
}

TEST(Isolation, InstancesWithDelayBuffersOnTwoThreadsReadTheirOwnDelayedValues) {
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(TEST_MODEL_A_PATH)) << fmu.error;
    const double decays[2] = {1.0, 3.0};
    std::vector<double> alone[2];
    for (int k = 0; k < 2; ++k) {
        alone[k] = delayRunAlone(fmu, decays[k]);
        ASSERT_EQ(alone[k].size(), 4u * kHalfSteps);
        // The delayed value is the start value until p4 has passed, then x0 of about p4 earlier
        // (the buffer interpolates between the points stored whenever the auxiliaries are
        // evaluated), which lies above the falling x0 of now.
        for (int step = 1; step <= 2 * kHalfSteps; ++step) {
            const double t = step * kStep;
            const double state = alone[k][2 * step - 2];
            const double delayed = alone[k][2 * step - 1];
            if (t < kDelay - 1e-9) {
                EXPECT_EQ(delayed, 1.0) << "decay " << decays[k] << ", t = " << t;
            } else if (t > kDelay + 1e-9) {
                EXPECT_NEAR(delayed, analyticState(decays[k], t - kDelay), 3e-2) << "decay " << decays[k] << ", t = " << t;
                EXPECT_GT(delayed, state + 1e-3) << "decay " << decays[k] << ", t = " << t;
            }
        }
    }
    ASSERT_NE(alone[0], alone[1]);

    // Both instances run their first half at once; then the second frees its instance (which
    // frees its delay buffers) while the first still needs its own for its second half.
    for (int repetition = 0; repetition < 3; ++repetition) {
        std::atomic<int> firstHalvesDone{0};
        std::atomic<bool> secondFreed{false};
        std::vector<double> results[2];
        bool ok[2] = {false, false};
        std::thread first([&] {
            DelayRun run(fmu, "first", decays[0]);
            run.steps(kHalfSteps);
            firstHalvesDone.fetch_add(1);
            while (!secondFreed.load()) std::this_thread::yield();
            run.steps(kHalfSteps);
            ok[0] = run.ok();
            results[0] = run.recorded;
        });
        std::thread second([&] {
            DelayRun run(fmu, "second", decays[1]);
            run.steps(kHalfSteps);
            firstHalvesDone.fetch_add(1);
            while (firstHalvesDone.load() < 2) std::this_thread::yield();
            run.steps(kHalfSteps);
            ok[1] = run.ok();
            results[1] = run.recorded;
            run.release();
            secondFreed.store(true);
        });
        first.join();
        second.join();
        for (int k = 0; k < 2; ++k) {
            EXPECT_TRUE(ok[k]) << "instance " << k << ", repetition " << repetition;
            EXPECT_EQ(results[k], alone[k]) << "instance " << k << ", repetition " << repetition;
        }
    }
}
}  // namespace

namespace {
TEST(SingleInstanceModel, ASecondInstanceIsRefusedThroughTheFirst) {
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(TEST_MODEL_C_PATH)) << fmu.error;
    RecordingHost host;
    fmi2Component first = fmu.instantiate("first", fmi2ModelExchange, TEST_MODEL_C_GUID, nullptr, host.callbacks(),
                                          fmi2False, fmi2False);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(fmu.instantiate("second", fmi2CoSimulation, TEST_MODEL_C_GUID, nullptr, host.callbacks(), fmi2False,
                              fmi2False),
              nullptr);
    auto lines = host.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "fmi2Instantiate: multiple instances within same process not supported");
    EXPECT_EQ(lines[0].status, fmi2Fatal);
    EXPECT_EQ(lines[0].instanceName, "second");

    // Runtime texts of the model go to the single instance; after it is freed a new one may start.
    ASSERT_EQ(fmu.setupExperiment(first, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu.enterInitializationMode(first), fmi2OK);
    fmu.freeInstance(first);
    fmi2Component again = fmu.instantiate("again", fmi2ModelExchange, TEST_MODEL_C_GUID, nullptr, host.callbacks(),
                                          fmi2False, fmi2False);
    EXPECT_NE(again, nullptr);
    fmu.freeInstance(again);
}
}  // namespace
