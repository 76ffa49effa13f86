// The nonlinear and linear equation-system solvers in the 32-bit build: the key cases of the
// unit tests, as a plain program (there is no 32-bit GoogleTest). The nonlinear solver is driven
// by a caller that follows the reverse-communication protocol under a trap nested in the
// thread's. Prints one line per failed check and "N passed, N failed"; exits non-zero on failure.
#include <float.h>
#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "array_helpers.h"
#include "array_stacks.h"
#include "linear_solver.h"
#include "messages.h"
#include "nonlinear_solver.h"
#include "real_array.h"
#include "runtime_globals.h"
#include "thread_context.h"

namespace {

// Totals printed at the end; a non-zero failure count sets main's exit status.
int passed = 0;
int failed = 0;

void check(bool condition, const char* what) {
    if (condition) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED: %s\n", what);
    }
}

// Absolute tolerance. A NaN actual value fails, because the comparison is false, and its value is
// printed before the check line.
void checkNear(double actual, double expected, double tolerance, const char* what) {
    const bool near = fabs(actual - expected) <= tolerance;
    if (!near) printf("  %s: %.17g, expected %.17g\n", what, actual, expected);
    check(near, what);
}

// Report lines of the runtime's output channel (type 1).
std::string channel;
// Installed in main as the runtime's message callback; only type 1 text is kept, other types and
// the third argument are dropped. Cases clear the channel before a run whose report they check.
void recordChannel(int type, const char* text, const char*) {
    if (type == 1) channel += text;
}

// ---------------------------------------------------------------------------------------------
// Nonlinear systems and the protocol caller
// ---------------------------------------------------------------------------------------------

struct Problem {
    int n;
    // The residual fills n values of f; the Jacobian fills n × n values of J in column-major
    // order, as circleJacobian shows with J[1] = ∂f1/∂x0.
    void (*residual)(const double* x, double* f);
    void (*jacobian)(const double* x, double* J);
};

// Set above a point, this makes cubicResidual raise a runtime error there; DBL_MAX turns the
// failure off.
double failAbove = DBL_MAX;

// x³ − 2x − 5 has its single real root near 2.0945514815423265.
void cubicResidual(const double* x, double* f) {
    if (x[0] > failAbove) RaiseError("cubic evaluated outside its region");
    f[0] = x[0] * x[0] * x[0] - 2.0 * x[0] - 5.0;
}
void cubicJacobian(const double* x, double* J) { J[0] = 3.0 * x[0] * x[0] - 2.0; }

// Circle x² + y² = 4 meets hyperbola xy = 1; from (2, 0.3) the expected root is about (1.93185,
// 0.51764).
void circleResidual(const double* x, double* f) {
    f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
    f[1] = x[0] * x[1] - 1.0;
}
void circleJacobian(const double* x, double* J) {
    J[0] = 2.0 * x[0];
    J[1] = x[1];
    J[2] = 2.0 * x[1];
    J[3] = x[0];
}

// Two parallel lines with no common point; the all-ones Jacobian is singular. The smallest 1-norm
// of the residual is 2, reached wherever x0 + x1 lies between 1 and 3.
void parallelResidual(const double* x, double* f) {
    f[0] = x[0] + x[1] - 1.0;
    f[1] = x[0] + x[1] - 3.0;
}
void parallelJacobian(const double*, double* J) { J[0] = J[1] = J[2] = J[3] = 1.0; }

// Root 1, with a zero derivative at the start point 0.
void unitCubeResidual(const double* x, double* f) { f[0] = x[0] * x[0] * x[0] - 1.0; }
void unitCubeJacobian(const double* x, double* J) { J[0] = 3.0 * x[0] * x[0]; }

// State of one reverse-communication solve: evaluate fills f (and J when asked) at x before each
// solver call, and the solver updates x and status.
struct Caller {
    Problem problem{};
    int mode = 2;
    int startStatus = -10;
    int options = 0;
    std::vector<double> x, f, J, work;
    std::vector<int> iwork;
    // One-element count arrays that are handed to the solver.
    int residualCounts[1] = {0};
    int jacobianCounts[1] = {0};
    int status = 0;
    int info = 0;
    int errorFlag = 0;
    int adviceGiven = 0;
    int calls = 0;
    // Counts how often a raised error jumped back into runProtocol.
    int trapped = 0;

    Caller(const Problem& p, std::vector<double> start, int solveMode, int start0)
        : problem(p), mode(solveMode), startStatus(start0), x(std::move(start)) {
        f.assign(p.n, 0.0);
        J.assign(static_cast<size_t>(p.n) * p.n, 0.0);
        work.assign(static_cast<size_t>(nonlinearWorkLength(p.n)), 0.0);
        iwork.assign(static_cast<size_t>(nonlinearIntegerWorkLength(p.n)), 0);
    }
};

// The residual is always evaluated. On the first call the Jacobian is added when startStatus is
// between −19 and −11 or mode is 3; afterwards it is added when the solver left status 2 or 32. So
// mode 1 with −11 starts with a Jacobian, while mode 2 with −10 does not.
void evaluate(Caller& c) {
    c.problem.residual(c.x.data(), c.f.data());
    const bool jacobian = c.calls == 0 ? (c.startStatus >= -19 && c.startStatus <= -11) || c.mode == 3
                                       : c.status == 2 || c.status == 32;
    if (jacobian) c.problem.jacobian(c.x.data(), c.J.data());
}

// Nests a trap inside the thread's: it saves the outer jump buffer and armed flag, loops evaluate
// then solve until the status is at most 0 or 5000 calls have passed, then restores both.
void runProtocol(Caller& c) {
    ThreadRuntimeContext* context = GetThreadContext();
    jmp_buf outer;
    // jmp_buf is an array type and cannot be assigned, so it is copied with memcpy.
    memcpy(&outer, &context->jumpBuffer, sizeof(jmp_buf));
    const int32_t outerArmed = context->trapArmed;
    context->trapArmed = 1;
    c.status = c.startStatus;
    for (;;) {
        // setjmp returns 0 on the direct pass and a non-zero value after a raised error jumps back
        // to this point.
        if (setjmp(context->jumpBuffer) == 0) {
            evaluate(c);
        } else {
            // Unwinds the runtime call stack and clears the error code, so the next evaluation
            // starts clean.
            ResetCallStack();
            *ErrorCodeRef() = 0;
            ++c.trapped;
            // A failure before the solver has produced a positive status turns into −1; otherwise
            // 100 is added, so a status of 2 becomes 102.
            if (c.status < 1) {
                LogMessage(kCallerFirstEvaluationFailed);
                c.status = -1;
            } else {
                LogMessage(kCallerAttemptToHandle);
                c.status += 100;
            }
        }
        // The 0.5 and the tag string passed here are the "Time: 0.5" and "Tag:" lines of the
        // expected failure report.
        solveNonlinearSystem(&c.status, c.mode, c.problem.n, c.x.data(), c.f.data(), c.J.data(), nullptr, nullptr, 0,
                             1e-10, 1e-12, &c.info, c.work.data(), static_cast<int>(c.work.size()), c.iwork.data(),
                             c.options, 0, 1, 0.5, c.residualCounts, c.jacobianCounts, 1, nullptr, nullptr,
                             &c.errorFlag, "Tag: simulation.nonlinear[1]", 1, &c.adviceGiven, 0);
        ++c.calls;
        if (c.status <= 0 || c.calls > 5000) break;
    }
    // Restoring the outer values is checked below: trapArmed must be back to 0.
    memcpy(&context->jumpBuffer, &outer, sizeof(jmp_buf));
    context->trapArmed = outerArmed;
}

void nonlinearCases() {
    const Problem cubic{1, cubicResidual, cubicJacobian};
    const Problem circle{2, circleResidual, circleJacobian};
    struct Mode {
        int mode;
        int start;
    };
    // Three mode and start-status pairs, each solving both problems.
    for (const Mode m : {Mode{2, -10}, Mode{1, -11}, Mode{3, -10}}) {
        Caller c(cubic, {3.0}, m.mode, m.start);
        runProtocol(c);
        check(c.info == 1 && c.errorFlag == 0, "cubic converges");
        checkNear(c.x[0], 2.0945514815423265, 1e-12, "cubic root");
        Caller d(circle, {2.0, 0.3}, m.mode, m.start);
        runProtocol(d);
        check(d.info == 1 && d.errorFlag == 0, "circle and hyperbola converge");
        checkNear(d.x[0], 1.9318516525781366, 1e-10, "circle root x");
        checkNear(d.x[1], 0.5176380902050415, 1e-10, "circle root y");
    }

    // A model error at the first trial point is absorbed by the caller's trap.
    failAbove = 2.2;
    // A plain Newton step from 1.6 would reach about 2.32, past the 2.2 limit, so an evaluation
    // raises before convergence.
    Caller absorbed(cubic, {1.6}, 2, -10);
    runProtocol(absorbed);
    // Reset before the checks, so later cases evaluate the cubic without failing.
    failAbove = DBL_MAX;
    check(absorbed.trapped >= 1, "trial point raised a model error");
    check(absorbed.info == 1, "solve converges after an absorbed error");
    checkNear(absorbed.x[0], 2.0945514815423265, 1e-12, "cubic root after absorbed error");
    check(GetThreadContext()->trapArmed == 0, "thread trap restored");

    // A zero Jacobian at the start: the retry moves x by 1e-5 and the solve converges.
    Caller flat(Problem{1, unitCubeResidual, unitCubeJacobian}, {0.0}, 1, -11);
    // Started at x = 0, where the derivative 3x² is zero.
    runProtocol(flat);
    check(flat.info == 1, "zero Jacobian at the start converges");
    checkNear(flat.x[0], 1.0, 1e-10, "unit cube root");

    // A singular, inconsistent system fails and reports.
    channel.clear();
    Caller singular(Problem{2, parallelResidual, parallelJacobian}, {0.0, 0.0}, 1, -11);
    // With this option the solver writes its failure report to the message channel.
    singular.options = kNonlinearPrintResults;
    runProtocol(singular);
    check(singular.info == 4 && singular.errorFlag == 1, "singular system fails with info 4");
    const std::string head =
        "\nERROR: Failed to solve nonlinear system using Newton solver.\n"
        "  Time: 0.5\n"
        "  Tag: simulation.nonlinear[1]\n"
        "\n"
        "  Common causes:\n";
    check(channel.compare(0, head.size(), head) == 0, "failure report heading");
    check(channel.find("  The nonlinear solver stopped since:\n   * Iteration is not making good progress.\n") !=
              std::string::npos,
          "failure report stop reason");
    check(channel.find("  1-norm of the residual = 2\n") != std::string::npos, "failure report residual norm");

    // Work area one element short.
    Caller shortWork(circle, {2.0, 0.3}, 2, -10);
    // Direct solver call without the protocol loop, with a work length one below
    // nonlinearWorkLength; the solver must refuse with info −1, status 0 and error flag 1.
    solveNonlinearSystem(&shortWork.status, 2, 2, shortWork.x.data(), shortWork.f.data(), shortWork.J.data(), nullptr,
                         nullptr, 0, 1e-10, 1e-12, &shortWork.info, shortWork.work.data(),
                         static_cast<int>(shortWork.work.size()) - 1, shortWork.iwork.data(), 0, 0, 1, 0.0, nullptr,
                         nullptr, 1, nullptr, nullptr, &shortWork.errorFlag, nullptr, 1, nullptr, 0);
    check(shortWork.info == -1 && shortWork.status == 0 && shortWork.errorFlag == 1, "short work area");
}

// ---------------------------------------------------------------------------------------------
// Linear systems and the matrix inverse
// ---------------------------------------------------------------------------------------------

struct LinearSystem {
    // The system number and time appear in the singularity report as "number = 7" and "TIME =
    // 2.5".
    int k = 7;
    int mode = 0;
    int n;
    std::vector<double> A;
    std::vector<double> work;
    std::vector<int> iwork;
    int state = 0;
    // Starts at −1, so a result of 0 or 1 shows that the solver wrote it.
    int error = -1;
    double time = 2.5;
    int printFlag = 0;
    int printLevel = 0;

    LinearSystem(int order, std::vector<double> columns) : n(order), A(std::move(columns)) {
        work.assign(static_cast<size_t>(linearWorkLength(n)), 0.0);
        iwork.assign(static_cast<size_t>(linearIntegerWorkLength(n)), 0);
    }
    // b is taken by copy, solved in place and returned; A, work, iwork and state persist between
    // calls.
    std::vector<double> solve(std::vector<double> b) {
        int lda = n;
        solveLinearSystemEntry(&k, &mode, A.data(), &lda, &n, b.data(), &time, &printFlag, &printLevel, work.data(),
                               iwork.data(), &state, &error);
        return b;
    }
};

void linearCases() {
    for (int mode : {0, 1, 2, 3}) {
        // Symmetric tridiagonal matrix: A·(1, 2, 3) = (4 + 2, 1 + 6 + 3, 2 + 6) = (6, 10, 8).
        LinearSystem system(3, {4, 1, 0, 1, 3, 1, 0, 1, 2});
        system.mode = mode;
        const std::vector<double> x = system.solve({6, 10, 8});
        check(system.error == 0, "well-conditioned system accepted");
        checkNear(x[0], 1.0, 1e-13, "x1");
        checkNear(x[1], 2.0, 1e-13, "x2");
        checkNear(x[2], 3.0, 1e-13, "x3");
    }

    // diag(1, 1e−12) with b = (1, 1e−10): at rank 1 the second variable is dropped, giving (1, 0),
    // whose residual of 1e−10 is accepted.
    LinearSystem nearlySingular(2, {1, 0, 0, 1e-12});
    std::vector<double> x = nearlySingular.solve({1, 1e-10});
    check(nearlySingular.state == kLinearQrFactors, "nearly singular system takes the QR path");
    check(nearlySingular.iwork[2] == 1, "rank 1");
    check(nearlySingular.iwork[3] == 0 && nearlySingular.iwork[4] == 1, "second variable flagged");
    check(nearlySingular.error == 0 && x[0] == 1.0 && x[1] == 0.0, "minimum-norm solution accepted");

    // With b = (1, 1), rank 1 leaves a residual of 1, so a second pass at full rank gives x1 =
    // 1/1e−12 = 1e12.
    LinearSystem secondPass(2, {1, 0, 0, 1e-12});
    x = secondPass.solve({1, 1});
    check(secondPass.iwork[2] == 2 && secondPass.error == 0, "inconsistent residual: second pass with full rank");
    checkNear(x[1], 1e12, 1e-3, "second pass solution");

    // After the first solve, state and work keep the factors; A is then filled with NaN, and the
    // second solve must still return the exact solution.
    LinearSystem reused(3, {4, 1, 0, 1, 3, 1, 0, 1, 2});
    reused.solve({1, 0, 0});
    for (double& a : reused.A) a = NAN;
    x = reused.solve({6, 10, 8});
    checkNear(x[2], 3.0, 1e-13, "stored factors reused");

    channel.clear();
    // x0 = 1.5e308 / 0.5 = 3e308 overflows to infinity, so the solution is rejected with error 1
    // and the report below.
    LinearSystem overflow(2, {0.5, 0, 0, 0.5});
    x = overflow.solve({1.5e308, 1});
    check(overflow.error == 1 && isinf(x[0]), "overflowing solution rejected");
    check(channel ==
              "LINEAR SYSTEM OF EQUATIONS IS SINGULAR AT TIME = 2.5\n"
              "...    Linear system of equations number = 7\n"
              "...    Variables X(i) which cannot be uniquely computed:\n"
              "... NOT ACCEPTING SINCE TOO LARGE RESDIUAL\n",
          "rejection report");

    // The matrix inverse of the array runtime, on the solver.
    ResetMarks();
    // The expected data are the inverse of the 2 × 2 matrix [[1, 2], [3, 4]] read row by row:
    // determinant −2, giving [[−2, 1], [1.5, −0.5]].
    double elements[] = {1, 2, 3, 4};
    RealArray A = RealArrayView(elements, 2, 2, 2);
    RealArray X = RealMatrixInverse(A);
    checkNear(X.data[0], -2.0, 1e-14, "inverse 11");
    checkNear(X.data[1], 1.0, 1e-14, "inverse 12");
    checkNear(X.data[2], 1.5, 1e-14, "inverse 21");
    checkNear(X.data[3], -0.5, 1e-14, "inverse 22");
    ResetMarks();
}

}  // namespace

int main() {
    // Installed before any case runs, so solver reports reach the channel string.
    runtimeGlobals()->messageCallback = recordChannel;
    // Counted as an ordinary check: a wrong build prints a failure line and still runs the other
    // cases.
    check(sizeof(void*) == 4, "32-bit build");
    nonlinearCases();
    linearCases();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
