// Element counts of the three array families.
#include "array_record.h"

int NrElementsOfDims(int n, const int32_t* dims) {
    uint32_t count = 1;  // wraps like the 32-bit product it stands for, without overflow traps
    for (int k = 0; k < n; ++k) count *= static_cast<uint32_t>(dims[k]);
    return static_cast<int>(count);
}

int RealNrElements(RealArray a) { return NrElementsOfDims(a.ndims, a.dims); }
int IntegerNrElements(IntegerArray a) { return NrElementsOfDims(a.ndims, a.dims); }
int StringNrElements(StringArray a) { return NrElementsOfDims(a.ndims, a.dims); }
