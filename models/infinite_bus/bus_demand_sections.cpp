// The demand sections of the infinite-bus model without noise: D(1) the outputs with the network
// and the load's mixed system, D(2) the derivatives of the round-rotor machine, D(3) the
// auxiliary values (bus voltages and angles, line power flows). The frame runs each under its
// demand test and sets levelDone.
#include <math.h>

#include "bus_simulation_system.h"
#include "messages.h"

namespace infinite_bus {
namespace {
// Work reals of the derivative and auxiliary sections.
constexpr int kFluxDifferenceQ = 2816;          // Epd - PSIkq
constexpr int kLeakageDropQ = 2817;             // (Xpq - Xl) iq
constexpr int kSaturation = 2818;               // SE(PSIpp, S10, S12, 1, 1.2)
constexpr int kReactanceDifference = 2819;      // Xd - Xl
constexpr int kInverseReactanceDifference = 2820;
constexpr int kFluxDifferenceD = 2821;          // Epq - PSIkd
constexpr int kLeakageDropD = 2822;             // (Xpd - Xl) id
// Angles are kept in radians in the work area. W[167], W[200] and W[254] reuse these radians,
// while W[10], W[20] and friends hold degrees.
constexpr int kAngleGen1 = 2823;                // radians
constexpr int kAngleBus1 = 2824;
constexpr int kAngleGen2 = 2825;
constexpr int kAngleLine2 = 2826;
constexpr int kAngleLine3 = 2827;
constexpr int kAngleLoad = 2828;

// Expression text handed to callSaturation together with the saturation call's arguments.
constexpr char kSaturationCall[] =
    "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.PSIpp, generator.gENROU.S10, generator.gENROU.S12, 1, 1.2)";

// Radians to degrees in the second form the model uses (the first is degrees()).
double degreesAlt(double r) { return r * 57.29577951308232; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// D(1): outputs
// ---------------------------------------------------------------------------------------------
bool outputSection(const BusBody& b) {
    InstanceData* R = b.R;
    model_config::ModelData& data = R->modelData;
    double* W = b.W;
    const double* X = b.X;

    // X[2] is the machine speed generator.gENROU.w, as the swing-equation text in D(2) shows.
    b.Y[0] = X[2];
    // W[279] (PSIppq) and W[278] (PSIppd) are computed only here. D(2) reads them without
    // recomputing them, so it relies on D(1) having run.
    W[279] = X[4] * W[329] + X[7] * W[330];
    W[278] = X[5] * W[327] + X[6] * W[328];

    // At the initialisation (and later evaluations at its time) the Booleans start from the
    // relations.
    if (R->initialCall != 0 || R->modelTime == R->initializationTime) {
        // The two discrete expressions are set from relations 2 and 3 only at initialisation time.
        // At later times the values left by the mixed system stay.
        data.discreteExpressions[0] = loadVoltageRelation(b, 2) ? 1.0 : 0.0;
        data.discreteExpressions[1] = loadVoltageRelation(b, 3) ? 1.0 : 0.0;
    }

    // If the mixed system fails, or the solver leaves a failure code (copied into QiErr), the
    // section stops early. In that case W[257], Y[1] and the negated copies are not updated.
    if (!solveLoadMixedSystem(b)) return false;
    if (data.solverFailureCode != 0) {
        *b.QiErr = data.solverFailureCode;
        return false;
    }

    // Active power at the GEN1 terminal, with W[33] and W[34] as the transformer's ir and ii. Y[1]
    // divides it by CoB.
    W[257] = W[5] * W[33] + W[6] * W[34];
    b.Y[1] = SafeDivide(W[257], "generator.gENROU.P", W[266], "generator.gENROU.CoB");
    // Negated copies of connector currents, so that each attached end sees the opposite sign.
    W[251] = -W[34];
    W[250] = -W[33];
    W[123] = -W[91];
    W[122] = -W[90];
    W[199] = -W[133];
    W[198] = -W[132];
    return true;
}

// ---------------------------------------------------------------------------------------------
// D(2): derivatives
// ---------------------------------------------------------------------------------------------
void derivativeSection(const BusBody& b) {
    double* W = b.W;
    double* F = b.F;
    double* wk = b.R->workArea;
    const double* X = b.X;

    // The first two derivatives are zero, so those states stay at their start values.
    F[0] = 0.0;
    F[1] = 0.0;
    F[7] = SafeDivide(X[4] - X[7] + (W[273] - W[246]) * W[261],
                      "generator.gENROU.Epd-generator.gENROU.PSIkq+(generator.gENROU.Xpq-generator.gENROU.Xl)*"
                      "generator.gENROU.iq",
                      W[238], "generator.gENROU.Tppq0");
    // Magnitude of the subtransient flux PSIpp, which is the input to the saturation function.
    W[280] = SafeSqrt(W[278] * W[278] + W[279] * W[279],
                      "generator.gENROU.PSIppd*generator.gENROU.PSIppd+generator.gENROU.PSIppq*generator.gENROU.PSIppq");
    wk[kFluxDifferenceQ] = X[4] - X[7];
    wk[kLeakageDropQ] = (W[273] - W[246]) * W[261];
    wk[kSaturation] = callSaturation(kSaturationCall, W[280], W[247], W[248], 1.0, 1.2);
    wk[kReactanceDifference] = W[241] - W[246];
    wk[kInverseReactanceDifference] =
        SafeDivide(1.0, "1.0", wk[kReactanceDifference], "generator.gENROU.Xd-generator.gENROU.Xl");
    // W[281] is XaqIlq, built from the q-axis pieces above. The saturation term is scaled by
    // 1/(Xd-Xl) and by (Xq-Xl).
    W[281] = W[325] * (wk[kFluxDifferenceQ] + wk[kLeakageDropQ]) + X[4] - W[261] * (W[242] - W[273]) -
             ((-(wk[kInverseReactanceDifference] * wk[kSaturation])) * W[279]) * (W[242] - W[246]);
    F[4] = -SafeDivide(W[281], "generator.gENROU.XaqIlq", W[274], "generator.gENROU.Tpq0");
    // W[259] is the electrical torque Te, subtracted in the swing equation below.
    W[259] = W[276] * W[261] - W[277] * W[260];
    // Swing equation: dw/dt = ((Pmech - D·w)/(w+1) - Te)/(2H), with U[0] as Pmech. For example,
    // Pmech=0.8, D=0, w=0 and Te=0.8 give 0.
    F[2] = SafeDivide(SafeDivide(b.U[0] - W[240] * X[2], "Pmech-generator.gENROU.D*generator.gENROU.w", X[2] + 1.0,
                                 "generator.gENROU.w+1") -
                          W[259],
                      "(Pmech-generator.gENROU.D*generator.gENROU.w)/(generator.gENROU.w+1)-generator.gENROU.Te",
                      W[239] * 2.0, "2*generator.gENROU.H");
    // The rotor angle derivative is W[264] times the speed deviation.
    F[3] = W[264] * X[2];
    wk[kFluxDifferenceD] = X[5] - X[6];
    wk[kLeakageDropD] = (W[243] - W[246]) * W[260];
    // W[253] is ISORCE, the d-axis counterpart of W[281], with the saturation term applied to
    // PSIppd.
    W[253] = W[323] * (wk[kFluxDifferenceD] - wk[kLeakageDropD]) + X[5] + W[260] * (W[241] - W[243]) +
             wk[kSaturation] * W[278];
    F[5] = SafeDivide(W[316] - W[253], "generator.gENROU.efd0-generator.gENROU.ISORCE", W[236],
                      "generator.gENROU.Tpd0");
    F[6] = SafeDivide(X[5] - X[6] - (W[243] - W[246]) * W[260],
                      "generator.gENROU.Epq-generator.gENROU.PSIkd-(generator.gENROU.Xpd-generator.gENROU.Xl)*"
                      "generator.gENROU.id",
                      W[237], "generator.gENROU.Tppd0");
}

// ---------------------------------------------------------------------------------------------
// D(3): auxiliary values
// ---------------------------------------------------------------------------------------------
void auxiliarySection(const BusBody& b) {
    double* W = b.W;
    double* wk = b.R->workArea;

    // Each bus gets a magnitude, a radian angle from atan2 in (-π, π], and degrees.
    W[9] = SafeSqrt(W[5] * W[5] + W[6] * W[6], "GEN1.p.vr^2+GEN1.p.vi^2");
    wk[kAngleGen1] = atan2(W[6], W[5]);
    W[10] = degrees(wk[kAngleGen1]);
    W[19] = SafeSqrt(W[15] * W[15] + W[16] * W[16], "BUS1.p.vr^2+BUS1.p.vi^2");
    wk[kAngleBus1] = atan2(W[16], W[15]);
    W[20] = degrees(wk[kAngleBus1]);
    W[31] = SafeSqrt(W[27] * W[27] + W[28] * W[28], "GEN2.p.vr^2+GEN2.p.vi^2");
    wk[kAngleGen2] = atan2(W[28], W[27]);
    W[32] = degrees(wk[kAngleGen2]);
    // Transformer.
    W[51] = (W[15] * W[43] + W[16] * W[44]) * W[47];
    // Power flows of a branch: the sending end uses v·conj(i) scaled by the branch factor (here
    // W[47]), and the receiving end is negated.
    W[52] = -(W[27] * W[45] + W[28] * W[46]) * W[47];
    W[53] = (W[16] * W[43] - W[15] * W[44]) * W[47];
    W[54] = -(W[28] * W[45] - W[27] * W[46]) * W[47];
    // line_2.
    W[69] = (W[15] * W[59] + W[16] * W[60]) * W[65];
    W[70] = -(W[61] * W[63] + W[62] * W[64]) * W[65];
    W[71] = (W[16] * W[59] - W[15] * W[60]) * W[65];
    W[72] = -(W[62] * W[63] - W[61] * W[64]) * W[65];
    W[84] = SafeSqrt(W[61] * W[61] + W[62] * W[62], "line_2.n.vr^2+line_2.n.vi^2");
    wk[kAngleLine2] = atan2(W[62], W[61]);
    // The line_2, line_3 and load angles are converted with degreesAlt, while the others use
    // degrees().
    W[85] = degreesAlt(wk[kAngleLine2]);
    // line_3.
    W[96] = (W[61] * W[86] + W[62] * W[87]) * W[92];
    W[97] = -(W[88] * W[90] + W[89] * W[91]) * W[92];
    W[98] = (W[62] * W[86] - W[61] * W[87]) * W[92];
    W[99] = -(W[89] * W[90] - W[88] * W[91]) * W[92];
    W[110] = SafeSqrt(W[88] * W[88] + W[89] * W[89], "line_3.n.vr^2+line_3.n.vi^2");
    wk[kAngleLine3] = atan2(W[89], W[88]);
    W[111] = degreesAlt(wk[kAngleLine3]);
    // line_4.
    W[118] = -(W[88] * W[90] + W[89] * W[91]) * W[114];
    W[119] = -(W[27] * W[112] + W[28] * W[113]) * W[114];
    W[120] = (W[88] * W[91] - W[89] * W[90]) * W[114];
    W[121] = -(W[28] * W[112] - W[27] * W[113]) * W[114];
    // line_5.
    W[138] = (W[61] * W[128] + W[62] * W[129]) * W[134];
    W[139] = -(W[130] * W[132] + W[131] * W[133]) * W[134];
    W[140] = (W[62] * W[128] - W[61] * W[129]) * W[134];
    W[141] = -(W[131] * W[132] - W[130] * W[133]) * W[134];
    // Load bus, infinite bus, load, machine terminal.
    W[154] = W[201];
    wk[kAngleLoad] = atan2(W[131], W[130]);
    W[155] = degreesAlt(wk[kAngleLoad]);
    W[166] = W[31];
    W[167] = wk[kAngleGen2];
    // Infinite-bus active and reactive power from GEN2's voltage and the currents W[162] and
    // W[163], with sign reversed.
    W[172] = -(W[27] * W[162] + W[28] * W[163]);
    W[173] = W[27] * W[163] - W[28] * W[162];
    W[200] = wk[kAngleLoad];
    W[202] = -(W[130] * W[132] + W[131] * W[133]);
    W[203] = W[130] * W[133] - W[131] * W[132];
    W[252] = W[9];
    W[254] = wk[kAngleGen1];
    // Transformer current magnitude, and the angle of the reversed current, found as atan2(-ii,
    // -ir).
    W[255] = SafeSqrt(W[34] * W[34] + W[33] * W[33], "transformer.p.ii^2+transformer.p.ir^2");
    W[256] = atan2(-W[34], -W[33]);
    // Reactive power at the GEN1 terminal: vi·ir - vr·ii.
    W[258] = W[6] * W[33] - W[5] * W[34];
}

}  // namespace infinite_bus
