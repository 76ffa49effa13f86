// Small built-ins of generated code: shape codes, material packing, the one-slot memory, the
// splice function's blend and derivatives, and record and identity helpers. Functions here
// may raise: they hold no object with a destructor.
#include "small_builtins.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "c_locale.h"
#include "messages.h"
#include "real_array.h"

namespace {
// ---------------------------------------------------------------------------------------------
// Texts and tables
// ---------------------------------------------------------------------------------------------

constexpr char kGetMemoryScalar[] = "Memory argument to getMemory must be a vector.";
constexpr char kPutMemoryScalar[] = "Memory argument to putMemory must be a vector.";
constexpr char kGetMemoryEmpty[] = "Memory argument to getMemory must not be empty.";
constexpr char kPutMemoryEmpty[] = "Memory argument to putMemory must not be empty.";
// The condition texts are the expressions that RuntimeAssert reports beside each message; they
// name the checks made in RecordArraySizes, AppendPointerRow and RealArrayBlockByValue.
constexpr char kRecordLogicMessage[] = "Error in record logic";
constexpr char kRecordLogicCondition[] = "b.ndims>0 && b.dims[0]>0";
constexpr char kPointerRowMessage[] = "No room for another row in the pointer matrix";
constexpr char kPointerRowCondition[] = "r>=0 && r<l && n>=0";
constexpr char kBlockMessage[] = "Block outside the array";
constexpr char kBlockCondition[] = "a>=0 && a<=x.ndims && b>=0 && b<blocks";

// One entry of the shape table: a name and its code. "tire" and "tyre" both map to 112.
struct ShapeName {
    const char* name;
    double code;
};

constexpr ShapeName kShapes[] = {
    {"box", 101},    {"sphere", 102},  {"cylinder", 103},  {"cone", 104},   {"pipe", 105},
    {"beam", 106},   {"wirebox", 107}, {"gearwheel", 108}, {"vector", 109}, {"pipecylinder", 110},
    {"spring", 111}, {"tire", 112},    {"tyre", 112},
};

constexpr double kShapeCodeOffset = 200;

// The integer part (toward zero) of scale·x - 0.5, limited to 0..highest; NaN gives 0.
double packedDigits(double x, double scale, double highest) {
    // Subtracting 0.5 before truncation maps the top of the unit range below the limit. For scale
    // 100, x = 0.5 gives 49.5 and so 49, and x = 1 gives 99.5, which is capped at 99.
    const double v = scale * x - 0.5;
    // Written as !(v > 0) so that a NaN, for which every comparison is false, also gives 0.
    if (!(v > 0.0)) return 0.0;
    if (v >= highest) return highest;
    return trunc(v);
}

// Product of n sizes in 64 bits, or -1 for a negative size or a product beyond the 32-bit range
// (no array of the stacks is that large).
int64_t productOfSizes(const int32_t* dims, int32_t n) {
    // The empty product is 1, so n = 0 (no leading dimensions) counts as a single block. For
    // example, dims {3, 4} with n = 2 give 12.
    int64_t product = 1;
    for (int32_t k = 0; k < n; ++k) {
        if (dims[k] < 0) return -1;
        product *= dims[k];
        // Checked after every multiplication, so the 64-bit product cannot overflow before it is
        // refused.
        if (product > INT32_MAX) return -1;
    }
    return product;
}

// Whether an m x n memory has an element to use; reports and answers false otherwise.
bool memoryUsable(const double* memory, int m, int n, const char* scalarText, const char* emptyText) {
    // The 1 x 1 case is tested first, so a scalar is reported as "must be a vector" even when
    // memory is null.
    if (m == 1 && n == 1) {
        RaiseError(scalarText);
        return false;
    }
    if (memory == nullptr || m < 1 || n < 1) {
        RaiseError(emptyText);
        return false;
    }
    return true;
}
}  // namespace

// =============================================================================================
// Animation
// =============================================================================================

double ShapeCode(const char* name) {
    // A null name is treated like a name without a number and gives the bare offset, 200.
    if (name == nullptr) return kShapeCodeOffset;
    for (const ShapeName& shape : kShapes)
        if (strcmp(name, shape.name) == 0) return shape.code;
    // Names outside the table are never compared case-insensitively. For example, "3" gives 203.
    return kShapeCodeOffset + AtoiC(name);
}

double PackMaterial(double r, double g, double b, double s) {
    // Worked example: (r, g, b, s) = (1, 0.5, 0, 1) gives R 99, G 49, B 0 (since -0.5 is not
    // positive) and S 9. That packs to ((99·100 + 49)·100 + 0)·10 + 9 = 9949009.
    const double red = packedDigits(r, 100.0, 99.0);
    const double green = packedDigits(g, 100.0, 99.0);
    const double blue = packedDigits(b, 100.0, 99.0);
    const double specular = packedDigits(s, 10.0, 9.0);
    return ((red * 100.0 + green) * 100.0 + blue) * 10.0 + specular;
}

// =============================================================================================
// One-slot memory
// =============================================================================================

double getMemory(const double* memory, int m, int n) {
    // When RaiseError returns instead of unwinding, the caller gets 0.0 and the memory is not
    // read.
    if (!memoryUsable(memory, m, n, kGetMemoryScalar, kGetMemoryEmpty)) return 0.0;
    return memory[0];
}

double putMemory(int write, double* memory, int m, int n, double value) {
    if (!memoryUsable(memory, m, n, kPutMemoryScalar, kPutMemoryEmpty)) return 0.0;
    // A zero write flag leaves the slot unchanged, so the call only validates the memory.
    if (write != 0) memory[0] = value;
    return 0.0;
}

// =============================================================================================
// Splice function
// =============================================================================================

double SpliceBlend(double x, double dx) {
    // A negative dx swaps which side is pos. Negating both x and dx keeps the ramp over the
    // interval -|dx| < x < |dx|.
    if (dx < 0.0) {
        x = -x;
        dx = -dx;
    }
    // With dx = 0, both tests cover every x, and x = 0 falls to 0.0. The tan branch below is
    // therefore only reached for |x| < dx.
    if (x <= -dx) return 0.0;
    if (x >= dx) return 1.0;
    const double c = asin(1.0);
    // c is pi/2, so tan runs from -infinity to +infinity across the open interval. x = 0 gives (1
    // + tanh 0)/2 = 0.5, and the weight approaches 0 and 1 smoothly at the ends.
    return (1.0 + tanh(tan(c * x / dx))) / 2.0;
}

double SpliceBlendDer(double x, double dx, double x_der, double dx_der) {
    if (dx < 0.0) {
        x = -x;
        dx = -dx;
        x_der = -x_der;
        dx_der = -dx_der;
    }
    if (x <= -dx || x >= dx) return 0.0;
    const double c = asin(1.0);
    // The result is the chain rule applied to (1 + tanh(tan(c·s)))/2 with s = x/dx. Here ds/dt =
    // (x_der - s·dx_der)/dx, and sech²(tan a)·sec²(a) is written as 1/m².
    const double s = x / dx;
    const double a = c * s;
    const double m = cosh(tan(a)) * cos(a);
    return (x_der - s * dx_der) * c / (2.0 * dx) / (m * m);
}

double SpliceFunctionDer(double pos, double neg, double x, double dx, double pos_der, double neg_der, double x_der,
                         double dx_der) {
    // The same blend as the function itself. The tests on y pick which terms can be nonzero, so a
    // pos_der or neg_der that is NaN or infinite on a branch with zero weight never multiplies
    // into the result.
    const double y = SpliceBlend(x, dx);
    const double posTerm = y > 0.0 ? y * pos_der : 0.0;
    const double negTerm = y < 1.0 ? (1.0 - y) * neg_der : 0.0;
    const double slopeTerm = y > 0.0 && y < 1.0 ? SpliceBlendDer(x, dx, x_der, dx_der) * (pos - neg) : 0.0;
    return posTerm + negTerm + slopeTerm;
}

// =============================================================================================
// Records and identities
// =============================================================================================

int IntegerPassThrough(int i) { return i; }

RealRealArrayFields* RealRealArrayRecord(RealRealArrayFields* result, double b, RealArray x, double a) {
    // The parameters arrive as (b, x, a), but the record stores a first and b second.
    result->first = a;
    result->second = b;
    result->array = x;
    return result;
}

int RealSizeByValue(RealArray x, int i) { return RealSize(x, i); }

RealArray* RealArrayBlockByValue(RealArray* result, int a, int b, RealArray x) {
    // A shape is only trusted when a names a split point between 0 and ndims and the size vector
    // exists. Otherwise both counts become -1 and the view is refused.
    const bool shaped = a >= 0 && a <= x.ndims && (x.ndims == 0 || x.dims != nullptr);
    const int64_t blocks = shaped ? productOfSizes(x.dims, a) : -1;
    const int64_t blockLength = shaped ? productOfSizes(x.dims + a, x.ndims - a) : -1;
    // When a block has no elements, any non-negative b is accepted, because the offset b·0 stays
    // at x.data.
    const bool valid = blocks >= 0 && blockLength >= 0 && b >= 0 && (blockLength == 0 || b < blocks);
    RuntimeAssert(valid, kBlockCondition, kBlockMessage);
    if (!valid) {
        // Static, so the returned view's dims stay valid after the call. Every refused call shares
        // this one-element size vector.
        static int32_t noElements[1] = {0};  // no trap armed: an empty view
        *result = RealArray{1, noElements, x.data};
        return result;
    }
    *result = RealArray{x.ndims - a, x.dims + a, x.data + b * blockLength};
    return result;
}

IntegerArray* RecordArraySizes(IntegerArray* result, RealArray records) {
    IntegerArray sizes = RealSizes(records);
    // sizes is a vector whose single extent dims[0] is the number of sizes. It must hold at least
    // one entry to drop.
    const bool valid = sizes.ndims > 0 && sizes.dims != nullptr && sizes.dims[0] > 0;
    RuntimeAssert(valid, kRecordLogicCondition, kRecordLogicMessage);
    // Shortening the vector drops its last entry. For example, record sizes {5, 3} become the
    // vector {5}.
    if (valid) --sizes.dims[0];  // the sizes are new on the Size stack: they may be changed
    *result = sizes;
    return result;
}

int AppendPointerRow(void** matrix, int l, int n, int* rows, void* const* list, int k) {
    // *rows counts the rows already filled, so its current value is the zero-based row to write.
    const int row = *rows;  // zero-based index of the new row
    const bool room = row >= 0 && row < l && n >= 0;
    RuntimeAssert(room, kPointerRowCondition, kPointerRowMessage);
    if (!room) return n;
    *rows = row + 1;
    for (int i = 1; i <= n; ++i) {
        // Column-major with leading dimension l: element (row, i) lies at row + l·(i - 1). The
        // index is computed in ptrdiff_t so that l·(i - 1) cannot overflow int.
        const ptrdiff_t index = static_cast<ptrdiff_t>(row) + static_cast<ptrdiff_t>(l) * (i - 1);
        matrix[index] = i <= k ? list[i - 1] : nullptr;
    }
    return n;
}

// Lets callers pass the result straight to string functions that need a non-null pointer.
const char* StringOrEmpty(const char* string) { return string != nullptr ? string : ""; }
