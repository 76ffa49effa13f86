// Helpers of the array runtime: Integer conversions, views over caller memory, the copy out of
// Real elements, the major-order reordering, the when-clause over Boolean arrays and the
// element-wise Boolean operations.
#include "array_helpers.h"

#include <math.h>
#include <stdarg.h>

#include "array_family.h"
#include "array_family_shape.h"
#include "array_stacks.h"

namespace family = array_family;

namespace {

constexpr char kWhenMessage[] = "Internal error in array when.";
constexpr char kWhenShapesCondition[] = "IntegerMatchingSizes(cond,eval)";
constexpr char kWhenStateCondition[] = "IntegerNrElements(state)==IntegerNrElements(cond)";
constexpr char kAndMessage[] = "and of arrays require arguments of matching size";
constexpr char kOrMessage[] = "or of arrays require arguments of matching size";
constexpr char kMatchingCondition[] = "IntegerMatchingSizes(a,b)";

// The value a 32-bit conversion gives where the number has no 32-bit integer value.
constexpr int32_t kNoIntegerValue = INT32_MIN;

// A whole number x as a 32-bit integer, or kNoIntegerValue for NaN and numbers out of range.
int32_t wholeToInteger(double x) {
    if (!(x >= -2147483648.0 && x < 2147483648.0)) return kNoIntegerValue;
    return static_cast<int32_t>(x);
}

// A view: ndims sizes from the list on the thread's Size stack, the caller's elements.
template <typename Array>
Array view(family::Element<Array>* data, int32_t ndims, va_list sizes) {
    const RealArray shape = SizesFromArgs(ndims, sizes);
    return Array{shape.ndims, shape.dims, data};
}

// Boolean a op b into a new array shaped like a (taken before the shapes are compared).
template <typename Operation>
IntegerArray booleanPair(IntegerArray a, IntegerArray b, const char* message, Operation op) {
    IntegerArray r = IntegerSimilar(a);
    if (!family::holds(IntegerMatchingSizes(a, b), kMatchingCondition, message)) return r;
    const int32_t n = IntegerNrElements(a);
    for (int32_t i = 0; i < n; ++i) r.data[i] = op(a.data[i] != 0, b.data[i] != 0) ? 1 : 0;
    return r;
}

}  // namespace

int32_t IntegerFloor(double x) { return wholeToInteger(floor(x)); }

RealArray RealArrayView(double* data, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    RealArray r = view<RealArray>(data, ndims, sizes);
    va_end(sizes);
    return r;
}

IntegerArray IntegerArrayView(int32_t* data, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    IntegerArray r = view<IntegerArray>(data, ndims, sizes);
    va_end(sizes);
    return r;
}

StringArray StringArrayView(char** data, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    StringArray r = view<StringArray>(data, ndims, sizes);
    va_end(sizes);
    return r;
}

IntegerArray IntegerFromRealData(const double* data, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    IntegerArray r = IntegerConstructArgs(ndims, sizes);
    va_end(sizes);
    const int32_t n = IntegerNrElements(r);
    for (int32_t i = 0; i < n; ++i) r.data[i] = wholeToInteger(trunc(data[i]));
    return r;
}

void RealCopyData(double* destination, RealArray a) {
    family::copyElements(destination, a.data, RealNrElements(a));
}

RealArray RealSwapMajorOrder(RealArray a) { return family::swapMajorOrder(a); }
IntegerArray IntegerSwapMajorOrder(IntegerArray a) { return family::swapMajorOrder(a); }
StringArray StringSwapMajorOrder(StringArray a) { return family::swapMajorOrder(a); }

int ArrayWhen(IntegerArray cond, IntegerArray eval, IntegerArray state, int flag, int* fired) {
    if (!family::holds(IntegerMatchingSizes(cond, eval), kWhenShapesCondition, kWhenMessage) ||
        !family::holds(IntegerNrElements(state) == IntegerNrElements(cond), kWhenStateCondition, kWhenMessage))
        return 0;
    int result = 0;
    const int32_t n = IntegerNrElements(cond);
    for (int32_t i = 0; i < n; ++i) {
        if (cond.data[i] == 0) {
            state.data[i] = 1;
        } else if (flag != 0 && eval.data[i] != 0) {
            *fired = 1;
            state.data[i] = 0;
            result = 1;
        }
    }
    return result;
}

IntegerArray BooleanNot(IntegerArray a) {
    IntegerArray r = IntegerSimilar(a);
    const int32_t n = IntegerNrElements(a);
    for (int32_t i = 0; i < n; ++i) r.data[i] = a.data[i] == 0 ? 1 : 0;
    return r;
}

IntegerArray BooleanAnd(IntegerArray a, IntegerArray b) {
    return booleanPair(a, b, kAndMessage, [](bool x, bool y) { return x && y; });
}

IntegerArray BooleanOr(IntegerArray a, IntegerArray b) {
    return booleanPair(a, b, kOrMessage, [](bool x, bool y) { return x || y; });
}
