// Level 1, compressor: the electrical and mechanical shaft speed from the input Speed, the
// corrected compressor speed, the compressor operating point (simulation system 3: efficiency,
// pressure-ratio and flow maps and the pressure drop to the chamber), the checks of flow
// direction, outlet pressure and temperature, and the compressor torque.

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "gas_levels.h"

namespace gas_turbine {
namespace {
// Left-limit store positions of the values solved in line here.
constexpr int kOmegaPosition = 2;
// These must match the left-limit slot order: slot 3 stores F[10] and slot 8 stores W[91], which
// seed the in-line solves below.
constexpr int kShaftSpeedPosition = 3;
constexpr int kCompressorTorquePosition = 8;

// Index v names the same iteration variable in kNames, kNominals, kHomes and kPositions.
constexpr const char* kNames[4] = {"gtDyns.gasTurbine.PressDrop2.gas.T", "gtDyns.gasTurbine.compressor.pout",
                                   "gtDyns.gasTurbine.compressor.beta", "gtDyns.AirSource.flange.m_flow"};
constexpr double kNominals[4] = {500.0, 1000000.0, 1.0, 1.0};
// Homes of the iteration variables (W) and their store positions.
constexpr int kHomes[4] = {477, 90, 261, 19};
// Left-limit slots of W[477], W[90], W[261] and W[19]; each solve starts from the value stored
// there.
constexpr int kPositions[4] = {4, 5, 6, 7};

constexpr char kPressDrop2FlowRoot[] =
    "gtDyns.AirSource.flange.m_flow*gtDyns.AirSource.flange.m_flow+gtDyns.gasTurbine.PressDrop2.wnom*gtDyns."
    "gasTurbine.PressDrop2.wnf*(gtDyns.gasTurbine.PressDrop2.wnom*gtDyns.gasTurbine.PressDrop2.wnf)";
constexpr char kPressDrop2FlowRootText[] =
    "sqrt(gtDyns.AirSource.flange.m_flow*gtDyns.AirSource.flange.m_flow+gtDyns.gasTurbine.PressDrop2.wnom*gtDyns."
    "gasTurbine.PressDrop2.wnf*(gtDyns.gasTurbine.PressDrop2.wnom*gtDyns.gasTurbine.PressDrop2.wnf))";

// In: W[477], W[90], W[261], W[19] (the iterate), W[258], W[58], W[20], X[0], the maps.
// Out: the four residuals; W[92], W[87], W[88], W[476], W[93], W[260], workReals[1264..1276].
void compressorResidual(const GasBody& b, double* residual) {
    double* W = b.W;
    double* DP = b.DP;
    double* wr = b.R->workArea;
    // Efficiency map at beta W[261] and corrected speed W[258]; its inverse, wr[1269], scales the
    // isentropic rise in residual 0.
    W[92] = tableValue(init_texts::kCompressorEta, W[200], W[261], W[258], W[201]);
    wr[1264] = airIsentropicEnthalpy(init_texts::kCompressorIsentropic, W[90], DP[115], W[58], &DP[117]);
    W[87] = wr[1264];
    W[88] = airEnthalpy(init_texts::kCompressorHout, W[477], &W[478]);
    // wr[1265] = R*T of the pressure-drop-2 gas, kept because the Jacobian squares it for the
    // density slope.
    wr[1265] = W[483] * W[477];
    wr[1266] =
        SafeDivide(1.0, "1.0", wr[1265], "gtDyns.gasTurbine.PressDrop2.gas.R*gtDyns.gasTurbine.PressDrop2.gas.T");
    W[476] = wr[1266] * W[90];
    // wr[1267] = 1/p0 turns W[90] into the pressure ratio W[93], which residual 1 compares with
    // the map.
    wr[1267] = SafeDivide(1.0, "1.0", DP[115], "gtDyns.AirSource.p0");
    W[93] = wr[1267] * W[90];
    W[260] = tableValue(init_texts::kCompressorPhic, W[256], W[261], W[258], W[257]);
    wr[1268] = W[87] - W[20];
    wr[1269] = SafeDivide(1.0, "1.0", W[92], "gtDyns.gasTurbine.compressor.eta");
    wr[1270] = tableValue(init_texts::kCompressorPressRatio, W[228], W[261], W[258], W[229]);
    wr[1271] = W[19] * W[19];
    wr[1272] = W[489] * DP[175];
    wr[1273] = wr[1272] * wr[1272];
    wr[1274] = SafeSqrt(wr[1271] + wr[1273], kPressDrop2FlowRoot);
    // Quadratic pressure drop -DP[172]*w*sqrt(w^2 + (wnom*wnf)^2): zero at w = 0 and growing like
    // w*|w| for large flows.
    wr[1275] = -DP[172] * W[19] * wr[1274];
    wr[1276] = SafeDivide(1.0, "1.0", W[476], "gtDyns.gasTurbine.PressDrop2.gas.d");
    residual[0] = W[88] - W[20] - wr[1269] * wr[1268];
    residual[1] = W[93] - wr[1270];
    // wr[1159], the square root of the inlet temperature, comes from shaftSpeed, which refreshes
    // it only when parameters have changed.
    residual[2] = W[260] + wr[1267] * W[19] * wr[1159];
    // Unlike the initialisation system, there is no homotopy blend: W[90] equals X[0] plus the
    // drop term divided by the density.
    residual[3] = W[90] - b.X[0] - wr[1276] * wr[1275];
}

// In: what the residual pass left. Out: the ten structural entries of J (column-major, 4 x 4);
// workReals[1277..1283].
void compressorJacobian(const GasBody& b, double* J) {
    // Reads wr[1265..1276], W[92] and W[476], so it must follow compressorResidual at the same
    // iterate.
    double* W = b.W;
    double* DP = b.DP;
    double* wr = b.R->workArea;
    wr[1277] = W[92] * W[92];
    wr[1278] = SafeDivide(1.0, "1.0", wr[1277], "gtDyns.gasTurbine.compressor.eta^2");
    wr[1279] = W[476] * W[476];
    wr[1280] = SafeDivide(1.0, "1.0", wr[1279], "gtDyns.gasTurbine.PressDrop2.gas.d^2");
    wr[1281] = wr[1265] * wr[1265];
    wr[1282] =
        SafeDivide(1.0, "1.0", wr[1281], "(gtDyns.gasTurbine.PressDrop2.gas.R*gtDyns.gasTurbine.PressDrop2.gas.T)^2");
    wr[1283] = SafeDivide(1.0, "1.0", wr[1274], kPressDrop2FlowRootText);
    J[0 + 4 * 0] = airEnthalpyDerT(init_texts::kPressDrop2EnthalpyDerT, W[477], &W[478]);
    J[0 + 4 * 1] =
        -wr[1269] * airIsentropicEnthalpyDerP2(init_texts::kCompressorIsentropicDer, W[90], DP[115], W[58], &DP[117]);
    // Residual 0 holds -(hIs - hIn)/eta, so the beta slope is +(hIs - hIn)/eta^2 times the
    // efficiency map slope.
    J[0 + 4 * 2] =
        wr[1278] * wr[1268] * tableDerivative(init_texts::kCompressorEtaDer, W[200], W[261], W[258], W[201], 1.0, 0.0);
    J[1 + 4 * 1] = wr[1267];
    J[1 + 4 * 2] = -tableDerivative(init_texts::kCompressorPressRatioDer, W[228], W[261], W[258], W[229], 1.0, 0.0);
    J[2 + 4 * 2] = tableDerivative(init_texts::kCompressorPhicDer, W[256], W[261], W[258], W[257], 1.0, 0.0);
    J[2 + 4 * 3] = wr[1267] * wr[1159];
    // Column 0 is W[477]: the density W[476] = W[90]/(W[483]*W[477]) has slope
    // -W[90]*W[483]/(R*T)^2, and -drop/d changes by drop/d^2 per unit of density.
    J[3 + 4 * 0] = -wr[1282] * wr[1280] * wr[1275] * W[90] * W[483];
    // Column 1 is W[90]: 1 from the pressure itself, plus the density path with dW[476]/dW[90] =
    // wr[1266].
    J[3 + 4 * 1] = 1.0 + wr[1266] * wr[1280] * wr[1275];
    // d(w*sqrt(w^2+c))/dw = sqrt + w^2/sqrt; for example, w = 4 and c = 9 give 5 + 16/5 = 8.2.
    J[3 + 4 * 3] = -wr[1276] * (-DP[172] * (wr[1274] + wr[1283] * wr[1271]));
}

// Storage: J, workspace, residual, x, saved x, saved residual, new inputs, old inputs, solver
// state, saved flag, last call.
constexpr GasSystem kDescription = {4,
                                    9,
                                    "Tag: simulation.nonlinear[3]",
                                    kNames,
                                    kNominals,
                                    GasSystemVariant::simulation,
                                    {1162, 1178, 1236, 1240, 1248, 1252, 1260, 1262, 206, 230, 231},
                                    2,
                                    1,
                                    compressorResidual,
                                    compressorJacobian};
static_assert(placesFit(kDescription), "storage of simulation system 3");

// In: DP[1], DP[218], U[1], W[58], W[259]. Out: workReals[1158..1161], W[695], F[10], W[258].
void shaftSpeed(const GasBody& b) {
    double* W = b.W;
    double* F = b.F;
    const double* DP = b.DP;
    double* wr = b.R->workArea;
    const double* stored = b.R->storedValues;
    // wr[1158] = 1/(2π·fn) is the coefficient of omega_e in the equation solved next, against
    // -(1+Speed).
    wr[1158] = SafeDivide(1.0, "1.0", 6.283185307179586 * DP[1], "6.283185307179586*SysData.fn");
    // Each in-line solve starts from the value stored at its left-limit slot.
    W[695] = stored[kOmegaPosition];
    solveScalarAlways(&W[695], -wr[1158], -(1 + b.U[1]), "tM2EPConverter.omega_e", " -(1+Speed)",
                      " -1.0/(6.283185307179586*SysData.fn)");
    F[10] = stored[kShaftSpeedPosition];
    // The shaft speed F[10] follows from omega_e with DP[218] as the coefficient, so W[695] must
    // be solved first.
    solveScalarAlways(&F[10], -DP[218], -W[695], "der(tM2EPConverter.shaft.phi)", " -tM2EPConverter.omega_e",
                      " -tM2EPConverter.Np");
    // sqrt(W[58]) is cached in wr[1159]; between parameter changes, the residual and Jacobian
    // reuse the earlier value.
    if (b.R->parameterChanged != 0) wr[1159] = SafeSqrt(W[58], "gtDyns.gasTurbine.compressor.gas_in.T");
    W[258] = correctedSpeed(&wr[1159], W[259], F[10],
                            "sqrt(gtDyns.gasTurbine.compressor.gas_in.T)*gtDyns.gasTurbine.compressor.N_T_design");
}
}  // namespace

const GasSystem kCompressorSystem = kDescription;

// An index outside 0..3 falls back to variable 0, so v = 7 yields &W[477].
double* compressorSystemVariable(const GasBody& b, int v) { return &b.W[kHomes[v >= 0 && v < 4 ? v : 0]]; }

bool compressorOperatingPoint(const GasBody& b) {
    double* W = b.W;
    // Runs first because it produces the corrected speed W[258], one of the system's inputs, and
    // the cached wr[1159].
    shaftSpeed(b);

    const GasIterationVariable variables[4] = {
        leftLimitGuess(&W[kHomes[0]], kPositions[0]), leftLimitGuess(&W[kHomes[1]], kPositions[1]),
        leftLimitGuess(&W[kHomes[2]], kPositions[2]), leftLimitGuess(&W[kHomes[3]], kPositions[3])};
    // Values the four unknowns depend on from outside the system: the chamber pressure X[0] and
    // the corrected speed W[258].
    double* const inputs[2] = {&b.X[0], &W[258]};
    // A failed solve returns false, which stops levelOneSection's chain before the turbine
    // operating point.
    if (!runGasSystem(b, kCompressorSystem, variables, inputs)) return false;

    assertRelationConstant(b, 2, "The compressor model does not support flow reversal");
    assertRelationConstant(b, 2, "The model does not support flow reversal");
    assertPressureRelation(b, 43, W[90], W[477], kMediumAir);
    assertTemperatureRelations(b, 44, W[477], kMediumAir);

    // The torque is solved after the system, so that W[88] and W[19] hold converged values; in its
    // equation, F[10] times the mechanical efficiency multiplies tau.
    W[91] = b.R->storedValues[kCompressorTorquePosition];
    solveScalarInLine(b, &W[91], b.F[10] * b.DP[128], -W[19] * (W[88] - W[20]), "gtDyns.gasTurbine.compressor.tau",
                      " -gtDyns.AirSource.flange.m_flow*(gtDyns.gasTurbine.compressor.hout-gtDyns.AirSource.flange."
                      "h_outflow)",
                      "der(tM2EPConverter.shaft.phi)*gtDyns.gasTurbine.compressor.eta_mech");
    return true;
}

}  // namespace gas_turbine
