// Arithmetic of the Real array family: thin named operations over the templates shared with
// the Integer family, and the Real-only relative difference, division, range and linspace.
#include "real_array_arithmetic.h"

#include <math.h>

#include "array_family_arithmetic.h"
#include "array_family_shape.h"

namespace family = array_family;

namespace {

constexpr char kScaleDivMessage[] = "Division by zero in function RealScaleDiv";
constexpr char kScaleDivCondition[] = "t!=0";
constexpr char kDifferenceMessage[] = "Diff";
constexpr char kDifferenceCondition[] = "max_elem==RealNrElements(b)";
constexpr char kRangeMessage[] = "range requires non-zero stride";
constexpr char kRangeCondition[] = "stride!=0";
constexpr char kLinspaceMessage[] = "Linspace number of point>=2";
constexpr char kLinspaceCondition[] = "n>=2";

// Relative tolerance on the element count of a Real range.
constexpr double kRangeTolerance = 1.11022302462516e-16;

}  // namespace

RealArray RealAdd(RealArray res, RealArray a, RealArray b) { return family::add(res, a, b); }
RealArray RealAddNew(RealArray a, RealArray b) { return family::add(RealSimilar(a), a, b); }
RealArray RealSubtract(RealArray res, RealArray a, RealArray b) { return family::subtract(res, a, b); }
RealArray RealSubtractNew(RealArray a, RealArray b) { return family::subtract(RealSimilar(a), a, b); }
RealArray RealScale(RealArray res, RealArray a, double s) { return family::scale(res, a, s); }
RealArray RealScaleNew(RealArray a, double s) { return family::scale(RealSimilar(a), a, s); }
RealArray RealNegate(RealArray res, RealArray a) { return family::negate(res, a); }
RealArray RealNegateNew(RealArray a) { return family::negate(RealSimilar(a), a); }

RealArray RealScaleDiv(RealArray a, double t) {
    if (!family::holds(t != 0, kScaleDivCondition, kScaleDivMessage)) return family::emptyResult<RealArray>();
    return family::scale(RealSimilar(a), a, 1.0 / t);
}

double RealSum(RealArray a) { return family::sum(a); }
double RealSumAbs(RealArray a) { return family::sumAbs(a); }
double RealMax(RealArray a) { return family::maximum(a); }
double RealMin(RealArray a) { return family::minimum(a); }
double RealProduct(RealArray a) { return family::product(a); }

double RealRelativeDifference(RealArray a, RealArray b) {
    const int32_t max_elem = RealNrElements(a);
    if (!family::holds(max_elem == RealNrElements(b), kDifferenceCondition, kDifferenceMessage)) return 0.0;
    double s = 0.0;
    for (int32_t i = 0; i < max_elem; ++i) s += fabs((a.data[i] - b.data[i]) / (fabs(a.data[i]) + 1.0));
    return s;
}

RealArray RealTranspose(RealArray a) { return family::transpose(a); }
RealArray RealOuterProduct(RealArray a, RealArray b) { return family::outerProduct(a, b); }
RealArray RealSymmetric(RealArray a) { return family::symmetric(a); }
RealArray RealDiagonal(RealArray v) { return family::diagonal(v); }
RealArray RealCross(RealArray x, RealArray y) { return family::cross(x, y); }
RealArray RealSkew(RealArray x) { return family::skew(x); }

RealArray RealMatrixProduct(RealArray res, RealArray a, RealArray b) { return family::matrixProduct(res, a, b); }
RealArray RealMatrixVectorProduct(RealArray res, RealArray M, RealArray v) {
    return family::matrixVectorProduct(res, M, v);
}
RealArray RealVectorMatrixProduct(RealArray res, RealArray v, RealArray M) {
    return family::vectorMatrixProduct(res, v, M);
}
RealArray RealMatrixProductNew(RealArray a, RealArray b) { return family::matrixProductNew(a, b); }
RealArray RealMatrixVectorProductNew(RealArray M, RealArray v) { return family::matrixVectorProductNew(M, v); }
RealArray RealVectorMatrixProductNew(RealArray v, RealArray M) { return family::vectorMatrixProductNew(v, M); }
double RealScalarProduct(RealArray a, RealArray b) { return family::scalarProduct(a, b); }

RealArray RealIdentity(int32_t n) { return family::identity<RealArray>(n); }
RealArray RealMatrixPower(RealArray a, int32_t n) { return family::matrixPower(a, n); }

// The count is floor((t*eps + d)/s) + 1 with s = |step|, d the distance in the step's direction,
// and t a tolerance that grows with the magnitudes when step or d is not a whole number. A NaN
// or negative quotient gives an empty vector; one beyond the 32-bit range is reported as the
// Real stack's exhaustion.
RealArray RealRange(double start, double stop, double step) {
    if (!family::holds(step != 0, kRangeCondition, kRangeMessage)) return family::emptyResult<RealArray>();
    const double s = fabs(step);
    const double d = step < 0 ? -(stop - start) : stop - start;
    double t = 0.0;
    if (s != floor(s)) t = fabs(d);
    if (d != floor(d)) t += fabs(start) + fabs(stop);
    const double quotient = floor((t * kRangeTolerance + d) / s);
    int64_t n = 0;
    if (quotient >= 2147483647.0) {
        n = -1;
    } else if (quotient >= 0.0) {
        n = static_cast<int64_t>(quotient) + 1;
    }
    RealArray r = family::newVector<RealArray>(family::stackCount(n));
    for (int64_t i = 0; i < n; ++i) r.data[i] = start + static_cast<double>(i) * step;
    return r;
}

// The vector is taken before the check; element i is x1 + i*spacing, the last exactly x2.
RealArray RealLinspace(double x1, double x2, int32_t n) {
    RealArray r = family::newVector<RealArray>(n);
    if (!family::holds(n >= 2, kLinspaceCondition, kLinspaceMessage)) return r;
    const double spacing = (x2 - x1) / (n - 1);
    for (int32_t i = 0; i < n - 1; ++i) r.data[i] = x1 + i * spacing;
    r.data[n - 1] = x2;
    return r;
}
