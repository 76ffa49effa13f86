// Small services that generated code calls for single Modelica built-ins and library
// functions: animation shape codes and material packing, a one-slot memory, the smooth splice
// function's blend and derivatives, and the record and identity helpers of generated code.
// None keeps state. The call glue to the Modelica library's file, environment and scanning
// functions is in modelica_library_glue.h.
#pragma once

#include "array_record.h"

// ---------------------------------------------------------------------------------------------
// Animation
// ---------------------------------------------------------------------------------------------

// Code of a shape name ("box" 101 ... "tire"/"tyre" 112); any other name gives 200 plus its
// leading decimal number (0 when none).
double ShapeCode(const char* name);
// r, g, b in 0..1 and specular s in 0..1 packed into one number R·100000 + G·1000 + B·10 + S
// (R, G, B in 0..99, S in 0..9).
double PackMaterial(double r, double g, double b, double s);

// ---------------------------------------------------------------------------------------------
// One-slot memory in the first element of an m x n vector of reals (m = n = 1 is refused)
// ---------------------------------------------------------------------------------------------

double getMemory(const double* memory, int m, int n);
// Stores value when write is non-zero; returns 0.0.
double putMemory(int write, double* memory, int m, int n, double value);

// ---------------------------------------------------------------------------------------------
// Splice function: a smooth blend from neg (x <= -dx) to pos (x >= dx)
// ---------------------------------------------------------------------------------------------

// Weight of pos, in 0..1.
double SpliceBlend(double x, double dx);
// Time derivative of the weight.
double SpliceBlendDer(double x, double dx, double x_der, double dx_der);
// Time derivative of y·pos + (1 - y)·neg with y = SpliceBlend(x, dx); the terms of a branch
// that does not contribute are left out, so that its derivatives never enter.
double SpliceFunctionDer(double pos, double neg, double x, double dx, double pos_der, double neg_der, double x_der,
                         double dx_der);

// ---------------------------------------------------------------------------------------------
// Records and identities of generated code
// ---------------------------------------------------------------------------------------------

// Identity, where generated code converts an Integer expression.
int IntegerPassThrough(int i);

// A record of two reals and an array, such as a medium state {p, T, X}.
struct RealRealArrayFields {
    double first;
    double second;
    RealArray array;
};
// Fills *result with {a, b, x}; returns result.
RealRealArrayFields* RealRealArrayRecord(RealRealArrayFields* result, double b, RealArray x, double a);

// size(x, i).
int RealSizeByValue(RealArray x, int i);
// *result := the block view of x: x's sizes after its first a dimensions (shared), on the
// b-th (0-based) block of that many elements. A block outside x is a model error. Returns
// result.
RealArray* RealArrayBlockByValue(RealArray* result, int a, int b, RealArray x);
// *result := the sizes of an array of records without its last size (the record length);
// returns result. An array without dimensions is the model error "Error in record logic".
IntegerArray* RecordArraySizes(IntegerArray* result, RealArray records);

// Appends a row to a column-major matrix of pointers with leading dimension l: *rows grows by
// one and element (*rows, i) := list[i - 1] for i <= k, NULL for k < i <= n. A row beyond l is
// a model error. Returns n.
int AppendPointerRow(void** matrix, int l, int n, int* rows, void* const* list, int k);

// string, or "" when it is NULL.
const char* StringOrEmpty(const char* string);
