// The Real array family: construction, element access, sizes, the array constructor,
// concatenation, record slices, promotion, subscripting, filling, reshaping and the conversions
// between Real and Integer arrays.
//
// Results are new arrays on the calling thread's stacks (dims on the Size stack, elements on
// the Real stack) unless a comment says they share storage with an argument; they stay valid
// until the caller's mark is restored. Sizes, counts and subscripts are 1-based int arguments
// where they vary in number. A failed check is a model error that unwinds to the thread's trap.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "array_record.h"

// New array of ndims sizes (then the sizes); the elements are not initialised.
RealArray RealConstruct(int32_t ndims, ...);
RealArray RealConstructMatrix(int32_t rows, int32_t columns);
RealArray RealConstructVector(int32_t n);

// Copies b's elements into the destination a; the shapes must match.
void RealAssign(RealArray a, RealArray b);
// The element with a's ndims subscripts (then the subscripts), each in 1..its size.
double* RealElementAddress(RealArray a, ...);
double RealGetElement(RealArray a, ...);
void RealSetElement(double value, RealArray a, ...);

// Size of the 1-based dimension i; all sizes as a new Integer vector.
int RealSize(RealArray a, int i);
IntegerArray RealSizes(RealArray a);
// Message lines: "Dims: " with ndims, one line per size, one indexed value line per element.
void RealPrintDims(RealArray a);

// {a1, ..., an} (n, then n arrays of one shape): dims {n, a1's dims}.
RealArray RealArrayOfArrays(int32_t n, ...);
// Vector of the n Real values that follow n.
RealArray RealFromScalars(int32_t n, ...);
// The Real field at the byte offset of every record of an array of records (last dimension:
// 8-byte words per record): a's dims without the last.
RealArray RealRecordField(RealArray a, size_t offset);
// The Real-array field at the byte offset of every record: dims {a's without the last, the
// field's dims}.
RealArray RealRecordArrayField(RealArray a, size_t offset);
// cat(k, a1, ..., an): k 1-based, then n, then n arrays.
RealArray RealCat(int32_t k, int32_t n, ...);
// a with trailing dimensions of size 1 up to n; shares a's elements.
RealArray RealPromote(RealArray a, int32_t n);
// n-dimensional array of size 1 in every dimension holding x.
RealArray RealPromoteScalar(double x, int32_t n);

// a[list], list of subscript items (kind, values) ended by the end marker.
RealArray RealSubscript(RealArray a, ...);
// out[list] = a; a may share elements with out.
void RealSubscriptAssign(RealArray a, RealArray out, ...);

// Sets every element of a to x; returns a.
RealArray RealFill(RealArray a, double x);
// New array of ndims sizes (then the sizes) filled with x.
RealArray RealFillNew(double x, int32_t ndims, ...);
// fill(A, d1, ..., dn): n, then n sizes; dims {d1, ..., dn, A's dims}.
RealArray RealFillArray(RealArray A, int32_t n, ...);

// The single element of a.
double RealScalar(RealArray a);
// All elements as a vector (one non-unit dimension at most); shares a's elements.
RealArray RealVector(RealArray a);
// a as a matrix of its first two sizes (sizes after the second must be 1); shares a's elements.
RealArray RealMatrix(RealArray a);

// Every element converted exactly; shares a's dims.
RealArray RealFromInteger(IntegerArray a);
// IntegerFloor of every element; shares a's dims.
IntegerArray IntegerFloorArray(RealArray a);
