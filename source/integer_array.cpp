// The Integer array family: thin named operations over the templates shared with the Real and
// String families.
#include "integer_array.h"

#include <stdarg.h>

#include "array_family_compose.h"
#include "array_family_shape.h"
#include "array_family_subscript.h"
#include "array_stacks.h"

namespace family = array_family;

// The sizes follow ndims in the variable argument list, so the list is started from ndims and
// ended only after IntegerConstructArgs has read every size from it.
IntegerArray IntegerConstruct(int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    IntegerArray a = IntegerConstructArgs(ndims, sizes);
    va_end(sizes);
    return a;
}

// The matrix and vector forms take fixed sizes and go straight to the shared templates, with no
// variable argument list.
IntegerArray IntegerConstructMatrix(int32_t rows, int32_t columns) {
    return family::newMatrix<IntegerArray>(rows, columns);
}
IntegerArray IntegerConstructVector(int32_t n) { return family::newVector<IntegerArray>(n); }

void IntegerAssign(IntegerArray a, IntegerArray b) { family::assign(a, b); }

// The subscripts follow a in the variable argument list; family::elementAddress decides how many
// it reads, so the caller must pass one per dimension of a.
int32_t* IntegerElementAddress(IntegerArray a, ...) {
    va_list subscripts;
    va_start(subscripts, a);
    int32_t* element = family::elementAddress(a, subscripts);
    va_end(subscripts);
    return element;
}

int32_t IntegerGetElement(IntegerArray a, ...) {
    va_list subscripts;
    va_start(subscripts, a);
    // The element is read before va_end, while the list that located it is still open.
    const int32_t value = *family::elementAddress(a, subscripts);
    va_end(subscripts);
    return value;
}

// The value comes before the array so that a is the last named parameter, the one va_start needs
// in front of the subscripts.
void IntegerSetElement(int32_t value, IntegerArray a, ...) {
    va_list subscripts;
    va_start(subscripts, a);
    *family::elementAddress(a, subscripts) = value;
    va_end(subscripts);
}

int IntegerSize(IntegerArray a, int i) { return family::size(a, i); }
IntegerArray IntegerSizes(IntegerArray a) { return family::sizes(a); }
void IntegerPrintDims(IntegerArray a) { family::printDims(a); }

// The n arrays that follow n are passed by value in the variable argument list and read by the
// shared template.
IntegerArray IntegerArrayOfArrays(int32_t n, ...) {
    va_list arrays;
    va_start(arrays, n);
    IntegerArray r = family::arrayOfArrays<IntegerArray>(n, arrays);
    va_end(arrays);
    return r;
}

IntegerArray IntegerFromScalars(int32_t n, ...) {
    va_list values;
    va_start(values, n);
    IntegerArray r = family::fromScalars<IntegerArray>(n, values);
    va_end(values);
    return r;
}

// Both record forms read an Integer field at the same byte offset in each record of the Real
// record array a.
IntegerArray IntegerRecordField(RealArray a, size_t offset) { return family::recordField<IntegerArray>(a, offset); }
IntegerArray IntegerRecordArrayField(RealArray a, size_t offset) {
    return family::recordArrayField<IntegerArray>(a, offset);
}

// The arrays to join follow n, so the list is started from n; k is passed to the template
// unchanged.
IntegerArray IntegerCat(int32_t k, int32_t n, ...) {
    va_list arrays;
    va_start(arrays, n);
    IntegerArray r = family::cat<IntegerArray>(k, n, arrays);
    va_end(arrays);
    return r;
}

IntegerArray IntegerPromote(IntegerArray a, int32_t n) { return family::promote(a, n); }
IntegerArray IntegerPromoteScalar(int32_t x, int32_t n) { return family::promoteScalar<IntegerArray>(x, n); }

IntegerArray IntegerSubscript(IntegerArray a, ...) {
    va_list items;
    va_start(items, a);
    IntegerArray r = family::subscript(a, items);
    va_end(items);
    return r;
}

// out is the last named parameter, so the subscripts are read from the list after it, and the
// selected elements of a are written through them.
void IntegerSubscriptAssign(IntegerArray a, IntegerArray out, ...) {
    va_list items;
    va_start(items, out);
    family::subscriptAssign(a, out, items);
    va_end(items);
}

IntegerArray IntegerFill(IntegerArray a, int32_t x) { return family::fill(a, x); }

// The fill value comes first and ndims last, so the sizes read from the list follow ndims.
IntegerArray IntegerFillNew(int32_t x, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    IntegerArray r = family::fillNew<IntegerArray>(x, ndims, sizes);
    va_end(sizes);
    return r;
}

// The sizes that follow n are read by the shared template, which also receives A.
IntegerArray IntegerFillArray(IntegerArray A, int32_t n, ...) {
    va_list sizes;
    va_start(sizes, n);
    IntegerArray r = family::fillArray(A, n, sizes);
    va_end(sizes);
    return r;
}

int32_t IntegerScalar(IntegerArray a) { return family::scalar(a); }
IntegerArray IntegerVector(IntegerArray a) { return family::vector(a); }
IntegerArray IntegerMatrix(IntegerArray a) { return family::matrix(a); }
IntegerArray IntegerTranspose(IntegerArray a) { return family::transpose(a); }
IntegerArray IntegerSymmetric(IntegerArray a) { return family::symmetric(a); }
