// The fixture of the tests of the demand sections: the gas-turbine instance initialised to its
// steady operating point, at demand 2 with the flags of an ordinary evaluation.
#pragma once

#include "gas_bound_fixture.h"
#include "gas_init_b.h"
#include "gas_levels.h"

class GasLevels : public GasInitialisedTest {
protected:
    void SetUp() override {
        GasInitialisedTest::SetUp();
        if (HasFatalFailure()) return;
        demand = 2;
        R->initialCall = 0;
        R->restartRequest = 0;
        R->iterationActive = 0;
        R->parameterChanged = 0;
        R->errorCode = 0;
    }

    using GasInitialisedTest::residuals;
    // The residuals of simulation system i (1..7).
    std::vector<double> residuals(int system) {
        const gas_turbine::GasSystem& s = gas_turbine::simulationSystem(system);
        return residuals(s.residual, s.n);
    }
    // Level 1, level 2 and level 3 of chunk 6 as one pass; false when a system failed or a model
    // error was raised.
    bool runLevels() {
        bool solved = false;
        const bool raised = raises([&] {
            solved = gas_turbine::levelOneSection(b);
            if (solved) gas_turbine::stateDerivatives(b);
            solved = solved && gas_turbine::auxiliarySection(b);
        });
        return solved && !raised;
    }
};
