// Kernels of the nonlinear solver: the safe norm, the dogleg step, the rank-one update of the
// packed factor and its rotations, the orthogonal factor, the finite-difference Jacobian and
// the pivoted QR factorisation that names the variables with small pivots.
//
// Matrices are column-major; the upper-triangular factor R is packed row by row, each row from
// its diagonal element on. Nothing here allocates or raises.
#include <float.h>
#include <math.h>

#include "c_locale.h"
#include "messages.h"
#include "nonlinear_solver.h"

namespace {

constexpr double kEpsilon = DBL_EPSILON;  // 2^-52
constexpr double kOverflowLimit = 1e200;
constexpr double kOverflowScale = 1e-50;
// A column norm or a largest remaining pivot below 1e-9 counts as small when explainSingularSystem
// decides what to log.
constexpr double kSmallPivot = 1e-9;
// Relative increment of numericJacobian when largeStep is set; otherwise it uses sqrt(kEpsilon),
// about 1.49e-8.
constexpr double kLargeStepIncrement = 1e-6;
// A Jacobian entry is logged when it differs from the difference quotient by more than 0.001 times
// the absolute sum of its column.
constexpr double kMismatch = 0.001;
constexpr size_t kDebugLineSize = 1024;

constexpr char kDifficultSystem[] =
    "The non-linear system is difficult to solve, this could either be\n"
    "due to a dependency between equations, or due to bad start-values.";
constexpr char kNoSmallColumn[] =
    "Note: None of the columns are small on their own - the problem only occurred after eliminating other "
    "dependencies between variables.";
// The trailing %s receives "," for every reported pivot except the one at the last elimination
// step, which receives ".".
constexpr char kSmallPivotFormat[] = "Variable %d(%.400s)=%g has small pivot %g and is hard to solve%s";
constexpr char kForwardMismatchFormat[] = "Jacobian element(%d %.400s,%d)= is %g [analytic] or %g [sum=%g]";
constexpr char kCentralMismatchFormat[] = "Jacobian element(%d %.400s,%d)= is %g or %g [sum=%g]";

// Position of R(i, j), j >= i, in the packed rows of an n-column factor (0-based).
inline long packedIndex(int n, int i, int j) {
    // Rows 0..i-1 hold n, n-1, ..., n-i+1 elements, which sum to i*n - i*(i-1)/2. For n = 3 the
    // diagonal R(0,0), R(1,1), R(2,2) sits at 0, 3 and 5.
    return static_cast<long>(i) * n - static_cast<long>(i) * (i - 1) / 2 + (j - i);
}

// The column offset is formed in long so that j * lda cannot overflow int for large matrices.
inline double& at(double* a, int lda, int i, int j) { return a[i + static_cast<long>(j) * lda]; }

const char* nameOf(const char* const* names, int j, const char* none) {
    if (names == nullptr || names[j] == nullptr) return none;
    return names[j];
}

// The rotation that zeroes b against a: cosine, sine and the stored value (1/cos or sin).
void rotationEliminating(double a, double b, double* cosine, double* sine, double* tau) {
    // The branch divides by the larger magnitude, so the ratio is at most 1 and
    // 0.5/sqrt(0.25+0.25r^2) = 1/sqrt(1+r^2) cannot overflow. For a = 3, b = 4: cotan 0.75, sine
    // 0.8, cosine 0.6, stored 1/0.6 = 1.667. For a = 4, b = 3: cosine 0.8, sine 0.6, stored 0.6.
    // Here |sine| > 1/sqrt(2), so 1/cosine exceeds sqrt(2), while the other branch stores a sine
    // of magnitude at most 1/sqrt(2).
    if (fabs(a) < fabs(b)) {
        const double cotan = a / b;
        *sine = 0.5 / sqrt(0.25 + 0.25 * cotan * cotan);
        *cosine = *sine * cotan;
        *tau = 1.0;
        // When the cosine is zero the stored value stays 1, which rotationFromStored reads back as
        // sine 1, cosine 0.
        if (fabs(*cosine) * DBL_MAX > 1.0) *tau = 1.0 / *cosine;
    } else {
        const double tangent = b / a;
        *cosine = 0.5 / sqrt(0.25 + 0.25 * tangent * tangent);
        *sine = *cosine * tangent;
        *tau = *sine;
    }
}

// The rotation recovered from its stored value.
void rotationFromStored(double stored, double* cosine, double* sine) {
    // A magnitude above 1 can only be a stored 1/cosine. Stored 1.667 gives cosine 0.6 and sine
    // 0.8. The recovered sine is then non-negative, and in the other branch the recovered cosine
    // is non-negative, matching the signs rotationEliminating produced. A stored 0 gives the
    // identity rotation.
    if (fabs(stored) > 1.0) {
        *cosine = 1.0 / stored;
        *sine = sqrt(1.0 - *cosine * *cosine);
    } else {
        *sine = stored;
        *cosine = sqrt(1.0 - *sine * *sine);
    }
}

}  // namespace

// In: n, v. The Euclidean norm, accumulated as scale^2 * ssq so that it neither overflows nor
// underflows in between; zero elements are skipped.
double safeNorm2(int n, const double* v) {
    // Empty or null input has norm 0.
    if (n <= 0 || v == nullptr) return 0.0;
    if (n == 1) return fabs(v[0]);
    // Any infinite or NaN element makes the result DBL_MAX instead of propagating.
    for (int i = 0; i < n; ++i)
        if (!isfinite(v[i])) return DBL_MAX;
    // Invariant: the squared norm of the elements seen so far equals scale^2 * ssq. The first
    // nonzero element sets scale to its magnitude and ssq to 1.
    double scale = 0.0;
    double ssq = 1.0;
    for (int i = 0; i < n; ++i) {
        // Skipping zeros also keeps a/scale from becoming 0/0 while scale is still 0. An all-zero
        // vector therefore returns 0 * sqrt(1) = 0.
        if (v[i] == 0.0) continue;
        const double a = fabs(v[i]);
        // For v = (3, 4): after 3, scale 3 and ssq 1. Then 4 rescales ssq to 1 + 0.5625 = 1.5625
        // with scale 4, so the norm is 4 * 1.25 = 5.
        if (scale < a) {
            const double ratio = scale / a;
            ssq = 1.0 + ssq * ratio * ratio;
            scale = a;
        } else {
            const double ratio = a / scale;
            ssq += ratio * ratio;
        }
    }
    const double norm = scale * sqrt(ssq);
    return norm > DBL_MAX ? DBL_MAX : norm;
}

// In: R (packed), diag, qtf, delta, perm, takeNewton. Out: p, the convex combination of the
// Gauss-Newton step and the scaled gradient step that the step bound allows (scratch1 and
// scratch2 are work vectors). The step has the sign of Q^T f: the step to take is -p.
void doglegStep(int n, const double* R, int lr, const double* diag, const double* qtf, double delta, double* p,
                double* scratch1, double* scratch2, const int* perm, int takeNewton) {
    (void)lr;
    if (n <= 0) return;
    // The columns of R are in pivoted order, so the scaling of pivoted column j is that of
    // original variable perm[j].
    auto scaleOf = [&](int j) { return diag[perm != nullptr ? perm[j] : j]; };

    // Gauss-Newton step by back substitution, in the pivoted order.
    int overflows = 0;
    // Back substitution over the packed rows: R(j,i) for i > j lies at jj + (i - j).
    for (int j = n - 1; j >= 0; --j) {
        const long jj = packedIndex(n, j, j);
        double sum = 0.0;
        for (int i = j + 1; i < n; ++i) sum += R[jj + (i - j)] * p[i];
        double pivot = R[jj];
        // A zero pivot is replaced by kEpsilon times the largest magnitude in column j of R, or by
        // kEpsilon itself for an all-zero column. This keeps the Gauss-Newton step finite.
        if (pivot == 0.0) {
            double largest = 0.0;
            for (int i = 0; i <= j; ++i) largest = fmax(largest, fabs(R[packedIndex(n, i, j)]));
            pivot = kEpsilon * largest;
            if (pivot == 0.0) pivot = kEpsilon;
        }
        double rhs = qtf[j];
        // Each earlier overflow scaled the solved components by 1e-50, so the right-hand side is
        // scaled the same number of times to stay consistent with them.
        for (int s = 0; s < overflows; ++s) rhs *= kOverflowScale;
        p[j] = (rhs - sum) / pivot;
        // For example, p[j] = 1e210 multiplies p[j..n-1] by 1e-50. Every later right-hand side is
        // then multiplied by 1e-50 too.
        if (fabs(p[j]) > kOverflowLimit) {
            for (int i = j; i < n; ++i) p[i] *= kOverflowScale;
            ++overflows;
        }
    }

    for (int j = 0; j < n; ++j) scratch2[j] = scaleOf(j) * p[j];
    const double qnorm = safeNorm2(n, scratch2);
    // The scaled Gauss-Newton step is kept when ||D p|| lies within delta or when takeNewton is
    // nonzero. The negated test also takes the dogleg path when qnorm is NaN.
    if (!(qnorm <= delta) && takeNewton == 0) {
        // Scaled gradient direction g = D^-1 R^T qtf, normalised.
        for (int j = 0; j < n; ++j) scratch1[j] = 0.0;
        // Row j of R adds R(j,i) * qtf[j] to element i, which forms R^T qtf without unpacking.
        for (int j = 0; j < n; ++j) {
            const double temp = qtf[j];
            for (int i = j; i < n; ++i) scratch1[i] += R[packedIndex(n, j, i)] * temp;
        }
        for (int j = 0; j < n; ++j) scratch1[j] /= scaleOf(j);
        const double gnorm = safeNorm2(n, scratch1);
        double sgnorm = 0.0;
        // If the gradient is zero, alpha = delta/qnorm and the gradient part is zero, so the
        // Gauss-Newton step is shrunk onto the boundary.
        double alpha = delta / qnorm;
        if (gnorm != 0.0) {
            for (int j = 0; j < n; ++j) scratch1[j] = (scratch1[j] / gnorm) / scaleOf(j);
            // scratch2 = R D^-1 g/||g||. sgnorm is then ||g|| / ||R D^-1 g/||g||||^2, the length
            // of the minimiser along the scaled gradient.
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                for (int i = j; i < n; ++i) sum += R[packedIndex(n, j, i)] * scratch1[i];
                scratch2[j] = sum;
            }
            const double temp = safeNorm2(n, scratch2);
            sgnorm = (gnorm / temp) / temp;
            alpha = 0.0;
            // With the gradient minimiser inside the region, alpha is the root of the quadratic
            // that puts the combined step on the boundary. Otherwise alpha stays 0 and the step is
            // the gradient direction of length delta.
            if (sgnorm < delta) {
                const double bnorm = safeNorm2(n, qtf);
                const double dq = delta / qnorm;
                const double sd = sgnorm / delta;
                double t = (bnorm / gnorm) * (bnorm / qnorm) * sd;
                t = t - dq * sd * sd + sqrt((t - dq) * (t - dq) + (1.0 - dq * dq) * (1.0 - sd * sd));
                alpha = (dq * (1.0 - sd * sd)) / t;
            }
        }
        const double gradientPart = (1.0 - alpha) * fmin(sgnorm, delta);
        for (int j = 0; j < n; ++j) p[j] = gradientPart * scratch1[j] + alpha * p[j];
    }

    if (perm == nullptr) return;
    for (int j = 0; j < n; ++j) scratch2[j] = p[j];
    // Undoes the pivoting: pivoted component j becomes component perm[j], read from the copy in
    // scratch2.
    for (int j = 0; j < n; ++j) p[perm[j]] = scratch2[j];
}

// In: S (the packed factor read as the lower trapezoid S = R^T, columns = rows of R), u, v.
// Out: S updated so that S + u v^T = (new S) Q^T, the rotations in v and w, *singular.
void updatePackedFactor(int m, int n, double* R, int lr, const double* u, double* v, double* w, int* singular,
                        const int* perm) {
    (void)lr;
    // Needs at least as many rows as columns.
    if (n <= 0 || m < n) return;
    double* s = R;
    // Column j of S holds m-j elements, so column n-1 starts after the sum of the earlier columns.
    // For m = n = 3 this gives 6 - 0 - 1 = 5.
    long jj = static_cast<long>(n) * (2 * m - n + 1) / 2 - (m - n) - 1;  // last diagonal element

    // The nontrivial part of the last column of S into w.
    long l = jj;
    for (int i = n - 1; i < m; ++i) w[i] = s[l++];

    // Rotate v into a multiple of the last unit vector, spreading a spike into w.
    for (int j = n - 2; j >= 0; --j) {
        // Steps back by the m-j elements of column j to its diagonal element.
        jj -= m - j;
        w[j] = 0.0;
        // A zero v[j] needs no rotation, and the 0 left in v[j] reads back as the identity in
        // applyGivensRotations.
        if (v[j] == 0.0) continue;
        double cosine, sine, tau;
        rotationEliminating(v[n - 1], v[j], &cosine, &sine, &tau);
        v[n - 1] = sine * v[j] + cosine * v[n - 1];
        // v[j] now holds the stored rotation that applyGivensRotations replays.
        v[j] = tau;
        l = jj;
        // Rotates column j against the last column held in w. This fills w[j] and makes the spike.
        for (int i = j; i < m; ++i) {
            const double temp = cosine * s[l] - sine * w[i];
            w[i] = sine * s[l] + cosine * w[i];
            s[l] = temp;
            ++l;
        }
    }

    // Add the spike of the rank-one update.
    for (int i = 0; i < m; ++i) w[i] += v[n - 1] * u[perm != nullptr ? perm[i] : i];

    // Eliminate the spike.
    *singular = 0;
    // Forward sweep: each w[j] is rotated into the diagonal s[jj] and replaced by its stored
    // rotation. A zero w[j] is left as 0, which reads back as the identity.
    for (int j = 0; j < n - 1; ++j) {
        if (w[j] != 0.0) {
            double cosine, sine, tau;
            rotationEliminating(s[jj], w[j], &cosine, &sine, &tau);
            l = jj;
            for (int i = j; i < m; ++i) {
                const double temp = cosine * s[l] + sine * w[i];
                w[i] = -sine * s[l] + cosine * w[i];
                s[l] = temp;
                ++l;
            }
            w[j] = tau;
        }
        // A zero diagonal element after its rotation makes the updated factor singular.
        if (s[jj] == 0.0) *singular = 1;
        jj += m - j;
    }

    // w back into the last column of S.
    l = jj;
    for (int i = n - 1; i < m; ++i) s[l++] = w[i];
    // The last diagonal element is checked only once w is written back.
    if (s[jj] == 0.0) *singular = 1;
}

void applyGivensRotations(int m, int n, double* a, int lda, const double* v, const double* w) {
    if (n < 2) return;
    // Replays the v rotations from n-2 down to 0 and then the w rotations from 0 up, the order and
    // signs updatePackedFactor used. Each rotation mixes column j with column n-1.
    for (int j = n - 2; j >= 0; --j) {
        double cosine, sine;
        rotationFromStored(v[j], &cosine, &sine);
        for (int i = 0; i < m; ++i) {
            const double temp = cosine * at(a, lda, i, j) - sine * at(a, lda, i, n - 1);
            at(a, lda, i, n - 1) = sine * at(a, lda, i, j) + cosine * at(a, lda, i, n - 1);
            at(a, lda, i, j) = temp;
        }
    }
    for (int j = 0; j < n - 1; ++j) {
        double cosine, sine;
        rotationFromStored(w[j], &cosine, &sine);
        for (int i = 0; i < m; ++i) {
            const double temp = cosine * at(a, lda, i, j) + sine * at(a, lda, i, n - 1);
            at(a, lda, i, n - 1) = -sine * at(a, lda, i, j) + cosine * at(a, lda, i, n - 1);
            at(a, lda, i, j) = temp;
        }
    }
}

void accumulateOrthogonalFactor(int m, int n, double* q, int ldq, double* scratch) {
    const int minmn = m < n ? m : n;
    // Clears the strict upper triangle, where the factorisation kept R, leaving only the reflector
    // vectors below it.
    for (int j = 1; j < minmn; ++j)
        for (int i = 0; i < j; ++i) at(q, ldq, i, j) = 0.0;
    // Columns n..m-1 start as unit vectors, so q must have room for m columns.
    for (int j = n; j < m; ++j) {
        for (int i = 0; i < m; ++i) at(q, ldq, i, j) = 0.0;
        at(q, ldq, j, j) = 1.0;
    }
    // The reflectors are applied from last to first. Each is I - v v^T / v[k], with v[k] the 1 +
    // |a_kk|/norm that explainSingularSystem put on the diagonal. A zero v[k] leaves the column as
    // a unit vector.
    for (int k = minmn - 1; k >= 0; --k) {
        for (int i = k; i < m; ++i) {
            scratch[i] = at(q, ldq, i, k);
            at(q, ldq, i, k) = 0.0;
        }
        at(q, ldq, k, k) = 1.0;
        if (scratch[k] == 0.0) continue;
        for (int j = k; j < m; ++j) {
            double sum = 0.0;
            for (int i = k; i < m; ++i) sum += at(q, ldq, i, j) * scratch[i];
            const double temp = sum / scratch[k];
            for (int i = k; i < m; ++i) at(q, ldq, i, j) -= temp * scratch[i];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Finite-difference Jacobian
// ---------------------------------------------------------------------------------------------

namespace {
// Slots of savedReals: the variable's value before perturbation, the increment in use, and the
// relative base increment.
enum FdReal { kFdSavedValue = 0, kFdIncrement = 1, kFdBaseIncrement = 2 };
// Slots of savedInts: the current column counted from 1, and the direction of the pending
// evaluation.
enum FdInt { kFdColumn = 0, kFdDirection = 1 };
enum FdDirection { kForward = 0, kBackwardHalf = 1, kBackwardAfterFailure = 2 };
// kFdPending asks the caller to evaluate the residual at the perturbed x and call again. The
// caller passes kFdFailed back when that evaluation failed.
enum FdState { kFdStart = 0, kFdPending = 1, kFdFailed = 2 };

// Moves variable j (from 0) off the base point: forward for direction 0, backward otherwise.
int perturb(double* x, const double* nominal, double* savedReals, const int* savedInts) {
    const int j = savedInts[kFdColumn] - 1;
    savedReals[kFdSavedValue] = x[j];
    const double magnitude = fabs(x[j]);
    // h = base * max(nominal or 1, |x_j|). With base 1.49e-8, x_j = 100 and nominal 1, h =
    // 1.49e-6. A zero product falls back to the base increment.
    double h = savedReals[kFdBaseIncrement] * fmax(nominal != nullptr ? nominal[j] : 1.0, magnitude);
    if (h == 0.0) h = savedReals[kFdBaseIncrement];
    savedReals[kFdIncrement] = h;
    x[j] = savedInts[kFdDirection] == kForward ? x[j] + h : x[j] - h;
    return kFdPending;
}

void restoreBase(int m, double* residual, const double* base) {
    // Leaves the caller's residual equal to the unperturbed values.
    for (int i = 0; i < m; ++i) residual[i] = base[i];
}

double columnSum(int m, const double* J, int ld, int j) {
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += fabs(J[i + static_cast<long>(j) * ld]);
    return sum;
}
}  // namespace

int numericJacobian(int* state, int n, int m, double* x, double* residual, double* secondary, double* J, int ld,
                    int lower, int upper, const double* nominal, double* base, double* scratch, double* savedReals,
                    int* savedInts, int largeStep, int debug, const char* const* names, int compareAnalytic) {
    (void)secondary;
    (void)lower;
    (void)upper;
    (void)scratch;
    char line[kDebugLineSize];
    // The first call needs the residual at the unperturbed x. It is kept in base, and column 1 is
    // perturbed forward.
    if (*state == kFdStart) {
        savedReals[kFdBaseIncrement] = largeStep != 0 ? kLargeStepIncrement : sqrt(kEpsilon);
        for (int i = 0; i < m; ++i) base[i] = residual[i];
        savedInts[kFdColumn] = 1;
        savedInts[kFdDirection] = kForward;
        *state = perturb(x, nominal, savedReals, savedInts);
        return *state;
    }

    const bool failed = *state == kFdFailed;
    const int j = savedInts[kFdColumn] - 1;
    const double h = savedReals[kFdIncrement];
    double* column = J + static_cast<long>(j) * ld;
    // x is restored before any further perturbation, so every step starts from the base point.
    x[j] = savedReals[kFdSavedValue];
    const char* name = nameOf(names, j, "");

    switch (savedInts[kFdDirection]) {
        case kForward:
            // A failed forward evaluation is retried once in the backward direction.
            if (failed) {
                savedInts[kFdDirection] = kBackwardAfterFailure;
                *state = perturb(x, nominal, savedReals, savedInts);
                return *state;
            }
            // In this mode J still holds the analytic column on entry. Each entry is compared with
            // the forward quotient before being overwritten.
            if (debug != 0 && compareAnalytic != 0 && largeStep == 0) {
                const double sum = columnSum(m, J, ld, j);
                for (int i = 0; i < m; ++i) {
                    const double d = (residual[i] - base[i]) / h;
                    if (fabs(column[i] - d) > kMismatch * sum) {
                        SnprintfC(line, sizeof(line), kForwardMismatchFormat, j + 1, name, i + 1, column[i], d, sum);
                        LogMessage(line);
                    }
                }
            }
            for (int i = 0; i < m; ++i) column[i] = (residual[i] - base[i]) / h;
            // With large steps a backward evaluation follows, and the two quotients are averaged.
            if (largeStep != 0) {
                savedInts[kFdDirection] = kBackwardHalf;
                *state = perturb(x, nominal, savedReals, savedInts);
                return *state;
            }
            break;
        case kBackwardHalf:
            // If the backward evaluation fails, the forward column is kept.
            if (failed) break;  // keep the forward column
            {
                const double sum = debug != 0 ? columnSum(m, J, ld, j) : 0.0;
                for (int i = 0; i < m; ++i) {
                    const double b = -(residual[i] - base[i]) / h;
                    if (debug != 0 && fabs(b - column[i]) > kMismatch * sum) {
                        SnprintfC(line, sizeof(line), kCentralMismatchFormat, j + 1, name, i + 1, column[i], b, sum);
                        LogMessage(line);
                    }
                    // The average is the central difference. For r = x^2 at x = 1 with h = 1e-6:
                    // forward 2.000001, backward 1.999999, result 2.
                    column[i] = 0.5 * column[i] + 0.5 * b;
                }
            }
            break;
        default:  // backward after a failed forward evaluation
            // Both directions failed: the residual is restored and kFdFailed ends the sweep.
            if (failed) {
                restoreBase(m, residual, base);
                *state = kFdFailed;
                return *state;
            }
            for (int i = 0; i < m; ++i) column[i] = -(residual[i] - base[i]) / h;
            break;
    }

    // Column j is complete.
    savedInts[kFdDirection] = kForward;
    // The next column is stored 1-based, hence j + 2.
    if (j + 1 < n) {
        savedInts[kFdColumn] = j + 2;
        *state = perturb(x, nominal, savedReals, savedInts);
        return *state;
    }
    // After the last column, x is already restored and the residual is reset, and kFdStart tells
    // the caller the Jacobian is complete.
    restoreBase(m, residual, base);
    *state = kFdStart;
    return *state;
}

// ---------------------------------------------------------------------------------------------
// Pivoted QR factorisation
// ---------------------------------------------------------------------------------------------

int explainSingularSystem(int m, int n, double* a, int lda, int pivot, int* ipvt, int lipvt, double* rdiag,
                          double* acnorm, double* wa, const char* const* names, const double* x, int options) {
    (void)lipvt;
    bool smallColumn = false;
    // acnorm keeps the original column norms. rdiag holds the norms of the part not yet
    // eliminated, and wa holds the norms at their last recomputation.
    for (int j = 0; j < n; ++j) {
        acnorm[j] = safeNorm2(m, &at(a, lda, 0, j));
        rdiag[j] = acnorm[j];
        wa[j] = rdiag[j];
        if (ipvt != nullptr) ipvt[j] = j;
        // Records whether any column was small before elimination. This decides whether the note
        // about eliminated dependencies is printed.
        if (acnorm[j] < kSmallPivot) smallColumn = true;
    }
    const bool debug = (options & kNonlinearDebug) != 0;
    bool difficultPrinted = false;
    bool notePrinted = false;
    char line[kDebugLineSize];
    const int minmn = m < n ? m : n;
    for (int j = 0; j < minmn; ++j) {
        if (pivot != 0) {
            // Chooses the remaining column with the largest remaining norm.
            int kmax = j;
            for (int k = j; k < n; ++k)
                if (rdiag[k] > rdiag[kmax]) kmax = k;
            // If even the largest remaining norm is small, the variable of that pivot is logged.
            // The two general messages are printed at most once per call.
            if (rdiag[kmax] < kSmallPivot && debug) {
                if (!difficultPrinted) {
                    LogMessage(kDifficultSystem);
                    difficultPrinted = true;
                }
                if (!smallColumn && !notePrinted) {
                    LogMessage(kNoSmallColumn);
                    notePrinted = true;
                }
                // ipvt maps the pivoted column back to the original 0-based variable.
                const int variable = ipvt != nullptr ? ipvt[kmax] : kmax;
                SnprintfC(line, sizeof(line), kSmallPivotFormat, variable + 1, nameOf(names, variable, "?"),
                          x != nullptr ? x[variable] : 0.0, rdiag[kmax], j + 1 < minmn ? "," : ".");
                LogMessage(line);
            }
            if (kmax != j) {
                for (int i = 0; i < m; ++i) {
                    const double temp = at(a, lda, i, j);
                    at(a, lda, i, j) = at(a, lda, i, kmax);
                    at(a, lda, i, kmax) = temp;
                }
                // rdiag[j] and wa[j] need no saving, because rdiag[j] is overwritten at the end of
                // this step.
                rdiag[kmax] = rdiag[j];
                wa[kmax] = wa[j];
                if (ipvt != nullptr) {
                    const int k = ipvt[j];
                    ipvt[j] = ipvt[kmax];
                    ipvt[kmax] = k;
                }
            }
        }
        double ajnorm = safeNorm2(m - j, &at(a, lda, j, j));
        if (ajnorm != 0.0) {
            // The sign follows a(j,j), so adding 1 below cannot cancel. The reflector's diagonal
            // entry lies between 1 and 2 and serves as the divisor for every reflection.
            if (at(a, lda, j, j) < 0.0) ajnorm = -ajnorm;
            for (int i = j; i < m; ++i) at(a, lda, i, j) /= ajnorm;
            at(a, lda, j, j) += 1.0;
            for (int k = j + 1; k < n; ++k) {
                double sum = 0.0;
                for (int i = j; i < m; ++i) sum += at(a, lda, i, j) * at(a, lda, i, k);
                const double temp = sum / at(a, lda, j, j);
                for (int i = j; i < m; ++i) at(a, lda, i, k) -= temp * at(a, lda, i, j);
                if (pivot == 0 || rdiag[k] == 0.0) continue;
                const double t = at(a, lda, j, k) / rdiag[k];
                // Removes the row-j contribution from the remaining norm: new = old * sqrt(1 -
                // (a_jk/old)^2), clamped at zero.
                rdiag[k] *= sqrt(fmax(0.0, 1.0 - t * t));
                const double ratio = rdiag[k] / wa[k];
                // Once the norm has shrunk to a ratio below about 6.7e-8 of its last recomputed
                // value, it is recomputed from rows j+1.. to avoid cancellation error.
                if (0.05 * ratio * ratio <= kEpsilon) {
                    rdiag[k] = safeNorm2(m - j - 1, &at(a, lda, j + 1, k));
                    wa[k] = rdiag[k];
                }
            }
        }
        // The diagonal of R, which is 0 for a column that was already zero.
        rdiag[j] = -ajnorm;
    }
    // Returns pivot unchanged.
    return pivot;
}
