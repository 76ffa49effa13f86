// The last initial sections, at the head of chunk 6: the shaft torques of compressor and turbine
// from their steady-state energy balances, the turbine efficiency and outlet enthalpy, the
// mechanical power and the power sensor in steady state, the model output once, and the end of
// the initialisation (left-limit store in mode 2, the exit of a global homotopy step, the
// sink-pressure check).

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "thread_context.h"

namespace gas_turbine {
namespace {
// errorCode that hands the next step of the global homotopy back to the driver.
constexpr int32_t kErrorCodeHomotopyStep = -996;

// The first-initial-pass section: torques, turbine efficiency and outlet enthalpy, power, sensor
// state.
void shaftTorquesAndPower(const GasBody& b) {
    double* W = b.W;
    const double* DP = b.DP;
    const double* F = b.F;

    W[91] = 0.0;
    solveScalarInLine(b, &W[91], F[10] * DP[128], -W[19] * (W[88] - W[20]), "gtDyns.gasTurbine.compressor.tau",
                      " -gtDyns.AirSource.flange.m_flow*(gtDyns.gasTurbine.compressor.hout-gtDyns.AirSource.flange."
                      "h_outflow)",
                      "der(tM2EPConverter.shaft.phi)*gtDyns.gasTurbine.compressor.eta_mech");
    W[301] = tableValue(init_texts::kTurbineEta, W[395], W[300], W[346], W[396]);
    W[299] = flueGasIsentropicEnthalpy(init_texts::kTurbineIsentropic, DP[121], W[303], W[266], &W[652]);

    W[52] = W[440] + W[301] * (W[299] - W[440]);
    W[297] = 0.0;
    solveScalarInLine(b, &W[297], -F[10], -W[39] * (W[52] - W[440]) * DP[140], "gtDyns.gasTurbine.turbine.tau",
                      " -gtDyns.FlueGasesSink.flange.m_flow*(gtDyns.gasTurbine.FlueGasOutlet.h_outflow-gtDyns."
                      "gasTurbine.CombustionChamber1.ho)*gtDyns.gasTurbine.turbine.eta_mech",
                      " -der(tM2EPConverter.shaft.phi)");
    W[1] = W[91] + W[297];
    W[693] = -(W[91] + W[297]) * F[10];

    double* inverseT = &b.R->workArea[1061];
    *inverseT = SafeDivide(1.0, "1.0", DP[199], "gtDyns.powerSensor1.T");
    b.X[9] = DP[200];
    solveScalarAlways(&b.X[9], -*inverseT * (-1.0), *inverseT * DP[198] * W[693], "gtDyns.powerSensor1.y",
                      "gtDyns.powerSensor1.k*gtDyns.PMECH/gtDyns.powerSensor1.T", " -(-1.0)/gtDyns.powerSensor1.T");
}

// The section that ends the initialisation: returns false when a step of the global homotopy
// ends the pass here.
bool endOfInitialisation(const GasBody& b) {
    InstanceData* R = b.R;
    R->initialCall = 0;
    storeLeftLimitsFrom(b, 2);
    R->initialCall = 1;
    if (R->homotopyActive != 0) {
        if (R->homotopyLambda < 1.0) {
            if (R->errorCode == 0) R->errorCode = kErrorCodeHomotopyStep;
            return false;
        }
        R->homotopyActive = 0;
        R->homotopyLambda = 1.0;
    }
    assertPressurePlain("gtDyns.FlueGasesSink.p0 >= 0.0", b.DP[121], b.W[665], kMediumFlueGas);
    ResetCallStack();
    return true;
}
}  // namespace

bool chunk6InitialSections(const GasBody& b) {
    if (firstInitialPassGate(b)) shaftTorquesAndPower(b);
    initialGate(b);
    if (firstInitialPassGate(b)) {
        b.Y[0] = -SafeDivide(b.F[10] * b.W[1], "der(tM2EPConverter.shaft.phi)*gtDyns.shaft_b.tau", b.W[694] * 1000000.0,
                             "tM2EPConverter.S_b*1000000.0");
    }
    initialGate(b);
    if (endOfInitialisationGate(b)) return endOfInitialisation(b);
    return true;
}

}  // namespace gas_turbine
