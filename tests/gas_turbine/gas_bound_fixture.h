// The bases of the fixtures of the gas-turbine equation body: an instance of the linked model
// bound to the test's thread, so that runtime messages reach its recording host, with the scalar
// arguments of the model call and the helpers that read the host's log; and the same instance
// initialised through the FMI layer to its steady operating point.
#pragma once

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "fmi_bodies.h"
#include "gas_sections.h"
#include "host_logging.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

class GasBoundTest : public ::testing::Test {
public:
    // Routes runtime messages to the instance's host and binds its record to the thread.
    void bind() {
        R = unit.instance->instanceData;
        setEvaluatingInstance(unit.instance);
        BindInstance(R);
    }
    // The solver settings of the driver's first initialisation call, with no error pending.
    void firstCallSettings(int initialCall) {
        R->nonlinearTolerance = 1e-4;
        R->eventEpsilon = 1e-10;
        R->initializationCount = 1;
        R->initialCall = initialCall;
        R->errorCode = 0;
    }
    void TearDown() override {
        ResetCallStack();
        BindInstance(nullptr);
        setEvaluatingInstance(nullptr);
    }

    // The model-call arguments over the instance's own arrays.
    gas_turbine::GasBody instanceBody() {
        ModelInstance* m = unit.instance;
        return gas_turbine::GasBody{&demand, &levelDone,  &time,   m->x,       nullptr, m->u,
                                    m->p,    nullptr,     nullptr, m->xd,      m->y,    m->w,
                                    m->z,    m->realInfo, intInfo, m->strings, R,       &QiErr};
    }

    // Everything the host logger received, one line after the other.
    std::string allMessages() const {
        std::string all;
        for (const std::string& m : unit.host.messages()) all += m + "\n";
        return all;
    }
    // Whether some logged line contains fragment.
    bool logged(const std::string& fragment) const {
        for (const std::string& m : unit.host.messages())
            if (m.find(fragment) != std::string::npos) return true;
        return false;
    }
    // Number of logged lines equal to line.
    int count(const std::string& line) const {
        int n = 0;
        for (const std::string& m : unit.host.messages()) n += m == line ? 1 : 0;
        return n;
    }

    UnitInstance unit;
    InstanceData* R = nullptr;
    int demand = 0;
    int levelDone = 0;
    double time = 0.0;
    int intInfo[13] = {};
    int QiErr = 0;
};

class GasInitialisedTest : public GasBoundTest {
public:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        ModelInstance* m = unit.instance;
        ASSERT_EQ(fmiSetupExperiment(m, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        bool initialised = enterInitializationModeDispatch(m) <= fmi2Warning;
        initialised = initialised && exitInitializationModeDispatch(m) <= fmi2Warning;
        ASSERT_TRUE(initialised) << allMessages();
        bind();
        b = instanceBody();
        W = m->w;
        X = m->x;
        DP = m->p;
        F = m->xd;
        unit.host.clear();
    }

    // The n residuals of a system's callback at the present values; a raised model error fails.
    std::vector<double> residuals(void (*residual)(const gas_turbine::GasBody&, double*), int n) {
        std::vector<double> r(n, NAN);
        EXPECT_FALSE(raises([&] { residual(b, r.data()); })) << allMessages();
        return r;
    }

    gas_turbine::GasBody b{};
    double* W = nullptr;
    double* X = nullptr;
    double* DP = nullptr;
    double* F = nullptr;
};
