// The entry of the nonlinear solver: one step of the reverse-communication protocol per call,
// with the start banner, the guard against non-finite residuals, the per-system counts, the
// set-up of tolerances and limits, and the reports after the end of a solve.
#include <float.h>
#include <math.h>

#include "diagnostics.h"
#include "messages.h"
#include "nonlinear_solver.h"
#include "runtime_output.h"
#include "wrapping_count.h"

namespace {

// The first kSavedStateLength doubles of work and integers of iwork hold state saved between
// calls, so the vectors, the packed factor and the permutation all start after them.
constexpr int kSavedStateLength = 20;
constexpr double kStepBoundFactor = 100.0;

constexpr char kBannerNumber[] = "Solving nonlinear system of equations number = ";
constexpr char kBannerTime[] = "        iteratively at Time = ";
constexpr char kFirstEvaluationFailed[] = "First evaluation failed for non-linear solver.\n";
constexpr char kResidualNotFinite[] = "Residual was NaN or Inf.\n";
constexpr char kAttemptToHandle[] = "Non-linear solver will attempt to handle this problem.\n";
constexpr char kResidualLabel[] = "Residual:";

// Counts the characters before the terminator, giving the print routines the explicit length they
// are passed alongside the text.
int textLength(const char* text) {
    int length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// The system number k is one-based and indexes the count arrays at k - 1, so any k outside
// 1..qnlMax, or a null array, leaves the counts untouched.
bool countsSystem(int k, int qnlMax, const int* counts) { return counts != nullptr && k >= 1 && k <= qnlMax; }

// Counts the evaluation the caller just made (residual, Jacobian column or a Jacobian given back),
// by the status word as it stands after the banner and the finiteness guard.
void countEvaluation(int status, int k, int qnlMax, int* residualCounts, int* jacobianCounts) {
    // Every positive status counts one residual, and statuses already shifted by 100 are still
    // positive: 102 counts a residual but no Jacobian, since only exactly 2 counts a Jacobian up
    // and exactly 3 counts one back down.
    const bool residualCounted = countsSystem(k, qnlMax, residualCounts);
    const bool jacobianCounted = countsSystem(k, qnlMax, jacobianCounts);
    if (status > 0) {
        if (residualCounted) residualCounts[k - 1] = countUp(residualCounts[k - 1]);
        if (jacobianCounted && status == 2) jacobianCounts[k - 1] = countUp(jacobianCounts[k - 1]);
        if (jacobianCounted && status == 3) jacobianCounts[k - 1] = countDown(jacobianCounts[k - 1]);
    } else if (status >= -40 && status <= -10) {
        if (residualCounted) residualCounts[k - 1] = countUp(residualCounts[k - 1]);
        if (jacobianCounted && status >= -19 && status <= -11) jacobianCounts[k - 1] = countUp(jacobianCounts[k - 1]);
    }
}

// NaN fails the less-than test, and so do both infinities, so all three report as not finite; a
// null residual counts as finite.
bool residualNotFinite(int n, const double* residual) {
    if (residual == nullptr) return false;
    for (int i = 0; i < n; ++i)
        if (!(fabs(residual[i]) < DBL_MAX)) return true;
    return false;
}

}  // namespace

// n(n+15)/2 equals n(n+1)/2 for the packed factor plus 7n for the seven vectors; with n = 4 that
// is 38 + 20 = 58. It is computed in long long so large n does not overflow int.
long long nonlinearWorkLength(int n) {
    const long long m = n;
    return m * (m + 15) / 2 + kSavedStateLength;
}

// n permutation entries follow the saved integers.
long long nonlinearIntegerWorkLength(int n) { return static_cast<long long>(n) + kSavedStateLength; }

// Returns 1 when k is a valid system number; otherwise it logs, raises the error flag if one is
// given and returns 0.
int checkNonlinearCapacity(int k, int qnlMax, int* errorFlag) {
    if (k >= 1 && k <= qnlMax) return 1;
    LogMessage(kNonlinearCapacityMessage);
    if (errorFlag != nullptr) *errorFlag = 1;
    return 0;
}

void nonlinearSolverSetup(int* status, int mode, int n, double* x, double* residual, double* jacobian,
                          double* altJacobian, double* altResidual, int altRows, double tolerance,
                          double strictTolerance, int* info, double* work, int workLength, int* iwork,
                          const double* nominal, const char* const* names, int* permutation, int options,
                          int fullNewton, int strict) {
    if (status == nullptr || info == nullptr) return;
    // The alternative system is used only when both arrays exist and altRows is positive, and its
    // rows widen the p block by altRows.
    const bool alt = altJacobian != nullptr && altResidual != nullptr && altRows > 0;
    const int extra = alt ? altRows : 0;
    if (work == nullptr || iwork == nullptr) {
        *info = 0;
        *status = 0;
        return;
    }
    // A non-positive n skips the length check, and blocks below clamps it to zero so no pointer
    // moves backward.
    if (n > 0 && workLength < nonlinearWorkLength(n) + extra) {
        // Nothing is touched; the solve ends here.
        *info = -1;
        *status = 0;
        return;
    }
    const int blocks = n > 0 ? n : 0;
    double* savedReals = work;
    double* diag = work + kSavedStateLength;
    double* qtf = diag + blocks;
    double* p = qtf + blocks;
    double* trialX = p + blocks + extra;
    double* scratch = trialX + blocks;
    double* trialF = scratch + blocks;
    double* rowScale = trialF + blocks;
    double* R = rowScale + blocks;

    // Statuses -40 to -20 keep the diag scaling of an earlier solve; any other non-positive status
    // reloads it from nominal, or 1.0 without it, and positive statuses leave it alone.
    const bool warm = *status >= -40 && *status <= -20;
    if (*status < 1 && !warm)
        for (int j = 0; j < n; ++j) diag[j] = nominal != nullptr ? nominal[j] : 1.0;

    int internalMode;
    // Modes 2 and 3 share core mode 2, with mode 3 also passing flag 1; any other mode ends the
    // solve with info and status 0.
    if (mode == 1) {
        internalMode = 1;
    } else if (mode == 2 || mode == 3) {
        internalMode = 2;
    } else {
        *info = 0;
        *status = 0;
        return;
    }
    // The evaluation limit is 200(n+1) in mode 2 and 100(n+1) otherwise, so n = 10 in mode 2 gives
    // 2200, clamped to the int range.
    const long long limit = (mode == 2 ? 200LL : 100LL) * (static_cast<long long>(n) + 1);
    const int maxfev = limit > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(limit);

    // Tolerances scale by sqrt(n): n = 4 and tolerance 1e-6 give 2e-6. A zero, negative or NaN
    // result falls back to sqrt(DBL_EPSILON), and the strict tolerance never exceeds the loose
    // one.
    const double rootN = sqrt(static_cast<double>(blocks));
    double looseTol = rootN * tolerance;
    if (!(looseTol > 0.0)) looseTol = sqrt(DBL_EPSILON);
    const double strictCandidate = rootN * strictTolerance;
    const double strictTol = strictCandidate < looseTol ? strictCandidate : looseTol;
    if (strict != 0) looseTol = strictTol;

    // The packed upper triangle of an n by n factor holds n(n+1)/2 entries, clamped to the int
    // range.
    const long long packed = static_cast<long long>(blocks) * (blocks + 1) / 2;
    nonlinearSolverCore(status, internalMode, n, x, residual, jacobian, n, altJacobian, altResidual, alt ? altRows : 0,
                        looseTol, strictTol, maxfev, n - 1, n - 1, nominal, diag, rowScale, kStepBoundFactor, info,
                        &iwork[0], &iwork[1], R, packed > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(packed), qtf, p,
                        trialX, scratch, trialF, mode == 3 ? 1 : 0, savedReals, iwork, names, permutation, options,
                        fullNewton);
    // An info of 5 from the core is reported as 4.
    if (*info == 5) *info = 4;
}

void solveNonlinearSystem(int* status, int mode, int n, double* x, double* residual, double* jacobian,
                          double* altJacobian, double* altResidual, int altRows, double tolerance,
                          double strictTolerance, int* info, double* work, int workLength, int* iwork, int options,
                          int fullNewton, int k, double time, int* residualCounts, int* jacobianCounts, int QNLmax,
                          const char* const* names, const double* nominal, int* errorFlag, const char* tag, int phase,
                          int* adviceGiven, int strict) {
    if (status == nullptr || info == nullptr) return;
    const bool quiet = (options & kNonlinearQuiet) != 0;

    // A negative status starts a solve, so the banner is printed once per solve.
    if (*status < 0 && (options & kNonlinearPrintResults) != 0) {
        printTextLog(" ", 1);
        printIntegerLog(kBannerNumber, &k, textLength(kBannerNumber));
        if (tag != nullptr) LogMessage(tag);
        printValueLog(kBannerTime, &time, textLength(kBannerTime));
    }

    // The guard runs only below 100 so a shifted status is not shifted twice. A non-finite first
    // evaluation turns the status into -1, while a later one is handed back to the core with 100
    // added.
    if (*status < 100 && residualNotFinite(n, residual)) {
        if (*status <= 0) {
            if (!quiet) LogMessage(kFirstEvaluationFailed);
            *status = -1;
        } else {
            if (!quiet) {
                LogMessage(kResidualNotFinite);
                LogMessage(kAttemptToHandle);
            }
            *status += 100;
        }
    }

    // The residual is not printed for status -1 because that status here means it was not finite.
    if ((options & kNonlinearPrintIterations) != 0 && *status != 3 && *status != 5) {
        printIterationVariables(n, x, names, 0);
        if (*status != -1) {
            LogMessage(kResidualLabel);
            printVectorLog("", residual, &n, 0);
        }
        printTextLog(" ", 1);
    }

    // Counting follows the guard so a shifted status is counted by its new value.
    countEvaluation(*status, k, QNLmax, residualCounts, jacobianCounts);

    // The core keeps its column permutation behind its saved integers.
    nonlinearSolverSetup(status, mode, n, x, residual, jacobian, altJacobian, altResidual, altRows, tolerance,
                         strictTolerance, info, work, workLength, iwork, nominal, names,
                         iwork != nullptr ? iwork + kSavedStateLength : nullptr, options, fullNewton, strict);
    // A positive status asks the caller for another evaluation, so the call returns before any
    // end-of-solve report.
    if (*status > 0) return;

    if ((options & kNonlinearRegisterTags) != 0) registerNonlinearTag(QNLmax, k, tag);
    // An info of 1 is a success; every other value is reported and raises the error flag.
    if (*info != 1) {
        if ((options & kNonlinearPrintResults) != 0 || !quiet) {
            const int blocks = n > 0 ? n : 0;
            const bool haveFactor = work != nullptr && *info != -1;  // -1: the area is too short
            // The factor lies after the saved state, the seven vectors and the alternative rows,
            // matching the layout in nonlinearSolverSetup.
            const double* R = haveFactor ? work + kSavedStateLength + 7 * blocks +
                                               (altJacobian != nullptr && altResidual != nullptr && altRows > 0
                                                    ? altRows
                                                    : 0)
                                         : nullptr;
            reportNonlinearFailure(&time, &k, info, &n, &mode, &tolerance, x, residual, residualCounts,
                                   jacobianCounts, &QNLmax, names, R, tag, phase, options, adviceGiven);
        }
        // The error flag is raised even when quiet output suppresses the report.
        if (errorFlag != nullptr) *errorFlag = 1;
    } else if ((options & kNonlinearPrintResults) != 0) {
        // A successful solve prints its solution only when results printing is enabled.
        printNonlinearSolution(&k, &n, x, residual, residualCounts, jacobianCounts, &QNLmax, names);
    }
}
