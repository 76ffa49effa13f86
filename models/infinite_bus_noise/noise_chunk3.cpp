// The third equation chunk of the noise model, up to the level sections: the rest of the
// initial section (machine constants, the injected load power, the initialisation system
// "Tag: initialization.nonlinear[1]" in steady state, the start values of the measurement unit
// and of the noise state), the outputs and derivatives at initialisation and the closing start
// section. The level sections follow in simulationSections.
#include <math.h>

#include "messages.h"
#include "model_contract.h"
#include "noise_model.h"
#include "nonlinear_block.h"
#include "nonlinear_solver.h"
#include "shared_power_functions.h"
#include "simulation_sections.h"

namespace noise_model {
namespace {
// Each table below is written out for 26 iteration variables, and evaluateInitResidual fills
// res[0] to res[25], one residual per variable.
constexpr int kInitSize = model_config::kInitSystemSize;
constexpr char kInitTag[] = "Tag: initialization.nonlinear[1]";

// ------------------------------------------------------------------------------------------
// The initialisation system: iteration variables and their start values
// ------------------------------------------------------------------------------------------
const char* const kInitNames[kInitSize] = {
    "line_4.n.ir",       "line_4.n.ii",       "line_2.p.ir",      "line_5.p.ii",
    "line_5.n.ii",       "line_5.n.ir",       "line_5.n.vi",      "line_5.n.vr",
    "line_5.p.ir",       "line_3.p.ir",       "line_2.n.vr",      "line_3.n.vr",
    "line_3.n.ir",       "line_3.n.ii",       "line_3.n.vi",      "line_3.p.ii",
    "line_2.n.vi",       "line_2.p.ii",       "transformer.n.ii", "infiniteGen.id",
    "infiniteGen.iq",    "transformer.n.ir",  "generator.gENROU.PSIkd", "generator.gENROU.id",
    "generator.gENROU.iq", "generator.gENROU.PSIkq"};

// Variable i: W index, or -1 - j for X[j].
constexpr int kInitVariables[kInitSize] = {114, 115, 61, 131, 135, 134, 133, 132, 130, 88,  63,  90,  92,
                                           93,  91,  89, 64,  62,  38,  172, 173, 37,  -9,  306, 307, -10};

constexpr double kUnitNominal[kInitSize] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                            1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};

// Passed to the solver as its void* context and cast back in applyInitStartValues and
// evaluateInitResidual, so both callbacks work on the argument list of the current call.
struct InitContext {
    const NoiseBody* b;
};

// Decodes kInitVariables: a place p ≥ 0 is W[p], and a negative place is X[-1-p]. For example,
// variable 22 (PSIkd) has place -9 and so is X[8], and variable 25 (PSIkq) has place -10 and so is
// X[9].
double* initVariable(const NoiseBody& b, int i) {
    const int place = kInitVariables[i];
    return place >= 0 ? &b.W[place] : &b.X[-1 - place];
}

// The start expression of variable i; false for the variables whose start is 0.0 (first solve
// after an initialisation only).
bool initStartValue(const double* W, int i, double* value) {
    // Fourteen variables have a start expression, and each matches what startValues writes. For
    // example, variable 7 (place 132) starts at W[148]·cos(W[149] in degrees), the value
    // startValues gives W[132]. Variable 22 (X[8]) starts at W[365], as in startValues.
    switch (i) {
        case 4: *value = -W[230]; return true;
        case 5: *value = -W[229]; return true;
        case 6: *value = W[148] * sin(radians(W[149])); return true;
        case 7: *value = W[148] * cos(radians(W[149])); return true;
        case 10: *value = W[80] * cos(radians(W[81])); return true;
        case 11: *value = W[106] * cos(radians(W[107])); return true;
        case 14: *value = W[106] * sin(radians(W[107])); return true;
        case 16: *value = W[80] * sin(radians(W[81])); return true;
        case 19: *value = W[187]; return true;
        case 20: *value = W[188]; return true;
        case 22: *value = W[365]; return true;
        case 23: *value = W[358]; return true;
        case 24: *value = W[357]; return true;
        case 25: *value = W[366]; return true;
        // The remaining 12 variables start at 0.0.
        default: return false;
    }
}

// The solver calls this with two flags. startCondition writes the start expressions, and zeroStart
// writes 0.0 into the variables that have none. Each variable is touched by at most one flag, and
// with both flags at 0 every variable keeps its current value.
void applyInitStartValues(void* context, int zeroStart, int startCondition) {
    const NoiseBody& b = *static_cast<InitContext*>(context)->b;
    for (int i = 0; i < kInitSize; ++i) {
        double value = 0.0;
        // The lookup also decides which group the variable is in, so it runs even when
        // startCondition is 0.
        if (initStartValue(b.W, i, &value)) {
            if (startCondition != 0) *initVariable(b, i) = value;
        } else if (zeroStart != 0) {
            *initVariable(b, i) = 0.0;
        }
    }
}

// ------------------------------------------------------------------------------------------
// The initialisation residuals
// ------------------------------------------------------------------------------------------
constexpr char kSaturationCall[] =
    "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.PSIpp, generator.gENROU.S10, generator.gENROU.S12, 1, 1.2)";

// The two residuals of one line section at one end; open: the end current itself.
void lineSection(double* r, bool open, const double* W, int pr, int nr, int ir, int admittance) {
    // The admittance place names four consecutive W values (G, B, Rs, Xs). They are read even when
    // the line is open, though only the closed branch uses them.
    const double G = W[admittance], B = W[admittance + 1], Rs = W[admittance + 2], Xs = W[admittance + 3];
    // When the line is open, both residuals are the end current itself, which forces that current
    // to zero.
    if (open) {
        r[0] = W[ir];
        r[1] = W[ir + 1];
        return;
    }
    // The reverse direction swaps pr and nr and uses the other end's current while sharing the
    // admittance. For example, res+2 uses (17, 29, 45, 57) and res+4 uses (29, 17, 47, 57).
    r[0] = lineSectionResidualReal(W[pr], W[pr + 1], W[nr], W[ir], W[ir + 1], G, B, Rs, Xs);
    r[1] = lineSectionResidualImag(W[pr], W[pr + 1], W[nr + 1], W[ir], W[ir + 1], G, B, Rs, Xs);
}

// Reads the iteration variables in place through W and X, recomputes every dependent quantity from
// them in order, then writes the 26 residuals. It always returns 0, and the third argument is not
// read.
int evaluateInitResidual(void* context, double* res, int) {
    const NoiseBody& b = *static_cast<InitContext*>(context)->b;
    double* W = b.W;
    double* X = b.X;
    const double* DP = b.DP;
    double* wk = b.R->workArea;
    // The machine's fluxes in steady state.
    wk[1387] = (W[289] - W[292]) * W[306];
    wk[1388] = SafeDivide(1.0, "1.0", W[283], "generator.gENROU.Tppd0");
    // X[7] is computed here rather than iterated. For a nonzero W[283] the factor and the time
    // constant cancel, leaving X[7] = X[8] + wk[1387]. W[324] on the next line depends on it, so
    // the order matters.
    X[7] = wk[1388] * (X[8] + wk[1387]) * W[283];
    W[324] = X[7] * W[373] + X[8] * W[374];
    W[322] = W[324] - W[290] * W[306];
    W[309] = W[322] - W[295] * W[307];
    wk[1389] = (W[319] - W[292]) * W[307];
    wk[1390] = SafeDivide(1.0, "1.0", W[284], "generator.gENROU.Tppq0");
    // Likewise, for a nonzero W[284] this reduces to X[6] = X[9] - wk[1389].
    X[6] = (-wk[1390]) * (wk[1389] - X[9]) * W[284];
    W[325] = X[6] * W[375] + X[9] * W[376];
    W[323] = -(W[325] + W[291] * W[307]);
    W[308] = -(W[323] + W[295] * W[306]);
    // Stator voltage, load voltage and characteristic.
    wk[1391] = sin(X[5]);
    // The sine and cosine of the rotor angle X[5] are reused below for the terminal voltages W[7]
    // and W[8] and for the currents W[35] and W[36].
    wk[1392] = cos(X[5]);
    W[8] = wk[1391] * W[309] - wk[1392] * W[308];
    // The voltage magnitude at line_5.n drives relations 1 and 2 and every voltage-dependent load
    // term in res[22] and res[23].
    W[221] = SafeSqrt(W[132] * W[132] + W[133] * W[133], "line_5.n.vr^2+line_5.n.vi^2");
    // Both relations are evaluated on every residual call, so the relation state follows the
    // current iterate. For example, with v = 0.6 relation 1 (v < 0.7) holds and relation 2 (v <
    // 0.5) does not, giving W[237] = constantPowerFactor(DP, 0.6) and W[238] = 1.0.
    W[237] = loadVoltageRelation(b, 1, W[221]) ? constantPowerFactor(DP, W[221]) : 1.0;
    W[238] = loadVoltageRelation(b, 2, W[221]) ? constantCurrentFactor(DP, W[221]) : 1.0;
    // Network currents and voltages.
    W[65] = -(W[88] + W[130]);
    W[66] = -(W[89] + W[131]);
    W[46] = -(W[62] + W[38]);
    W[18] = W[43] * W[37] + W[44] * W[38] + W[8];
    // The infinite-bus source quantities are rotated by the angle X[0] and scaled by W[176] into
    // the network frame. This gives the source currents W[165] and W[164].
    wk[1393] = cos(X[0]);
    wk[1394] = W[176] * wk[1393];
    wk[1395] = sin(X[0]);
    wk[1396] = W[176] * wk[1395];
    W[165] = wk[1394] * W[172] - wk[1396] * W[173];
    W[48] = -(W[165] + W[115]);
    W[171] = X[1] - DP[58] * W[173] - DP[59] * W[172];
    W[170] = DP[59] * W[173] - DP[58] * W[172];
    W[30] = wk[1395] * W[171] - wk[1393] * W[170];
    W[164] = -(wk[1396] * W[172] + wk[1394] * W[173]);
    W[47] = -(W[164] + W[114]);
    W[29] = wk[1395] * W[170] + wk[1393] * W[171];
    W[45] = -(W[61] + W[37]);
    W[7] = wk[1391] * W[308] + wk[1392] * W[309];
    W[17] = W[44] * W[37] - W[43] * W[38] + W[7];
    // W[326] is the magnitude of the subtransient flux and is the input of the saturation function
    // SE below.
    W[326] = SafeSqrt(W[324] * W[324] + W[325] * W[325],
                      "generator.gENROU.PSIppd*generator.gENROU.PSIppd+generator.gENROU.PSIppq*generator.gENROU.PSIppq");
    wk[1397] = W[312] * wk[1391];
    wk[1398] = W[312] * wk[1392];
    W[35] = wk[1397] * W[306] + wk[1398] * W[307];
    W[36] = wk[1397] * W[307] - wk[1398] * W[306];
    // Switches, saturation.
    wk[1399] = lineSwitch(b);
    wk[1400] = loadStepWindow(b);
    wk[1401] = (X[7] - X[8]) - wk[1387];
    beginFunctionCall(kSaturationCall);
    wk[1402] = OpenIPSL_NonElectrical_Functions_SE(W[326], W[293], W[294], 1.0, 1.2);
    endFunctionCall();
    wk[1403] = (X[6] - X[9]) + wk[1389];
    wk[1404] = W[287] - W[292];
    // wk[1405] is 1/(Xd - Xl), used in the q-axis residual res[25].
    wk[1405] = SafeDivide(1.0, "1.0", wk[1404], "generator.gENROU.Xd-generator.gENROU.Xl");

    // The residuals.
    const bool open = wk[1399] != 0.0;
    // After substituting W[17] and W[18] from above, res[0] = W[44](W[35]+W[37]) -
    // W[43](W[36]+W[38]) and res[1] = W[44](W[36]+W[38]) + W[43](W[35]+W[37]). For a nonzero
    // (W[43], W[44]) pair, both are zero only when W[35] = -W[37] and W[36] = -W[38].
    res[0] = W[44] * W[35] - W[43] * W[36] - W[7] + W[17];
    res[1] = W[44] * W[36] + W[43] * W[35] - W[8] + W[18];
    lineSection(res + 2, open, W, 17, 29, 45, 57);
    lineSection(res + 4, open, W, 29, 17, 47, 57);
    lineSection(res + 6, open, W, 17, 63, 61, 75);
    lineSection(res + 8, open, W, 63, 17, 65, 75);
    lineSection(res + 10, open, W, 63, 90, 88, 102);
    lineSection(res + 12, open, W, 90, 63, 92, 102);
    // This section's formula is written out with W[126..129]. When open, it forces W[92] and W[93]
    // to zero, as lineSection does.
    if (open) {
        res[14] = -W[92];
        res[15] = -W[93];
    } else {
        res[14] = (W[90] - W[29]) - W[128] * (W[91] * W[127] - (W[92] + W[90] * W[126])) -
                  W[129] * (W[93] + W[90] * W[127] + W[91] * W[126]);
        res[15] = (W[91] - W[30]) - W[129] * (W[91] * W[127] - (W[92] + W[90] * W[126])) +
                  W[128] * (W[93] + W[90] * W[127] + W[91] * W[126]);
    }
    lineSection(res + 16, open, W, 29, 90, 114, 126);
    lineSection(res + 18, open, W, 63, 132, 130, 144);
    lineSection(res + 20, open, W, 132, 63, 134, 144);
    // While the load-step window holds, DP[89] is added to the real power and W[242] to the
    // reactive power.
    const bool window = wk[1400] != 0.0;
    const double P = window ? W[231] + DP[89] : W[231];
    const double Q = window ? W[232] + W[242] : W[232];
    // The load balance at line_5.n combines the terms in v and v², the factored powers, and, in
    // the real part only, the injected power W[203], set against the bus power from W[132..135].
    res[22] = W[238] * W[233] * W[221] + W[235] * (W[221] * W[221]) + W[237] * P + W[203] + W[132] * W[134] +
              W[133] * W[135];
    res[23] = W[238] * W[234] * W[221] + W[236] * (W[221] * W[221]) + W[237] * Q + W[133] * W[134] - W[132] * W[135];
    // The machine flux residuals, where wk[1402] is the saturation value from SE.
    res[24] = W[299] - (W[369] * wk[1401] + X[7] + W[306] * (W[287] - W[289]) + wk[1402] * W[324]);
    res[25] = W[327] - (W[371] * wk[1403] + X[6]) + W[307] * (W[288] - W[319]) +
              wk[1405] * wk[1402] * (-1.0) * W[325] * (W[288] - W[292]);
    return 0;
}

// Runs the nonlinear-system block for the initialisation system.
int solveInitializationSystem(const NoiseBody& b) {
    InstanceData* R = b.R;
    double* wk = R->workArea;
    model_config::ModelData& data = R->modelData;
    double* variables[kInitSize];
    // The solver receives pointers into the model's own W and X, so the solution it finds is left
    // in place.
    for (int i = 0; i < kInitSize; ++i) variables[i] = initVariable(b, i);
    InitContext context{&b};
    NonlinearSystem system{};
    system.n = kInitSize;
    system.k = 1;
    system.mode = 2;
    system.startStatus = -10;
    system.tag = kInitTag;
    system.names = kInitNames;
    system.nominal = kUnitNominal;
    system.ownContinuation = 1;
    system.failureToMixedWord = 0;
    // All solver arrays are slices of the work area at fixed offsets, plus the integer work, the
    // kept iterate and the count copy in modelData. They persist between calls.
    system.storage = NonlinearStorage{wk + kInitIterate,     wk + kInitResidual,      wk + kInitJacobian,
                                      wk + kInitSolverWork,  kInitSolverWorkLength,   wk + kInitKeptIterate,
                                      wk + kInitKeptResidual, data.initIntegerWork,   &data.initKeptX,
                                      &data.initCountCopy};
    system.variables = variables;
    system.context = &context;
    system.applyStartValues = applyInitStartValues;
    system.evaluateResidual = evaluateInitResidual;
    const NonlinearCall call{R, b.intInfo, b.QiErr, *b.demand, *b.levelDone, &data.mixedFailure,
                             &data.solverAdviceGiven};
    // Returns the block status, which initialSection compares against kNonlinearBlockDone.
    return runNonlinearBlock(&system, &call);
}

// ------------------------------------------------------------------------------------------
// Sections
// ------------------------------------------------------------------------------------------
// The rest of the initial section, at the top of the chunk. Returns false when the chunk must be
// left.
bool initialSection(const NoiseBody& b) {
    InstanceData* R = b.R;
    double* W = b.W;
    double* wk = R->workArea;
    const double* DP = b.DP;
    // generator.gENROU.XaqIlq from -1/Tpq0 * XaqIlq = 0.
    wk[kInverseTpq0] = SafeDivide(1.0, "1.0", W[320], "generator.gENROU.Tpq0");
    double c = -wk[kInverseTpq0];
    W[327] = 0.0;
    if (c != 0.0) {
        W[327] = 0.0 / c;
    } else {
        SingularScalarError("generator.gENROU.XaqIlq", "0.0", " -1.0/generator.gENROU.Tpq0", 0.0, c, 3);
    }
    // generator.gENROU.ISORCE from -(-1)/Tpd0 * ISORCE = efd0/Tpd0.
    wk[kInverseTpd0] = SafeDivide(1.0, "1.0", W[282], "generator.gENROU.Tpd0");
    // c equals 1/Tpd0, so W[299] = (efd0/Tpd0)/c = efd0. For example, with Tpd0 = 5, c = 0.2 and
    // W[299] = 0.2·W[362]/0.2 = W[362], the same value preset on the next line.
    c = (-wk[kInverseTpd0]) * (-1.0);
    W[299] = W[362];
    if (c != 0.0) {
        W[299] = (wk[kInverseTpd0] * W[362]) / c;
    } else {
        SingularScalarError("generator.gENROU.ISORCE", "generator.gENROU.efd0/generator.gENROU.Tpd0",
                            " -(-1.0)/generator.gENROU.Tpd0", wk[kInverseTpd0] * W[362], c, 3);
    }
    // The injected load power.
    if (W[194] == 0.0) {
        W[190] = DP[64];
    } else {
        W[190] = timeEventHolds(b, DP[68], model_config::kTimeEventNoiseStart) ? W[199] : DP[64];
    }
    // After the sine-start event at W[208], W[209] adds W[204]·sin(2π·W[205]·(t - W[208]) +
    // W[206]) to W[207]. Before that event, W[209] is W[207].
    W[209] = W[207] + (timeEventHolds(b, W[208], model_config::kTimeEventSineStart)
                           ? W[204] * sin(6.283185307179586 * W[205] * (R->modelTime - W[208]) + W[206])
                           : 0.0);
    // W[203] must be set before the solve, because res[22] reads it.
    W[203] = W[190] + W[209];
    // The initialisation system.
    if (solveInitializationSystem(b) != kNonlinearBlockDone) return false;
    // Start values of the measurement unit and of the noise state.
    const double* slots = R->modelData.noiseSlots;
    b.X[2] = W[256];
    b.X[3] = W[267];
    // Slots 2..5 hold the generator start state written by generatorStartState, and are copied
    // here into W[195..198].
    W[198] = slots[5];
    W[197] = slots[4];
    W[196] = slots[3];
    W[195] = slots[2];
    return true;
}

// Outputs and derivatives at initialisation.
void initialOutputs(const NoiseBody& b) {
    double* W = b.W;
    double* F = b.F;
    const double* X = b.X;
    const double* DP = b.DP;
    *b.levelDone = 0;
    W[303] = W[7] * W[35] + W[8] * W[36];
    // The electrical power W[303] is divided by the base ratio W[312] to give the output.
    b.Y[1] = SafeDivide(W[303], "generator.gENROU.P", W[312], "generator.gENROU.CoB");
    W[305] = W[322] * W[307] - W[323] * W[306];
    // The swing equation: the speed derivative is (Pmech - Te)/(2H).
    F[4] = SafeDivide(b.U[0] - W[305], "Pmech-generator.gENROU.Te", 2.0 * W[285], "2*generator.gENROU.H");
    // A time constant below 1e-15 sets W[258] or W[268] in seed, and the derivative is then 0
    // instead of a division by it. For example, with T = 0.01 and a difference of 0.02, F[2] = 2.
    F[2] = W[258] != 0.0 ? 0.0
                         : SafeDivide(W[132] - X[2], "line_5.n.vr-pMU.fCalc.derOfReal.x", DP[91], "pMU.fCalc.derOfReal.T");
    F[3] = W[268] != 0.0 ? 0.0
                         : SafeDivide(W[133] - X[3], "line_5.n.vi-pMU.fCalc.derOfImag.x", DP[98], "pMU.fCalc.derOfImag.T");
}

void runChunk3(const NoiseBody& b) {
    // initialSection runs only while sectionActive is set, and a false return ends the chunk
    // before the outputs.
    if (b.R->sectionActive != 0 && !initialSection(b)) return;
    if (initialTest(b)) *b.levelDone = 0;
    if (startTest(b)) initialOutputs(b);
    if (initialTest(b)) *b.levelDone = 0;
    // When the initial phase does not end successfully, the chunk stops before the simulation
    // sections.
    if (initialEndTest(b) && !power_sections::endOfInitialPhase(b)) return;  // end of the initial phase
    simulationSections(b);
}
}  // namespace

void equationChunk3(const NoiseBody& b) {
    if (chunkGuard(b)) runChunk3(b);
    // The error code is copied even when chunkGuard fails.
    if (b.R->errorCode != 0) *b.QiErr = b.R->errorCode;
}
}  // namespace noise_model
