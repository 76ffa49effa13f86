// The frame of the gas-turbine equation body: the section gates, the chunk guard, the error-code
// hand-over, the chunk caller and the last chunk (the last auxiliaries of level 3 and the tail
// that stores the left limits after every pass).
#include "gas_conventions.h"
#include "gas_init_b.h"
#include "gas_levels.h"
#include "gas_media_functions.h"
#include "gas_sections.h"
#include "thread_context.h"

namespace gas_turbine {
namespace {
// Demand value at which levelGate opens every level whatever it has done, and the only demand at
// which storeLeftLimitsFrom can raise its flag.
constexpr int kDemandIndicators = 4;
// chunkGuard lets the chunks run when QiErr is 0 or this value; any other nonzero code stops them.
constexpr int kQiErrTerminated = -999;
constexpr int kStoreModeAlways = 1;

// Records in sectionActive whether the section is open; equationChunk7 reads it later to decide
// whether to run lastAuxiliaries. Returning open lets a gate sit directly in an if.
bool setSection(const GasBody& b, bool open) {
    b.R->sectionActive = open ? 1 : 0;
    return open;
}

// The initial condition without the lambda tests; initialCall = 1 marks the pass as one that
// ran initial equations, whatever the phase.
bool initialCondition(const GasBody& b) {
    InstanceData* R = b.R;
    // A restart request overrides initialCall and leaves eventDetected untouched.
    if (R->restartRequest != 0) return R->modelPhase < 3;
    // eventDetected is set before the phase test, so an initial call in phase 3 or later still
    // marks the event although the gate stays shut.
    if (R->initialCall == 1) R->eventDetected = 1;
    return R->initialCall == 1 && R->modelPhase < 3;
}

// The first-initial-pass condition; its side effects belong to the open gate.
bool firstPassCondition(const GasBody& b) {
    const InstanceData* R = b.R;
    // Only restart request 2 opens; any other nonzero request closes, without looking at
    // intInfo[10].
    if (R->restartRequest != 0) return R->restartRequest == 2;
    return R->initialCall == 1 && b.intInfo[10] == 0;
}

bool openInitial(const GasBody& b, bool open) {
    // Resetting levelDone to 0 makes every level pending again, so each later levelGate with
    // demand >= k reopens.
    if (open) *b.levelDone = 0;
    return setSection(b, open);
}

bool openFirstPass(const GasBody& b, bool open) {
    if (open) {
        *b.levelDone = 0;
        // Unlike the open condition, this tests initialCall itself, so a pass opened by restart
        // request 2 alone does not mark an event.
        if (b.R->initialCall == 1 && b.intInfo[10] == 0) b.R->eventDetected = 1;
    }
    return setSection(b, open);
}

// homotopyActive = 0 or homotopyLambda = 0 (exact; a NaN lambda closes).
bool lambdaZero(const InstanceData* R) { return R->homotopyActive == 0 || R->homotopyLambda == 0.0; }
// homotopyActive = 0 or homotopyLambda <= 0 (a NaN lambda closes).
bool lambdaNotPositive(const InstanceData* R) { return R->homotopyActive == 0 || R->homotopyLambda <= 0.0; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Gates
// ---------------------------------------------------------------------------------------------

bool initialGate(const GasBody& b) { return openInitial(b, initialCondition(b)); }

bool initialLambdaZeroGate(const GasBody& b) {
    // initialCondition runs first and unconditionally, so its eventDetected side effect happens
    // even when the lambda test then closes the gate.
    const bool initial = initialCondition(b);
    return openInitial(b, initial && lambdaZero(b.R));
}

bool initialLambdaNotPositiveGate(const GasBody& b) {
    const bool initial = initialCondition(b);
    return openInitial(b, initial && lambdaNotPositive(b.R));
}

bool firstInitialPassGate(const GasBody& b) { return openFirstPass(b, firstPassCondition(b)); }

bool firstInitialPassLambdaNotPositiveGate(const GasBody& b) {
    // Short-circuit order: the lambda and phase tests run only after the first-pass condition
    // holds; the phase limit is added here because firstPassCondition has none.
    return openFirstPass(b, firstPassCondition(b) && lambdaNotPositive(b.R) && b.R->modelPhase < 3);
}

bool endOfInitialisationGate(const GasBody& b) {
    InstanceData* R = b.R;
    // Same restart rule as firstPassCondition, but with no intInfo[10] test and no phase limit.
    const bool open = R->restartRequest != 0 ? R->restartRequest == 2 : R->initialCall == 1;
    if (open) {
        *b.levelDone = 0;
        if (R->initialCall == 1) R->eventDetected = 1;
    }
    return setSection(b, open);
}

bool parametersGate(const GasBody& b) { return setSection(b, b.R->parameterChanged != 0); }

bool parametersLambdaZeroGate(const GasBody& b) { return setSection(b, b.R->parameterChanged != 0 && lambdaZero(b.R)); }

// Example: demand 3, levelDone 1, k 2 opens and sets levelDone to 2; a second call with k 2 then
// closes unless iterationActive is set or demand is 4.
bool levelGate(const GasBody& b, int k) {
    const InstanceData* R = b.R;
    const int demand = *b.demand;
    const bool open = ((demand >= k && *b.levelDone < k) || R->iterationActive != 0 || demand == kDemandIndicators) &&
                      R->modelPhase != -1;
    // When the gate was opened by iterationActive or the indicator demand, levelDone can drop to k
    // from a higher value.
    if (open) *b.levelDone = k;
    return setSection(b, open);
}

bool alwaysGate(const GasBody& b) { return setSection(b, true); }

// Each chunk re-checks this itself, so a chunk that raises an error or a reiterate request stops
// the later ones.
bool chunkGuard(const GasBody& b) {
    return b.R->reiterateRequest == 0 && (*b.QiErr == 0 || *b.QiErr == kQiErrTerminated);
}

void handBackErrorCode(const GasBody& b) {
    // A zero errorCode leaves QiErr as it was, so an earlier code is never cleared here.
    if (b.R->errorCode != 0) *b.QiErr = b.R->errorCode;
}

void storeLeftLimitsFrom(const GasBody& b, int mode) {
    // The flag is 1 only with inline integration on, intInfo[4] nonzero and the indicator demand;
    // otherwise 0.
    const int flag = b.R->inlineIntegration != 0 && b.intInfo[4] != 0 && *b.demand == kDemandIndicators ? 1 : 0;
    storeLeftLimits(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo, b.stringValues,
                    b.R, mode, flag);
}

void saveRestoreGuessesFrom(const GasBody& b, int mode) {
    // Mode 1 stores the start guesses; mode 0 restores or stores the last accepted homotopy point,
    // depending on homotopyStepReduced.
    saveRestoreGuesses(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                       b.stringValues, b.R, mode);
}

// ---------------------------------------------------------------------------------------------
// Chunk caller
// ---------------------------------------------------------------------------------------------

void modelEquationChunks(const GasBody& b) {
    // The guard is checked once on entry; the chunks run in the fixed order 2 to 7, and the error
    // code is handed back even when none ran.
    if (chunkGuard(b)) {
        equationChunk2(b);
        equationChunk3(b);
        equationChunk4(b);
        equationChunk5(b);
        equationChunk6(b);
        equationChunk7(b);
    }
    handBackErrorCode(b);
}

// ---------------------------------------------------------------------------------------------
// Chunk 7: the last auxiliaries of level 3
// ---------------------------------------------------------------------------------------------
namespace {
// Call texts given to framedStateCall with each molar-mass evaluation; they spell out the medium
// call and its arguments by name.
constexpr char kAirMolarMassCompressorOutlet[] =
    "ThermoPower.Media.Air.molarMass_Unique1(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.gasTurbine.compressor.pout, \n"
    "T = gtDyns.gasTurbine.PressDrop2.gas.T, \n"
    "X = {gtDyns.AirSource.Xnom[1], gtDyns.AirSource.Xnom[2], gtDyns.AirSource.Xnom[3], gtDyns.AirSource.Xnom[4]}\n"
    "))";
constexpr char kAirMolarMassChamberInlet[] =
    "ThermoPower.Media.Air.molarMass_Unique1(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.gasTurbine.CombustionChamber1.fluegas.p, \n"
    "T = gtDyns.gasTurbine.stateInletCC.T, \n"
    "X = {gtDyns.AirSource.Xnom[1], gtDyns.AirSource.Xnom[2], gtDyns.AirSource.Xnom[3], gtDyns.AirSource.Xnom[4]}\n"
    "))";
constexpr char kFlueGasMolarMassChamberOutlet[] =
    "ThermoPower.Media.FlueGas.molarMass_Unique7(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.gasTurbine.CombustionChamber1.fluegas.p, \n"
    "T = gtDyns.gasTurbine.stateOutletCC.T, \n"
    "X = {gtDyns.SensT1.gas.X[1], gtDyns.SensT1.gas.X[2], gtDyns.SensT1.gas.X[3], gtDyns.SensT1.gas.X[4], "
    "gtDyns.SensT1.gas.X[5]}\n"
    "))";
constexpr char kFlueGasMolarMassSink[] =
    "ThermoPower.Media.FlueGas.molarMass_Unique7(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.FlueGasesSink.p0, \n"
    "T = gtDyns.SensT1.T, \n"
    "X = {gtDyns.SensT1.gas.X[1], gtDyns.SensT1.gas.X[2], gtDyns.SensT1.gas.X[3], gtDyns.SensT1.gas.X[4], "
    "gtDyns.SensT1.gas.X[5]}\n"
    "))";
constexpr char kNaturalGasMolarMassFuel[] =
    "ThermoPower.Media.NaturalGas.molarMass_Unique46(\n"
    "Modelica.Media.IdealGases.Common.MixtureGasNasa.ThermodynamicState(\n"
    "p = gtDyns.gasTurbine.CombustionChamber1.fluegas.p, \n"
    "T = gtDyns.FuelSource.T, \n"
    "X = {gtDyns.FuelSource.Xnom[1], gtDyns.FuelSource.Xnom[2], gtDyns.FuelSource.Xnom[3]}\n"
    "))";

constexpr char kChamberPressure[] = "gtDyns.gasTurbine.CombustionChamber1.fluegas.p";

void lastAuxiliaries(const GasBody& b) {
    double* W = b.W;
    const double* X = b.X;
    double* DP = b.DP;
    // Air molar mass at the compressor outlet pressure W[90] and temperature W[477], with the four
    // mass fractions from DP[117].
    W[484] = framedStateCall(ThermoPower_Media_Air_molarMass_Unique1, kAirMolarMassCompressorOutlet, W[90], W[477],
                              &DP[117], 4);
    // Kelvin to Celsius: 300 K gives 26.85.
    W[487] = W[477] - 273.15;
    // Pa to bar: 100000 Pa gives 1.0.
    W[488] = 1e-5 * W[90];
    W[495] = W[90] - X[0];
    // Density p / (R T); SafeDivide receives the texts that name the numerator and the divisor.
    W[507] = SafeDivide(X[0], kChamberPressure, W[513] * W[519],
                        "gtDyns.gasTurbine.stateInletCC.gas.R*gtDyns.gasTurbine.stateInletCC.T");
    // Subtracts R T, which equals p / rho for the ideal gas just evaluated.
    W[512] = W[88] - W[513] * W[519];
    W[514] =
        framedStateCall(ThermoPower_Media_Air_molarMass_Unique1, kAirMolarMassChamberInlet, X[0], W[519], &DP[117], 4);
    W[517] = W[519] - 273.15;
    W[518] = 1e-5 * X[0];
    // Gas constant of the chamber-outlet flue gas from the five mass fractions at W[522].
    W[528] = flueGasConstant(&W[522]);
    W[521] = SafeDivide(X[0], kChamberPressure, W[528] * W[534],
                        "gtDyns.gasTurbine.stateOutletCC.gas.R*gtDyns.gasTurbine.stateOutletCC.T");
    W[527] = W[440] - W[528] * W[534];
    // The composition is the sensor's, W[652..656], the same slots the guess store keeps.
    W[529] = framedStateCall(ThermoPower_Media_FlueGas_molarMass_Unique7, kFlueGasMolarMassChamberOutlet, X[0], W[534],
                              &W[652], 5);
    W[532] = W[534] - 273.15;
    W[533] = 1e-5 * X[0];
    W[658] = flueGasConstant(&W[652]);
    // Sink state: pressure DP[121] and temperature W[665].
    W[651] = SafeDivide(DP[121], "gtDyns.FlueGasesSink.p0", W[658] * W[665], "gtDyns.SensT1.gas.R*gtDyns.SensT1.T");
    W[657] = W[52] - W[658] * W[665];
    W[659] = framedStateCall(ThermoPower_Media_FlueGas_molarMass_Unique7, kFlueGasMolarMassSink, DP[121], W[665],
                              &W[652], 5);
    W[662] = W[665] - 273.15;
    // Fuel density at chamber pressure, with the fuel gas constant W[674] and the source
    // temperature DP[202].
    W[669] = SafeDivide(X[0], kChamberPressure, W[674] * DP[202], "gtDyns.FuelSource.gas.R*gtDyns.FuelSource.T");
    W[675] = framedStateCall(ThermoPower_Media_NaturalGas_molarMass_Unique46, kNaturalGasMolarMassFuel, X[0], DP[202],
                              &DP[203], 3);
    W[679] = 1e-5 * X[0];
}
}  // namespace

void equationChunk7(const GasBody& b) {
    if (!chunkGuard(b)) return;
    // sectionActive is whatever the last gate before this chunk left, so the auxiliaries run only
    // when that gate opened.
    if (b.R->sectionActive != 0) lastAuxiliaries(b);
    // The tail, after every pass.
    alwaysGate(b);
    storeLeftLimitsFrom(b, kStoreModeAlways);
    // Resets the call stack after storing the left limits, then hands back any error code.
    ResetCallStack();
    handBackErrorCode(b);
}

}  // namespace gas_turbine
