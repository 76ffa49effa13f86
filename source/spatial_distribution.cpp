// spatialDistribution on the delay buffers.
//
// May raise model errors: holds no object with a destructor.
#include "spatial_distribution.h"

#include "delay_buffers.h"
#include "messages.h"

namespace {
// The position of the extra point placed just right of a first point at 0. kLeftEnd is the
// direction flag for storing at the left end.
constexpr double kFirstPointOffset = 1e-13;
constexpr int kLeftEnd = 1;
}  // namespace

double SpatialDistributionInit(double size, double x, int, RealArray initialPoints, RealArray initialValues) {
    RuntimeAssert(initialPoints.ndims == 1, "initialPoints.ndims==1", "Initial Points should be a vector");
    RuntimeAssert(initialValues.ndims == 1, "initialValues.ndims==1", "Initial Values should be a vector");
    // After a failed assert that returns instead of unwinding, -1.0 is returned as the buffer
    // number and no buffer is created.
    if (initialPoints.ndims != 1 || initialValues.ndims != 1 || initialPoints.dims == nullptr ||
        initialValues.dims == nullptr) {
        return -1.0;
    }
    RuntimeAssert(initialPoints.dims[0] == initialValues.dims[0], "initialPoints.dims[0]==initialValues.dims[0]",
                  "Initial Points and Values should have size");
    const int count = initialPoints.dims[0];
    if (count != initialValues.dims[0]) return -1.0;
    // An empty profile still gets a buffer, holding the value 0.0 at x.
    if (count <= 0) return createDelayWithHistory(size, x, 0.0);
    const double* points = initialPoints.data;
    const double* values = initialValues.data;
    if (points == nullptr || values == nullptr) return -1.0;

    // The buffer is created with the rightmost point. The remaining points are then stored from
    // right to left at the left end, so that they end up in increasing position.
    const double number = createDelayWithHistory(size, x + points[count - 1], values[count - 1]);
    double out0 = 0.0;
    double out1 = 0.0;
    for (int i = count - 2; i >= 0; --i) {
        // When the profile starts at 0 and the next point is farther than 1e-13, values[0] is also
        // stored just to its right. This makes the first value hold over a tiny interval before
        // point 0 itself is stored at x.
        if (i == 0 && points[0] == 0.0 && count >= 2 && points[1] > kFirstPointOffset) {
            delayStoreAndRead(values[0], values[0], x + kFirstPointOffset, kLeftEnd, number, &out0, &out1, 1);
        }
        delayStoreAndRead(values[i], values[i], x + points[i], kLeftEnd, number, &out0, &out1, 1);
    }
    return number;
}

SpatialDistributionPair SpatialDistributionStep(SpatialDistributionPair* result, double number, double in0, double in1,
                                                double x, int positiveVelocity, int store) {
    SpatialDistributionPair pair{in0, in1};
    // The position is passed negated. The velocity sign becomes the direction flag 1 or 0, and
    // store is passed through unchanged to the delay buffer.
    delayStoreAndRead(in0, in1, -x, positiveVelocity != 0 ? 1 : 0, number, &pair.out0, &pair.out1, store);
    if (result != nullptr) *result = pair;
    return pair;
}
