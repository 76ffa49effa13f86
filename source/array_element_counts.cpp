// Element counts of the three array families.
#include "array_record.h"

namespace {
int elementCount(int32_t ndims, const int32_t* dims) {
    uint32_t count = 1;  // wraps like the 32-bit product it stands for, without overflow traps
    for (int32_t k = 0; k < ndims; ++k) count *= static_cast<uint32_t>(dims[k]);
    return static_cast<int>(count);
}
}  // namespace

int RealNrElements(RealArray a) { return elementCount(a.ndims, a.dims); }
int IntegerNrElements(IntegerArray a) { return elementCount(a.ndims, a.dims); }
int StringNrElements(StringArray a) { return elementCount(a.ndims, a.dims); }
