// The third equation chunk of the gas-turbine model: the parameter sections (boundary states, the
// design corrected speeds, the compressor inlet temperature by initialization.nonlinear[1]) with
// the table objects built between them, then the start values of the initialisation, the guess
// store, the first left-limit store, and the opening of the first-initial-pass section with the
// steady-state initial equations and the first map copies (continued by equationChunk4).
#include <initializer_list>

#include "gas_conventions.h"
#include "gas_init_a.h"

namespace gas_turbine {
namespace {

void copy(double* destination, const double* source, int count) {
    for (int i = 0; i < count; ++i) destination[i] = source[i];
}

// ---------------------------------------------------------------------------------------------
// Parameter sections
// ---------------------------------------------------------------------------------------------

// The rest of the head's parameter section: chamber, pressure drops and the converter's base.
void chamberAndPressureDropParameters(const GasBody& b) {
    double* W = b.W;
    const double* DP = b.DP;
    W[397] = DP[186];
    W[398] = DP[187];
    W[401] = DP[188];
    W[469] = DP[190];
    W[470] = DP[192];
    W[472] = DP[194];
    W[489] = DP[189];
    W[490] = DP[191];
    W[492] = DP[193];
    W[694] = DP[0];
}

// Fuel source enthalpy, turbine design corrected speed, air compositions and source enthalpy.
void fuelAndAirSourceParameters(const GasBody& b) {
    double* W = b.W;
    double* DP = b.DP;
    double* wk = b.R->workArea;
    copy(&W[670], &DP[203], 3);
    fuelSourceEnthalpy(b);
    wk[0] = SafeSqrt(W[263], "gtDyns.gasTurbine.turbine.Tdes_in");
    wk[1] = SafeDivide(1.0, "1.0", wk[0], "sqrt(gtDyns.gasTurbine.turbine.Tdes_in)");
    W[347] = wk[1] * W[304];
    copy(&W[478], &DP[117], 4);
    W[483] = airGasConstant(&W[478]);
    copy(&W[3], &DP[117], 4);
    airSourceEnthalpy(b);
}

// The compressor inlet: composition, temperature (initialization.nonlinear[1]) and the design
// corrected speed. Returns false when the chunk must be left.
bool compressorInletParameters(const GasBody& b) {
    double* W = b.W;
    double* wk = b.R->workArea;
    copy(&W[59], &b.DP[117], 4);
    if (!solveCompressorInletTemperature(b, 1)) return false;
    wk[38] = SafeSqrt(W[55], "gtDyns.gasTurbine.compressor.Tdes_in");
    wk[39] = SafeDivide(1.0, "1.0", wk[38], "sqrt(gtDyns.gasTurbine.compressor.Tdes_in)");
    W[259] = wk[39] * W[100];
    return true;
}

// Compositions of the sink, the compressor's isentropic state and the chamber inlet, then the
// boundary and reference states.
void boundaryParameters(const GasBody& b) {
    double* W = b.W;
    const double* DP = b.DP;
    copy(&W[22], &DP[123], 5);
    copy(&W[74], &DP[117], 4);
    copy(&W[508], &DP[117], 4);
    fluegasSinkEnthalpy(b);
    boundaryAndReferenceStates(b);
}

// ---------------------------------------------------------------------------------------------
// Initial sections
// ---------------------------------------------------------------------------------------------

// A default flue-gas composition (O2, Ar, H2O, CO2, N2) from which the loops start.
constexpr double kStartFlueGas[5] = {0.23, 0.02, 0.01, 0.04, 0.7};

// Start values of the auxiliaries that the initial loops start from (all constants).
void constantStartValues(const GasBody& b) {
    double* W = b.W;
    struct Start {
        int index;
        double value;
    };
    static constexpr Start kStarts[] = {
        {52, 0.0},     {87, 0.0},     {88, 0.0},   {261, 3.0},  {265, 10.0}, {273, 1000.0}, {281, 10.0},
        {289, 1000.0}, {299, 0.0},    {415, 10.0}, {419, 1000.0}, {440, 0.0}, {455, 10.0},  {463, 1000.0},
        {476, 10.0},   {507, 10.0},   {519, 288.15}, {521, 10.0}, {528, 1000.0}, {534, 288.15}, {651, 10.0},
        {658, 1000.0}, {665, 500.0},  {669, 10.0},
    };
    for (const Start& s : kStarts) W[s.index] = s.value;
    // Flue-gas compositions of the turbine inlet and isentropic states, the first pressure drop,
    // the chamber outlet and (without oxygen) the temperature sensor.
    for (int first : {267, 283, 457, 522}) copy(&W[first], kStartFlueGas, 5);
    copy(&W[653], &kStartFlueGas[1], 4);
}

// Start values from parameters: flows, pressures, temperatures and the chamber states.
void parameterStartValues(const GasBody& b) {
    double* W = b.W;
    double* X = b.X;
    const double* DP = b.DP;
    W[19] = -W[489];
    W[39] = W[469];
    W[90] = DP[130];
    W[266] = DP[143];
    W[303] = DP[141];
    copy(&W[405], &DP[155], 5);
    W[456] = DP[166];
    W[477] = DP[178];
    W[652] = DP[155];
    X[0] = DP[201];
    X[1] = DP[154];
    copy(&X[2], &DP[155], 5);
    X[7] = DP[152];
    X[8] = DP[197];
    X[9] = DP[200];
}

// Steady state: every state derivative but the shaft angle's is zero, with the derivatives held
// as auxiliaries; then the compressor design values and the first map copies.
void steadyStateAndFirstMapCopies(const GasBody& b) {
    double* W = b.W;
    double* F = b.F;
    const double* DP = b.DP;
    F[8] = 0.0;
    W[433] = 0.0;
    W[427] = 0.0;
    F[2] = 0.0;
    W[434] = 0.0;
    F[3] = 0.0;
    W[435] = 0.0;
    F[4] = 0.0;
    W[436] = 0.0;
    F[5] = 0.0;
    W[437] = 0.0;
    F[6] = 0.0;
    F[7] = 0.0;
    W[420] = 0.0;
    F[1] = 0.0;
    W[416] = 0.0;
    F[0] = 0.0;
    F[9] = 0.0;
    for (int i = 410; i <= 414; ++i) W[i] = 0.0;
    W[55] = DP[183];
    W[100] = DP[185];
    for (int k = 0; k < 24; ++k) {
        W[537 + k] = DP[27 + k];
        W[101 + k] = W[537 + k];
    }
    for (int k = 0; k < 24; ++k) {
        W[561 + k] = DP[3 + k];
        W[125 + k] = W[561 + k];
    }
    for (int k = 0; k < 14; ++k) {
        W[585 + k] = DP[51 + k];
        W[149 + k] = W[585 + k];
    }
    W[599] = DP[65];
}
}  // namespace

void equationChunk3(const GasBody& b) {
    if (!chunkGuard(b)) return;
    // The head's parameters, lambda 0 section goes on.
    if (b.R->sectionActive != 0) chamberAndPressureDropParameters(b);
    if (initialLambdaZeroGate(b)) {
        for (int slot : {kValveTableSlot, kCompressorFlowMapSlot, kTurbineFlowMapSlot}) buildTableObject(b, slot);
    }
    if (parametersGate(b)) fuelAndAirSourceParameters(b);
    if (initialLambdaZeroGate(b)) buildTableObject(b, kCompressorEfficiencyMapSlot);
    if (parametersGate(b) && !compressorInletParameters(b)) {
        handBackErrorCode(b);
        return;
    }
    if (initialLambdaZeroGate(b)) {
        for (int slot : {kCompressorPressureMapSlot, kTurbineEfficiencyMapSlot}) buildTableObject(b, slot);
    }
    if (parametersGate(b)) boundaryParameters(b);
    parametersLambdaZeroGate(b);

    // Start values of the initialisation.
    if (initialGate(b)) constantStartValues(b);
    initialGate(b);
    initialLambdaNotPositiveGate(b);
    if (firstInitialPassLambdaNotPositiveGate(b)) parameterStartValues(b);
    if (initialGate(b) && b.R->homotopyActive == 0) saveRestoreGuessesFrom(b, 1);
    // The first left-limit store runs in every pass; it stores only during the initialisation call.
    b.R->sectionActive = 1;
    storeLeftLimits(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                    b.stringValues, b.R, 0, 0);
    initialGate(b);
    // The first-initial-pass section, continued by equationChunk4.
    if (firstInitialPassGate(b)) steadyStateAndFirstMapCopies(b);
    handBackErrorCode(b);
}

}  // namespace gas_turbine
