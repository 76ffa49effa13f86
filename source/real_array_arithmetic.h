// Arithmetic of the Real array family: element-wise operations, reductions, the special
// matrices, the vector and matrix products, the matrix power, and the range and linspace
// vectors.
//
// Operations ending in New make their result on the calling thread's stacks; the others write
// into the result array that the caller passes first, after checking its shape, and return it.
// A failed check is a model error that unwinds to the thread's trap before anything is written.
#pragma once

#include <stdint.h>

#include "array_record.h"

// res = a + b, a - b, s*a, -a (element-wise over a's elements); New forms shaped like a.
RealArray RealAdd(RealArray res, RealArray a, RealArray b);
RealArray RealAddNew(RealArray a, RealArray b);
RealArray RealSubtract(RealArray res, RealArray a, RealArray b);
RealArray RealSubtractNew(RealArray a, RealArray b);
RealArray RealScale(RealArray res, RealArray a, double s);
RealArray RealScaleNew(RealArray a, double s);
// a times 1/t into a new array; t = 0 is refused first.
RealArray RealScaleDiv(RealArray a, double t);
RealArray RealNegate(RealArray res, RealArray a);
RealArray RealNegateNew(RealArray a);

// Reductions over the elements in linear order.
double RealSum(RealArray a);
double RealSumAbs(RealArray a);
// Sum of |(a[i] - b[i]) / (|a[i]| + 1)|; a and b have equally many elements.
double RealRelativeDifference(RealArray a, RealArray b);
// Largest element, starting from the most negative finite double (NaN never wins).
double RealMax(RealArray a);
// Smallest element, starting from the largest finite double.
double RealMin(RealArray a);
double RealProduct(RealArray a);

// a with its first two dimensions exchanged.
RealArray RealTranspose(RealArray a);
// Matrix a[i]*b[j] of two vectors.
RealArray RealOuterProduct(RealArray a, RealArray b);
// The diagonal and upper triangle of a square matrix, mirrored.
RealArray RealSymmetric(RealArray a);
// Square matrix with the vector v on its diagonal.
RealArray RealDiagonal(RealArray v);
// Cross product of two 3-vectors.
RealArray RealCross(RealArray x, RealArray y);
// The 3 x 3 skew matrix of a 3-vector.
RealArray RealSkew(RealArray x);

// res = a*b (matrices), M*v and v*M; New forms make the result.
RealArray RealMatrixProduct(RealArray res, RealArray a, RealArray b);
RealArray RealMatrixVectorProduct(RealArray res, RealArray M, RealArray v);
RealArray RealVectorMatrixProduct(RealArray res, RealArray v, RealArray M);
RealArray RealMatrixProductNew(RealArray a, RealArray b);
RealArray RealMatrixVectorProductNew(RealArray M, RealArray v);
RealArray RealVectorMatrixProductNew(RealArray v, RealArray M);
// Sum of a[i]*b[i] of two vectors of one length.
double RealScalarProduct(RealArray a, RealArray b);

// The n x n identity matrix.
RealArray RealIdentity(int32_t n);
// a to the power n >= 0 (a square matrix); n = 1 returns a itself.
RealArray RealMatrixPower(RealArray a, int32_t n);

// start:step:stop, with a tolerance on the element count; step 0 is refused.
RealArray RealRange(double start, double stop, double step);
// n >= 2 equally spaced points from x1 to x2, the last exactly x2.
RealArray RealLinspace(double x1, double x2, int32_t n);
