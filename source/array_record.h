// The array record shared by the Real, Integer and String families. A record owns nothing:
// its dims and elements lie on the calling thread's array stacks.
#pragma once

#include <stdint.h>

struct RealArray {
    int32_t ndims;
    int32_t* dims;
    double* data;
};

struct IntegerArray {
    int32_t ndims;
    int32_t* dims;
    int32_t* data;
};

struct StringArray {
    int32_t ndims;
    int32_t* dims;
    char** data;
};

// Product of n sizes in 32-bit arithmetic (wrapping, unchecked); 1 for n 0 or less.
int NrElementsOfDims(int n, const int32_t* dims);
// NrElementsOfDims of the array's ndims and dims.
int RealNrElements(RealArray a);
int IntegerNrElements(IntegerArray a);
int StringNrElements(StringArray a);
