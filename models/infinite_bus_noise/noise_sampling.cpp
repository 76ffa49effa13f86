// Noise sampling, the phasor measurement unit and the auxiliaries of the level sections.
//
// The noise added to the load's active power is a normal sample drawn at every sample instant
// from the xorshift128+ generator: clause A advances the generator from the state's left limit
// and keeps the uniform number, clause B turns it into a normal one,
// y = mu + sigma*sqrt(2)*erfInv(2u - 1). Until the start time of the sampling the noise part is
// the constant DP[64]. A sine injection adds to it.
#include <math.h>

#include "array_helpers.h"
#include "integer_array.h"
#include "load_network.h"
#include "messages.h"
#include "noise_functions.h"
#include "noise_model.h"
#include "real_array.h"
#include "time_events.h"

namespace noise_sampling {
namespace {
constexpr int kSampleTrigger = 1406;
constexpr int kSampleSlot = 0;
constexpr int kStateWords = 4;
// The two when-clauses: the draw and the normal sample.
constexpr int kClauseDraw = 0;
constexpr int kClauseNormal = 1;

// Work area of the level-3 section: angles of the bus voltages in radians.
constexpr int kAngleGen1 = 2806;
constexpr int kAngleBus1 = 2807;
constexpr int kAngleGen2 = 2808;
constexpr int kAngleLine2 = 2809;
constexpr int kAngleLine3 = 2810;
constexpr int kAngleLoad = 2811;

constexpr char kDrawCall[] =
    "Modelica.Math.Random.Generators.Xorshift128plus.random(pre(sineNoiseInjection.noise_gen.state))";
constexpr char kNormalCall[] = "Modelica.Math.Special.erfInv(2*sineNoiseInjection.noise_gen.r_raw-1)";

double deg(double a) { return 0.3183098861837907 * a * 180.0; }
double deg2(double a) { return 57.29577951308232 * a; }

// Whether when-clause i fires at this evaluation; keeps its armed-next word.
bool clauseFires(const NoiseBody& b, int i, bool condition) {
    InstanceData* R = b.R;
    model_config::ModelData& data = R->modelData;
    if (!condition && R->jacobianMode == 0) {
        if (data.whenArmed[i] == 0) data.whenArmedNext[i] = 1;
        return false;
    }
    if ((data.whenArmed[i] != 0 && R->iterationActive != 0) || R->jacobianMode != 0) {
        R->eventDetected = 1;
        data.whenArmedNext[i] = 0;
        return true;
    }
    return false;
}

// Clause A: one xorshift128+ step from the held (left-limit) state into W[195..198], the uniform
// number into W[200].
void drawFromGenerator(const NoiseBody& b) {
    const double* held = b.R->modelData.heldNoiseWords;
    noise_model::beginFunctionCall(kDrawCall);
    const IntegerArray pre = IntegerFromScalars(kStateWords, IntegerTruncate(held[0]), IntegerTruncate(held[1]),
                                                IntegerTruncate(held[2]), IntegerTruncate(held[3]));
    const RandomResult step = Modelica_Math_Random_Generators_Xorshift128plus_random(pre);
    b.W[200] = step.result;
    RealAssign(RealArrayView(&b.W[195], 1, kStateWords), RealFromInteger(step.stateOut));
    noise_model::endFunctionCall();
}

// Clause B: the normal sample from the uniform number.
void normalSample(const NoiseBody& b) {
    double* W = b.W;
    noise_model::beginFunctionCall(kNormalCall);
    W[199] = W[201] + (1.4142135623730951 * W[202]) * Modelica_Math_Special_erfInv(W[200] * 2.0 - 1.0);
    noise_model::endFunctionCall();
}
}  // namespace

void noiseInjection(const NoiseBody& b) {
    InstanceData* R = b.R;
    model_config::ModelData& data = R->modelData;
    double* W = b.W;
    const double* DP = b.DP;
    double& trigger = R->workArea[kSampleTrigger];

    if (R->initialCall != 0) {
        R->eventDetected = 1;
        trigger = 0.0;
    } else if (R->iterationActive != 0) {
        const int k = SampleEvent(R, R->modelTime, DP[68], W[191], kSampleSlot, R->initialCall, R->iterationActive);
        if (k != 0) {
            if (R->modelPhase != 0) R->eventDetected = 1;
            trigger = 1.0;
        } else {
            trigger = 0.0;
        }
    } else {
        trigger = 0.0;
    }

    const bool condition = W[194] != 0.0 && trigger != 0.0;
    if (R->initialCall != 0) {
        for (int i = 0; i < 2; ++i) data.whenArmed[i] = data.whenArmedNext[i] = condition ? 0 : 1;
    }
    // Each clause acts at most once in this evaluation.
    if (clauseFires(b, kClauseDraw, condition)) drawFromGenerator(b);
    if (clauseFires(b, kClauseNormal, condition)) normalSample(b);

    if (W[194] == 0.0) {
        W[190] = DP[64];
    } else {
        W[190] = noise_model::timeEventHolds(b, DP[68], model_config::kTimeEventNoiseStart) ? W[199] : DP[64];
    }
    const double sine = noise_model::timeEventHolds(b, W[208], model_config::kTimeEventSineStart)
                            ? W[204] * sin(6.283185307179586 * W[205] * (R->modelTime - W[208]) + W[206])
                            : 0.0;
    W[209] = W[207] + sine;
    W[203] = W[190] + W[209];
}

void measurementDerivatives(const NoiseBody& b) {
    const double* W = b.W;
    const double* X = b.X;
    const double* DP = b.DP;
    b.F[2] = W[258] != 0.0 ? 0.0
                           : SafeDivide(W[132] - X[2], "line_5.n.vr-pMU.fCalc.derOfReal.x", DP[91],
                                        "pMU.fCalc.derOfReal.T");
    b.F[3] = W[268] != 0.0 ? 0.0
                           : SafeDivide(W[133] - X[3], "line_5.n.vi-pMU.fCalc.derOfImag.x", DP[98],
                                        "pMU.fCalc.derOfImag.T");
}

void auxiliaries(const NoiseBody& b) {
    double* W = b.W;
    double* wk = b.R->workArea;
    const double* X = b.X;
    const double* DP = b.DP;
    *b.levelDone = 3;

    // Bus voltages: magnitude and angle.
    W[11] = SafeSqrt(W[7] * W[7] + W[8] * W[8], "GEN1.p.vr^2+GEN1.p.vi^2");
    wk[kAngleGen1] = atan2(W[8], W[7]);
    W[12] = deg(wk[kAngleGen1]);
    W[21] = SafeSqrt(W[17] * W[17] + W[18] * W[18], "BUS1.p.vr^2+BUS1.p.vi^2");
    wk[kAngleBus1] = atan2(W[18], W[17]);
    W[22] = deg(wk[kAngleBus1]);
    W[33] = SafeSqrt(W[29] * W[29] + W[30] * W[30], "GEN2.p.vr^2+GEN2.p.vi^2");
    wk[kAngleGen2] = atan2(W[30], W[29]);
    W[34] = deg(wk[kAngleGen2]);

    // Branch powers of the first section and line_2.
    W[53] = (W[17] * W[45] + W[18] * W[46]) * W[49];
    W[54] = -(W[29] * W[47] + W[30] * W[48]) * W[49];
    W[55] = (W[18] * W[45] - W[17] * W[46]) * W[49];
    W[56] = -(W[30] * W[47] - W[29] * W[48]) * W[49];
    W[71] = (W[17] * W[61] + W[18] * W[62]) * W[67];
    W[72] = -(W[63] * W[65] + W[64] * W[66]) * W[67];
    W[73] = (W[18] * W[61] - W[17] * W[62]) * W[67];
    W[74] = -(W[64] * W[65] - W[63] * W[66]) * W[67];
    W[86] = SafeSqrt(W[63] * W[63] + W[64] * W[64], "line_2.n.vr^2+line_2.n.vi^2");
    wk[kAngleLine2] = atan2(W[64], W[63]);
    W[87] = deg2(wk[kAngleLine2]);

    // line_3 and line_4.
    W[98] = (W[63] * W[88] + W[64] * W[89]) * W[94];
    W[99] = -(W[90] * W[92] + W[91] * W[93]) * W[94];
    W[100] = (W[64] * W[88] - W[63] * W[89]) * W[94];
    W[101] = -(W[91] * W[92] - W[90] * W[93]) * W[94];
    W[112] = SafeSqrt(W[90] * W[90] + W[91] * W[91], "line_3.n.vr^2+line_3.n.vi^2");
    wk[kAngleLine3] = atan2(W[91], W[90]);
    W[113] = deg2(wk[kAngleLine3]);
    W[120] = -(W[90] * W[92] + W[91] * W[93]) * W[116];
    W[121] = -(W[29] * W[114] + W[30] * W[115]) * W[116];
    W[122] = (W[90] * W[93] - W[91] * W[92]) * W[116];
    W[123] = -(W[30] * W[114] - W[29] * W[115]) * W[116];

    // line_5 and the load bus.
    W[140] = (W[63] * W[130] + W[64] * W[131]) * W[136];
    W[141] = -(W[132] * W[134] + W[133] * W[135]) * W[136];
    W[142] = (W[64] * W[130] - W[63] * W[131]) * W[136];
    W[143] = -(W[133] * W[134] - W[132] * W[135]) * W[136];
    W[156] = W[221];
    wk[kAngleLoad] = atan2(W[133], W[132]);
    W[157] = deg2(wk[kAngleLoad]);
    W[168] = W[33];
    W[169] = wk[kAngleGen2];

    // Infinite bus and load powers.
    W[174] = -(W[29] * W[164] + W[30] * W[165]);
    W[175] = W[29] * W[165] - W[30] * W[164];
    W[220] = wk[kAngleLoad];
    W[222] = -(W[132] * W[134] + W[133] * W[135]);
    W[223] = W[132] * W[135] - W[133] * W[134];

    // Measurement unit: the derivative blocks and the frequency estimate.
    W[257] = W[258] != 0.0 ? 0.0
                           : SafeDivide(DP[90] * (W[132] - X[2]),
                                        "pMU.fCalc.derOfReal.k*(line_5.n.vr-pMU.fCalc.derOfReal.x)", DP[91],
                                        "pMU.fCalc.derOfReal.T");
    W[259] = W[257] * W[133];
    W[263] = W[268] != 0.0 ? 0.0
                           : SafeDivide(DP[97] * (W[133] - X[3]),
                                        "pMU.fCalc.derOfImag.k*(line_5.n.vi-pMU.fCalc.derOfImag.x)", DP[98],
                                        "pMU.fCalc.derOfImag.T");
    W[260] = W[132] * W[263];
    W[261] = DP[93] * W[259] + DP[94] * W[260];
    W[265] = W[132] * W[132];
    W[264] = W[133] * W[133];
    W[262] = DP[95] * W[265] + DP[96] * W[264];
    W[254] = SafeDivide(W[261], "pMU.fCalc.add.y", W[262], "pMU.fCalc.division.u2");
    W[247] = deg(W[254]) + DP[1];

    // Machine terminal.
    W[298] = W[11];
    W[300] = wk[kAngleGen1];
    W[301] = SafeSqrt(W[36] * W[36] + W[35] * W[35], "transformer.p.ii^2+transformer.p.ir^2");
    W[302] = atan2(-W[36], -W[35]);
    W[304] = W[8] * W[35] - W[7] * W[36];
}

}  // namespace noise_sampling
