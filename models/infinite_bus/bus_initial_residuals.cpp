// The residuals of "initialization.nonlinear[1]" of the infinite-bus model without noise: from
// the unknowns in W and X, the machine's internal voltages and fluxes, the network values behind
// the transformer and the infinite bus, the load voltage with its voltage-dependent factors, the
// line-switching and load-step flags, and the 26 residuals. Everything computed on the way stays
// in W, X, Z and the record for the equations after the system.
//
// Runs inside the block's error trap: nothing here has a destructor.
#include <math.h>

#include "bus_initial.h"
#include "bus_simulation_system.h"
#include "messages.h"
#include "nonlinear_block.h"

namespace infinite_bus {
namespace {
constexpr char kSaturationCall[] =
    "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.PSIpp, generator.gENROU.S10, generator.gENROU.S12, 1, 1.2)";

// Temporaries of the evaluation (work-real indices).
enum : int {
    kDAxisCurrentTerm = kInitTemporaries,  // (Xpd - Xl) * id
    kInverseTppd0,
    kQAxisCurrentTerm,  // (Xpq - Xl) * iq
    kInverseTppq0,
    kSinRotor,
    kCosRotor,
    kCosSource,
    kCobCosSource,
    kSinSource,
    kCobSinSource,
    kCobSinRotor,
    kCobCosRotor,
    kLinesOpen,
    kLoadStep,
    kDAxisFluxDifference,
    kSaturation,
    kQAxisFluxDifference,
    kXdMinusXl,
    kInverseXdMinusXl,  // 1423
};
static_assert(kLinesOpen == kInitLinesOpen && kLoadStep == kInitLoadStep, "flags at their places");
static_assert(kInverseXdMinusXl == 1423, "temporaries end at 1423");

// ------------------------------------------------------------------------------------------
// The machine's internal voltages and fluxes
// ------------------------------------------------------------------------------------------
void machineFluxes(const BusBody& b) {
    double* W = b.W;
    double* X = b.X;
    double* wk = b.R->workArea;
    wk[kDAxisCurrentTerm] = (W[243] - W[246]) * W[260];
    wk[kInverseTppd0] = SafeDivide(1.0, "1.0", W[237], "generator.gENROU.Tppd0");
    X[5] = wk[kInverseTppd0] * (X[6] + wk[kDAxisCurrentTerm]) * W[237];
    W[278] = X[5] * W[327] + X[6] * W[328];
    W[276] = W[278] - W[244] * W[260];
    W[263] = W[276] - W[249] * W[261];
    wk[kQAxisCurrentTerm] = (W[273] - W[246]) * W[261];
    wk[kInverseTppq0] = SafeDivide(1.0, "1.0", W[238], "generator.gENROU.Tppq0");
    X[4] = (-wk[kInverseTppq0]) * (wk[kQAxisCurrentTerm] - X[7]) * W[238];
    W[279] = X[4] * W[329] + X[7] * W[330];
    W[277] = -(W[279] + W[245] * W[261]);
    W[262] = -(W[277] + W[249] * W[260]);
    wk[kSinRotor] = sin(X[3]);
    wk[kCosRotor] = cos(X[3]);
    W[6] = wk[kSinRotor] * W[263] - wk[kCosRotor] * W[262];
}

// ------------------------------------------------------------------------------------------
// Load voltage, its relations and the factors of the load characteristic
// ------------------------------------------------------------------------------------------
void loadVoltage(const BusBody& b) {
    double* W = b.W;
    W[201] = SafeSqrt(W[130] * W[130] + W[131] * W[131], "line_5.n.vr^2+line_5.n.vi^2");
    W[217] = loadVoltageRelation(b, 2) ? bus_simulation::loadPowerFactor(b.DP, W[201]) : 1.0;
    W[218] = loadVoltageRelation(b, 3) ? bus_simulation::loadCurrentFactor(b.DP, W[201]) : 1.0;
}

// ------------------------------------------------------------------------------------------
// Network values behind the transformer and the infinite bus
// ------------------------------------------------------------------------------------------
void network(const BusBody& b) {
    double* W = b.W;
    const double* X = b.X;
    const double* DP = b.DP;
    double* wk = b.R->workArea;
    W[63] = -(W[86] + W[128]);
    W[64] = -(W[87] + W[129]);
    W[44] = -(W[60] + W[36]);
    W[16] = W[41] * W[35] + W[42] * W[36] + W[6];
    wk[kCosSource] = cos(X[0]);
    wk[kCobCosSource] = W[174] * wk[kCosSource];
    wk[kSinSource] = sin(X[0]);
    wk[kCobSinSource] = W[174] * wk[kSinSource];
    W[163] = wk[kCobCosSource] * W[170] - wk[kCobSinSource] * W[171];
    W[46] = -(W[163] + W[113]);
    W[169] = X[1] - DP[55] * W[171] - DP[56] * W[170];
    W[168] = DP[56] * W[171] - DP[55] * W[170];
    W[28] = wk[kSinSource] * W[169] - wk[kCosSource] * W[168];
    W[162] = -(wk[kCobSinSource] * W[170] + wk[kCobCosSource] * W[171]);
    W[45] = -(W[162] + W[112]);
    W[27] = wk[kSinSource] * W[168] + wk[kCosSource] * W[169];
    W[43] = -(W[59] + W[35]);
    W[5] = wk[kSinRotor] * W[262] + wk[kCosRotor] * W[263];
    W[15] = W[42] * W[35] - W[41] * W[36] + W[5];
    W[280] = SafeSqrt(W[279] * W[279] + W[278] * W[278],
                      "generator.gENROU.PSIppd*generator.gENROU.PSIppd+generator.gENROU.PSIppq*generator.gENROU.PSIppq");
    wk[kCobSinRotor] = W[266] * wk[kSinRotor];
    wk[kCobCosRotor] = W[266] * wk[kCosRotor];
    W[33] = wk[kCobSinRotor] * W[260] + wk[kCobCosRotor] * W[261];
    W[34] = wk[kCobSinRotor] * W[261] - wk[kCobCosRotor] * W[260];
}

// ------------------------------------------------------------------------------------------
// Switching flags and machine terms
// ------------------------------------------------------------------------------------------
void switchingFlags(const BusBody& b) {
    double* wk = b.R->workArea;
    bool open = false;
    if (timeEventA(b)) open = !timeEventB(b);
    wk[kLinesOpen] = open ? 1.0 : 0.0;
    const bool step = timeEventC(b) && loadStepEndRelation(b);
    wk[kLoadStep] = step ? 1.0 : 0.0;
}

void machineTerms(const BusBody& b) {
    double* W = b.W;
    const double* X = b.X;
    double* wk = b.R->workArea;
    wk[kDAxisFluxDifference] = X[5] - X[6] - wk[kDAxisCurrentTerm];
    wk[kSaturation] = callSaturation(kSaturationCall, W[280], W[247], W[248], 1.0, 1.2);
    wk[kQAxisFluxDifference] = X[4] - X[7] + wk[kQAxisCurrentTerm];
    wk[kXdMinusXl] = W[241] - W[246];
    wk[kInverseXdMinusXl] = SafeDivide(1.0, "1.0", wk[kXdMinusXl], "generator.gENROU.Xd-generator.gENROU.Xl");
}

// ------------------------------------------------------------------------------------------
// The residuals
// ------------------------------------------------------------------------------------------
// One end of a line section: residual k and k + 1 from the voltage at this end (pr, pr + 1), the
// voltage at the far end (nr, nr + 1), the current into the section (ir, ir + 1) and the section
// data G, B, R, X at (line .. line + 3). Open lines: the current itself.
struct LineEnd {
    int k;
    int pr;
    int nr;
    int ir;
    int line;
};
constexpr LineEnd kLineEnds[] = {
    {2, 15, 27, 43, 55},     {4, 27, 15, 45, 55},     // line_1
    {6, 15, 61, 59, 73},     {8, 61, 15, 63, 73},     // line_2
    {10, 61, 88, 86, 100},   {12, 88, 61, 90, 100},   // line_3
    {16, 27, 88, 112, 124},                           // line_4, its n end
    {18, 61, 130, 128, 142}, {20, 130, 61, 132, 142}, // line_5
};

void lineEnd(double* res, bool open, const double* W, const LineEnd& e) {
    if (open) {
        res[e.k] = W[e.ir];
        res[e.k + 1] = W[e.ir + 1];
        return;
    }
    const double G = W[e.line], B = W[e.line + 1], Rs = W[e.line + 2], Xs = W[e.line + 3];
    res[e.k] = lineSectionResidualReal(W[e.pr], W[e.pr + 1], W[e.nr], W[e.ir], W[e.ir + 1], G, B, Rs, Xs);
    res[e.k + 1] = lineSectionResidualImag(W[e.pr], W[e.pr + 1], W[e.nr + 1], W[e.ir], W[e.ir + 1], G, B, Rs, Xs);
}

void residuals(const BusBody& b, double* res) {
    const double* W = b.W;
    const double* X = b.X;
    const double* DP = b.DP;
    const double* wk = b.R->workArea;
    const bool open = wk[kLinesOpen] != 0.0;
    const bool step = wk[kLoadStep] != 0.0;
    res[0] = W[42] * W[33] - W[41] * W[34] - W[5] + W[15];
    res[1] = W[42] * W[34] + W[41] * W[33] - W[6] + W[16];
    for (const LineEnd& e : kLineEnds) lineEnd(res, open, W, e);
    // line_4 at its p end, where its current is the negated current of line_3's n end.
    if (open) {
        res[14] = -W[90];
        res[15] = -W[91];
    } else {
        res[14] = W[88] - W[27] - W[126] * (W[89] * W[125] - (W[90] + W[88] * W[124])) -
                  W[127] * (W[91] + W[88] * W[125] + W[89] * W[124]);
        res[15] = W[89] - W[28] - W[127] * (W[89] * W[125] - (W[90] + W[88] * W[124])) +
                  W[126] * (W[91] + W[88] * W[125] + W[89] * W[124]);
    }
    const double P = step ? W[211] + DP[72] : W[211];
    const double Q = step ? W[212] + W[222] : W[212];
    res[22] = W[218] * W[213] * W[201] + W[215] * (W[201] * W[201]) + W[217] * P + W[130] * W[132] +
              W[131] * W[133];
    res[23] = W[218] * W[214] * W[201] + W[216] * (W[201] * W[201]) + W[217] * Q + W[131] * W[132] -
              W[130] * W[133];
    res[24] = W[253] - (W[323] * wk[kDAxisFluxDifference] + X[5] + W[260] * (W[241] - W[243]) +
                        wk[kSaturation] * W[278]);
    res[25] = W[281] - (W[325] * wk[kQAxisFluxDifference] + X[4]) + W[261] * (W[242] - W[273]) +
              wk[kInverseXdMinusXl] * wk[kSaturation] * (-1.0) * W[279] * (W[242] - W[246]);
}
}  // namespace

void initialResiduals(const BusBody& b, double* res) {
    machineFluxes(b);
    loadVoltage(b);
    network(b);
    switchingFlags(b);
    machineTerms(b);
    residuals(b, res);
}
}  // namespace infinite_bus
