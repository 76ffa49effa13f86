// The head's sections of the infinite-bus model without noise: the parameter-bound values (copies
// of the power-flow data into every component, the operating points of the infinite-bus source,
// the load and the round-rotor machine, the machine constants), the initial-phase values, the
// start values of the network with the initial states, and the head's share of the initial
// equations.
#include <math.h>

#include "bus_sections.h"
#include "load_operating_point.h"
#include "machine_operating_point.h"
#include "messages.h"
#include "parameter_copies.h"
#include "start_values.h"

namespace infinite_bus {
namespace {
// The load's operating point at its own places, q0 exactly 0 giving the power factor 1.
constexpr LoadPlaces kLoadPlaces = {0, 0, 0, false};
// The machine's start operating point at its own places, with R_a (W[249]) in the flux equations.
constexpr MachinePlaces kMachinePlaces = {0, 249};
// The start values both models share, at their own places.
constexpr StartPlaces kStartPlaces = {0, 0, 0, 0};

// Real and imaginary part of magnitude * e^(i * angle in degrees) into W[re], W[re + 1].
void polarToW(double* W, int re, double magnitude, double angleDegrees) {
    W[re] = magnitude * cos(radians(angleDegrees));
    W[re + 1] = magnitude * sin(radians(angleDegrees));
}

// Start voltages of the buses BUS1, GEN2, the n pins of line_2 and line_3, and the load bus: real
// and imaginary part into W[re], W[re + 1] from the magnitude W[magnitude] and the angle in degrees
// W[magnitude + 1], which are also copied into W[copy], W[copy + 1].
struct BusVoltage {
    int re;
    int magnitude;
    int copy;
};
constexpr BusVoltage kBusVoltages[5] = {{15, 11, 19}, {27, 21, 31}, {61, 78, 84}, {88, 104, 110}, {130, 146, 154}};

// ---------------------------------------------------------------------------------------------
// Parameter-bound values: bases, transformer, lines and buses
// ---------------------------------------------------------------------------------------------
void networkValues(double* W, const double* DP) {
    copyParameters(W, DP, 0, {95, 108, 109, 0, 1});
    copyParameters(W, DP, 11, {96, 97, 0, 1});
    copyParameters(W, DP, 21, {98, 99, 106, 107, 0, 1});
    copyParameters(W, DP, 37, {0, 1});
    W[39] = DP[12] * DP[12];
    W[40] = DP[13] * DP[13];
    W[41] = SafeDivide(DP[15] * W[40] * W[37], "transformer.x*(transformer.Vb2old*transformer.Sb)", W[39] * DP[11],
                       "transformer.Vb2new*transformer.Sn");
    W[42] = SafeDivide(DP[16] * W[40] * W[37], "transformer.r*(transformer.Vb2old*transformer.Sb)", W[39] * DP[11],
                       "transformer.Vb2new*transformer.Sn");
    W[47] = DP[0];
    copyParameters(W, DP, 55, {19, 20, 17, 18});
    W[65] = DP[0];
    copyParameters(W, DP, 73, {24, 25, 22, 23});
    copyParameters(W, DP, 77, {0, 104, 105, 0, 1});
    W[92] = DP[0];
    copyParameters(W, DP, 100, {33, 34, 31, 32, 102, 103, 0, 1});
    W[114] = DP[0];
    copyParameters(W, DP, 124, {42, 43, 40, 41});
    W[134] = DP[0];
    copyParameters(W, DP, 142, {47, 48, 45, 46, 104, 105, 110, 111, 0, 1});
}

// ---------------------------------------------------------------------------------------------
// Parameter-bound values: the infinite-bus source infiniteGen
// ---------------------------------------------------------------------------------------------
void infiniteSourceValues(double* W, const double* DP, double* work) {
    copyParameters(W, DP, 156, {98, 99, 106, 107, 0, 1});
    W[174] = SafeDivide(DP[53], "infiniteGen.M_b", W[160], "infiniteGen.S_b");
    W[175] = radians(W[157]);
    W[176] = SafeDivide(W[158], "infiniteGen.P_0", DP[53], "infiniteGen.M_b");
    W[177] = SafeDivide(W[159], "infiniteGen.Q_0", DP[53], "infiniteGen.M_b");
    W[178] = W[156] * cos(W[175]);
    W[179] = W[156] * sin(W[175]);
    const double p0 = W[176], q0 = W[177], vr0 = W[178], vi0 = W[179];
    W[180] = SafeDivide(p0 * vr0 + q0 * vi0, "infiniteGen.p0*infiniteGen.vr0+infiniteGen.q0*infiniteGen.vi0",
                        vr0 * vr0 + vi0 * vi0, "infiniteGen.vr0^2+infiniteGen.vi0^2");
    W[181] = SafeDivide(p0 * vi0 - q0 * vr0, "infiniteGen.p0*infiniteGen.vi0-infiniteGen.q0*infiniteGen.vr0",
                        vr0 * vr0 + vi0 * vi0, "infiniteGen.vr0^2+infiniteGen.vi0^2");
    W[182] = atan2(vi0 + DP[55] * W[181] + DP[56] * W[180], vr0 + DP[55] * W[180] - DP[56] * W[181]);
    work[kWorkInfiniteCos] = cos(kHalfPi - W[182]);
    work[kWorkInfiniteSin] = sin(kHalfPi - W[182]);
    const double c = work[kWorkInfiniteCos], s = work[kWorkInfiniteSin];
    W[183] = vr0 * c - vi0 * s;
    W[184] = vr0 * s + vi0 * c;
    W[185] = W[180] * c - W[181] * s;
    W[186] = W[180] * s + W[181] * c;
    W[187] = W[184] + DP[55] * W[186] + DP[56] * W[185];
}

// ---------------------------------------------------------------------------------------------
// Parameter-bound values: the variable load variableLoad
// ---------------------------------------------------------------------------------------------
void loadValues(double* W, const double* DP) {
    copyParameters(W, DP, 188, {104, 105, 110, 111, 0, 1});
    W[194] = W[190];
    W[195] = W[191];
    loadOperatingPoint(kLoadPlaces, W, DP);
}

// ---------------------------------------------------------------------------------------------
// Parameter-bound values: the operating point of generator.gENROU
// ---------------------------------------------------------------------------------------------
void machineOperatingPoint(double* W, const double* DP) {
    copyParameters(W, DP, 223, {95, 108, 109, 0, 1, 73, 74});
    W[230] = W[223];
    W[231] = W[224];
    W[232] = W[225];
    copyParameters(W, DP, 233, {0, 1, 75, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90});
    machineStartPower(kMachinePlaces, W);
    copyParameters(W, DP, 273, {91, 92, 93});
    machineStartCurrents(kMachinePlaces, W);
}

// ---------------------------------------------------------------------------------------------
// Parameter-bound values: machine constants and initial flux linkages
// ---------------------------------------------------------------------------------------------
void machineConstants(double* W) {
    const double Xd = W[241], Xq = W[242], Xpd = W[243], Xppd = W[244], Xppq = W[245], Xl = W[246], Xpq = W[273];
    const double iq0 = W[311], id0 = W[312];
    W[327] = SafeDivide(Xppd - Xl, "generator.gENROU.Xppd-generator.gENROU.Xl", Xpd - Xl,
                        "generator.gENROU.Xpd-generator.gENROU.Xl");
    W[328] = SafeDivide(Xpd - Xppd, "generator.gENROU.Xpd-generator.gENROU.Xppd", Xpd - Xl,
                        "generator.gENROU.Xpd-generator.gENROU.Xl");
    W[319] = SafeDivide(W[309] - (Xpd - Xl) * W[327] * id0,
                        "generator.gENROU.PSIppd0-(generator.gENROU.Xpd-generator.gENROU.Xl)*generator.gENROU.K3d*"
                        "generator.gENROU.id0",
                        W[327] + W[328], "generator.gENROU.K3d+generator.gENROU.K4d");
    W[317] = W[319] + (Xpd - Xl) * id0;
    W[329] = SafeDivide(Xppq - Xl, "generator.gENROU.Xppq-generator.gENROU.Xl", Xpq - Xl,
                        "generator.gENROU.Xpq-generator.gENROU.Xl");
    W[330] = SafeDivide(Xpq - Xppq, "generator.gENROU.Xpq-generator.gENROU.Xppq", Xpq - Xl,
                        "generator.gENROU.Xpq-generator.gENROU.Xl");
    W[320] = SafeDivide((Xpq - Xl) * W[329] * iq0 - W[308],
                        "(generator.gENROU.Xpq-generator.gENROU.Xl)*generator.gENROU.K3q*generator.gENROU.iq0-"
                        "generator.gENROU.PSIppq0",
                        W[329] + W[330], "generator.gENROU.K3q+generator.gENROU.K4q");
    W[318] = W[320] - (Xpq - Xl) * iq0;
    W[321] = W[309] - Xppd * id0;
    W[322] = -(W[308] + Xppq * iq0);
    W[323] = SafeDivide((Xpd - Xppd) * (Xd - Xpd),
                        "(generator.gENROU.Xpd-generator.gENROU.Xppd)*(generator.gENROU.Xd-generator.gENROU.Xpd)",
                        (Xpd - Xl) * (Xpd - Xl), "(generator.gENROU.Xpd-generator.gENROU.Xl)^2");
    W[324] = SafeDivide((Xpd - Xl) * (Xppd - Xl),
                        "(generator.gENROU.Xpd-generator.gENROU.Xl)*(generator.gENROU.Xppd-generator.gENROU.Xl)",
                        Xpd - Xppd, "generator.gENROU.Xpd-generator.gENROU.Xppd");
    W[325] = SafeDivide((Xpq - Xppq) * (Xq - Xpq),
                        "(generator.gENROU.Xpq-generator.gENROU.Xppq)*(generator.gENROU.Xq-generator.gENROU.Xpq)",
                        (Xpq - Xl) * (Xpq - Xl), "(generator.gENROU.Xpq-generator.gENROU.Xl)^2");
    W[326] = SafeDivide((Xpq - Xl) * (Xppq - Xl),
                        "(generator.gENROU.Xpq-generator.gENROU.Xl)*(generator.gENROU.Xppq-generator.gENROU.Xl)",
                        Xpq - Xppq, "generator.gENROU.Xpq-generator.gENROU.Xppq");
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Sections of the head
// ---------------------------------------------------------------------------------------------
void parameterBoundValues(const BusBody& b) {
    networkValues(b.W, b.DP);
    infiniteSourceValues(b.W, b.DP, b.R->workArea);
    loadValues(b.W, b.DP);
    machineOperatingPoint(b.W, b.DP);
    machineConstants(b.W);
}

void headInitialValues(const BusBody& b) {
    b.W[217] = 1.0;
    b.W[218] = 1.0;
    b.W[281] = 0.0;
    b.Y[0] = 0.0;
}

void startValuesSection(const BusBody& b) {
    double* W = b.W;
    double* X = b.X;
    const double* DP = b.DP;
    polarToW(W, 5, DP[3], W[0]);
    W[9] = DP[3];
    W[10] = W[0];
    for (const BusVoltage& v : kBusVoltages) {
        polarToW(W, v.re, W[v.magnitude], W[v.magnitude + 1]);
        W[v.copy] = W[v.magnitude];
        W[v.copy + 1] = W[v.magnitude + 1];
    }
    W[33] = -W[269];
    W[34] = -W[270];
    W[132] = -W[209];
    W[133] = -W[210];
    sharedStartValues(kStartPlaces, W);
    W[199] = W[210];
    W[198] = W[209];
    X[0] = W[182];
    X[1] = W[187];
    X[3] = W[301];
    X[4] = W[318];
    X[5] = W[317];
    X[6] = W[319];
    X[7] = W[320];
    b.Y[1] = W[271];
}

void initialEquationsHead(const BusBody& b) {
    double* W = b.W;
    double* F = b.F;
    const double* DP = b.DP;
    b.Y[0] = 0.0;
    for (int i : {0, 1, 7, 4, 3, 5, 6}) F[i] = 0.0;
    b.X[2] = 0.0;
    W[156] = DP[98];
    W[157] = DP[99];
    W[175] = radians(W[157]);
    W[179] = W[156] * sin(W[175]);
    W[158] = DP[106];
    W[176] = SafeDivide(W[158], "infiniteGen.P_0", DP[53], "infiniteGen.M_b");
    W[159] = DP[107];
    W[177] = SafeDivide(W[159], "infiniteGen.Q_0", DP[53], "infiniteGen.M_b");
}
}  // namespace infinite_bus
