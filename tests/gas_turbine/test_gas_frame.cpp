// The frame of the gas-turbine equation body: the section gates with their side effects, the
// chunk guard, the error-code hand-over and the last chunk (last auxiliaries and the tail).
#include <math.h>

#include "gas_frame_fixture.h"
#include "runtime_trap.h"

namespace {
using namespace gas_turbine;

// One enumerator per section gate, so each table row below can name the gate it drives.
enum class Gate {
    initial,
    initialLambdaZero,
    initialLambdaNotPositive,
    firstPass,
    firstPassLambdaNotPositive,
    endOfInitialisation,
    parameters,
    parametersLambdaZero
};

// Dispatches to the gate under test; the final return is reached only for a value outside the
// enumerators.
bool runGate(Gate gate, const GasBody& b) {
    switch (gate) {
        case Gate::initial:
            return initialGate(b);
        case Gate::initialLambdaZero:
            return initialLambdaZeroGate(b);
        case Gate::initialLambdaNotPositive:
            return initialLambdaNotPositiveGate(b);
        case Gate::firstPass:
            return firstInitialPassGate(b);
        case Gate::firstPassLambdaNotPositive:
            return firstInitialPassLambdaNotPositiveGate(b);
        case Gate::endOfInitialisation:
            return endOfInitialisationGate(b);
        case Gate::parameters:
            return parametersGate(b);
        case Gate::parametersLambdaZero:
            return parametersLambdaZeroGate(b);
    }
    return false;
}

// One row: the record fields set before the call, whether the gate must open, and the value of
// eventDetected afterwards, which marks that the initial equations ran. alternativeInit is written
// to restartRequest.
struct GateCase {
    const char* name;
    Gate gate;
    int alternativeInit;  // restartRequest
    int initialCall;
    int phase;
    int intInfo10;
    int homotopyActive;
    double lambda;
    int parametersChanged;
    bool open;
    int initialEquationsRun;  // eventDetected afterwards (starts at 0)
};

// Read from the rows: phase 3 closes the initial gate but still marks the pass, and a non-zero
// restartRequest opens it in phase 2 without marking. A NaN lambda closes both lambda gates, since
// every comparison with NaN is false. An inactive homotopy makes the lambda-zero gate ignore
// lambda. The parameter gates follow parameterChanged, not initialCall.
const GateCase kGateCases[] = {
    {"initial: initialisation call", Gate::initial, 0, 1, 0, 0, 0, 1.0, 0, true, 1},
    {"initial: phase 3 closes but the pass is marked", Gate::initial, 0, 1, 3, 0, 0, 1.0, 0, false, 1},
    {"initial: alternative mode opens without marking", Gate::initial, 1, 1, 2, 0, 0, 1.0, 0, true, 0},
    {"initial: alternative mode, phase 3", Gate::initial, 2, 0, 3, 0, 0, 1.0, 0, false, 0},
    {"initial: no initialisation", Gate::initial, 0, 0, 0, 0, 0, 1.0, 1, false, 0},
    {"lambda 0: homotopy at 0", Gate::initialLambdaZero, 0, 1, 0, 0, 1, 0.0, 0, true, 1},
    {"lambda 0: homotopy step closes", Gate::initialLambdaZero, 0, 1, 0, 0, 1, 0.5, 0, false, 1},
    {"lambda 0: NaN lambda closes", Gate::initialLambdaZero, 0, 1, 0, 0, 1, NAN, 0, false, 1},
    {"lambda 0: inactive homotopy ignores lambda", Gate::initialLambdaZero, 0, 1, 0, 0, 0, 0.5, 0, true, 1},
    {"lambda <= 0: negative lambda", Gate::initialLambdaNotPositive, 0, 1, 0, 0, 1, -0.5, 0, true, 1},
    {"lambda <= 0: NaN lambda closes", Gate::initialLambdaNotPositive, 0, 1, 0, 0, 1, NAN, 0, false, 1},
    {"first pass: initialisation call", Gate::firstPass, 0, 1, 5, 0, 0, 1.0, 0, true, 1},
    {"first pass: intInfo[10] closes", Gate::firstPass, 0, 1, 0, 1, 0, 1.0, 0, false, 0},
    {"first pass: alternative mode 2", Gate::firstPass, 2, 0, 0, 0, 0, 1.0, 0, true, 0},
    {"first pass: alternative mode 1 closes", Gate::firstPass, 1, 1, 0, 0, 0, 1.0, 0, false, 0},
    {"first pass <= 0: phase 3 closes", Gate::firstPassLambdaNotPositive, 0, 1, 3, 0, 0, 1.0, 0, false, 0},
    {"first pass <= 0: homotopy step closes", Gate::firstPassLambdaNotPositive, 0, 1, 0, 0, 1, 0.25, 0, false, 0},
    {"first pass <= 0: homotopy at 0", Gate::firstPassLambdaNotPositive, 0, 1, 0, 0, 1, 0.0, 0, true, 1},
    {"end of initialisation: any phase", Gate::endOfInitialisation, 0, 1, 4, 1, 0, 1.0, 0, true, 1},
    {"end of initialisation: alternative 1 closes", Gate::endOfInitialisation, 1, 0, 0, 0, 0, 1.0, 0, false, 0},
    {"parameters: changed", Gate::parameters, 0, 0, 0, 0, 1, 0.5, 1, true, 0},
    {"parameters: unchanged", Gate::parameters, 0, 1, 0, 0, 0, 1.0, 0, false, 0},
    {"parameters lambda 0: homotopy step closes", Gate::parametersLambdaZero, 0, 0, 0, 0, 1, 0.5, 1, false, 0},
    {"parameters lambda 0: homotopy at 0", Gate::parametersLambdaZero, 0, 0, 0, 0, 1, 0.0, 1, true, 0},
};

using GasFrame = GasFrameTest;

TEST_F(GasFrame, GatesOpenAsTheirConditionsSayAndMarkInitialPasses) {
    for (const GateCase& c : kGateCases) {
        SCOPED_TRACE(c.name);
        R->restartRequest = c.alternativeInit;
        R->initialCall = c.initialCall;
        R->modelPhase = c.phase;
        intInfo[10] = c.intInfo10;
        R->homotopyActive = c.homotopyActive;
        R->homotopyLambda = c.lambda;
        R->parameterChanged = c.parametersChanged;
        R->eventDetected = 0;
        // sectionActive is preset to the opposite of the expected result, so the check after the
        // call proves the gate wrote it.
        R->sectionActive = c.open ? 0 : 1;
        // levelDone starts at 2, so an open initial gate's reset to 0 shows, while a parameter
        // gate must leave the 2.
        levelDone = 2;
        EXPECT_EQ(runGate(c.gate, b), c.open);
        EXPECT_EQ(R->sectionActive, c.open ? 1 : 0);
        EXPECT_EQ(R->eventDetected, c.initialEquationsRun);
        // Initial gates reset levelDone when open; parameter gates never touch it.
        const bool initialKind = c.gate != Gate::parameters && c.gate != Gate::parametersLambdaZero;
        EXPECT_EQ(levelDone, c.open && initialKind ? 0 : 2);
    }
}

struct LevelCase {
    int k;
    int demand;
    int levelDone;
    int iterationActive;
    int phase;
    bool open;
};

TEST_F(GasFrame, LevelGatesFollowDemandAndLevelDone) {
    // Read from the rows: level k opens when it lies above levelDone and within the demand, when
    // demand is 4, or during event iteration; phase −1 closes every level. For example, k 2 at
    // demand 2 with 1 done opens, while k 3 at demand 2 stays closed.
    const LevelCase cases[] = {
        {1, 1, 0, 0, 0, true},  {1, 1, 1, 0, 0, false},                          // demand 1 after level 1: nothing
        {2, 2, 1, 0, 0, true},  {1, 2, 2, 0, 0, false},  {3, 4, 3, 0, 0, true},  // demand 4 recomputes
        {2, 1, 3, 1, 0, true},                                                   // event iteration recomputes
        {3, 2, 0, 0, 0, false}, {1, 4, 0, 1, -1, false},                         // phase -1 closes every level
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " demand " << c.demand << " done " << c.levelDone);
        demand = c.demand;
        levelDone = c.levelDone;
        R->iterationActive = c.iterationActive;
        R->modelPhase = c.phase;
        EXPECT_EQ(levelGate(b, c.k), c.open);
        EXPECT_EQ(R->sectionActive, c.open ? 1 : 0);
        // An open level gate records k as the level done; a closed one leaves levelDone unchanged.
        EXPECT_EQ(levelDone, c.open ? c.k : c.levelDone);
    }
}

TEST_F(GasFrame, ChunkGuardLetsOnlyZeroAndTerminationThrough) {
    const struct {
        int reiterate;
        int qiErr;
        bool runs;
    } cases[] = {{0, 0, true}, {0, -999, true}, {0, 1, false}, {0, -996, false}, {0, -997, false}, {1, 0, false}};
    for (const auto& c : cases) {
        R->reiterateRequest = c.reiterate;
        QiErr = c.qiErr;
        EXPECT_EQ(chunkGuard(b), c.runs) << c.reiterate << " " << c.qiErr;
    }
}

TEST_F(GasFrame, ErrorCodeReachesQiErrOnlyWhenSet) {
    QiErr = -999;
    R->errorCode = 0;
    // The record's error code reaches QiErr only when it is non-zero, so the −999 survives a zero
    // code and is overwritten by −996.
    handBackErrorCode(b);
    EXPECT_EQ(QiErr, -999);
    R->errorCode = -996;
    handBackErrorCode(b);
    EXPECT_EQ(QiErr, -996);
}

TEST_F(GasFrame, ChunkCallerRunsNothingBehindAFailedGuardButHandsTheCodeBack) {
    // QiErr 1 fails every chunk guard, yet the caller still hands back −997. W[487], which chunk 7
    // would derive from W[477], stays 0.
    QiErr = 1;
    R->errorCode = -997;
    R->sectionActive = 1;
    W[477] = 600.0;
    modelEquationChunks(b);
    EXPECT_EQ(QiErr, -997);
    EXPECT_EQ(W[487], 0.0);  // chunk 7 did not run
}

// ---------------------------------------------------------------------------------------------
// Chunk 7
// ---------------------------------------------------------------------------------------------

// A consistent operating point for the last auxiliaries.
void fillOperatingPoint(std::vector<double>& X, std::vector<double>& W, std::vector<double>& DP) {
    // Each expected auxiliary in the test below is a closed-form expression of these values. The
    // flue fractions go to both W[522..526] and W[652..656], the air fractions to DP[117..120],
    // and the fuel fractions to DP[203..205].
    X[0] = 811000.0;
    W[90] = 820000.0;
    W[477] = 600.0;
    W[513] = 287.0;
    W[519] = 650.0;
    W[88] = 3.0e5;
    const double flue[5] = {0.12, 0.01, 0.05, 0.06, 0.76};
    for (int i = 0; i < 5; ++i) W[522 + i] = W[652 + i] = flue[i];
    W[534] = 1370.0;
    W[440] = 1.2e6;
    W[665] = 800.0;
    W[52] = 5e5;
    W[674] = 500.0;
    DP[121] = 101325.0;
    DP[202] = 300.0;
    const double air[4] = {0.23, 0.015, 0.005, 0.75};
    for (int i = 0; i < 4; ++i) DP[117 + i] = air[i];
    const double fuel[3] = {0.02, 0.012, 0.968};
    for (int i = 0; i < 3; ++i) DP[203 + i] = fuel[i];
}

// Molar mass of a mixture from its mass fractions, 1 / Σ xᵢ/MMᵢ, with the species' molar masses in
// the same order as the fractions.
double inverseSum(const double* x, const double* mm, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += x[i] / mm[i];
    return 1.0 / s;
}

TEST_F(GasFrame, LastAuxiliariesFollowTheLevelThreeSection) {
    fillOperatingPoint(X, W, DP);
    R->sectionActive = 1;
    equationChunk7(b);
    EXPECT_EQ(QiErr, 0);
    // 600 K expressed in degrees Celsius.
    EXPECT_EQ(W[487], 600.0 - 273.15);
    EXPECT_EQ(W[495], 820000.0 - 811000.0);
    EXPECT_EQ(W[507], 811000.0 / (287.0 * 650.0));
    // Gas constant of the flue gas, as the fraction-weighted sum of the species' gas constants in
    // the order O2, Ar, H2O, CO2, N2, the same order as flueMM below.
    const double R528 = 259.8369938872708 * 0.12 + 208.1323720837088 * 0.01 + 461.5233290850878 * 0.05 +
                        188.9244822140674 * 0.06 + 296.8033869505308 * 0.76;
    EXPECT_EQ(W[528], R528);
    EXPECT_EQ(W[658], R528);
    // The densities are p / (R·T): the chamber pressure X[0] at 1370 K, and the sink pressure
    // DP[121] at 800 K.
    EXPECT_EQ(W[521], 811000.0 / (R528 * 1370.0));
    EXPECT_EQ(W[651], 101325.0 / (R528 * 800.0));
    EXPECT_EQ(W[657], 5e5 - R528 * 800.0);
    EXPECT_EQ(W[669], 811000.0 / (500.0 * 300.0));
    EXPECT_EQ(W[679], 1e-5 * 811000.0);
    // Molar masses of the mixtures from the species' molar masses.
    const double airMM[4] = {0.0319988, 0.01801528, 0.039948, 0.0280134};
    const double flueMM[5] = {0.0319988, 0.039948, 0.01801528, 0.0440095, 0.0280134};
    const double fuelMM[3] = {0.0280134, 0.0440095, 0.01604246};
    // The mixtures' molar masses are compared within 1e-12, while their copies W[514] and W[659]
    // must equal the first values exactly.
    EXPECT_NEAR(W[484], inverseSum(&DP[117], airMM, 4), 1e-12);
    EXPECT_EQ(W[514], W[484]);
    EXPECT_NEAR(W[529], inverseSum(&W[652], flueMM, 5), 1e-12);
    EXPECT_EQ(W[659], W[529]);
    EXPECT_NEAR(W[675], inverseSum(&DP[203], fuelMM, 3), 1e-12);
    // The tail leaves the section flag set and the name stack empty.
    EXPECT_EQ(R->sectionActive, 1);
    EXPECT_EQ(GetThreadContext()->functionStack, nullptr);
}

TEST_F(GasFrame, ClosedLevelThreeLeavesAuxiliariesButTheTailStillStores) {
    fillOperatingPoint(X, W, DP);
    // With the level-three section closed, the auxiliaries keep 0, but the tail still runs: it
    // sets sectionActive back to 1 and stores W[456] in slot 0.
    R->sectionActive = 0;
    R->storedCount = 0;
    W[456] = 1234.5;
    equationChunk7(b);
    EXPECT_EQ(W[487], 0.0);
    EXPECT_EQ(W[528], 0.0);
    EXPECT_EQ(R->sectionActive, 1);
    EXPECT_EQ(R->storedValues[0], 1234.5);  // slot 0 of the left-limit store holds W[456]
}

TEST_F(GasFrame, FailedGuardSkipsEvenTheTail) {
    fillOperatingPoint(X, W, DP);
    R->sectionActive = 0;
    W[456] = 1234.5;
    R->storedValues[0] = 7.0;
    // QiErr 1 fails the guard, so even the tail is skipped: sectionActive, the stored value and
    // QiErr stay as they were.
    QiErr = 1;
    equationChunk7(b);
    EXPECT_EQ(R->sectionActive, 0);
    EXPECT_EQ(R->storedValues[0], 7.0);
    EXPECT_EQ(QiErr, 1);
}

TEST_F(GasFrame, ZeroDensityDivisorIsAModelErrorWithItsTexts) {
    fillOperatingPoint(X, W, DP);
    // W[513] is the gas constant in the density divisor; zero turns the division into a model
    // error, with errorCode 1 and the numerator and divisor texts in the log.
    W[513] = 0.0;
    R->sectionActive = 1;
    EXPECT_TRUE(raises([&] { equationChunk7(b); }));
    EXPECT_EQ(R->errorCode, 1);
    EXPECT_TRUE(
        logged("(gtDyns.gasTurbine.CombustionChamber1.fluegas.p) / "
                   "(gtDyns.gasTurbine.stateInletCC.gas.R*gtDyns.gasTurbine.stateInletCC.T)"));
}
}  // namespace
