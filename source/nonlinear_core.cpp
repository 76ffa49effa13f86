// The iteration of the nonlinear solver as a resumable state machine: every time it needs a
// residual or a Jacobian it keeps its state in the caller's work arrays, sets the status word
// and returns; the next call resumes from the status word.
//
// Method: Powell's hybrid method (dogleg trust-region steps on a QR factorisation of the
// Jacobian with Broyden rank-one updates), with residual rows scaled by the Jacobian's row sums,
// variables scaled by 1/(|x| + nominal) and column pivoting. On top of it: retries at moved
// points when the Jacobian is singular, absorption of failed evaluations, a bracket with
// bisection for one unknown, and on option a residual scan along the last search direction.
//
// No allocation, no model error: every failure ends as an info value.
#include <float.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "c_locale.h"
#include "diagnostics.h"
#include "messages.h"
#include "nonlinear_solver.h"
#include "runtime_output.h"

namespace {

// Cap for norms and the value that marks a residual as failed: finiteOrLargest maps NaN and
// infinity to it, and unscaleResidual leaves entries at it unchanged.
constexpr double kLargest = DBL_MAX;  // 1.7976931348623157e308
constexpr double kEpsilon = DBL_EPSILON;
// Info value while the iteration goes on; the end tests look only at info 1 to 5, and 0 marks
// refused input.
constexpr int kRunning = 10;

// Saved reals (first 20 elements of the work area).
enum SavedReal {
    kActred,
    kDelta,
    kFnorm,
    kFnorm1,
    kPnorm,
    kPrered,
    kRatio,
    kSum1,
    kSum2,
    // numericJacobian gets &rs[kFdReals] and may use three elements, so kRetryStep starts three
    // positions further on.
    kFdReals,  // three values of the finite-difference column state
    kRetryStep = kFdReals + 3,
    kPerturbation,
    kSavedNorm,
    kNegativePoint,
    kPositivePoint,
};
// kPositivePoint is 16, so the saved reals use elements 0 to 16 of the reserved 20.
static_assert(kPositivePoint < 20, "the saved reals fit in 20 elements");

// Saved integers (first 20 elements of the integer work area).
enum SavedInt {
    kNfev,
    kNjev,
    // 1 until the first step is accepted; judge counts it up on each accepted step, and
    // acceptFactorisation and takeStep treat the first iteration apart.
    kIter,
    // Counts of consecutive failed (ratio below 0.1) and successful trial steps; three failures in
    // a row force a new Jacobian.
    kNcfail,
    kNcsuc,
    // kNslow1 counts steps with relative decrease below 0.001, kNslow2 new-Jacobian steps with
    // decrease below 0.1; they end the solve at 45 and at 10.
    kNslow1,
    kNslow2,
    kFdState,
    // 1 until the Jacobian the caller filled before the first call has been used.
    kFirstJacobian,
    // 1 on the first step after a new Jacobian, so that only that step counts toward kNslow2.
    kJeval,
    // Set when the packed R has a zero diagonal entry; a singular update sends the iteration back
    // to a new Jacobian.
    kSingular,
    kFdInts,  // column and direction of the finite differences
    // 0 with no retry, 1..n while variable retry-1 is moved for a singular Jacobian, -1 once
    // moving is given up, which switches newJacobian to finite differences.
    kRetryIndex = kFdInts + 2,
    // Bits from the bracket constants below; reset to 0 at each new solve.
    kBracket,
};
static_assert(kBracket < 20, "the saved integers fit in 20 elements");

// Bracket bits for one unknown.
constexpr int kHaveNegative = 0x1;
constexpr int kHavePositive = 0x2;
// Set by takeStep when it replaces the dogleg step by bisection, cleared when judge looks at that
// step.
constexpr int kBisected = 0x4;
// Set by processJacobian from the sign of the first non-zero slope; a later slope of the other
// sign without a full bracket starts the search for a sign change.
constexpr int kSlopeKnown = 0x8;
constexpr int kSlopePositive = 0x10;
// Set after a step to a bracket end, so the next bisection goes to the midpoint again.
constexpr int kBisectedToEnd = 0x40;
constexpr int kCompleteBracket = kHaveNegative | kHavePositive;

// Relative perturbation of the first retry round; the rounds go 1e-5, -1e-5, 1e-4, -1e-4, 1e-3,
// -1e-3, 2e-3, -2e-3, then doubling, and end when |step| exceeds kRetryStepLimit (0.256 after
// 0.128).
constexpr double kFirstRetryStep = 1e-5;
constexpr double kRetryStepLimit = 0.2;
// pointFailed moves each x_j by (|x_j| + nominal_j) times this, e.g. x = 2 with nominal 1 moves by
// 3e-8.
constexpr double kModifyValues = 1e-8;
// Smallest search step per variable, relative to its nominal value.
constexpr double kMinimumSearchStep = 1e-10;
// The sign-change search gives up once a step exceeds nominal times this.
constexpr double kSearchGiveUp = 1e30;
// Each new search point flips side and grows by 1.2: p, -1.2p, 1.44p, and so on.
constexpr double kSearchGrowth = -1.2;
// The same for the residual scan, with 1.1.
constexpr double kScanGrowth = -1.1;
// Absolute bracket width below which bisection alternates between the midpoint and the bracket end
// nearest the dogleg candidate.
constexpr double kBracketWidth = 1e-13;

// Log texts of the solver's diagnostics.
constexpr char kComputeNumericJacobian[] = "Compute numeric Jacobian";
constexpr char kCannotEvaluateNumericJacobian[] = "Cannot evaluate numeric Jacobian";
constexpr char kErrorForNumericJacobian[] = "Error for numeric Jacobian";
constexpr char kRowScaleFormat[] = "Residual scale row %d, J_sum=%g";
constexpr char kZeroRowFormat[] = "Row %d of Jacobian is zero";
constexpr char kSingularJacobian[] = "Singular Jacobian matrix";
constexpr char kConditionEstimate[] = "Condition estimate of Jacobian matrix";
constexpr char kRetryStartFormat[] = "Jacobian is singular. Trying up to %d different points for Jacobian computation.";
constexpr char kRetryAgainFormat[] =
    "Jacobian is still singular. Trying another %d points for Jacobian computation.";
constexpr char kUsingNumericJacobian[] = "Using Numeric Jacobian";
constexpr char kLargerError[] = "Have found non-singular matrix, but larger error";
constexpr char kUsingBisection[] = "Using bisection";
constexpr char kHandledError[] = "Handled error by setting error to max";
constexpr char kScaledResidual[] = "Scaled residual";
constexpr char kOldResidual[] = "Old Residual";
constexpr char kPredictedDecrease[] = "Predicted relative decrease";
constexpr char kActualDecrease[] = "Actual relative decrease";
constexpr char kFailedToEvaluate[] = "Failed to evaluate";
constexpr char kPrecisionLimit[] = "Cannot reach precision since step bound is";
constexpr char kSlowJacobians[] = "Too many Jacobian evaluations due to slow iterations";
constexpr char kSlowIterations[] = "Too many slow iterations with no progress";
constexpr char kModifyValuesText[] = "Trying to modify values.";
constexpr char kLineSearch[] = "Line search to find interval with sign change";
constexpr char kIntervalFailed[] = "Had interval with sign-change and still failed";
constexpr char kIntervalFormat[] = "Interval: [%g %g]";
constexpr char kSearchDirection[] = "Search direction ";
// Sent line by line before the scan table; the rows come from printScanRow, the last one closed
// with "}};" and followed by kScanPlot.
constexpr const char* kScanHeader[] = {
    "To investigate the properties of the function, you can plot the ",
    "function in the search direction by pasting the following ",
    "commands in the Quarvo command window:",
    "  Amat={<...>};",
    "  plotArray(Amat[:,1],Amat[:,2],-1);",
    "The columns in Amat below are: {Line-search-alpha,scaled-residua-norm, residual[1] (unscaled), residual[2] "
    "(unscaled), ...}",
    "The search is done from the starting point in both direction along the search-direction, the "
    "line-search-alpha is 0 at the starting point.",
    "If the graph has discontinuities, local minima above zero,",
    " and/or knees that indicates the cause of the problem.",
    "",
    "Amat={",
};
constexpr char kScanPlot[] = "plotArray(Amat[:,1],Amat[:,2],-1);";
// One log line; longer texts are cut by SnprintfC.
constexpr size_t kLineSize = 512;

// Where a resumption goes next.
enum class Step {
    start,
    newJacobian,
    finiteDifferences,
    continueFiniteDifferences,
    processJacobian,
    acceptFactorisation,
    takeStep,
    failedTrial,
    trialEvaluated,
    judge,
    betweenEvaluated,
    betweenFailed,
    pointFailed,
    finish,
    finishNow,
    scanStart,
    scanEvaluated,
    scanNext,
    searchStart,
    searchEvaluated,
    searchContinue,
    returnToCaller,
};

// NaN fails the comparison too, so a NaN or infinite norm becomes kLargest and the step tests
// treat it as a failed evaluation.
double finiteOrLargest(double norm) { return norm <= kLargest ? norm : kLargest; }

// One solve's view of the caller's arrays.
struct Solve {
    // Protocol word: 0 done; 1 residual at x; 2 Jacobian at x; 3 residual for a finite difference;
    // 4 and 11 to 19 residual at a trial point; 5 scan point; 6 search point; 88 point between
    // retry points; 32 after finite differences into the alternative arrays. A failed evaluation
    // comes back as the request plus 100 (101 to 106, 188); negative values start a solve.
    int* status;
    // 1 or 2; mode 2 uses finite differences except for a first Jacobian the caller supplied.
    int mode;
    int n;
    double* x;
    double* residual;
    double* jacobian;
    // Leading dimension of the column-major Jacobian; at least n.
    int ld;
    // When all three are set, finite differences go into these with altRows rows and the caller
    // gets status 32.
    double* altJacobian;
    double* altResidual;
    int altRows;
    // A solve stopping with info 2 to 5 still counts as converged (info 1) when step and residual
    // norm are both within this.
    double looseTol;
    // Step norm and scaled residual norm both within this, or a residual norm of exactly zero, end
    // the solve with info 1.
    double strictTol;
    int maxfev;
    // Band widths: a finite-difference Jacobian is counted as min(n, lower + upper + 1)
    // evaluations, e.g. 3 for n = 10 with lower = upper = 1.
    int lower;
    int upper;
    const double* nominal;
    // Variable scaling 1/(|x_j| + nominal_j), first set on the first factorisation.
    double* diag;
    // Row scaling 1/(row sum + 1) from processJacobian; the residual stays scaled from there until
    // finishNow.
    double* rowScale;
    // Initial trust-region radius, also for warm starts.
    double factor;
    int* info;
    int* nfev;
    int* njev;
    // Packed upper-triangular R, row by row; lr must hold n(n+1)/2, e.g. 6 for n = 3.
    double* R;
    int lr;
    // Q^T times the scaled residual.
    double* qtf;
    // The step; right after a factorisation it holds the diagonal of R.
    double* p;
    // While the caller evaluates a trial, scan or search point, scratch keeps the accepted x and
    // trialF its residual.
    double* trialX;
    double* scratch;
    double* trialF;
    int firstJacobianFromCaller;
    // The caller's savedReals and savedInts.
    double* rs;
    int* is;
    const char* const* names;
    // Column permutation of the pivoted factorisation.
    int* perm;
    int options;
    // Nonzero asks doglegStep for the full Newton step while kNslow1 is at most 4.
    int fullNewton;

    bool debug() const { return (options & kNonlinearDebug) != 0; }
    // Both flags are needed; debug alone gives only the failure messages.
    bool verbose() const { return (options & (kNonlinearDebug | kNonlinearPrintIterations)) ==
                                  (kNonlinearDebug | kNonlinearPrintIterations); }
    bool useAltArrays() const { return altJacobian != nullptr && altResidual != nullptr && altRows > 0; }
    double nominalOf(int j) const { return nominal != nullptr ? nominal[j] : 1.0; }
    // The long product keeps j*ld from overflowing int.
    double& rowOfJ(int i, int j) { return jacobian[i + static_cast<long>(j) * ld]; }

    void scaleResidual() {
        for (int i = 0; i < n; ++i) residual[i] *= rowScale[i];
    }
    // The caller's values again; a residual set to the largest double stays so.
    void unscaleResidual() {
        for (int i = 0; i < n; ++i)
            if (fabs(residual[i]) < kLargest) residual[i] /= rowScale[i];
    }
    // Only for one unknown; a zero residual records nothing, and a later point of the same sign
    // replaces the earlier one.
    void recordBracket(double point, double value) {
        if (n != 1) return;
        if (value < 0.0) {
            rs[kNegativePoint] = point;
            is[kBracket] |= kHaveNegative;
        } else if (value > 0.0) {
            rs[kPositivePoint] = point;
            is[kBracket] |= kHavePositive;
        }
    }
    bool bracketComplete() const { return n == 1 && (is[kBracket] & kCompleteBracket) == kCompleteBracket; }
    double bracketLow() const { return fmin(rs[kNegativePoint], rs[kPositivePoint]); }
    double bracketHigh() const { return fmax(rs[kNegativePoint], rs[kPositivePoint]); }

    void logValue(const char* title, double value) const { LogMessageValue(title, value); }
    void logFormatted(const char* format, int value) const;

    bool inputValid() const;
    Step start();
    Step dispatch();
    Step newJacobian();
    Step finiteDifferences(bool resume);
    Step processJacobian();
    Step acceptFactorisation();
    Step takeStep();
    Step failedTrial();
    Step trialEvaluated();
    Step judge();
    Step betweenEvaluated(bool failed);
    Step pointFailed();
    Step finish();
    Step finishNow();
    Step scanStart();
    Step scanEvaluated();
    Step scanNext();
    Step searchStart();
    Step searchEvaluated();
    Step searchContinue();
    void printScanRow(double alpha, double norm, const double* values, const double* scales, bool last);
};

// Formats one integer into a 512-byte line; longer text is cut.
void Solve::logFormatted(const char* format, int value) const {
    char line[kLineSize];
    SnprintfC(line, sizeof(line), format, value);
    LogMessage(line);
}

// Any failing rule refuses the solve with info 0; NaN tolerance or factor fails through the
// negated comparisons, and lr is compared in long long so that n(n+1)/2 cannot overflow.
bool Solve::inputValid() const {
    if ((mode != 1 && mode != 2) || n <= 0 || !(looseTol >= 0.0) || maxfev <= 0 || lower < 0 || upper < 0 ||
        !(factor > 0.0) || ld < n || lr < static_cast<long long>(n) * (n + 1) / 2)
        return false;
    if (x == nullptr || residual == nullptr || jacobian == nullptr || diag == nullptr || rowScale == nullptr ||
        R == nullptr || qtf == nullptr || p == nullptr || trialX == nullptr || scratch == nullptr ||
        trialF == nullptr || rs == nullptr || is == nullptr || perm == nullptr || nfev == nullptr || njev == nullptr)
        return false;
    // Each nominal must be positive and finite, since |x| + nominal is a divisor in the scaling.
    if (nominal != nullptr)
        for (int j = 0; j < n; ++j)
            if (!(nominal[j] > 0.0) || !isfinite(nominal[j])) return false;
    return true;
}

// A0: checks the input and starts the iteration.
Step Solve::start() {
    // Reached for a fresh solve and for a positive status dispatch does not know.
    if (!inputValid()) {
        *info = 0;
        *status = 0;
        return Step::returnToCaller;
    }
    *info = kRunning;
    is[kIter] = 1;
    is[kNcfail] = is[kNcsuc] = is[kNslow1] = is[kNslow2] = 0;
    is[kFirstJacobian] = 1;
    // Status -40..-10 means the caller already gave the residual at x: it is counted and the solve
    // goes to the Jacobian; otherwise the residual is requested first.
    if (*status >= -40 && *status <= -10) {
        ++*nfev;
        return Step::newJacobian;
    }
    *status = 1;
    return Step::returnToCaller;
}

// B: what the evaluation the caller just made is for.
Step Solve::dispatch() {
    // Resumes from the request the caller answered; 100 more than a request means that evaluation
    // failed.
    switch (*status) {
        case 1:
            ++*nfev;
            return Step::newJacobian;
        case 2:
            ++*njev;
            return Step::processJacobian;
        case 3:
            return Step::continueFiniteDifferences;
        case 4:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
            return Step::trialEvaluated;
        case 5:
            return Step::scanEvaluated;
        case 6:
            return Step::searchEvaluated;
        // Finite differences in the alternative arrays are counted at their band cost.
        case 32:
            *nfev += n < lower + upper + 1 ? n : lower + upper + 1;
            return Step::processJacobian;
        case 88:
            return Step::betweenEvaluated;
        case 101:
            return Step::pointFailed;
        // A failed Jacobian evaluation falls back to finite differences.
        case 102:
            *status = 2;
            return Step::finiteDifferences;
        // A failed finite-difference evaluation resumes numericJacobian with state 2.
        case 103:
            *status = 3;
            is[kFdState] = 2;
            if (verbose()) LogMessage(kErrorForNumericJacobian);
            return Step::continueFiniteDifferences;
        case 104:
            return Step::failedTrial;
        case 105:
            // The scan point could not be evaluated: back to the accepted point, and stop.
            *status = 5;
            for (int j = 0; j < n; ++j) x[j] = scratch[j];
            for (int i = 0; i < n; ++i) residual[i] = trialF[i];
            return Step::finishNow;
        case 106:
            return Step::searchContinue;
        // A failed between point counts as an evaluation with the largest norm, so
        // betweenEvaluated treats it as worse than the saved norm.
        case 188:
            *status = 88;
            ++*nfev;
            rs[kFnorm] = kLargest;
            return Step::betweenFailed;
        // Unknown values restart the solve.
        default:
            return Step::start;
    }
}

// C: a new Jacobian at x (the residual at x is the caller's, unscaled).
Step Solve::newJacobian() {
    // Uses the caller's unscaled residual; only its sign matters here.
    recordBracket(x[0], residual[0]);
    is[kJeval] = 1;
    // -20 becomes 2 (ordinary steps); -21..-29 become 11..19 and -30 becomes 20. E.g. -25 gives
    // 15: trial points are evaluated at 14, 13, 12, 11, and at 10 the last step is taken
    // unevaluated with info 1, unless the iteration leaves that path earlier.
    if (*status >= -30 && *status <= -20) {
        // Warm start: the previous solve's Q (in the Jacobian array), R and scaling.
        scaleResidual();
        rs[kFnorm] = finiteOrLargest(safeNorm2(n, residual));
        // Q^T f from the Q that acceptFactorisation formed in the Jacobian array.
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int i = 0; i < n; ++i) sum += rowOfJ(i, j) * residual[i];
            qtf[j] = sum;
        }
        for (int j = 0; j < n; ++j) scratch[j] = diag[j] * x[j];
        rs[kDelta] = factor;
        *status = *status == -20 ? 2 : -10 - *status;
        return Step::takeStep;
    }
    // Only on the first pass: the caller's Jacobian is used as given, in either mode.
    const bool firstFromCaller = firstJacobianFromCaller != 0 && is[kFirstJacobian] != 0;
    if ((mode == 2 || is[kRetryIndex] == -1) && !firstFromCaller) return Step::finiteDifferences;
    if (firstFromCaller) {
        // The caller filled the array before the first call; the status stays as it is.
        is[kFirstJacobian] = 0;
        return Step::processJacobian;
    }
    // -11: the caller gave the Jacobian along with the residual.
    if (*status == -11 || *status == -20) {
        *status = 2;
        ++*njev;
        return Step::processJacobian;
    }
    // -12..-19 become 11..18: -12 gives 11, so takeStep counts down to 10 at once and the first
    // step is taken unevaluated; -13 gives one evaluated step first.
    if (*status >= -19 && *status <= -12) {
        *status = -1 - *status;
        ++*njev;
        return Step::processJacobian;
    }
    *status = 2;
    return Step::returnToCaller;
}

// C4 and the status-3 resumption: the finite-difference Jacobian, one evaluation at a time.
Step Solve::finiteDifferences(bool resume) {
    // A fresh pass resets the finite-difference state; a resumption keeps it.
    if (!resume) {
        is[kFdState] = 0;
        if (verbose()) LogMessage(kComputeNumericJacobian);
    }
    const bool alt = useAltArrays();
    const int outcome = numericJacobian(&is[kFdState], n, alt ? altRows : n, x, alt ? altResidual : residual, nullptr,
                                        alt ? altJacobian : jacobian, alt ? altRows : ld, lower, upper, nominal,
                                        alt ? p : trialF,
                                        scratch, &rs[kFdReals], &is[kFdInts], is[kNslow2] > 5, debug() ? 1 : 0, names,
                                        mode == 1 ? 1 : 0);
    // Outcome 1: one more residual is needed (status 3); 2: the Jacobian cannot be formed;
    // anything else: it is complete.
    if (outcome == 1) {
        *status = 3;
        return Step::returnToCaller;
    }
    if (outcome == 2) {
        if (debug()) LogMessage(kCannotEvaluateNumericJacobian);
        *info = 4;
        // Scaling here balances the unscaling in finishNow, so the caller gets its residual back
        // unchanged.
        scaleResidual();  // the finish gives the caller's values back
        return Step::finish;
    }
    // The alternative arrays go back to the caller with status 32 before processing.
    if (alt) {
        *status = 32;
        return Step::returnToCaller;
    }
    *nfev += n < lower + upper + 1 ? n : lower + upper + 1;
    return Step::processJacobian;
}

// D: scales and factorises a new Jacobian; singular factorisations lead to retries.
Step Solve::processJacobian() {
    char line[kLineSize];
    int& bracket = is[kBracket];
    // One unknown: the first non-zero slope is remembered; e.g. a first slope of +2 and a later
    // one of -3 without a full bracket start the sign-change search, with the residual still
    // unscaled.
    if (n == 1) {
        const double slope = jacobian[0];
        if ((bracket & kSlopeKnown) == 0) {
            if (slope > 0.0) bracket |= kSlopeKnown | kSlopePositive;
            else if (slope < 0.0) bracket |= kSlopeKnown;
        } else if ((bracket & kCompleteBracket) != kCompleteBracket && slope != 0.0 &&
                   (slope > 0.0) != ((bracket & kSlopePositive) != 0)) {
            return Step::searchStart;
        }
    }

    // Row scaling by the row sums of |J| weighted with |x| + nominal.
    int zeroRows = 0;
    // Each term is weighted by |x_j| + nominal_j; a row [2, 0] with x_0 = 1 and nominal 1 gives 4
    // and a row scale of 0.2. The +1 keeps a zero row at scale 1.
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum += (fabs(x[j]) + nominalOf(j)) * fabs(rowOfJ(i, j));
        if (verbose()) {
            SnprintfC(line, sizeof(line), kRowScaleFormat, i + 1, sum);
            LogMessage(line);
        } else if (debug() && sum == 0.0) {
            logFormatted(kZeroRowFormat, i + 1);
        }
        // Counts zero rows whose residual is zero too; one zero row with a non-zero residual sets
        // n+1, which no pivot count reaches, so the retries below then run.
        if (sum == 0.0 && zeroRows <= n) zeroRows = residual[i] == 0.0 ? zeroRows + 1 : n + 1;
        rowScale[i] = 1.0 / (sum + 1.0);
        for (int j = 0; j < n; ++j) rowOfJ(i, j) *= rowScale[i];
    }
    scaleResidual();
    rs[kFnorm] = finiteOrLargest(safeNorm2(n, residual));

    // Pivoted QR in place: the following steps read the reflectors from the Jacobian array, the
    // diagonal of R from p and the pivoting from perm.
    explainSingularSystem(n, n, jacobian, ld, 1, perm, n, p, trialX, scratch, names, x, options);

    int zeroPivots = 0;
    // Pivots are checked only with a non-negative status; a first Jacobian kept with a negative
    // status is never retried.
    if (*status >= 0) {
        double largest = 0.0;
        double smallest = kLargest;
        for (int j = 0; j < n; ++j) {
            if (p[j] == 0.0) ++zeroPivots;
            largest = fmax(largest, fabs(p[j]));
            smallest = fmin(smallest, fabs(p[j]));
        }
        if (verbose()) {
            if (zeroPivots > 0) LogMessage(kSingularJacobian);
            else logValue(kConditionEstimate, largest / smallest);
        } else if (debug() && zeroPivots > 0) {
            LogMessage(kSingularJacobian);
        }
    }

    int& retry = is[kRetryIndex];
    double& step = rs[kRetryStep];
    double& perturbation = rs[kPerturbation];
    // Retry only when the singularity is not explained by satisfied zero rows, the residual is not
    // zero, retries are not given up and no full bracket exists. Each retry moves one variable by
    // max(1, |x|)·step, e.g. x = 50 and step 1e-5 give 5e-4, and asks for the residual there.
    if (zeroPivots > 0 && rs[kFnorm] != 0.0 && zeroPivots != zeroRows && retry != -1 && !bracketComplete()) {
        // Move one variable at a time and try again.
        if (retry > 0) {
            x[retry - 1] -= perturbation;
        } else {
            step = kFirstRetryStep;
            rs[kSavedNorm] = rs[kFnorm];
            if ((options & kNonlinearPrintResults) != 0) logFormatted(kRetryStartFormat, n);
        }
        ++retry;
        // After all n variables the next round flips the sign and, from the negative side, grows
        // the step (see kFirstRetryStep).
        if (retry > n) {
            retry = 1;
            if (step > 0.0) step = -step;
            else step = fabs(step) < 1.5e-4 ? -10.0 * step : -2.0 * step;
            if ((options & kNonlinearPrintResults) != 0) logFormatted(kRetryAgainFormat, n);
            if (fabs(step) > kRetryStepLimit) {
                retry = -1;
                if (mode != 2 && debug()) LogMessage(kUsingNumericJacobian);
            }
        }
        if (retry >= 1) {
            perturbation = fmax(1.0, fabs(x[retry - 1])) * step;
            x[retry - 1] += perturbation;
        }
        *status = 1;
        return Step::returnToCaller;
    }
    // The retry point gives a non-singular Jacobian but a larger residual than the start: the
    // moved variable goes back half its perturbation, e.g. 5e-4 out becomes 2.5e-4 out, and the
    // residual there decides (status 88).
    if (retry >= 1 && rs[kFnorm] > rs[kSavedNorm]) {
        // Non-singular here, but worse: go back half way.
        perturbation *= 0.5;
        x[retry - 1] -= perturbation;
        *status = 88;
        if (debug()) LogMessage(kLargerError);
        return Step::returnToCaller;
    }
    return Step::acceptFactorisation;
}

// D7-D11: the factorisation is used: Q^T f, R packed, Q formed, scaling updated.
Step Solve::acceptFactorisation() {
    // The next singular Jacobian starts a fresh round of retries.
    is[kRetryIndex] = 0;
    // On the first iteration the variable scaling and the trust radius are set from x and factor.
    if (is[kIter] == 1) {
        for (int j = 0; j < n; ++j) diag[j] = 1.0 / (fabs(x[j]) + nominalOf(j));
        rs[kDelta] = factor;
    }
    // Q^T f from the Householder vectors below the diagonal; a zero diagonal entry marks an empty
    // reflector and is skipped.
    for (int i = 0; i < n; ++i) qtf[i] = residual[i];
    for (int j = 0; j < n; ++j) {
        if (rowOfJ(j, j) == 0.0) continue;
        double sum = 0.0;
        for (int i = j; i < n; ++i) sum += rowOfJ(i, j) * qtf[i];
        const double temp = -sum / rowOfJ(j, j);
        for (int i = j; i < n; ++i) qtf[i] += rowOfJ(i, j) * temp;
    }
    is[kSingular] = 0;
    // Row j holds the diagonal from p, then the rest of the row from the upper triangle; for n = 3
    // the order is r00, r01, r02, r11, r12, r22.
    long l = 0;
    for (int j = 0; j < n; ++j) {
        R[l++] = p[j];
        if (p[j] == 0.0) is[kSingular] = 1;
        for (int i = j + 1; i < n; ++i) R[l++] = rowOfJ(j, i);
    }
    // Forms Q explicitly in the Jacobian array, where the Broyden updates and a warm start of the
    // next solve use it.
    accumulateOrthogonalFactor(n, n, jacobian, ld, scratch);
    // The scaling follows x, but after six or more slow new-Jacobian steps it can only shrink.
    for (int j = 0; j < n; ++j) {
        const double scale = 1.0 / (fabs(x[j]) + nominalOf(j));
        diag[j] = is[kNslow2] < 6 ? scale : fmin(diag[j], scale);
    }
    return Step::takeStep;
}

// E: the dogleg step from the current factorisation; the caller evaluates at the trial point.
Step Solve::takeStep() {
    const int takeNewton = fullNewton != 0 && is[kNslow1] <= 4 ? 1 : 0;
    // doglegStep leaves the negative of the step in p, so x - p is the dogleg candidate.
    doglegStep(n, R, lr, diag, qtf, rs[kDelta], p, trialX, scratch, perm, takeNewton);
    bool bisected = false;
    // One unknown with a full bracket: a candidate outside it is replaced by bisection.
    if (bracketComplete()) {
        const double lo = bracketLow();
        const double hi = bracketHigh();
        const double candidate = x[0] - p[0];
        if (!(candidate >= lo && candidate <= hi)) {
            if (verbose()) LogMessage(kUsingBisection);
            int& bracket = is[kBracket];
            // Normally the midpoint; below kBracketWidth the step goes to the end nearest the
            // candidate (a candidate below lo gives lo), and the next time to the midpoint again.
            if (hi - lo >= kBracketWidth || (bracket & kBisectedToEnd) != 0) {
                trialX[0] = 0.5 * (lo + hi);
                bracket &= ~kBisectedToEnd;
            } else {
                trialX[0] = lo <= candidate ? hi : lo;
                bracket |= kBisectedToEnd;
            }
            p[0] = trialX[0] - x[0];
            scratch[0] = p[0] * diag[0];
            bracket |= kBisected;
            bisected = true;
        }
    }
    if (!bisected) {
        for (int j = 0; j < n; ++j) {
            p[j] = -p[j];
            trialX[j] = x[j] + p[j];
            scratch[j] = diag[j] * p[j];
        }
    }
    // Scaled step norm; on the first iteration it caps the trust radius.
    rs[kPnorm] = finiteOrLargest(safeNorm2(n, scratch));
    if (is[kIter] == 1) rs[kDelta] = fmin(rs[kDelta], rs[kPnorm]);
    // The accepted x and its scaled residual wait in scratch and trialF while x holds the trial
    // point for the caller.
    for (int j = 0; j < n; ++j) {
        scratch[j] = x[j];
        x[j] = trialX[j];
        trialF[j] = residual[j];
    }
    // A fixed-step warm start counts down toward 10.
    if (*status >= 10 && *status <= 19) {
        --*status;
        if (*status == 10) {
            // Fixed-step start: the last step is taken without evaluation.
            *info = 1;
            return Step::finishNow;
        }
        return Step::returnToCaller;
    }
    *status = 4;
    return Step::returnToCaller;
}

// E1: the trial point could not be evaluated; the step counts as failed.
Step Solve::failedTrial() {
    *status = 4;
    for (int j = 0; j < n; ++j) {
        trialX[j] = x[j];
        x[j] = scratch[j];
        residual[j] = trialF[j];
    }
    if (verbose()) LogMessage(kHandledError);
    rs[kFnorm1] = kLargest;
    ++*nfev;
    return Step::judge;
}

// E2: the trial point was evaluated.
Step Solve::trialEvaluated() {
    // Restores x and the accepted scaled residual, and keeps the trial residual, scaled with the
    // current row scale, in trialF.
    recordBracket(x[0], residual[0]);
    for (int j = 0; j < n; ++j) {
        trialX[j] = x[j];
        x[j] = scratch[j];
        const double scaled = rowScale[j] * residual[j];
        residual[j] = trialF[j];
        trialF[j] = scaled;
    }
    ++*nfev;
    const double norm = safeNorm2(n, trialF);
    if (verbose()) logValue(kScaledResidual, norm);
    rs[kFnorm1] = finiteOrLargest(norm);
    return Step::judge;
}

// F: judges the step, updates the step bound, accepts or rejects, tests for the end, and
// updates the factorisation for the next step.
Step Solve::judge() {
    double& actred = rs[kActred];
    double& delta = rs[kDelta];
    double& fnorm = rs[kFnorm];
    double& fnorm1 = rs[kFnorm1];
    double& pnorm = rs[kPnorm];
    double& prered = rs[kPrered];
    double& ratio = rs[kRatio];
    int& bracket = is[kBracket];

    bool acceptAtOnce = false;
    // After a bisection step inside a full bracket, the step norm is capped by the bracket width,
    // and a trial no better than the current point is accepted at once when it lies outside the
    // bracket as it now stands.
    if (n == 1 && (bracket & (kCompleteBracket | kBisected)) == (kCompleteBracket | kBisected)) {
        bracket &= ~kBisected;
        if (fnorm <= fnorm1 && fnorm1 < kLargest) {
            const double lo = bracketLow();
            const double hi = bracketHigh();
            pnorm = fmin(pnorm, (hi - lo) * diag[0]);
            acceptAtOnce = trialX[0] < lo || trialX[0] > hi;
        }
    }

    if (!acceptAtOnce) {
        actred = -1.0;
        // Relative decrease of the squared scaled norm, -1 when none; fnorm 2 and fnorm1 1 give
        // 0.75.
        if (fnorm1 < fnorm) actred = 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm);
        long l = 0;
        // scratch gets R·p (permuted) + Q^T f, the linear model's residual at the trial point;
        // prered is its relative decrease, and ratio is 0 when no decrease is predicted.
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int j = i; j < n; ++j) sum += R[l++] * p[perm[j]];
            scratch[i] = sum + qtf[i];
        }
        const double temp = safeNorm2(n, scratch);
        prered = temp < fnorm ? 1.0 - (temp / fnorm) * (temp / fnorm) : 0.0;
        ratio = prered > 0.0 ? actred / prered : 0.0;
        if (verbose() && prered >= 0.0) {
            logValue(kOldResidual, fnorm);
            logValue(kPredictedDecrease, 1.0 - sqrt(1.0 - prered));
            if (fnorm1 == kLargest) LogMessage(kFailedToEvaluate);
            else logValue(kActualDecrease, 1.0 - fnorm1 / fnorm);
        }

        // A poor step halves the radius (cuts it to 1% on the first iteration when the trial norm
        // is above 1e30); a good step or two successes in a row give at least twice the step norm,
        // and a ratio within 0.1 of 1 sets it to exactly that.
        if (ratio < 0.1) {
            ++is[kNcfail];
            is[kNcsuc] = 0;
            delta *= is[kIter] == 1 && fnorm1 > 1e30 ? 0.01 : 0.5;
        } else {
            ++is[kNcsuc];
            is[kNcfail] = 0;
            if (ratio >= 0.5 || is[kNcsuc] > 1) delta = fmax(delta, 2.0 * pnorm);
            if (fabs(ratio - 1.0) <= 0.1) delta = 2.0 * pnorm;
        }
    }

    // Accepted when the actual decrease is at least 1e-4 of the predicted one; the trial residual
    // in trialF is already scaled.
    if (acceptAtOnce || ratio >= 1e-4) {
        for (int j = 0; j < n; ++j) {
            x[j] = trialX[j];
            trialX[j] = diag[j] * x[j];
            residual[j] = trialF[j];
        }
        fnorm = fnorm1;
        ++is[kIter];
        *info = kRunning;
    }

    // kNslow1 restarts on a decrease of 0.001, kNslow2 on 0.1, and kNslow2 grows only on the first
    // step after a new Jacobian.
    ++is[kNslow1];
    if (actred >= 0.001) is[kNslow1] = 0;
    if (is[kJeval] != 0) ++is[kNslow2];
    if (actred >= 0.1) is[kNslow2] = 0;

    if ((pnorm <= strictTol && fnorm <= strictTol) || fnorm == 0.0) *info = 1;
    if (*info == 1) return Step::finish;

    // Later tests override earlier ones: with maxfev reached and kNslow1 at 45 the info is 5. Info
    // 3 comes once the bound 0.1·max(0.1·delta, pnorm) reaches machine epsilon.
    if (*nfev >= maxfev) *info = 2;
    const double bound = 0.1 * fmax(0.1 * delta, pnorm);
    if (bound <= kEpsilon) {
        *info = 3;
        if (debug()) logValue(kPrecisionLimit, bound);
    }
    if (is[kNslow2] == 10) {
        *info = 4;
        if (debug()) LogMessage(kSlowJacobians);
    }
    if (is[kNslow1] == 45) {
        *info = 5;
        if (debug()) LogMessage(kSlowIterations);
    }
    if (*info >= 2 && *info <= 5 && pnorm <= looseTol && fnorm <= looseTol) *info = 1;
    if (*info >= 1 && *info <= 5) return Step::finish;

    // Three failed steps in a row ask for a fresh Jacobian with the caller's unscaled residual;
    // with several unknowns a non-zero kBracket (set at entry for status -40..-31) ends the solve
    // with info 4 instead.
    if (is[kNcfail] == 3) {
        if (n > 1 && bracket != 0) {
            *info = 4;
            return Step::finish;
        }
        unscaleResidual();
        return Step::newJacobian;
    }

    // Updated unless the trial residual reached ten times the current one, the residual is near
    // zero or the step is zero.
    if ((actred > -1.0 || fnorm1 < 10.0 * fnorm) && fnorm > 5e-12 && pnorm > 0.0) {
        // Broyden rank-one update of R, Q and Q^T f.
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int i = 0; i < n; ++i) sum += rowOfJ(i, j) * trialF[i];
            trialX[j] = (sum - scratch[j]) / pnorm;
            p[j] = diag[j] * ((diag[j] * p[j]) / pnorm);
            if (ratio >= 1e-4) qtf[j] = sum;
        }
        updatePackedFactor(n, n, R, lr, p, trialX, scratch, &is[kSingular], perm);
        // One unknown without a full bracket after five slow steps: search for a sign change, on
        // the unscaled residual.
        if (n == 1 && (bracket & kCompleteBracket) != kCompleteBracket && is[kNslow1] >= 5) {
            residual[0] /= rowScale[0];
            return Step::searchStart;
        }
        if (is[kSingular] != 0) {
            unscaleResidual();
            return Step::newJacobian;
        }
        // The rotations of the R update, applied to Q and to Q^T f.
        applyGivensRotations(n, n, jacobian, ld, trialX, scratch);
        applyGivensRotations(1, n, qtf, 1, trialX, scratch);
    }
    // The next step reuses this factorisation, so it no longer counts as a new-Jacobian step.
    is[kJeval] = 0;
    return Step::takeStep;
}

// F6: a point between the unperturbed and the perturbed point of a singular-Jacobian retry
// was evaluated (or failed).
Step Solve::betweenEvaluated(bool failed) {
    if (!failed) {
        ++*nfev;
        scaleResidual();
        rs[kFnorm] = finiteOrLargest(safeNorm2(n, residual));
    }
    // Better than at the unperturbed point: the factorisation from the retry point is used with
    // this residual.
    if (rs[kFnorm] < rs[kSavedNorm]) return Step::acceptFactorisation;
    int& retry = is[kRetryIndex];
    double& perturbation = rs[kPerturbation];
    // Otherwise bisect again: an equal norm moves further out, a larger one back, until the
    // perturbation falls below 1e-14 of max(1, x_k).
    if (retry >= 1 && retry <= n) {
        double& xk = x[retry - 1];
        if (fabs(perturbation) >= fmax(1.0, xk) * 1e-14) {
            perturbation *= 0.5;
            if (rs[kFnorm] == rs[kSavedNorm]) xk += perturbation;
            else xk -= perturbation;
            *status = 88;
            return Step::returnToCaller;
        }
    }
    // Giving up makes newJacobian use finite differences at this point.
    retry = -1;
    unscaleResidual();
    return Step::newJacobian;
}

// F9: the evaluation at a new or moved point failed.
Step Solve::pointFailed() {
    *status = 1;
    rs[kFnorm] = kLargest;
    ++*nfev;
    int& retry = is[kRetryIndex];
    // First failure: nudge every variable by kModifyValues and ask again, with retry -1 recording
    // it; a second failure ends with info 5 and all residuals at kLargest. During a
    // singular-Jacobian retry the solve goes on to newJacobian instead.
    if (retry == 0) {
        if (verbose()) LogMessage(kModifyValuesText);
        for (int j = 0; j < n; ++j) x[j] += (fabs(x[j]) + nominalOf(j)) * kModifyValues;
        retry = -1;
        return Step::returnToCaller;
    }
    if (retry == -1) {
        for (int i = 0; i < n; ++i) residual[i] = kLargest;
        *info = 5;
        return Step::finish;
    }
    return Step::newJacobian;
}

// G: the end of a solve; after a failure with option 0x100 first the residual scan.
Step Solve::finish() {
    // A failed solve with the debug option first runs the residual scan.
    if (debug() && *info != 1) return Step::scanStart;
    return Step::finishNow;
}

Step Solve::finishNow() {
    // Every way out passes here: the caller gets its unscaled residual and status 0.
    unscaleResidual();
    *status = 0;
    return Step::returnToCaller;
}

// One row of the scan table: "{ alpha, norm" and the unscaled residual, the line sent after
// the 3rd, 8th, 13th ... residual element.
void Solve::printScanRow(double alpha, double norm, const double* values, const double* scales, bool last) {
    char line[kLineSize];
    size_t used = 0;
    line[0] = '\0';
    // Stops appending once the line is full; a formatting error counts as full.
    auto appendValue = [&](bool first, double value) {
        if (used + 1 >= sizeof(line)) return;
        const int written = SnprintfC(line + used, sizeof(line) - used, first ? "{ %.16g" : ", %.16g", value);
        used = written < 0 ? sizeof(line) - 1 : used + static_cast<size_t>(written);
    };
    appendValue(true, alpha);
    appendValue(false, norm);
    for (int i = 0; i < n; ++i) {
        appendValue(false, scales != nullptr ? values[i] / scales[i] : values[i]);
        if (i % 5 == 2) {
            LogMessage(line);
            used = 0;
            line[0] = '\0';
        }
    }
    const char* close = last ? "}};" : "},";
    const size_t closeLength = strlen(close);
    // The closing is dropped when it does not fit.
    if (used + closeLength < sizeof(line)) memcpy(line + used, close, closeLength + 1);
    LogMessage(line);
}

// G2: the failure diagnostics and the first row of the scan.
Step Solve::scanStart() {
    char line[kLineSize];
    // The scan begins at a thousandth of the last step.
    for (int j = 0; j < n; ++j) p[j] *= 0.001;
    if (bracketComplete()) {
        LogMessage(kIntervalFailed);
        SnprintfC(line, sizeof(line), kIntervalFormat, rs[kNegativePoint], rs[kPositivePoint]);
        LogMessage(line);
    }
    printVectorLog(kSearchDirection, p, &n, static_cast<int>(sizeof(kSearchDirection) - 1));
    for (const char* text : kScanHeader) LogMessage(text);
    // nfev -1 marks a scan started by an interrupt: no row for the start point, and the first scan
    // point sets the reference norm; otherwise nfev counts scan points from 0.
    if (*nfev != -1) {
        printScanRow(0.0, rs[kFnorm], residual, rowScale, false);
        *nfev = 0;
    }
    return Step::scanNext;
}

// G3: a scan point was evaluated.
Step Solve::scanEvaluated() {
    // The same swap as in trialEvaluated: x back to the start point, the trial residual scaled
    // into trialF.
    for (int j = 0; j < n; ++j) {
        trialX[j] = x[j];
        x[j] = scratch[j];
        const double scaled = rowScale[j] * residual[j];
        residual[j] = trialF[j];
        trialF[j] = scaled;
    }
    ++*nfev;
    const double norm = safeNorm2(n, trialF);
    if (*nfev == 0) rs[kFnorm] = norm;
    // alpha is |p|, negative on odd counts: the first point at -|p|, the second at 1.1|p|,
    // following p's alternating sign.
    double alpha = safeNorm2(n, p);
    if (*nfev % 2 != 0) alpha = -alpha;
    const double fnorm = rs[kFnorm];
    // A zero direction cannot move: the scan then stops after its minimum of rows.
    const bool more = (norm < 1.1 * fnorm || *nfev <= 19 || (n == 1 && norm < 1000.0 * fnorm)) && alpha < 1e100 &&
                      (alpha != 0.0 || *nfev <= 19);
    if (more)
        for (int j = 0; j < n; ++j) p[j] *= kScanGrowth;
    printScanRow(alpha, norm, trialF, rowScale, !more);
    if (more) return Step::scanNext;
    LogMessage(kScanPlot);
    LogMessage("");
    return Step::finishNow;
}

// G4: the next scan point.
Step Solve::scanNext() {
    // Each scan point is taken from the accepted x, kept in scratch while the caller evaluates
    // (failure 105 restores it).
    for (int j = 0; j < n; ++j) {
        scratch[j] = x[j];
        x[j] = x[j] + p[j];
        trialF[j] = residual[j];
    }
    *status = 5;
    return Step::returnToCaller;
}

// H1: for one unknown, search along the step for a point where the residual changes sign
// (the residual is unscaled here).
Step Solve::searchStart() {
    if (verbose()) LogMessage(kLineSearch);
    for (int j = 0; j < n; ++j) {
        // A tiny step is raised to nominal·1e-10, positive whatever its sign was.
        const double bound = nominalOf(j) * kMinimumSearchStep;
        if (fabs(p[j]) < bound) p[j] = bound;
    }
    // The start point and its unscaled residual are kept in scratch and trialF; the caller
    // evaluates with status 6.
    for (int j = 0; j < n; ++j) {
        scratch[j] = x[j];
        x[j] = x[j] + p[j];
        trialF[j] = residual[j];
    }
    *status = 6;
    return Step::returnToCaller;
}

// H2: a search point was evaluated.
Step Solve::searchEvaluated() {
    ++*nfev;
    bool zero = true;
    for (int i = 0; i < n; ++i)
        if (residual[i] != 0.0) zero = false;
    // An exact zero at the search point ends the solve there with info 1.
    if (zero) {
        *info = 1;
        return Step::finish;
    }
    recordBracket(x[0], residual[0]);
    // With a sign change found, a new Jacobian at this point starts the bracketed iteration.
    if (bracketComplete()) return Step::newJacobian;
    return Step::searchContinue;
}

// H3: the next search point, in the other direction and further out.
Step Solve::searchContinue() {
    // A failed search point (106) and a point without sign change both continue here with the next
    // point about the start.
    bool giveUp = false;
    for (int j = 0; j < n; ++j) {
        p[j] *= kSearchGrowth;
        if (!(fabs(p[j]) <= nominalOf(j) * kSearchGiveUp)) giveUp = true;
    }
    // Beyond nominal·1e30 (or NaN): back to the start with its residual scaled again for
    // finishNow, info 5; for one unknown p becomes 0.001·(|x| + nominal, 0 without nominals) as
    // the scan direction.
    if (giveUp) {
        for (int j = 0; j < n; ++j) {
            x[j] = scratch[j];
            residual[j] = rowScale[j] * trialF[j];
        }
        *info = 5;
        if (n == 1) p[0] = (fabs(x[0]) + (nominal != nullptr ? nominal[0] : 0.0)) * 0.001;
        return Step::finish;
    }
    for (int j = 0; j < n; ++j) x[j] = scratch[j] + p[j];
    *status = 6;
    return Step::returnToCaller;
}

}  // namespace

void nonlinearSolverCore(int* status, int internalMode, int n, double* x, double* residual, double* jacobian,
                         int ldJacobian, double* altJacobian, double* altResidual, int altRows, double looseTol,
                         double strictTol, int maxfev, int lower, int upper, const double* nominal, double* diag,
                         double* rowScale, double factor, int* info, int* nfev, int* njev, double* R, int lr,
                         double* qtf, double* p, double* trialX, double* scratch, double* trialF,
                         int firstJacobianFromCaller, double* savedReals, int* savedInts, const char* const* names,
                         int* permutation, int options, int fullNewton) {
    // Without status or info there is nowhere to report, and the call does nothing.
    if (status == nullptr || info == nullptr) return;
    Solve solve{status, internalMode, n, x, residual, jacobian, ldJacobian, altJacobian, altResidual, altRows,
                looseTol, strictTol, maxfev, lower, upper, nominal, diag, rowScale, factor, info, nfev, njev, R, lr,
                qtf, p, trialX, scratch, trialF, firstJacobianFromCaller, savedReals, savedInts, names, permutation,
                options, fullNewton};

    const bool valid = solve.inputValid();
    // A resumption with broken input is refused at once, whatever the status asked for.
    if (*status > 0 && !valid) {
        *info = 0;
        *status = 0;
        return;
    }
    if (*status <= 0 && valid) {
        // A new solve: counters and retries from zero, the row scaling kept by warm starts.
        *nfev = 0;
        *njev = 0;
        savedInts[kRetryIndex] = 0;
        savedInts[kBracket] = 0;
        // Status -40..-20 keeps the row scaling of the previous solve; other starts reset it to 1.
        const bool warm = *status >= -40 && *status <= -20;
        if (!warm)
            for (int i = 0; i < n; ++i) rowScale[i] = 1.0;
        // -40..-31 become the warm statuses -30..-21; with several unknowns kBracket is then set
        // non-zero, which judge reads as ending after three failed steps.
        if (*status >= -40 && *status < -30) {
            *status += 10;
            if (n > 1) savedInts[kBracket] = 1;
        }
    }
    Step step = Step::start;  // also for improper input, which start() refuses
    // An interrupt request goes straight to the failure scan with info 5 and nfev -1.
    if (valid && checkInterruptRequest(*nfev, n, x, const_cast<char**>(names)) != 0) {
        *info = 5;
        *nfev = -1;
        step = Step::scanStart;
    } else if (*status > 0) {
        step = solve.dispatch();
    }

    // Handlers run until one needs the caller.
    while (step != Step::returnToCaller) {
        switch (step) {
            case Step::start: step = solve.start(); break;
            case Step::newJacobian: step = solve.newJacobian(); break;
            case Step::finiteDifferences: step = solve.finiteDifferences(false); break;
            case Step::continueFiniteDifferences: step = solve.finiteDifferences(true); break;
            case Step::processJacobian: step = solve.processJacobian(); break;
            case Step::acceptFactorisation: step = solve.acceptFactorisation(); break;
            case Step::takeStep: step = solve.takeStep(); break;
            case Step::failedTrial: step = solve.failedTrial(); break;
            case Step::trialEvaluated: step = solve.trialEvaluated(); break;
            case Step::judge: step = solve.judge(); break;
            case Step::betweenEvaluated: step = solve.betweenEvaluated(false); break;
            case Step::betweenFailed: step = solve.betweenEvaluated(true); break;
            case Step::pointFailed: step = solve.pointFailed(); break;
            case Step::finish: step = solve.finish(); break;
            case Step::finishNow: step = solve.finishNow(); break;
            case Step::scanStart: step = solve.scanStart(); break;
            case Step::scanEvaluated: step = solve.scanEvaluated(); break;
            case Step::scanNext: step = solve.scanNext(); break;
            case Step::searchStart: step = solve.searchStart(); break;
            case Step::searchEvaluated: step = solve.searchEvaluated(); break;
            case Step::searchContinue: step = solve.searchContinue(); break;
            case Step::returnToCaller: break;
        }
    }
}
