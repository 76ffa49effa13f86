// The first sections of the fifth equation chunk of the gas-turbine model, in the first initial
// pass: the air and flue-gas compositions checked once more, the compressor inlet temperature by
// initialization.nonlinear[2] (with its homotopy fallback), the states of the boundary sources,
// the fuel-flow actuator in steady state, five table objects rebuilt, and the fuel flow, shaft
// speed and corrected compressor speed that initialization.nonlinear[3] starts from.
#include <initializer_list>

#include "gas_conventions.h"
#include "gas_init_a.h"
#include "gas_init_b.h"
#include "gas_relations.h"

// The condition text of a mass-fraction range check on the variable named name.
#define GAS_FRACTION_CONDITION(name) name " >= -1E-05 and " name " <= 1.00001"

namespace gas_turbine {
namespace {
// A mass fraction copied from its parameter into its auxiliary variable, then checked.
struct FractionCheck {
    int target;     // W index
    int parameter;  // DP index
    const char* conditionText;
    int fraction;   // number of the fraction in the message (from 1)
    const char* medium;
};

// ---------------------------------------------------------------------------------------------
// Composition checks before and after the compressor inlet loop
// ---------------------------------------------------------------------------------------------
constexpr FractionCheck kSecondPressureDropFractions[] = {
    {479, 118, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.PressDrop2.gas.X[2]"), 2, kMediumAir},
    {480, 119, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.PressDrop2.gas.X[3]"), 3, kMediumAir},
    {481, 120, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.PressDrop2.gas.X[4]"), 4, kMediumAir},
};
constexpr FractionCheck kAirSourceFractions[] = {
    {3, 117, GAS_FRACTION_CONDITION("gtDyns.AirSource.gas.X[1]"), 1, kMediumAir},
    {4, 118, GAS_FRACTION_CONDITION("gtDyns.AirSource.gas.X[2]"), 2, kMediumAir},
    {5, 119, GAS_FRACTION_CONDITION("gtDyns.AirSource.gas.X[3]"), 3, kMediumAir},
    {6, 120, GAS_FRACTION_CONDITION("gtDyns.AirSource.gas.X[4]"), 4, kMediumAir},
};
constexpr FractionCheck kCompressorInletFractions[] = {
    {59, 117, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.compressor.gas_in.X[1]"), 1, kMediumAir},
    {60, 118, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.compressor.gas_in.X[2]"), 2, kMediumAir},
    {61, 119, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.compressor.gas_in.X[3]"), 3, kMediumAir},
    {62, 120, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.compressor.gas_in.X[4]"), 4, kMediumAir},
};
constexpr FractionCheck kDownstreamFractions[] = {
    {22, 123, GAS_FRACTION_CONDITION("gtDyns.FlueGasesSink.gas.X[1]"), 1, kMediumFlueGas},
    {23, 124, GAS_FRACTION_CONDITION("gtDyns.FlueGasesSink.gas.X[2]"), 2, kMediumFlueGas},
    {24, 125, GAS_FRACTION_CONDITION("gtDyns.FlueGasesSink.gas.X[3]"), 3, kMediumFlueGas},
    {25, 126, GAS_FRACTION_CONDITION("gtDyns.FlueGasesSink.gas.X[4]"), 4, kMediumFlueGas},
    {26, 127, GAS_FRACTION_CONDITION("gtDyns.FlueGasesSink.gas.X[5]"), 5, kMediumFlueGas},
    {74, 117, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.compressor.gas_iso.X[1]"), 1, kMediumAir},
    {75, 118, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.compressor.gas_iso.X[2]"), 2, kMediumAir},
    {76, 119, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.compressor.gas_iso.X[3]"), 3, kMediumAir},
    {77, 120, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.compressor.gas_iso.X[4]"), 4, kMediumAir},
    {508, 117, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.stateInletCC.gas.X[1]"), 1, kMediumAir},
    {509, 118, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.stateInletCC.gas.X[2]"), 2, kMediumAir},
    {510, 119, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.stateInletCC.gas.X[3]"), 3, kMediumAir},
    {511, 120, GAS_FRACTION_CONDITION("gtDyns.gasTurbine.stateInletCC.gas.X[4]"), 4, kMediumAir},
};

template <int N>
void copyAndCheckFractions(const GasBody& b, const FractionCheck (&checks)[N]) {
    for (const FractionCheck& c : checks) {
        b.W[c.target] = b.DP[c.parameter];
        assertMassFractionPlain(c.conditionText, c.fraction, b.W[c.target], c.medium);
    }
}

// ---------------------------------------------------------------------------------------------
// The continued first-initial-pass section
// ---------------------------------------------------------------------------------------------

// Returns false when the chunk must be left (initialization.nonlinear[2] failed or asked for the
// driver's homotopy).
bool compressorInletOnceMore(const GasBody& b) {
    double* W = b.W;
    const double* DP = b.DP;
    copyAndCheckFractions(b, kSecondPressureDropFractions);
    W[483] = airGasConstant(&W[478]);
    copyAndCheckFractions(b, kAirSourceFractions);
    airSourceEnthalpy(b);
    copyAndCheckFractions(b, kCompressorInletFractions);
    if (!solveCompressorInletTemperature(b, 2)) return false;
    assertPressurePlain("gtDyns.AirSource.p0 >= 0.0", DP[115], W[58], kMediumAir);
    assertTemperaturePlain(
        "gtDyns.gasTurbine.compressor.gas_in.T >= 200 and gtDyns.gasTurbine.compressor.gas_in.T <= 6000", W[58],
        kMediumAir);
    const double root = SafeSqrt(W[55], "gtDyns.gasTurbine.compressor.Tdes_in");
    W[259] = SafeDivide(W[100], "gtDyns.gasTurbine.compressor.Ndesign", root,
                        "sqrt(gtDyns.gasTurbine.compressor.Tdes_in)");
    copyAndCheckFractions(b, kDownstreamFractions);
    return true;
}

// The boundary states once more, then the fuel-flow actuator at rest: der(y) = 0.
void boundaryStatesAndActuator(const GasBody& b) {
    double* wk = b.R->workArea;
    const double* DP = b.DP;
    boundaryAndReferenceStates(b);
    wk[75] = SafeDivide(1.0, "1.0", DP[196], "gtDyns.gasFlowActuator.T");
    b.X[8] = DP[197];
    solveScalarAlways(&b.X[8], -wk[75] * (-1.0), wk[75] * DP[195] * b.U[0], "gtDyns.gasFlowActuator.y",
                      "gtDyns.gasFlowActuator.k*valvePos/gtDyns.gasFlowActuator.T",
                      " -(-1.0)/gtDyns.gasFlowActuator.T");
}

// Fuel flow from the valve characteristic, its direction, combustion rate and shaft speed.
void fuelFlowAndShaftSpeed(const GasBody& b) {
    double* W = b.W;
    double* F = b.F;
    const double* DP = b.DP;
    fuelFlowAndCombustion(b);
    W[695] = 6.283185307179586 * (1.0 + b.U[1]) * DP[1];
    solveScalarAlways(&F[10], -DP[218], -W[695], "der(tM2EPConverter.shaft.phi)", " -tM2EPConverter.omega_e",
                      " -tM2EPConverter.Np");
    const double root = SafeSqrt(W[58], "gtDyns.gasTurbine.compressor.gas_in.T");
    W[258] = SafeDivide(100 * F[10], "100*der(tM2EPConverter.shaft.phi)", root * W[259],
                        "sqrt(gtDyns.gasTurbine.compressor.gas_in.T)*gtDyns.gasTurbine.compressor.N_T_design");
    W[442] = W[41] * W[401];
}
}  // namespace

bool chunk5FirstSections(const GasBody& b) {
    if (b.R->sectionActive != 0 && !compressorInletOnceMore(b)) return false;
    initialLambdaZeroGate(b);
    if (firstInitialPassGate(b)) fluegasSinkEnthalpy(b);
    initialLambdaZeroGate(b);
    if (firstInitialPassGate(b)) boundaryStatesAndActuator(b);
    if (initialLambdaZeroGate(b)) {
        for (int slot : {kValveTableSlot, kTurbineFlowMapSlot, kCompressorPressureMapSlot, kCompressorFlowMapSlot,
                         kCompressorEfficiencyMapSlot}) {
            buildTableObject(b, slot);
        }
    }
    // The first-initial-pass section that initialization.nonlinear[3] continues.
    if (firstInitialPassGate(b)) fuelFlowAndShaftSpeed(b);
    return true;
}

}  // namespace gas_turbine

#undef GAS_FRACTION_CONDITION
