// Parameter-dependent states of the gas-turbine plant's boundaries, shared by the parameter
// sections of the third chunk and the first initial pass of the fifth: the enthalpies, gas
// constants, densities and molar masses of the air source, the flue-gas sink, the fuel source and
// the compressor inlet, and the loop that settles the compressor inlet temperature
// (initialization.nonlinear[1] in parameter passes, [2] with its homotopy fallback in the first
// initial pass).
#include "gas_conventions.h"
#include "gas_init_a.h"
#include "gas_init_b.h"
#include "gas_media_functions.h"
#include "gas_nonlinear_block.h"

namespace gas_turbine {
namespace {
// ---------------------------------------------------------------------------------------------
// Call texts
// ---------------------------------------------------------------------------------------------
constexpr char kAirSourceEnthalpyCall[] =
    "ThermoPower.Media.Air.h_TX_Unique2(gtDyns.AirSource.T, gtDyns.AirSource.gas.X, true, "
    "Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
constexpr char kFuelEnthalpyCall[] =
    "ThermoPower.Media.NaturalGas.h_TX_Unique47(gtDyns.FuelSource.T, gtDyns.FuelSource.gas.X, true, "
    "Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
constexpr char kSinkEnthalpyCall[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8(gtDyns.FlueGasesSink.T, gtDyns.FlueGasesSink.gas.X, true, "
    "Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
constexpr char kAirSourceMolarMassCall[] =
    "ThermoPower.Media.Air.molarMass_Unique1(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.AirSource.p0, \n"
    "T = gtDyns.AirSource.T, \n"
    "X = {gtDyns.AirSource.Xnom[1], gtDyns.AirSource.Xnom[2], gtDyns.AirSource.Xnom[3], gtDyns.AirSource.Xnom[4]}\n"
    "))";
constexpr char kSinkMolarMassCall[] =
    "ThermoPower.Media.FlueGas.molarMass_Unique7(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.FlueGasesSink.p0, \n"
    "T = gtDyns.FlueGasesSink.T, \n"
    "X = {gtDyns.FlueGasesSink.Xnom[1], gtDyns.FlueGasesSink.Xnom[2], gtDyns.FlueGasesSink.Xnom[3], "
    "gtDyns.FlueGasesSink.Xnom[4], gtDyns.FlueGasesSink.Xnom[5]}\n"
    "))";
constexpr char kCompressorInletMolarMassCall[] =
    "ThermoPower.Media.Air.molarMass_Unique1(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.AirSource.p0, \n"
    "T = gtDyns.gasTurbine.compressor.gas_in.T, \n"
    "X = {gtDyns.AirSource.Xnom[1], gtDyns.AirSource.Xnom[2], gtDyns.AirSource.Xnom[3], gtDyns.AirSource.Xnom[4]}\n"
    "))";
constexpr char kIsentropicReferenceEnthalpyCall[] =
    "ThermoPower.Media.Air.h_TX_Unique2(300.0, gtDyns.gasTurbine.compressor.gas_iso.X, true, "
    "Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
constexpr char kIsentropicReferenceMolarMassCall[] =
    "ThermoPower.Media.Air.molarMass_Unique1(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = 100000.0, \n"
    "T = 300.0, \n"
    "X = {gtDyns.AirSource.Xnom[1], gtDyns.AirSource.Xnom[2], gtDyns.AirSource.Xnom[3], gtDyns.AirSource.Xnom[4]}\n"
    "))";
constexpr char kCompressorInletEnthalpyCall[] =
    "ThermoPower.Media.Air.h_TX_Unique2(gtDyns.gasTurbine.compressor.gas_in.T, gtDyns.gasTurbine.compressor.gas_in.X, "
    "true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
constexpr char kCompressorInletEnthalpyDerivativeCall[] =
    "ThermoPower.Media.Air.h_TX_Unique2:der(gtDyns.gasTurbine.compressor.gas_in.T, "
    "gtDyns.gasTurbine.compressor.gas_in.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, "
    "0.0, 1.0, {0.0, 0.0, 0.0, 0.0}, 0.0)";

// The molar mass of air at (p, T) with the source composition DP[117..120].
double airMolarMass(const GasBody& b, const char* callText, double p, double T) {
    // Passes the four source fractions DP[117..120], not the state's own W composition, so the
    // compressor-inlet and isentropic-reference molar masses both use the source composition.
    return framedStateCall(ThermoPower_Media_Air_molarMass_Unique1, callText, p, T, &b.DP[117], 4);
}

// ---------------------------------------------------------------------------------------------
// initialization.nonlinear[1] and [2]: W[20] - h(W[58], W[59..62]) = 0 for W[58]
// ---------------------------------------------------------------------------------------------
constexpr const char* kInletNames[1] = {"gtDyns.gasTurbine.compressor.gas_in.T"};
// Nominal value of the single unknown W[58], the compressor inlet temperature, shared by both
// systems.
constexpr double kInletNominals[1] = {500.0};
// workReals place of the enthalpy at the current guess of the first system.
constexpr int kInletEnthalpy = 37;

double inletEnthalpy(const GasBody& b) { return airEnthalpy(kCompressorInletEnthalpyCall, b.W[58], &b.W[59]); }

// Residual W[20] - h(W[58]): the inlet enthalpy at the guessed temperature must match the air
// source enthalpy, so airSourceEnthalpy must have run first. The enthalpy at the guess is also
// kept in work slot 37.
void firstSystemResidual(const GasBody& b, double* residual) {
    double* wk = b.R->workArea;
    wk[kInletEnthalpy] = inletEnthalpy(b);
    residual[0] = b.W[20] - wk[kInletEnthalpy];
}

// Same residual as the first system, but the enthalpy is not kept in the work area.
void secondSystemResidual(const GasBody& b, double* residual) { residual[0] = b.W[20] - inletEnthalpy(b); }

// Shared by both systems; the residual falls as h rises, so its derivative with respect to T is
// -dh/dT.
void inletJacobian(const GasBody& b, double* jacobian) { jacobian[0] = compressorInletJacobian(b); }

// Plain initial variant with its own storage places; the second system below uses the homotopy
// variant and a different place list.
constexpr GasSystem kFirstInletSystem = {
    1, 1, "Tag: initialization.nonlinear[1]", kInletNames, kInletNominals, GasSystemVariant::plainInitial,
    // jacobian, workspace, residual, iterate, saved iterate, saved residual, inputs, state, flag, call
    {2, 3, 31, 32, 34, 35, -1, -1, 0, 21, 22}, 0, 0u, firstSystemResidual, inletJacobian};
constexpr GasSystem kSecondInletSystem = {
    1, 2, "Tag: initialization.nonlinear[2]", kInletNames, kInletNominals, GasSystemVariant::initialWithHomotopy,
    {40, 41, 69, 70, 72, 73, -1, -1, 23, 44, 45}, 0, 0u, secondSystemResidual, inletJacobian};
// A place list that does not fit its storage fails the build rather than overrunning at run time.
static_assert(placesFit(kFirstInletSystem), "storage of initialization.nonlinear[1]");
static_assert(placesFit(kSecondInletSystem), "storage of initialization.nonlinear[2]");
}  // namespace

double compressorInletJacobian(const GasBody& b) {
    return -airEnthalpyDerT(kCompressorInletEnthalpyDerivativeCall, b.W[58], &b.W[59]);
}

// Any system number other than 1 selects the second system's residual.
double compressorInletResidual(const GasBody& b, int system) {
    double residual = 0.0;
    (system == 1 ? firstSystemResidual : secondSystemResidual)(b, &residual);
    return residual;
}

bool solveCompressorInletTemperature(const GasBody& b, int system) {
    // The unknown is W[58], with its guess taken from parameter DP[131].
    const GasIterationVariable variables[1] = {parameterGuess(&b.W[58], &b.DP[131])};
    // Returns runGasSystem's result; callers leave the chunk on false (equationChunk3 and
    // compressorInletOnceMore do).
    return runGasSystem(b, system == 1 ? kFirstInletSystem : kSecondInletSystem, variables, nullptr);
}

// Reads the source temperature DP[116] and composition W[3..6], so those fractions must be copied
// first; W[20] feeds both inlet residuals and W[7].
void airSourceEnthalpy(const GasBody& b) { b.W[20] = airEnthalpy(kAirSourceEnthalpyCall, b.DP[116], &b.W[3]); }

void fluegasSinkEnthalpy(const GasBody& b) {
    // Sink temperature DP[122] with composition W[22..26]; W[40] is later used for the sink's
    // internal energy W[27].
    b.W[40] = flueGasEnthalpy(kSinkEnthalpyCall, b.DP[122], &b.W[22]);
}

void fuelSourceEnthalpy(const GasBody& b) {
    // Three natural-gas fractions W[670..672] at fuel temperature DP[202]; W[686] feeds W[673].
    b.W[686] = framedEnthalpy(ThermoPower_Media_NaturalGas_h_TX_Unique47, kFuelEnthalpyCall, b.DP[202], &b.W[670], 3);
}

// Needs W[20], W[40], W[686] and the settled W[58] beforehand, since the internal energies and the
// compressor inlet state are built from them.
void boundaryAndReferenceStates(const GasBody& b) {
    double* W = b.W;
    double* DP = b.DP;
    // Chamber inlet gas constant and fuel source gas constant.
    W[513] = airGasConstant(&W[508]);
    W[674] = naturalGasConstant(&W[670]);
    // Air source.
    W[8] = airGasConstant(&W[3]);
    // Ideal-gas density p/(R*T); for example, p = 100000 and R*T = 287*300 = 86100 give about
    // 1.1614.
    W[2] = SafeDivide(DP[115], "gtDyns.AirSource.p0", W[8] * DP[116], "gtDyns.AirSource.gas.R*gtDyns.AirSource.T");
    // Specific internal energy u = h - R*T.
    W[7] = W[20] - W[8] * DP[116];
    W[9] = airMolarMass(b, kAirSourceMolarMassCall, DP[115], DP[116]);
    // Temperature in degC: 288.15 K gives 15.
    W[12] = DP[116] - 273.15;
    // Pressure in bar: 101325 Pa gives 1.01325.
    W[13] = 1e-5 * DP[115];
    // Flue-gas sink.
    W[28] = flueGasConstant(&W[22]);
    W[21] = SafeDivide(DP[121], "gtDyns.FlueGasesSink.p0", W[28] * DP[122],
                       "gtDyns.FlueGasesSink.gas.R*gtDyns.FlueGasesSink.T");
    W[27] = W[40] - W[28] * DP[122];
    // The molar mass uses the parameter fractions DP[123..127], whereas the gas constant above
    // uses W[22..26].
    W[29] =
        framedStateCall(ThermoPower_Media_FlueGas_molarMass_Unique7, kSinkMolarMassCall, DP[121], DP[122], &DP[123], 5);
    W[32] = DP[122] - 273.15;
    W[33] = 1e-5 * DP[121];
    // Compressor inlet.
    W[64] = airGasConstant(&W[59]);
    // Uses W[58], so it is only meaningful after solveCompressorInletTemperature has settled it.
    W[57] = SafeDivide(DP[115], "gtDyns.AirSource.p0", W[64] * W[58],
                       "gtDyns.gasTurbine.compressor.gas_in.R*gtDyns.gasTurbine.compressor.gas_in.T");
    W[63] = W[20] - W[64] * W[58];
    W[65] = airMolarMass(b, kCompressorInletMolarMassCall, DP[115], W[58]);
    W[68] = W[58] - 273.15;
    W[69] = 1e-5 * DP[115];
    // The compressor's isentropic reference state at 1 bar and 300 K.
    W[71] = airEnthalpy(kIsentropicReferenceEnthalpyCall, 300.0, &W[74]);
    W[79] = airGasConstant(&W[74]);
    // Density 100000 / (300*R) at the fixed reference point.
    W[72] = SafeDivide(100000.0, "100000.0", 300.0 * W[79], "300.0*gtDyns.gasTurbine.compressor.gas_iso.R");
    W[78] = W[71] - 300.0 * W[79];
    W[80] = airMolarMass(b, kIsentropicReferenceMolarMassCall, 100000.0, 300.0);
    // Sink pressure in bar, fuel internal energy and temperature in degC.
    W[663] = 1e-5 * DP[121];
    // Fuel internal energy h - R*T at the fuel temperature DP[202], with R from W[674] computed
    // above.
    W[673] = W[686] - W[674] * DP[202];
    W[678] = DP[202] - 273.15;
}

}  // namespace gas_turbine
