// The ground shared by the Real, Integer and String array families: per-family traits (the
// element type, the stack it comes from, the family's own condition texts and walkers), the
// guard that reports a failed check, allocation with checked element counts, and wrapping
// element arithmetic for the Integer family.
//
// Results live on the calling thread's stacks until the caller's mark is restored. Every check
// reports through RuntimeAssert, which unwinds to the thread's trap; only when no trap is armed
// does a failed check come back, and the operations then return at once with an empty or
// unchanged result instead of touching memory out of bounds.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "array_record.h"
#include "array_stacks.h"
#include "messages.h"

namespace array_family {

// ---------------------------------------------------------------------------------------------
// Traits of the three families
// ---------------------------------------------------------------------------------------------

template <typename Array>
struct Traits;

template <>
struct Traits<RealArray> {
    using Element = double;
    using Passed = double;  // type of an element passed through "..."
    static constexpr Element kNone = 0.0;
    static constexpr Element kLowest = -1.7976931348623157e308;
    static constexpr Element kHighest = 1.7976931348623157e308;
    static Element* take(int32_t n) { return AllocReals(n); }
    static int matching(RealArray a, RealArray b) { return RealMatchingSizes(a, b); }
    static RealArray similar(RealArray a) { return RealSimilar(a); }
    static RealArray duplicate(RealArray a) { return RealDuplicate(a); }
    static void walk(RealArray r, int o, int e, RealArray a, int s, int g, int c, const SubscriptDescriptor* p) {
        RealSubscriptWalk(r, o, e, a, s, g, c, p);
    }
    static void assignWalk(RealArray t, int o, int e, RealArray b, int s, int g, int c, const SubscriptDescriptor* p) {
        RealSubscriptAssignWalk(t, o, e, b, s, g, c, p);
    }
    static void stridedCopy(RealArray r, RealArray a) { RealStridedCopy(r, 0, a, 0, 1, 0); }
    static constexpr char kArgumentsMatch[] = "RealMatchingSizes(a,b)";
    static constexpr char kResultMatches[] = "RealMatchingSizes(res,a)";
    static constexpr char kFirstNextMatch[] = "RealMatchingSizes(first,next)";
    static constexpr char kRecordsMatch[] = "RealMatchingSizes(elemi,elem)";
    static constexpr char kOneElement[] = "RealNrElements(a)==1";
    static constexpr char kMatrixCount[] = "RealNrElements(a)==RealNrElements(res)";
};

template <>
struct Traits<IntegerArray> {
    using Element = int32_t;
    using Passed = int;
    static constexpr Element kNone = 0;
    static constexpr Element kLowest = INT32_MIN;
    static constexpr Element kHighest = INT32_MAX;
    static Element* take(int32_t n) { return AllocIntegers(n); }
    static int matching(IntegerArray a, IntegerArray b) { return IntegerMatchingSizes(a, b); }
    static IntegerArray similar(IntegerArray a) { return IntegerSimilar(a); }
    static IntegerArray duplicate(IntegerArray a) { return IntegerDuplicate(a); }
    static void walk(IntegerArray r, int o, int e, IntegerArray a, int s, int g, int c, const SubscriptDescriptor* p) {
        IntegerSubscriptWalk(r, o, e, a, s, g, c, p);
    }
    static void assignWalk(IntegerArray t, int o, int e, IntegerArray b, int s, int g, int c,
                           const SubscriptDescriptor* p) {
        IntegerSubscriptAssignWalk(t, o, e, b, s, g, c, p);
    }
    static void stridedCopy(IntegerArray r, IntegerArray a) { IntegerStridedCopy(r, 0, a, 0, 1, 0); }
    static constexpr char kArgumentsMatch[] = "IntegerMatchingSizes(a,b)";
    static constexpr char kResultMatches[] = "IntegerMatchingSizes(res,a)";
    static constexpr char kFirstNextMatch[] = "IntegerMatchingSizes(first,next)";
    static constexpr char kRecordsMatch[] = "IntegerMatchingSizes(elemi,elem)";
    static constexpr char kOneElement[] = "IntegerNrElements(a)==1";
    static constexpr char kMatrixCount[] = "IntegerNrElements(a)==IntegerNrElements(res)";
};

template <>
struct Traits<StringArray> {
    using Element = char*;
    using Passed = const char*;
    static constexpr const char* kNone = "";
    static Element* take(int32_t n) { return AllocStrings(n); }
    static int matching(StringArray a, StringArray b) { return StringMatchingSizes(a, b); }
    static StringArray similar(StringArray a) { return StringSimilar(a); }
    static StringArray duplicate(StringArray a) { return StringDuplicate(a); }
    static void walk(StringArray r, int o, int e, StringArray a, int s, int g, int c, const SubscriptDescriptor* p) {
        StringSubscriptWalk(r, o, e, a, s, g, c, p);
    }
    static void assignWalk(StringArray t, int o, int e, StringArray b, int s, int g, int c,
                           const SubscriptDescriptor* p) {
        StringSubscriptAssignWalk(t, o, e, b, s, g, c, p);
    }
    static void stridedCopy(StringArray r, StringArray a) { StringStridedCopy(r, 0, a, 0, 1, 0); }
    static constexpr char kArgumentsMatch[] = "StringMatchingSizes(a,b)";
    static constexpr char kFirstNextMatch[] = "StringMatchingSizes(first,next)";
    static constexpr char kRecordsMatch[] = "StringMatchingSizes(elemi,elem)";
    static constexpr char kOneElement[] = "StringNrElements(a)==1";
    static constexpr char kMatrixCount[] = "StringNrElements(a)==StringNrElements(res)";
};

template <typename Array>
using Element = typename Traits<Array>::Element;

// An element value as the family hands it out (a String element as a read-only text).
template <typename Array>
using Value = std::conditional_t<std::is_same_v<Array, StringArray>, const char*, Element<Array>>;

// An element value stored into an array (a String element stores the pointer, never the text).
template <typename Array>
Element<Array> stored(Value<Array> x) {
    if constexpr (std::is_same_v<Array, StringArray>) {
        return const_cast<char*>(x);
    } else {
        return x;
    }
}

// ---------------------------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------------------------

// True when the condition holds. Otherwise reports "  message\n  Failed condition: text\n",
// which unwinds to the thread's trap; false comes back only when no trap is armed.
inline bool holds(bool condition, const char* conditionText, const char* message) {
    if (condition) return true;
    RuntimeAssert(0, conditionText, message);
    return false;
}

// Number of elements of an array record, 32-bit like the record's own count.
template <typename Array>
int32_t count(const Array& a) {
    return NrElementsOfDims(a.ndims, a.dims);
}

// Size of dimension k, or 0 when the array has no such dimension (results of New operations
// are shaped from it before the checks that refuse the argument).
template <typename Array>
int32_t sizeOrZero(const Array& a, int32_t k) {
    return k >= 0 && k < a.ndims ? a.dims[k] : 0;
}

// ---------------------------------------------------------------------------------------------
// Allocation with checked element counts
// ---------------------------------------------------------------------------------------------

// A count as the stacks take it: -1, which every stack refuses as exhausted, for a negative
// count or one beyond the 32-bit range.
inline int32_t stackCount(int64_t n) { return n < 0 || n > INT32_MAX ? -1 : static_cast<int32_t>(n); }

// Product of the sizes in 64 bits (1 for no dimensions), as stackCount takes it: -1 for a
// negative size, and a value beyond the 32-bit range for a product that leaves it.
inline int64_t wideCount(int32_t ndims, const int32_t* dims) {
    constexpr int64_t kBeyond = int64_t{INT32_MAX} + 1;
    int64_t product = 1;
    bool empty = false;
    for (int32_t k = 0; k < ndims; ++k) {
        if (dims[k] < 0) return -1;
        if (dims[k] == 0) empty = true;
        if (!empty && product < kBeyond) product *= dims[k];
    }
    if (empty) return 0;
    return product < kBeyond ? product : kBeyond;
}

// A record of ndims dimensions with its dims on the Size stack, not filled, and no elements.
template <typename Array>
Array shaped(int32_t ndims) {
    return Array{ndims, AllocSizes(ndims), nullptr};
}

// Takes r's element count of elements from the family's stack; returns r.
template <typename Array>
Array withElements(Array r) {
    r.data = Traits<Array>::take(stackCount(wideCount(r.ndims, r.dims)));
    return r;
}

// A new array with the given sizes.
template <typename Array>
Array newArray(int32_t ndims, const int32_t* dims) {
    Array r = shaped<Array>(ndims);
    for (int32_t k = 0; k < ndims; ++k) r.dims[k] = dims[k];
    return withElements(r);
}

template <typename Array>
Array newVector(int32_t n) {
    return newArray<Array>(1, &n);
}

template <typename Array>
Array newMatrix(int32_t rows, int32_t columns) {
    const int32_t dims[2] = {rows, columns};
    return newArray<Array>(2, dims);
}

// The result an operation gives back after a failed check that did not unwind.
template <typename Array>
Array emptyResult() {
    return newVector<Array>(0);
}

// Where a refused element access points when no trap took the report: a scratch element of the
// thread, never an element outside the array.
template <typename Array>
Element<Array>* scratchElement() {
    thread_local Element<Array> scratch{};
    scratch = Element<Array>{};
    return &scratch;
}

// Copies n elements; n <= 0 copies nothing. The regions may overlap.
template <typename T>
void copyElements(T* to, const T* from, int64_t n) {
    if (n > 0) memmove(to, from, sizeof(T) * static_cast<size_t>(n));
}

// ---------------------------------------------------------------------------------------------
// Element arithmetic: Real elements in double precision, Integer elements in 32-bit two's
// complement that wraps around without overflow traps.
// ---------------------------------------------------------------------------------------------

inline double plus(double a, double b) { return a + b; }
inline double minus(double a, double b) { return a - b; }
inline double times(double a, double b) { return a * b; }
inline double negated(double a) { return -a; }

inline int32_t plus(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t minus(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t times(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t negated(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

}  // namespace array_family
