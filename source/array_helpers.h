// Helpers of the array runtime shared by the three families and generated code: the Integer
// conversion of a Real, array records over memory the caller owns, the copy of Real elements
// out to caller memory, the reordering between row-major and column-major element order, the
// when-clause over Boolean arrays, the element-wise Boolean operations and the inverse of a
// Real matrix. Element counts (NrElementsOfDims and the three NrElements) are in
// array_record.h.
#pragma once

#include <stdint.h>

#include "array_linear_solver.h"
#include "array_record.h"

// floor(x) as a 32-bit integer; NaN and a floor outside the 32-bit range give -2147483648.
int32_t IntegerFloor(double x);

// Records over the caller's elements (data, ndims, then the sizes): the dims go to the thread's
// Size stack, nothing is copied, and writing into the array writes into the caller's memory.
RealArray RealArrayView(double* data, int32_t ndims, ...);
IntegerArray IntegerArrayView(int32_t* data, int32_t ndims, ...);
StringArray StringArrayView(char** data, int32_t ndims, ...);
// A new Integer array (data, ndims, then the sizes) of the caller's Real values truncated
// toward zero; NaN and values outside the 32-bit range give -2147483648.
IntegerArray IntegerFromRealData(const double* data, int32_t ndims, ...);
// Copies a's elements to destination, which holds at least that many.
void RealCopyData(double* destination, RealArray a);

// a with reversed dims and its elements in column-major order (applied twice, a's order comes
// back); a itself when it has at most one dimension.
RealArray RealSwapMajorOrder(RealArray a);
IntegerArray IntegerSwapMajorOrder(IntegerArray a);
StringArray StringSwapMajorOrder(StringArray a);

// The when-clause over Boolean arrays of one shape: where cond is 0, state := 1; else, when
// flag and eval are non-zero, state := 0, *fired := 1 and the result is 1. *fired is never
// cleared here.
int ArrayWhen(IntegerArray cond, IntegerArray eval, IntegerArray state, int flag, int* fired);

// Element-wise not, and, or of Boolean arrays into a new array shaped like a (results 0 or 1).
IntegerArray BooleanNot(IntegerArray a);
IntegerArray BooleanAnd(IntegerArray a, IntegerArray b);
IntegerArray BooleanOr(IntegerArray a, IntegerArray b);

// The inverse of a square matrix, one row at a time through the linear equation-system solver
// (solveLinearSystemEntry), which factors A once. A singular 1 x 1 matrix inverts to 0; a
// larger matrix the solver refuses is the model error "Inverse failed". The solver's work
// arrays are released before returning; only the result stays on the stacks.
RealArray RealMatrixInverse(RealArray A);
// The same with the given solver in place of solveLinearSystemEntry.
RealArray RealMatrixInverseWith(RealArray A, LinearSystemSolver solve);
