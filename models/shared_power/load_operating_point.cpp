// The operating point of the variable load (see load_operating_point.h).
#include "load_operating_point.h"

#include <math.h>

#include "messages.h"
#include "power_angles.h"

namespace {
// The power-factor test of a model: q0 exactly 0, or below 1e-15 in magnitude.
bool noReactivePower(const LoadPlaces& P, double q0) { return P.reactiveTolerance ? fabs(q0) < 1e-15 : q0 == 0.0; }
}  // namespace

void loadOperatingPoint(const LoadPlaces& P, double* W, const double* DP) {
    const double* Wd = W + P.data;
    double* Wv = W + P.values;
    const double* Dp = DP + P.parameters;
    // The angle is converted from degrees once, and the start voltage parts below use it.
    Wv[204] = radians(Wd[189]);
    const double V0 = Wd[188], Sb = Wd[192], SpRe = Wd[194], SpIm = Wd[195];
    // p0 is the constant-current share times V0, plus the constant-impedance share times V0², plus
    // S_p, all per unit of S_b. SafeDivide receives both expression texts for its error on a zero
    // divisor.
    Wv[205] =
        SafeDivide(Dp[58] * V0 + Dp[60] * (V0 * V0) + SpRe,
                   "variableLoad.S_i.re*variableLoad.V_0+variableLoad.S_y.re*variableLoad.V_0^2+variableLoad.S_p.re",
                   Sb, "variableLoad.S_b");
    Wv[206] =
        SafeDivide(Dp[59] * V0 + Dp[61] * (V0 * V0) + SpIm,
                   "variableLoad.S_i.im*variableLoad.V_0+variableLoad.S_y.im*variableLoad.V_0^2+variableLoad.S_p.im",
                   Sb, "variableLoad.S_b");
    // These lines give the start voltage in rectangular parts, with magnitude V0.
    Wv[207] = V0 * cos(Wv[204]);
    Wv[208] = V0 * sin(Wv[204]);
    const double p0 = Wv[205], q0 = Wv[206], vr0 = Wv[207], vi0 = Wv[208];
    // These give the start current conj(S/V) split into its parts over |V|². For example, p0 = 1,
    // q0 = 0 and V0 = 1 at angle 0 give 1 and 0.
    Wv[209] = SafeDivide(p0 * vr0 + q0 * vi0, "variableLoad.p0*variableLoad.vr0+variableLoad.q0*variableLoad.vi0",
                         vr0 * vr0 + vi0 * vi0, "variableLoad.vr0^2+variableLoad.vi0^2");
    Wv[210] = SafeDivide(p0 * vi0 - q0 * vr0, "variableLoad.p0*variableLoad.vi0-variableLoad.q0*variableLoad.vr0",
                         vr0 * vr0 + vi0 * vi0, "variableLoad.vr0^2+variableLoad.vi0^2");
    // This is the constant-power share left once the a and b parts are taken out. Multiplying by
    // S_b and dividing by S_b² leaves a factor of 1/S_b.
    Wv[211] = SafeDivide((1 - (Dp[62] + Dp[64])) * SpRe * Sb,
                         "(1-(variableLoad.a.re+variableLoad.b.re))*variableLoad.S_p.re*variableLoad.S_b", Sb * Sb,
                         "variableLoad.S_b*variableLoad.S_b");
    Wv[212] = SafeDivide((1 - (Dp[63] + Dp[65])) * SpIm * Sb,
                         "(1-(variableLoad.a.im+variableLoad.b.im))*variableLoad.S_p.im*variableLoad.S_b", Sb * Sb,
                         "variableLoad.S_b*variableLoad.S_b");
    // The a part of S_p moves into the constant-current share through division by V0. The next two
    // sections do the same with b and V0² for the impedance share.
    Wv[213] = SafeDivide(
        (Dp[58] + SafeDivide(Dp[62] * SpRe, "variableLoad.a.re*variableLoad.S_p.re", V0, "variableLoad.V_0")) * Sb,
        "(variableLoad.S_i.re+variableLoad.a.re*variableLoad.S_p.re/variableLoad.V_0)*variableLoad.S_b", Sb * Sb,
        "variableLoad.S_b*variableLoad.S_b");
    Wv[214] = SafeDivide(
        (Dp[59] + SafeDivide(Dp[63] * SpIm, "variableLoad.a.im*variableLoad.S_p.im", V0, "variableLoad.V_0")) * Sb,
        "(variableLoad.S_i.im+variableLoad.a.im*variableLoad.S_p.im/variableLoad.V_0)*variableLoad.S_b", Sb * Sb,
        "variableLoad.S_b*variableLoad.S_b");
    Wv[215] = SafeDivide(
        (Dp[60] + SafeDivide(Dp[64] * SpRe, "variableLoad.b.re*variableLoad.S_p.re", V0 * V0, "variableLoad.V_0^2")) *
            Sb,
        "(variableLoad.S_y.re+variableLoad.b.re*variableLoad.S_p.re/variableLoad.V_0^2)*variableLoad.S_b", Sb * Sb,
        "variableLoad.S_b*variableLoad.S_b");
    Wv[216] = SafeDivide(
        (Dp[61] + SafeDivide(Dp[65] * SpIm, "variableLoad.b.im*variableLoad.S_p.im", V0 * V0, "variableLoad.V_0^2")) *
            Sb,
        "(variableLoad.S_y.im+variableLoad.b.im*variableLoad.S_p.im/variableLoad.V_0^2)*variableLoad.S_b", Sb * Sb,
        "variableLoad.S_b*variableLoad.S_b");
    // The power factor is forced to 1 when q0 counts as zero under the model's test. Only then is
    // the division by q0 skipped.
    Wv[221] = noReactivePower(P, q0) ? 1.0 : SafeDivide(p0, "variableLoad.p0", q0, "variableLoad.q0");
    // This is the reactive power at p0 + d_P for the same ratio, minus q0. For example, p0 = 1, q0
    // = 0.5 (so PF = 2) and d_P = 0.2 give 1.2/2 − 0.5 = 0.1.
    Wv[222] = SafeDivide(p0 + Dp[72], "variableLoad.p0+variableLoad.d_P", Wv[221], "variableLoad.PF") - q0;
}
