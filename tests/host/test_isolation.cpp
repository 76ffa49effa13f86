// Several libraries in one process, external libraries of a model, and instances used from
// several threads.
#include <dlfcn.h>
#include <gtest/gtest.h>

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
