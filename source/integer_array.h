// The Integer array family (also Boolean arrays: 0 false, any other value true): construction,
// element access, sizes, the array constructor, concatenation, record slices, promotion,
// subscripting, filling and reshaping. The arithmetic is in integer_array_arithmetic.h.
//
// Each operation is the twin of the Real one of the same name and behaves as real_array.h
// says, with signed 32-bit elements on the thread's Integer stack.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "array_record.h"

IntegerArray IntegerConstruct(int32_t ndims, ...);
IntegerArray IntegerConstructMatrix(int32_t rows, int32_t columns);
IntegerArray IntegerConstructVector(int32_t n);

void IntegerAssign(IntegerArray a, IntegerArray b);
int32_t* IntegerElementAddress(IntegerArray a, ...);
int32_t IntegerGetElement(IntegerArray a, ...);
void IntegerSetElement(int32_t value, IntegerArray a, ...);

int IntegerSize(IntegerArray a, int i);
IntegerArray IntegerSizes(IntegerArray a);
// As RealPrintDims, each element written as a double.
void IntegerPrintDims(IntegerArray a);

IntegerArray IntegerArrayOfArrays(int32_t n, ...);
// Vector of the n int values that follow n.
IntegerArray IntegerFromScalars(int32_t n, ...);
// The 32-bit Integer field at the byte offset of every record of an array of records (a Real
// array of 8-byte words per record).
IntegerArray IntegerRecordField(RealArray a, size_t offset);
// The Integer-array field at the byte offset of every record.
IntegerArray IntegerRecordArrayField(RealArray a, size_t offset);
IntegerArray IntegerCat(int32_t k, int32_t n, ...);
IntegerArray IntegerPromote(IntegerArray a, int32_t n);
IntegerArray IntegerPromoteScalar(int32_t x, int32_t n);

IntegerArray IntegerSubscript(IntegerArray a, ...);
void IntegerSubscriptAssign(IntegerArray a, IntegerArray out, ...);

IntegerArray IntegerFill(IntegerArray a, int32_t x);
IntegerArray IntegerFillNew(int32_t x, int32_t ndims, ...);
IntegerArray IntegerFillArray(IntegerArray A, int32_t n, ...);

int32_t IntegerScalar(IntegerArray a);
IntegerArray IntegerVector(IntegerArray a);
IntegerArray IntegerMatrix(IntegerArray a);
IntegerArray IntegerTranspose(IntegerArray a);
IntegerArray IntegerSymmetric(IntegerArray a);
