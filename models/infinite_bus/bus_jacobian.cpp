// The analytic Jacobian of the network loop of the infinite-bus model without noise. A Jacobian
// request of the solver runs two steps at the point of the last residual evaluation: the 121
// partial values P0 to P120 into the work reals (in this order; where a line admittance enters, a
// value has one form for closed and one for open lines), then simulationSystemJacobian, which
// stores the 132 non-zero entries d residual i / d variable j at i + 24 j.
#include <math.h>

#include "bus_simulation_system.h"
#include "messages.h"

namespace infinite_bus {
namespace bus_simulation {
namespace {
// Slope of the load's constant-current factor k1 b2 v^(b2-1) exp(-k1 v^b2) (the one below 0.5) at
// v, the exponent clamped at 690.8 as in the factor itself.
double loadCurrentFactorSlope(double v, double k1, double b2) {
    // The clamped exponential exp(-k1·v^b2) is formed here and again two lines down from the same
    // arguments, so e1 and e2 hold one value; SafePower takes the text of base and exponent along
    // with their values.
    double x = -k1 * SafePower(v, "variableLoad.v", b2, "variableLoad.b2");
    const double e1 = exp(x < 690.8 ? x : 690.8);
    x = -k1 * SafePower(v, "variableLoad.v", b2, "variableLoad.b2");
    const double e2 = exp(x < 690.8 ? x : 690.8);
    // The product rule splits the slope into two terms. a is the slope of the power, k1·b2·(b2 -
    // 1)·v^(b2-2)·e, and c is the chain-rule slope of the exponential, (k1·b2·v^(b2-1))²·e.
    const double a = ((k1 * e1) * b2) * SafePower(v, "variableLoad.v", b2 - 2.0, "variableLoad.b2-2.0") * (b2 - 1.0);
    const double c = (((k1 * b2) * SafePower(v, "variableLoad.v", b2 - 1.0, "variableLoad.b2-1")) * k1) *
                     SafePower(v, "variableLoad.v", b2 - 1.0, "variableLoad.b2-1.0") * b2 * e2;
    // Example: v = 1, k1 = 1, b2 = 1 gives a = 0 through the factor b2 - 1 and c = exp(-1), so the
    // slope is -exp(-1), about -0.368.
    return a - c;
}

// Position of entry (row i, column j) in the column-major matrix.
constexpr int at(int i, int j) { return i + kSize * j; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// The partial values
// ---------------------------------------------------------------------------------------------
void jacobianPartials(const NetworkPoint& p) {
    const double* DP = p.DP;
    const double* W = p.W;
    const double* d = p.discrete;
    double* wk = p.work;
    double* P = wk + kPartials;
    // The sines, cosines and their cob products are read from the work reals, not recomputed, so
    // they hold whatever the last write to those slots left there.
    const double c0 = wk[kCosX0];
    const double b0c = wk[kCobCosX0];
    const double s0 = wk[kSinX0];
    const double b0s = wk[kCobSinX0];
    const double s3 = wk[kSinX3];
    const double c3 = wk[kCosX3];
    const double g3s = wk[kCobSinX3];
    const double g3c = wk[kCobCosX3];
    // Any non-zero value in a flag slot counts as set. The open flag picks the second form of each
    // admittance-dependent partial.
    const bool open = wk[kLinesOpen] != 0.0;
    const double iR = wk[kLoadCurrentRe];
    const bool step = wk[kLoadStepActive] != 0.0;
    const double iI = wk[kLoadCurrentIm];

    // clang-format off
    P[0] = open ? 1.0 : -W[126];
    // For closed lines, P[1] and P[3] are the real and imaginary parts of 1 + (W[126] +
    // i·W[127])·(W[124] + i·W[125]); for open lines both are 0. Each partial reads only
    // lower-numbered partials, so the order of these assignments must be kept.
    P[1] = open ? 0.0 : W[126] * W[124] + 1.0 - W[127] * W[125];
    P[2] = s0 * P[1];
    P[3] = open ? 0.0 : W[126] * W[125] + W[127] * W[124];
    // P[2] to P[6] rotate the pair (P[1], P[3]) by the angle with sine s0 and cosine c0, giving
    // P[4] = s0·P[1] + c0·P[3] and P[6] = s0·P[3] - c0·P[1].
    P[4] = P[2] + c0 * P[3];
    P[5] = c0 * P[1];
    P[6] = s0 * P[3] - P[5];
    // P[7] is -1 for closed lines and 0 for open ones. Every partial built on it (P[20] to P[31],
    // P[51] to P[55], P[66], P[95] to P[97]) is therefore 0 when the lines are open.
    P[7] = open ? 0.0 : -1.0;
    P[8] = open ? 0.0 : -W[127];
    P[9] = open ? 1.0 : -W[57];
    // P[10], P[33], P[88], P[89], P[99] and P[115] are negations of earlier partials, so that
    // entries can be copied from P without a sign.
    P[10] = P[9] * -1.0;
    P[11] = P[9] * b0c;
    P[12] = open ? 0.0 : W[57] * W[55] + 1.0 - W[58] * W[56];
    P[13] = s0 * P[12];
    P[14] = open ? 0.0 : W[57] * W[56] + W[58] * W[55];
    P[15] = c0 * P[14];
    P[16] = P[13] + P[15];
    P[17] = c0 * P[12];
    P[18] = s0 * P[14] - P[17];
    P[19] = open ? 0.0 : -W[58];
    P[20] = c3 * P[7];
    P[21] = P[20] * W[249];
    P[22] = s3 * P[7];
    P[23] = W[41] * P[7];
    P[24] = P[23] * g3s;
    P[25] = W[42] * P[7];
    P[26] = P[25] * g3c;
    // P[27] and P[31] collect the terms in W[244], W[245] and W[249]. Columns 2 and 3 each store
    // them in two rows.
    P[27] = P[21] - P[22] * W[244] - P[24] + P[26];
    P[28] = P[22] * W[249];
    P[29] = P[23] * g3c;
    P[30] = P[25] * g3s;
    P[31] = -(P[28] + P[20] * W[245] + P[29] + P[30]);
    P[32] = P[9] * b0s;
    P[33] = P[19] * -1.0;
    P[34] = W[42] * g3s + W[41] * g3c;
    P[35] = W[42] * g3c;
    P[36] = W[41] * g3s;
    P[37] = open ? 0.0 : W[75] * W[73] + 1.0 - W[76] * W[74];
    P[38] = s3 * P[37];
    P[39] = open ? 0.0 : W[75] * W[74] + W[76] * W[73];
    P[40] = c3 * P[39];
    P[41] = P[38] + P[40];
    P[42] = s3 * P[39];
    P[43] = c3 * P[37];
    P[44] = P[42] - P[43];
    P[45] = W[41] * P[37];
    P[46] = P[45] + W[42] * P[39];
    P[47] = W[42] * P[37];
    P[48] = W[41] * P[39] - P[47];
    P[49] = open ? 1.0 : -W[75];
    P[50] = open ? 0.0 : -W[76];
    P[51] = c0 * P[7];
    P[52] = P[51] * DP[55];
    P[53] = s0 * P[7];
    P[54] = P[53] * DP[56];
    P[55] = P[52] - P[54];
    P[56] = s3 * P[12];
    P[57] = c3 * P[14];
    P[58] = P[56] + P[57];
    P[59] = s3 * P[14];
    P[60] = c3 * P[12];
    P[61] = P[59] - P[60];
    P[62] = W[41] * P[12];
    P[63] = P[62] + W[42] * P[14];
    P[64] = W[42] * P[12];
    P[65] = W[41] * P[14] - P[64];
    P[66] = -(P[53] * DP[55] + P[51] * DP[56]);
    P[67] = open ? 1.0 : -W[144];
    P[68] = open ? 0.0 : W[145];
    P[69] = open ? 0.0 : -(W[144] * W[143] + W[145] * W[142]);
    P[70] = open ? 0.0 : W[144] * W[142] + 1.0 - W[145] * W[143];
    P[71] = open ? 0.0 : -W[145];
    P[72] = open ? 0.0 : W[144] * W[143] + W[145] * W[142];
    // With v = W[201], P[73] equals iR + 2·W[215]·v.
    P[73] = iR + W[215] * 2.0 * W[201];
    // With discrete flag 0 set, P[74] is the derivative in v of DP[70]·sin(DP[71]·v) +
    // DP[69]·cos(DP[71]·v); otherwise it is 0.
    P[74] = d[0] == 0.0 ? 0.0 : (DP[70] * DP[71]) * cos(W[201] * DP[71]) - (DP[69] * DP[71]) * sin(W[201] * DP[71]);
    // An active load step adds DP[72] to the real factor and W[222] to the imaginary one.
    P[75] = step ? P[74] * (W[211] + DP[72]) : P[74] * W[211];
    // The constant-current slope enters only while discrete flag 1 is set.
    P[76] = d[1] == 0.0 ? 0.0 : loadCurrentFactorSlope(W[201], DP[66], DP[67]);
    P[77] = W[201] * W[213];
    // P[78] and P[83] gather the real and imaginary slopes in the magnitude v. Columns 10 and 11
    // carry them to vr and vi through P[79].
    P[78] = P[73] + P[75] + P[76] * P[77];
    // P[79] = 1/|v|, so P[79]·W[130] is d|v|/d vr. Example: vr = 0.6 and vi = 0.8 give |v| = 1 and
    // d|v|/d vr = 0.6.
    P[79] = SafeDivide(1.0, "1.0", W[201], "sqrt(line_5.n.vr^2+line_5.n.vi^2)");
    P[80] = iI + W[216] * 2.0 * W[201];
    P[81] = step ? P[74] * (W[212] + W[222]) : P[74] * W[212];
    P[82] = W[201] * W[214];
    P[83] = P[80] + P[81] + P[76] * P[82];
    P[84] = open ? 1.0 : -W[102];
    P[85] = open ? 0.0 : W[102] * W[100] + 1.0 - W[103] * W[101];
    P[86] = open ? 0.0 : -W[103];
    P[87] = open ? 0.0 : W[102] * W[101] + W[103] * W[100];
    P[88] = P[50] * -1.0;
    P[89] = P[49] * -1.0;
    // In both the open and the closed form, P[90] to P[94], P[98], P[100], P[107] and P[114] are
    // the negations of P[0], P[8], P[86], P[87], P[3], P[50], P[39], P[14] and P[19].
    P[90] = open ? -1.0 : W[126];
    P[91] = open ? 0.0 : W[127];
    P[92] = open ? 0.0 : W[103];
    P[93] = open ? 0.0 : -(W[102] * W[101] + W[103] * W[100]);
    P[94] = open ? 0.0 : -(W[126] * W[125] + W[127] * W[124]);
    P[95] = P[54] - P[52];
    P[96] = -(P[20] * W[244] + P[28] + P[30] + P[29]);
    P[97] = P[22] * W[245] - P[21] - P[26] + P[24];
    P[98] = open ? 0.0 : W[76];
    P[99] = P[98] * -1.0;
    P[100] = open ? 0.0 : -(W[75] * W[74] + W[76] * W[73]);
    P[101] = s3 * P[100];
    P[102] = P[101] + P[43];
    P[103] = c3 * P[100];
    P[104] = P[38] - P[103];
    P[105] = W[41] * P[100] + P[47];
    P[106] = P[45] - W[42] * P[100];
    P[107] = open ? 0.0 : -(W[57] * W[56] + W[58] * W[55]);
    P[108] = s3 * P[107];
    P[109] = P[108] + P[60];
    P[110] = c3 * P[107];
    P[111] = P[56] - P[110];
    P[112] = W[41] * P[107] + P[64];
    P[113] = P[62] - W[42] * P[107];
    P[114] = open ? 0.0 : W[58];
    P[115] = P[114] * -1.0;
    P[116] = s0 * P[107];
    P[117] = P[116] + P[17];
    P[118] = P[13] - c0 * P[107];
    P[119] = s0 * P[94] + P[5];
    P[120] = P[2] - c0 * P[94];
    // clang-format on
}

// ---------------------------------------------------------------------------------------------
// The entries, by column (iteration variable)
// ---------------------------------------------------------------------------------------------
void storeJacobianEntries(const double* work, const double* W, const double* DP, double* m) {
    // Only the partials and the cob products are read from the work area. W and DP must be the
    // point at which the partials were formed.
    const double* P = work + kPartials;
    const double b0c = work[kCobCosX0];
    const double b0s = work[kCobSinX0];
    const double g3s = work[kCobSinX3];
    const double g3c = work[kCobCosX3];

    // clang-format off
    // column 0: W[113] line_4.n.ii
    m[at(0, 0)] = P[0];
    m[at(1, 0)] = P[10];
    // at(i, j) = i + kSize·j. With 24 rows, row 22 of column 0 lands at 22 and row 0 of column 1
    // at 24.
    m[at(22, 0)] = P[115];
    // Columns 0 and 23 mirror each other in part: P[0] and P[10] sit on rows 0 and 1 of one and on
    // rows 23 and 22 of the other.
    m[at(23, 0)] = P[91];
    // column 1: W[170] infiniteGen.id
    m[at(0, 1)] = -(((P[4] * DP[56]) + (P[6] * DP[55])));
    m[at(1, 1)] = (((P[11] * -1.0) - (P[16] * DP[56])) - (P[18] * DP[55])) + (P[19] * b0s);
    // In this column, rows 5 and 15 share P[55] and rows 17 and 21 share P[66]. Column 22 repeats
    // the pattern with P[66] and P[95].
    m[at(5, 1)] = P[55];
    m[at(15, 1)] = P[55];
    m[at(17, 1)] = P[66];
    m[at(21, 1)] = P[66];
    m[at(22, 1)] = ((((P[114] * -1.0) * b0c) - (P[117] * DP[56])) - (P[118] * DP[55])) + P[32];
    m[at(23, 1)] = -(((P[119] * DP[56]) + (P[120] * DP[55])));
    // column 2: W[260] generator.gENROU.id
    m[at(1, 2)] = P[27];
    // Rows 2 and 3 of columns 2 and 3 form the block [[P[34], P[35] - P[36]], [P[36] - P[35],
    // P[34]]], whose off-diagonal entries have opposite signs.
    m[at(2, 2)] = P[34];
    m[at(3, 2)] = P[36] - P[35];
    m[at(4, 2)] = -(((((P[41] * W[244]) + (P[44] * W[249])) + (P[46] * g3s)) + (P[48] * g3c)));
    m[at(5, 2)] = -(((((P[58] * W[244]) + (P[61] * W[249])) + (P[63] * g3s)) + (P[65] * g3c)));
    m[at(13, 2)] = P[27];
    m[at(19, 2)] = P[96];
    m[at(20, 2)] = -(((((P[102] * W[244]) + (P[104] * W[249])) + (P[105] * g3s)) + (P[106] * g3c)));
    m[at(21, 2)] = -(((((P[109] * W[244]) + (P[111] * W[249])) + (P[112] * g3s)) + (P[113] * g3c)));
    m[at(22, 2)] = P[96];
    // column 3: W[261] generator.gENROU.iq
    m[at(1, 3)] = P[31];
    m[at(2, 3)] = P[35] - P[36];
    m[at(3, 3)] = P[34];
    m[at(4, 3)] = (((P[44] * W[245]) - (P[41] * W[249])) - (P[46] * g3c)) + (P[48] * g3s);
    m[at(5, 3)] = (((P[61] * W[245]) - (P[58] * W[249])) - (P[63] * g3c)) + (P[65] * g3s);
    m[at(13, 3)] = P[31];
    m[at(19, 3)] = P[97];
    m[at(20, 3)] = (((P[104] * W[245]) - (P[102] * W[249])) - (P[105] * g3c)) + (P[106] * g3s);
    m[at(21, 3)] = (((P[111] * W[245]) - (P[109] * W[249])) - (P[112] * g3c)) + (P[113] * g3s);
    m[at(22, 3)] = P[97];
    // column 4: W[35] transformer.n.ir
    m[at(2, 4)] = W[42];
    m[at(3, 4)] = W[41];
    m[at(5, 4)] = P[33];
    m[at(21, 4)] = P[10];
    // column 5: W[36] transformer.n.ii
    m[at(2, 5)] = -(W[41]);
    m[at(3, 5)] = W[42];
    m[at(5, 5)] = P[10];
    m[at(21, 5)] = P[115];
    // column 6: W[60] line_2.p.ii
    m[at(4, 6)] = P[49];
    m[at(5, 6)] = P[10];
    m[at(20, 6)] = P[98];
    m[at(21, 6)] = P[115];
    // column 7: W[128] line_5.p.ir
    m[at(6, 7)] = P[67];
    m[at(11, 7)] = P[71];
    m[at(13, 7)] = P[88];
    m[at(19, 7)] = P[89];
    // column 8: W[133] line_5.n.ii
    m[at(7, 8)] = P[67];
    m[at(8, 8)] = P[68];
    // Rows 9 and 10 are the derivatives of residuals shaped like vr·ir + vi·ii + g(|v|) and vi·ir
    // - vr·ii + h(|v|). Here vr, vi, ir and ii are W[130] to W[133], g' = P[78] and h' = P[83].
    m[at(9, 8)] = W[131];
    m[at(10, 8)] = -(W[130]);
    // column 9: W[132] line_5.n.ir
    m[at(7, 9)] = P[71];
    m[at(8, 9)] = P[67];
    m[at(9, 9)] = W[130];
    m[at(10, 9)] = W[131];
    // column 10: W[130] line_5.n.vr
    m[at(6, 10)] = P[7];
    m[at(7, 10)] = P[72];
    m[at(8, 10)] = P[70];
    // The chain rule runs through the magnitude. W[132] comes from the product term, and
    // P[79]·P[78]·W[130] = P[78]·vr/|v| comes from g(|v|).
    m[at(9, 10)] = W[132] + ((P[79] * P[78]) * W[130]);
    m[at(10, 10)] = ((P[79] * P[83]) * W[130]) - W[133];
    // column 11: W[131] line_5.n.vi
    m[at(7, 11)] = P[70];
    m[at(8, 11)] = P[69];
    m[at(9, 11)] = W[133] + ((P[79] * P[78]) * W[131]);
    m[at(10, 11)] = W[132] + ((P[79] * P[83]) * W[131]);
    m[at(11, 11)] = P[7];
    // column 12: W[129] line_5.p.ii
    m[at(6, 12)] = P[68];
    m[at(11, 12)] = P[67];
    m[at(13, 12)] = P[89];
    m[at(19, 12)] = P[99];
    // column 13: W[87] line_3.p.ii
    m[at(12, 13)] = P[84];
    m[at(13, 13)] = P[89];
    m[at(18, 13)] = P[92];
    m[at(19, 13)] = P[99];
    // column 14: W[62] line_2.n.vi
    m[at(4, 14)] = P[7];
    m[at(6, 14)] = P[69];
    m[at(7, 14)] = P[7];
    m[at(11, 14)] = P[70];
    m[at(12, 14)] = P[85];
    // Column 14 touches nine rows, as column 20 does, with P[7] in rows 4, 7 and 14.
    m[at(13, 14)] = P[37];
    m[at(14, 14)] = P[7];
    m[at(18, 14)] = P[93];
    m[at(19, 14)] = P[100];
    // column 15: W[91] line_3.n.ii
    m[at(14, 15)] = P[84];
    m[at(15, 15)] = P[90];
    m[at(16, 15)] = P[92];
    m[at(17, 15)] = P[8];
    // column 16: W[89] line_3.n.vi
    m[at(0, 16)] = P[7];
    m[at(12, 16)] = P[7];
    m[at(14, 16)] = P[85];
    m[at(15, 16)] = P[1];
    m[at(16, 16)] = P[93];
    m[at(17, 16)] = P[94];
    // column 17: W[90] line_3.n.ir
    m[at(14, 17)] = P[86];
    m[at(15, 17)] = P[91];
    m[at(16, 17)] = P[84];
    m[at(17, 17)] = P[90];
    // column 18: W[88] line_3.n.vr
    m[at(14, 18)] = P[87];
    m[at(15, 18)] = P[3];
    m[at(16, 18)] = P[85];
    m[at(17, 18)] = P[1];
    m[at(18, 18)] = P[7];
    m[at(23, 18)] = P[7];
    // column 19: W[86] line_3.p.ir
    m[at(12, 19)] = P[86];
    m[at(13, 19)] = P[88];
    m[at(18, 19)] = P[84];
    m[at(19, 19)] = P[89];
    // column 20: W[61] line_2.n.vr
    m[at(6, 20)] = P[70];
    m[at(8, 20)] = P[7];
    m[at(11, 20)] = P[72];
    m[at(12, 20)] = P[87];
    m[at(13, 20)] = P[39];
    m[at(16, 20)] = P[7];
    m[at(18, 20)] = P[85];
    m[at(19, 20)] = P[37];
    m[at(20, 20)] = P[7];
    // column 21: W[59] line_2.p.ir
    m[at(4, 21)] = P[50];
    m[at(5, 21)] = P[33];
    m[at(20, 21)] = P[49];
    m[at(21, 21)] = P[10];
    // column 22: W[171] infiniteGen.iq
    m[at(0, 22)] = (P[6] * DP[56]) - (P[4] * DP[55]);
    m[at(1, 22)] = ((P[32] - (P[16] * DP[55])) + (P[18] * DP[56])) + (P[19] * b0c);
    m[at(5, 22)] = P[66];
    m[at(15, 22)] = P[66];
    m[at(17, 22)] = P[95];
    m[at(21, 22)] = P[95];
    m[at(22, 22)] = (((P[114] * b0s) - (P[117] * DP[55])) + (P[118] * DP[56])) + P[11];
    m[at(23, 22)] = (P[120] * DP[56]) - (P[119] * DP[55]);
    // column 23: W[112] line_4.n.ir
    m[at(0, 23)] = P[8];
    m[at(1, 23)] = P[33];
    m[at(22, 23)] = P[10];
    m[at(23, 23)] = P[0];
    // clang-format on
}

}  // namespace bus_simulation

// Only the entry step runs here. The partials are read from record->workArea, so jacobianPartials
// must already have filled them for the current point. All other arguments are ignored, and the
// result is always 0.
int simulationSystemJacobian(int*, int*, double*, double*, double*, double*, double* DP, int*, int*, double*, double*,
                             double* W, double*, double*, int*, char**, InstanceData* record, int*, double* matrix,
                             int) {
    bus_simulation::storeJacobianEntries(record->workArea, W, DP, matrix);
    return 0;
}

}  // namespace infinite_bus
