// Instances driven on many threads at once, and one instance handed from thread to thread
// between calls: each run gives, bit for bit, what the same run gives alone.
#include <atomic>
#include <thread>

#include "robustness_support.h"

namespace {
// Even-numbered threads run co-simulation and odd ones model exchange, so each repetition has four
// runs of each type side by side.
constexpr int kThreads = 8;
#ifdef ROBUSTNESS_SANITIZED
// Each repetition starts all kThreads threads afresh; sanitized builds run fewer repetitions.
constexpr int kRepetitions = 3;
#else
constexpr int kRepetitions = 10;
#endif
// Baseline and threaded runs use the same step count, so their records can be compared whole.
constexpr int kSteps = 40;

class Threads : public ::testing::TestWithParam<LibraryInfo> {
protected:
    void SetUp() override {
        // A library marked singleInstance cannot hold the several live instances this suite needs,
        // so it is skipped rather than failed.
        if (GetParam().singleInstance) GTEST_SKIP() << "one instance per process";
        ASSERT_TRUE(fmu_.load(GetParam().path)) << fmu_.error;
    }
    FmuLibrary fmu_;
};

// The single-thread baselines are taken first on the same loaded library; every threaded run must
// equal one of them bit for bit.
TEST_P(Threads, ConcurrentInstancesGiveTheResultOfARunAlone) {
    const LibraryInfo& library = GetParam();
    auto nothing = [] {};
    const RunRecord coSimulationAlone = coSimulationRun(fmu_, library, "alone", kSteps, nothing);
    const RunRecord modelExchangeAlone = modelExchangeRun(fmu_, library, "alone", kSteps, nothing);
    ASSERT_EQ(coSimulationAlone.statuses.front(), fmi2OK);
    ASSERT_FALSE(coSimulationAlone.values.empty());
    ASSERT_FALSE(modelExchangeAlone.values.empty());
    // The byte count is taken after the baselines, so only the threaded runs can change it.
    const long long bytesBefore = RecordingHost::outstandingBytes();
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        std::vector<RunRecord> results(kThreads);
        // Start barrier: each thread counts itself in and then yields until all kThreads have
        // arrived, so the runs overlap instead of finishing one after another.
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Everything is captured by reference except t, which is copied because the loop keeps
            // changing it.
            threads.emplace_back([&, t] {
                std::string name = "thread" + std::to_string(t);
                ready.fetch_add(1);
                while (ready.load() < kThreads) std::this_thread::yield();
                // Each thread writes only its own slot, so no lock is needed; the slots are read
                // only after every join.
                results[t] = t % 2 == 0 ? coSimulationRun(fmu_, library, name.c_str(), kSteps, nothing)
                                        : modelExchangeRun(fmu_, library, name.c_str(), kSteps, nothing);
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_TRUE(results[t] == (t % 2 == 0 ? coSimulationAlone : modelExchangeAlone))
                << "thread " << t << " of repetition " << repetition;
        }
    }
    // Compared once after all repetitions: every instance created on a worker thread must have
    // given back all host memory.
    EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
}

TEST_P(Threads, AnInstanceMovedBetweenThreadsGivesTheResultOfARunOnOne) {
    const LibraryInfo& library = GetParam();
    auto nothing = [] {};
    const RunRecord coSimulationAlone = coSimulationRun(fmu_, library, "alone", kSteps, nothing);
    // A true hop: each section runs on a new thread that ends afterwards, so the instance meets
    // a fresh runtime context at every step.
    auto runOnNewThreads = [&](bool coSimulation) {
        RunRecord record;
        RecordingHost host;
        fmi2Component c = nullptr;
        // Each lifecycle section runs on its own short-lived thread; the join before the next
        // section orders the calls and publishes c and record to the next thread.
        std::thread([&] {
            c = fmu_.instantiate("mover", coSimulation ? fmi2CoSimulation : fmi2ModelExchange, library.guid, nullptr,
                                 host.callbacks(), fmi2False, fmi2False);
        }).join();
        // Instantiation failure yields an empty record.
        if (c == nullptr) return record;
        std::thread([&] {
            useFixedSeeds(fmu_, c, library);
            record.statuses.push_back(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0));
            record.statuses.push_back(fmu_.enterInitializationMode(c));
        }).join();
        std::thread([&] { record.statuses.push_back(fmu_.exitInitializationMode(c)); }).join();
        std::vector<fmi2ValueReference> vrs;
        for (int k = 0; k < library.states; ++k) vrs.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
        vrs.push_back(reference(kCategoryOutput, 0));
        std::vector<double> values(vrs.size());
        // The co-simulation flag also guards the step loop; only the co-simulation form is used
        // below.
        for (int step = 0; step < kSteps && coSimulation; ++step) {
            // Step k covers 0.05 k to 0.05 (k + 1), for example 0.15 to 0.2 at k = 3.
            std::thread([&] { record.statuses.push_back(fmu_.doStep(c, 0.05 * step, 0.05, fmi2True)); }).join();
            std::thread([&] {
                record.statuses.push_back(fmu_.getReal(c, vrs.data(), vrs.size(), values.data()));
                record.values.insert(record.values.end(), values.begin(), values.end());
            }).join();
        }
        std::thread([&] {
            record.statuses.push_back(fmu_.terminate(c));
            fmu_.freeInstance(c);
        }).join();
        return record;
    };
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        EXPECT_TRUE(runOnNewThreads(true) == coSimulationAlone) << "repetition " << repetition;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, Threads, ::testing::ValuesIn(kLibraries), libraryName);
}  // namespace
