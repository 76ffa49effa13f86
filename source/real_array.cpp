// The Real array family: thin named operations over the templates shared with the Integer and
// String families.
#include "real_array.h"

#include <stdarg.h>

#include "array_family_compose.h"
#include "array_family_shape.h"
#include "array_family_subscript.h"
#include "array_helpers.h"
#include "array_stacks.h"

namespace family = array_family;

// The sizes travel as a va_list, opened after ndims and closed once RealConstructArgs has read
// them; every variadic wrapper below follows this bracket and hands its list to one template call.
RealArray RealConstruct(int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    RealArray a = RealConstructArgs(ndims, sizes);
    va_end(sizes);
    return a;
}

RealArray RealConstructMatrix(int32_t rows, int32_t columns) { return family::newMatrix<RealArray>(rows, columns); }
RealArray RealConstructVector(int32_t n) { return family::newVector<RealArray>(n); }

void RealAssign(RealArray a, RealArray b) { family::assign(a, b); }

// The address comes from the shared subscript template. It points into a's element storage, so it
// stays usable after va_end.
double* RealElementAddress(RealArray a, ...) {
    va_list subscripts;
    va_start(subscripts, a);
    double* element = family::elementAddress(a, subscripts);
    va_end(subscripts);
    return element;
}

// The value is copied out before va_end closes the subscript list.
double RealGetElement(RealArray a, ...) {
    va_list subscripts;
    va_start(subscripts, a);
    const double value = *family::elementAddress(a, subscripts);
    va_end(subscripts);
    return value;
}

// The value comes first so that the subscripts can end the argument list. va_start is anchored on
// a, the last named parameter.
void RealSetElement(double value, RealArray a, ...) {
    va_list subscripts;
    va_start(subscripts, a);
    *family::elementAddress(a, subscripts) = value;
    va_end(subscripts);
}

int RealSize(RealArray a, int i) { return family::size(a, i); }
IntegerArray RealSizes(RealArray a) { return family::sizes(a); }
void RealPrintDims(RealArray a) { family::printDims(a); }

RealArray RealArrayOfArrays(int32_t n, ...) {
    va_list arrays;
    va_start(arrays, n);
    RealArray r = family::arrayOfArrays<RealArray>(n, arrays);
    va_end(arrays);
    return r;
}

RealArray RealFromScalars(int32_t n, ...) {
    va_list values;
    va_start(values, n);
    RealArray r = family::fromScalars<RealArray>(n, values);
    va_end(values);
    return r;
}

RealArray RealRecordField(RealArray a, size_t offset) { return family::recordField<RealArray>(a, offset); }
RealArray RealRecordArrayField(RealArray a, size_t offset) { return family::recordArrayField<RealArray>(a, offset); }

// va_start must name the last fixed parameter. That is n, not k, so the arrays are read after both
// counts.
RealArray RealCat(int32_t k, int32_t n, ...) {
    va_list arrays;
    va_start(arrays, n);
    RealArray r = family::cat<RealArray>(k, n, arrays);
    va_end(arrays);
    return r;
}

RealArray RealPromote(RealArray a, int32_t n) { return family::promote(a, n); }
RealArray RealPromoteScalar(double x, int32_t n) { return family::promoteScalar<RealArray>(x, n); }

// The items are read until the end marker the caller appends; the template decides how many values
// each kind takes.
RealArray RealSubscript(RealArray a, ...) {
    va_list items;
    va_start(items, a);
    RealArray r = family::subscript(a, items);
    va_end(items);
    return r;
}

// The list is anchored on out, so a and out are both fixed and only the subscript items are
// variadic.
void RealSubscriptAssign(RealArray a, RealArray out, ...) {
    va_list items;
    va_start(items, out);
    family::subscriptAssign(a, out, items);
    va_end(items);
}

RealArray RealFill(RealArray a, double x) { return family::fill(a, x); }

RealArray RealFillNew(double x, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    RealArray r = family::fillNew<RealArray>(x, ndims, sizes);
    va_end(sizes);
    return r;
}

RealArray RealFillArray(RealArray A, int32_t n, ...) {
    va_list sizes;
    va_start(sizes, n);
    RealArray r = family::fillArray(A, n, sizes);
    va_end(sizes);
    return r;
}

double RealScalar(RealArray a) { return family::scalar(a); }
RealArray RealVector(RealArray a) { return family::vector(a); }
RealArray RealMatrix(RealArray a) { return family::matrix(a); }

// Only the elements are new: the result keeps a's dims pointer. Its Real storage is sized from a's
// dims, for example {2, 3} gives 6 elements, and each int is converted exactly to double.
RealArray RealFromInteger(IntegerArray a) {
    RealArray r{a.ndims, a.dims, nullptr};
    r.data = AllocReals(family::stackCount(family::wideCount(a.ndims, a.dims)));
    const int32_t n = IntegerNrElements(a);
    for (int32_t i = 0; i < n; ++i) r.data[i] = a.data[i];
    return r;
}

// As RealFromInteger in reverse: a's dims are shared, and each element goes through IntegerFloor
// into new Integer-stack storage.
IntegerArray IntegerFloorArray(RealArray a) {
    IntegerArray r{a.ndims, a.dims, nullptr};
    r.data = AllocIntegers(family::stackCount(family::wideCount(a.ndims, a.dims)));
    const int32_t n = RealNrElements(a);
    for (int32_t i = 0; i < n; ++i) r.data[i] = IntegerFloor(a.data[i]);
    return r;
}
