// The network loop of the infinite-bus model without noise: its residual function, and its places
// for the shared solver block (network_system.h). A failed solve is handed to the load's mixed
// loop through solverFailureCode.
#include "bus_simulation_system.h"

#include <math.h>

#include "messages.h"
#include "network_system.h"

namespace infinite_bus {
namespace bus_simulation {

const char* const kVariableNames[kSize] = {
    "line_4.n.ii",  "infiniteGen.id", "generator.gENROU.id", "generator.gENROU.iq", "transformer.n.ir",
    "transformer.n.ii", "line_2.p.ii", "line_5.p.ir",     "line_5.n.ii",         "line_5.n.ir",
    "line_5.n.vr",  "line_5.n.vi",    "line_5.p.ii",         "line_3.p.ii",         "line_2.n.vi",
    "line_3.n.ii",  "line_3.n.vi",    "line_3.n.ir",         "line_3.n.vr",         "line_3.p.ir",
    "line_2.n.vr",  "line_2.p.ir",    "infiniteGen.iq",      "line_4.n.ir"};

// ---------------------------------------------------------------------------------------------
// Residual function
// ---------------------------------------------------------------------------------------------
double loadPowerFactor(const double* DP, double v) {
    return DP[68] + DP[69] * cos(v * DP[71]) + DP[70] * sin(v * DP[71]);
}

double loadCurrentFactor(const double* DP, double v) {
    const double power = SafePower(v, "variableLoad.v", DP[67], "variableLoad.b2");
    const double exponent = -DP[66] * power;
    const double e = exponent < 690.8 ? exp(exponent) : exp(690.8);
    const double q = SafePower(v, "variableLoad.v", DP[67] - 1.0, "variableLoad.b2-1");
    return (DP[66] * DP[67]) * q * e;
}

void networkIntermediates(const NetworkPoint& p) {
    const double* X = p.X;
    const double* DP = p.DP;
    double* W = p.W;
    double* wk = p.work;

    wk[kCosX0] = cos(X[0]);
    wk[kCobCosX0] = W[174] * wk[kCosX0];
    wk[kSinX0] = sin(X[0]);
    wk[kCobSinX0] = W[174] * wk[kSinX0];
    W[163] = wk[kCobCosX0] * W[170] - wk[kCobSinX0] * W[171];
    W[46] = -(W[163] + W[113]);
    W[169] = X[1] - DP[55] * W[171] - DP[56] * W[170];
    W[168] = DP[56] * W[171] - DP[55] * W[170];
    W[28] = wk[kSinX0] * W[169] - wk[kCosX0] * W[168];
    W[276] = W[278] - W[244] * W[260];
    W[263] = W[276] - W[249] * W[261];
    W[277] = -(W[279] + W[245] * W[261]);
    W[262] = -(W[277] + W[249] * W[260]);
    wk[kSinX3] = sin(X[3]);
    wk[kCosX3] = cos(X[3]);
    W[6] = wk[kSinX3] * W[263] - wk[kCosX3] * W[262];
    wk[kCobSinX3] = W[266] * wk[kSinX3];
    wk[kCobCosX3] = W[266] * wk[kCosX3];
    W[33] = wk[kCobSinX3] * W[260] + wk[kCobCosX3] * W[261];
    W[34] = wk[kCobSinX3] * W[261] - wk[kCobCosX3] * W[260];
    W[5] = wk[kSinX3] * W[262] + wk[kCosX3] * W[263];
    W[44] = -(W[60] + W[36]);
    W[16] = W[6] - (W[42] * W[34] + W[41] * W[33]);
    W[201] = SafeSqrt(W[130] * W[130] + W[131] * W[131], "line_5.n.vr^2+line_5.n.vi^2");
    W[217] = p.discrete[0] == 0.0 ? 1.0 : loadPowerFactor(DP, W[201]);
    W[218] = p.discrete[1] == 0.0 ? 1.0 : loadCurrentFactor(DP, W[201]);
    W[64] = -(W[87] + W[129]);
    W[63] = -(W[86] + W[128]);
    W[43] = -(W[59] + W[35]);
    W[15] = W[5] - W[42] * W[33] + W[41] * W[34];
    W[162] = -(wk[kCobSinX0] * W[170] + wk[kCobCosX0] * W[171]);
    W[45] = -(W[162] + W[112]);
    W[27] = wk[kSinX0] * W[168] + wk[kCosX0] * W[169];
}

void networkSwitches(const NetworkPoint& p, double linesOpen, double loadStepActive) {
    double* wk = p.work;
    wk[kLinesOpen] = linesOpen;
    wk[kLoadCurrentRe] = p.W[218] * p.W[213];
    wk[kLoadStepActive] = loadStepActive;
    wk[kLoadCurrentIm] = p.W[218] * p.W[214];
}

// Residual k in slot k. With the lines open the current of every line is forced to zero; the
// transformer (2, 3) and the load (9, 10) keep their one form.
void networkResiduals(const NetworkPoint& p, double* r) {
    const double* DP = p.DP;
    const double* W = p.W;
    const double* wk = p.work;
    const bool open = wk[kLinesOpen] != 0.0;
    const bool step = wk[kLoadStepActive] != 0.0;
    const double v = W[201];

    // clang-format off
    r[0] = open ? W[113] : W[28] - W[89] - (W[126] * (W[113] - (W[27] * W[125] + W[28] * W[124])) + W[127] * (W[112] - W[27] * W[124] + W[28] * W[125]));
    r[1] = open ? W[46] : W[28] - W[16] - (W[57] * (W[46] - (W[27] * W[56] + W[28] * W[55])) + W[58] * (W[45] - W[27] * W[55] + W[28] * W[56]));
    r[2] = W[42] * W[35] - W[41] * W[36] - W[15] + W[5];
    r[3] = W[41] * W[35] + W[42] * W[36] - W[16] + W[6];
    r[4] = open ? W[60] : W[16] - W[62] - (W[75] * (W[60] - (W[15] * W[74] + W[16] * W[73])) + W[76] * (W[59] - W[15] * W[73] + W[16] * W[74]));
    r[5] = open ? W[44] : W[16] - W[28] - (W[57] * (W[44] - (W[15] * W[56] + W[16] * W[55])) + W[58] * (W[43] - W[15] * W[55] + W[16] * W[56]));
    r[6] = open ? W[128] : W[61] - W[130] - W[144] * (W[128] - W[61] * W[142] + W[62] * W[143]) + W[145] * (W[129] - (W[61] * W[143] + W[62] * W[142]));
    r[7] = open ? W[133] : W[131] - W[62] - (W[144] * (W[133] - (W[130] * W[143] + W[131] * W[142])) + W[145] * (W[132] - W[130] * W[142] + W[131] * W[143]));
    r[8] = open ? W[132] : W[130] - W[61] - W[144] * (W[132] - W[130] * W[142] + W[131] * W[143]) + W[145] * (W[133] - (W[130] * W[143] + W[131] * W[142]));
    r[9] = wk[kLoadCurrentRe] * v + W[215] * (v * v) + W[217] * (step ? W[211] + DP[72] : W[211]) + W[130] * W[132] + W[131] * W[133];
    r[10] = wk[kLoadCurrentIm] * v + W[216] * (v * v) + W[217] * (step ? W[212] + W[222] : W[212]) + W[131] * W[132] - W[130] * W[133];
    r[11] = open ? W[129] : W[62] - W[131] - (W[144] * (W[129] - (W[61] * W[143] + W[62] * W[142])) + W[145] * (W[128] - W[61] * W[142] + W[62] * W[143]));
    r[12] = open ? W[87] : W[62] - W[89] - (W[102] * (W[87] - (W[61] * W[101] + W[62] * W[100])) + W[103] * (W[86] - W[61] * W[100] + W[62] * W[101]));
    r[13] = open ? W[64] : W[62] - W[16] - (W[75] * (W[64] - (W[61] * W[74] + W[62] * W[73])) + W[76] * (W[63] - W[61] * W[73] + W[62] * W[74]));
    r[14] = open ? W[91] : W[89] - W[62] - (W[102] * (W[91] - (W[88] * W[101] + W[89] * W[100])) + W[103] * (W[90] - W[88] * W[100] + W[89] * W[101]));
    r[15] = open ? -W[91] : W[89] - W[28] - W[127] * (W[89] * W[125] - (W[90] + W[88] * W[124])) + W[126] * (W[91] + W[88] * W[125] + W[89] * W[124]);
    r[16] = open ? W[90] : W[88] - W[61] - W[102] * (W[90] - W[88] * W[100] + W[89] * W[101]) + W[103] * (W[91] - (W[88] * W[101] + W[89] * W[100]));
    r[17] = open ? -W[90] : W[88] - W[27] - W[126] * (W[89] * W[125] - (W[90] + W[88] * W[124])) - W[127] * (W[91] + W[88] * W[125] + W[89] * W[124]);
    r[18] = open ? W[86] : W[61] - W[88] - W[102] * (W[86] - W[61] * W[100] + W[62] * W[101]) + W[103] * (W[87] - (W[61] * W[101] + W[62] * W[100]));
    r[19] = open ? W[63] : W[61] - W[15] - W[75] * (W[63] - W[61] * W[73] + W[62] * W[74]) + W[76] * (W[64] - (W[61] * W[74] + W[62] * W[73]));
    r[20] = open ? W[59] : W[15] - W[61] - W[75] * (W[59] - W[15] * W[73] + W[16] * W[74]) + W[76] * (W[60] - (W[15] * W[74] + W[16] * W[73]));
    r[21] = open ? W[43] : W[15] - W[27] - W[57] * (W[43] - W[15] * W[55] + W[16] * W[56]) + W[58] * (W[44] - (W[15] * W[56] + W[16] * W[55]));
    r[22] = open ? W[45] : W[27] - W[15] - W[57] * (W[45] - W[27] * W[55] + W[28] * W[56]) + W[58] * (W[46] - (W[27] * W[56] + W[28] * W[55]));
    r[23] = open ? W[112] : W[27] - W[88] - W[126] * (W[112] - W[27] * W[124] + W[28] * W[125]) + W[127] * (W[113] - (W[27] * W[125] + W[28] * W[124]));
    // clang-format on
}

static_assert(kSize == kNetworkSystemSize, "the shared network block solves 24 unknowns");

namespace {
NetworkPoint networkPoint(const BusBody& b) {
    return {b.X, b.DP, b.W, b.R->workArea, b.R->modelData.discreteExpressions};
}

// The line switch: 1.0 while time event A has happened and B has not.
double linesOpenFlag(const BusBody& b) {
    if (!timeEventA(b)) return 0.0;
    return timeEventB(b) ? 0.0 : 1.0;
}

// The load step: 1.0 from the time event at 30 while "time <= 50" holds.
double loadStepFlag(const BusBody& b) {
    if (!timeEventC(b)) return 0.0;
    return loadStepEndRelation(b) ? 1.0 : 0.0;
}

int evaluateSimulationResidual(const BusBody& b, double* residual, int jacobianRequested) {
    const NetworkPoint p = networkPoint(b);
    networkIntermediates(p);
    const double linesOpen = linesOpenFlag(b);
    const double loadStep = loadStepFlag(b);
    networkSwitches(p, linesOpen, loadStep);
    networkResiduals(p, residual);
    if (jacobianRequested == 0) return 0;

    double* matrix = b.R->workArea + kJacobian;
    for (int i = 0; i < kSize * kSize; ++i) matrix[i] = 0.0;
    jacobianPartials(p);
    simulationSystemJacobian(b.demand, b.levelDone, b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z,
                             b.realInfo, b.intInfo, b.stringValues, b.R, b.QiErr, matrix, kSize);
    return 0;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The solve
// ---------------------------------------------------------------------------------------------
bool solveSimulationSystem(const BusBody& b) {
    model_config::ModelData& data = b.R->modelData;
    NetworkSystem system;
    system.variables = kVariables;
    system.names = kVariableNames;
    system.iterate = kIterate;
    system.residual = kResidual;
    system.jacobian = kJacobian;
    system.solverWork = kSolverWork;
    system.solverWorkLength = kSolverWorkLength;
    system.keptIterate = kIterateSnapshot;
    system.keptResidual = kResidualSnapshot;
    system.integerWork = data.workInts + kIntegerState;
    system.keptIterateFlag = data.workInts + kSnapshotHeld;
    system.countCopy = data.workInts + kResetCount;
    system.mixedFailure = &data.solverFailureCode;
    system.adviceGiven = &data.solverAdviceShown;
    system.evaluate = evaluateSimulationResidual;
    return solveNetworkSystem(b, system);
}

}  // namespace bus_simulation
}  // namespace infinite_bus
