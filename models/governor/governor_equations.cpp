// Equations of the governor model: a dead zone on a weighted input sum, an error limiter, a
// PID controller with an output limiter, a first-order lag on the electrical power and a
// limited integrator.
#include <math.h>

#include "messages.h"
#include "model_contract.h"
#include "relation_crossing.h"
#include "simple_strings.h"
#include "template.h"
#include "thread_context.h"
#include "time_events.h"

namespace {
// ------------------------------------------------------------------------------------------
// Relation texts: relation, crossing expression.
// ------------------------------------------------------------------------------------------
struct RelationTexts {
    // Readable form of the relation, passed along when the relation is evaluated.
    const char* relation;
    // The difference whose sign change marks the relation switching. It is the same value that the
    // relation helpers store in relationCrossing as expression minus bound.
    const char* crossing;
};

// Entry 0 is empty so that a relation number j from 1 to 10 indexes this table directly. Relations
// 7 and 8 share the same crossing text and differ only in direction.
constexpr RelationTexts kRelations[11] = {
    {nullptr, nullptr},
    {"governor.deadZone.u > governor.deadZone.uMax", "(governor.deadZone.u) - (governor.deadZone.uMax)"},
    {"governor.deadZone.u < governor.deadZone.uMin", "(governor.deadZone.u) - (governor.deadZone.uMin)"},
    {"governor.deadZone.y > governor.limiterSerror.uMax", "(governor.deadZone.y) - (governor.limiterSerror.uMax)"},
    {"governor.deadZone.y < governor.limiterSerror.uMin", "(governor.deadZone.y) - (governor.limiterSerror.uMin)"},
    {"governor.GovernorPID.y > governor.V.uMax", "(governor.GovernorPID.y) - (governor.V.uMax)"},
    {"governor.GovernorPID.y < governor.V.uMin", "(governor.GovernorPID.y) - (governor.V.uMin)"},
    {"governor.s7.k*governor.s7.u < 0", "(governor.s7.k*governor.s7.u)-(0)"},
    {"governor.s7.k*governor.s7.u > 0", "(governor.s7.k*governor.s7.u)-(0)"},
    {"governor.s7.y < governor.s7.outMin", "(governor.s7.y)-(governor.s7.outMin)"},
    {"governor.s7.y > governor.s7.outMax", "(governor.s7.y)-(governor.s7.outMax)"},
};

// Passed as the direction argument to the relation evaluators, so kLess asks whether the
// expression is below the bound.
constexpr int kLess = 1;
constexpr int kGreater = 0;

// Texts reported by SingularScalarError when the lag's time constant W[39] is zero.
// kLimiterMessage is the message prefix shared by the error limiter and the output limiter checks.
constexpr char kDerLagName[] = "der(governor.s0.state)";
constexpr char kLimiterMessage[] = "Limiter: Limits must be consistent. However, uMax (=";
constexpr char kDerLagNumerator[] = "governor.s0.K*Pelec-governor.s0.state";
constexpr char kDerLagDenominator[] = "governor.s0.T_mod";

// The arguments every step of the body works on.
using Body = ModelArguments;

// ------------------------------------------------------------------------------------------
// Section tests
// ------------------------------------------------------------------------------------------
bool initialTestA(InstanceData* R) {
    // Without a restart request, the section is due only on the initial call, and that case also
    // marks an event. Any nonzero restartRequest makes it due, but it only counts while modelPhase
    // is at most 2.
    bool due = R->restartRequest != 0;
    if (!due && R->initialCall == 1) {
        R->eventDetected = 1;
        due = true;
    }
    R->sectionActive = due && R->modelPhase <= 2;
    return R->sectionActive != 0;
}

// Unlike initialTestA, a restart counts only when restartRequest is 2. Without a restart, the
// initial call counts only when intInfo[10] is zero, and modelPhase is not checked.
bool initialTestB(InstanceData* R, const int* intInfo) {
    bool due;
    if (R->restartRequest == 0) {
        due = R->initialCall == 1 && intInfo[10] == 0;
        if (due) R->eventDetected = 1;
    } else {
        due = R->restartRequest == 2;
    }
    R->sectionActive = due;
    return due;
}

// False only while homotopy is active with a positive lambda.
bool homotopyGuard(const InstanceData* R) { return !(R->homotopyActive != 0 && R->homotopyLambda > 0.0); }

bool demandSection(const Body& b, int k) {
    InstanceData* R = b.R;
    // Runs level k when the demand reaches k and that level is not done yet, during iteration, or
    // on demand 4, but never in modelPhase -1. Example: with demand 2 and levelDone 1, level 1 is
    // skipped and level 2 runs.
    R->sectionActive = ((*b.demand >= k && *b.levelDone < k) || R->iterationActive != 0 || *b.demand == 4) &&
                       R->modelPhase != -1;
    return R->sectionActive != 0;
}

// ------------------------------------------------------------------------------------------
// Relations
// ------------------------------------------------------------------------------------------
// Relations 1 to 6: crossing relations that write their own indicators.
bool crossingRelation(const Body& b, int j, double expression, double bound, int less) {
    InstanceData* R = b.R;
    // Arrays indexed from zero take j-1, while kRelations and the evaluator take j itself.
    R->relationCrossing[j - 1] = expression - bound;
    // The scale is never below 1. For example, expression 0.3 gives scale 1 and expression -5
    // gives scale 5.
    R->relationScale[j - 1] = fmax(fabs(expression), 1.0);
    // Demand 4 is passed to the evaluator as 1 and every other demand as 0. The result is nonzero
    // when the relation holds.
    return evaluateRelationCrossing(R, kRelations[j].relation, kRelations[j].crossing, b.Z, j, *b.demand == 4 ? 1 : 0,
                                    0.0, static_cast<uint32_t>(b.intInfo[1]), less, 0) != 0;
}

// Relations 7 to 10: hysteresis relations of the limited integrator.
bool hysteresisRelation(const Body& b, int j, double expression, double bound, int less) {
    InstanceData* R = b.R;
    R->relationCrossing[j - 1] = expression - bound;
    R->relationScale[j - 1] = fmax(fabs(expression), 1.0);
    // The relation is evaluated afresh only during iteration. Otherwise the stored relationState
    // decides the result.
    if (R->iterationActive != 0) {
        evaluateModelRelation(R, kRelations[j].relation, kRelations[j].crossing, j, b.intInfo[1], less, 0);
    }
    // Relation j owns the two indicator slots 2j-2 and 2j-1, for example Z[12] and Z[13] for j =
    // 7. Both get the crossing value less its hysteresis.
    b.Z[2 * j - 2] = b.Z[2 * j - 1] = R->relationCrossing[j - 1] - R->relationHysteresis[j - 1];
    // crossingActive is indexed by j, not j-1.
    R->crossingActive[j] = 1;
    return (R->relationState[j] & 1) != 0;
}

// Dead zone on W[18] with the limits W[15], W[16].
double deadZone(const Body& b) {
    double* W = b.W;
    // Relation 2 is evaluated only when relation 1 is false, so its crossing value is not
    // refreshed while the input is above W[15]. Example: with W[15] = 0.1, W[16] = -0.1 and W[18]
    // = 0.25, the result is 0.15.
    if (crossingRelation(b, 1, W[18], W[15], kGreater)) return W[18] - W[15];
    if (crossingRelation(b, 2, W[18], W[16], kLess)) return W[18] - W[16];
    return 0.0;
}

double errorLimiter(const Body& b) {
    double* W = b.W;
    // Clamps W[19] to the range from W[21] to W[20], testing the upper bound first.
    if (crossingRelation(b, 3, W[19], W[20], kGreater)) return W[20];
    if (crossingRelation(b, 4, W[19], W[21], kLess)) return W[21];
    return W[19];
}

double outputLimiter(const Body& b) {
    double* W = b.W;
    // Clamps W[14] to the range from W[51] to W[50] through relations 5 and 6.
    if (crossingRelation(b, 5, W[14], W[50], kGreater)) return W[50];
    if (crossingRelation(b, 6, W[14], W[51], kLess)) return W[51];
    return W[14];
}

// Raises the limiter assertion when uMax < uMin.
void checkLimits(double uMax, double uMin, const char* prefix, const char* condition) {
    if (uMax < uMin) {
        // Builds the message prefix, then uMax, then ") < uMin (=", then uMin, then ")".
        const char* message = StringConcat(
            StringConcat(StringConcat(StringConcat(prefix, RealToStringDefault(uMax, 0, 0)), ") < uMin (="),
                         RealToStringDefault(uMin, 0, 0)),
            ")");
        RuntimeAssert(0, condition, message);
    }
    // Reached whether or not the assertion was raised.
    ResetCallStack();
}

void storeLimits(const Body& b, int mode) {
    InstanceData* R = b.R;
    // The flag is 1 only when inline integration is on, intInfo[4] is nonzero and the demand is 4.
    // The mode is passed through unchanged; this file uses modes 0, 1 and 2.
    int flag = R->inlineIntegration != 0 && b.intInfo[4] != 0 && *b.demand == 4 ? 1 : 0;
    storeLeftLimits(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                    b.stringValues, R, mode, flag);
}

void saveGuesses(const Body& b) {
    // The final argument 1 selects the save direction for this file's only call.
    saveRestoreGuesses(b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z, b.realInfo, b.intInfo,
                       b.stringValues, b.R, 1);
}

// ------------------------------------------------------------------------------------------
// Initialisation
// ------------------------------------------------------------------------------------------
void firstCallBlock(const Body& b) {
    // Fixed starting values for the first call. For example, W[1] = 0 later makes W[12] equal 1
    // through W[8].
    double* W = b.W;
    *b.levelDone = 0;
    W[0] = 1;
    W[5] = 4;
    W[10] = 4;
    W[17] = 0;
    W[22] = 0;
    W[23] = 1;
    W[32] = 4;
    W[33] = 1;
    W[35] = 0;
    W[41] = 1;
    W[52] = 0;
    W[53] = 1;
    W[1] = 0;
    W[11] = 0;
    W[13] = 0;
    // Guesses are saved only outside homotopy.
    if (b.R->homotopyActive == 0) saveGuesses(b);
}

// Any value below 1e-15, including zero and negative values, becomes 1000. For example, 0 gives
// 1000 and 0.2 stays 0.2.
double lagTimeConstant(double value) { return value >= 1e-15 ? value : 1000.0; }

void parameterBlock(const Body& b) {
    InstanceData* R = b.R;
    double* W = b.W;
    const double* DP = b.DP;
    // Parameters are copied into W only when they changed and homotopy is not running with a
    // nonzero lambda.
    if (R->parameterChanged != 0 && !(R->homotopyActive != 0 && R->homotopyLambda != 0.0)) {
        W[2] = DP[4];
        W[8] = W[1];
        W[9] = DP[6];
        // workArea[0] keeps |W[8]| for the flag W[12], which is 1 when that value is below 1e-15.
        R->workArea[0] = fabs(W[8]);
        W[12] = R->workArea[0] < 1e-15 ? 1 : 0;
        W[15] = DP[10];
        // The dead zone is symmetric, with its lower limit the negation of the upper one.
        W[16] = -W[15];
        W[20] = DP[2];
        W[21] = DP[3];
        W[26] = DP[0];
        W[29] = DP[9];
        // The integrator limits are ±1.1·DP[0]. For example, DP[0] = 2 gives 2.2 and -2.2.
        W[30] = 1.1 * DP[0];
        W[31] = -W[30];
        W[37] = DP[1];
        W[39] = lagTimeConstant(W[37]);
        W[40] = DP[5];
        W[50] = DP[11];
        W[51] = DP[12];
        W[54] = DP[0];
        W[55] = DP[14];
    }
    // W[28] is refreshed on any parameter change, even during the homotopy case skipped above.
    if (R->parameterChanged != 0) W[28] = W[54] * W[55];
}

void startValueBlock(const Body& b) {
    double* W = b.W;
    double* X = b.X;
    *b.levelDone = 0;
    // Start values for the states. X[1] comes straight from DP[16], and the others come from W
    // entries that hold their start values.
    W[27] = W[38];
    X[0] = W[6];
    X[1] = b.DP[16];
    X[2] = W[34];
    X[3] = W[38];
}

void initialEquations(const Body& b) {
    double* W = b.W;
    double* X = b.X;
    const double* DP = b.DP;
    const double* U = b.U;
    *b.levelDone = 0;
    b.F[1] = 0;
    W[47] = 0;
    W[34] = 0;
    W[2] = DP[4];

    W[43] = U[1];
    // The mechanical start value is (U[1] + DP[8]) / DP[7] + DP[13], with the division checked.
    // Example: 0.8, 0, 1 and 0 give 0.8.
    W[48] = SafeDivide(W[43] + DP[8], "governor.Pmech0+governor.Dm", DP[7], "governor.Kturb") + DP[13];
    W[46] = W[48];
    W[6] = W[46];

    W[8] = W[1];
    W[9] = DP[6];
    W[15] = DP[10];
    W[16] = -W[15];
    // Each limit pair is checked right after it is set and before any limiter uses it. With
    // symmetric limits, this check fails only when W[15] is negative.
    checkLimits(W[15], W[16], "DeadZone: Limits must be consistent. However, uMax (=",
                "governor.deadZone.uMax >= governor.deadZone.uMin");

    W[20] = DP[2];
    W[21] = DP[3];
    checkLimits(W[20], W[21], kLimiterMessage, "governor.limiterSerror.uMax >= governor.limiterSerror.uMin");

    W[26] = DP[0];
    W[29] = DP[9];
    W[30] = 1.1 * DP[0];
    W[31] = -W[30];
    W[37] = DP[1];
    W[42] = U[1];
    W[45] = W[42];
    W[38] = W[45];
    W[39] = lagTimeConstant(W[37]);
    W[40] = DP[5];
    W[44] = W[42];
    W[49] = W[44];
    W[50] = DP[11];
    W[51] = DP[12];
    checkLimits(W[50], W[51], kLimiterMessage, "governor.V.uMax >= governor.V.uMin");

    W[54] = DP[0];
    W[55] = DP[14];
    W[12] = fabs(W[8]) < 1e-15 ? 1 : 0;
    X[2] = 0;
    W[28] = W[54] * W[55];
    X[3] = W[38];
    X[0] = W[6];
    W[24] = DP[24] * W[28];
    // With a time constant above 1e-15 the lag's state X[3] is used; otherwise the lag is bypassed
    // with U[1]·DP[28].
    W[27] = fabs(W[37]) > 1e-15 ? X[3] : U[1] * DP[28];
    W[25] = W[26] * W[27];
    W[18] = DP[21] * U[0] + DP[22] * W[24] + DP[23] * W[25];

    // Each limiter's output is blended with its unlimited input through HomotopyBlend. The chain
    // runs W[18], W[19], W[3] (also the start of X[1]), W[4], W[14] and then Y[0].
    W[19] = HomotopyBlend(deadZone(b), W[18]);
    W[3] = HomotopyBlend(errorLimiter(b), W[19]);
    X[1] = W[3];
    W[4] = W[2] * W[3];
    W[14] = DP[19] * W[4] + DP[20] * X[0];
    b.Y[0] = HomotopyBlend(outputLimiter(b), W[14]);
}

void initialDerivatives(const Body& b) {
    double* W = b.W;
    double* F = b.F;
    const double* X = b.X;
    const double* DP = b.DP;
    *b.levelDone = 0;
    F[3] = 0;
    // F[3] = (DP[28]·U[1] − X[3]) / W[39]. When W[39] is zero, a zero numerator only warns, and
    // only if bit 0x1000 of intInfo[1] is set; F[3] then stays 0. A nonzero numerator raises an
    // error with code 2.
    double n = DP[28] * b.U[1] - X[3];
    if (W[39] == 0.0) {
        if (n == 0.0) {
            if ((b.intInfo[1] & 0x1000) != 0) SingularScalarWarning(kDerLagName, F[3]);
        } else {
            SingularScalarError(kDerLagName, kDerLagNumerator, kDerLagDenominator, n, 0.0, 2);
        }
    } else {
        F[3] = n / W[39];
    }
    W[36] = DP[26] * W[49] + DP[27] * W[27];

    // The limited integrator starts at y = 0: relation 9 is true when outMin > 0, 10 when outMax < 0.
    bool held = false;
    if (W[31] > 0.0) {
        held = hysteresisRelation(b, 7, W[29] * W[36], 0.0, kLess);
    } else if (W[30] < 0.0) {
        held = hysteresisRelation(b, 8, W[29] * W[36], 0.0, kGreater);
    }
    // A held integrator gets zero derivative; otherwise the derivative is the gain W[29] times
    // W[36].
    F[2] = held ? 0.0 : W[29] * W[36];

    W[7] = W[40] * W[3];
    // F[0] is DP[15]·W[40]·W[3] through W[7].
    F[0] = DP[15] * W[7];
}

// Returns false when the body must end at once (an unfinished homotopy step).
bool endOfInitialization(const Body& b) {
    InstanceData* R = b.R;
    // This is the initialTestB condition without the intInfo[10] test.
    bool due = (R->restartRequest == 0 && R->initialCall == 1) || R->restartRequest == 2;
    if (R->restartRequest == 0 && R->initialCall == 1) R->eventDetected = 1;
    R->sectionActive = due;
    if (!due) return true;
    *b.levelDone = 0;
    // initialCall is cleared only for the duration of storeLimits in mode 2, then restored.
    R->initialCall = 0;
    storeLimits(b, 2);
    R->initialCall = 1;
    if (R->homotopyActive != 0) {
        // An unfinished homotopy sets error code -996 unless an error is already recorded, and
        // returns false. The caller then skips every demand section.
        if (R->homotopyLambda < 1.0) {
            if (R->errorCode == 0) R->errorCode = -996;
            return false;
        }
        // A finished homotopy is switched off with lambda fixed at 1.
        R->homotopyActive = 0;
        R->homotopyLambda = 1.0;
    }
    return true;
}

// ------------------------------------------------------------------------------------------
// Sections by demand
// ------------------------------------------------------------------------------------------
void outputsAndRelations(const Body& b) {
    InstanceData* R = b.R;
    double* W = b.W;
    const double* DP = b.DP;
    const double* X = b.X;
    // Unlike the initial equations, W[24] here also carries the integrator state through
    // DP[25]·X[2].
    W[24] = DP[24] * W[28] + DP[25] * X[2];
    // workArea[1] is refreshed only when parameters change, so the lag-bypass choice on the next
    // line keeps its last value between changes.
    if (R->parameterChanged != 0) R->workArea[1] = fabs(W[37]);
    W[27] = R->workArea[1] > 1e-15 ? X[3] : b.U[1] * DP[28];
    W[25] = W[26] * W[27];
    W[18] = DP[21] * b.U[0] + DP[22] * W[24] + DP[23] * W[25];
    W[19] = deadZone(b);
    W[3] = errorLimiter(b);
    W[4] = W[2] * W[3];
    W[14] = DP[19] * W[4] + DP[20] * X[0];
    b.Y[0] = outputLimiter(b);
    *b.levelDone = 1;
}

void derivatives(const Body& b) {
    InstanceData* R = b.R;
    double* W = b.W;
    double* F = b.F;
    const double* X = b.X;
    const double* DP = b.DP;
    // F[3] is preset from storedValues[0] so that it holds a value if the zero-time-constant error
    // path is taken. That error uses code 3 here instead of 2.
    F[3] = R->storedValues[0];
    double n = DP[28] * b.U[1] - X[3];
    if (W[39] == 0.0) {
        SingularScalarError(kDerLagName, kDerLagNumerator, kDerLagDenominator, n, 0.0, 3);
    } else {
        F[3] = n / W[39];
    }
    W[36] = DP[26] * W[49] + DP[27] * W[27];

    const double ku = W[29] * W[36];
    bool held = false;
    // Relation 9 tests the state against the lower limit W[31], and relation 7 is evaluated only
    // when the state is below it. Relation 10 and then 8 are evaluated only when the integrator is
    // not already held, so their indicators are not refreshed in the held case.
    bool belowMin = hysteresisRelation(b, 9, X[2], W[31], kLess);
    if (belowMin) held = hysteresisRelation(b, 7, ku, 0.0, kLess);
    if (!held && hysteresisRelation(b, 10, X[2], W[30], kGreater)) held = hysteresisRelation(b, 8, ku, 0.0, kGreater);
    F[2] = held ? 0.0 : ku;

    W[7] = W[40] * W[3];
    F[0] = DP[15] * W[7];
    // F[1] is always zero, and level 2 is marked done.
    F[1] = 0;
    *b.levelDone = 2;
}
}  // namespace

void modelEquations(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP, int* IP,
                    int* LP, double* F, double* Y, double* W, double* Z, double* realInfo, int* intInfo,
                    char** stringValues, InstanceData* record, int* QiErr, int) {
    // Bundles all arguments once so every section helper reads the same pointers.
    const Body b{demand, levelDone, time, X, XD, U, DP, IP, LP, F, Y, W, Z, realInfo, intInfo, stringValues, record,
                 QiErr};
    InstanceData* R = record;

    // Each initialTestA call rewrites sectionActive and may set eventDetected again, so every test
    // is repeated right before the step it guards.
    if (initialTestA(R)) firstCallBlock(b);
    parameterBlock(b);
    // Three passes reset levelDone, and only the third also requires homotopyGuard.
    for (int k = 0; k < 3; ++k) {
        if (initialTestA(R) && (k < 2 || homotopyGuard(R))) *levelDone = 0;
    }
    if (initialTestB(R, intInfo) && homotopyGuard(R) && R->modelPhase <= 2) startValueBlock(b);
    if (initialTestA(R)) {
        *levelDone = 0;
        if (R->homotopyActive == 0) saveGuesses(b);
    }
    // Mode 0 storage runs on every call, before the initial equations.
    storeLimits(b, 0);
    if (initialTestA(R)) *levelDone = 0;
    if (initialTestB(R, intInfo)) initialEquations(b);
    if (initialTestA(R)) *levelDone = 0;
    if (initialTestB(R, intInfo)) initialDerivatives(b);
    if (initialTestA(R)) *levelDone = 0;
    // Demand sections and the final storeLimits in mode 1 run only when endOfInitialization does
    // not abort.
    if (endOfInitialization(b)) {
        if (demandSection(b, 1)) outputsAndRelations(b);
        if (demandSection(b, 2)) derivatives(b);
        if (demandSection(b, 3)) *levelDone = 3;
        storeLimits(b, 1);
        ResetCallStack();
    }
    // Only a nonzero error code is copied to QiErr; otherwise QiErr is left as the caller set it.
    if (R->errorCode != 0) *QiErr = R->errorCode;
}
