// Parameter-bound values of the noise model: the copies of the power-flow data into every
// component, the bases and start currents of the infinite generator and the load, and the start
// operating point of the machine (rotor angle, fluxes, currents, field voltage).
#include <math.h>

#include "load_operating_point.h"
#include "machine_operating_point.h"
#include "messages.h"
#include "noise_model.h"
#include "parameter_copies.h"
#include "power_function_calls.h"

namespace noise_model {
namespace {
// The load's operating point: its data 22 places higher in W than in the model without noise, its
// values 20 (DP 17), |q0| below 1e-15 giving the power factor 1.
constexpr LoadPlaces kLoadPlaces = {22, 20, 17, true};
// The machine's start operating point 46 places higher in W, with Zs.re (W[328]) in the flux
// equations.
constexpr MachinePlaces kMachinePlaces = {46, 282};

// Named places of W used by the formulas below.
enum : int {
    // Each name is the W place of the Modelica variable that the formula texts below give it.
    // Places without a name are used only as literal indices.
    kVb2new = 41,
    kVb2old = 42,
    kSb = 39,
    kInfVm = 158,
    kInfAngle = 159,
    kInfP0 = 160,
    kInfQ0 = 161,
    kInfSb = 162,
    kInfMb = 176,
    kInfAngleRad = 177,
    kInfp0 = 178,
    kInfq0 = 179,
    kInfvr0 = 180,
    kInfvi0 = 181,
    kInfir0 = 182,
    kInfii0 = 183,
    kInfDelta = 184,
    kLoadSpRe = 216,
    kLoadSpIm = 217,
    kGenAngle = 276,
    kGenP0 = 277,
    kGenQ0 = 278,
    kGenSb = 279,
    kGenFn = 280,
    kXd = 287,
    kXq = 288,
    kXpd = 289,
    kXppd = 290,
    kXppq = 291,
    kXl = 292,
    kXpq = 319,
    kPsippq0 = 354,
    kPsippd0 = 355,
    kIq0 = 357,
    kId0 = 358,
    kK3d = 373,
    kK4d = 374,
    kK3q = 375,
    kK4q = 376,
};

// ------------------------------------------------------------------------------------------
// Network and infinite generator
// ------------------------------------------------------------------------------------------
void networkValues(double* W, const double* DP) {
    // Each copyParameters call fills consecutive W places from the listed DP places. The copy at
    // 39 supplies W[kSb], the base power used to rebase the transformer below.
    copyParameters(W, DP, 2, {122, 135, 136, 0, 1});
    copyParameters(W, DP, 13, {123, 124, 0, 1});
    copyParameters(W, DP, 23, {125, 126, 133, 134, 0, 1});
    copyParameters(W, DP, 39, {0, 1});
    // The squared voltage bases of the two transformer sides are used only in the two rebasings
    // that follow.
    W[kVb2new] = DP[15] * DP[15];
    W[kVb2old] = DP[16] * DP[16];
    // The reactance is rebased from the rating Sn (DP[14]) to the system base as
    // x*Vb2old*Sb/(Vb2new*Sn). With equal voltage bases, x = 0.1, Sb = 100 and Sn = 50 give 0.2.
    // The text arguments name each operand for SafeDivide.
    W[43] = SafeDivide(DP[18] * (W[kVb2old] * W[kSb]), "transformer.x*(transformer.Vb2old*transformer.Sb)",
                       W[kVb2new] * DP[14], "transformer.Vb2new*transformer.Sn");
    // The resistance is rebased the same way.
    W[44] = SafeDivide(DP[19] * (W[kVb2old] * W[kSb]), "transformer.r*(transformer.Vb2old*transformer.Sb)",
                       W[kVb2new] * DP[14], "transformer.Vb2new*transformer.Sn");
    // DP[0] becomes W[49], and later W[67], W[94], W[116] and W[136]. auxiliaries multiplies these
    // factors into each line's branch powers.
    W[49] = DP[0];
    copyParameters(W, DP, 57, {22, 23, 20, 21});
    W[67] = DP[0];
    copyParameters(W, DP, 75, {27, 28, 25, 26});
    W[79] = DP[0];
    copyParameters(W, DP, 80, {131, 132, 0, 1});
    W[94] = DP[0];
    copyParameters(W, DP, 102, {36, 37, 34, 35});
    copyParameters(W, DP, 106, {129, 130, 0, 1});
    W[116] = DP[0];
    copyParameters(W, DP, 126, {45, 46, 43, 44});
    W[136] = DP[0];
    copyParameters(W, DP, 144, {50, 51, 48, 49});
    copyParameters(W, DP, 148, {131, 132, 137, 138, 0, 1});
    // The same six DP places as the copy at W[23] start at kInfVm, so kInfVm through kInfSb read
    // the infinite generator's own copy.
    copyParameters(W, DP, 158, {125, 126, 133, 134, 0, 1});

    // M_b is expressed in units of the system base S_b.
    W[kInfMb] = SafeDivide(DP[56], "infiniteGen.M_b", W[kInfSb], "infiniteGen.S_b");
    W[kInfAngleRad] = radians(W[kInfAngle]);
    // P_0 and Q_0 are put in per unit of M_b, dividing by DP[56] directly.
    W[kInfp0] = SafeDivide(W[kInfP0], "infiniteGen.P_0", DP[56], "infiniteGen.M_b");
    W[kInfq0] = SafeDivide(W[kInfQ0], "infiniteGen.Q_0", DP[56], "infiniteGen.M_b");
    // The rectangular start voltage comes from the magnitude and the angle in radians.
    W[kInfvr0] = W[kInfVm] * cos(W[kInfAngleRad]);
    W[kInfvi0] = W[kInfVm] * sin(W[kInfAngleRad]);
    const double p0 = W[kInfp0], q0 = W[kInfq0], vr0 = W[kInfvr0], vi0 = W[kInfvi0];
    // The start current follows from S = v*conj(i): ir = (p*vr + q*vi)/|v|^2 and ii = (p*vi -
    // q*vr)/|v|^2. For v = 1 + j0, p = 0.5 and q = 0.2 this gives ir = 0.5 and ii = -0.2. A zero
    // start voltage fails the division.
    W[kInfir0] = SafeDivide(p0 * vr0 + q0 * vi0, "infiniteGen.p0*infiniteGen.vr0+infiniteGen.q0*infiniteGen.vi0",
                            vr0 * vr0 + vi0 * vi0, "infiniteGen.vr0^2+infiniteGen.vi0^2");
    W[kInfii0] = SafeDivide(p0 * vi0 - q0 * vr0, "infiniteGen.p0*infiniteGen.vi0-infiniteGen.q0*infiniteGen.vr0",
                            vr0 * vr0 + vi0 * vi0, "infiniteGen.vr0^2+infiniteGen.vi0^2");
    // The rotor angle is the argument of v + (DP[58] + j*DP[59])*i, with the real and imaginary
    // parts of that complex product written out.
    W[kInfDelta] = atan2(vi0 + DP[58] * W[kInfii0] + DP[59] * W[kInfir0], vr0 + DP[58] * W[kInfir0] - DP[59] * W[kInfii0]);
    // Rotating by pi/2 - delta turns the rectangular voltage and current into the rotated frame
    // stored in W[185..188]. For delta = pi/2 the rotation is the identity.
    const double c = cos(kHalfPi - W[kInfDelta]);
    const double s = sin(kHalfPi - W[kInfDelta]);
    W[185] = vr0 * c - vi0 * s;
    W[186] = vr0 * s + vi0 * c;
    W[187] = W[kInfir0] * c - W[kInfii0] * s;
    W[188] = W[kInfir0] * s + W[kInfii0] * c;
    // This is the imaginary part of the rotated v + (DP[58] + j*DP[59])*i, built from the rotated
    // parts just stored.
    W[189] = W[186] + DP[58] * W[188] + DP[59] * W[187];
}

// ------------------------------------------------------------------------------------------
// Noise, injection and load
// ------------------------------------------------------------------------------------------
void loadValues(double* W, const double* DP, bool withSwitches) {
    // W[191] is an argument of noiseInjection's SampleEvent call.
    W[191] = DP[62];
    // This is the noise switch: it is 1.0 only when both DP[63] and DP[2] are nonzero. While it is
    // 0.0, noiseInjection sets the noise part to DP[64].
    if (withSwitches) W[194] = DP[63] != 0.0 && DP[2] != 0.0 ? 1.0 : 0.0;
    // These are the mean (W[201]) and the standard deviation (W[202]) that normalSample applies to
    // erfInv.
    W[201] = DP[60];
    W[202] = DP[61];
    // noiseInjection reads W[204..208] as the sine injection's amplitude, frequency, phase, offset
    // and start time.
    copyParameters(W, DP, 204, {69, 70, 71, 72, 73});
    copyParameters(W, DP, 210, {131, 132, 137, 138, 0, 1});
    // These take W[212] and W[213] from the copy just made, so they must follow it.
    W[kLoadSpRe] = W[212];
    W[kLoadSpIm] = W[213];
    loadOperatingPoint(kLoadPlaces, W, DP);
    W[243] = DP[131];
    W[244] = DP[132];
    // DP[131] and DP[132] are taken as a magnitude and an angle in degrees and made rectangular.
    // The four copies below pass the same pair on.
    W[248] = W[243] * cos(radians(W[244]));
    W[249] = W[243] * sin(radians(W[244]));
    W[252] = W[248];
    W[253] = W[249];
    W[256] = W[248];
    W[267] = W[249];
    if (withSwitches) {
        // These are the zero-gain flags of the two derivative blocks. With |k| below 1e-15,
        // measurementDerivatives and auxiliaries give 0 for those outputs without dividing by
        // DP[91] or DP[98]. Nothing is written here when withSwitches is false.
        W[258] = fabs(DP[90]) < 1e-15 ? 1.0 : 0.0;
        W[268] = fabs(DP[97]) < 1e-15 ? 1.0 : 0.0;
    }
}

// ------------------------------------------------------------------------------------------
// Machine start operating point
// ------------------------------------------------------------------------------------------
void machineValues(double* W, const double* DP) {
    copyParameters(W, DP, 269, {122, 135, 136, 0, 1, 100, 101});
    // These are second copies of the first three values of the block just copied, plus the two
    // bases.
    W[kGenAngle] = W[269];
    W[kGenP0] = W[270];
    W[kGenQ0] = W[271];
    W[kGenSb] = DP[0];
    W[kGenFn] = DP[1];
    // Fifteen machine data start at DP[102], skipping DP[103]. kXd, kXq, kXpd, kXppd and kXl name
    // five of them.
    copyParameters(W, DP, 281, {102, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117});
    machineStartPower(kMachinePlaces, W);
    copyParameters(W, DP, kXpq, {118, 119, 120});
    machineStartCurrents(kMachinePlaces, W);
    const double id0 = W[kId0];
    // K3d = (Xppd - Xl)/(Xpd - Xl) and K4d = (Xpd - Xppd)/(Xpd - Xl) sum to 1 algebraically; Xpd =
    // 0.3, Xppd = 0.2 and Xl = 0.1 give 0.5 and 0.5. An Xpd equal to Xl fails here, before the
    // division by K3d + K4d.
    W[kK3d] = SafeDivide(W[kXppd] - W[kXl], "generator.gENROU.Xppd-generator.gENROU.Xl", W[kXpd] - W[kXl],
                         "generator.gENROU.Xpd-generator.gENROU.Xl");
    W[kK4d] = SafeDivide(W[kXpd] - W[kXppd], "generator.gENROU.Xpd-generator.gENROU.Xppd", W[kXpd] - W[kXl],
                         "generator.gENROU.Xpd-generator.gENROU.Xl");
    // The divisor K3d + K4d differs from 1 only by rounding. With the numbers above, PSIppd0 = 1
    // and id0 = 0.4 give (1 - 0.2*0.5*0.4)/1 = 0.96.
    W[365] = SafeDivide(W[kPsippd0] - (W[kXpd] - W[kXl]) * W[kK3d] * id0,
                        "generator.gENROU.PSIppd0-(generator.gENROU.Xpd-generator.gENROU.Xl)*generator.gENROU.K3d*"
                        "generator.gENROU.id0",
                        W[kK3d] + W[kK4d], "generator.gENROU.K3d+generator.gENROU.K4d");
}
}  // namespace

// The three groups run in table order. machineConstants reads W[365] from the last group, so it
// must run after this.
void parameterBoundValues(const NoiseBody& b, bool withSwitches) {
    networkValues(b.W, b.DP);
    loadValues(b.W, b.DP, withSwitches);
    machineValues(b.W, b.DP);
}

void machineConstants(const NoiseBody& b) {
    double* W = b.W;
    const double id0 = W[kId0], iq0 = W[kIq0];
    // This depends on W[365] from machineValues, so parameterBoundValues must have run first.
    W[363] = W[365] + (W[kXpd] - W[kXl]) * id0;
    // These are the q-axis counterparts of K3d and K4d, again summing to 1 algebraically. An Xpq
    // equal to Xl fails the first division.
    W[kK3q] = SafeDivide(W[kXppq] - W[kXl], "generator.gENROU.Xppq-generator.gENROU.Xl", W[kXpq] - W[kXl],
                         "generator.gENROU.Xpq-generator.gENROU.Xl");
    W[kK4q] = SafeDivide(W[kXpq] - W[kXppq], "generator.gENROU.Xpq-generator.gENROU.Xppq", W[kXpq] - W[kXl],
                         "generator.gENROU.Xpq-generator.gENROU.Xl");
    // W[366] mirrors W[365] with the numerator's terms in reverse order, and W[364] is derived
    // from it right after.
    W[366] = SafeDivide((W[kXpq] - W[kXl]) * W[kK3q] * iq0 - W[kPsippq0],
                        "(generator.gENROU.Xpq-generator.gENROU.Xl)*generator.gENROU.K3q*generator.gENROU.iq0-"
                        "generator.gENROU.PSIppq0",
                        W[kK3q] + W[kK4q], "generator.gENROU.K3q+generator.gENROU.K4q");
    W[364] = W[366] - (W[kXpq] - W[kXl]) * iq0;
    W[367] = W[kPsippd0] - W[kXppd] * id0;
    W[368] = -(W[kPsippq0] + W[kXppq] * iq0);
    // W[369] to W[372] divide by (Xpd - Xl)^2, Xpd - Xppd and their q-axis forms, so equal
    // transient and subtransient reactances fail W[370] or W[372]. Xd = 1.8 with the numbers above
    // gives W[369] = 0.1*1.5/0.04 = 3.75.
    W[369] = SafeDivide((W[kXpd] - W[kXppd]) * (W[kXd] - W[kXpd]),
                        "(generator.gENROU.Xpd-generator.gENROU.Xppd)*(generator.gENROU.Xd-generator.gENROU.Xpd)",
                        (W[kXpd] - W[kXl]) * (W[kXpd] - W[kXl]), "(generator.gENROU.Xpd-generator.gENROU.Xl)^2");
    W[370] = SafeDivide((W[kXpd] - W[kXl]) * (W[kXppd] - W[kXl]),
                        "(generator.gENROU.Xpd-generator.gENROU.Xl)*(generator.gENROU.Xppd-generator.gENROU.Xl)",
                        W[kXpd] - W[kXppd], "generator.gENROU.Xpd-generator.gENROU.Xppd");
    W[371] = SafeDivide((W[kXpq] - W[kXppq]) * (W[kXq] - W[kXpq]),
                        "(generator.gENROU.Xpq-generator.gENROU.Xppq)*(generator.gENROU.Xq-generator.gENROU.Xpq)",
                        (W[kXpq] - W[kXl]) * (W[kXpq] - W[kXl]), "(generator.gENROU.Xpq-generator.gENROU.Xl)^2");
    W[372] = SafeDivide((W[kXpq] - W[kXl]) * (W[kXppq] - W[kXl]),
                        "(generator.gENROU.Xpq-generator.gENROU.Xl)*(generator.gENROU.Xppq-generator.gENROU.Xl)",
                        W[kXpq] - W[kXppq], "generator.gENROU.Xpq-generator.gENROU.Xppq");
}
}  // namespace noise_model
