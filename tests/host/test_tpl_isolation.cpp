// Each library has tpl to itself: libraries serialising states at once on several threads share
// nothing, no library maps a shared tpl, and a tpl that the host loads itself keeps the hooks the
// host gave it and works after the libraries are gone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tpl.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fmu_loader.h"

namespace {
struct LibraryUnderTest {
    const char* path;
    const char* guid;
};
const LibraryUnderTest kLibraries[] = {{TEST_MODEL_A_PATH, TEST_MODEL_A_GUID},
                                       {TEST_MODEL_B_PATH, TEST_MODEL_B_GUID},
                                       {GOVERNOR_PATH, GOVERNOR_GUID},
                                       {NOISE_MODEL_PATH, NOISE_MODEL_GUID}};
constexpr int kLibraryCount = sizeof(kLibraries) / sizeof(kLibraries[0]);

// No round trip makes a library log anything.
std::atomic<int> libraryMessages{0};
void countingLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {
    libraryMessages.fetch_add(1);
}
// The C library's allocator: no lock of the test's own orders the threads.
const fmi2CallbackFunctions kCallbacks = {countingLogger, calloc, free, nullptr, nullptr};

// One co-simulation instance, initialised, doing `count` image round trips (state, image, new
// state from the image, restored into the instance). Returns the number of calls that did not
// return fmi2OK; runs on any thread and asserts nothing.
int roundTrips(FmuLibrary& fmu, const char* guid, int count) {
    fmi2Component c = fmu.instantiate("images", fmi2CoSimulation, guid, nullptr, &kCallbacks, fmi2False, fmi2False);
    if (c == nullptr) return 1;
    int failures = 0;
    auto check = [&failures](fmi2Status status) { failures += status != fmi2OK; };
    check(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0));
    check(fmu.enterInitializationMode(c));
    check(fmu.exitInitializationMode(c));
    std::vector<fmi2Byte> image;
    for (int k = 0; k < count && failures == 0; ++k) {
        fmi2FMUstate state = nullptr;
        fmi2FMUstate loaded = nullptr;
        size_t size = 0;
        check(fmu.getFMUstate(c, &state));
        check(fmu.serializedFMUstateSize(c, state, &size));
        image.resize(size);
        check(fmu.serializeFMUstate(c, state, image.data(), size));
        check(fmu.deSerializeFMUstate(c, image.data(), size, &loaded));
        check(fmu.setFMUstate(c, loaded));
        check(fmu.freeFMUstate(c, &loaded));
        check(fmu.freeFMUstate(c, &state));
    }
    fmu.freeInstance(c);
    return failures;
}

// Runs `perLibrary` threads of round trips on each of the first `libraries` libraries at once;
// the number of failed calls over all threads.
int roundTripsOnThreads(FmuLibrary* fmus, int libraries, int perLibrary, int count) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < libraries * perLibrary; ++t) {
        const int library = t % libraries;
        threads.emplace_back(
            [&, library] { failures.fetch_add(roundTrips(fmus[library], kLibraries[library].guid, count)); });
    }
    for (std::thread& thread : threads) thread.join();
    return failures.load();
}

// Lines of /proc/self/maps that map a file named libtpl*.
std::vector<std::string> tplMappings() {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> found;
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libtpl") != std::string::npos) found.push_back(line);
    return found;
}

TEST(PrivateTpl, NoLibraryMapsASharedTpl) {
    ASSERT_EQ(tplMappings(), std::vector<std::string>{}) << "a tpl is loaded before the libraries";
    FmuLibrary fmus[kLibraryCount];
    for (int k = 0; k < kLibraryCount; ++k) {
        ASSERT_TRUE(fmus[k].load(kLibraries[k].path)) << fmus[k].error;
        EXPECT_EQ(roundTrips(fmus[k], kLibraries[k].guid, 1), 0) << kLibraries[k].path;
    }
    EXPECT_EQ(tplMappings(), std::vector<std::string>{});
    EXPECT_EQ(dlopen("libtpl.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// Under ThreadSanitizer this is the check that the libraries share no tpl state: any report
// fails the test.
TEST(PrivateTpl, FourLibrariesSerialiseAtOnceOnEightThreads) {
    FmuLibrary fmus[kLibraryCount];
    for (int k = 0; k < kLibraryCount; ++k) ASSERT_TRUE(fmus[k].load(kLibraries[k].path)) << fmus[k].error;
    libraryMessages = 0;
    EXPECT_EQ(roundTripsOnThreads(fmus, kLibraryCount, 2, 300), 0);
    EXPECT_EQ(libraryMessages.load(), 0);
}

// ---------------------------------------------------------------- a tpl of the host's own

std::atomic<int> hostOopses{0};
std::atomic<long> hostAllocations{0};
int hostOops(const char*, ...) {
    hostOopses.fetch_add(1);
    return 0;
}
void* hostMalloc(size_t size) {
    hostAllocations.fetch_add(1);
    return malloc(size);
}
void* hostRealloc(void* block, size_t size) {
    hostAllocations.fetch_add(1);
    return realloc(block, size);
}
void hostFree(void* block) { free(block); }
[[noreturn]] void hostFatal(const char*, ...) { abort(); }

// The system's libtpl.so.0, loaded by the host as any program that uses tpl would find it.
struct HostTpl {
    void* handle = dlopen("libtpl.so.0", RTLD_NOW | RTLD_LOCAL);
    tpl_hook_t* hook = handle != nullptr ? static_cast<tpl_hook_t*>(dlsym(handle, "tpl_hook")) : nullptr;
    decltype(&tpl_map) map = handle != nullptr ? reinterpret_cast<decltype(&tpl_map)>(dlsym(handle, "tpl_map")) : nullptr;
    decltype(&tpl_load) load =
        handle != nullptr ? reinterpret_cast<decltype(&tpl_load)>(dlsym(handle, "tpl_load")) : nullptr;
    decltype(&tpl_free) release =
        handle != nullptr ? reinterpret_cast<decltype(&tpl_free)>(dlsym(handle, "tpl_free")) : nullptr;
    ~HostTpl() {
        if (handle != nullptr) dlclose(handle);
    }
};

void expectHooks(const tpl_hook_t& actual, const tpl_hook_t& expected, const char* when) {
    EXPECT_EQ(actual.oops, expected.oops) << when;
    EXPECT_EQ(actual.malloc, expected.malloc) << when;
    EXPECT_EQ(actual.realloc, expected.realloc) << when;
    EXPECT_EQ(actual.free, expected.free) << when;
    EXPECT_EQ(actual.fatal, expected.fatal) << when;
    EXPECT_EQ(actual.gather_max, expected.gather_max) << when;
}

TEST(PrivateTpl, AHostsOwnTplKeepsItsHooksAndWorksAfterTheLibrariesAreGone) {
    HostTpl tpl;
    ASSERT_NE(tpl.handle, nullptr) << dlerror();
    ASSERT_TRUE(tpl.hook != nullptr && tpl.map != nullptr && tpl.load != nullptr && tpl.release != nullptr);
    const tpl_hook_t defaults = *tpl.hook;
    const tpl_hook_t mine = {hostOops, hostMalloc, hostRealloc, hostFree, hostFatal, 4096};
    *tpl.hook = mine;
    {
        FmuLibrary fmus[2];
        for (int k = 0; k < 2; ++k) ASSERT_TRUE(fmus[k].load(kLibraries[k].path)) << fmus[k].error;
        EXPECT_EQ(roundTripsOnThreads(fmus, 2, 1, 5000), 0);
        expectHooks(*tpl.hook, mine, "after the round trips");
    }
    expectHooks(*tpl.hook, mine, "after the libraries were unloaded");

    // The host's tpl still runs on the host's hooks: a bad image is refused through its oops.
    hostAllocations = 0;
    hostOopses = 0;
    int value = 0;
    char format[] = "i";
    tpl_node* map = tpl.map(format, &value);
    ASSERT_NE(map, nullptr);
    EXPECT_GT(hostAllocations.load(), 0);
    char junk[] = "no image of anything";
    EXPECT_EQ(tpl.load(map, TPL_MEM, junk, sizeof(junk)), -1);
    EXPECT_EQ(hostOopses.load(), 1);
    tpl.release(map);
    *tpl.hook = defaults;
}
}  // namespace
