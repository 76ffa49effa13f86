// Templates of the operations that compose new arrays from several arrays, shared by the Real,
// Integer and String families: the array constructor {a1, ..., an}, concatenation along a
// dimension, fill with an array value, and the field slices of arrays of records.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "array_family.h"

namespace array_family {

inline constexpr char kArrayOfArraysMessage[] = "Arrays in array must be of equal sizes";
inline constexpr char kCatDimensionMessage[] = "Dimension must be between 1 and ndims for cat";
inline constexpr char kCatDimensionCondition[] = "(k>=1)&&(k<=first.ndims)";
inline constexpr char kCatNdimsMessage[] = "Number of dimensions must match for cat";
inline constexpr char kCatNdimsCondition[] = "a.ndims==first.ndims";
inline constexpr char kCatSizesMessage[] = "Sizes must match for cat";
inline constexpr char kCatSizesCondition[] = "first.dims[j]==a.dims[j]";
inline constexpr char kRecordsEmptyMessage[] = "Can only make record slices of non-empty arrays";
inline constexpr char kRecordsEmptyCondition[] = "RealNrElements(a)>0";
inline constexpr char kRecordsConsistencyMessage[] = "Consistency";
inline constexpr char kRecordsConsistencyCondition[] = "lenTemp==lenA*lenElem";
inline constexpr char kRecordsHomogeneousMessage[] = "Can only slice homogenous record arrays";

// {a1, ..., an}: dims {n, a1's dims}; argument i fills the i-th block of a1's element count.
// No arguments give an empty vector.
template <typename Array>
Array arrayOfArrays(int32_t n, va_list arrays) {
    if (n <= 0) return emptyResult<Array>();
    const Array first = va_arg(arrays, Array);
    Array r = shaped<Array>(first.ndims < INT32_MAX ? first.ndims + 1 : -1);
    r.dims[0] = n;
    for (int32_t k = 0; k < first.ndims; ++k) r.dims[k + 1] = first.dims[k];
    r = withElements(r);
    const int64_t block = count(first);
    for (int32_t i = 0; i < n; ++i) {
        const Array next = i == 0 ? first : va_arg(arrays, Array);
        if (!holds(Traits<Array>::matching(first, next), Traits<Array>::kFirstNextMatch, kArrayOfArraysMessage))
            return r;
        copyElements(r.data + i * block, next.data, block);
    }
    return r;
}

// cat(k, a1, ..., an) with k 1-based: along dimension k the result holds a1's slices, then
// a2's, and so on. All arguments are checked before the result is made; no arguments give an
// empty vector.
template <typename Array>
Array cat(int32_t k, int32_t n, va_list arrays) {
    if (n <= 0) return emptyResult<Array>();
    va_list again;
    va_copy(again, arrays);
    const Array first = va_arg(arrays, Array);
    if (!holds((k >= 1) && (k <= first.ndims), kCatDimensionCondition, kCatDimensionMessage)) {
        va_end(again);
        return emptyResult<Array>();
    }
    const int32_t along = k - 1;
    int64_t total = first.dims[along];
    for (int32_t i = 1; i < n; ++i) {
        const Array a = va_arg(arrays, Array);
        bool agree = holds(a.ndims == first.ndims, kCatNdimsCondition, kCatNdimsMessage);
        for (int32_t j = 0; agree && j < first.ndims; ++j)
            if (j != along) agree = holds(first.dims[j] == a.dims[j], kCatSizesCondition, kCatSizesMessage);
        if (!agree) {
            va_end(again);
            return emptyResult<Array>();
        }
        total += a.dims[along];
    }

    Array r = shaped<Array>(first.ndims);
    for (int32_t j = 0; j < first.ndims; ++j) r.dims[j] = first.dims[j];
    r.dims[along] = stackCount(total);
    r = withElements(r);

    const int64_t outer = NrElementsOfDims(along, r.dims);
    const int64_t inner = NrElementsOfDims(r.ndims - k, r.dims + k);
    const int64_t row = total * inner;  // elements of one outer index in the result
    int64_t offset = 0;                 // where the current argument's blocks start in a row
    for (int32_t i = 0; i < n; ++i) {
        const Array a = va_arg(again, Array);
        const int64_t block = a.dims[along] * inner;
        for (int64_t o = 0; o < outer; ++o) copyElements(r.data + o * row + offset, a.data + o * block, block);
        offset += block;
    }
    va_end(again);
    return r;
}

// fill(A, d1, ..., dn): dims {d1, ..., dn, A's dims}; A's elements repeated d1 * ... * dn times.
template <typename Array>
Array fillArray(Array A, int32_t n, va_list sizeList) {
    const int64_t ndims = n < 0 ? -1 : int64_t{n} + A.ndims;
    Array r = shaped<Array>(ndims > INT32_MAX ? -1 : static_cast<int32_t>(ndims));
    for (int32_t k = 0; k < n; ++k) r.dims[k] = va_arg(sizeList, int);
    for (int32_t k = 0; k < A.ndims; ++k) r.dims[n + k] = A.dims[k];
    r = withElements(r);
    const int64_t copies = NrElementsOfDims(n, r.dims);
    const int64_t block = count(A);
    for (int64_t c = 0; c < copies; ++c) copyElements(r.data + c * block, A.data, block);
    return r;
}

// Start of record k of an array of records whose last dimension counts 8-byte words.
inline const char* recordStart(RealArray records, int64_t k, int64_t words) {
    return reinterpret_cast<const char*>(records.data + k * words);
}

// Number of records and words per record of an array of records (an array of ndims 0 is one
// record of one word).
inline void recordLayout(RealArray records, int64_t* howMany, int64_t* words) {
    const int32_t leading = records.ndims > 0 ? records.ndims - 1 : 0;
    *howMany = NrElementsOfDims(leading, records.dims);
    *words = records.ndims > 0 ? records.dims[records.ndims - 1] : 1;
}

// The element-valued field at byte offset f of every record: a's dims without the last.
template <typename Array>
Array recordField(RealArray a, size_t f) {
    const int32_t ndims = a.ndims > 0 ? a.ndims - 1 : 0;
    Array r = shaped<Array>(ndims);
    for (int32_t k = 0; k < ndims; ++k) r.dims[k] = a.dims[k];
    r = withElements(r);
    int64_t howMany = 0, words = 0;
    recordLayout(a, &howMany, &words);
    for (int64_t k = 0; k < howMany; ++k) memcpy(&r.data[k], recordStart(a, k, words) + f, sizeof(Element<Array>));
    return r;
}

// The array-valued field at byte offset f of every record: dims {a's dims without the last,
// the field's dims}; every record's field must have the shape of record 0's.
template <typename Array>
Array recordArrayField(RealArray a, size_t f) {
    if (!holds(RealNrElements(a) > 0, kRecordsEmptyCondition, kRecordsEmptyMessage)) return emptyResult<Array>();
    int64_t lenA = 0, words = 0;
    recordLayout(a, &lenA, &words);
    Array elem;
    memcpy(&elem, recordStart(a, 0, words) + f, sizeof(Array));

    const int32_t leading = a.ndims > 0 ? a.ndims - 1 : 0;
    const int64_t ndims = elem.ndims < 0 ? -1 : int64_t{leading} + elem.ndims;
    Array r = shaped<Array>(ndims < 0 || ndims > INT32_MAX ? -1 : static_cast<int32_t>(ndims));
    for (int32_t k = 0; k < leading; ++k) r.dims[k] = a.dims[k];
    for (int32_t k = 0; k < elem.ndims; ++k) r.dims[leading + k] = elem.dims[k];
    r = withElements(r);

    const int64_t lenElem = count(elem);
    const int64_t lenTemp = count(r);
    if (!holds(lenTemp == lenA * lenElem, kRecordsConsistencyCondition, kRecordsConsistencyMessage)) return r;
    for (int64_t k = 0; k < lenA; ++k) {
        Array elemi;
        memcpy(&elemi, recordStart(a, k, words) + f, sizeof(Array));
        if (!holds(Traits<Array>::matching(elemi, elem), Traits<Array>::kRecordsMatch, kRecordsHomogeneousMessage))
            return r;
        copyElements(r.data + k * lenElem, elemi.data, lenElem);
    }
    return r;
}

}  // namespace array_family
