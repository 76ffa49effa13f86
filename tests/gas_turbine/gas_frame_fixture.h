// A gas-turbine instance with its own model-call arrays, bound to the thread so that runtime
// messages reach the recording host, for tests of the body's frame, conventions, relations and
// nonlinear-system block.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gas_sections.h"
#include "host_logging.h"
#include "thread_context.h"
#include "unit_instance.h"

class GasFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        R = unit.instance->instanceData;
        R->nonlinearTolerance = 1e-4;
        R->eventEpsilon = 1e-10;
        R->initializationCount = 1;
        R->initialCall = 0;
        R->iterationActive = 0;
        R->errorCode = 0;
        R->modelPhase = 0;
        b.R = R;
        unit.host.clear();
    }
    void TearDown() override {
        ResetCallStack();
        BindInstance(nullptr);
        setEvaluatingInstance(nullptr);
    }

    // Number of logged lines equal to line.
    int count(const std::string& line) const {
        int n = 0;
        for (const std::string& m : unit.host.messages()) n += m == line ? 1 : 0;
        return n;
    }
    // Whether some logged line contains part.
    bool loggedPart(const std::string& part) const {
        for (const std::string& m : unit.host.messages())
            if (m.find(part) != std::string::npos) return true;
        return false;
    }

    UnitInstance unit;
    InstanceData* R = nullptr;
    int demand = 0;
    int levelDone = 0;
    double time = 0.0;
    std::vector<double> X = std::vector<double>(model_config::kStates, 0.0);
    std::vector<double> F = std::vector<double>(model_config::kStates, 0.0);
    std::vector<double> U = std::vector<double>(model_config::kInputs, 0.0);
    std::vector<double> Y = std::vector<double>(model_config::kOutputs, 0.0);
    std::vector<double> DP = std::vector<double>(model_config::kParameters, 0.0);
    std::vector<double> W = std::vector<double>(model_config::kAuxiliaries, 0.0);
    std::vector<double> Z = std::vector<double>(2 * model_config::kRelations, 0.0);
    double realInfo[8] = {};
    int intInfo[13] = {};
    int QiErr = 0;
    gas_turbine::GasBody b{&demand,  &levelDone, &time,    X.data(), nullptr,  U.data(), DP.data(), nullptr, nullptr,
                           F.data(), Y.data(),   W.data(), Z.data(), realInfo, intInfo,  nullptr,   nullptr, &QiErr};
};
