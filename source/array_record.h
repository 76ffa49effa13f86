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

// Product of the dims in 32-bit arithmetic; 1 for ndims 0 or less.
int RealNrElements(RealArray a);
int IntegerNrElements(IntegerArray a);
int StringNrElements(StringArray a);
