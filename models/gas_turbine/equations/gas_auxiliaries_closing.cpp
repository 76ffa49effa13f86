// The closing property equations of level 3 (chunk 6): reporting quantities of the gas states
// that the host reads as auxiliary variables and that nothing in levels 1 and 2 reads: copies
// of compositions and their derivatives, component masses and internal energy of the chamber,
// gas constants, densities, specific internal energies, molar masses, temperatures in degrees
// Celsius, pressures in bar, a pressure difference and a mass-to-flow ratio.

#include <math.h>

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "gas_levels.h"
#include "gas_media_functions.h"

namespace gas_turbine {

namespace {
constexpr char kTurbineInletMolarMass[] =
    "ThermoPower.Media.FlueGas.molarMass_Unique7(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.gasTurbine.turbine.inlet.p, \n"
    "T = gtDyns.gasTurbine.turbine.gas_in.T, \n"
    "X = {gtDyns.SensT1.gas.X[1], gtDyns.SensT1.gas.X[2], gtDyns.SensT1.gas.X[3], gtDyns.SensT1.gas.X[4], "
    "gtDyns.SensT1.gas.X[5]}\n"
    "))";
constexpr char kReferenceMolarMass[] =
    "ThermoPower.Media.FlueGas.molarMass_Unique7(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = 100000.0, \n"
    "T = 300.0, \n"
    "X = {gtDyns.SensT1.gas.X[1], gtDyns.SensT1.gas.X[2], gtDyns.SensT1.gas.X[3], gtDyns.SensT1.gas.X[4], "
    "gtDyns.SensT1.gas.X[5]}\n"
    "))";
constexpr char kChamberMolarMass[] =
    "ThermoPower.Media.FlueGas.molarMass_Unique7(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.gasTurbine.CombustionChamber1.fluegas.p, \n"
    "T = gtDyns.gasTurbine.CombustionChamber1.fluegas.T, \n"
    "X = {gtDyns.SensT1.gas.X[1], gtDyns.SensT1.gas.X[2], gtDyns.SensT1.gas.X[3], gtDyns.SensT1.gas.X[4], "
    "gtDyns.SensT1.gas.X[5]}\n"
    "))";
constexpr char kPressDrop1MolarMass[] =
    "ThermoPower.Media.FlueGas.molarMass_Unique7(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.gasTurbine.CombustionChamber1.fluegas.p, \n"
    "T = gtDyns.gasTurbine.PressDrop1.gas.T, \n"
    "X = {gtDyns.SensT1.gas.X[1], gtDyns.SensT1.gas.X[2], gtDyns.SensT1.gas.X[3], gtDyns.SensT1.gas.X[4], "
    "gtDyns.SensT1.gas.X[5]}\n"
    "))";
constexpr char kIsentropicGasEnthalpy[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8(300.0, gtDyns.gasTurbine.turbine.gas_iso.X, true, "
    "Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";

// Composition copies, component masses, internal energy of the chamber.
void chamberContents(const GasBody& b) {
    double* W = b.W;
    const double* X = b.X;
    for (int k = 0; k < 5; ++k) W[405 + k] = W[652 + k];
    for (int k = 0; k < 5; ++k) W[410 + k] = b.F[2 + k];
    for (int k = 4; k >= 0; --k) W[428 + k] = W[426] * X[2 + k];
    W[438] = W[417] * W[426];
}

// The turbine inlet gas and the isentropic reference gas at 300 K.
void turbineGases(const GasBody& b) {
    double* W = b.W;
    W[273] = flueGasConstant(&W[267]);
    W[265] = SafeDivide(W[303], "gtDyns.gasTurbine.turbine.inlet.p", W[273] * W[266],
                        "gtDyns.gasTurbine.turbine.gas_in.R*gtDyns.gasTurbine.turbine.gas_in.T");
    W[272] = W[440] - W[273] * W[266];
    W[274] = framedStateCall(ThermoPower_Media_FlueGas_molarMass_Unique7, kTurbineInletMolarMass, W[303], W[266],
                              &W[652], 5);
    W[277] = W[266] - 273.15;
    W[278] = 1e-5 * W[303];
    W[280] = flueGasEnthalpy(kIsentropicGasEnthalpy, 300.0, &W[283]);
    W[289] = flueGasConstant(&W[283]);
    W[281] = SafeDivide(100000.0, "100000.0", 300 * W[289], "300.0*gtDyns.gasTurbine.turbine.gas_iso.R");
    W[288] = W[280] - 300 * W[289];
    W[290] =
        framedStateCall(ThermoPower_Media_FlueGas_molarMass_Unique7, kReferenceMolarMass, 100000.0, 300.0, &W[652], 5);
}

// The chamber gas, the outlet flow ratio and the two pressure-drop gases.
void chamberAndPressureDrops(const GasBody& b) {
    double* W = b.W;
    const double* X = b.X;
    double* wr = b.R->workArea;
    W[421] = framedStateCall(ThermoPower_Media_FlueGas_molarMass_Unique7, kChamberMolarMass, X[0], X[1], &W[652], 5);
    W[424] = X[1] - 273.15;
    W[425] = 1e-5 * X[0];
    wr[1483] = fabs(W[39]);
    wr[1484] = ScalarMax(wr[1483], 1E-15);
    wr[1485] = SafeDivide(1.0, "1.0", wr[1484], "max(abs(gtDyns.FlueGasesSink.flange.m_flow), 1E-15)");
    W[443] = wr[1485] * W[426];
    W[462] = W[440] - W[463] * W[456];
    W[464] =
        framedStateCall(ThermoPower_Media_FlueGas_molarMass_Unique7, kPressDrop1MolarMass, X[0], W[456], &W[652], 5);
    W[467] = W[456] - 273.15;
    W[468] = 1e-5 * X[0];
    W[475] = X[0] - W[303];
    W[482] = W[88] - W[483] * W[477];
}
}  // namespace

void closingPropertyEquations(const GasBody& b) {
    chamberContents(b);
    turbineGases(b);
    chamberAndPressureDrops(b);
}

}  // namespace gas_turbine
