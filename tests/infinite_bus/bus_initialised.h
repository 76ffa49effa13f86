// An initialised instance of the infinite-bus model without noise (its network solved at the
// operating point of the start values), prepared for a model call after the initialisation.
#pragma once

#include <math.h>

#include <string>

#include "bus_simulation_system.h"
#include "bus_test_support.h"
#include "fmi2_types.h"

// An initialised instance, prepared for an evaluation after the initialisation as the driver
// sets it up, with the event log on.
class InitialisedBus : public BusInstance {
public:
    InitialisedBus() {
        ModelInstance* c = model();
        ready = fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK &&
                fmi2EnterInitializationMode(c) == fmi2OK && fmi2ExitInitializationMode(c) == fmi2OK;
        setEvaluatingInstance(c);
        BindInstance(record());
        R = record();
        initialVoltage = W()[201];
        R->initialCall = 0;
        R->eventDetected = 0;
        R->relationChanged = 0;
        R->keepParameterChanged = 0;
        intInfo()[1] = 0x2;  // event log
        demand = 1;
        levelDone = 0;
        unit.host.clear();
    }

    // The load's constant-current and constant-impedance shares scaled: 10 pulls the load
    // voltage from about 0.99 to about 0.69.
    void scaleLoad(double factor) {
        W()[213] *= factor;
        W()[216] *= factor;
    }

    // A constant-power share that turns into a source below 0.7: the voltage then rises above
    // 0.7 again, and the region switches back and forth.
    void makeLoadSwitchBack() {
        scaleLoad(10.0);
        W()[211] = 0.3;
        DP()[68] = -2.0;
        DP()[69] = 0.0;
        DP()[70] = 0.0;
    }

    // Largest residual of the network loop at its last evaluation.
    double largestResidual() const {
        using namespace infinite_bus::bus_simulation;
        double largest = 0.0;
        for (int k = 0; k < kSize; ++k) largest = fmax(largest, fabs(R->workArea[kResidual + k]));
        return largest;
    }

    const double* discrete() const { return R->modelData.discreteExpressions; }

    int loggedLines(const std::string& text) const {
        int n = 0;
        for (const std::string& line : unit.host.messages()) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    bool ready = false;
    InstanceData* R = nullptr;
    double initialVoltage = 0.0;
};
