// The second equation chunk of the noise model: the machine constants that complete the
// parameter section, the start values of the network and the states, the start-guess store and
// the first left-limit store, and the seeding of the noise generator with its first draw.
#include <initializer_list>

#include <math.h>

#include "array_helpers.h"
#include "messages.h"
#include "model_contract.h"
#include "modelica_random.h"
#include "noise_functions.h"
#include "noise_model.h"
#include "real_array.h"
#include "start_values.h"
#include "thread_context.h"

namespace noise_model {
namespace {
// The start values shared with the model without noise: the network two places higher in W, the
// load's data 22 and its values 20, the machine 46.
constexpr StartPlaces kStartPlaces = {2, 22, 20, 46};

// ------------------------------------------------------------------------------------------
// Start values
// ------------------------------------------------------------------------------------------
// A bus voltage from magnitude and angle in degrees into (re, im), with the copies of both.
void busVoltage(double* W, int re, int magnitude, int angle, int magnitudeCopy) {
    W[re] = W[magnitude] * cos(radians(W[angle]));
    W[re + 1] = W[magnitude] * sin(radians(W[angle]));
    W[magnitudeCopy] = W[magnitude];
    W[magnitudeCopy + 1] = W[angle];
}

void startValues(const NoiseBody& b) {
    double* W = b.W;
    double* X = b.X;
    const double* DP = b.DP;
    W[7] = DP[6] * cos(radians(W[2]));
    W[8] = DP[6] * sin(radians(W[2]));
    W[11] = DP[6];
    W[12] = W[2];
    busVoltage(W, 17, 13, 14, 21);
    busVoltage(W, 29, 23, 24, 33);
    W[35] = -W[315];
    W[36] = -W[316];
    W[63] = W[80] * cos(radians(W[81]));
    W[64] = W[80] * sin(radians(W[81]));
    W[86] = W[80];
    W[87] = W[81];
    W[90] = W[106] * cos(radians(W[107]));
    W[91] = W[106] * sin(radians(W[107]));
    W[112] = W[106];
    W[113] = W[107];
    W[132] = W[148] * cos(radians(W[149]));
    W[133] = W[148] * sin(radians(W[149]));
    W[134] = -W[229];
    W[135] = -W[230];
    W[156] = W[148];
    W[157] = W[149];
    sharedStartValues(kStartPlaces, W);
    X[0] = W[184];
    X[1] = W[189];
    X[2] = W[256];
    X[3] = W[267];
    X[5] = W[347];
    X[6] = W[364];
    X[7] = W[363];
    X[8] = W[365];
    X[9] = W[366];
    b.Y[1] = W[317];
}

// ------------------------------------------------------------------------------------------
// Seeding and the generator calls
// ------------------------------------------------------------------------------------------
constexpr char kAutomaticSeedCall[] = "Modelica.Math.Random.Utilities.automaticGlobalSeed()";
constexpr char kInitializeImpureCall[] = "Modelica.Math.Random.Utilities.initializeImpureRandom(globalSeed.seed)";
constexpr char kImpureIntegerCall[] =
    "Modelica.Math.Random.Utilities.impureRandomInteger(globalSeed.id_impure, 1, 268435456)";
constexpr char kInitialStateCall[] =
    "Modelica.Math.Random.Generators.Xorshift128plus.initialState(sineNoiseInjection.noise_gen.localSeed, "
    "sineNoiseInjection.noise_gen.actualGlobalSeed)";
constexpr char kRandomCall[] =
    "Modelica.Math.Random.Generators.Xorshift128plus.random(sineNoiseInjection.noise_gen.state_.start)";
constexpr char kErfInvCall[] = "Modelica.Math.Special.erfInv(2*sineNoiseInjection.noise_gen.r_raw-1)";

// The seeds and the switches. Runs as one session on the impure generator, so that no other
// instance reseeds or draws between the reseed and the draw of the local seed.
void seed(void* argument) {
    const NoiseBody& b = *static_cast<const NoiseBody*>(argument);
    double* W = b.W;
    const double* DP = b.DP;
    if (DP[3] != 0.0) {
        beginFunctionCall(kAutomaticSeedCall);
        W[0] = Modelica_Math_Random_Utilities_automaticGlobalSeed();
        endFunctionCall();
    } else {
        W[0] = DP[4];
    }
    W[193] = DP[65] != 0.0 ? W[0] : 0.0;
    W[194] = DP[63] != 0.0 && DP[2] != 0.0 ? 1.0 : 0.0;
    W[258] = fabs(DP[90]) < 1e-15 ? 1.0 : 0.0;
    W[268] = fabs(DP[97]) < 1e-15 ? 1.0 : 0.0;
    beginFunctionCall(kInitializeImpureCall);
    W[1] = Modelica_Math_Random_Utilities_initializeImpureRandom(IntegerTruncate(W[0]));
    endFunctionCall();
    if (DP[66] != 0.0) {
        beginFunctionCall(kImpureIntegerCall);
        W[192] = Modelica_Math_Random_Utilities_impureRandomInteger(IntegerTruncate(W[1]), 1, 268435456);
        endFunctionCall();
    } else {
        W[192] = DP[67];
    }
}

void startAtInitialCall(const NoiseBody& b) {
    double* F = b.F;
    b.Y[0] = 0.0;
    for (int i : {0, 1, 5, 6, 7, 8, 9}) F[i] = 0.0;
    b.X[4] = 0.0;
    parameterBoundValues(b, false);
    machineConstants(b);
    NoiseBody argument = b;
    ImpureRandomSession(seed, &argument);
}

// Slots 3..6 := the generator's start state for the two seeds.
void generatorStartState(const NoiseBody& b) {
    double* slots = b.R->modelData.noiseSlots;
    beginFunctionCall(kInitialStateCall);
    const IntegerArray state =
        Modelica_Math_Random_Generators_Xorshift128plus_initialState(IntegerTruncate(b.W[192]), IntegerTruncate(b.W[193]));
    RealAssign(RealArrayView(slots + 2, 1, 4), RealFromInteger(state));
    endFunctionCall();
}

// The first draw from the start state (the state is not kept) and its normal value.
void firstDraw(const NoiseBody& b) {
    double* W = b.W;
    beginFunctionCall(kRandomCall);
    const RandomResult draw =
        Modelica_Math_Random_Generators_Xorshift128plus_random(IntegerFromRealData(b.R->modelData.noiseSlots + 2, 1, 4));
    W[200] = draw.result;
    endFunctionCall();
    beginFunctionCall(kErfInvCall);
    const double e = Modelica_Math_Special_erfInv(2 * W[200] - 1);
    endFunctionCall();
    W[199] = W[201] + 1.4142135623730951 * W[202] * e;
}
}  // namespace

void equationChunk2(const NoiseBody& b) {
    InstanceData* R = b.R;
    double* W = b.W;
    double* slots = R->modelData.noiseSlots;
    if (chunkGuard(b)) {
        // The rest of the parameter section.
        if (R->sectionActive != 0) machineConstants(b);
        // The load's power and current factors at 1, the q-axis flux term (W[327]) and the speed
        // output at 0.
        if (initialTest(b)) {
            *b.levelDone = 0;
            W[237] = 1.0;
            W[238] = 1.0;
            W[327] = 0.0;
            b.Y[0] = 0.0;
        }
        // Initial sections with nothing to compute here.
        if (initialTest(b)) *b.levelDone = 0;
        if (initialLambdaNotPositiveTest(b)) *b.levelDone = 0;
        // The start values.
        if (startLambdaNotPositiveTest(b)) {
            *b.levelDone = 0;
            startValues(b);
        }
        // The guess snapshot, outside the global homotopy; then the first left-limit store.
        if (initialTest(b)) {
            *b.levelDone = 0;
            if (R->homotopyActive == 0) saveRestoreGuessesFrom(b, 1);
        }
        R->sectionActive = 1;
        storeLeftLimits(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                        b.stringValues, R, 0, 0);
        // The noise slots from the noise values.
        if (initialLambdaZeroTest(b)) {
            *b.levelDone = 0;
            slots[0] = W[199];
            slots[1] = W[200];
            for (int k = 0; k < 4; ++k) slots[2 + k] = W[195 + k];
        }
        // An initial section with nothing to compute here.
        if (initialTest(b)) *b.levelDone = 0;
        // At the start: parameter-bound values, machine constants and the seeds.
        if (startTest(b)) {
            *b.levelDone = 0;
            startAtInitialCall(b);
        }
        // The generator's start state.
        if (initialLambdaZeroTest(b)) {
            *b.levelDone = 0;
            generatorStartState(b);
        }
        // The first draw and its normal value.
        if (startTest(b)) {
            *b.levelDone = 0;
            firstDraw(b);
        }
        // The noise value and the draw into the first two slots.
        if (initialLambdaZeroTest(b)) {
            *b.levelDone = 0;
            slots[0] = W[199];
            slots[1] = W[200];
        }
        // The states of the infinite-bus source and the rotor angle from their start values.
        if (startTest(b)) {
            *b.levelDone = 0;
            b.X[0] = W[184];
            b.X[1] = W[189];
            b.X[5] = W[347];
        }
    }
    if (R->errorCode != 0) *b.QiErr = R->errorCode;
}
}  // namespace noise_model
