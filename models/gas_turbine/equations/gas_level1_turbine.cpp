// Level 1, turbine: the corrected turbine speed, the flue-gas flow through the turbine
// (simulation system 4: the turbine flow map must pass the flow that the chamber pressure pushes
// through the first pressure drop), the checks of inlet pressure and flow direction, the turbine
// work, the torques, the output Y[0] and the range checks of the chamber states.

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "gas_levels.h"

namespace gas_turbine {
namespace {
constexpr int kTurbineTorquePosition = 10;
constexpr int kChamberFractionRelation = 17;

constexpr const char* kNames[1] = {"gtDyns.FlueGasesSink.flange.m_flow"};
constexpr double kNominals[1] = {1.0};

constexpr char kFlowSquare[] = "gtDyns.FlueGasesSink.flange.m_flow*gtDyns.FlueGasesSink.flange.m_flow";
constexpr char kPressDrop1FlowRoot[] =
    "gtDyns.FlueGasesSink.flange.m_flow*gtDyns.FlueGasesSink.flange.m_flow+gtDyns.gasTurbine.PressDrop1.wnom*"
    "gtDyns.gasTurbine.PressDrop1.wnf*(gtDyns.gasTurbine.PressDrop1.wnom*gtDyns.gasTurbine.PressDrop1.wnf)";
constexpr char kPressDrop1FlowRootText[] =
    "sqrt(gtDyns.FlueGasesSink.flange.m_flow*gtDyns.FlueGasesSink.flange.m_flow+gtDyns.gasTurbine.PressDrop1.wnom*"
    "gtDyns.gasTurbine.PressDrop1.wnf*(gtDyns.gasTurbine.PressDrop1.wnom*gtDyns.gasTurbine.PressDrop1.wnf))";
// In: W[39] (the iterate), X[0], W[455], W[346], W[469], DP[160], DP[163], DP[121], the flow map,
// workReals[1284]. Out: the residual; W[303], W[300], W[348], workReals[1330..1337].
void turbineFlowResidual(const GasBody& b, double* residual) {
    double* W = b.W;
    const double* DP = b.DP;
    double* wr = b.R->workArea;
    wr[1330] = W[39] * W[39];
    wr[1331] = W[469] * DP[163];
    wr[1332] = wr[1331] * wr[1331];
    wr[1333] = SafeSqrt(wr[1330] + wr[1332], kPressDrop1FlowRoot);
    wr[1334] = SafeDivide(1.0, "1.0", W[455], "gtDyns.gasTurbine.PressDrop1.gas.d");
    W[303] = b.X[0] - wr[1334] * DP[160] * W[39] * wr[1333];
    wr[1335] = SafeDivide(1.0, "1.0", DP[121], "gtDyns.FlueGasesSink.p0");
    W[300] = wr[1335] * W[303];
    W[348] = tableValue(init_texts::kTurbinePhic, W[371], W[300], W[346], W[372]);
    wr[1336] = W[39] * wr[1284];
    wr[1337] = SafeDivide(1.0, "1.0", W[303], "gtDyns.gasTurbine.turbine.inlet.p");
    residual[0] = W[348] - wr[1337] * wr[1336];
}

// In: what the residual pass left. Out: J(0,0); workReals[1338..1340].
void turbineFlowJacobian(const GasBody& b, double* J) {
    double* W = b.W;
    double* wr = b.R->workArea;
    wr[1338] = W[303] * W[303];
    wr[1339] = SafeDivide(1.0, "1.0", wr[1338], "gtDyns.gasTurbine.turbine.inlet.p^2");
    wr[1340] = SafeDivide(wr[1330], kFlowSquare, wr[1333], kPressDrop1FlowRootText);
    const double g = tableDerivative(init_texts::kTurbinePhicDerU1, W[371], W[300], W[346], W[372], 1.0, 0.0);
    J[0] = -(wr[1337] * wr[1284] + wr[1334] * (wr[1339] * wr[1336] + wr[1335] * g) * b.DP[160] * (wr[1333] + wr[1340]));
}

constexpr GasSystem kDescription = {1,
                                    10,
                                    "Tag: simulation.nonlinear[4]",
                                    kNames,
                                    kNominals,
                                    GasSystemVariant::simulation,
                                    {1287, 1288, 1316, 1317, 1319, 1320, 1322, 1326, 232, 253, 254},
                                    4,
                                    1,
                                    turbineFlowResidual,
                                    turbineFlowJacobian};
static_assert(placesFit(kDescription), "storage of simulation system 4");

// In: the turbine state, W[91], W[19], F[10]. Out: W[301], W[299], W[52], W[297], W[1], Y[0] and
// the sign-reversed copies W[664], W[46], W[302], W[667]; workReals[1342].
void turbineWorkAndOutput(const GasBody& b) {
    double* W = b.W;
    const double* DP = b.DP;
    const double* F = b.F;
    W[301] = tableValue(init_texts::kTurbineEta, W[395], W[300], W[346], W[396]);
    b.R->workArea[1342] = flueGasIsentropicEnthalpy(init_texts::kTurbineIsentropic, DP[121], W[303], W[266], &W[652]);
    W[299] = b.R->workArea[1342];

    W[52] = W[440] + W[301] * (W[299] - W[440]);
    W[297] = b.R->storedValues[kTurbineTorquePosition];
    solveScalarInLine(b, &W[297], -F[10], -W[39] * (W[52] - W[440]) * DP[140], "gtDyns.gasTurbine.turbine.tau",
                      " -gtDyns.FlueGasesSink.flange.m_flow*(gtDyns.gasTurbine.FlueGasOutlet.h_outflow-gtDyns."
                      "gasTurbine.CombustionChamber1.ho)*gtDyns.gasTurbine.turbine.eta_mech",
                      " -der(tM2EPConverter.shaft.phi)");
    W[1] = W[91] + W[297];
    b.Y[0] = -SafeDivide(F[10] * (W[91] + W[297]), "der(tM2EPConverter.shaft.phi)*gtDyns.shaft_b.tau",
                         W[694] * 1000000.0, "tM2EPConverter.S_b*1000000.0");
    W[664] = -W[39];
    W[46] = -W[19];
    W[302] = -W[91];
    W[667] = -W[1];
}
}  // namespace

const GasSystem kTurbineFlowSystem = kDescription;

bool turbineOperatingPoint(const GasBody& b) {
    double* W = b.W;
    const double* X = b.X;
    correctedTurbineSpeed(b, b.R->workArea + 1284);  // workReals[1284..1286]

    const GasIterationVariable variable = leftLimitGuess(&W[39], 9);
    double* const inputs[4] = {&b.X[0], &W[455], &W[346], &W[266]};
    if (!runGasSystem(b, kTurbineFlowSystem, &variable, inputs)) return false;

    assertPressureRelation(b, 13, W[303], W[266], kMediumFlueGas);
    assertRelationConstant(b, 16, "The turbine model does not support flow reversal");
    assertRelationConstant(b, 30, "The model does not support flow reversal");

    turbineWorkAndOutput(b);

    for (int k = 0; k < 5; ++k) {
        assertMassFractionRelations(b, kChamberFractionRelation + 2 * k, k + 1, X[2 + k], kMediumFlueGas);
    }
    assertPressureRelation(b, 27, X[0], b.DP[202], kMediumNaturalGas);
    return true;
}

}  // namespace gas_turbine
