// A gas-turbine instance bound to the test's thread with model-call arrays of the test's own,
// for tests of the body's frame, conventions, relations and nonlinear-system block.
#pragma once

#include <vector>

#include "gas_bound_fixture.h"

class GasFrameTest : public GasBoundTest {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        bind();
        firstCallSettings(0);
        R->iterationActive = 0;
        R->modelPhase = 0;
        b.R = R;
        unit.host.clear();
    }

    std::vector<double> X = std::vector<double>(model_config::kStates, 0.0);
    std::vector<double> F = std::vector<double>(model_config::kStates, 0.0);
    std::vector<double> U = std::vector<double>(model_config::kInputs, 0.0);
    std::vector<double> Y = std::vector<double>(model_config::kOutputs, 0.0);
    std::vector<double> DP = std::vector<double>(model_config::kParameters, 0.0);
    std::vector<double> W = std::vector<double>(model_config::kAuxiliaries, 0.0);
    std::vector<double> Z = std::vector<double>(2 * model_config::kRelations, 0.0);
    double realInfo[8] = {};
    gas_turbine::GasBody b{&demand,  &levelDone, &time,    X.data(), nullptr,  U.data(), DP.data(), nullptr, nullptr,
                           F.data(), Y.data(),   W.data(), Z.data(), realInfo, intInfo,  nullptr,   nullptr, &QiErr};
};
