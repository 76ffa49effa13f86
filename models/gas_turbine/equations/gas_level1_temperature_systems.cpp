// The five simulation systems that find a gas temperature from a known specific enthalpy and
// composition, h(T, X) = h_given (the medium's enthalpy has no closed-form inverse): systems 1
// and 2 of level 1 (first pressure-drop gas, turbine inlet gas) and systems 5, 6 and 7 of level 3
// (chamber inlet air, chamber outlet gas, exhaust sensor gas). One unknown each; the residual
// keeps the enthalpy of its last pass in the system's work slot, the Jacobian is minus the
// temperature derivative of the enthalpy at fixed composition.

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "gas_levels.h"

namespace gas_turbine {
namespace {
// ---------------------------------------------------------------------------------------------
// Call texts of level 3 (those of level 1 are shared with the initial systems)
// ---------------------------------------------------------------------------------------------
constexpr char kChamberInletEnthalpy[] =
    "ThermoPower.Media.Air.h_TX_Unique2(gtDyns.gasTurbine.stateInletCC.T, gtDyns.gasTurbine.stateInletCC.gas.X, "
    "true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
constexpr char kChamberInletEnthalpyDerT[] =
    "ThermoPower.Media.Air.h_TX_Unique2:der(gtDyns.gasTurbine.stateInletCC.T, gtDyns.gasTurbine.stateInletCC.gas.X, "
    "true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 1.0, {0.0, 0.0, 0.0, 0.0}, 0.0)";
constexpr char kChamberOutletEnthalpy[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8(gtDyns.gasTurbine.stateOutletCC.T, gtDyns.gasTurbine.stateOutletCC.gas.X, "
    "true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
constexpr char kChamberOutletEnthalpyDerT[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.stateOutletCC.T, "
    "gtDyns.gasTurbine.stateOutletCC.gas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, "
    "0.0, 1.0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)";
constexpr char kSensorEnthalpy[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8(gtDyns.SensT1.T, gtDyns.SensT1.gas.X, true, "
    "Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
constexpr char kSensorEnthalpyDerT[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.SensT1.T, gtDyns.SensT1.gas.X, true, "
    "Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 1.0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)";

// ---------------------------------------------------------------------------------------------
// The systems as data
// ---------------------------------------------------------------------------------------------

// One temperature-from-enthalpy system: where its unknown, composition and given enthalpy live,
// the work slot of its last enthalpy, its call texts, its store position and event inputs.
struct TemperatureSystem {
    int temperature;   // W index of T (receives x)
    int composition;   // W index of the first mass fraction
    int species;       // 4 (air) or 5 (flue gas)
    int target;        // W index of the given enthalpy
    int lastEnthalpy;  // workReals slot
    const char* call;
    const char* derivativeCall;
    int position;  // left-limit store position of the guess
    int inputs[6];
};
const TemperatureSystem kTemperatureSystems[5] = {
    {456,
     457,
     5,
     440,
     1109,
     init_texts::kPressDrop1Enthalpy,
     init_texts::kPressDrop1EnthalpyPartial[5],
     0,
     {440, 457, 458, 459, 460, 461}},
    {266,
     267,
     5,
     440,
     1157,
     init_texts::kTurbineInletEnthalpy,
     init_texts::kTurbineInletEnthalpyDer[5],
     1,
     {440, 267, 268, 269, 270, 271}},
    {519, 508, 4, 88, 1386, kChamberInletEnthalpy, kChamberInletEnthalpyDerT, 20, {88, 0, 0, 0, 0, 0}},
    {534, 522, 5, 440, 1434, kChamberOutletEnthalpy, kChamberOutletEnthalpyDerT, 21, {440, 522, 523, 524, 525, 526}},
    {665, 652, 5, 52, 1482, kSensorEnthalpy, kSensorEnthalpyDerT, 22, {652, 653, 654, 655, 656, 52}},
};

// In: T, X, the given enthalpy. Out: residual h_given - h(T, X); h kept in its work slot.
void temperatureResidual(const GasBody& b, const TemperatureSystem& s, double* residual) {
    double* W = b.W;
    double* h = &b.R->workArea[s.lastEnthalpy];
    *h = s.species == 4 ? airEnthalpy(s.call, W[s.temperature], &W[s.composition])
                        : flueGasEnthalpy(s.call, W[s.temperature], &W[s.composition]);
    residual[0] = W[s.target] - *h;
}

// In: T, X. Out: J = -dh/dT at fixed composition.
void temperatureJacobian(const GasBody& b, const TemperatureSystem& s, double* J) {
    double* W = b.W;
    J[0] = s.species == 4 ? -airEnthalpyDerT(s.derivativeCall, W[s.temperature], &W[s.composition])
                          : -flueGasEnthalpyPartial(s.derivativeCall, W[s.temperature], &W[s.composition], 5);
}

// The callbacks of entry e of kTemperatureSystems.
template <int e>
void residualOf(const GasBody& b, double* r) {
    temperatureResidual(b, kTemperatureSystems[e], r);
}
template <int e>
void jacobianOf(const GasBody& b, double* J) {
    temperatureJacobian(b, kTemperatureSystems[e], J);
}

constexpr const char* kNames1[1] = {"gtDyns.gasTurbine.PressDrop1.gas.T"};
constexpr const char* kNames2[1] = {"gtDyns.gasTurbine.turbine.gas_in.T"};
constexpr const char* kNames5[1] = {"gtDyns.gasTurbine.stateInletCC.T"};
constexpr const char* kNames6[1] = {"gtDyns.gasTurbine.stateOutletCC.T"};
constexpr const char* kNames7[1] = {"gtDyns.SensT1.T"};
constexpr double kNominal300[1] = {300.0};
constexpr double kNominal500[1] = {500.0};
constexpr unsigned kExtrapolateBelowSplit = 1;

// The five systems, in the order of kTemperatureSystems. Storage: J, workspace, residual, x,
// saved x, saved residual, new inputs, old inputs, solver state, saved flag, last call.
// clang-format off
constexpr GasSystem kSystems[5] = {
    {1, 7, "Tag: simulation.nonlinear[1]", kNames1, kNominal500, GasSystemVariant::simulation,
     {1062, 1063, 1091, 1092, 1094, 1095, 1097, 1103, 160, 181, 182}, 6, kExtrapolateBelowSplit,
     residualOf<0>, jacobianOf<0>},
    {1, 8, "Tag: simulation.nonlinear[2]", kNames2, kNominal500, GasSystemVariant::simulation,
     {1110, 1111, 1139, 1140, 1142, 1143, 1145, 1151, 183, 204, 205}, 6, kExtrapolateBelowSplit,
     residualOf<1>, jacobianOf<1>},
    {1, 11, "Tag: simulation.nonlinear[5]", kNames5, kNominal300, GasSystemVariant::simulation,
     {1349, 1350, 1378, 1379, 1381, 1382, 1384, 1385, 255, 276, 277}, 1, kExtrapolateBelowSplit,
     residualOf<2>, jacobianOf<2>},
    {1, 12, "Tag: simulation.nonlinear[6]", kNames6, kNominal300, GasSystemVariant::simulation,
     {1387, 1388, 1416, 1417, 1419, 1420, 1422, 1428, 278, 299, 300}, 6, kExtrapolateBelowSplit,
     residualOf<3>, jacobianOf<3>},
    {1, 13, "Tag: simulation.nonlinear[7]", kNames7, kNominal500, GasSystemVariant::simulation,
     {1435, 1436, 1464, 1465, 1467, 1468, 1470, 1476, 301, 322, 323}, 6, kExtrapolateBelowSplit,
     residualOf<4>, jacobianOf<4>},
};
// clang-format on
static_assert(placesFit(kSystems[0]) && placesFit(kSystems[1]) && placesFit(kSystems[2]) && placesFit(kSystems[3]) &&
                  placesFit(kSystems[4]),
              "storage of the temperature systems");

// The entry of simulation system i (1..7) in kTemperatureSystems and kSystems; -1 for the
// compressor and turbine systems 3 and 4 and for numbers outside 1..7.
constexpr int kTemperatureEntry[8] = {-1, 0, 1, -1, -1, 2, 3, 4};
int temperatureEntry(int i) { return i >= 1 && i <= 7 ? kTemperatureEntry[i] : -1; }
}  // namespace

const GasSystem& simulationSystem(int i) {
    if (i == 3) return kCompressorSystem;
    if (i == 4) return kTurbineFlowSystem;
    const int entry = temperatureEntry(i);
    return kSystems[entry < 0 ? 0 : entry];
}

double* simulationSystemVariable(const GasBody& b, int i, int v) {
    if (i == 3) return compressorSystemVariable(b, v);
    if (i == 4) return &b.W[39];
    const int entry = temperatureEntry(i);
    return &b.W[kTemperatureSystems[entry < 0 ? 0 : entry].temperature];
}

bool solveTemperatureSystem(const GasBody& b, int i) {
    const int entry = temperatureEntry(i);
    if (entry < 0) return false;
    const TemperatureSystem& s = kTemperatureSystems[entry];
    const GasSystem& system = kSystems[entry];
    double* inputs[6];
    for (int k = 0; k < system.m; ++k) inputs[k] = &b.W[s.inputs[k]];
    const GasIterationVariable variable = leftLimitGuess(&b.W[s.temperature], s.position);
    return runGasSystem(b, system, &variable, inputs);
}

}  // namespace gas_turbine
