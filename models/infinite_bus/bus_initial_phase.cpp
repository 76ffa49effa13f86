// The initial equations of the infinite-bus model without noise that run in the body chunk: the
// constants before "initialization.nonlinear[1]" (the internal source of the infinite bus, the
// operating point of the machine, the transformer and line data, the load coefficients), the
// system itself, and the electrical power, torque and speed derivative after it.
//
// Quotients are checked: a divisor of exactly 0.0 is a model error that names both operands.
#include <math.h>

#include "bus_initial.h"
#include "messages.h"
#include "nonlinear_block.h"

namespace infinite_bus {
namespace {

constexpr char kAtan3PsiCall[] =
    "Modelica.Math.atan3(generator.gENROU.PSIpp0.im, generator.gENROU.PSIpp0.re, 0)";
constexpr char kAtan3CurrentCall[] = "Modelica.Math.atan3(generator.gENROU.It.im, generator.gENROU.It.re, 0)";
constexpr char kSaturationCall[] =
    "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.abs_PSIpp0, generator.gENROU.S10, generator.gENROU.S12, 1, 1.2)";

constexpr char kVtSquared[] =
    "generator.gENROU.VT.re*generator.gENROU.VT.re+generator.gENROU.VT.im*generator.gENROU.VT.im";
constexpr char kZsSquared[] =
    "generator.gENROU.Zs.re*generator.gENROU.Zs.re+generator.gENROU.Zs.im*generator.gENROU.Zs.im";
constexpr char kXpqXlSquared[] = "(generator.gENROU.Xpq-generator.gENROU.Xl)^2";
constexpr char kXpdXlSquared[] = "(generator.gENROU.Xpd-generator.gENROU.Xl)^2";
constexpr char kXpqXl[] = "generator.gENROU.Xpq-generator.gENROU.Xl";
constexpr char kXpdXl[] = "generator.gENROU.Xpd-generator.gENROU.Xl";
constexpr char kTransformerBase[] = "transformer.Vb2new*transformer.Sn";
constexpr char kLoadBaseSquared[] = "variableLoad.S_b*variableLoad.S_b";

// ------------------------------------------------------------------------------------------
// Infinite-bus source (rows 1-8)
// ------------------------------------------------------------------------------------------
void infiniteSource(const BusBody& b) {
    double* W = b.W;
    const double* DP = b.DP;
    // W[178] and W[179] are the source terminal voltage (the quotient texts call them vr0 and
    // vi0). W[180] and W[181] are the real and imaginary current from conj(S/V): (p0·vr0 +
    // q0·vi0)/|v|² and (p0·vi0 − q0·vr0)/|v|². For example, vr0 = 1, vi0 = 0, p0 = 0.5 and q0 =
    // 0.2 give W[180] = 0.5 and W[181] = −0.2. A terminal voltage of exactly zero stops at
    // SafeDivide.
    W[178] = W[156] * cos(W[175]);
    const double v2 = W[179] * W[179] + W[178] * W[178];
    W[181] = SafeDivide(W[176] * W[179] - W[177] * W[178],
                        "infiniteGen.p0*infiniteGen.vi0-infiniteGen.q0*infiniteGen.vr0", v2,
                        "infiniteGen.vr0^2+infiniteGen.vi0^2");
    W[180] = SafeDivide(W[177] * W[179] + W[176] * W[178],
                        "infiniteGen.p0*infiniteGen.vr0+infiniteGen.q0*infiniteGen.vi0", v2,
                        "infiniteGen.vr0^2+infiniteGen.vi0^2");
    // Angle of V + (DP[55] + j·DP[56])·I, with the current from the two quotients above. It is
    // kept as state X[0]; network() later rebuilds the source from X[0] and X[1].
    W[182] = atan2(W[179] + DP[55] * W[181] + DP[56] * W[180], W[178] + DP[55] * W[180] - DP[56] * W[181]);
    b.X[0] = W[182];
    // Rotates into the frame of W[182]: s equals cos(W[182]) and c equals sin(W[182]). The
    // voltage's real part in that frame, plus the same impedance drop, becomes X[1].
    const double s = sin(kHalfPi - W[182]);
    const double c = cos(kHalfPi - W[182]);
    W[184] = s * W[178] + c * W[179];
    W[186] = s * W[180] + c * W[181];
    W[185] = c * W[180] - s * W[181];
    W[187] = W[184] + DP[55] * W[186] + DP[56] * W[185];
    b.X[1] = W[187];
}

// ------------------------------------------------------------------------------------------
// Machine operating point and initial rotor angle (rows 9-34)
// ------------------------------------------------------------------------------------------
void machineOperatingPoint(const BusBody& b) {
    double* W = b.W;
    const double* DP = b.DP;
    W[224] = DP[108];
    W[231] = W[224];
    W[235] = DP[75];
    // Per-unit operating power on the machine base M_b; W[272] below does the same for Q_0. An M_b
    // of exactly 0.0 stops both.
    W[271] = SafeDivide(W[231], "generator.gENROU.P_0", W[235], "generator.gENROU.M_b");
    W[286] = W[271];
    W[229] = DP[74];
    W[223] = DP[95];
    W[230] = W[223];
    W[265] = radians(W[230]);
    // VT from its magnitude W[229] and the angle W[230], converted from degrees to radians in
    // W[265].
    W[284] = cos(W[265]) * W[229];
    W[225] = DP[109];
    W[232] = W[225];
    W[272] = SafeDivide(W[232], "generator.gENROU.Q_0", W[235], "generator.gENROU.M_b");
    W[287] = W[272];
    W[285] = sin(W[265]) * W[229];
    const double vt2 = W[285] * W[285] + W[284] * W[284];
    // It = conj(S/VT). For example, VT = 1 + 0j with P = 0.8 and Q = 0.6 gives W[288] = 0.8 and
    // W[289] = −0.6.
    W[288] = SafeDivide(W[287] * W[285] + W[286] * W[284],
                        "generator.gENROU.S.re*generator.gENROU.VT.re+generator.gENROU.S.im*generator.gENROU.VT.im", vt2,
                        kVtSquared);
    W[289] = -SafeDivide(W[287] * W[284] - W[286] * W[285],
                         "generator.gENROU.S.im*generator.gENROU.VT.re-generator.gENROU.S.re*generator.gENROU.VT.im",
                         vt2, kVtSquared);
    W[275] = DP[93];
    W[242] = DP[83];
    // W[300] is |It|·(W[275] − W[242]), the quantity the text at 354 calls b.
    W[300] = SafePower(W[288] * W[288] + W[289] * W[289], "generator.gENROU.It.re^2+generator.gENROU.It.im^2", 0.5,
                       "0.5") *
             (W[275] - W[242]);
    W[249] = DP[90];
    W[282] = W[249];
    W[283] = W[275];
    const double zs2 = W[283] * W[283] + W[282] * W[282];
    // W[290] and W[291] form It + VT/Zs. Multiplying by Zs on the next two lines gives PSIpp0 = VT
    // + Zs·It, whose real part is in W[292] and imaginary part in W[293].
    W[291] = W[289] + SafeDivide(W[285] * W[282] - W[284] * W[283],
                                 "generator.gENROU.VT.im*generator.gENROU.Zs.re-generator.gENROU.VT.re*generator.gENROU.Zs.im",
                                 zs2, kZsSquared);
    W[290] = W[288] + SafeDivide(W[285] * W[283] + W[284] * W[282],
                                 "generator.gENROU.VT.re*generator.gENROU.Zs.re+generator.gENROU.VT.im*generator.gENROU.Zs.im",
                                 zs2, kZsSquared);
    W[293] = W[282] * W[291] + W[283] * W[290];
    W[292] = W[282] * W[290] - W[283] * W[291];
    W[294] = callAtan3(kAtan3PsiCall, W[293], W[292], 0.0);
    W[295] = callAtan3(kAtan3CurrentCall, W[289], W[288], 0.0);
    W[296] = W[294] - W[295];
    W[297] = SafePower(W[292] * W[292] + W[293] * W[293], "generator.gENROU.PSIpp0.re^2+generator.gENROU.PSIpp0.im^2",
                       0.5, "0.5");
    W[247] = DP[88];
    W[248] = DP[89];
    W[298] = callSaturation(kSaturationCall, W[297], W[247], W[248], 1.0, 1.2);
    W[246] = DP[87];
    W[241] = DP[82];
    // W[299] is the saturated magnitude the text at 354 calls a. Its divisor Xd − Xl must not be
    // exactly zero.
    W[299] = W[297] + SafeDivide((W[242] - W[246]) * (W[297] * W[298]),
                                 "generator.gENROU.abs_PSIpp0*generator.gENROU.dsat*(generator.gENROU.Xq-generator.gENROU.Xl)",
                                 W[241] - W[246], "generator.gENROU.Xd-generator.gENROU.Xl");
    // Initial rotor angle: the angle of PSIpp0 plus the atan of b·cos/(b·sin − a). Saved in X[3],
    // it feeds machineConstants and, through X[3], the residuals.
    W[301] = atan(SafeDivide(W[300] * cos(W[296]), "generator.gENROU.b*cos(generator.gENROU.ang_PSIpp0andIt)",
                             W[300] * sin(W[296]) - W[299],
                             "generator.gENROU.b*sin(generator.gENROU.ang_PSIpp0andIt)-generator.gENROU.a")) +
             W[294];
    b.X[3] = W[301];
}

// ------------------------------------------------------------------------------------------
// Machine constants, transformer, the two scalar equations (rows 35-56)
// ------------------------------------------------------------------------------------------
// Row 36: -1/Tpq0 * XaqIlq = 0.
void solveXaqIlq(const BusBody& b) {
    double* W = b.W;
    W[281] = 0.0;
    const double c = -b.R->workArea[kWorkInverseTpq0];
    const double r = 0.0;
    // c can be 0.0 only if the stored inverse is 0.0, because a Tpq0 of 0.0 already stops in
    // SafeDivide at 397. Otherwise W[281] = 0/c, which is zero for any c, e.g. −0.0 for Tpq0 =
    // 0.4.
    if (c == 0.0) {
        SingularScalarError("generator.gENROU.XaqIlq", "0.0", " -1.0/generator.gENROU.Tpq0", r, c, 3);
    } else {
        W[281] = r / c;
    }
}

// Row 51: -(-1)/Tpd0 * ISORCE = efd0/Tpd0.
void solveIsorce(const BusBody& b) {
    double* W = b.W;
    const double inverse = b.R->workArea[kWorkInverseTpd0];
    W[253] = W[316];
    // Both coefficient and right side carry the same inverse, so W[253] ends equal to W[316]. For
    // example, Tpd0 = 5 and W[316] = 1.8 give r = 0.36, c = 0.2 and W[253] = 1.8.
    const double c = (-inverse) * (-1.0);
    const double r = inverse * W[316];
    if (c == 0.0) {
        SingularScalarError("generator.gENROU.ISORCE", "generator.gENROU.efd0/generator.gENROU.Tpd0",
                            " -(-1.0)/generator.gENROU.Tpd0", r, c, 3);
    } else {
        W[253] = r / c;
    }
}

// Reads the operating point (W[288]..W[301], W[241], W[242], W[246], W[275]), so it must run after
// machineOperatingPoint.
void machineConstants(const BusBody& b) {
    double* W = b.W;
    double* wk = b.R->workArea;
    const double* DP = b.DP;
    W[274] = DP[92];
    wk[kWorkInverseTpq0] = SafeDivide(1.0, "1.0", W[274], "generator.gENROU.Tpq0");
    solveXaqIlq(b);
    W[273] = DP[91];
    W[245] = DP[86];
    W[325] = SafeDivide((W[242] - W[273]) * (W[273] - W[245]),
                        "(generator.gENROU.Xpq-generator.gENROU.Xppq)*(generator.gENROU.Xq-generator.gENROU.Xpq)",
                        (W[273] - W[246]) * (W[273] - W[246]), kXpqXlSquared);
    W[40] = DP[13] * DP[13];
    W[37] = DP[0];
    W[39] = DP[12] * DP[12];
    // Transformer r and x moved from the old base (Vb2old², Sb) to the new one (Vb2new², Sn). Here
    // DP[13] is squared into W[40] and DP[12] into W[39].
    W[42] = SafeDivide(DP[16] * W[40] * W[37], "transformer.r*(transformer.Vb2old*transformer.Sb)", W[39] * DP[11],
                       kTransformerBase);
    W[41] = SafeDivide(DP[15] * W[40] * W[37], "transformer.x*(transformer.Vb2old*transformer.Sb)", W[39] * DP[11],
                       kTransformerBase);
    W[329] = SafeDivide(W[245] - W[246], "generator.gENROU.Xppq-generator.gENROU.Xl", W[273] - W[246], kXpqXl);
    W[330] = SafeDivide(W[273] - W[245], "generator.gENROU.Xpq-generator.gENROU.Xppq", W[273] - W[246], kXpqXl);
    W[233] = DP[0];
    W[266] = SafeDivide(W[235], "generator.gENROU.M_b", W[233], "generator.gENROU.S_b");
    W[302] = cos(W[301]);
    W[303] = -sin(W[301]);
    W[304] = W[292] * W[302] - W[293] * W[303];
    W[309] = W[304];
    W[243] = DP[84];
    W[307] = -(W[288] * W[303] + W[289] * W[302]);
    W[312] = W[307];
    // W[316] must be complete before solveIsorce reads it at 425, and the inverse at 424 must be
    // stored first as well.
    W[316] = W[298] * W[309] + W[309] + (W[243] - W[275]) * W[312] + (W[241] - W[243]) * W[312];
    W[236] = DP[77];
    wk[kWorkInverseTpd0] = SafeDivide(1.0, "1.0", W[236], "generator.gENROU.Tpd0");
    solveIsorce(b);
    W[244] = DP[85];
    W[323] = SafeDivide((W[241] - W[243]) * (W[243] - W[244]),
                        "(generator.gENROU.Xpd-generator.gENROU.Xppd)*(generator.gENROU.Xd-generator.gENROU.Xpd)",
                        (W[243] - W[246]) * (W[243] - W[246]), kXpdXlSquared);
    W[237] = DP[78];
    W[327] = SafeDivide(W[244] - W[246], "generator.gENROU.Xppd-generator.gENROU.Xl", W[243] - W[246], kXpdXl);
    W[328] = SafeDivide(W[243] - W[244], "generator.gENROU.Xpd-generator.gENROU.Xppd", W[243] - W[246], kXpdXl);
}

// ------------------------------------------------------------------------------------------
// Lines and load (rows 57-73)
// ------------------------------------------------------------------------------------------
// Copies W[target] := DP[source], in the order given.
struct Copy {
    // Index into the work reals.
    int target;
    // Index into DP.
    int source;
};
template <int N>
void copyAll(double* W, const double* DP, const Copy (&copies)[N]) {
    for (const Copy& c : copies) W[c.target] = DP[c.source];
}

// kLinesFirst, kLinesSecond and kLinesThird fill the four-value blocks W[55..58], W[73..76],
// W[100..103], W[124..127] and W[142..145], which the residuals read as G, B, R, X of each
// section. Two of the W[124..127] values come from this table and the other two from kLinesThird.
constexpr Copy kLinesFirst[] = {{57, 17}, {55, 19}, {56, 20}, {58, 18}, {127, 41},
                                {125, 43}, {102, 31}, {100, 33}, {101, 34}, {103, 32}};
constexpr Copy kLinesSecond[] = {{144, 45}, {142, 47}, {143, 48}, {145, 46}};
constexpr Copy kLinesThird[] = {{75, 22}, {73, 24}, {74, 25}, {76, 23}, {126, 40}, {124, 42}};

// (shunt + gain * S_p / V_0^power) * S_b / S_b^2 for one load coefficient.
double loadCoefficient(const BusBody& b, double shunt, double gain, double sp, bool squared, const char* innerText,
                       const char* outerText) {
    const double* W = b.W;
    // squared picks V_0² for the constant-impedance terms and V_0 for the constant-current ones.
    // The same choice is made for the divisor's text.
    const double v0 = squared ? W[188] * W[188] : W[188];
    const double q = SafeDivide(gain * sp, innerText, v0, squared ? "variableLoad.V_0^2" : "variableLoad.V_0");
    // For example, shunt 0.1, gain 0.5, sp 0.4 and V_0 = 1 give q = 0.2, and the result is
    // 0.3·S_b/S_b², i.e. 0.003 for S_b = 100. W[188] and W[192] must be set before this runs.
    return SafeDivide((shunt + q) * W[192], outerText, W[192] * W[192], kLoadBaseSquared);
}

void linesAndLoad(const BusBody& b) {
    double* W = b.W;
    const double* DP = b.DP;
    copyAll(W, DP, kLinesFirst);
    W[191] = DP[111];
    W[195] = W[191];
    W[188] = DP[104];
    // W[192] (S_b) is set here before any loadCoefficient call, because each of them divides by
    // W[192]².
    W[192] = DP[0];
    W[214] = loadCoefficient(b, DP[59], DP[63], W[195], false, "variableLoad.a.im*variableLoad.S_p.im",
                             "(variableLoad.S_i.im+variableLoad.a.im*variableLoad.S_p.im/variableLoad.V_0)*variableLoad.S_b");
    W[216] = loadCoefficient(b, DP[61], DP[65], W[195], true, "variableLoad.b.im*variableLoad.S_p.im",
                             "(variableLoad.S_y.im+variableLoad.b.im*variableLoad.S_p.im/variableLoad.V_0^2)*variableLoad.S_b");
    W[212] = SafeDivide((1 - (DP[63] + DP[65])) * W[195] * W[192],
                        "(1-(variableLoad.a.im+variableLoad.b.im))*variableLoad.S_p.im*variableLoad.S_b",
                        W[192] * W[192], kLoadBaseSquared);
    W[190] = DP[110];
    W[194] = W[190];
    W[205] = SafeDivide(W[188] * W[188] * DP[60] + DP[58] * W[188] + W[194],
                        "variableLoad.S_i.re*variableLoad.V_0+variableLoad.S_y.re*variableLoad.V_0^2+variableLoad.S_p.re",
                        W[192], "variableLoad.S_b");
    W[206] = SafeDivide(W[188] * W[188] * DP[61] + DP[59] * W[188] + W[195],
                        "variableLoad.S_i.im*variableLoad.V_0+variableLoad.S_y.im*variableLoad.V_0^2+variableLoad.S_p.im",
                        W[192], "variableLoad.S_b");
    W[221] = W[206] == 0.0 ? 1.0 : SafeDivide(W[205], "variableLoad.p0", W[206], "variableLoad.q0");
    // The reactive power added during the load step: (p0 + d_P)/PF − q0. For example, p0 = 0.5, q0
    // = 0.25 and d_P = 0.1 give PF = 2 and W[222] = 0.05.
    W[222] = SafeDivide(W[205] + DP[72], "variableLoad.p0+variableLoad.d_P", W[221], "variableLoad.PF") - W[206];
    copyAll(W, DP, kLinesSecond);
    W[213] = loadCoefficient(b, DP[58], DP[62], W[194], false, "variableLoad.a.re*variableLoad.S_p.re",
                             "(variableLoad.S_i.re+variableLoad.a.re*variableLoad.S_p.re/variableLoad.V_0)*variableLoad.S_b");
    W[215] = loadCoefficient(b, DP[60], DP[64], W[194], true, "variableLoad.b.re*variableLoad.S_p.re",
                             "(variableLoad.S_y.re+variableLoad.b.re*variableLoad.S_p.re/variableLoad.V_0^2)*variableLoad.S_b");
    W[211] = SafeDivide((1 - (DP[62] + DP[64])) * W[194] * W[192],
                        "(1-(variableLoad.a.re+variableLoad.b.re))*variableLoad.S_p.re*variableLoad.S_b",
                        W[192] * W[192], kLoadBaseSquared);
    copyAll(W, DP, kLinesThird);
    W[160] = DP[0];
    // W[174] scales the source currents in network() through kCobCosSource and kCobSinSource.
    W[174] = SafeDivide(DP[53], "infiniteGen.M_b", W[160], "infiniteGen.S_b");
    // The residuals read W[238] as Tppq0, so it has to be set before the system is solved.
    W[238] = DP[79];
}
}  // namespace

// The order matters: machineConstants reads values from machineOperatingPoint, and the residuals
// read W[238] and the line and load blocks from linesAndLoad.
void initialConstants(const BusBody& b) {
    infiniteSource(b);
    machineOperatingPoint(b);
    machineConstants(b);
    linesAndLoad(b);
}

bool initialEquationsChunk(const BusBody& b) {
    initialConstants(b);
    // The constants are recomputed on each call before the system runs. A result other than
    // kNonlinearBlockDone gives false.
    return solveInitialSystem(b) == kNonlinearBlockDone;
}

// ------------------------------------------------------------------------------------------
// Further initial equations: electrical power, torque and the speed derivative at the initial point
// ------------------------------------------------------------------------------------------
void furtherInitialEquations(const BusBody& b) {
    double* W = b.W;
    W[239] = b.DP[80];
    // Reads W[5], W[6], W[33], W[34] and W[260], W[261], W[276], W[277] as the last residual
    // evaluation left them, so this runs only after the system is solved.
    W[257] = W[5] * W[33] + W[6] * W[34];
    b.Y[1] = SafeDivide(W[257], "generator.gENROU.P", W[266], "generator.gENROU.CoB");
    W[259] = W[276] * W[261] - W[277] * W[260];
    // Speed derivative (Pmech − Te)/(2H). For example, Pmech 0.9, Te 0.8 and H = 3 give 0.1/6 ≈
    // 0.0167, and equal torques give 0.
    b.F[2] = SafeDivide(b.U[0] - W[259], "Pmech-generator.gENROU.Te", W[239] * 2.0, "2*generator.gENROU.H");
}
}  // namespace infinite_bus
