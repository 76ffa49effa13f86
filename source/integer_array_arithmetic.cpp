// Arithmetic of the Integer array family: thin named operations over the templates shared with
// the Real family, and the Integer range.
#include "integer_array_arithmetic.h"

#include <math.h>

#include "array_family_arithmetic.h"

namespace family = array_family;

namespace {

// These texts go to family::holds when the step is zero; they are the condition and the message it
// reports.
constexpr char kRangeMessage[] = "range requires non-zero stride";
constexpr char kRangeCondition[] = "stride!=0";

}  // namespace

IntegerArray IntegerAdd(IntegerArray res, IntegerArray a, IntegerArray b) { return family::add(res, a, b); }
// Each New form gets a result shaped like a from IntegerSimilar and then runs the same template as
// the in-place form, which writes into that result.
IntegerArray IntegerAddNew(IntegerArray a, IntegerArray b) { return family::add(IntegerSimilar(a), a, b); }
IntegerArray IntegerSubtract(IntegerArray res, IntegerArray a, IntegerArray b) {
    return family::subtract(res, a, b);
}
IntegerArray IntegerSubtractNew(IntegerArray a, IntegerArray b) { return family::subtract(IntegerSimilar(a), a, b); }
IntegerArray IntegerScale(IntegerArray res, IntegerArray a, int32_t s) { return family::scale(res, a, s); }
IntegerArray IntegerScaleNew(IntegerArray a, int32_t s) { return family::scale(IntegerSimilar(a), a, s); }
IntegerArray IntegerNegate(IntegerArray res, IntegerArray a) { return family::negate(res, a); }
IntegerArray IntegerNegateNew(IntegerArray a) { return family::negate(IntegerSimilar(a), a); }

int32_t IntegerSum(IntegerArray a) { return family::sum(a); }
int32_t IntegerSumAbs(IntegerArray a) { return family::sumAbs(a); }
int32_t IntegerMax(IntegerArray a) { return family::maximum(a); }
int32_t IntegerMin(IntegerArray a) { return family::minimum(a); }
int32_t IntegerProduct(IntegerArray a) { return family::product(a); }

IntegerArray IntegerOuterProduct(IntegerArray a, IntegerArray b) { return family::outerProduct(a, b); }
IntegerArray IntegerDiagonal(IntegerArray v) { return family::diagonal(v); }
IntegerArray IntegerCross(IntegerArray x, IntegerArray y) { return family::cross(x, y); }
IntegerArray IntegerSkew(IntegerArray x) { return family::skew(x); }

IntegerArray IntegerMatrixProduct(IntegerArray res, IntegerArray a, IntegerArray b) {
    return family::matrixProduct(res, a, b);
}
IntegerArray IntegerMatrixVectorProduct(IntegerArray res, IntegerArray M, IntegerArray v) {
    return family::matrixVectorProduct(res, M, v);
}
IntegerArray IntegerVectorMatrixProduct(IntegerArray res, IntegerArray v, IntegerArray M) {
    return family::vectorMatrixProduct(res, v, M);
}
IntegerArray IntegerMatrixProductNew(IntegerArray a, IntegerArray b) { return family::matrixProductNew(a, b); }
IntegerArray IntegerMatrixVectorProductNew(IntegerArray M, IntegerArray v) {
    return family::matrixVectorProductNew(M, v);
}
IntegerArray IntegerVectorMatrixProductNew(IntegerArray v, IntegerArray M) {
    return family::vectorMatrixProductNew(v, M);
}
int32_t IntegerScalarProduct(IntegerArray a, IntegerArray b) { return family::scalarProduct(a, b); }

IntegerArray IntegerIdentity(int32_t n) { return family::identity<IntegerArray>(n); }
IntegerArray IntegerMatrixPower(IntegerArray a, int32_t n) { return family::matrixPower(a, n); }

// The difference wraps in 32 bits before it is divided as a double; a count beyond the 32-bit
// range is reported as the Integer stack's exhaustion. Elements follow by adding step, wrapping.
IntegerArray IntegerRange(int32_t start, int32_t stop, int32_t step) {
    // A zero step is refused before the division, so the function returns the family's empty
    // result instead of dividing by zero.
    if (!family::holds(step != 0, kRangeCondition, kRangeMessage)) return family::emptyResult<IntegerArray>();
    // Worked cases: start 1, stop 10, step 3 gives floor(9/3)+1 = 4 elements (1, 4, 7, 10). Start
    // 10, stop 1, step -4 gives floor(2.25)+1 = 3 elements (10, 6, 2). Start 5, stop 1, step 1
    // gives floor(-4)+1 = -3, which leaves n at 0 and yields an empty vector.
    const double quotient = floor(static_cast<double>(family::minus(stop, start)) / static_cast<double>(step)) + 1.0;
    int64_t n = 0;
    if (quotient > 2147483647.0) {
        // When n is -1, the loop below does not run; only stackCount receives the -1.
        n = -1;
    } else if (quotient > 0.0) {
        // Here quotient is at most 2147483647, so the cast to the 64-bit count is exact and the
        // loop index never exceeds the vector length.
        n = static_cast<int64_t>(quotient);
    }
    IntegerArray r = family::newVector<IntegerArray>(family::stackCount(n));
    int32_t value = start;
    // Only n values are written. The wrapping in family::plus can therefore only affect the
    // addition after the last element, which is never stored.
    for (int64_t i = 0; i < n; ++i) {
        r.data[i] = value;
        value = family::plus(value, step);
    }
    return r;
}
