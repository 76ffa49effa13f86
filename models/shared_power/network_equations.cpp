// The residual function of the network loop of the infinite-bus models (see network_equations.h).
#include "network_equations.h"

#include <math.h>

#include "messages.h"

namespace network_equations {
// The iteration variables' names, in solver order.
const char* const kNetworkVariableNames[kNetworkVariableCount] = {
    "line_4.n.ii",      "infiniteGen.id", "generator.gENROU.id", "generator.gENROU.iq", "transformer.n.ir",
    "transformer.n.ii", "line_2.p.ii",    "line_5.p.ir",         "line_5.n.ii",         "line_5.n.ir",
    "line_5.n.vr",      "line_5.n.vi",    "line_5.p.ii",         "line_3.p.ii",         "line_2.n.vi",
    "line_3.n.ii",      "line_3.n.vi",    "line_3.n.ir",         "line_3.n.vr",         "line_3.p.ir",
    "line_2.n.vr",      "line_2.p.ir",    "infiniteGen.iq",      "line_4.n.ir"};

namespace {
// Largest exponent of the load's current characteristic.
constexpr double kExponentLimit = 690.8;

// The load's factors at voltage v from the characteristic's data Dl (places of the model without
// noise): of the constant-power share, and of the constant-current share with its exponent clamped.
double powerFactorAt(const double* Dl, double v) {
    // The factor is periodic in v with rate Dl[71]. At v = 0 it is Dl[68] + Dl[69].
    return Dl[68] + Dl[69] * cos(v * Dl[71]) + Dl[70] * sin(v * Dl[71]);
}

double currentFactorAt(const double* Dl, double v) {
    const double power = SafePower(v, "variableLoad.v", Dl[67], "variableLoad.b2");
    const double exponent = -Dl[66] * power;
    // Capping the exponent at kExponentLimit keeps exp finite in double, so the product stays
    // finite for finite v powers.
    const double e = exponent < kExponentLimit ? exp(exponent) : exp(kExponentLimit);
    const double q = SafePower(v, "variableLoad.v", Dl[67] - 1.0, "variableLoad.b2-1");
    return (Dl[66] * Dl[67]) * q * e;
}
}  // namespace

// These wrappers only locate the load data at P.loadData within DP.
double loadPowerFactor(const NetworkPlaces& P, const double* DP, double v) { return powerFactorAt(DP + P.loadData, v); }

double loadCurrentFactor(const NetworkPlaces& P, const double* DP, double v) {
    return currentFactorAt(DP + P.loadData, v);
}

// Must run before setNetworkSwitches and evaluateNetworkResiduals at the same point, because it
// fills the work slots and Wl[201], Wl[217] and Wl[218] that those functions read.
void evaluateNetworkIntermediates(const NetworkPlaces& P, const NetworkPoint& p) {
    const double* X = p.X;
    const double* Di = p.DP + P.infiniteData;
    const double* Dl = p.DP + P.loadData;
    double* Wn = p.W + P.network;
    double* Wl = p.W + P.load;
    double* Ws = p.W + P.stator;
    double* wk = p.work + P.work;

    // cos and sin of X[0] are kept in the work slots, both bare and scaled by Wn[174]. They are
    // reused for Wn[163], Wn[162], Wn[28] and Wn[27].
    wk[kSlotCosX0] = cos(X[0]);
    wk[kSlotCobCosX0] = Wn[174] * wk[kSlotCosX0];
    wk[kSlotSinX0] = sin(X[0]);
    wk[kSlotCobSinX0] = Wn[174] * wk[kSlotSinX0];
    Wn[163] = wk[kSlotCobCosX0] * Wn[170] - wk[kSlotCobSinX0] * Wn[171];
    Wn[46] = -(Wn[163] + Wn[113]);
    Wn[169] = X[1] - Di[55] * Wn[171] - Di[56] * Wn[170];
    Wn[168] = Di[56] * Wn[171] - Di[55] * Wn[170];
    Wn[28] = wk[kSlotSinX0] * Wn[169] - wk[kSlotCosX0] * Wn[168];
    // The stator terms are formed before the rotation below, which needs Ws[262] and Ws[263].
    Ws[276] = Ws[278] - Ws[244] * Ws[260];
    Ws[263] = Ws[276] - Ws[249] * Ws[261];
    Ws[277] = -(Ws[279] + Ws[245] * Ws[261]);
    Ws[262] = -(Ws[277] + Ws[249] * Ws[260]);
    // Wn[5] and Wn[6] are Ws[262] and Ws[263] rotated by the angle X[P.rotorAngle].
    wk[kSlotSinRotor] = sin(X[P.rotorAngle]);
    wk[kSlotCosRotor] = cos(X[P.rotorAngle]);
    Wn[6] = wk[kSlotSinRotor] * Ws[263] - wk[kSlotCosRotor] * Ws[262];
    // The same rotation, scaled by Ws[266], is applied to Ws[260] and Ws[261].
    wk[kSlotCobSinRotor] = Ws[266] * wk[kSlotSinRotor];
    wk[kSlotCobCosRotor] = Ws[266] * wk[kSlotCosRotor];
    Wn[33] = wk[kSlotCobSinRotor] * Ws[260] + wk[kSlotCobCosRotor] * Ws[261];
    Wn[34] = wk[kSlotCobSinRotor] * Ws[261] - wk[kSlotCobCosRotor] * Ws[260];
    Wn[5] = wk[kSlotSinRotor] * Ws[262] + wk[kSlotCosRotor] * Ws[263];
    Wn[44] = -(Wn[60] + Wn[36]);
    Wn[16] = Wn[6] - (Wn[42] * Wn[34] + Wn[41] * Wn[33]);
    // The load voltage is the magnitude of line_5.n's voltage. SafeSqrt receives the expression
    // text for its error.
    Wl[201] = SafeSqrt(Wn[130] * Wn[130] + Wn[131] * Wn[131], "line_5.n.vr^2+line_5.n.vi^2");
    // A Boolean that is 0 leaves its factor at 1. For example, while the voltage is at or above
    // 0.7, the constant-power share enters unscaled.
    Wl[217] = p.lowVoltage == 0.0 ? 1.0 : powerFactorAt(Dl, Wl[201]);
    Wl[218] = p.veryLowVoltage == 0.0 ? 1.0 : currentFactorAt(Dl, Wl[201]);
    Wn[64] = -(Wn[87] + Wn[129]);
    Wn[63] = -(Wn[86] + Wn[128]);
    Wn[43] = -(Wn[59] + Wn[35]);
    Wn[15] = Wn[5] - Wn[42] * Wn[33] + Wn[41] * Wn[34];
    Wn[162] = -(wk[kSlotCobSinX0] * Wn[170] + wk[kSlotCobCosX0] * Wn[171]);
    Wn[45] = -(Wn[162] + Wn[112]);
    Wn[27] = wk[kSlotSinX0] * Wn[168] + wk[kSlotCosX0] * Wn[169];
}

// Scales the current-share coefficients by Wl[218] from evaluateNetworkIntermediates, so that
// function must have run at this point first.
void setNetworkSwitches(const NetworkPlaces& P, const NetworkPoint& p, double linesOpen, double loadStepActive) {
    const double* Wl = p.W + P.load;
    double* wk = p.work + P.work;
    wk[kSlotLinesOpen] = linesOpen;
    wk[kSlotLoadCurrentRe] = Wl[218] * Wl[213];
    wk[kSlotLoadStepActive] = loadStepActive;
    wk[kSlotLoadCurrentIm] = Wl[218] * Wl[214];
}

// Residual k in slot k. With the lines open the current of every line is forced to zero; the
// transformer (2, 3) and the load (9, 10) keep their one form.
void evaluateNetworkResiduals(const NetworkPlaces& P, const NetworkPoint& p, double* r) {
    const double* Dl = p.DP + P.loadData;
    const double* Wn = p.W + P.network;
    const double* Wl = p.W + P.load;
    const double* wk = p.work + P.work;
    // Any nonzero slot counts as on.
    const bool open = wk[kSlotLinesOpen] != 0.0;
    const bool step = wk[kSlotLoadStepActive] != 0.0;
    const double v = Wl[201];

    // clang-format off
    r[0] = open ? Wn[113] : Wn[28] - Wn[89] - (Wn[126] * (Wn[113] - (Wn[27] * Wn[125] + Wn[28] * Wn[124])) + Wn[127] * (Wn[112] - Wn[27] * Wn[124] + Wn[28] * Wn[125]));
    r[1] = open ? Wn[46] : Wn[28] - Wn[16] - (Wn[57] * (Wn[46] - (Wn[27] * Wn[56] + Wn[28] * Wn[55])) + Wn[58] * (Wn[45] - Wn[27] * Wn[55] + Wn[28] * Wn[56]));
    // Residuals 2 and 3 take the same form whether the lines are open or not.
    r[2] = Wn[42] * Wn[35] - Wn[41] * Wn[36] - Wn[15] + Wn[5];
    r[3] = Wn[41] * Wn[35] + Wn[42] * Wn[36] - Wn[16] + Wn[6];
    r[4] = open ? Wn[60] : Wn[16] - Wn[62] - (Wn[75] * (Wn[60] - (Wn[15] * Wn[74] + Wn[16] * Wn[73])) + Wn[76] * (Wn[59] - Wn[15] * Wn[73] + Wn[16] * Wn[74]));
    r[5] = open ? Wn[44] : Wn[16] - Wn[28] - (Wn[57] * (Wn[44] - (Wn[15] * Wn[56] + Wn[16] * Wn[55])) + Wn[58] * (Wn[43] - Wn[15] * Wn[55] + Wn[16] * Wn[56]));
    r[6] = open ? Wn[128] : Wn[61] - Wn[130] - Wn[144] * (Wn[128] - Wn[61] * Wn[142] + Wn[62] * Wn[143]) + Wn[145] * (Wn[129] - (Wn[61] * Wn[143] + Wn[62] * Wn[142]));
    r[7] = open ? Wn[133] : Wn[131] - Wn[62] - (Wn[144] * (Wn[133] - (Wn[130] * Wn[143] + Wn[131] * Wn[142])) + Wn[145] * (Wn[132] - Wn[130] * Wn[142] + Wn[131] * Wn[143]));
    r[8] = open ? Wn[132] : Wn[130] - Wn[61] - Wn[144] * (Wn[132] - Wn[130] * Wn[142] + Wn[131] * Wn[143]) + Wn[145] * (Wn[133] - (Wn[130] * Wn[143] + Wn[131] * Wn[142]));
    // The active balance takes the model's noise term, where it has one, before the bus power.
    double active = wk[kSlotLoadCurrentRe] * v + Wl[215] * (v * v) + Wl[217] * (step ? Wl[211] + Dl[72] : Wl[211]);
    // A negative P.loadNoise means the model has no noise term.
    if (P.loadNoise >= 0) active = active + p.W[P.loadNoise];
    // The term added here is the real part of the voltage (Wn[130], Wn[131]) times the conjugate
    // of (Wn[132], Wn[133]).
    r[9] = active + Wn[130] * Wn[132] + Wn[131] * Wn[133];
    // The reactive balance adds the imaginary part of the same product, Wn[131]·Wn[132] −
    // Wn[130]·Wn[133], and never takes a noise term.
    r[10] = wk[kSlotLoadCurrentIm] * v + Wl[216] * (v * v) + Wl[217] * (step ? Wl[212] + Wl[222] : Wl[212]) + Wn[131] * Wn[132] - Wn[130] * Wn[133];
    r[11] = open ? Wn[129] : Wn[62] - Wn[131] - (Wn[144] * (Wn[129] - (Wn[61] * Wn[143] + Wn[62] * Wn[142])) + Wn[145] * (Wn[128] - Wn[61] * Wn[142] + Wn[62] * Wn[143]));
    r[12] = open ? Wn[87] : Wn[62] - Wn[89] - (Wn[102] * (Wn[87] - (Wn[61] * Wn[101] + Wn[62] * Wn[100])) + Wn[103] * (Wn[86] - Wn[61] * Wn[100] + Wn[62] * Wn[101]));
    r[13] = open ? Wn[64] : Wn[62] - Wn[16] - (Wn[75] * (Wn[64] - (Wn[61] * Wn[74] + Wn[62] * Wn[73])) + Wn[76] * (Wn[63] - Wn[61] * Wn[73] + Wn[62] * Wn[74]));
    r[14] = open ? Wn[91] : Wn[89] - Wn[62] - (Wn[102] * (Wn[91] - (Wn[88] * Wn[101] + Wn[89] * Wn[100])) + Wn[103] * (Wn[90] - Wn[88] * Wn[100] + Wn[89] * Wn[101]));
    // In open mode, r[15] and r[17] take the negated current where r[14] and r[16] take it plain.
    // A zero residual forces the same zero current in both cases.
    r[15] = open ? -Wn[91] : Wn[89] - Wn[28] - Wn[127] * (Wn[89] * Wn[125] - (Wn[90] + Wn[88] * Wn[124])) + Wn[126] * (Wn[91] + Wn[88] * Wn[125] + Wn[89] * Wn[124]);
    r[16] = open ? Wn[90] : Wn[88] - Wn[61] - Wn[102] * (Wn[90] - Wn[88] * Wn[100] + Wn[89] * Wn[101]) + Wn[103] * (Wn[91] - (Wn[88] * Wn[101] + Wn[89] * Wn[100]));
    r[17] = open ? -Wn[90] : Wn[88] - Wn[27] - Wn[126] * (Wn[89] * Wn[125] - (Wn[90] + Wn[88] * Wn[124])) - Wn[127] * (Wn[91] + Wn[88] * Wn[125] + Wn[89] * Wn[124]);
    r[18] = open ? Wn[86] : Wn[61] - Wn[88] - Wn[102] * (Wn[86] - Wn[61] * Wn[100] + Wn[62] * Wn[101]) + Wn[103] * (Wn[87] - (Wn[61] * Wn[101] + Wn[62] * Wn[100]));
    r[19] = open ? Wn[63] : Wn[61] - Wn[15] - Wn[75] * (Wn[63] - Wn[61] * Wn[73] + Wn[62] * Wn[74]) + Wn[76] * (Wn[64] - (Wn[61] * Wn[74] + Wn[62] * Wn[73]));
    r[20] = open ? Wn[59] : Wn[15] - Wn[61] - Wn[75] * (Wn[59] - Wn[15] * Wn[73] + Wn[16] * Wn[74]) + Wn[76] * (Wn[60] - (Wn[15] * Wn[74] + Wn[16] * Wn[73]));
    r[21] = open ? Wn[43] : Wn[15] - Wn[27] - Wn[57] * (Wn[43] - Wn[15] * Wn[55] + Wn[16] * Wn[56]) + Wn[58] * (Wn[44] - (Wn[15] * Wn[56] + Wn[16] * Wn[55]));
    r[22] = open ? Wn[45] : Wn[27] - Wn[15] - Wn[57] * (Wn[45] - Wn[27] * Wn[55] + Wn[28] * Wn[56]) + Wn[58] * (Wn[46] - (Wn[27] * Wn[56] + Wn[28] * Wn[55]));
    // Every residual from 11 on has an open form that is just one current.
    r[23] = open ? Wn[112] : Wn[27] - Wn[88] - Wn[126] * (Wn[112] - Wn[27] * Wn[124] + Wn[28] * Wn[125]) + Wn[127] * (Wn[113] - (Wn[27] * Wn[125] + Wn[28] * Wn[124]));
    // clang-format on
}

}  // namespace network_equations
