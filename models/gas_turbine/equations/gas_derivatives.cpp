// Level 2: the state derivatives F[0..9] (F[10] comes from level 1) with the fuel flow through
// the valve table, the combustion rate, the mass, species and energy balances of the combustion
// chamber, the chamber gas density, gas constant and internal energy with their time
// derivatives, and the mechanical power seen by the power sensor.
//
// The species balances give der(X_k) = (der(MX_k) - der(M) X_k)/M, the energy balance
// der(u) = (der(E) - u der(M))/M and then der(T) from der(u) = dh/dT der(T) + dh/dX der(X)
// - der(R) T - R der(T); density and pressure follow from d = M/V and p = d R T.

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "gas_levels.h"
#include "gas_media_functions.h"

namespace gas_turbine {
namespace {
// Left-limit store positions of the values solved in line here.
constexpr int kFractionDerivativePosition = 11;  // F[2] .. F[6] at 11 .. 15
constexpr int kEnergyDerivativePosition = 16;
constexpr int kTemperatureDerivativePosition = 17;
constexpr int kDensityDerivativePosition = 18;
constexpr int kPressureDerivativePosition = 19;

constexpr char kEnthalpyChangeByComposition[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, "
    "gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy."
    "ZeroAt25C, 0.0, 0.0, der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X), 0.0)";
constexpr char kEnthalpyDerivative[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, "
    "gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy."
    "ZeroAt25C, 0.0, der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T), der(gtDyns.gasTurbine.CombustionChamber1."
    "fluegas.X), 0.0)";

// Texts of the in-line solves of der(X[k]), k = 1..5: target and numerator (the coefficient
// is kMinusMass).
struct FractionBalanceTexts {
    const char* target;
    const char* numerator;
};
constexpr FractionBalanceTexts kFractionTexts[5] = {
    {"der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[1])",
     "der(gtDyns.gasTurbine.CombustionChamber1.M)*gtDyns.SensT1.gas.X[1]-der(gtDyns.gasTurbine.CombustionChamber1."
     "MX[1])"},
    {"der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[2])",
     "der(gtDyns.gasTurbine.CombustionChamber1.M)*gtDyns.SensT1.gas.X[2]-der(gtDyns.gasTurbine.CombustionChamber1."
     "MX[2])"},
    {"der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[3])",
     "der(gtDyns.gasTurbine.CombustionChamber1.M)*gtDyns.SensT1.gas.X[3]-der(gtDyns.gasTurbine.CombustionChamber1."
     "MX[3])"},
    {"der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[4])",
     "der(gtDyns.gasTurbine.CombustionChamber1.M)*gtDyns.SensT1.gas.X[4]-der(gtDyns.gasTurbine.CombustionChamber1."
     "MX[4])"},
    {"der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[5])",
     "der(gtDyns.gasTurbine.CombustionChamber1.M)*gtDyns.SensT1.gas.X[5]-der(gtDyns.gasTurbine.CombustionChamber1."
     "MX[5])"},
};
constexpr char kMinusMass[] = " -gtDyns.gasTurbine.CombustionChamber1.M";
constexpr char kChamberRT[] =
    "gtDyns.gasTurbine.CombustionChamber1.fluegas.R*gtDyns.gasTurbine.CombustionChamber1.fluegas.T";

// der(X[k]) for k = 0..4: a = -M, b = der(M) X_k - der(MX_k), preset from the store.
void fractionDerivative(const GasBody& b, int k) {
    double* W = b.W;
    double* F = b.F;
    F[2 + k] = b.R->storedValues[kFractionDerivativePosition + k];
    solveScalarInLine(b, &F[2 + k], -W[426], W[427] * W[652 + k] - W[433 + k], kFractionTexts[k].target,
                      kFractionTexts[k].numerator, kMinusMass);
}

// The framed derivative of the chamber enthalpy in the direction (T_der, X_der).
double chamberEnthalpyDerivative(const char* callText, double* X, double T_der, double* X_der) {
    return framedEnthalpyChange(ThermoPower_Media_FlueGas_h_TX_Unique8_der, callText, X[1], &X[2], 5, T_der, X_der);
}

// The actuator, fuel flow, combustion rate, O2 and total mass balance, chamber mass.
void fuelAndMass(const GasBody& b) {
    double* W = b.W;
    double* X = b.X;
    double* F = b.F;
    const double* DP = b.DP;
    F[8] = SafeDivide(DP[195] * b.U[0] - X[8], "gtDyns.gasFlowActuator.k*valvePos-gtDyns.gasFlowActuator.y", DP[196],
                      "gtDyns.gasFlowActuator.T");
    fuelFlowAndCombustion(b);
    W[433] = -(W[19] * DP[117] + W[39] * X[2] + 0.0639976 * W[453]);
    W[427] = W[41] - W[19] - W[39];
    W[419] = flueGasConstant(&X[2]);
    W[415] = SafeDivide(X[0], "gtDyns.gasTurbine.CombustionChamber1.fluegas.p", W[419] * X[1], kChamberRT);
    W[426] = W[415] * W[397];
}

// The species balances and der(X[1..5]).
void speciesBalances(const GasBody& b) {
    double* W = b.W;
    const double* X = b.X;
    const double* DP = b.DP;
    fractionDerivative(b, 0);
    W[434] = -(W[19] * DP[119] + W[39] * X[3]);
    fractionDerivative(b, 1);
    W[435] = 0.03603056 * W[453] - (W[19] * DP[118] + W[39] * X[4]);
    fractionDerivative(b, 2);
    W[436] = W[41] * DP[204] - W[39] * X[5] + 0.0440095 * W[453];
    fractionDerivative(b, 3);
    W[437] = W[41] * DP[203] - (W[19] * DP[120] + W[39] * X[6]);
    fractionDerivative(b, 4);
}

// Wall temperature, energy balance, der(u), der(R), der(T), der(h).
void energyBalance(const GasBody& b) {
    double* W = b.W;
    double* X = b.X;
    double* F = b.F;
    double* wr = b.R->workArea;
    const double* stored = b.R->storedValues;
    F[7] = W[398] * (X[1] - X[7]);
    W[442] = W[41] * W[401];
    W[439] = W[41] * W[686] - W[19] * W[88] - W[39] * W[440] + W[442] - W[398] * (X[1] - X[7]);
    W[417] = W[440] - W[419] * X[1];
    W[418] = stored[kEnergyDerivativePosition];
    solveScalarInLine(b, &W[418], -W[426], W[417] * W[427] - W[439],
                      "der(gtDyns.gasTurbine.CombustionChamber1.fluegas.u)",
                      "gtDyns.gasTurbine.CombustionChamber1.fluegas.u*der(gtDyns.gasTurbine.CombustionChamber1.M)-der("
                      "gtDyns.gasTurbine.CombustionChamber1.E)",
                      kMinusMass);
    W[420] = flueGasConstant(&F[2]);
    wr[1343] = flueGasEnthalpyPartial(init_texts::kChamberEnthalpyPartial[5], X[1], &X[2], 5);
    wr[1344] = chamberEnthalpyDerivative(kEnthalpyChangeByComposition, X, 0.0, &F[2]);
    F[1] = stored[kTemperatureDerivativePosition];
    solveScalarInLine(
        b, &F[1], W[419] - wr[1343], wr[1344] - (W[418] + W[420] * X[1]),
        "der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T)",
        "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, "
        "gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, "
        "Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, "
        "der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X), 0.0)-(der(gtDyns.gasTurbine.CombustionChamber1.fluegas."
        "u)+der(gtDyns.gasTurbine.CombustionChamber1.fluegas.R)*gtDyns.gasTurbin...",
        "gtDyns.gasTurbine.CombustionChamber1.fluegas.R-ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine."
        "CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, "
        "Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 1.0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)");
    W[441] = chamberEnthalpyDerivative(kEnthalpyDerivative, X, F[1], &F[2]);
}

// The derivatives of density and pressure, mechanical power, power sensor, negated fuel flow.
void densityPressureAndPower(const GasBody& b) {
    double* W = b.W;
    const double* X = b.X;
    double* F = b.F;
    const double* DP = b.DP;
    double* wr = b.R->workArea;
    W[416] = b.R->storedValues[kDensityDerivativePosition];
    solveScalarAlways(&W[416], -W[397], -W[427], "der(gtDyns.gasTurbine.CombustionChamber1.fluegas.d)",
                      " -der(gtDyns.gasTurbine.CombustionChamber1.M)", " -gtDyns.gasTurbine.CombustionChamber1.V");
    wr[1345] = W[419] * X[1];
    wr[1346] = SafeDivide(1.0, "1.0", wr[1345], kChamberRT);
    wr[1347] = wr[1345] * wr[1345];
    wr[1348] = SafeDivide(1.0, "1.0", wr[1347],
                          "(gtDyns.gasTurbine.CombustionChamber1.fluegas.R*gtDyns.gasTurbine.CombustionChamber1."
                          "fluegas.T)^2");
    F[0] = b.R->storedValues[kPressureDerivativePosition];
    solveScalarInLine(
        b, &F[0], -wr[1346], -(W[416] + wr[1348] * X[0] * (W[420] * X[1] + W[419] * F[1])),
        "der(gtDyns.gasTurbine.CombustionChamber1.fluegas.p)",
        " -(der(gtDyns.gasTurbine.CombustionChamber1.fluegas.d)+gtDyns.gasTurbine.CombustionChamber1.fluegas.p*(der("
        "gtDyns.gasTurbine.CombustionChamber1.fluegas.R)*gtDyns.gasTurbine.CombustionChamber1.fluegas.T+gtDyns."
        "gasTurbine.CombustionChamber1.fluegas.R*der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T))/(gtDyns."
        "gasTurbine.CombustionChamber1.fluegas.R*gtDyns.gasTurbine.CombustionChamber1.fluegas.T)^2)",
        " -1.0/(gtDyns.gasTurbine.CombustionChamber1.fluegas.R*gtDyns.gasTurbine.CombustionChamber1.fluegas.T)");
    W[693] = -W[1] * F[10];
    F[9] = SafeDivide(DP[198] * W[693] - X[9], "gtDyns.powerSensor1.k*gtDyns.PMECH-gtDyns.powerSensor1.y", DP[199],
                      "gtDyns.powerSensor1.T");
    W[685] = -W[41];
}
}  // namespace

void stateDerivatives(const GasBody& b) {
    fuelAndMass(b);
    speciesBalances(b);
    energyBalance(b);
    densityPressureAndPower(b);
}

}  // namespace gas_turbine
