// The nonlinear solver driven through its reverse-communication protocol by a caller that does
// what generated code does: it evaluates what the status word asks for, under an error trap of
// its own nested in the thread's trap, and turns a trapped model error into status + 100 (or -1
// at the start point).
#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <setjmp.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_logging.h"
#include "messages.h"
#include "nonlinear_solver.h"
#include "runtime_globals.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {

// Roots to full double precision: the expected solutions of the cubic from 3.0 and of the circle
// and hyperbola from (2.0, 0.3).
constexpr double kCubicRoot = 2.0945514815423265;  // x^3 - 2x - 5 = 0
constexpr double kCircleX = 1.9318516525781366;    // x^2 + y^2 = 4, x y = 1
constexpr double kCircleY = 0.5176380902050415;

// A system of n equations: residual and (column-major) Jacobian at x. Either may raise a
// model error; neither may hold an object with a destructor.
struct Problem {
    // n equations in n unknowns. residual writes n values and jacobian writes n * n values in
    // column-major order.
    int n;
    void (*residual)(const double* x, double* f);
    void (*jacobian)(const double* x, double* J);
};

// Trap region of the cubic: evaluations beyond this raise a model error (or give +Inf).
double failAbove = DBL_MAX;
// When set, the cubic returns +Inf beyond failAbove instead of raising. This exercises the
// solver's own non-finite check rather than the caller's trap.
bool failWithInfinity = false;
// Below this magnitude the analytic Jacobian of the shifted cubic claims to be zero.
double flatBelow = 0.0;

// Beyond failAbove, RaiseError leaves the evaluation. Under runProtocol it comes back through
// setjmp with a nonzero value and is turned into a failed-evaluation status.
void cubicResidual(const double* x, double* f) {
    if (x[0] > failAbove) {
        if (failWithInfinity) {
            f[0] = HUGE_VAL;
            return;
        }
        RaiseError("cubic evaluated outside its region");
    }
    f[0] = x[0] * x[0] * x[0] - 2.0 * x[0] - 5.0;
}
// The derivative 3x^2 - 2 is 25 at the start point 3.0.
void cubicJacobian(const double* x, double* J) { J[0] = 3.0 * x[0] * x[0] - 2.0; }
const Problem kCubic{1, cubicResidual, cubicJacobian};

void circleResidual(const double* x, double* f) {
    f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
    f[1] = x[0] * x[1] - 1.0;
}
// In column-major order J[0] and J[1] are the derivatives of both equations by x, and J[2] and
// J[3] those by y.
void circleJacobian(const double* x, double* J) {
    J[0] = 2.0 * x[0];
    J[1] = x[1];
    J[2] = 2.0 * x[1];
    J[3] = x[0];
}
const Problem kCircle{2, circleResidual, circleJacobian};

// x^3 - 1: its Jacobian is zero at 0 (and, with flatBelow, claimed zero near 0).
void unitCubeResidual(const double* x, double* f) { f[0] = x[0] * x[0] * x[0] - 1.0; }
// Returning 0 for |x| < flatBelow makes the Jacobian look singular over a whole interval, which
// forces the solver's retries further from the start.
void unitCubeJacobian(const double* x, double* J) { J[0] = fabs(x[0]) < flatBelow ? 0.0 : 3.0 * x[0] * x[0]; }
const Problem kUnitCube{1, unitCubeResidual, unitCubeJacobian};

// Two parallel lines: x + y = 1 and x + y = 3 (a singular, inconsistent system).
void parallelResidual(const double* x, double* f) {
    f[0] = x[0] + x[1] - 1.0;
    f[1] = x[0] + x[1] - 3.0;
}
// Every entry is 1, so the rank is 1, and the two residuals always differ by 2; no point brings
// both to zero.
void parallelJacobian(const double*, double* J) { J[0] = J[1] = J[2] = J[3] = 1.0; }
const Problem kParallel{2, parallelResidual, parallelJacobian};

// x^2 - 4, whose residual at 2 is exactly 0.
void squareResidual(const double* x, double* f) { f[0] = x[0] * x[0] - 4.0; }
// At x = 2 the residual is exactly 0 and the Jacobian is 4.
void squareJacobian(const double* x, double* J) { J[0] = 2.0 * x[0]; }
const Problem kSquare{1, squareResidual, squareJacobian};

// x^2 + 1 has no real root.
void noRootResidual(const double* x, double* f) { f[0] = x[0] * x[0] + 1.0; }
// The residual is at least 1 everywhere, so every solve of this problem fails.
void noRootJacobian(const double* x, double* J) { J[0] = 2.0 * x[0]; }
const Problem kNoRoot{1, noRootResidual, noRootJacobian};

// Everything one solve keeps between calls, as a block of generated code keeps it. It lives
// outside the frame that sets the trap, so nothing here needs to be volatile.
struct Caller {
    Problem problem{};
    // mode and startStatus choose who supplies the Jacobian and how the first call starts.
    // evaluate reads both to decide whether the first evaluation includes a Jacobian.
    int mode = 2;
    int startStatus = -10;
    int options = 0;
    int fullNewton = 0;
    int strict = 0;
    int phase = 1;
    // The 1-based system number. Counts go to index k - 1 of the two-entry tables, and k beyond 2
    // leaves the tables untouched.
    int k = 1;
    double tolerance = 1e-10;
    double strictTolerance = 1e-12;
    double time = 0.25;
    const char* const* names = nullptr;
    const double* nominal = nullptr;
    const char* tag = nullptr;
    // Subtracted from the work length passed to the solver, so the declared work area is shorter
    // than nonlinearWorkLength asks for.
    int workShortBy = 0;

    std::vector<double> x, f, J, work;
    std::vector<int> iwork;
    // These tables are never reset by prepare or runProtocol, so they accumulate across the runs
    // of one Caller.
    int residualCounts[2] = {0, 0};
    int jacobianCounts[2] = {0, 0};
    // The reverse-communication word. runProtocol sets it to startStatus, the solver overwrites it
    // with its next request, and a value of 0 or less ends the loop.
    int status = 0;
    int info = 0;
    int errorFlag = 0;
    int adviceGiven = 0;
    int calls = 0;
    // Counts evaluations that ended in a raised model error and landed in runProtocol's setjmp
    // branch.
    int trapped = 0;
    std::vector<int> asked;                  // every status the solver returned
    std::vector<std::vector<double>> points;  // x at every status-1 request

    // Every array is sized from n and the solver's work-length queries and filled with zeros, so
    // calling prepare again on a Caller clears its work state; x takes the start point.
    void prepare(const Problem& p, std::vector<double> start) {
        problem = p;
        x = std::move(start);
        f.assign(p.n, 0.0);
        J.assign(static_cast<size_t>(p.n) * p.n, 0.0);
        work.assign(static_cast<size_t>(nonlinearWorkLength(p.n)), 0.0);
        iwork.assign(static_cast<size_t>(nonlinearIntegerWorkLength(p.n)), 0);
    }
};

// The evaluation the status word asks for (the first one before the first call).
void evaluate(Caller& c, bool first) {
    // The residual is evaluated first, so a raise inside it skips the Jacobian as well.
    c.problem.residual(c.x.data(), c.f.data());
    // On the first evaluation a Jacobian comes with the residual for start statuses -19 to -11 or
    // for mode 3. Later, statuses 2 and 32 ask for it.
    const bool jacobian = first ? (c.startStatus >= -19 && c.startStatus <= -11) || c.mode == 3
                                : c.status == 2 || c.status == 32;
    if (jacobian) c.problem.jacobian(c.x.data(), c.J.data());
}

void callSolver(Caller& c) {
    // The work length passed is the true size less workShortBy. The literal 2 is the number of
    // systems the count tables hold, matching residualCounts and jacobianCounts.
    solveNonlinearSystem(&c.status, c.mode, c.problem.n, c.x.data(), c.f.data(), c.J.data(), nullptr, nullptr, 0,
                         c.tolerance, c.strictTolerance, &c.info, c.work.data(),
                         static_cast<int>(c.work.size()) - c.workShortBy, c.iwork.data(), c.options, c.fullNewton,
                         c.k, c.time, c.residualCounts, c.jacobianCounts, 2, c.names, c.nominal, &c.errorFlag, c.tag,
                         c.phase, &c.adviceGiven, c.strict);
}

// The caller's side of the protocol, with a trap nested in the thread's: the thread's jump
// buffer and armed word are saved before and put back after.
void runProtocol(Caller& c, int callLimit = 5000) {
    // The caller keeps nothing it needs across a jump in this frame's locals: outer and outerArmed
    // are set before any setjmp and never changed, and everything else lives in c.
    ThreadRuntimeContext* context = GetThreadContext();
    jmp_buf outer;
    // jmp_buf is an array type, so it is copied with memcpy. The saved buffer and armed word are
    // put back after the loop, so the enclosing trap works again.
    memcpy(&outer, &context->jumpBuffer, sizeof(jmp_buf));
    const int32_t outerArmed = context->trapArmed;
    // Arming the thread's trap lets a model error raised inside evaluate come back through the
    // setjmp below with a nonzero value.
    context->trapArmed = 1;
    c.status = c.startStatus;
    for (;;) {
        // setjmp is set again on every pass, so each evaluation has its own landing point, with
        // the current status at hand.
        if (setjmp(context->jumpBuffer) == 0) {
            evaluate(c, c.calls == 0);
        } else {
            // After a trap, the call stack and error code are reset so that the solver and the
            // next evaluation see no pending error.
            ResetCallStack();
            *ErrorCodeRef() = 0;
            ++c.trapped;
            // A status below 1 means the failure happened at the first evaluation, where status
            // still holds the negative start value; it is reported as -1. Later requests get 100
            // added: a failed status 4 becomes 104.
            if (c.status < 1) {
                LogMessage(kCallerFirstEvaluationFailed);
                c.status = -1;
            } else {
                LogMessage(kCallerAttemptToHandle);
                c.status += 100;
            }
        }
        // The solver is called even after a failed evaluation, because the status word now tells
        // it about the failure.
        callSolver(c);
        ++c.calls;
        c.asked.push_back(c.status);
        // Only status-1 requests record x, giving the sequence of trial points that the tests
        // check.
        if (c.status == 1) c.points.push_back(c.x);
        // callLimit bounds a loop that would not end; a status of 0 or less ends the solve
        // normally.
        if (c.status <= 0 || c.calls >= callLimit) break;
    }
    memcpy(&context->jumpBuffer, &outer, sizeof(jmp_buf));
    context->trapArmed = outerArmed;
}

// The report channel's chunks in arrival order; report() joins them.
std::vector<std::string> reportText;
void recordReport(int, const char* text, const char*) { reportText.emplace_back(text); }

// Runtime text reaches a real instance's logger; report lines of the output channel are kept.
class NonlinearSolver : public ::testing::Test {
protected:
    // SetUp also resets the file-level knobs of the problems. Tests change them, and a changed
    // value would otherwise carry into the next test.
    void SetUp() override {
        savedGlobals = *runtimeGlobals();
        runtimeGlobals()->messageCallback = recordReport;
        reportText.clear();
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        failAbove = DBL_MAX;
        failWithInfinity = false;
        flatBelow = 0.0;
    }
    void TearDown() override {
        BindInstance(nullptr);
        setEvaluatingInstance(nullptr);
        *runtimeGlobals() = savedGlobals;
    }
    // Asks the instance's host logger whether the text was written as a message.
    bool logged(const std::string& text) const { return unit.host.logged(text); }
    // The report lines joined, each ending in its newline.
    static std::string report() {
        std::string text;
        for (const std::string& chunk : reportText) text += chunk;
        return text;
    }

    RuntimeGlobals savedGlobals{};
    UnitInstance unit;
};

// One mode and start-status pair, run against both well-posed problems by the first test.
struct ModeCase {
    const char* name;
    int mode;
    int startStatus;
};
// Mode 2 from -10 and mode 1 from -11 are what the models use; mode 3 and mode 1 from -10 as well.
const ModeCase kModes[] = {
    {"finite differences from -10", 2, -10},
    {"caller's Jacobian from -11", 1, -11},
    {"caller's first Jacobian, then finite differences", 3, -10},
    {"caller's Jacobian asked for", 1, -10},
};

// Each of the four pairs must solve both problems with info 1 and status 0, to 1e-12 for the cubic
// and 1e-10 for the circle.
TEST_F(NonlinearSolver, CubicAndCircleConvergeInEveryMode) {
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        Caller cubic;
        cubic.mode = m.mode;
        cubic.startStatus = m.startStatus;
        cubic.prepare(kCubic, {3.0});
        runProtocol(cubic);
        EXPECT_EQ(cubic.info, 1);
        EXPECT_EQ(cubic.status, 0);
        EXPECT_EQ(cubic.errorFlag, 0);
        EXPECT_NEAR(cubic.x[0], kCubicRoot, 1e-12);
        EXPECT_LT(fabs(cubic.f[0]), 1e-10);  // the residual at the solution, unscaled

        Caller circle;
        circle.mode = m.mode;
        circle.startStatus = m.startStatus;
        circle.prepare(kCircle, {2.0, 0.3});
        runProtocol(circle);
        EXPECT_EQ(circle.info, 1);
        EXPECT_NEAR(circle.x[0], kCircleX, 1e-10);
        EXPECT_NEAR(circle.x[1], kCircleY, 1e-10);
        EXPECT_EQ(circle.errorFlag, 0);
    }
}

// Both runs use k = 1, so residualCounts[0] is each solve's number of residual calculations. The
// looser tolerances must stop with fewer.
TEST_F(NonlinearSolver, LooseToleranceStopsEarlierThanTight) {
    Caller loose;
    loose.tolerance = 1e-3;
    loose.strictTolerance = 1e-3;
    loose.prepare(kCircle, {2.0, 0.3});
    runProtocol(loose);
    Caller tight;
    tight.prepare(kCircle, {2.0, 0.3});
    runProtocol(tight);
    ASSERT_EQ(loose.info, 1);
    ASSERT_EQ(tight.info, 1);
    EXPECT_LT(loose.residualCounts[0], tight.residualCounts[0]);
}

// With the start already a root, the solve ends without a trial point (no status 1) and without a
// further Jacobian (no status 2).
TEST_F(NonlinearSolver, ZeroResidualAtStartNeverLeavesTheStartPoint) {
    Caller c;
    c.mode = 1;
    c.startStatus = -11;
    c.prepare(kSquare, {2.0});
    runProtocol(c);
    EXPECT_EQ(c.info, 1);
    EXPECT_EQ(c.x[0], 2.0);
    EXPECT_EQ(c.f[0], 0.0);
    EXPECT_TRUE(c.points.empty());
    EXPECT_EQ(std::count(c.asked.begin(), c.asked.end(), 2), 0);  // no further Jacobian
}

// At x = 0 the Jacobian 3x^2 is 0, so the solver retries at moved points. The first retry is 0 +
// max(1, 0) * 1e-5 = 1e-5, and the message names 1 point for this one-variable system.
TEST_F(NonlinearSolver, ZeroJacobianAtStartRetriesAtMovedPoints) {
    Caller c;
    c.mode = 1;
    c.startStatus = -11;
    c.options = kNonlinearPrintResults;
    c.prepare(kUnitCube, {0.0});
    runProtocol(c);
    EXPECT_EQ(c.info, 1);
    EXPECT_NEAR(c.x[0], 1.0, 1e-10);
    ASSERT_FALSE(c.points.empty());
    EXPECT_EQ(c.points[0][0], 1e-5);  // the first retry point: x + max(1, |x|) 1e-5
    EXPECT_TRUE(logged("Jacobian is singular. Trying up to 1 different points for Jacobian computation."));
}

TEST_F(NonlinearSolver, RetryStepsGrowUntilTheJacobianIsRegular) {
    // The caller's Jacobian claims 0 for |x| < 0.0015: the retries move x by 1e-5, -1e-5,
    // 1e-4, -1e-4, 1e-3, -1e-3 and 2e-3, each from the start point.
    flatBelow = 0.0015;
    Caller c;
    c.mode = 1;
    c.startStatus = -11;
    c.prepare(kUnitCube, {0.0});
    runProtocol(c);
    // The first seven trial points are the retries; later points belong to the Newton iteration
    // toward 1.
    const std::vector<double> expected{1e-5, -1e-5, 1e-4, -1e-4, 1e-3, -1e-3, 2e-3};
    ASSERT_GE(c.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(c.points[i][0], expected[i]) << i;
    EXPECT_EQ(c.info, 1);
    EXPECT_NEAR(c.x[0], 1.0, 1e-10);
}

// From 1.6 the residual is 4.096 - 3.2 - 5 = -4.104 and the derivative is 3 * 2.56 - 2 = 5.68. The
// Newton step therefore reaches 1.6 + 4.104 / 5.68, about 2.32, beyond failAbove = 2.2. The solver
// must draw back and still reach the root.
TEST_F(NonlinearSolver, ModelErrorAtTrialPointIsAbsorbed) {
    for (bool infinity : {false, true}) {
        SCOPED_TRACE(infinity ? "infinite residual" : "model error");
        unit.host.clear();
        failAbove = 2.2;
        failWithInfinity = infinity;
        Caller c;
        c.prepare(kCubic, {1.6});  // the first full step goes to about 2.32
        runProtocol(c);
        EXPECT_EQ(c.info, 1);
        EXPECT_NEAR(c.x[0], kCubicRoot, 1e-12);
        EXPECT_EQ(c.errorFlag, 0);
        // A status-4 request appears in the run for both kinds of failure.
        EXPECT_NE(std::find(c.asked.begin(), c.asked.end(), 4), c.asked.end());
        // An infinite residual is caught by the solver's own check, not by the trap, so trapped
        // stays 0 and the solver logs its own lines.
        if (infinity) {
            EXPECT_EQ(c.trapped, 0);
            EXPECT_TRUE(logged("Residual was NaN or Inf.\n"));
            EXPECT_TRUE(logged("Non-linear solver will attempt to handle this problem.\n"));
        } else {
            EXPECT_GE(c.trapped, 1);
            EXPECT_TRUE(logged("cubic evaluated outside its region"));
            EXPECT_TRUE(logged(kCallerAttemptToHandle));
        }
        // The trap of the thread is what it was before the solve.
        EXPECT_EQ(GetThreadContext()->trapArmed, 0);
    }
}

// Every evaluation at or above 2.5 fails. The first is reported as -1; the repeat at 3.0 and the
// point 3.0 + (3.0 + 1.0) * 1e-8 come back as status + 100. After the third failure the solve ends
// with info 4 and DBL_MAX in f.
TEST_F(NonlinearSolver, FailingStartPointEndsAfterThirdFailure) {
    failAbove = 2.5;
    Caller c;
    c.prepare(kCubic, {3.0});
    runProtocol(c);
    EXPECT_EQ(c.trapped, 3);
    EXPECT_EQ(c.info, 4);
    EXPECT_EQ(c.errorFlag, 1);
    EXPECT_TRUE(logged(kCallerFirstEvaluationFailed));
    // Asked at the start point again, then at the point moved by 1e-8 relative.
    ASSERT_EQ(c.points.size(), 2u);
    EXPECT_EQ(c.points[0][0], 3.0);
    EXPECT_EQ(c.points[1][0], 3.0 + (3.0 + 1.0) * 1e-8);
    EXPECT_EQ(c.f[0], DBL_MAX);
}

// The solver is called once by hand, bypassing runProtocol, with a NaN first residual and status
// -11. It treats this like a failed first evaluation.
TEST_F(NonlinearSolver, NonFiniteFirstResidualTurnsIntoStatusMinusOne) {
    Caller c;
    c.mode = 1;
    c.startStatus = -11;
    c.prepare(kCubic, {2.0});
    c.f[0] = NAN;
    c.status = -11;
    callSolver(c);
    EXPECT_EQ(c.status, 1);  // asks for the residual at the same point
    EXPECT_EQ(c.x[0], 2.0);
    EXPECT_TRUE(logged("First evaluation failed for non-linear solver.\n"));
}

// With kNonlinearQuiet the same failing start gives neither report lines nor the log line, yet
// errorFlag is still set.
TEST_F(NonlinearSolver, QuietFailurePrintsNothingButSetsTheErrorFlag) {
    failAbove = 2.5;
    Caller c;
    c.options = kNonlinearQuiet;
    c.prepare(kCubic, {3.0});
    runProtocol(c);
    EXPECT_EQ(c.errorFlag, 1);
    EXPECT_TRUE(reportText.empty());
    EXPECT_FALSE(logged("First evaluation failed for non-linear solver.\n"));
}

// A work area one element short of nonlinearWorkLength ends the first call with info -1 and status
// 0 before x is changed.
TEST_F(NonlinearSolver, ShortWorkAreaEndsAtOnceWithoutTouchingX) {
    Caller c;
    c.prepare(kCircle, {2.0, 0.3});
    c.workShortBy = 1;
    runProtocol(c);
    EXPECT_EQ(c.info, -1);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.errorFlag, 1);
    EXPECT_EQ(c.x, (std::vector<double>{2.0, 0.3}));
}

// Mode 4 and a nominal entry of 0 each end the solve with info 0, status 0 and the error flag set.
TEST_F(NonlinearSolver, ImproperInputEndsWithInfoZero) {
    const double badNominal[] = {1.0, 0.0};
    struct Case {
        const char* name;
        int mode;
        const double* nominal;
    };
    for (const Case& bad : {Case{"mode", 4, nullptr}, Case{"nominal", 2, badNominal}}) {
        SCOPED_TRACE(bad.name);
        Caller c;
        c.mode = bad.mode;
        c.nominal = bad.nominal;
        c.prepare(kCircle, {2.0, 0.3});
        runProtocol(c);
        EXPECT_EQ(c.info, 0);
        EXPECT_EQ(c.status, 0);
        EXPECT_EQ(c.errorFlag, 1);
    }
}

// With k = 2 the counts go to index 1 and index 0 stays 0. One residual evaluation precedes each
// call, so residualCounts[1] equals calls.
TEST_F(NonlinearSolver, CountsOnlySystemsTheTablesHold) {
    Caller inside;
    inside.mode = 1;
    inside.startStatus = -11;
    inside.k = 2;
    inside.prepare(kCircle, {2.0, 0.3});
    runProtocol(inside);
    ASSERT_EQ(inside.info, 1);
    EXPECT_EQ(inside.residualCounts[0], 0);
    EXPECT_EQ(inside.residualCounts[1], static_cast<int>(inside.calls));  // one residual per call
    // -11 counts the first Jacobian, every call with status 2 one more.
    EXPECT_EQ(inside.jacobianCounts[1], 1 + static_cast<int>(std::count(inside.asked.begin(), inside.asked.end(), 2)));

    Caller outside;  // system 3 of a model with 2: solved, nothing counted, nothing overrun
    outside.k = 3;
    outside.prepare(kCircle, {2.0, 0.3});
    runProtocol(outside);
    EXPECT_EQ(outside.info, 1);
    EXPECT_EQ(outside.residualCounts[0] + outside.residualCounts[1], 0);
    EXPECT_EQ(outside.jacobianCounts[0] + outside.jacobianCounts[1], 0);

    // Mode 2 from -10 counts finite-difference steps as negative Jacobian counts, one per status-3
    // request.
    Caller differences;  // finite-difference evaluations count against the Jacobians
    differences.prepare(kCircle, {2.0, 0.3});
    runProtocol(differences);
    EXPECT_LT(differences.jacobianCounts[0], 0);
    EXPECT_EQ(differences.jacobianCounts[0], -static_cast<int>(std::count(differences.asked.begin(),
                                                                          differences.asked.end(), 3)));
}

// checkNonlinearCapacity returns 1 when k lies within the table size, here 2. For k = 3 or k = 0
// it returns 0, sets the error flag and logs kNonlinearCapacityMessage.
TEST_F(NonlinearSolver, CapacityExitFailsTheEvaluation) {
    int errorFlag = 0;
    EXPECT_EQ(checkNonlinearCapacity(2, 2, &errorFlag), 1);
    EXPECT_EQ(errorFlag, 0);
    for (int k : {3, 0}) {
        errorFlag = 0;
        unit.host.clear();
        EXPECT_EQ(checkNonlinearCapacity(k, 2, &errorFlag), 0);
        EXPECT_EQ(errorFlag, 1);
        EXPECT_TRUE(logged(kNonlinearCapacityMessage));
    }
}

// Start -12 ends after the first call with no trial evaluation; -14 asks for two trial evaluations
// first. In both cases x moves away from 2.0, and the point of the last step is never evaluated.
TEST_F(NonlinearSolver, FixedStepStartTakesStepsWithoutEvaluatingTheLast) {
    struct Case {
        int startStatus;
        int trialEvaluations;
    };
    for (const Case& fixed : {Case{-12, 0}, Case{-14, 2}}) {
        SCOPED_TRACE(fixed.startStatus);
        Caller c;
        c.mode = 1;
        c.startStatus = fixed.startStatus;
        c.prepare(kCubic, {2.0});
        runProtocol(c);
        EXPECT_EQ(c.info, 1);
        EXPECT_NE(c.x[0], 2.0);
        EXPECT_EQ(c.calls, 1 + fixed.trialEvaluations);
        EXPECT_EQ(c.asked.back(), 0);
    }
}

// Start -20 reuses the previous solve's factors held in this Caller's work area, so
// jacobianCounts[0] does not grow and no status 2 is asked.
TEST_F(NonlinearSolver, WarmStartReusesTheFactorisation) {
    Caller c;
    c.tolerance = 1e-7;
    c.strictTolerance = 1e-9;
    c.mode = 1;
    c.startStatus = -11;
    c.prepare(kCircle, {2.0, 0.3});
    runProtocol(c);
    ASSERT_EQ(c.info, 1);
    const int jacobians = c.jacobianCounts[0];
    // The same system again from a nearby point, reusing Q, R and the scaling.
    c.x = {1.95, 0.5};
    c.startStatus = -20;
    // calls = 0 makes evaluate treat the next evaluation as the first; asked is cleared so it
    // counts only the second solve.
    c.calls = 0;
    c.asked.clear();
    runProtocol(c);
    EXPECT_EQ(c.info, 1);
    EXPECT_NEAR(c.x[0], kCircleX, 1e-9);
    EXPECT_EQ(c.jacobianCounts[0], jacobians);
    EXPECT_EQ(std::count(c.asked.begin(), c.asked.end(), 2), 0);
}

// The lines of the report that depend on the solve's outcome, from what the solve left in the
// caller's arrays: the counts and the diagonal of the packed factor R.
std::string outcomeLines(const Caller& c) {
    const int n = c.problem.n;
    // The packed factor R is read at offset 20 + 7n of the work area, where the solver leaves it.
    const double* R = c.work.data() + 20 + 7 * n;
    double smallest = 0.0, largest = 0.0;
    for (int j = 0; j < n; ++j) {
        // Packed rows: row j begins at j*n - j(j-1)/2 with its diagonal. For n = 2 the diagonals
        // are at 0 and 2; for n = 3 they are at 0, 3 and 5.
        const double value = fabs(R[j * n - j * (j - 1) / 2]);
        if (j == 0 || value < smallest) smallest = value;
        if (j == 0 || value > largest) largest = value;
    }
    char line[256];
    std::string text;
    // The counts are quoted from index k - 1, as the report reads them.
    snprintf(line, sizeof(line), "  Accumulated number of residual calculations: %d\n", c.residualCounts[c.k - 1]);
    text += line;
    snprintf(line, sizeof(line), "  Accumulated number of symbolic Jacobian calculations: %d\n\n",
             c.jacobianCounts[c.k - 1]);
    text += line;
    snprintf(line, sizeof(line), "  Jacobian inverse norm estimate: %g\n  Condition number estimate: %g\n",
             1.0 / smallest, largest / smallest);
    text += line;
    return text;
}

// The parallel lines are rank 1 and inconsistent, so the solve stops with info 4. The advice word
// starts at 0, so the full advice block is printed and the word is set to 1.
TEST_F(NonlinearSolver, SingularSystemReportsItsFailure) {
    const char* names[] = {"plant.x", "plant.y"};
    Caller c;
    c.mode = 1;
    c.startStatus = -11;
    c.options = kNonlinearPrintResults;
    c.names = names;
    c.tag = "Tag: simulation.nonlinear[2]";
    c.k = 2;
    c.time = 1.5;
    c.prepare(kParallel, {0.0, 0.0});
    runProtocol(c);
    ASSERT_EQ(c.info, 4);
    EXPECT_EQ(c.errorFlag, 1);
    EXPECT_EQ(c.adviceGiven, 1);
    // Two parallel lines: the 1-norm of the residual is never below 2.
    const std::string expected =
        "\nERROR: Failed to solve nonlinear system using Newton solver.\n"
        "  Time: 1.5\n"
        "  Tag: simulation.nonlinear[2]\n"
        "\n"
        "  Common causes:\n"
        "   * The system of equations has no solution - the residual will be above zero.\n"
        "     - In some cases the event-logic can cause this.\n"
        "   * Starting values are too far from the solution.\n"
        "     - In rare cases this could occur at events.\n"
        "   * The equations are too discontinuous for the nonlinear solver - the residual will have knees.\n"
        "     - Likely caused by over-using noEvent.\n"
        "\n"
        "  To get more information consider the options:\n"
        "   * Simulation/Setup/Translation/Generate listing of translated Modelica code in kvmodel.mof\n"
        "   * Simulation/Setup/Translation/List non-linear iteration variables\n"
        "   * The options under the group Simulation/Setup/Debug/Nonlinear solver diagnostics\n"
        "\n"
        "  The nonlinear solver stopped since:\n"
        "   * Iteration is not making good progress.\n" +
        outcomeLines(c) +
        "  1-norm of the residual = 2\n"
        "  The estimates indicate that the Jacobian is close to singular, suggesting that there is no solution.\n"
        "\n"
        "  Last value of the solution:\n"
        "  Last value of the residual:\n"
        " \n";
    // The whole report must match, from the head through the lists' headings.
    EXPECT_EQ(report(), expected);
    // The lists of the report reach the host logger: the variables with their names, then the
    // residual (its two lines differ by 2 wherever the solve stopped).
    const std::vector<std::string> messages = unit.host.messages();
    ASSERT_GE(messages.size(), 3u);
    char line[128];
    snprintf(line, sizeof(line), "    plant.x = %G", c.x[0]);
    EXPECT_EQ(messages[messages.size() - 3], line);
    snprintf(line, sizeof(line), "    plant.y = %G", c.x[1]);
    EXPECT_EQ(messages[messages.size() - 2], line);
    snprintf(line, sizeof(line), "{ %G, %G }", c.f[0], c.f[1]);
    EXPECT_EQ(messages.back(), line);
    // f[1] - f[0] is -2 at any x, which also makes the 1-norm at least 2.
    EXPECT_DOUBLE_EQ(c.f[1] - c.f[0], -2.0);
    // The banner of the solve and the retries at moved points.
    EXPECT_EQ(messages[0], " ");
    // kNonlinearPrintResults also logs the banner with the system number, tag and time. The retry
    // message names 2 points for this two-variable system.
    EXPECT_EQ(messages[1], "Solving nonlinear system of equations number = 2");
    EXPECT_EQ(messages[2], "Tag: simulation.nonlinear[2]");
    EXPECT_EQ(messages[3], "        iteratively at Time = 1.5");
    EXPECT_EQ(messages[4], "Jacobian is singular. Trying up to 2 different points for Jacobian computation.");
}

// x^2 + 1 is never below 1, so the solve fails. Phase 0 gives the initialization wording, and with
// no tag there is no Tag line.
TEST_F(NonlinearSolver, NonConvergingSystemReportsOnceWithAdviceThenPointsBack) {
    Caller c;
    c.mode = 1;
    c.startStatus = -11;
    c.options = kNonlinearPrintResults;
    c.phase = 0;
    c.prepare(kNoRoot, {1.0});
    runProtocol(c);
    ASSERT_EQ(c.info, 4);  // the search for a sign change gave up
    EXPECT_EQ(c.errorFlag, 1);
    EXPECT_GE(c.f[0], 1.0);
    char norm[64];
    // With n = 1 and f positive, the 1-norm is f[0] itself.
    snprintf(norm, sizeof(norm), "  1-norm of the residual = %G\n", c.f[0]);
    const std::string expected =
        "\nERROR: Failed to solve nonlinear system using Newton solver.\n"
        "  During initialization at time: 0.25\n"
        "\n"
        "  Common causes:\n"
        "   * The system of equations has no solution - the residual will be above zero.\n"
        "     - This may be caused by initial conditions not being fully specified, check the translation log.\n"
        "     - In some cases the event-logic can cause this.\n"
        "   * Starting values are too far from the solution, see homotopy in the manual.\n"
        "     - In rare cases this could occur at events.\n"
        "   * The equations are too discontinuous for the nonlinear solver - the residual will have knees.\n"
        "     - Likely caused by over-using noEvent.\n"
        "  Especially consider the first two items above when the nonlinear solver fails during initialization.\n"
        "\n"
        "  To get more information consider the options:\n"
        "   * Simulation/Setup/Translation/Generate listing of translated Modelica code in kvmodel.mof\n"
        "   * Simulation/Setup/Translation/List non-linear iteration variables\n"
        "   * Simulation/Setup/Debug/Store variables after failed initialization\n"
        "     - If a failure to solve a nonlinear equation caused failed initialization.\n"
        "   * The options under the group Simulation/Setup/Debug/Nonlinear solver diagnostics\n"
        "\n"
        "  The nonlinear solver stopped since:\n"
        "   * Iteration is not making good progress.\n" +
        outcomeLines(c) + norm +
        "\n"
        "  Last value of the solution:\n"
        "  Last value of the residual:\n"
        " \n";
    EXPECT_EQ(report(), expected);
    const std::vector<std::string> messages = unit.host.messages();
    ASSERT_GE(messages.size(), 2u);
    char line[128];
    snprintf(line, sizeof(line), "{ %G }", c.x[0]);  // no names: the values as one vector
    EXPECT_EQ(messages[messages.size() - 2], line);
    snprintf(line, sizeof(line), "{ %G }", c.f[0]);
    EXPECT_EQ(messages.back(), line);

    // A second failure of the same instance points to the first report.
    reportText.clear();
    // adviceGiven is still 1 from the first report, so the second one carries the pointer instead
    // of the advice block. calls and errorFlag are reset so the first evaluation is done again.
    c.x = {1.0};
    c.calls = 0;
    c.errorFlag = 0;
    runProtocol(c);
    EXPECT_EQ(c.errorFlag, 1);
    // rfind at position 0 checks that the report starts with this text.
    EXPECT_EQ(report().rfind("\nERROR: Failed to solve nonlinear system using Newton solver.\n"
                             "  During initialization at time: 0.25\n\n"
                             "  For debugging help refer to the first error message of this type.\n\n"
                             "  The nonlinear solver stopped since:\n",
                             0),
              0u);
}

// With kNonlinearPrintIterations the named variable and the residual at the start point reach the
// host logger.
TEST_F(NonlinearSolver, IterationPrintsShowVariablesAndResidual) {
    const char* names[] = {"x"};
    Caller c;
    c.options = kNonlinearPrintIterations;
    c.names = names;
    c.mode = 1;
    c.startStatus = -11;
    c.prepare(kCubic, {2.0});
    runProtocol(c);
    ASSERT_EQ(c.info, 1);
    EXPECT_TRUE(logged("x = 2"));
    EXPECT_TRUE(logged("Residual:"));
    EXPECT_TRUE(logged("{ -1 }"));  // 2^3 - 2*2 - 5
}

// With kNonlinearPrintResults a successful solve prints the summary, which starts the report and
// quotes the counts at index 0.
TEST_F(NonlinearSolver, SuccessSummaryWithResultOption) {
    Caller c;
    c.options = kNonlinearPrintResults;
    c.mode = 1;
    c.startStatus = -11;
    c.prepare(kCubic, {2.0});
    runProtocol(c);
    ASSERT_EQ(c.info, 1);
    const std::string text = report();
    EXPECT_EQ(text.rfind("  Solution: Infinity-norm of residue = ", 0), 0u);
    char line[160];
    snprintf(line, sizeof(line), "            Acc. number of residue     calc.: %d\n", c.residualCounts[0]);
    EXPECT_NE(text.find(line), std::string::npos);
    snprintf(line, sizeof(line), "            Acc. number of symbolic Jacobian calc.: %d\n", c.jacobianCounts[0]);
    EXPECT_NE(text.find(line), std::string::npos);
}

// kNonlinearDebug after the failing parallel system makes the solver ask for scan points (status
// 5), at least 20 of them, and log them as an Amat array with a plot command. callLimit 20000
// leaves room for the scan.
TEST_F(NonlinearSolver, DiagnosticScanAfterFailureIsBoundedAndEndsAtTheAcceptedPoint) {
    Caller c;
    c.options = kNonlinearDebug;
    c.mode = 1;
    c.startStatus = -11;
    c.prepare(kParallel, {0.0, 0.0});
    runProtocol(c, 20000);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.errorFlag, 1);
    const long scanPoints = std::count(c.asked.begin(), c.asked.end(), 5);
    EXPECT_GE(scanPoints, 20);
    EXPECT_TRUE(logged("Amat={"));
    EXPECT_TRUE(logged("plotArray(Amat[:,1],Amat[:,2],-1);"));
}

// ---------------------------------------------------------------------------------------------
// Kernels
// ---------------------------------------------------------------------------------------------

TEST(NonlinearKernels, SafeNormScalesAndGuards) {
    // Squaring 1e300 directly would overflow and squaring 3e-300 would underflow, so the results
    // 1e300 sqrt(2) and 5e-300 show that the norm is scaled. NaN or Inf give DBL_MAX, and n = 0
    // gives 0.
    const double big[] = {1e300, 1e300};
    EXPECT_DOUBLE_EQ(safeNorm2(2, big), 1e300 * sqrt(2.0));
    const double small[] = {3e-300, 4e-300};
    EXPECT_DOUBLE_EQ(safeNorm2(2, small), 5e-300);
    const double withZero[] = {0.0, 3.0, 0.0, 4.0};
    EXPECT_DOUBLE_EQ(safeNorm2(4, withZero), 5.0);
    const double notFinite[] = {1.0, NAN};
    EXPECT_EQ(safeNorm2(2, notFinite), DBL_MAX);
    const double infinite[] = {INFINITY, 1.0};
    EXPECT_EQ(safeNorm2(2, infinite), DBL_MAX);
    const double single[] = {-2.5};
    EXPECT_EQ(safeNorm2(1, single), 2.5);
    EXPECT_EQ(safeNorm2(0, single), 0.0);
}

// numericJacobian returns 1 after moving x by the increment for a residual evaluation, then 0 once
// the column is formed. From x = 0 the increment is the constant times the nominal 1e-3, or the
// constant alone without nominals.
TEST(NonlinearKernels, FiniteDifferenceIncrementFollowsNominal) {
    struct Case {
        const double* nominal;
        double expected;
    };
    const double nominal[] = {1e-3};
    for (const Case& k : {Case{nominal, 1.4901161193847656e-08 * 1e-3}, Case{nullptr, 1.4901161193847656e-08}}) {
        double x[] = {0.0};
        double residual[] = {0.0};
        double J[1];
        double base[1];
        double scratch[1];
        double reals[3];
        int ints[2];
        int state = 0;
        EXPECT_EQ(numericJacobian(&state, 1, 1, x, residual, nullptr, J, 1, 0, 0, k.nominal, base, scratch, reals,
                                  ints, 0, 0, nullptr, 0),
                  1);
        EXPECT_EQ(x[0], k.expected);
        // With residual 2x, the column is (2h - 0) / h = 2. Afterwards x and the residual are put
        // back to their base values.
        residual[0] = 2.0 * x[0];  // slope 2
        EXPECT_EQ(numericJacobian(&state, 1, 1, x, residual, nullptr, J, 1, 0, 0, k.nominal, base, scratch, reals,
                                  ints, 0, 0, nullptr, 0),
                  0);
        EXPECT_EQ(x[0], 0.0);
        EXPECT_EQ(residual[0], 0.0);
        EXPECT_DOUBLE_EQ(J[0], 2.0);
    }
}

// State 2 after a step tells numericJacobian that the evaluation failed. The first time it
// switches to a backward step. After the second failure it returns 2 and restores x = 1 and the
// kept residual 4, overwriting -7.
TEST(NonlinearKernels, FiniteDifferencesFallBackToBackwardThenGiveUp) {
    double x[] = {1.0};
    double residual[] = {4.0};
    double J[1];
    double base[1], scratch[1], reals[3];
    int ints[2];
    int state = 0;
    ASSERT_EQ(numericJacobian(&state, 1, 1, x, residual, nullptr, J, 1, 0, 0, nullptr, base, scratch, reals, ints, 0,
                              0, nullptr, 0),
              1);
    EXPECT_GT(x[0], 1.0);
    state = 2;  // the forward evaluation failed
    ASSERT_EQ(numericJacobian(&state, 1, 1, x, residual, nullptr, J, 1, 0, 0, nullptr, base, scratch, reals, ints, 0,
                              0, nullptr, 0),
              1);
    EXPECT_LT(x[0], 1.0);
    state = 2;  // and so did the backward one
    residual[0] = -7.0;
    EXPECT_EQ(numericJacobian(&state, 1, 1, x, residual, nullptr, J, 1, 0, 0, nullptr, base, scratch, reals, ints, 0,
                              0, nullptr, 0),
              2);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(residual[0], 4.0);
}

// The column-major columns (1,0,0), (3,4,0) and (0,0,5) have norms 1, 5 and 5. The tie goes to the
// lower index, so ipvt is 1, 2, 0, and acnorm keeps the norm of the unpivoted first column.
TEST(NonlinearKernels, PivotedFactorisationPrefersTheFirstOfEqualColumns) {
    // Columns 2 and 3 have the same largest norm: column 2 becomes the first pivot.
    double a[] = {1.0, 0.0, 0.0, 3.0, 4.0, 0.0, 0.0, 0.0, 5.0};
    int ipvt[3];
    double rdiag[3], acnorm[3], wa[3];
    explainSingularSystem(3, 3, a, 3, 1, ipvt, 3, rdiag, acnorm, wa, nullptr, nullptr, 0);
    EXPECT_EQ(ipvt[0], 1);
    EXPECT_EQ(ipvt[1], 2);
    EXPECT_EQ(ipvt[2], 0);
    EXPECT_DOUBLE_EQ(fabs(rdiag[0]), 5.0);
    EXPECT_DOUBLE_EQ(acnorm[0], 1.0);
}

// The columns are (1,1,0), (2,2,0) and zero. Variables are named 1-based with their name and
// value: a is dependent on b and gets a small pivot, c gets pivot 0, and b is not listed.
TEST(NonlinearKernels, SmallPivotsNameTheirVariables) {
    UnitInstance unit;
    setEvaluatingInstance(unit.instance);
    const char* names[] = {"a", "b", "c"};
    const double x[] = {1.0, 2.0, 3.0};
    // Third column zero, first two dependent.
    double a[] = {1.0, 1.0, 0.0, 2.0, 2.0, 0.0, 0.0, 0.0, 0.0};
    int ipvt[3];
    double rdiag[3], acnorm[3], wa[3];
    explainSingularSystem(3, 3, a, 3, 1, ipvt, 3, rdiag, acnorm, wa, names, x, kNonlinearDebug);
    setEvaluatingInstance(nullptr);
    const std::vector<std::string> lines = unit.host.messages();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "The non-linear system is difficult to solve, this could either be\n"
              "due to a dependency between equations, or due to bad start-values.");
    EXPECT_EQ(lines[1].rfind("Variable 1(a)=1 has small pivot ", 0), 0u);
    EXPECT_EQ(lines[1].back(), ',');
    EXPECT_EQ(lines[2].rfind("Variable 3(c)=3 has small pivot 0 and is hard to solve.", 0), 0u);
}

// Gauss-Newton solves R p = qtf: (2/2, 8/4) = (1, 2), of length about 2.24, inside the bound 10.
// Bound 0.5 cuts the length to 0.5. A last argument of 1 keeps the full Newton step whatever the
// bound. perm maps the components back, swapping them.
TEST(NonlinearKernels, DoglegTakesGaussNewtonInsideTheBoundAndCutsOutside) {
    // R = diag(2, 4), qtf = (2, 8): Gauss-Newton (1, 2).
    const double R[] = {2.0, 0.0, 4.0};
    const double diag[] = {1.0, 1.0};
    const double qtf[] = {2.0, 8.0};
    double p[2], s1[2], s2[2];
    doglegStep(2, R, 3, diag, qtf, 10.0, p, s1, s2, nullptr, 0);
    EXPECT_DOUBLE_EQ(p[0], 1.0);
    EXPECT_DOUBLE_EQ(p[1], 2.0);
    doglegStep(2, R, 3, diag, qtf, 0.5, p, s1, s2, nullptr, 0);
    EXPECT_NEAR(sqrt(p[0] * p[0] + p[1] * p[1]), 0.5, 1e-12);
    doglegStep(2, R, 3, diag, qtf, 0.5, p, s1, s2, nullptr, 1);  // full Newton
    EXPECT_DOUBLE_EQ(p[1], 2.0);
    const int perm[] = {1, 0};  // pivoted order back to the variables' order
    doglegStep(2, R, 3, diag, qtf, 10.0, p, s1, s2, perm, 0);
    EXPECT_DOUBLE_EQ(p[0], 2.0);
    EXPECT_DOUBLE_EQ(p[1], 1.0);
}

// Applying the stored rotations to the identity builds Q, so Q times the updated R can be checked
// against the rank-one update entry by entry.
TEST(NonlinearKernels, RankOneUpdateMatchesTheUpdatedProduct) {
    // R (packed rows) of a 3 x 3 upper triangle, Q = I: Q' R' must equal R + v u^T afterwards,
    // with u read through the column permutation when one is given.
    const double Rfull[3][3] = {{3, 1, 2}, {0, 4, -1}, {0, 0, 5}};
    const double u[] = {0.5, -1.0, 2.0};
    const double vStart[] = {1.0, 2.0, -0.5};
    const int permutation[] = {2, 0, 1};
    for (const int* perm : {static_cast<const int*>(nullptr), permutation}) {
        SCOPED_TRACE(perm != nullptr ? "permuted" : "plain");
        double R[] = {3.0, 1.0, 2.0, 4.0, -1.0, 5.0};
        double v[] = {vStart[0], vStart[1], vStart[2]};
        double w[3];
        int singular = -1;
        updatePackedFactor(3, 3, R, 6, u, v, w, &singular, perm);
        EXPECT_EQ(singular, 0);
        double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        applyGivensRotations(3, 3, Q, 3, v, w);
        const double Rnew[3][3] = {{R[0], R[1], R[2]}, {0, R[3], R[4]}, {0, 0, R[5]}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double product = 0.0;
                for (int l = 0; l < 3; ++l) product += Q[i + 3 * l] * Rnew[l][j];
                // With a permutation, column j of the update uses u[perm[j]].
                const double uj = u[perm != nullptr ? perm[j] : j];
                EXPECT_NEAR(product, Rfull[i][j] + vStart[i] * uj, 1e-12) << i << "," << j;
            }
    }
}

// The factorisation leaves R's strict upper part in a and its diagonal in rdiag.
// accumulateOrthogonalFactor then turns a into Q, so Q R must give back the original columns in
// pivot order ipvt[j].
TEST(NonlinearKernels, OrthogonalFactorReproducesTheMatrix) {
    double a[] = {4.0, 1.0, 2.0, 1.0, 3.0, 0.0, 2.0, 0.0, 5.0};
    const double original[] = {4.0, 1.0, 2.0, 1.0, 3.0, 0.0, 2.0, 0.0, 5.0};
    int ipvt[3];
    double rdiag[3], acnorm[3], wa[3];
    explainSingularSystem(3, 3, a, 3, 1, ipvt, 3, rdiag, acnorm, wa, nullptr, nullptr, 0);
    double R[3][3] = {};
    for (int j = 0; j < 3; ++j) {
        R[j][j] = rdiag[j];
        for (int i = 0; i < j; ++i) R[i][j] = a[i + 3 * j];
    }
    accumulateOrthogonalFactor(3, 3, a, 3, wa);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double product = 0.0;
            for (int l = 0; l < 3; ++l) product += a[i + 3 * l] * R[l][j];
            EXPECT_NEAR(product, original[i + 3 * ipvt[j]], 1e-12);
        }
}

}  // namespace
