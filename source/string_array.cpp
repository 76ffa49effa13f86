// The String array family: thin named operations over the templates shared with the Real and
// Integer families.
#include "string_array.h"

#include <stdarg.h>

#include "array_family_compose.h"
#include "array_family_shape.h"
#include "array_family_subscript.h"
#include "array_stacks.h"

namespace family = array_family;

// The size list is read by StringConstructArgs. It must supply ndims sizes.
StringArray StringConstruct(int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    StringArray a = StringConstructArgs(ndims, sizes);
    va_end(sizes);
    return a;
}

StringArray StringConstructMatrix(int32_t rows, int32_t columns) { return family::newMatrix<StringArray>(rows, columns); }
StringArray StringConstructVector(int32_t n) { return family::newVector<StringArray>(n); }

void StringAssign(StringArray a, StringArray b) { family::assign(a, b); }

const char* StringGetElement(StringArray a, ...) {
    va_list subscripts;
    va_start(subscripts, a);
    // elementAddress consumes one subscript per dimension from the list, which stays open only
    // until va_end below.
    const char* value = *family::elementAddress(a, subscripts);
    va_end(subscripts);
    return value;
}

void StringSetElement(const char* value, StringArray a, ...) {
    va_list subscripts;
    va_start(subscripts, a);
    *family::elementAddress(a, subscripts) = const_cast<char*>(value);
    va_end(subscripts);
}

int StringSize(StringArray a, int i) { return family::size(a, i); }
IntegerArray StringSizes(StringArray a) { return family::sizes(a); }
int StringPrintDims(StringArray a) { return family::printDims(a); }

StringArray StringArrayOfArrays(int32_t n, ...) {
    va_list arrays;
    va_start(arrays, n);
    StringArray r = family::arrayOfArrays<StringArray>(n, arrays);
    va_end(arrays);
    return r;
}

StringArray StringFromScalars(int32_t n, ...) {
    va_list values;
    va_start(values, n);
    StringArray r = family::fromScalars<StringArray>(n, values);
    va_end(values);
    return r;
}

StringArray StringRecordField(RealArray a, size_t offset) { return family::recordField<StringArray>(a, offset); }
StringArray StringRecordArrayField(RealArray a, size_t offset) {
    return family::recordArrayField<StringArray>(a, offset);
}

// k and n are passed to the shared cat template together with the list of arrays, which starts
// after n.
StringArray StringCat(int32_t k, int32_t n, ...) {
    va_list arrays;
    va_start(arrays, n);
    StringArray r = family::cat<StringArray>(k, n, arrays);
    va_end(arrays);
    return r;
}

StringArray StringPromote(StringArray a, int32_t n) { return family::promote(a, n); }
StringArray StringPromoteScalar(const char* x, int32_t n) { return family::promoteScalar<StringArray>(x, n); }

// The index items after a are read by the shared subscript template, which builds the result
// array.
StringArray StringSubscript(StringArray a, ...) {
    va_list items;
    va_start(items, a);
    StringArray r = family::subscript(a, items);
    va_end(items);
    return r;
}

// The variadic items follow out, so va_start names out, the last fixed parameter.
void StringSubscriptAssign(StringArray a, StringArray out, ...) {
    va_list items;
    va_start(items, out);
    family::subscriptAssign(a, out, items);
    va_end(items);
}

StringArray StringFill(StringArray a, const char* x) { return family::fill(a, x); }

// ndims sizes follow the fill value and are consumed by fillNew while the list is open.
StringArray StringFillNew(const char* x, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    StringArray r = family::fillNew<StringArray>(x, ndims, sizes);
    va_end(sizes);
    return r;
}

StringArray StringFillArray(StringArray A, int32_t n, ...) {
    va_list sizes;
    va_start(sizes, n);
    StringArray r = family::fillArray(A, n, sizes);
    va_end(sizes);
    return r;
}

// These conversions forward directly to the shared shape templates, with the same behaviour as in
// the Real and Integer families.
const char* StringScalar(StringArray a) { return family::scalar(a); }
StringArray StringVector(StringArray a) { return family::vector(a); }
StringArray StringMatrix(StringArray a) { return family::matrix(a); }
StringArray StringTranspose(StringArray a) { return family::transpose(a); }
StringArray StringSymmetric(StringArray a) { return family::symmetric(a); }
