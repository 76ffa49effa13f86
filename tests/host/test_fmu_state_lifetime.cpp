// How long an FMU state lives and who may use it: the states an instance handed out go with the
// instance, and a state is taken only by the instance that made it (never once freed).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
constexpr fmi2ValueReference kDerivative0 = 0x23000000;
constexpr fmi2ValueReference kFirstState = 0x02000000;
constexpr char kNotOurs[] = ": FMUstate is not a state of this instance";

// Counts the blocks a library holds through the host's callbacks and keeps no address of them,
// so that a block the library loses is a leak the address sanitizer's leak check reports.
struct CountingHost {
    static std::atomic<long long>& live() {
        static std::atomic<long long> blocks{0};
        return blocks;
    }
    static void* allocate(size_t count, size_t size) {
        void* block = calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
        if (block != nullptr) ++live();
        return block;
    }
    static void release(void* block) {
        if (block == nullptr) return;
        --live();
        free(block);
    }
    static constexpr fmi2CallbackFunctions kCallbacks = {nullptr, allocate, release, nullptr, nullptr};
};

struct LibraryCase {
    const char* name;
    const char* path;
    const char* guid;
    fmi2Type type;
};

const LibraryCase kLibraryCases[] = {
    {"test model A, model exchange", TEST_MODEL_A_PATH, TEST_MODEL_A_GUID, fmi2ModelExchange},
    {"test model B, co-simulation", TEST_MODEL_B_PATH, TEST_MODEL_B_GUID, fmi2CoSimulation},
    {"governor, co-simulation", GOVERNOR_PATH, GOVERNOR_GUID, fmi2CoSimulation},
};

// Every block the host handed out is back after fmi2FreeInstance, though the host freed only
// some of the states it took (directly, in place and from images); co-simulation states carry
// integrator copies too.
TEST(FmuStateLifetime, StatesLeftByTheHostGoWithTheInstance) {
    for (const LibraryCase& library : kLibraryCases) {
        FmuLibrary fmu;
        ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
        const long long before = CountingHost::live();
        fmi2Component c = fmu.instantiate("states", library.type, library.guid, nullptr, &CountingHost::kCallbacks,
                                          fmi2False, fmi2False);
        ASSERT_NE(c, nullptr) << library.name;
        ASSERT_EQ(fmu.setupExperiment(c, fmi2True, 1e-6, 0.0, fmi2False, 0.0), fmi2OK) << library.name;
        ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK) << library.name;
        ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK) << library.name;
        if (library.type == fmi2CoSimulation) {
            ASSERT_EQ(fmu.doStep(c, 0.0, 0.1, fmi2True), fmi2OK) << library.name;
        }
        const long long instanceBlocks = CountingHost::live();

        std::vector<fmi2FMUstate> taken(3, nullptr);
        for (fmi2FMUstate& state : taken) ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK) << library.name;
        ASSERT_EQ(fmu.getFMUstate(c, &taken[1]), fmi2OK) << library.name;  // overwritten in place
        size_t size = 0;
        ASSERT_EQ(fmu.serializedFMUstateSize(c, taken[0], &size), fmi2OK) << library.name;
        std::vector<fmi2Byte> image(size);
        ASSERT_EQ(fmu.serializeFMUstate(c, taken[0], image.data(), size), fmi2OK) << library.name;
        std::vector<fmi2FMUstate> loaded(2, nullptr);
        for (fmi2FMUstate& state : loaded) {
            ASSERT_EQ(fmu.deSerializeFMUstate(c, image.data(), size, &state), fmi2OK) << library.name;
        }
        ASSERT_EQ(fmu.freeFMUstate(c, &taken[2]), fmi2OK) << library.name;
        ASSERT_EQ(fmu.freeFMUstate(c, &loaded[0]), fmi2OK) << library.name;
        const long long perState = (CountingHost::live() - instanceBlocks) / 3;
        EXPECT_GT(perState, 0) << library.name << ": the states left behind hold host memory";

        fmu.freeInstance(c);
        EXPECT_EQ(CountingHost::live(), before) << library.name << " (" << perState << " blocks per state)";
    }
}

class FmuStateOwnership : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu.load(TEST_MODEL_A_PATH)) << fmu.error;
        bytesBefore = RecordingHost::outstandingBytes();
        a = make("a");
        b = make("b");
    }
    void TearDown() override {
        if (a != nullptr) fmu.freeInstance(a);
        fmu.freeInstance(b);
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << "host memory not returned";
        EXPECT_EQ(RecordingHost::foreignFrees(), 0);
    }
    // An instance in continuous-time mode, where derivatives may be read.
    fmi2Component make(const char* name) {
        fmi2Component c = fmu.instantiate(name, fmi2ModelExchange, TEST_MODEL_A_GUID, nullptr, host.callbacks(),
                                          fmi2False, fmi2False);
        EXPECT_NE(c, nullptr);
        if (c == nullptr) return c;
        EXPECT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
        fmi2EventInfo info{};
        EXPECT_EQ(fmu.newDiscreteStates(c, &info), fmi2OK);
        EXPECT_EQ(fmu.enterContinuousTimeMode(c), fmi2OK);
        return c;
    }
    double derivative(fmi2Component c) {
        double value = 0.0;
        EXPECT_EQ(fmu.getReal(c, &kDerivative0, 1, &value), fmi2OK);
        return value;
    }
    void setFirstState(fmi2Component c, double value) { ASSERT_EQ(fmu.setReal(c, &kFirstState, 1, &value), fmi2OK); }

    // Each call is refused with fmi2Error and one line of that status naming the call, and the
    // instance goes on as before.
    struct Refusal {
        const char* call;
        std::function<fmi2Status()> run;
    };
    void expectRefused(fmi2Component c, const std::vector<Refusal>& refusals) {
        const double before = derivative(c);
        for (const Refusal& refusal : refusals) {
            host.clear();
            EXPECT_EQ(refusal.run(), fmi2Error) << refusal.call;
            const std::vector<LoggedLine> lines = host.lines();
            ASSERT_EQ(lines.size(), 1u) << refusal.call;
            EXPECT_EQ(lines[0].message, std::string(refusal.call) + kNotOurs);
            EXPECT_EQ(lines[0].status, fmi2Error) << refusal.call;
            EXPECT_EQ(derivative(c), before) << refusal.call;
        }
    }

    FmuLibrary fmu;
    RecordingHost host;
    fmi2Component a = nullptr;
    fmi2Component b = nullptr;
    long long bytesBefore = 0;
};

TEST_F(FmuStateOwnership, AnotherInstanceRefusesAState) {
    setFirstState(a, 3.0);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmu.getFMUstate(a, &state), fmi2OK);
    const fmi2FMUstate kept = state;
    size_t size = 0;
    char buffer[8];
    expectRefused(
        b, {
               {"fmi2SetFMUstate", [&] { return fmu.setFMUstate(b, state); }},
               {"fmi2FreeFMUstate", [&] { return fmu.freeFMUstate(b, &state); }},
               {"fmi2GetFMUstate", [&] { return fmu.getFMUstate(b, &state); }},
               {"fmi2SerializedFMUstateSize", [&] { return fmu.serializedFMUstateSize(b, state, &size); }},
               {"fmi2SerializeFMUstate", [&] { return fmu.serializeFMUstate(b, state, buffer, sizeof(buffer)); }},
           });
    EXPECT_EQ(state, kept) << "a refused free leaves the host's pointer";
    // The state is still whole for its own instance.
    setFirstState(a, -1.0);
    ASSERT_EQ(fmu.setFMUstate(a, state), fmi2OK);
    EXPECT_EQ(derivative(a), -1.0 * 3.0 + 0.5);
    EXPECT_EQ(fmu.freeFMUstate(a, &state), fmi2OK);
}

// Pointers that are no live state of the instance are refused without being read: under the
// address sanitizer a read of the freed state would be reported.
TEST_F(FmuStateOwnership, AFreedStateIsRefused) {
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmu.getFMUstate(a, &state), fmi2OK);
    fmi2FMUstate copy = state;
    ASSERT_EQ(fmu.freeFMUstate(a, &state), fmi2OK);
    EXPECT_EQ(state, nullptr);
    int notAState = 0;
    fmi2FMUstate made = &notAState;
    expectRefused(a, {
                         {"fmi2FreeFMUstate", [&] { return fmu.freeFMUstate(a, &copy); }},
                         {"fmi2SetFMUstate", [&] { return fmu.setFMUstate(a, copy); }},
                         {"fmi2SetFMUstate", [&] { return fmu.setFMUstate(a, made); }},
                         {"fmi2GetFMUstate", [&] { return fmu.getFMUstate(a, &made); }},
                     });
    EXPECT_EQ(notAState, 0);
}

// The states of a freed instance went with it; a host that still holds one and offers it to
// another instance is refused, and nothing is freed twice.
TEST_F(FmuStateOwnership, AStateOfAFreedInstanceIsRefused) {
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmu.getFMUstate(a, &state), fmi2OK);
    fmu.freeInstance(a);
    a = nullptr;
    expectRefused(b, {
                         {"fmi2FreeFMUstate", [&] { return fmu.freeFMUstate(b, &state); }},
                         {"fmi2SetFMUstate", [&] { return fmu.setFMUstate(b, state); }},
                     });
    EXPECT_EQ(RecordingHost::foreignFrees(), 0);
}
}  // namespace
