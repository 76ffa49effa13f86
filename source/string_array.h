// The String array family: the twins of the Real operations of the same names (real_array.h)
// that build, read, write and reshape arrays, on elements that are pointers to NUL-terminated
// texts. The family copies pointers only, never texts: after an assignment, fill,
// concatenation, subscript or duplicate several elements may designate one text, and an
// element whose text lies in the simple-string area becomes invalid when that area is released
// below it (PersistStringArray makes the texts persistent). There is no String arithmetic.
//
// Element pointers come from the thread's String stack; new arrays hold uninitialised pointers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "array_record.h"

StringArray StringConstruct(int32_t ndims, ...);
StringArray StringConstructMatrix(int32_t rows, int32_t columns);
StringArray StringConstructVector(int32_t n);

void StringAssign(StringArray a, StringArray b);
const char* StringGetElement(StringArray a, ...);
void StringSetElement(const char* value, StringArray a, ...);

int StringSize(StringArray a, int i);
IntegerArray StringSizes(StringArray a);
// Message lines: "Dims: " with ndims, one line per size, then each element's text on a line of
// its own. Returns the element count.
int StringPrintDims(StringArray a);

StringArray StringArrayOfArrays(int32_t n, ...);
// Vector of the n text pointers that follow n.
StringArray StringFromScalars(int32_t n, ...);
// The text-pointer field at the byte offset of every record of an array of records.
StringArray StringRecordField(RealArray a, size_t offset);
// The String-array field at the byte offset of every record.
StringArray StringRecordArrayField(RealArray a, size_t offset);
StringArray StringCat(int32_t k, int32_t n, ...);
StringArray StringPromote(StringArray a, int32_t n);
StringArray StringPromoteScalar(const char* x, int32_t n);

StringArray StringSubscript(StringArray a, ...);
void StringSubscriptAssign(StringArray a, StringArray out, ...);

// Every element := the same pointer x; returns a.
StringArray StringFill(StringArray a, const char* x);
StringArray StringFillNew(const char* x, int32_t ndims, ...);
StringArray StringFillArray(StringArray A, int32_t n, ...);

const char* StringScalar(StringArray a);
StringArray StringVector(StringArray a);
StringArray StringMatrix(StringArray a);
StringArray StringTranspose(StringArray a);
// Element (i, j) of the result is a's element (min(i, j), max(i, j)).
StringArray StringSymmetric(StringArray a);
