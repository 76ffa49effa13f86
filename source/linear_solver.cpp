// The dense linear equation-system solver: LU when the (equilibrated) matrix is well
// conditioned, otherwise a rank-revealing QR factorisation with the minimum-norm solution, and
// the report about a singular or rejected system.
//
// The LAPACK and BLAS routines are called, not rewritten. Every argument they receive is checked
// here first, so that none of them reaches its argument-error handler (which would end the
// process).
#include "linear_solver.h"

#include <float.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "c_locale.h"
#include "messages.h"
#include "runtime_output.h"

// Fortran interfaces (gfortran: every argument by reference, one hidden length argument per
// character argument, at the end).
extern "C" {
// The declarations below are the standard LAPACK and BLAS routines, called through their Fortran
// names with every scalar passed by address.
void dgeequ_(const int* m, const int* n, const double* a, const int* lda, double* r, double* c, double* rowcnd,
             double* colcnd, double* amax, int* info);
void dlaqge_(const int* m, const int* n, double* a, const int* lda, const double* r, const double* c,
             const double* rowcnd, const double* colcnd, const double* amax, char* equed, size_t equedLength);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
double dlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda, double* work,
               size_t normLength);
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm, double* rcond,
             double* work, int* iwork, int* info, size_t normLength);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, size_t transLength);
void dgeqpf_(const int* m, const int* n, double* a, const int* lda, int* jpvt, double* tau, double* work, int* info);
void dlaic1_(const int* job, const int* j, const double* x, const double* sest, const double* w, const double* gamma,
             double* sestpr, double* s, double* c);
void dtzrqf_(const int* m, const int* n, double* a, const int* lda, double* tau, int* info);
void dormqr_(const char* side, const char* trans, const int* m, const int* n, const int* k, const double* a,
             const int* lda, const double* tau, double* c, const int* ldc, double* work, const int* lwork, int* info,
             size_t sideLength, size_t transLength);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, size_t sideLength,
            size_t uploLength, size_t transaLength, size_t diagLength);
void dlatzm_(const char* side, const int* m, const int* n, const double* v, const int* incv, const double* tau,
             double* c1, double* c2, const int* ldc, double* work, size_t sideLength);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy, size_t transLength);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
}

namespace {

// kReportType is the first argument of every report print. kReportPrintLevel is the print level a
// minimum-norm result needs before it is reported.
constexpr int kReportType = 1;
constexpr int kReportPrintLevel = 80;
// Names longer than 140 characters are cut to 140 and followed by "...", both in the logged
// solution line and in the report labels.
constexpr size_t kNameLimit = 140;
constexpr size_t kLineSize = 512;
constexpr int kJobLargest = 1;   // dlaic1: estimate the largest singular value
constexpr int kJobSmallest = 2;  // dlaic1: estimate the smallest singular value

constexpr char kRhsFormat[] = "Rhs component %d of system %d is %e";
constexpr char kResidualFormat[] = "Residual component %d of system %d is %e";
constexpr char kNamedSolutionFormat[] = "In system %d %.140s%s = %e";
constexpr char kSolutionFormat[] = "Solution component %d of system %d is %e";
constexpr char kSingularAtTime[] = "... System of equations is singular at Time = ";
constexpr char kRejectedAtTime[] = "LINEAR SYSTEM OF EQUATIONS IS SINGULAR AT TIME = ";
constexpr char kSystemNumber[] = "...    Linear system of equations number = ";
constexpr char kNamedVariablesHeading[] = "... Variables which cannot be uniquely computed:";
constexpr char kNumberedVariablesHeading[] = "...    Variables X(i) which cannot be uniquely computed:";
constexpr char kNumberedVariable[] = "...     ";
constexpr char kMinimumNormContinues[] = "... Simulation continues with minimum norm solution.";
constexpr char kNotAccepting[] = "... NOT ACCEPTING SINCE TOO LARGE RESDIUAL";

// LAPACK takes every scalar by address, so the constants it needs are kept as objects that have
// addresses.
const int kOne = 1;
const double kPlusOne = 1.0;
const double kMinusOne = -1.0;

// The check is true for both infinities and for NaN, because a comparison with NaN is false;
// DBL_MAX itself also counts as not finite.
bool notFinite(double value) { return !(fabs(value) < DBL_MAX); }

// The caller's work area, as this solver lays it out for order n.
struct WorkLayout {
    double* factors;      // n x n, leading dimension n
    double* tau;          // Householder scalars of the QR factorisation
    // The 3n span of scratch covers smallest and largest too, so those two are used only once the
    // factorisation scratch is no longer needed.
    double* scratch;      // 3n: factorisation scratch
    double* tauZ;         // scalars of the trapezoidal reduction (first n of scratch)
    double* smallest;     // estimator vector of the smallest singular value; later the marker vector
    double* largest;      // estimator vector of the largest singular value; later the kept right-hand side
    double* rowScale;
    double* columnScale;
    double* stopColumns;  // the stopping column count of the rank decision

    // The areas are laid out one after another: n*n + 6n + 1 doubles in all. For n = 2: factors at
    // 0, tau at 4, scratch at 6, smallest at 8, largest at 10, rowScale at 12, columnScale at 14,
    // stopColumns at 16; that is 17 doubles, within linearWorkLength(2) = 20.
    WorkLayout(double* work, int n) {
        const size_t order = static_cast<size_t>(n);
        factors = work;
        tau = work + order * order;
        scratch = tau + order;
        tauZ = scratch;
        smallest = scratch + order;
        largest = smallest + order;
        rowScale = largest + order;
        columnScale = rowScale + order;
        stopColumns = columnScale + order;
    }
};

// A may have a leading dimension lda larger than n, so it is copied column by column into the
// packed n x n area that LAPACK later factors in place.
void copyMatrix(int n, const double* A, int lda, double* factors) {
    for (int j = 0; j < n; ++j)
        dcopy_(&n, A + static_cast<ptrdiff_t>(j) * lda, &kOne, factors + static_cast<ptrdiff_t>(j) * n, &kOne);
}

// Applies the recorded row and column factors to the copy of A.
int equilibrate(int n, double* factors, const WorkLayout& w, double rowcnd, double colcnd, double amax) {
    // dlaqge sets equed to say which scaling it actually applied. The matching state bits tell
    // later solves whether b must be scaled by rowScale and the solution by columnScale.
    char equed = 'N';
    dlaqge_(&n, &n, factors, &n, w.rowScale, w.columnScale, &rowcnd, &colcnd, &amax, &equed, 1);
    switch (equed) {
        case 'R': return kLinearRowsScaled;
        case 'C': return kLinearColumnsScaled;
        case 'B': return kLinearRowsScaled | kLinearColumnsScaled;
        default: return 0;
    }
}

// Rank decision by incremental condition estimation along the leading columns of R. Returns
// the rank; *stop gets the number of leading columns whose block is nonsingular to machine
// precision (n when all are).
int estimateRank(int n, const double* R, double tol, double* xmin, double* xmax, int* stop) {
    if (R[0] == 0.0) {  // pivoted: the largest column is zero, so all are
        *stop = 0;
        return 0;
    }
    // Both estimates start as |R(1,1)|, the only singular value of the 1 x 1 leading block, with
    // unit estimator vectors.
    double smax = fabs(R[0]);
    double smin = smax;
    int rank = 1;
    xmin[0] = 1.0;
    xmax[0] = 1.0;
    *stop = n;
    for (int i = rank; i < n; ++i) {
        const double* column = R + static_cast<ptrdiff_t>(i) * n;
        const double gamma = column[i];
        double sminpr, s1, c1, smaxpr, s2, c2;
        // i is both the index of the new column and the length of the estimator vectors, which so
        // far cover the i leading columns.
        dlaic1_(&kJobSmallest, &i, xmin, &smin, column, &gamma, &sminpr, &s1, &c1);
        dlaic1_(&kJobLargest, &i, xmax, &smax, column, &gamma, &smaxpr, &s2, &c2);
        // When the smallest estimate falls below machine epsilon times the largest, the block of
        // i+1 columns is numerically singular, so the scan stops at i columns.
        if (sminpr < DBL_EPSILON * smaxpr) {
            *stop = i;
            break;
        }
        // The rank grows only while every earlier column also passed. Example with tol 1e-10 and
        // ratios 1e-3, 1e-12, 1e-5 for columns 2 to 4: the rank becomes 2 and stays 2, because the
        // fourth column follows one that failed.
        if (sminpr >= tol * smaxpr && rank == i) ++rank;
        // The estimator vectors are updated as dlaic1 prescribes: the old entries are scaled by s
        // and the new entry is c.
        for (int t = 0; t < i; ++t) {
            xmin[t] *= s1;
            xmax[t] *= s2;
        }
        xmin[i] = c1;
        xmax[i] = c2;
        smin = sminpr;
        smax = smaxpr;
    }
    return rank;
}

// Stored factors that a later call may use: pivots and rank in range.
bool storedFactorsUsable(int n, int state, const int* pivots) {
    // pivots holds n one-based pivots and, for QR factors, the rank in pivots[n]; a state of 0
    // forces a new factorisation.
    if ((state & (kLinearLuFactors | kLinearQrFactors)) == 0) return false;
    for (int i = 0; i < n; ++i)
        if (pivots[i] < 1 || pivots[i] > n) return false;
    // Only QR factors store a rank, so pivots[n] is checked only for them and must lie in 0..n.
    if ((state & kLinearLuFactors) == 0 && (pivots[n] < 0 || pivots[n] > n)) return false;
    return true;
}

// b(jpvt(i)) := b(i) for the column permutation, in place along its cycles; the flags move
// with b. marker holds n reals.
void undoPermutation(int n, const int* jpvt, double* b, int* flags, double* marker) {
    // The marker flags positions already moved. The step bound of n+1 per cycle ends the walk even
    // when jpvt is not a permutation. Trace: jpvt {2,3,1} with b {p,q,s} becomes {s,p,q}.
    for (int i = 0; i < n; ++i) marker[i] = 0.0;
    for (int i = 0; i < n; ++i) {
        if (marker[i] != 0.0) continue;
        double carried = b[i];
        int carriedFlag = flags[i];
        int position = i;
        for (int steps = 0; steps <= n; ++steps) {
            marker[position] = 1.0;
            const int target = jpvt[position] - 1;
            const double value = b[target];
            const int flag = flags[target];
            b[target] = carried;
            flags[target] = carriedFlag;
            carried = value;
            carriedFlag = flag;
            position = target;
            if (position == i) break;
        }
    }
}

void logComponent(const char* format, int i, int k, double value) {
    char line[kLineSize];
    SnprintfC(line, sizeof(line), format, i, k, value);
    LogMessage(line);
}

}  // namespace

// n(n+6)+4 doubles, which covers the n*n + 6n + 1 that WorkLayout uses; for n = 3 that is 31
// against 28.
long long linearWorkLength(int n) { return static_cast<long long>(n) * (n + 6) + 4; }

// The integer work holds n+1 pivot entries (the rank at index n) followed by n flags, which is
// where solveLinearSystemReport places flags.
long long linearIntegerWorkLength(int n) { return 2LL * n + 1; }

void solveLinearSystem(int mode, double* A, int lda, int n, double* b, const double* x0, double tol, int* pivots,
                       double* work, int* flags, int* state, int* result, int k, const char* const* names,
                       const int* options) {
    *result = kLinearSolved;
    // With no unknowns there is nothing to solve, and the result stays kLinearSolved.
    if (n <= 0) return;
    // Bad arguments are rejected before any LAPACK call, so none of them can reach LAPACK.
    if (A == nullptr || b == nullptr || pivots == nullptr || work == nullptr || flags == nullptr ||
        state == nullptr || lda < n) {
        *result = kLinearRejected;
        return;
    }
    // When options[2] is nonzero, large residuals and non-finite solutions are still logged, but
    // the result is not set to rejected.
    const bool acceptAnything = options != nullptr && options[2] != 0;
    const WorkLayout w(work, n);

    // A right-hand side that is not finite is only logged; the solve goes on with it.
    for (int i = 0; i < n; ++i)
        if (isnan(b[i]) || fabs(b[i]) >= DBL_MAX) logComponent(kRhsFormat, i + 1, k, b[i]);

    // There are at most two passes. The second refactors with the rank forced to the first pass's
    // stopping column count, and because that makes rank equal stop, no third pass can start.
    int pass = 1;
    int passRank = 0;  // the rank the second pass takes
    for (;;) {
        int stop = n;  // stopping column count of the rank decision of this pass
        // The factors stored by an earlier call are reused unless they fail the checks or this is
        // pass 2, so work, pivots and state must be left unchanged between calls.
        if (!storedFactorsUsable(n, *state, pivots) || pass == 2) {
            copyMatrix(n, A, lda, w.factors);
            int scaling = 0;
            bool qrOnly = (mode & kLinearModeQr) != 0;
            double rowcnd = 0.0, colcnd = 0.0, amax = 0.0;
            if ((mode & kLinearModeEquilibrate) != 0) {
                int info = 0;
                dgeequ_(&n, &n, w.factors, &n, w.rowScale, w.columnScale, &rowcnd, &colcnd, &amax, &info);
                // A nonzero info from dgeequ means an exactly zero row or column, for which LU
                // cannot succeed.
                if (info == 0) scaling = equilibrate(n, w.factors, w, rowcnd, colcnd, amax);
                else qrOnly = true;  // an exactly zero row or column: QR of the unscaled copy
            }
            bool factored = false;
            if (!qrOnly) {
                // The norm is taken before dgetrf overwrites the copy. dgecon then uses the 4n
                // doubles from tau up to rowScale as work and flags as its n-integer work.
                const double anorm = dlange_("1", &n, &n, w.factors, &n, w.scratch, 1);
                int info = 0;
                dgetrf_(&n, &n, w.factors, &n, pivots, &info);
                if (info == 0) {
                    double rcond = 0.0;
                    dgecon_("1", &n, w.factors, &n, &anorm, &rcond, w.tau, flags, &info, 1);
                    // LU is kept only when the reciprocal condition estimate exceeds tol;
                    // otherwise the solver falls back to QR.
                    if (info == 0 && rcond > tol) {
                        *state = scaling | kLinearLuFactors;
                        factored = true;
                    }
                }
                if (!factored) {
                    // dgetrf has overwritten the copy, so A is copied again and scaled with the
                    // same recorded factors before QR.
                    copyMatrix(n, A, lda, w.factors);
                    if (scaling != 0) equilibrate(n, w.factors, w, rowcnd, colcnd, amax);
                }
            }
            if (!factored) {
                // dgeqpf keeps nonzero jpvt entries as fixed leading columns, so zeroing them
                // leaves every column free for pivoting.
                for (int i = 0; i < n; ++i) pivots[i] = 0;  // every column free
                int info = 0;
                dgeqpf_(&n, &n, w.factors, &n, pivots, w.tau, w.scratch, &info);
                int rank;
                if (pass == 2) {
                    rank = passRank;
                    stop = passRank;
                } else {
                    rank = estimateRank(n, w.factors, tol, w.smallest, w.largest, &stop);
                }
                // The trapezoidal reduction is needed only for a partial rank; with rank 0 there
                // is no triangle to reduce, and with rank n there is nothing to the right of it.
                if (rank > 0 && rank < n) dtzrqf_(&rank, &n, w.factors, &n, w.tauZ, &info);
                *state = scaling | kLinearQrFactors;
                // The rank and the stopping count are stored where a later call with reused
                // factors reads them back.
                pivots[n] = rank;
                *w.stopColumns = stop;
            }
        } else if ((*state & kLinearLuFactors) == 0) {
            const double kept = *w.stopColumns;
            // The stored stopping count is a double; a value outside rank..n falls back to the
            // rank.
            stop = kept >= pivots[n] && kept <= n ? static_cast<int>(kept) : pivots[n];
        }

        // Solve with the factors.
        for (int i = 0; i < n; ++i) flags[i] = 0;
        const bool luFactors = (*state & kLinearLuFactors) != 0;
        const int rank = luFactors ? n : pivots[n];
        // For a rank-deficient system, the original b is kept in largest for the residual and for
        // a second pass. When x0 is given, A*x0 is subtracted first, so the solve yields a
        // correction to x0.
        const bool rankDeficient = !luFactors && rank < n;
        if (rankDeficient) {
            dcopy_(&n, b, &kOne, w.largest, &kOne);
            if (x0 != nullptr) dgemv_("N", &n, &n, &kMinusOne, A, &lda, x0, &kOne, &kPlusOne, b, &kOne, 1);
        }
        // The factors belong to the scaled matrix, so the right-hand side gets the same row
        // scaling.
        if ((*state & kLinearRowsScaled) != 0)
            for (int i = 0; i < n; ++i) b[i] *= w.rowScale[i];
        if (luFactors) {
            int info = 0;
            dgetrs_("N", &n, &kOne, w.factors, &n, pivots, b, &n, &info, 1);
        } else {
            *result = kLinearMinimumNorm;
            int info = 0;
            dormqr_("L", "T", &n, &kOne, &n, w.factors, &n, w.tau, b, &n, w.smallest, &kOne, &info, 1, 1);
            // A QR factorisation of full rank still gives the exact solution, so the result goes
            // back to kLinearSolved.
            if (rank >= n) *result = kLinearSolved;
            // Components beyond the rank are set to zero and flagged; they are still in pivoted
            // order until undoPermutation.
            for (int i = rank; i < n; ++i) {
                flags[i] = 1;
                b[i] = 0.0;
            }
            if (rank > 0) {
                dtrsm_("L", "U", "N", "N", &rank, &kOne, &kPlusOne, w.factors, &n, b, &n, 1, 1, 1, 1);
                if (rank < n) {
                    // Each transformation from dtzrqf acts on b[i] and the n-rank components from
                    // b[rank] onward, hence n-rank+1 rows.
                    const int rows = n - rank + 1;
                    for (int i = 0; i < rank; ++i)
                        dlatzm_("L", &rows, &kOne, w.factors + i + static_cast<ptrdiff_t>(rank) * n, &n,
                                &w.tauZ[i], &b[i], &b[rank], &n, w.smallest, 1);
                }
            }
            // Undoing the column pivoting moves the flags together with the values, so each flag
            // ends up at the index of its original unknown.
            undoPermutation(n, pivots, b, flags, w.smallest);
        }
        // Column scaling changed the unknowns, so multiplying by columnScale gives the solution of
        // the unscaled system.
        if ((*state & kLinearColumnsScaled) != 0)
            for (int i = 0; i < n; ++i) b[i] *= w.columnScale[i];

        if (!rankDeficient) break;

        // Residual of the minimum-norm solution with the unscaled A: r = b - A (x0 + x).
        double* r = w.smallest;
        dcopy_(&n, w.largest, &kOne, r, &kOne);
        dgemv_("N", &n, &n, &kMinusOne, A, &lda, b, &kOne, &kPlusOne, r, &kOne, 1);
        if (x0 != nullptr) dgemv_("N", &n, &n, &kMinusOne, A, &lda, x0, &kOne, &kPlusOne, r, &kOne, 1);
        bool secondPass = false;
        for (int i = 0; i < n; ++i) {
            if (fabs(r[i]) <= tol) continue;  // a residual that is not a number does not pass
            // A residual over tol with rank below stop starts a second pass with rank = stop.
            // Example: rank 2 and stop 3 with a residual of 1e-3 leads to a pass with rank 3.
            if (rank < stop) {
                secondPass = true;
                break;
            }
            logComponent(kResidualFormat, i + 1, k, r[i]);
            if (!acceptAnything) *result = kLinearRejected;
        }
        if (secondPass) {
            // The original right-hand side is restored, and a state of 0 keeps later calls from
            // reusing these factors.
            dcopy_(&n, w.largest, &kOne, b, &kOne);
            *state = 0;
            pass = 2;
            passRank = stop;
            continue;
        }
        // The solve produced a correction to x0, so x0 is added back to give the solution.
        if (x0 != nullptr)
            for (int i = 0; i < n; ++i) b[i] += x0[i];
        return;
    }

    // A full-rank solution must be finite.
    for (int i = 0; i < n; ++i) {
        // Only full-rank solutions reach this check; the minimum-norm path returns inside the loop
        // above.
        if (!notFinite(b[i])) continue;
        char line[kLineSize];
        if (names != nullptr && names[i] != nullptr) {
            // %.140s cuts a long name, and "..." marks that it was cut.
            SnprintfC(line, sizeof(line), kNamedSolutionFormat, k, names[i],
                      strlen(names[i]) > kNameLimit ? "..." : "", b[i]);
            LogMessage(line);
        } else {
            logComponent(kSolutionFormat, i + 1, k, b[i]);
        }
        if (!acceptAnything) *result = kLinearRejected;
    }
}

void solveLinearSystemReport(int* system, int* mode, double* A, int* lda, int* n, double* b, double* x0, double* time,
                             int* printFlag, int* printLevel, double* work, int* iwork, int* factorisationState,
                             const char* const* names, int* error, const int* options) {
    // Without somewhere to report an error, the call does nothing.
    if (error == nullptr) return;
    *error = 0;
    if (mode == nullptr || n == nullptr || lda == nullptr) {
        *error = 1;
        return;
    }
    const int order = *n;
    if (order <= 0) return;
    if (A == nullptr || b == nullptr || work == nullptr || iwork == nullptr || factorisationState == nullptr ||
        *lda < order) {
        *error = 1;
        return;
    }
    const int k = system != nullptr ? *system : 0;
    // A nonzero options[0] selects the looser tolerance, which is used both for the conditioning
    // test and for the residual test.
    const double tol = options != nullptr && options[0] != 0 ? kLinearLooseTolerance : kLinearTolerance;
    // The flags follow the n pivots and the stored rank in iwork.
    int* flags = iwork + order + 1;
    int result = kLinearSolved;
    solveLinearSystem(*mode, A, *lda, order, b, x0, tol, iwork, work, flags, factorisationState, &result, k, names,
                      options);
    if (result == kLinearSolved) return;
    const bool minimumNorm = result == kLinearMinimumNorm;
    // A minimum-norm result is reported only with printFlag 1 and printLevel of at least 80; a
    // rejected system is always reported.
    if (minimumNorm && !(printFlag != nullptr && *printFlag == 1 && printLevel != nullptr &&
                         *printLevel >= kReportPrintLevel))
        return;

    const double at = time != nullptr ? *time : 0.0;
    const char* heading = minimumNorm ? kSingularAtTime : kRejectedAtTime;
    printValue(kReportType, heading, &at, static_cast<int>(strlen(heading)));
    printInteger(kReportType, kSystemNumber, &k, static_cast<int>(strlen(kSystemNumber)));
    if (names != nullptr) {
        printLine(kReportType, kNamedVariablesHeading);
        // The label holds at most 140 name characters, "...", " = " and the terminator: 147 bytes
        // in a buffer of 148.
        char label[kNameLimit + 8];
        for (int i = 0; i < order; ++i) {
            if (flags[i] == 0) continue;
            const char* name = names[i] != nullptr ? names[i] : "";
            size_t length = strlen(name);
            size_t used = length > kNameLimit ? kNameLimit : length;
            memcpy(label, name, used);
            if (length > kNameLimit) {
                memcpy(label + used, "...", 3);
                used += 3;
            }
            // The copy includes the terminating zero, but used grows by 3 only, so the length
            // passed to printValue excludes the terminator.
            memcpy(label + used, " = ", 4);
            used += 3;
            printValue(kReportType, label, &b[i], static_cast<int>(used));
        }
    } else {
        printLine(kReportType, kNumberedVariablesHeading);
        for (int i = 0; i < order; ++i) {
            if (flags[i] == 0) continue;
            const int number = i + 1;
            printIntegerLog(kNumberedVariable, &number, static_cast<int>(strlen(kNumberedVariable)));
        }
    }
    // A minimum-norm result leaves error at 0 so the caller continues; a rejected system sets it
    // to 1.
    if (minimumNorm) {
        printLine(kReportType, kMinimumNormContinues);
    } else {
        printLine(kReportType, kNotAccepting);
        *error = 1;
    }
}

void solveLinearSystemEntry(int* system, int* mode, double* A, int* lda, int* n, double* b, double* time,
                            int* printFlag, int* printLevel, double* work, int* iwork, int* factorisationState,
                            int* error) {
    // This entry passes no x0, names or options, so it uses the default tolerance and every
    // rejection stands.
    solveLinearSystemReport(system, mode, A, lda, n, b, nullptr, time, printFlag, printLevel, work, iwork,
                            factorisationState, nullptr, error, nullptr);
}
