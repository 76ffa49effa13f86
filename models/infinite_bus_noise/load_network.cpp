// The load, machine and network equations of the level sections.
//
// The load's characteristic changes when its voltage falls below 0.7 and below 0.5; the network
// solution depends on the two discrete values and they depend on the solution. The level-1
// section solves this mixed system by the shared fixed-point loop (load_mixed_system.h).
#include "load_network.h"


#include "load_mixed_system.h"
#include "messages.h"
#include "noise_model.h"
#include "shared_power_functions.h"

namespace load_network {
namespace {
// Work area: previous values of the loop variables and of the two crossings; intermediates of
// the machine equations.
constexpr int kPreviousLoopValues = 1407;
// The two crossings occupy 2797 and 2798, one per load relation, just below the first machine
// intermediate at 2799.
constexpr int kPreviousCrossings = 2797;
// The intermediates from here to 2805 are kept in the instance work area rather than in W; the
// saturation value at 2801 is used by both the q-axis and the d-axis equations.
constexpr int kFluxDifferenceQ = 2799;   // Epd - PSIkq
constexpr int kLeakageDropQ = 2800;      // (Xpq - Xl) iq
constexpr int kSaturation = 2801;        // SE(PSIpp, S10, S12, 1, 1.2)
constexpr int kReactanceDifference = 2802;  // Xd - Xl
constexpr int kInverseReactanceDifference = 2803;
constexpr int kFluxDifferenceD = 2804;   // Epq - PSIkd
constexpr int kLeakageDropD = 2805;      // (Xpd - Xl) id

// The variables of the mixed loop, in the order of their previous values.
constexpr int kLoopVariables[] = {114, 115, 131, 135, 134, 237, 133, 221, 238, 132, 130, 65,  88,  63,  90,  92,  93,
                                  91,  89,  66,  64,  306, 322, 309, 8,   37,  38,  46,  62,  18,  48,  165, 172, 171,
                                  30,  47,  164, 173, 170, 29,  45,  61,  17,  35,  36,  307, 323, 308, 7};
constexpr int kLoopVariableCount = sizeof(kLoopVariables) / sizeof(kLoopVariables[0]);
// Guards the loop variable list so that a change to its length cannot go unnoticed by the
// previous-value block that starts at 1407.
static_assert(kLoopVariableCount == 49, "the mixed loop has 49 variables");

// Relations 1 and 2 of the model.
constexpr int kFirstLoadRelation = 1;

constexpr char kSaturationCall[] =
    "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.PSIpp, generator.gENROU.S10, generator.gENROU.S12, 1, 1.2)";

// Maps the loop's relation index (0 or 1) onto model relations 1 and 2, both tested against the
// load voltage W[221].
bool loadRelation(const NoiseBody& b, int which) {
    return noise_model::loadVoltageRelation(b, kFirstLoadRelation + which, b.W[221]);
}

// The fixed-point loop. False when the chunk must be left.
bool mixedLoop(const NoiseBody& b) {
    model_config::ModelData& data = b.R->modelData;
    // The loop writes its discrete values straight into ModelData.discreteValues, so the values it
    // settles on carry over to the next call; a failed network solve is reported through
    // data.mixedFailure, not through the return value.
    LoadMixedSystem system;
    system.loopVariables = kLoopVariables;
    system.loopVariableCount = kLoopVariableCount;
    system.previousValues = kPreviousLoopValues;
    system.previousCrossings = kPreviousCrossings;
    system.firstRelation = kFirstLoadRelation;
    system.discrete = data.discreteValues;
    system.failure = &data.mixedFailure;
    system.relation = loadRelation;
    system.solveNetwork = solveSimulationSystem;
    return runLoadMixedSystem(b, system);
}
}  // namespace

// Must run before machineDerivatives, which reads W[324], W[325] and the loop results id W[306]
// and iq W[307] that this level writes.
bool outputsAndRelations(const NoiseBody& b) {
    InstanceData* R = b.R;
    model_config::ModelData& data = R->modelData;
    double* W = b.W;
    const double* X = b.X;
    *b.levelDone = 1;

    // Output 1 is the machine speed deviation w, which the swing equation in machineDerivatives
    // reads as X[4].
    b.Y[0] = X[4];
    // Subtransient fluxes: the q-axis value PSIppq from Epd X[6] and PSIkq X[9], and the d-axis
    // value PSIppd from Epq X[7] and PSIkd X[8], each a weighted sum with weights W[373..376].
    W[325] = X[6] * W[375] + X[9] * W[376];
    W[324] = X[7] * W[373] + X[8] * W[374];

    // Runs before the loop, so the injected load power W[190], W[209] and W[203] that it sets is
    // already in place when the network is solved.
    noise_sampling::noiseInjection(b);

    // On the initial call or at the initialization time, the stored discrete values are seeded
    // from the current relations; at other times the values from the previous call are kept as the
    // loop's starting point.
    if (R->initialCall != 0 || R->modelTime == R->initializationTime) {
        data.discreteValues[0] = noise_model::loadVoltageRelation(b, 1, W[221]) ? 1.0 : 0.0;
        data.discreteValues[1] = noise_model::loadVoltageRelation(b, 2, W[221]) ? 1.0 : 0.0;
    }

    // A false return means the chunk must be left; a loop that finishes but whose network solve
    // failed is caught on the next line, and its failure code is passed on through QiErr.
    if (!mixedLoop(b)) return false;
    if (data.mixedFailure != 0) {
        *b.QiErr = data.mixedFailure;
        return false;
    }

    // Electrical power P = W[7]*W[35] + W[8]*W[36]; output 2 is P divided by CoB.
    W[303] = W[7] * W[35] + W[8] * W[36];
    b.Y[1] = SafeDivide(W[303], "generator.gENROU.P", W[312], "generator.gENROU.CoB");
    // These sign-flipped copies of loop results are written only after the loop, so they take its
    // final values.
    W[297] = -W[36];
    W[296] = -W[35];
    W[125] = -W[93];
    W[124] = -W[92];
    W[246] = -W[135];
    W[245] = -W[134];
    return true;
}

// Sets F[9], F[6], F[4], F[5], F[7] and F[8] in that order; F[6] and F[7] need the saturation
// value, which is therefore computed before either of them.
void machineDerivatives(const NoiseBody& b) {
    double* W = b.W;
    double* F = b.F;
    double* wk = b.R->workArea;
    const double* X = b.X;

    // States 0 and 1 are held constant.
    F[0] = 0.0;
    F[1] = 0.0;
    F[9] = SafeDivide((X[6] - X[9]) + (W[319] - W[292]) * W[307],
                      "generator.gENROU.Epd-generator.gENROU.PSIkq+(generator.gENROU.Xpq-generator.gENROU.Xl)*"
                      "generator.gENROU.iq",
                      W[284], "generator.gENROU.Tppq0");
    // PSIpp is the magnitude of the subtransient flux; SafeSqrt guards against a negative
    // argument.
    W[326] = SafeSqrt(W[324] * W[324] + W[325] * W[325],
                      "generator.gENROU.PSIppd*generator.gENROU.PSIppd+generator.gENROU.PSIppq*generator.gENROU.PSIppq");
    wk[kFluxDifferenceQ] = X[6] - X[9];
    wk[kLeakageDropQ] = (W[319] - W[292]) * W[307];
    // The call is bracketed by begin and end markers so that any error raised inside SE names this
    // call.
    noise_model::beginFunctionCall(kSaturationCall);
    wk[kSaturation] = OpenIPSL_NonElectrical_Functions_SE(W[326], W[293], W[294], 1, 1.2);
    noise_model::endFunctionCall();
    wk[kReactanceDifference] = W[287] - W[292];
    // Evaluated once here and then used as a factor in the q-axis saturation term.
    wk[kInverseReactanceDifference] = SafeDivide(1.0, "1.0", wk[kReactanceDifference], "generator.gENROU.Xd-generator.gENROU.Xl");
    // XaqIlq; its saturation term is scaled by -PSIppq and by (Xq - Xl), with W[288] taking the
    // place of Xq.
    W[327] = W[371] * (wk[kFluxDifferenceQ] + wk[kLeakageDropQ]) + X[6] - W[307] * (W[288] - W[319]) -
             wk[kInverseReactanceDifference] * wk[kSaturation] * (-1.0) * W[325] * (W[288] - W[292]);
    F[6] = -SafeDivide(W[327], "generator.gENROU.XaqIlq", W[320], "generator.gENROU.Tpq0");
    // Electrical torque Te = W[322]*iq - W[323]*id.
    W[305] = W[322] * W[307] - W[323] * W[306];
    // Swing equation: dw/dt = ((Pmech - D*w)/(w + 1) - Te)/(2H). For example, with Pmech 0.8, D 0,
    // w 0, Te 0.7 and H 3, this gives 0.1/6 ≈ 0.0167.
    F[4] = SafeDivide(SafeDivide(b.U[0] - W[286] * X[4], "Pmech-generator.gENROU.D*generator.gENROU.w", X[4] + 1.0,
                                 "generator.gENROU.w+1") -
                          W[305],
                      "(Pmech-generator.gENROU.D*generator.gENROU.w)/(generator.gENROU.w+1)-generator.gENROU.Te",
                      2.0 * W[285], "2*generator.gENROU.H");
    // The rotor angle changes in proportion to the speed deviation, with W[310] as the scale
    // factor.
    F[5] = W[310] * X[4];
    wk[kFluxDifferenceD] = X[7] - X[8];
    wk[kLeakageDropD] = (W[289] - W[292]) * W[306];
    // ISORCE combines the d-axis flux difference, the id reactance drop and the saturation acting
    // on PSIppd.
    W[299] = W[369] * (wk[kFluxDifferenceD] - wk[kLeakageDropD]) + X[7] + W[306] * (W[287] - W[289]) +
             wk[kSaturation] * W[324];
    F[7] = SafeDivide(W[362] - W[299], "generator.gENROU.efd0-generator.gENROU.ISORCE", W[282], "generator.gENROU.Tpd0");
    F[8] = SafeDivide((X[7] - X[8]) - (W[289] - W[292]) * W[306],
                      "generator.gENROU.Epq-generator.gENROU.PSIkd-(generator.gENROU.Xpd-generator.gENROU.Xl)*"
                      "generator.gENROU.id",
                      W[283], "generator.gENROU.Tppd0");
}

// Clears levelDone and sets each discrete value directly from the load voltage. For example,
// W[221] = 0.6 gives {1.0, 0.0}, and 0.4 gives {1.0, 1.0}.
void initialDiscreteValues(const NoiseBody& b) {
    model_config::ModelData& data = b.R->modelData;
    *b.levelDone = 0;
    data.discreteValues[0] = b.W[221] < 0.7 ? 1.0 : 0.0;
    data.discreteValues[1] = b.W[221] < 0.5 ? 1.0 : 0.0;
}

}  // namespace load_network
