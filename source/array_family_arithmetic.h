// Templates of the operations that compute with the elements, shared by the Real and Integer
// families: element-wise arithmetic, reductions, the special matrices, the vector and matrix
// products and the matrix power. Real elements compute in double precision; Integer elements
// in 32-bit two's complement, wrapping around on overflow. Sums start from 0 and products from
// 1, in increasing element or inner index order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "array_family.h"

namespace array_family {

// Each check below passes holds a condition text, written over the record fields, and the message
// that the report shows with it.
inline constexpr char kAddArgumentsMessage[] = "Add of arrays require arguments of matching size";
inline constexpr char kAddResultMessage[] = "Add of arrays require result of matching size";
inline constexpr char kSubtractArgumentsMessage[] = "Subtract of arrays require arguments of matching size";
inline constexpr char kSubtractResultMessage[] = "Subtract of arrays require result of matching size";
inline constexpr char kScaleResultMessage[] = "Array times scalar require result of matching size";
inline constexpr char kNegateResultMessage[] = "Negating a matrix require result of matching size";
inline constexpr char kOuterFirstMessage[] = "Outerproduct require a vector as first argument";
inline constexpr char kOuterFirstCondition[] = "a.ndims==1";
inline constexpr char kOuterSecondMessage[] = "Outerproduct require a vector as second argument";
inline constexpr char kOuterSecondCondition[] = "b.ndims==1";
inline constexpr char kDiagonalMessage[] = "diagonal requires vector input";
inline constexpr char kDiagonalCondition[] = "a.ndims==1";
inline constexpr char kCrossVectorsMessage[] = "cross requires vector input";
inline constexpr char kCrossVectorsCondition[] = "(x.ndims==1)&&(y.ndims==1)";
inline constexpr char kCrossFirstMessage[] = "cross requires 3-vector input for first argument";
inline constexpr char kCrossFirstCondition[] = "x.dims[0]==3";
inline constexpr char kCrossSecondMessage[] = "cross requires 3-vector input for second argument";
inline constexpr char kCrossSecondCondition[] = "y.dims[0]==3";
inline constexpr char kSkewVectorMessage[] = "skew requires vector input";
inline constexpr char kSkewVectorCondition[] = "x.ndims==1";
inline constexpr char kSkewLengthMessage[] = "skew requires 3-vector input";
inline constexpr char kSkewLengthCondition[] = "x.dims[0]==3";
inline constexpr char kScalarProductFirstMessage[] = "Scalar product requires vector as first operand";
inline constexpr char kScalarProductFirstCondition[] = "a.ndims==1";
inline constexpr char kScalarProductSecondMessage[] = "Scalar product requires vector as second operand";
inline constexpr char kScalarProductSecondCondition[] = "b.ndims==1";
inline constexpr char kScalarProductSizesMessage[] = "Scalar product requires vectors of matching size";
inline constexpr char kScalarProductSizesCondition[] = "a.dims[0]==b.dims[0]";
inline constexpr char kPowerExponentMessage[] = "Matrices can only be raised to positive integer";
inline constexpr char kPowerExponentCondition[] = "n>=0";
inline constexpr char kPowerMatrixMessage[] = "Matrix raised to a positive integer requires a matrix as first operand";
inline constexpr char kPowerMatrixCondition[] = "a.ndims==2";
inline constexpr char kPowerSquareMessage[] =
    "Matrix raised to a positive integer requires a square matrix as first operand";
inline constexpr char kPowerSquareCondition[] = "a.dims[0]==a.dims[1]";

// One check of a product: condition value, condition text, message.
struct ProductCheck {
    // Holds the condition's value as computed when the check list is built, so every condition in
    // a list is evaluated before any is reported.
    bool holds;
    const char* condition;
    const char* message;
};

// Makes the checks in order; false after the first that fails (when no trap took the report).
template <size_t N>
bool allHold(const ProductCheck (&checks)[N]) {
    // Stops at the first failing check, so a call makes at most one report, and the order of the
    // list decides which message is shown.
    for (const ProductCheck& check : checks)
        if (!holds(check.holds, check.condition, check.message)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Element-wise operations over a's element count
// ---------------------------------------------------------------------------------------------

template <typename Array>
Array add(Array res, Array a, Array b) {
    // The short-circuit || means the result check is made only when the argument check passed;
    // after a failure that did not unwind, res comes back with its elements untouched.
    if (!holds(Traits<Array>::matching(a, b), Traits<Array>::kArgumentsMatch, kAddArgumentsMessage) ||
        !holds(Traits<Array>::matching(res, a), Traits<Array>::kResultMatches, kAddResultMessage))
        return res;
    // The loop count comes from a alone; the two matching checks are what lets b and res be
    // indexed over the same range.
    const int32_t n = count(a);
    // Each index is read before it is written, so res may be the same array as a or b; Integer
    // elements wrap, e.g. INT32_MAX plus 1 gives INT32_MIN.
    for (int32_t i = 0; i < n; ++i) res.data[i] = plus(a.data[i], b.data[i]);
    return res;
}

// Same pattern as add, with the element of b taken from the element of a.
template <typename Array>
Array subtract(Array res, Array a, Array b) {
    if (!holds(Traits<Array>::matching(a, b), Traits<Array>::kArgumentsMatch, kSubtractArgumentsMessage) ||
        !holds(Traits<Array>::matching(res, a), Traits<Array>::kResultMatches, kSubtractResultMessage))
        return res;
    const int32_t n = count(a);
    for (int32_t i = 0; i < n; ++i) res.data[i] = minus(a.data[i], b.data[i]);
    return res;
}

// Only res and a are compared; s is the left factor of every product.
template <typename Array>
Array scale(Array res, Array a, Element<Array> s) {
    if (!holds(Traits<Array>::matching(res, a), Traits<Array>::kResultMatches, kScaleResultMessage)) return res;
    const int32_t n = count(a);
    for (int32_t i = 0; i < n; ++i) res.data[i] = times(s, a.data[i]);
    return res;
}

// For Integer elements negated wraps, so INT32_MIN negates to itself.
template <typename Array>
Array negate(Array res, Array a) {
    if (!holds(Traits<Array>::matching(res, a), Traits<Array>::kResultMatches, kNegateResultMessage)) return res;
    const int32_t n = count(a);
    for (int32_t i = 0; i < n; ++i) res.data[i] = negated(a.data[i]);
    return res;
}

// ---------------------------------------------------------------------------------------------
// Reductions over the elements in linear order
// ---------------------------------------------------------------------------------------------

template <typename Array>
Element<Array> sum(Array a) {
    // An array with no elements sums to 0.
    Element<Array> s = 0;
    const int32_t n = count(a);
    for (int32_t i = 0; i < n; ++i) s = plus(s, a.data[i]);
    return s;
}

// A positive element is added, any other subtracted.
template <typename Array>
Element<Array> sumAbs(Array a) {
    // For Real elements a NaN is not greater than 0 and so is subtracted; for Integer elements
    // subtracting INT32_MIN wraps and adds INT32_MIN.
    Element<Array> s = 0;
    const int32_t n = count(a);
    for (int32_t i = 0; i < n; ++i) s = a.data[i] > 0 ? plus(s, a.data[i]) : minus(s, a.data[i]);
    return s;
}

// Starts from the lowest value; only a greater element replaces it (so never a NaN).
template <typename Array>
Element<Array> maximum(Array a) {
    // With no elements the result stays kLowest: -1.7976931348623157e308 for Real, INT32_MIN for
    // Integer.
    Element<Array> m = Traits<Array>::kLowest;
    const int32_t n = count(a);
    for (int32_t i = 0; i < n; ++i)
        if (a.data[i] > m) m = a.data[i];
    return m;
}

template <typename Array>
Element<Array> minimum(Array a) {
    // Mirror of maximum: starts from kHighest, which an empty array returns, and a NaN never
    // compares less, so it never replaces m.
    Element<Array> m = Traits<Array>::kHighest;
    const int32_t n = count(a);
    for (int32_t i = 0; i < n; ++i)
        if (a.data[i] < m) m = a.data[i];
    return m;
}

template <typename Array>
Element<Array> product(Array a) {
    // An array with no elements gives 1.
    Element<Array> p = 1;
    const int32_t n = count(a);
    for (int32_t i = 0; i < n; ++i) p = times(p, a.data[i]);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Special matrices
// ---------------------------------------------------------------------------------------------

template <typename Array>
Array outerProduct(Array a, Array b) {
    // Both rank checks come before any dims[0] is read; a failure that did not unwind gives a
    // vector of length 0.
    if (!holds(a.ndims == 1, kOuterFirstCondition, kOuterFirstMessage) ||
        !holds(b.ndims == 1, kOuterSecondCondition, kOuterSecondMessage))
        return emptyResult<Array>();
    const int32_t rows = a.dims[0];
    const int32_t columns = b.dims[0];
    // Row-major rows by columns; with a of 2 and b of 3 elements, r.data[4] = r(1,1) = a[1]*b[1],
    // since 1*3+1 = 4.
    Array r = newMatrix<Array>(rows, columns);
    // The 64-bit indices keep i*columns from overflowing 32 bits for large matrices.
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < columns; ++j) r.data[i * columns + j] = times(a.data[i], b.data[j]);
    return r;
}

template <typename Array>
Array identity(int32_t n) {
    // 1 on the diagonal and 0 elsewhere, row-major; n = 0 gives a 0 by 0 matrix with no elements.
    Array r = newMatrix<Array>(n, n);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) r.data[i * n + j] = i == j ? 1 : 0;
    return r;
}

template <typename Array>
Array diagonal(Array v) {
    // A non-vector v yields a vector of length 0 when no trap took the report; otherwise v's
    // elements go to positions i*n+i.
    if (!holds(v.ndims == 1, kDiagonalCondition, kDiagonalMessage)) return emptyResult<Array>();
    const int32_t n = v.dims[0];
    Array r = newMatrix<Array>(n, n);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) r.data[i * n + j] = i == j ? v.data[i] : 0;
    return r;
}

// The result is taken before the checks.
template <typename Array>
Array cross(Array x, Array y) {
    // A failed check that did not unwind returns this 3-vector, whose elements this function never
    // writes.
    Array r = newVector<Array>(3);
    // The rank check is first so dims[0] is read only when both records have a dimension 0.
    if (!holds((x.ndims == 1) && (y.ndims == 1), kCrossVectorsCondition, kCrossVectorsMessage) ||
        !holds(x.dims[0] == 3, kCrossFirstCondition, kCrossFirstMessage) ||
        !holds(y.dims[0] == 3, kCrossSecondCondition, kCrossSecondMessage))
        return r;
    const Element<Array>* u = x.data;
    const Element<Array>* v = y.data;
    // Example: x = (1,0,0), y = (0,1,0) gives r = (0,0,1).
    r.data[0] = minus(times(u[1], v[2]), times(u[2], v[1]));
    r.data[1] = minus(times(u[2], v[0]), times(u[0], v[2]));
    r.data[2] = minus(times(u[0], v[1]), times(u[1], v[0]));
    return r;
}

// Rows {0, -x3, x2}, {x3, 0, -x1}, {-x2, x1, 0}; the result is taken before the checks.
template <typename Array>
Array skew(Array x) {
    // As in cross, a failed check without a trap returns this 3 by 3 matrix unwritten.
    Array r = newMatrix<Array>(3, 3);
    if (!holds(x.ndims == 1, kSkewVectorCondition, kSkewVectorMessage) ||
        !holds(x.dims[0] == 3, kSkewLengthCondition, kSkewLengthMessage))
        return r;
    const Element<Array>* v = x.data;
    Element<Array>* m = r.data;
    // m is row-major, element (i,j) at m[3*i+j]; m[1] is row 0, column 1, which is -x3.
    m[0] = 0;
    m[1] = negated(v[2]);
    m[2] = v[1];
    m[3] = v[2];
    m[4] = 0;
    m[5] = negated(v[0]);
    m[6] = negated(v[1]);
    m[7] = v[0];
    m[8] = 0;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Products: each element accumulated from 0 over the inner index in increasing order
// ---------------------------------------------------------------------------------------------

template <typename Array>
Array matrixProduct(Array res, Array a, Array b) {
    // Every condition is evaluated here before any is checked, so sizes are read through
    // sizeOrZero, which gives 0 instead of reading a dimension a record lacks.
    const ProductCheck checks[] = {
        {res.ndims == 2, "res.ndims==2", "Matrix multiply gives a matrix as result"},
        {a.ndims == 2, "a.ndims==2", "Matrix multiply requires that first operand is a matrix"},
        {b.ndims == 2, "b.ndims==2", "Matrix multiply requires that second operand is a matrix"},
        {sizeOrZero(res, 0) == sizeOrZero(a, 0), "res.dims[0]==a.dims[0]",
         "Matrix multiply requires that first dimension of result and first argument match"},
        {sizeOrZero(res, 1) == sizeOrZero(b, 1), "res.dims[1]==b.dims[1]",
         "Matrix multiply requires that second dimension of result and second argument match"},
        {sizeOrZero(a, 1) == sizeOrZero(b, 0), "a.dims[1]==b.dims[0]",
         "Matrix multiply requires that inner dimensions of operands match"},
    };
    // The order of the list is result rank, operand ranks, then the three size matches.
    if (!allHold(checks)) return res;
    // Row-major indexing; for a 2 by 3 and b 3 by 4, res(1,2) at res.data[1*4+2] = 6 sums
    // a.data[3+k]*b.data[4*k+2] for k = 0..2.
    const int64_t rows = a.dims[0], inner = a.dims[1], columns = b.dims[1];
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < columns; ++j) {
            // res is written while a and b are still being read, so the result is only correct
            // when res shares no elements with them; inner = 0 gives all zeros.
            Element<Array> s = 0;
            for (int64_t k = 0; k < inner; ++k) s = plus(s, times(a.data[i * inner + k], b.data[k * columns + j]));
            res.data[i * columns + j] = s;
        }
    return res;
}

template <typename Array>
Array matrixVectorProduct(Array res, Array a, Array b) {
    // Built in full before checking, hence sizeOrZero for every size.
    const ProductCheck checks[] = {
        {a.ndims == 2, "a.ndims==2", "Matrix times vector requires a matrix as first operand"},
        {b.ndims == 1, "b.ndims==1", "Matrix times vector requires a vector as second operand"},
        {res.ndims == 1, "res.ndims==1", "Matrix times vector gives a vector result"},
        {sizeOrZero(res, 0) == sizeOrZero(a, 0), "res.dims[0]==a.dims[0]",
         "Matrix times vector: requires size(M*v,1)=size(M,1)"},
        {sizeOrZero(a, 1) == sizeOrZero(b, 0), "a.dims[1]==b.dims[0]",
         "Matrix times vector: requires size(M,2)==size(v,1)"},
    };
    // Reports in list order: a's rank, b's rank, res's rank, then the two size matches.
    if (!allHold(checks)) return res;
    // The number of columns of a equals the length of b by the last check.
    const int64_t rows = a.dims[0], inner = a.dims[1];
    for (int64_t i = 0; i < rows; ++i) {
        // res(i) is row i of a dotted with b, accumulated from 0; an empty row gives 0.
        Element<Array> s = 0;
        for (int64_t k = 0; k < inner; ++k) s = plus(s, times(a.data[i * inner + k], b.data[k]));
        res.data[i] = s;
    }
    return res;
}

template <typename Array>
Array vectorMatrixProduct(Array res, Array a, Array b) {
    // Built in full before checking, hence sizeOrZero for every size.
    const ProductCheck checks[] = {
        {a.ndims == 1, "a.ndims==1", "Vector times matrix requires a vector as first operand"},
        {b.ndims == 2, "b.ndims==2", "Vector times matrix requires a matrix as second operand"},
        {res.ndims == 1, "res.ndims==1", "Vector times matrix gives a vector result"},
        {sizeOrZero(res, 0) == sizeOrZero(b, 1), "res.dims[0]==b.dims[1]",
         "Vector times matrix: requires size(v*M,1)=size(M,2)"},
        {sizeOrZero(a, 0) == sizeOrZero(b, 0), "a.dims[0]==b.dims[0]",
         "Vector times matrix: requires size(v,1)=size(M,1)"},
    };
    if (!allHold(checks)) return res;
    // res(j) is a dotted with column j of b, whose elements sit columns apart.
    const int64_t inner = b.dims[0], columns = b.dims[1];
    for (int64_t j = 0; j < columns; ++j) {
        Element<Array> s = 0;
        for (int64_t k = 0; k < inner; ++k) s = plus(s, times(a.data[k], b.data[k * columns + j]));
        res.data[j] = s;
    }
    return res;
}

// The New forms shape the result from the operands (0 for a size they lack) and then run the
// form without New, so they make the same checks in the same order.
template <typename Array>
Array matrixProductNew(Array a, Array b) {
    // When a or b is not a matrix the missing size becomes 0, the result is shaped from it, and
    // matrixProduct then reports the rank failure.
    return matrixProduct(newMatrix<Array>(sizeOrZero(a, 0), sizeOrZero(b, 1)), a, b);
}

template <typename Array>
Array matrixVectorProductNew(Array a, Array b) {
    // The result length is a's row count, 0 when a lacks that dimension.
    return matrixVectorProduct(newVector<Array>(sizeOrZero(a, 0)), a, b);
}

template <typename Array>
Array vectorMatrixProductNew(Array a, Array b) {
    // The result length is b's column count, 0 when b lacks that dimension.
    return vectorMatrixProduct(newVector<Array>(sizeOrZero(b, 1)), a, b);
}

template <typename Array>
Element<Array> scalarProduct(Array a, Array b) {
    // After a failed check that did not unwind the result is 0; the rank checks come before
    // dims[0] is compared.
    if (!holds(a.ndims == 1, kScalarProductFirstCondition, kScalarProductFirstMessage) ||
        !holds(b.ndims == 1, kScalarProductSecondCondition, kScalarProductSecondMessage) ||
        !holds(a.dims[0] == b.dims[0], kScalarProductSizesCondition, kScalarProductSizesMessage))
        return 0;
    Element<Array> s = 0;
    // The length a.dims[0] is equal to b.dims[0] by the third check.
    for (int32_t i = 0; i < a.dims[0]; ++i) s = plus(s, times(a.data[i], b.data[i]));
    return s;
}

// a to the power n by squaring: n = 1 gives a itself, n = 0 the identity; the temporaries stay
// on the stacks until the caller's mark is restored.
template <typename Array>
Array matrixPower(Array a, int32_t n) {
    // The exponent is checked first, then rank, then squareness, which reads dims[1] only after
    // rank 2 is confirmed.
    if (!holds(n >= 0, kPowerExponentCondition, kPowerExponentMessage) ||
        !holds(a.ndims == 2, kPowerMatrixCondition, kPowerMatrixMessage) ||
        !holds(a.dims[0] == a.dims[1], kPowerSquareCondition, kPowerSquareMessage))
        return emptyResult<Array>();
    // Returns the same record as a, sharing its elements, not a copy.
    if (n == 1) return a;
    if (n == 0) return identity<Array>(a.dims[0]);
    // Odd n uses a to the n-1 times a; for n = 5 this is P(4)*a with P(4) = P(2)*P(2) and P(2) =
    // a*a, three products in all.
    if (n % 2 != 0) return matrixProductNew(matrixPower(a, n - 1), a);
    // half is computed once and used as both operands; matrixProductNew writes into a fresh
    // matrix, so the result never shares elements with half.
    const Array half = matrixPower(a, n / 2);
    return matrixProductNew(half, half);
}

}  // namespace array_family
