// Templates of the operations that build, read, write and reshape arrays without computing
// with their elements, shared by the Real, Integer and String families: assignment, element
// access, sizes, the dims report, vectors from scalars, promotion, filling, the scalar, vector
// and matrix reshapes, transposition and the symmetric matrix.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include <type_traits>

#include "array_family.h"
#include "messages.h"

namespace array_family {

inline constexpr char kAssignMessage[] = "Array dimensions did not match";
inline constexpr char kSizeMessage[] = "Size must be between 1 and ndims of array";
inline constexpr char kSizeCondition[] = "(i>=1)&&(i<=a.ndims)";
inline constexpr char kPromoteMessage[] = "Promote cannot decrease number of dimensions";
inline constexpr char kPromoteCondition[] = "n>=a.ndims";
inline constexpr char kScalarMessage[] = "scalar requires exactly one element";
inline constexpr char kVectorMessage[] = "vector requires exactly one vector non-unit dimension";
inline constexpr char kVectorCondition[] = "!found_non_one";
inline constexpr char kMatrixMessage[] = "matrix requires size(x,i)=1 for i>2";
inline constexpr char kTransposeMessage[] = "transpose requires ndims>=2";
inline constexpr char kTransposeCondition[] = "a.ndims>=2";
inline constexpr char kSymmetricNdimsMessage[] = "symmetric requires ndims==2";
inline constexpr char kSymmetricNdimsCondition[] = "a.ndims==2";
inline constexpr char kSymmetricSquareMessage[] = "symmetric requires square matrix";
inline constexpr char kSymmetricSquareCondition[] = "a.dims[0]==a.dims[1]";
inline constexpr char kDimsTitle[] = "Dims: ";
inline constexpr char kDimsSizeTitle[] = " ";

// Copies b's elements into a's (destination first), over a's element count.
template <typename Array>
void assign(Array a, Array b) {
    const int32_t n = count(a);
    if (!holds(Traits<Array>::matching(a, b), Traits<Array>::kArgumentsMatch, kAssignMessage)) return;
    for (int32_t i = 0; i < n; ++i) a.data[i] = b.data[i];
}

// Address of the element with a's ndims 1-based subscripts; the row-major index reports a
// subscript outside its dimension.
template <typename Array>
Element<Array>* elementAddress(Array a, va_list subscripts) {
    va_list probe;
    va_copy(probe, subscripts);
    bool inside = true;
    for (int32_t k = 0; k < a.ndims; ++k) {
        const int j = va_arg(probe, int);
        if (j < 1 || j > a.dims[k]) inside = false;
    }
    va_end(probe);
    const int index = LinearIndexArgs(a.ndims, a.dims, subscripts);
    return inside ? a.data + index : scratchElement<Array>();
}

// Size of the 1-based dimension i.
template <typename Array>
int size(Array a, int i) {
    if (!holds((i >= 1) && (i <= a.ndims), kSizeCondition, kSizeMessage)) return 0;
    return a.dims[i - 1];
}

// The sizes as a new Integer vector of ndims elements.
template <typename Array>
IntegerArray sizes(Array a) {
    IntegerArray r = newVector<IntegerArray>(a.ndims);
    for (int32_t k = 0; k < a.ndims; ++k) r.data[k] = a.dims[k];
    return r;
}

// Message lines: ndims, each size, then each element (String: its text; else an indexed value
// line). Returns the element count.
template <typename Array>
int printDims(Array a) {
    LogMessageInteger(kDimsTitle, a.ndims);
    for (int32_t k = 0; k < a.ndims; ++k) LogMessageInteger(kDimsSizeTitle, a.dims[k]);
    const int32_t n = count(a);
    for (int32_t i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<Array, StringArray>) {
            LogMessage(a.data[i] != nullptr ? a.data[i] : "");
        } else {
            LogIndexedValue("", i, 1, static_cast<double>(a.data[i]));
        }
    }
    return n;
}

// A vector of the n values that follow.
template <typename Array>
Array fromScalars(int32_t n, va_list values) {
    Array r = newVector<Array>(n);
    for (int32_t i = 0; i < n; ++i) r.data[i] = stored<Array>(va_arg(values, typename Traits<Array>::Passed));
    return r;
}

// a with trailing dimensions of size 1 up to n; the elements are shared.
template <typename Array>
Array promote(Array a, int32_t n) {
    if (!holds(n >= a.ndims, kPromoteCondition, kPromoteMessage)) return a;
    Array r = shaped<Array>(n);
    for (int32_t k = 0; k < n; ++k) r.dims[k] = k < a.ndims ? a.dims[k] : 1;
    r.data = a.data;
    return r;
}

// An n-dimensional array of size 1 in every dimension holding x.
template <typename Array>
Array promoteScalar(Value<Array> x, int32_t n) {
    Array r = shaped<Array>(n);
    for (int32_t k = 0; k < n; ++k) r.dims[k] = 1;
    r = withElements(r);
    r.data[0] = stored<Array>(x);
    return r;
}

template <typename Array>
Array fill(Array a, Value<Array> x) {
    const int32_t n = count(a);
    for (int32_t i = 0; i < n; ++i) a.data[i] = stored<Array>(x);
    return a;
}

// A new array of ndims sizes (read from the list) filled with x.
template <typename Array>
Array fillNew(Value<Array> x, int32_t ndims, va_list sizeList) {
    Array r = shaped<Array>(ndims);
    for (int32_t k = 0; k < ndims; ++k) r.dims[k] = va_arg(sizeList, int);
    return fill(withElements(r), x);
}

// The single element of a (an array of ndims 0 has one).
template <typename Array>
Value<Array> scalar(Array a) {
    if (!holds(count(a) == 1, Traits<Array>::kOneElement, kScalarMessage)) return Traits<Array>::kNone;
    return a.data[0];
}

// All elements as a vector; at most one dimension may exceed 1. The elements are shared.
template <typename Array>
Array vector(Array a) {
    bool found_non_one = false;
    for (int32_t k = 0; k < a.ndims; ++k) {
        if (a.dims[k] <= 1) continue;
        if (!holds(!found_non_one, kVectorCondition, kVectorMessage)) return emptyResult<Array>();
        found_non_one = true;
    }
    Array r = shaped<Array>(1);
    r.dims[0] = count(a);
    r.data = a.data;
    return r;
}

// a as a matrix of its first two sizes (1 for a missing second); the elements are shared and
// the sizes after the second must all be 1. An array of ndims 0 gives a 1 x 1 matrix.
template <typename Array>
Array matrix(Array a) {
    Array r = shaped<Array>(2);
    r.dims[0] = a.ndims > 0 ? a.dims[0] : 1;
    r.dims[1] = a.ndims > 1 ? a.dims[1] : 1;
    if (!holds(count(a) == count(r), Traits<Array>::kMatrixCount, kMatrixMessage)) return emptyResult<Array>();
    r.data = a.data;
    return r;
}

// a with its first two dimensions exchanged, into new storage.
template <typename Array>
Array transpose(Array a) {
    if (!holds(a.ndims >= 2, kTransposeCondition, kTransposeMessage)) return emptyResult<Array>();
    const int32_t rows = a.dims[0];
    const int32_t columns = a.dims[1];
    Array r = shaped<Array>(a.ndims);
    for (int32_t k = 0; k < a.ndims; ++k) r.dims[k] = a.dims[k];
    r.dims[0] = columns;
    r.dims[1] = rows;
    r = withElements(r);
    const int64_t inner = NrElementsOfDims(a.ndims - 2, a.dims + 2);
    for (int64_t i = 0; i < columns; ++i)
        for (int64_t j = 0; j < rows; ++j)
            for (int64_t k = 0; k < inner; ++k) r.data[(i * rows + j) * inner + k] = a.data[(j * columns + i) * inner + k];
    return r;
}

// The square matrix whose element (i, j) is a's element (min(i, j), max(i, j)): the diagonal
// and upper triangle of a, mirrored.
template <typename Array>
Array symmetric(Array a) {
    if (!holds(a.ndims == 2, kSymmetricNdimsCondition, kSymmetricNdimsMessage)) return emptyResult<Array>();
    if (!holds(a.dims[0] == a.dims[1], kSymmetricSquareCondition, kSymmetricSquareMessage))
        return emptyResult<Array>();
    const int32_t n = a.dims[0];
    Array r = newMatrix<Array>(n, n);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) r.data[i * n + j] = j <= i ? a.data[j * n + i] : a.data[i * n + j];
    return r;
}

// A new array with a's dims reversed whose elements, in linear order, are a's in column-major
// order; a itself when it has at most one dimension.
template <typename Array>
Array swapMajorOrder(Array a) {
    if (a.ndims <= 1) return a;
    Array r = shaped<Array>(a.ndims);
    for (int32_t k = 0; k < a.ndims; ++k) r.dims[k] = a.dims[a.ndims - 1 - k];
    r = withElements(r);
    Traits<Array>::stridedCopy(r, a);
    return r;
}

}  // namespace array_family
