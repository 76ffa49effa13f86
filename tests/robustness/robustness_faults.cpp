// Allocation failures at every k-th call of the host's allocator, and loading and unloading a
// library many times in one process.
#include <malloc.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#ifdef ROBUSTNESS_SANITIZED
// The sanitizer runtime's count of the bytes its allocator has handed out and not taken back.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

#include "robustness_support.h"

namespace {
constexpr long long kAllocationLimit = 100000;

class AllocationFailure : public ::testing::TestWithParam<LibraryInfo> {
protected:
    void SetUp() override { ASSERT_TRUE(fmu_.load(GetParam().path)) << fmu_.error; }
    void TearDown() override { RecordingHost::failAllocationFrom(0); }

    fmi2Component started(RecordingHost& host, fmi2Type type) {
        fmi2Component c = fmu_.instantiate("alloc", type, GetParam().guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        if (c == nullptr) return nullptr;
        EXPECT_EQ(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmu_.exitInitializationMode(c), fmi2OK);
        return c;
    }

    // Runs `call` with the k-th and later allocations of the host failing; true when one failed.
    template <typename Call>
    static bool injected(long long k, Call call) {
        RecordingHost::failAllocationFrom(k);
        call();
        const bool failed = RecordingHost::allocationsMade() >= k;
        RecordingHost::failAllocationFrom(0);
        return failed;
    }

    // Runs `attempt(k)` for k = 1, 2, ... until no allocation failed during it; afterwards the
    // host must have every byte back and no foreign free.
    template <typename Attempt>
    void everyK(const char* what, Attempt attempt) {
        const long long bytesBefore = RecordingHost::outstandingBytes();
        for (long long k = 1; k < kAllocationLimit; ++k) {
            const bool failed = attempt(k);
            if (::testing::Test::HasFatalFailure()) return;
            EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << what << ": memory kept with failure at " << k;
            EXPECT_EQ(RecordingHost::foreignFrees(), 0) << what << " at " << k;
            if (!failed || HasFailure()) return;
        }
        ADD_FAILURE() << what << ": never succeeded";
    }

    FmuLibrary fmu_;
};

TEST_P(AllocationFailure, InstantiationFailsCleanly) {
    for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
        everyK(type == fmi2ModelExchange ? "instantiate (model exchange)" : "instantiate (co-simulation)",
               [&](long long k) {
                   RecordingHost host;
                   fmi2Component c = nullptr;
                   const bool failed = injected(k, [&] {
                       c = fmu_.instantiate("alloc", type, GetParam().guid, nullptr, host.callbacks(), fmi2False,
                                            fmi2False);
                   });
                   EXPECT_EQ(c == nullptr, failed) << "at " << k;
                   if (c != nullptr) fmu_.freeInstance(c);
                   return failed;
               });
    }
}

// Each k on a fresh co-simulation instance that has made a step; a failed copy may terminate
// the instance (an error status), but never crashes or leaks, and gives no half-made state.
TEST_P(AllocationFailure, FmuStateCopiesFailCleanly) {
    std::vector<char> image;
    {
        RecordingHost host;
        fmi2Component c = started(host, fmi2CoSimulation);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(fmu_.doStep(c, 0.0, 0.1, fmi2True), fmi2OK);
        fmi2FMUstate saved = nullptr;
        ASSERT_EQ(fmu_.getFMUstate(c, &saved), fmi2OK);
        size_t size = 0;
        ASSERT_EQ(fmu_.serializedFMUstateSize(c, saved, &size), fmi2OK);
        image.resize(size);
        ASSERT_EQ(fmu_.serializeFMUstate(c, saved, image.data(), size), fmi2OK);
        EXPECT_EQ(fmu_.freeFMUstate(c, &saved), fmi2OK);
        fmu_.freeInstance(c);
    }
    for (bool deserialize : {false, true}) {
        everyK(deserialize ? "fmi2DeSerializeFMUstate" : "fmi2GetFMUstate", [&](long long k) {
            RecordingHost host;
            fmi2Component c = started(host, fmi2CoSimulation);
            EXPECT_NE(c, nullptr);
            if (c == nullptr) return false;
            EXPECT_EQ(fmu_.doStep(c, 0.0, 0.1, fmi2True), fmi2OK);
            fmi2FMUstate state = nullptr;
            fmi2Status status = fmi2OK;
            const bool failed = injected(k, [&] {
                status = deserialize ? fmu_.deSerializeFMUstate(c, image.data(), image.size(), &state)
                                     : fmu_.getFMUstate(c, &state);
            });
            EXPECT_TRUE(validStatus(status));
            if (failed) {
                EXPECT_NE(status, fmi2OK) << "at " << k;
                EXPECT_EQ(state, nullptr) << "at " << k;
            } else {
                EXPECT_EQ(status, fmi2OK);
                EXPECT_EQ(fmu_.setFMUstate(c, state), fmi2OK);
                EXPECT_EQ(fmu_.doStep(c, 0.1, 0.1, fmi2True), fmi2OK);
            }
            if (state != nullptr) {
                EXPECT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
            }
            fmu_.freeInstance(c);
            return failed;
        });
    }
}

TEST_P(AllocationFailure, DirectionalDerivativesFailCleanly) {
    const LibraryInfo& library = GetParam();
    std::vector<fmi2ValueReference> unknowns, knowns;
    for (int k = 0; k < library.states; ++k) {
        unknowns.push_back(reference(kCategoryDerivative, static_cast<unsigned>(k)));
        knowns.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
    }
    std::vector<double> seed(knowns.size(), 1.0);
    for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
        std::vector<double> expected(unknowns.size());
        auto prepare = [&](RecordingHost& host) {
            fmi2Component c = started(host, type);
            if (c != nullptr && type == fmi2ModelExchange) {
                fmi2EventInfo info{};
                info.newDiscreteStatesNeeded = fmi2True;
                for (int pass = 0; pass < 10 && info.newDiscreteStatesNeeded; ++pass) fmu_.newDiscreteStates(c, &info);
                EXPECT_EQ(fmu_.enterContinuousTimeMode(c), fmi2OK);
            }
            return c;
        };
        {
            RecordingHost host;
            fmi2Component c = prepare(host);
            ASSERT_NE(c, nullptr);
            ASSERT_EQ(fmu_.getDirectionalDerivative(c, unknowns.data(), unknowns.size(), knowns.data(), knowns.size(),
                                                    seed.data(), expected.data()),
                      fmi2OK);
            fmu_.freeInstance(c);
        }
        everyK("fmi2GetDirectionalDerivative", [&](long long k) {
            RecordingHost host;
            fmi2Component c = prepare(host);
            EXPECT_NE(c, nullptr);
            if (c == nullptr) return false;
            // The reference comes from the same instance: models with noise differ between instances.
            std::vector<double> result(unknowns.size());
            EXPECT_EQ(fmu_.getDirectionalDerivative(c, unknowns.data(), unknowns.size(), knowns.data(), knowns.size(),
                                                    seed.data(), expected.data()),
                      fmi2OK);
            fmi2Status status = fmi2OK;
            const bool failed = injected(k, [&] {
                status = fmu_.getDirectionalDerivative(c, unknowns.data(), unknowns.size(), knowns.data(),
                                                       knowns.size(), seed.data(), result.data());
            });
            EXPECT_TRUE(validStatus(status));
            if (failed) {
                EXPECT_NE(status, fmi2OK) << "at " << k;
            } else {
                EXPECT_EQ(status, fmi2OK);
                EXPECT_EQ(result, expected);
            }
            fmu_.freeInstance(c);
            return failed;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, AllocationFailure, ::testing::ValuesIn(kLibraries), libraryName);

// The lowest free thread-specific key: a library that forgets to delete its key on unload moves it.
pthread_key_t lowestFreeKey() {
    pthread_key_t key;
    EXPECT_EQ(pthread_key_create(&key, nullptr), 0);
    pthread_key_delete(key);
    return key;
}

class Loading : public ::testing::TestWithParam<LibraryInfo> {};

TEST_P(Loading, LoadedAndUnloadedAHundredTimesWithoutGrowth) {
    const LibraryInfo& library = GetParam();
    const pthread_key_t keyBefore = lowestFreeKey();
    size_t heapAfterWarmUp = 0;
    const long long bytesBefore = RecordingHost::outstandingBytes();
    for (int round = 0; round < 100; ++round) {
        FmuLibrary fmu;
        ASSERT_TRUE(fmu.load(library.path)) << fmu.error << " in round " << round;
        RecordingHost host;
        // Instances on this thread and on a thread that ends while the library is loaded.
        fmi2Component c =
            fmu.instantiate("load", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmu.doStep(c, 0.0, 0.1, fmi2True), fmi2OK);
        fmu.freeInstance(c);
        if (!library.singleInstance) {
            std::thread([&] {
                fmi2Component other = fmu.instantiate("thread", fmi2ModelExchange, library.guid, nullptr,
                                                      host.callbacks(), fmi2False, fmi2False);
                ASSERT_NE(other, nullptr);
                EXPECT_EQ(fmu.setupExperiment(other, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
                EXPECT_EQ(fmu.enterInitializationMode(other), fmi2OK);
                fmu.freeInstance(other);
            }).join();
        }
        fmu.unload();
        EXPECT_EQ(dlopen(library.path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "library stays loaded after dlclose";
        if (round == 9) heapAfterWarmUp = mallinfo2().uordblks;
    }
    // A thread that used the library and ends after the unload must not reach its code.
    EXPECT_EQ(lowestFreeKey(), keyBefore) << "a thread-context key is left behind";
    EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
#ifndef ROBUSTNESS_SANITIZED
    const size_t heapAfter = mallinfo2().uordblks;
    EXPECT_LT(heapAfter, heapAfterWarmUp + 256 * 1024) << "heap in use grew from " << heapAfterWarmUp << " to "
                                                       << heapAfter << " bytes over 90 loads";
#else
    (void)heapAfterWarmUp;
#endif
}

// A long-lived thread that runs the jobs handed to it one at a time, as a host's worker does.
class WorkerThread {
public:
    WorkerThread() : thread_([this] { serve(); }) {}
    ~WorkerThread() { finish(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs job on the worker and returns when it is done.
    void run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = std::move(job);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !job_; });
    }

    // Ends the thread and waits for it.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || job_; });
            if (!job_) return;
            job_();
            job_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool stop_ = false;
    std::thread thread_;
};

// The process's address space in bytes.
long long addressSpace() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// Bytes the program holds from the heap, large mapped blocks included.
long long heapInUse() {
#ifdef ROBUSTNESS_SANITIZED
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

// FMU_UNLOAD_CYCLES sets the cycles (a run under valgrind takes a few); 100 by default.
int unloadCycles() {
    const char* text = getenv("FMU_UNLOAD_CYCLES");
    const int cycles = text != nullptr ? atoi(text) : 100;
    return cycles > 0 ? cycles : 100;
}

// A host that simulates on a long-lived worker and frees and unloads on its main thread: what
// the library kept for the worker must go with the unload, and the worker, which ends after
// the last unload, must find nothing of the library left to run.
TEST_P(Loading, UnloadedByAnotherThreadThanTheSimulatingOneWithoutGrowth) {
    const LibraryInfo& library = GetParam();
    constexpr int kWarmUp = 5;
    constexpr long long kAllowedPerCycle = 64 * 1024;
    const int cycles = unloadCycles();
    const pthread_key_t keyBefore = lowestFreeKey();
    long long spaceAfterWarmUp = 0;
    long long heapAfterWarmUp = 0;
    const long long bytesBefore = RecordingHost::outstandingBytes();
    {
        WorkerThread worker;
        for (int cycle = 0; cycle < kWarmUp + cycles; ++cycle) {
            FmuLibrary fmu;
            RecordingHost host;
            fmi2Component c = nullptr;
            worker.run([&] {
                ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
                c = fmu.instantiate("worker", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False,
                                    fmi2False);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
                EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
                EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
                for (int step = 0; step < 3; ++step) EXPECT_EQ(fmu.doStep(c, 0.1 * step, 0.1, fmi2True), fmi2OK);
            });
            ASSERT_FALSE(HasFatalFailure()) << "in cycle " << cycle;
            fmu.freeInstance(c);
            fmu.unload();
            ASSERT_EQ(dlopen(library.path, RTLD_NOW | RTLD_NOLOAD), nullptr)
                << "library stays loaded after dlclose in cycle " << cycle;
            if (cycle + 1 == kWarmUp) {
                spaceAfterWarmUp = addressSpace();
                heapAfterWarmUp = heapInUse();
            }
        }
        const long long heapGrowth = heapInUse() - heapAfterWarmUp;
        EXPECT_LT(heapGrowth, kAllowedPerCycle * cycles)
            << "heap in use grew by " << heapGrowth / cycles << " bytes per cycle over " << cycles << " cycles";
#ifndef ROBUSTNESS_SANITIZED
        // Sanitizers keep freed blocks mapped for a while and valgrind maps its own; their heap
        // counts are exact.
        if (!RUNNING_ON_VALGRIND) {
            const long long spaceGrowth = addressSpace() - spaceAfterWarmUp;
            EXPECT_LT(spaceGrowth, kAllowedPerCycle * cycles) << "address space grew by " << spaceGrowth / cycles
                                                              << " bytes per cycle over " << cycles << " cycles";
        }
#else
        (void)spaceAfterWarmUp;
#endif
        EXPECT_EQ(lowestFreeKey(), keyBefore) << "a thread-context key, and its destructor, outlive the unload";
    }
    EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
}

// Threads that simulate and end while the library stays loaded each take their context and
// stacks with them, also when another thread frees their instance afterwards.
TEST_P(Loading, ThreadsThatEndWhileTheLibraryIsLoadedLeaveNothingBehind) {
    const LibraryInfo& library = GetParam();
    constexpr int kThreads = 20;
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    RecordingHost host;
    const auto simulateOnAThread = [&] {
        fmi2Component c = nullptr;
        std::thread([&] {
            c = fmu.instantiate("ending", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False,
                                fmi2False);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
            EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
            EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
            EXPECT_EQ(fmu.doStep(c, 0.0, 0.1, fmi2True), fmi2OK);
        }).join();
        fmu.freeInstance(c);
    };
    simulateOnAThread();
    const long long heapBefore = heapInUse();
    for (int k = 0; k < kThreads; ++k) simulateOnAThread();
    const long long heapGrowth = heapInUse() - heapBefore;
    EXPECT_LT(heapGrowth, 64 * 1024 * kThreads) << "heap in use grew by " << heapGrowth / kThreads << " bytes per thread";
}

// Another library of the table, to share a worker with the one under test.
const LibraryInfo& partnerOf(const LibraryInfo& library) {
    constexpr size_t kCount = sizeof(kLibraries) / sizeof(kLibraries[0]);
    for (size_t k = 0; k < kCount; ++k)
        if (&kLibraries[k] == &library || strcmp(kLibraries[k].name, library.name) == 0)
            return kLibraries[(k + 1) % kCount];
    return kLibraries[0];
}

// A co-simulation instance through initialisation; NULL after a failed expectation.
fmi2Component startedCoSimulation(FmuLibrary& fmu, const LibraryInfo& library, RecordingHost& host) {
    fmi2Component c =
        fmu.instantiate("shared", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    EXPECT_NE(c, nullptr) << library.name;
    if (c == nullptr) return nullptr;
    useFixedSeeds(fmu, c, library);
    EXPECT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    return c;
}

// Steps [first, last) of 0.1 s and the states read after each.
std::vector<double> statesOverSteps(FmuLibrary& fmu, fmi2Component c, const LibraryInfo& library, int first,
                                    int last) {
    std::vector<double> states;
    for (int step = first; step < last; ++step) {
        EXPECT_EQ(fmu.doStep(c, 0.1 * step, 0.1, fmi2True), fmi2OK) << library.name << " step " << step;
        for (int k = 0; k < library.states; ++k) {
            const fmi2ValueReference vr = 0x02000000u + static_cast<fmi2ValueReference>(k);
            double value = 0.0;
            EXPECT_EQ(fmu.getReal(c, &vr, 1, &value), fmi2OK);
            states.push_back(value);
        }
    }
    return states;
}

// Two libraries on one worker: unloading one from the main thread takes only what that library
// kept for the worker; the other goes on with its run as if alone, and unloads cleanly after.
TEST_P(Loading, UnloadingOneLibraryLeavesAnotherOnTheSameWorkerRunningAsAlone) {
    const LibraryInfo& library = GetParam();
    const LibraryInfo& partner = partnerOf(library);
    constexpr int kSteps = 6;
    RecordingHost host;
    const long long bytesBefore = RecordingHost::outstandingBytes();
    std::vector<double> alone;
    {
        FmuLibrary fmu;
        ASSERT_TRUE(fmu.load(partner.path)) << fmu.error;
        fmi2Component c = startedCoSimulation(fmu, partner, host);
        ASSERT_NE(c, nullptr);
        alone = statesOverSteps(fmu, c, partner, 0, kSteps);
        fmu.freeInstance(c);
    }
    WorkerThread worker;
    FmuLibrary unloaded;
    FmuLibrary staying;
    fmi2Component first = nullptr;
    fmi2Component second = nullptr;
    std::vector<double> shared;
    worker.run([&] {
        ASSERT_TRUE(unloaded.load(library.path)) << unloaded.error;
        ASSERT_TRUE(staying.load(partner.path)) << staying.error;
        first = startedCoSimulation(unloaded, library, host);
        second = startedCoSimulation(staying, partner, host);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        statesOverSteps(unloaded, first, library, 0, kSteps / 2);
        shared = statesOverSteps(staying, second, partner, 0, kSteps / 2);
    });
    ASSERT_FALSE(HasFatalFailure());
    unloaded.freeInstance(first);
    unloaded.unload();
    ASSERT_EQ(dlopen(library.path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "library stays loaded after dlclose";
    worker.run([&] {
        const std::vector<double> rest = statesOverSteps(staying, second, partner, kSteps / 2, kSteps);
        shared.insert(shared.end(), rest.begin(), rest.end());
    });
    EXPECT_EQ(shared, alone) << partner.name << " beside " << library.name;
    staying.freeInstance(second);
    staying.unload();
    worker.finish();
    EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
}

INSTANTIATE_TEST_SUITE_P(Libraries, Loading, ::testing::ValuesIn(kLibraries), libraryName);
}  // namespace

namespace {
// Sequences the fuzzer found that once hung a library; each must now answer at once.
class FoundSequences : public ::testing::TestWithParam<LibraryInfo> {};

TEST_P(FoundSequences, AStepAfterNewDiscreteStatesInCoSimulationEnds) {
    const LibraryInfo& library = GetParam();
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("found", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    fmi2EventInfo info{};
    EXPECT_TRUE(validStatus(fmu.newDiscreteStates(c, &info)));
    const auto start = std::chrono::steady_clock::now();
    for (double h : {0.1, 1.0}) EXPECT_TRUE(validStatus(fmu.doStep(c, 0.0, h, fmi2True)));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    fmu.freeInstance(c);
}

// A time that is not a number, given directly or as the start of the experiment, is refused;
// it once reached CVODE, which then never finished a step.
TEST_P(FoundSequences, NotANumberTimesAreRefused) {
    const LibraryInfo& library = GetParam();
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("found", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    const double nan = std::nan("");
    EXPECT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, nan, fmi2False, 0.0), fmi2Warning);
    ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmu.setTime(c, nan), fmi2Warning);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fmu.doStep(c, 0.0, 0.1, fmi2True), fmi2OK);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    fmu.freeInstance(c);
}

// A state taken before initialisation and restored after it, then a second initialisation:
// the integrator of the first is released, not lost.
TEST_P(FoundSequences, ReinitialisingAfterRestoringAnEarlyStateKeepsNoIntegrator) {
    const LibraryInfo& library = GetParam();
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    RecordingHost host;
    const long long bytesBefore = RecordingHost::outstandingBytes();
    fmi2Component c =
        fmu.instantiate("found", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    fmi2FMUstate early = nullptr;
    ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmu.getFMUstate(c, &early), fmi2OK);
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmu.setFMUstate(c, early), fmi2OK);
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmu.freeFMUstate(c, &early), fmi2OK);
    fmu.freeInstance(c);
    EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
}

INSTANTIATE_TEST_SUITE_P(Libraries, FoundSequences, ::testing::ValuesIn(kLibraries), libraryName);
}  // namespace
