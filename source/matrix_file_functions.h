// Matrix-file functions that generated model code calls: reading a named matrix of a text or
// MAT version 4 file as a Real, Integer or String array, its sizes, the names of a file's
// matrices, and writing matrices to MAT version 4 files; plus three array views.
//
// Results live on the calling thread's array stacks. Failures are model errors
// (RuntimeAssert) that end the evaluation, except the writing of RealWriteMatrix, which
// returns 0 with the text in amatMessageBuffer.
#pragma once

#include <stdint.h>

#include "array_record.h"

RealArray RealReadMatrix(const char* fileName, const char* matrixName, int rows, int cols);
// {rows, columns} of the named matrix.
IntegerArray ReadMatrixSize(const char* fileName, const char* matrixName);
// n x 2: per matrix its name and "Integer", "Real" or "Unknown".
StringArray ReadMatrixNames(const char* fileName);
RealArray RealReadArray(const char* fileName, const char* matrixName, int ndims);
double RealReadScalar(const char* fileName, const char* matrixName);
IntegerArray IntegerReadArray(const char* fileName, const char* matrixName, int ndims);
int IntegerReadScalar(const char* fileName, const char* matrixName);
// One element per row of a character matrix.
StringArray StringReadArray(const char* fileName, const char* matrixName, int ndims);
const char* StringReadScalar(const char* fileName, const char* matrixName);

// Writes a 2-dimensional array as a double matrix (append: the file's other matrices stay,
// up to 19 of them); 1 written, 0 not written.
int RealWriteMatrix(const char* fileName, const char* matrixName, RealArray mat, int append);
// The file name, the number n of entries, then per entry: name (const char*), element type
// (int: 1 Integer, 3 Real, 4 String), number of dimensions (int, 0 to 2), and the value (int,
// double or const char* for 0 dimensions; otherwise a pointer to the array record).
void WriteMatrices(const char* fileName, int n, ...);

// The view of dimensions a+1 ... of x whose data starts at element b x (product of the view's
// sizes): for a = 1 the b-th slice (0-based) of a row-major array. Nothing is checked.
RealArray RealArrayBlock(int a, int b, RealArray x);
IntegerArray IntegerArrayBlock(int a, int b, IntegerArray x);
StringArray StringArrayBlock(int a, int b, StringArray x);
