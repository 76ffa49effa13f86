// Arithmetic of the Integer array family, the twins of the Real operations of the same names
// (real_array_arithmetic.h) on signed 32-bit elements. Sums, differences, products and
// negations wrap around in two's complement; no overflow is reported.
#pragma once

#include <stdint.h>

#include "array_record.h"

IntegerArray IntegerAdd(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerAddNew(IntegerArray a, IntegerArray b);
IntegerArray IntegerSubtract(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerSubtractNew(IntegerArray a, IntegerArray b);
IntegerArray IntegerScale(IntegerArray res, IntegerArray a, int32_t s);
IntegerArray IntegerScaleNew(IntegerArray a, int32_t s);
// -(-2147483648) stays -2147483648.
IntegerArray IntegerNegate(IntegerArray res, IntegerArray a);
IntegerArray IntegerNegateNew(IntegerArray a);

int32_t IntegerSum(IntegerArray a);
// The absolute value of -2147483648 is -2147483648.
int32_t IntegerSumAbs(IntegerArray a);
// -2147483648 for an empty array.
int32_t IntegerMax(IntegerArray a);
// 2147483647 for an empty array.
int32_t IntegerMin(IntegerArray a);
int32_t IntegerProduct(IntegerArray a);

IntegerArray IntegerOuterProduct(IntegerArray a, IntegerArray b);
IntegerArray IntegerDiagonal(IntegerArray v);
IntegerArray IntegerCross(IntegerArray x, IntegerArray y);
IntegerArray IntegerSkew(IntegerArray x);

IntegerArray IntegerMatrixProduct(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerMatrixVectorProduct(IntegerArray res, IntegerArray M, IntegerArray v);
IntegerArray IntegerVectorMatrixProduct(IntegerArray res, IntegerArray v, IntegerArray M);
IntegerArray IntegerMatrixProductNew(IntegerArray a, IntegerArray b);
IntegerArray IntegerMatrixVectorProductNew(IntegerArray M, IntegerArray v);
IntegerArray IntegerVectorMatrixProductNew(IntegerArray v, IntegerArray M);
int32_t IntegerScalarProduct(IntegerArray a, IntegerArray b);

IntegerArray IntegerIdentity(int32_t n);
IntegerArray IntegerMatrixPower(IntegerArray a, int32_t n);

// start, start + step, ... while not beyond stop: floor((stop - start)/step) + 1 elements, no
// tolerance; step 0 is refused.
IntegerArray IntegerRange(int32_t start, int32_t stop, int32_t step);
