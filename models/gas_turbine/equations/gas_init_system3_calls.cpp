// What the residual and Jacobian passes of initialization.nonlinear[3] and of the simplified
// homotopy systems share: the call texts, one framed call of each medium and table function,
// and the species balances of the chamber.

#include <math.h>

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "gas_media_functions.h"

namespace gas_turbine {

// =============================================================================================
// Call texts
// =============================================================================================
namespace init_texts {
// Each call text spells out one external call with the model's variable names. The framed helpers
// below pass such a text to beginCallText before the call and close it with endCallText after the
// call.
const char kCompressorEta[] =
    "Modelica.Blocks.Tables.CombiTable2D.getTableValue(\n"
    "gtDyns.gasTurbine.compressor.Eta.tableID, \n"
    "gtDyns.gasTurbine.compressor.beta, \n"
    "gtDyns.gasTurbine.compressor.N_T, \n"
    "gtDyns.gasTurbine.compressor.Eta.tableOnFileRead)";
const char kCompressorPhic[] =
    "Modelica.Blocks.Tables.CombiTable2D.getTableValue(\n"
    "gtDyns.gasTurbine.compressor.Phic.tableID, \n"
    "gtDyns.gasTurbine.compressor.beta, \n"
    "gtDyns.gasTurbine.compressor.N_T, \n"
    "gtDyns.gasTurbine.compressor.Phic.tableOnFileRead)";
const char kCompressorPressRatio[] =
    "Modelica.Blocks.Tables.CombiTable2D.getTableValue(\n"
    "gtDyns.gasTurbine.compressor.PressRatio.tableID, \n"
    "gtDyns.gasTurbine.compressor.beta, \n"
    "gtDyns.gasTurbine.compressor.N_T, \n"
    "gtDyns.gasTurbine.compressor.PressRatio.tableOnFileRead)";
const char kTurbinePhic[] =
    "Modelica.Blocks.Tables.CombiTable2D.getTableValue(\n"
    "gtDyns.gasTurbine.turbine.Phic.tableID, \n"
    "gtDyns.gasTurbine.turbine.PR, \n"
    "gtDyns.gasTurbine.turbine.N_T, \n"
    "gtDyns.gasTurbine.turbine.Phic.tableOnFileRead)";
const char kTurbineEta[] =
    "Modelica.Blocks.Tables.CombiTable2D.getTableValue(\n"
    "gtDyns.gasTurbine.turbine.Eta.tableID, \n"
    "gtDyns.gasTurbine.turbine.PR, \n"
    "gtDyns.gasTurbine.turbine.N_T, \n"
    "gtDyns.gasTurbine.turbine.Eta.tableOnFileRead)";
// The trailing 1.0 and 0.0 in these derivative texts are the two input seeds that tableDerivative
// receives as d1 and d2. The pair (1.0, 0.0) asks for the change along beta, the first table
// input.
const char kCompressorEtaDer[] =
    "Modelica.Blocks.Tables.CombiTable2D.getDerTableValue(\n"
    "gtDyns.gasTurbine.compressor.Eta.tableID, \n"
    "gtDyns.gasTurbine.compressor.beta, \n"
    "gtDyns.gasTurbine.compressor.N_T, \n"
    "gtDyns.gasTurbine.compressor.Eta.tableOnFileRead, \n"
    "1.0, \n"
    "0.0)";
const char kCompressorPhicDer[] =
    "Modelica.Blocks.Tables.CombiTable2D.getDerTableValue(\n"
    "gtDyns.gasTurbine.compressor.Phic.tableID, \n"
    "gtDyns.gasTurbine.compressor.beta, \n"
    "gtDyns.gasTurbine.compressor.N_T, \n"
    "gtDyns.gasTurbine.compressor.Phic.tableOnFileRead, \n"
    "1.0, \n"
    "0.0)";
const char kCompressorPressRatioDer[] =
    "Modelica.Blocks.Tables.CombiTable2D.getDerTableValue(\n"
    "gtDyns.gasTurbine.compressor.PressRatio.tableID, \n"
    "gtDyns.gasTurbine.compressor.beta, \n"
    "gtDyns.gasTurbine.compressor.N_T, \n"
    "gtDyns.gasTurbine.compressor.PressRatio.tableOnFileRead, \n"
    "1.0, \n"
    "0.0)";
// The U1 and U2 texts differ only in their seeds. (1.0, 0.0) differentiates the turbine Phic table
// along PR, and (0.0, 1.0) differentiates it along N_T.
const char kTurbinePhicDerU1[] =
    "Modelica.Blocks.Tables.CombiTable2D.getDerTableValue(\n"
    "gtDyns.gasTurbine.turbine.Phic.tableID, \n"
    "gtDyns.gasTurbine.turbine.PR, \n"
    "gtDyns.gasTurbine.turbine.N_T, \n"
    "gtDyns.gasTurbine.turbine.Phic.tableOnFileRead, \n"
    "1.0, \n"
    "0.0)";
const char kTurbinePhicDerU2[] =
    "Modelica.Blocks.Tables.CombiTable2D.getDerTableValue(\n"
    "gtDyns.gasTurbine.turbine.Phic.tableID, \n"
    "gtDyns.gasTurbine.turbine.PR, \n"
    "gtDyns.gasTurbine.turbine.N_T, \n"
    "gtDyns.gasTurbine.turbine.Phic.tableOnFileRead, \n"
    "0.0, \n"
    "1.0)";
// The isentropic texts build the inlet state from pressure, temperature and four air or five
// flue-gas mass fractions, and their first argument is the outlet pressure. This is the order in
// which airIsentropicEnthalpy and flueGasIsentropicEnthalpy take p2, p, T and X.
const char kCompressorIsentropic[] =
    "ThermoPower.Media.Air.isentropicEnthalpyApproximation_Unique22(\n"
    "gtDyns.gasTurbine.compressor.pout, \n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.AirSource.p0, \n"
    "T = gtDyns.gasTurbine.compressor.gas_in.T, \n"
    "X = {gtDyns.AirSource.Xnom[1], gtDyns.AirSource.Xnom[2], gtDyns.AirSource.Xnom[3], gtDyns.AirSource.Xnom[4]}\n"
    "))";
// The 1.0 after the state is the seed on the outlet pressure. It matches
// airIsentropicEnthalpyDerP2, which seeds p2 with 1.0 and the state with zeros.
const char kCompressorIsentropicDer[] =
    "ThermoPower.Media.Air.isentropicEnthalpyApproximation_Unique22:der(\n"
    "gtDyns.gasTurbine.compressor.pout, \n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.AirSource.p0, \n"
    "T = gtDyns.gasTurbine.compressor.gas_in.T, \n"
    "X = {gtDyns.AirSource.Xnom[1], gtDyns.AirSource.Xnom[2], gtDyns.AirSource.Xnom[3], gtDyns.AirSource.Xnom[4]}\n"
    "), \n"
    "1.0, \n"
    "Modelica.Media.IdealGases.Common.Mix...";
const char kTurbineIsentropic[] =
    "ThermoPower.Media.FlueGas.isentropicEnthalpyApproximation_Unique39(\n"
    "gtDyns.FlueGasesSink.p0, \n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.gasTurbine.turbine.inlet.p, \n"
    "T = gtDyns.gasTurbine.turbine.gas_in.T, \n"
    "X = {gtDyns.SensT1.gas.X[1], gtDyns.SensT1.gas.X[2], gtDyns.SensT1.gas.X[3], gtDyns.SensT1.gas.X[4], "
    "gtDyns.SensT1.gas.X[5]}\n"
    "))";
const char kCompressorHout[] =
    "ThermoPower.Media.Air.h_TX_Unique2(gtDyns.gasTurbine.PressDrop2.gas.T, gtDyns.gasTurbine.PressDrop2.gas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
// The seeds here are 1.0 on temperature and zeros on the four air fractions, the same seeds that
// airEnthalpyDerT passes.
const char kPressDrop2EnthalpyDerT[] =
    "ThermoPower.Media.Air.h_TX_Unique2:der(gtDyns.gasTurbine.PressDrop2.gas.T, gtDyns.gasTurbine.PressDrop2.gas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 1.0, {0.0, 0.0, 0.0, 0.0}, 0.0)";
const char kTurbineInletEnthalpy[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8(gtDyns.gasTurbine.turbine.gas_in.T, gtDyns.gasTurbine.turbine.gas_in.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
const char kChamberEnthalpy[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
const char kPressDrop1Enthalpy[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8(gtDyns.gasTurbine.PressDrop1.gas.T, gtDyns.gasTurbine.PressDrop1.gas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0)";
// The composition seed der(fluegas.X) with a zero temperature seed matches flueGasEnthalpyChange,
// which passes Xder as the composition direction and 0.0 for temperature.
const char kChamberEnthalpyDer[] =
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0, der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X), 0.0)";
// Each six-entry array is indexed like flueGasDirection. For c from 0 to 4, entry c seeds mass
// fraction 4 - c, so entry 0 has its 1.0 in the last slot, and entry 5 seeds temperature alone.
// The reversal matches iteration columns 0 to 4, which hold X[5] down to X[1] in kNames.
const char* const kTurbineInletEnthalpyDer[6] = {
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.turbine.gas_in.T, gtDyns.gasTurbine.turbine.gas_in.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 0.0, 0.0, 0.0, 1.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.turbine.gas_in.T, gtDyns.gasTurbine.turbine.gas_in.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 0.0, 0.0, 1.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.turbine.gas_in.T, gtDyns.gasTurbine.turbine.gas_in.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 0.0, 1.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.turbine.gas_in.T, gtDyns.gasTurbine.turbine.gas_in.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 1.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.turbine.gas_in.T, gtDyns.gasTurbine.turbine.gas_in.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {1.0, 0.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.turbine.gas_in.T, gtDyns.gasTurbine.turbine.gas_in.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 1.0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)"};
const char* const kChamberEnthalpyPartial[6] = {
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 0.0, 0.0, 0.0, 1.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 0.0, 0.0, 1.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 0.0, 1.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 1.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {1.0, 0.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 1.0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)"};
const char* const kPressDrop1EnthalpyPartial[6] = {
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.PressDrop1.gas.T, gtDyns.gasTurbine.PressDrop1.gas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 0.0, 0.0, 0.0, 1.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.PressDrop1.gas.T, gtDyns.gasTurbine.PressDrop1.gas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 0.0, 0.0, 1.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.PressDrop1.gas.T, gtDyns.gasTurbine.PressDrop1.gas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 0.0, 1.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.PressDrop1.gas.T, gtDyns.gasTurbine.PressDrop1.gas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {0.0, 1.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.PressDrop1.gas.T, gtDyns.gasTurbine.PressDrop1.gas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0.0, {1.0, 0.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der(gtDyns.gasTurbine.PressDrop1.gas.T, gtDyns.gasTurbine.PressDrop1.gas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 1.0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)"};
// These second-order texts keep the der(fluegas.X) inner seed of kChamberEnthalpyDer and add the
// outer seed chosen by c. These are the arguments flueGasEnthalpyDerfPartial passes, with zeros in
// the remaining seed places.
const char* const kChamberEnthalpyDerf[6] = {
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der:derf(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0, der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X), 0.0, 0.0, {0.0, 0.0, 0.0, 0.0, 1.0}, 0.0, 0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der:derf(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0, der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X), 0.0, 0.0, {0.0, 0.0, 0.0, 1.0, 0.0}, 0.0, 0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der:derf(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0, der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X), 0.0, 0.0, {0.0, 0.0, 1.0, 0.0, 0.0}, 0.0, 0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der:derf(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0, der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X), 0.0, 0.0, {0.0, 1.0, 0.0, 0.0, 0.0}, 0.0, 0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der:derf(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0, der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X), 0.0, 0.0, {1.0, 0.0, 0.0, 0.0, 0.0}, 0.0, 0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)",
    "ThermoPower.Media.FlueGas.h_TX_Unique8:der:derf(gtDyns.gasTurbine.CombustionChamber1.fluegas.T, gtDyns.gasTurbine.CombustionChamber1.fluegas.X, true, Modelica.Media.Interfaces.Choices.ReferenceEnthalpy.ZeroAt25C, 0.0, 0, der(gtDyns.gasTurbine.CombustionChamber1.fluegas.X), 0.0, 1.0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0, 0, {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0)"};
}  // namespace init_texts

// =============================================================================================
// Framed calls
// =============================================================================================
namespace {
// The 1D table is read at column 1 with the gas flow actuator output as its input;
// fuelFlowAndCombustion frames this call.
constexpr char kValveTable[] =
    "Modelica.Blocks.Tables.CombiTable1D.getTableValue(\n"
    "gtDyns.combiTable1D.tableID, \n"
    "1, \n"
    "gtDyns.gasFlowActuator.y, \n"
    "gtDyns.combiTable1D.tableOnFileRead)";
}  // namespace

int tableHandle(double stored) {
    const double truncated = trunc(stored);
    // The negated range test also catches NaN, because every comparison with NaN is false. NaN and
    // any value beyond the int range, such as 3e9, give -1 instead of reaching the cast.
    if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return IntegerPassThrough(-1);
    return IntegerPassThrough(static_cast<int>(truncated));
}

// Builds the seed vectors for one partial derivative of flue-gas enthalpy. c from 0 to 4 picks a
// mass fraction, and any other c picks temperature.
void flueGasDirection(int c, double* direction, double* temperatureDirection) {
    // All six seeds are cleared first, so exactly one of them is 1.0 after the call.
    for (int i = 0; i < 5; ++i) direction[i] = 0.0;
    *temperatureDirection = 0.0;
    if (c >= 0 && c < 5) {
        // The index is reversed: c = 0 seeds direction[4] and c = 4 seeds direction[0], matching
        // the order of the call-text arrays.
        direction[4 - c] = 1.0;
    } else {
        *temperatureDirection = 1.0;
    }
}

// Converts the stored handle through tableHandle and brackets the 2D lookup between beginCallText
// and endCallText, the pattern every framed call in this file follows.
double tableValue(const char* callText, double handle, double u1, double u2, double available) {
    beginCallText(callText);
    const double value = Modelica_Blocks_Tables_CombiTable2D_getTableValue(tableHandle(handle), u1, u2, available);
    endCallText();
    return value;
}

// d1 and d2 seed the two table inputs, so (1.0, 0.0) returns the slope along u1 and (0.0, 1.0)
// returns the slope along u2.
double tableDerivative(const char* callText, double handle, double u1, double u2, double available, double d1,
                       double d2) {
    beginCallText(callText);
    const double value =
        Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(tableHandle(handle), u1, u2, available, d1, d2);
    endCallText();
    return value;
}

// Reads b.X[0] and b.X[1]; t is scratch and needs at least two entries. W[415] becomes X[0] /
// (W[419] * X[1]), and then W[426] = W[415] * W[397], so the two writes must stay in this order.
// The division goes through SafeDivide together with the text of its divisor.
void chamberGas(const GasBody& b, double* t) {
    double* W = b.W;
    t[0] = W[419] * b.X[1];
    t[1] = SafeDivide(1.0, "1.0", t[0],
                      "gtDyns.gasTurbine.CombustionChamber1.fluegas.R*gtDyns.gasTurbine.CombustionChamber1.fluegas.T");
    W[415] = t[1] * b.X[0];
    W[426] = W[415] * W[397];
}

// The caller must fill t[0] first; t[1] and t[2] are overwritten. The result is 100 * omega /
// (t[0] * design): with t[0] = 30, design = 0.5 and omega = 150, t[1] is 15 and the result is
// 1000.
double correctedSpeed(double* t, double design, double omega, const char* divisorText) {
    t[1] = t[0] * design;
    t[2] = SafeDivide(1.0, "1.0", t[1], divisorText);
    return t[2] * 100.0 * omega;
}

// Writes the square root of the turbine inlet temperature W[266] into t[0] before correctedSpeed
// reads it, so t needs three entries. For example, W[266] = 900 gives t[0] = 30 and W[346] = 100 *
// F[10] / (30 * W[347]).
void correctedTurbineSpeed(const GasBody& b, double* t) {
    t[0] = SafeSqrt(b.W[266], "gtDyns.gasTurbine.turbine.gas_in.T");
    b.W[346] = correctedSpeed(t, b.W[347], b.F[10],
                              "sqrt(gtDyns.gasTurbine.turbine.gas_in.T)*gtDyns.gasTurbine.turbine.N_T_design");
}

// W[41] must come from the table before W[453] is scaled from it. W[691] supplies the table
// handle, W[692] supplies the flag passed as the last lookup argument, and b.X[8] is the table
// input.
void fuelFlowAndCombustion(const GasBody& b) {
    double* W = b.W;
    beginCallText(kValveTable);
    W[41] = Modelica_Blocks_Tables_CombiTable1D_getTableValue(tableHandle(W[691]), 1, b.X[8], W[692]);
    endCallText();
    // Relation 1 is checked, with the flow-reversal message, after the fuel flow is known and
    // before W[453] is derived from it.
    assertRelationConstant(b, 1, "The model does not support flow reversal");
    // W[453] is proportional to W[41], scaled by the constant and by parameter DP[205], so zero
    // fuel flow gives zero.
    W[453] = 62.334579609361654 * W[41] * b.DP[205];
}

// Frames the enthalpy of five flue-gas species; the air helpers below pass four species.
double flueGasEnthalpy(const char* callText, double T, double* X) {
    return framedEnthalpy(ThermoPower_Media_FlueGas_h_TX_Unique8, callText, T, X, 5);
}

// Returns one column of the enthalpy gradient: c from 0 to 4 gives the partial along one mass
// fraction, and c = 5 gives the partial along temperature, both chosen through flueGasDirection.
double flueGasEnthalpyPartial(const char* callText, double T, double* X, int c) {
    double direction[5];
    double temperatureDirection;
    flueGasDirection(c, direction, &temperatureDirection);
    return framedEnthalpyChange(ThermoPower_Media_FlueGas_h_TX_Unique8_der, callText, T, X, 5, temperatureDirection,
                                direction);
}

// Takes a second derivative with Xder as the inner composition seed and the outer seed chosen by
// c. The literals 1 and 2 take the places that the call texts show as true and ZeroAt25C, and the
// zero array fills the last composition seed.
double flueGasEnthalpyDerfPartial(const char* callText, double T, double* X, double* Xder, int c) {
    double direction[5];
    double temperatureDirection;
    flueGasDirection(c, direction, &temperatureDirection);
    double zero[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    beginCallText(callText);
    const RealArray x = vectorView(X, 5);
    const RealArray xDer = vectorView(Xder, 5);
    const RealArray d = vectorView(direction, 5);
    const RealArray z = vectorView(zero, 5);
    const double h = ThermoPower_Media_FlueGas_h_TX_Unique8_der_derf(T, &x, 1, 2, 0.0, 0.0, &xDer, 0.0,
                                                                     temperatureDirection, &d, 0.0, 0.0, &z, 0.0);
    endCallText();
    return h;
}

// A temperature seed of 0.0 with composition seed Xder gives the enthalpy change caused by the
// composition rate alone.
double flueGasEnthalpyChange(const char* callText, double T, double* X, double* Xder) {
    return framedEnthalpyChange(ThermoPower_Media_FlueGas_h_TX_Unique8_der, callText, T, X, 5, 0.0, Xder);
}

double airEnthalpy(const char* callText, double T, double* X) {
    return framedEnthalpy(ThermoPower_Media_Air_h_TX_Unique2, callText, T, X, 4);
}

// The reverse case: a temperature seed of 1.0 and a zero composition seed give the partial along
// temperature only.
double airEnthalpyDerT(const char* callText, double T, double* X) {
    double zero[4] = {0.0, 0.0, 0.0, 0.0};
    return framedEnthalpyChange(ThermoPower_Media_Air_h_TX_Unique2_der, callText, T, X, 4, 1.0, zero);
}

// p2 is the outlet pressure, and p, T and X form the inlet state, as in kCompressorIsentropic.
double airIsentropicEnthalpy(const char* callText, double p2, double p, double T, double* X) {
    return framedStateCall(ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22, callText, p2, p, T, X, 4);
}

double flueGasIsentropicEnthalpy(const char* callText, double p2, double p, double T, double* X) {
    return framedStateCall(ThermoPower_Media_FlueGas_isentropicEnthalpyApproximation_Unique39, callText, p2, p, T, X,
                           5);
}

// Differentiates along p2 only: p2 gets seed 1.0 and the whole inlet state gets a zero seed. The
// zero state is built from the local zero array, which lives until the call returns.
double airIsentropicEnthalpyDerP2(const char* callText, double p2, double p, double T, double* X) {
    double zero[4] = {0.0, 0.0, 0.0, 0.0};
    beginCallText(callText);
    RealRealArrayFields fields;
    mediumState(&fields, p, T, X, 4);
    const ThermodynamicState state = MediumState(fields);
    // Gives zero seeds for pressure, temperature and all four fractions.
    const ThermodynamicState zeroState{0.0, 0.0, vectorView(zero, 4)};
    const double h =
        ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22_der(p2, &state, 1.0, &zeroState);
    endCallText();
    return h;
}

// Fills one row of the column-major Jacobian J with n rows, placing entry (row, col) at J[row + n
// * col], for a residual of the form inlet enthalpy minus h(T, X). inletPartials needs six
// entries, five fractions followed by the inlet variable's partial, and partialTexts needs six
// texts laid out like the arrays above. With n = 13 and row 2, column 3 lands at J[41].
void enthalpyEqualityRow(double* J, int n, int row, const double* inletPartials, const char* const* partialTexts,
                         double T, double* X, int temperatureColumn, int inletColumn) {
    // Both enthalpies share the composition columns, so each entry is the inlet partial minus the
    // outlet partial along the same fraction.
    for (int c = 0; c < 5; ++c) J[row + n * c] = inletPartials[c] - flueGasEnthalpyPartial(partialTexts[c], T, X, c);
    // Only the outlet side depends on T, hence the single negative term in the temperature column.
    J[row + n * temperatureColumn] = -flueGasEnthalpyPartial(partialTexts[5], T, X, 5);
    // Only the inlet side depends on the inlet column, so that column gets the inlet partial
    // unchanged.
    J[row + n * inletColumn] = inletPartials[5];
}

// =============================================================================================
// Species balances of the chamber: air in (W[19] < 0), fuel in (W[41]), flue gas out (W[39]),
// methane burnt (W[453] mol/s)
// =============================================================================================

void flueGasSpeciesResiduals(const GasBody& b, double* residual) {
    // Computes five residuals, one per species, each weighing inflows formed with DP fractions
    // against the outflow W[39] times one of the states X[2] to X[6]. Rows 0, 1 and 3 are negated
    // sums, rows 2 and 4 are plain sums, and the numeric factors on W[453] are used as they stand.
    const double* W = b.W;
    const double* X = b.X;
    const double* DP = b.DP;
    residual[0] = -(W[19] * DP[117] + W[39] * X[2] + 0.0639976 * W[453]);
    residual[1] = -(W[19] * DP[119] + W[39] * X[3]);
    residual[2] = W[19] * DP[118] + W[39] * X[4] - 0.03603056 * W[453];
    residual[3] = -(W[41] * DP[204] - W[39] * X[5] + 0.0440095 * W[453]);
    residual[4] = W[19] * DP[120] + W[39] * X[6] - W[41] * DP[203];
}

// Writes two entries per row into rows firstRow to firstRow + 4 of column-major J: one composition
// entry and one entry in flowColumn. Entries not written here keep their previous values.
void flueGasSpeciesJacobian(const GasBody& b, double* J, int n, int firstRow, int flowColumn) {
    const double* W = b.W;
    const double* X = b.X;
    const double* DP = b.DP;
    // Rows 0 and 1 are negated sums, so their composition partials are -W[39], while rows 2 to 4
    // take +W[39].
    const double outflow = -W[39];
    double* O2 = J + firstRow;
    // Row i's composition entry goes into column 4 - i, the reversed order that flueGasDirection
    // uses, so row 0, which holds X[2], lands in column 4.
    O2[n * 4] = outflow;
    // The flow entries of rows 0, 1, 2 and 4 add a DP term. This follows from the residuals only
    // if W[19] falls by one for each unit rise in W[39]; row 4 then gives X[6] + DP[120] * (-1) =
    // X[6] - DP[120].
    O2[n * flowColumn] = DP[117] - X[2];
    O2[1 + n * 3] = outflow;
    O2[1 + n * flowColumn] = DP[119] - X[3];
    O2[2 + n * 2] = W[39];
    O2[2 + n * flowColumn] = X[4] - DP[118];
    O2[3 + n * 1] = W[39];
    // Row 3 has no W[19] term, so its flow partial is X[5] alone.
    O2[3 + n * flowColumn] = X[5];
    O2[4 + n * 0] = W[39];
    O2[4 + n * flowColumn] = X[6] - DP[120];
}

}  // namespace gas_turbine
