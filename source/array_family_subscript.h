// Templates of subscripting, shared by the Real, Integer and String families: a[list] into a
// new array, and out[list] = a. The list is decoded into descriptors, every item is checked
// against its dimension, and then the copy walkers of the array stacks move the elements.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "array_family.h"
#include "array_stacks.h"

namespace array_family {

// a[list]
inline constexpr char kTooManyIndicesMessage[] = "Internal error in subscriptring of array";
inline constexpr char kTooManyIndicesCondition[] = "ndims>0";
inline constexpr char kTooManySubscriptsMessage[] = "Too many subscripts for array";
inline constexpr char kTooManySubscriptsCondition[] = "nargs<=a.ndims";
inline constexpr char kRangeStartMessage[] = "Range subscripting: start out of range";
inline constexpr char kRangeStartCondition[] = "(start>=1)&&(start<=a.dims[a_dim])";
inline constexpr char kRangeStopMessage[] = "Range subscripting: end out of range";
inline constexpr char kRangeStopCondition[] = "(stop >=1)&&(stop <=a.dims[a_dim])";
inline constexpr char kIndexVectorMessage[] = "Array subscripting: only vectors (and scalars) allowed as indicies";
inline constexpr char kIndexVectorCondition[] = "v.ndims==1";
inline constexpr char kVectorIndexMessage[] = "Array subscripting: vector index out of range";
inline constexpr char kVectorIndexCondition[] = "(v.data[i]>=1)&&(v.data[i]<=a.dims[a_dim])";
inline constexpr char kScalarIndexMessage[] = "Array subscripting: scalar index out of range";
inline constexpr char kScalarIndexCondition[] = "(i>=1)&&(i<=a.dims[a_dim])";

// out[list] = a
inline constexpr char kAllTargetMessage[] = "Internal error in subscripting (:)";
inline constexpr char kTargetDimCondition[] = "out_dim<out.ndims";
inline constexpr char kSourceDimCondition[] = "a_dim<a.ndims";
inline constexpr char kAllSizesMessage[] = "Assignment array subscripting: A[:]=B must have identical sizes";
inline constexpr char kAllSizesCondition[] = "out.dims[out_dim]==a.dims[a_dim]";
inline constexpr char kRangeTargetMessage[] = "Internal error in subscripting: range";
inline constexpr char kRangeSourceMessage[] = "Internal error in subscripting: range ";
inline constexpr char kAssignRangeStartMessage[] = "Assignment array subscripting: start of range out of bounds";
inline constexpr char kAssignRangeStartCondition[] = "(start>=1)&&(start<=out.dims[out_dim])";
inline constexpr char kAssignRangeStopMessage[] = "Assignment array subscripting: end of range out of bounds";
inline constexpr char kAssignRangeStopCondition[] = "(stop>=1)&&(stop<=out.dims[out_dim])";
inline constexpr char kAssignRangeSizesMessage[] = "Assignment array subscripting: A[a:b]=B must have identical sizes";
inline constexpr char kAssignRangeSizesCondition[] = "a.dims[a_dim]==num";
inline constexpr char kVectorTargetMessage[] = "Internal error in vector subscripting";
inline constexpr char kAssignIndexVectorMessage[] = "Assignment array subscripting: array index must be a vector";
inline constexpr char kAssignVectorSizesMessage[] = "Assignment array subscripting: A[vect]=B must have identical sizes";
inline constexpr char kAssignVectorSizesCondition[] = "a.dims[a_dim]==v.dims[0]";
inline constexpr char kAssignVectorIndexMessage[] = "Assignment array subscripting: vector index out of bounds";
inline constexpr char kAssignVectorIndexCondition[] = "(v.data[i]>=1)&&(v.data[i]<=out.dims[out_dim])";
inline constexpr char kScalarTargetMessage[] = "Internal error in scalar subscripting";
inline constexpr char kAssignScalarIndexMessage[] = "Assignment array subscripting: scalar index out of bounds";
inline constexpr char kAssignScalarIndexCondition[] = "(i>=1)&&(i<=out.dims[out_dim])";
inline constexpr char kUnequalDimsMessage[] = "Assignment array subscripting: unequal number of dimensions";
inline constexpr char kUnequalDimsCondition[] = "a.ndims-a_dim==out.ndims-out_dim";
inline constexpr char kRemainingSizesMessage[] = "Internal error in subscripting";
inline constexpr char kRemainingSizesCondition[] = "a.dims[i]==out.dims[(i-a_dim)+out_dim]";

// Both: a range of step 0 and an item of unknown kind select nothing sensible.
inline constexpr char kStrideMessage[] = "range requires non-zero stride";
inline constexpr char kStrideCondition[] = "stride!=0";
inline constexpr char kKindMessage[] = "Unknown kind of subscript";
inline constexpr char kKindCondition[] = "(kind>=0)&&(kind<=4)";

// Number of elements of start:step:stop, floor((stop - start)/step) + 1 when positive, else 0;
// step is not 0.
inline int64_t rangeCount(int32_t start, int32_t step, int32_t stop) {
    // Both operands are widened to 64 bits before subtracting, so stop - start cannot overflow
    // even for extreme int32 values.
    const int64_t difference = int64_t{stop} - start;
    int64_t quotient = difference / step;
    // Division truncates toward zero, so when the remainder is nonzero and the signs differ the
    // quotient is lowered by one. Example: start 1, step 2, stop 0 gives difference -1 and
    // quotient 0, lowered to -1, so the count is 0; without the correction it would be 1.
    if (difference % step != 0 && ((difference < 0) != (step < 0))) --quotient;  // floor, not truncation
    return quotient + 1 > 0 ? quotient + 1 : 0;
}

// True when the kind lies from kSubscriptAll to kSubscriptIndex. Otherwise holds reports it, and
// both callers stop at the first unknown item before any element is moved.
inline bool knownItem(const SubscriptDescriptor* p) {
    return holds(p->kind >= kSubscriptAll && p->kind <= kSubscriptIndex, kKindCondition, kKindMessage);
}

// a[list]: items apply to the leading dimensions, the others are taken whole.
template <typename Array>
Array subscript(Array a, va_list items) {
    // The loops below stop at the first kSubscriptEnd item, so they depend on DecodeSubscripts
    // ending the list with one.
    SubscriptDescriptor list[kSubscriptDescriptorCapacity];
    DecodeSubscripts(items, list, kSubscriptDescriptorCapacity);

    // The first pass counts the items (nargs) and the result's rank. Each scalar index drops one
    // dimension. Example: a 3-D array with (index, all) gives nargs 2 and ndims 2.
    int32_t nargs = 0;
    int32_t ndims = a.ndims;
    for (const SubscriptDescriptor* p = list; p->kind != kSubscriptEnd; ++p) {
        if (!knownItem(p)) return emptyResult<Array>();
        ++nargs;
        if (p->kind != kSubscriptIndex) continue;
        // Stops ndims from going below 0 when there are more scalar indices than dimensions.
        if (!holds(ndims > 0, kTooManyIndicesCondition, kTooManyIndicesMessage)) return emptyResult<Array>();
        --ndims;
    }
    // Checked before the second pass, which reads a.dims at every item position. Example: a 2-D
    // array with three items fails here.
    if (!holds(nargs <= a.ndims, kTooManySubscriptsCondition, kTooManySubscriptsMessage)) return emptyResult<Array>();

    // e counts the result dimensions filled so far. It ends equal to ndims: nargs minus the scalar
    // indices, plus the a.ndims - nargs trailing dimensions.
    Array r = shaped<Array>(ndims);
    int32_t e = 0;  // dimension of the result
    for (int32_t a_dim = 0; a_dim < nargs; ++a_dim) {
        const SubscriptDescriptor& p = list[a_dim];
        const int32_t dim = a.dims[a_dim];
        switch (p.kind) {
            case kSubscriptAll:
                r.dims[e++] = dim;
                break;
            case kSubscriptRange:
            case kSubscriptSteppedRange: {
                // Rejected before rangeCount, which divides by the step.
                if (!holds(p.step != 0, kStrideCondition, kStrideMessage)) return emptyResult<Array>();
                const int64_t num = rangeCount(p.start, p.step, p.stop);
                // Start and stop are checked only for a non-empty range. For example, 3:1 on a
                // dimension of size 2 gives count 0 and a result dimension of 0 with no error.
                if (num > 0) {
                    if (!holds((p.start >= 1) && (p.start <= dim), kRangeStartCondition, kRangeStartMessage) ||
                        !holds((p.stop >= 1) && (p.stop <= dim), kRangeStopCondition, kRangeStopMessage))
                        return emptyResult<Array>();
                }
                r.dims[e++] = static_cast<int32_t>(num);  // at most dim once start and stop lie in it
                break;
            }
            case kSubscriptVector: {
                const IntegerArray& v = p.vector;
                // Each entry must lie in 1..dim, and the result dimension is the vector's length.
                // Nothing here rejects repeated entries.
                if (!holds(v.ndims == 1, kIndexVectorCondition, kIndexVectorMessage)) return emptyResult<Array>();
                for (int32_t i = 0; i < v.dims[0]; ++i)
                    if (!holds((v.data[i] >= 1) && (v.data[i] <= dim), kVectorIndexCondition, kVectorIndexMessage))
                        return emptyResult<Array>();
                r.dims[e++] = v.dims[0];
                break;
            }
            // Only kSubscriptIndex can reach this point, because the first pass already returned
            // on any unknown kind. It adds no result dimension, matching the --ndims above.
            default: {  // kSubscriptIndex: the dimension is dropped
                const int32_t i = p.index;
                if (!holds((i >= 1) && (i <= dim), kScalarIndexCondition, kScalarIndexMessage))
                    return emptyResult<Array>();
                break;
            }
        }
    }
    // Dimensions after the last item are carried over whole.
    for (int32_t a_dim = nargs; a_dim < a.ndims; ++a_dim) r.dims[e++] = a.dims[a_dim];
    r = withElements(r);

    // The element count of the untouched trailing dimensions. Example: dims {4, 5, 6} with one
    // item gives 5 * 6 = 30.
    const int block = NrElementsOfDims(a.ndims - nargs, a.dims + nargs);
    // Reached only after every item passed its bounds checks, so the walker is given only in-range
    // subscripts.
    Traits<Array>::walk(r, 0, 0, a, 0, 0, block, list);
    return r;
}

// out[list] = a. The source is copied first, so that it may share elements with out; nothing of
// out is written unless every check passed.
template <typename Array>
void subscriptAssign(Array a, Array out, va_list items) {
    SubscriptDescriptor list[kSubscriptDescriptorCapacity];
    DecodeSubscripts(items, list, kSubscriptDescriptorCapacity);
    // The checks below read a's dims, while the elements that are moved come from source.
    const Array source = Traits<Array>::duplicate(a);

    // Both counters advance together for all, range and vector items. A scalar index advances only
    // out_dim. Example: out {4, 5, 6}, a {5, 6} and list (index 2, all) end with out_dim 2 and
    // a_dim 1.
    int32_t out_dim = 0;
    int32_t a_dim = 0;
    for (const SubscriptDescriptor* p = list; p->kind != kSubscriptEnd; ++p) {
        if (!knownItem(p)) return;
        switch (p->kind) {
            case kSubscriptAll:
                if (!holds(out_dim < out.ndims, kTargetDimCondition, kAllTargetMessage) ||
                    !holds(a_dim < a.ndims, kSourceDimCondition, kAllTargetMessage) ||
                    !holds(out.dims[out_dim] == a.dims[a_dim], kAllSizesCondition, kAllSizesMessage))
                    return;
                ++out_dim;
                ++a_dim;
                break;
            case kSubscriptRange:
            case kSubscriptSteppedRange: {
                // Each case first checks that both arrays still have a dimension at the current
                // position, so out.dims and a.dims are read only within their ranks.
                if (!holds(out_dim < out.ndims, kTargetDimCondition, kRangeTargetMessage) ||
                    !holds(a_dim < a.ndims, kSourceDimCondition, kRangeSourceMessage) ||
                    !holds(p->step != 0, kStrideCondition, kStrideMessage))
                    return;
                // Example: on a target dimension of 10, 2:2:8 gives difference 6, quotient 3 and
                // num 4, so the source dimension must be 4.
                const int64_t num = rangeCount(p->start, p->step, p->stop);
                const int32_t dim = out.dims[out_dim];
                // As with a[list], bounds are checked only for a non-empty range. An empty range
                // then requires a source dimension of 0.
                if (num > 0) {
                    if (!holds((p->start >= 1) && (p->start <= dim), kAssignRangeStartCondition,
                               kAssignRangeStartMessage) ||
                        !holds((p->stop >= 1) && (p->stop <= dim), kAssignRangeStopCondition, kAssignRangeStopMessage))
                        return;
                }
                if (!holds(a.dims[a_dim] == num, kAssignRangeSizesCondition, kAssignRangeSizesMessage)) return;
                ++out_dim;
                ++a_dim;
                break;
            }
            case kSubscriptVector: {
                const IntegerArray& v = p->vector;
                // The vector's length must equal the source dimension it consumes, and every entry
                // must lie within the target dimension.
                if (!holds(out_dim < out.ndims, kTargetDimCondition, kVectorTargetMessage) ||
                    !holds(a_dim < a.ndims, kSourceDimCondition, kVectorTargetMessage) ||
                    !holds(v.ndims == 1, kIndexVectorCondition, kAssignIndexVectorMessage) ||
                    !holds(a.dims[a_dim] == v.dims[0], kAssignVectorSizesCondition, kAssignVectorSizesMessage))
                    return;
                for (int32_t i = 0; i < v.dims[0]; ++i)
                    if (!holds((v.data[i] >= 1) && (v.data[i] <= out.dims[out_dim]), kAssignVectorIndexCondition,
                               kAssignVectorIndexMessage))
                        return;
                ++out_dim;
                ++a_dim;
                break;
            }
            default: {  // kSubscriptIndex: only the target has the dimension
                const int32_t i = p->index;
                // No source check is needed here, because a has no dimension for a scalar index.
                if (!holds(out_dim < out.ndims, kTargetDimCondition, kScalarTargetMessage) ||
                    !holds((i >= 1) && (i <= out.dims[out_dim]), kAssignScalarIndexCondition,
                           kAssignScalarIndexMessage))
                    return;
                ++out_dim;
                break;
            }
        }
    }
    // Whatever remains after the items must have the same rank on both sides. In the example
    // above, 2 - 1 and 3 - 2 are both 1.
    if (!holds(a.ndims - a_dim == out.ndims - out_dim, kUnequalDimsCondition, kUnequalDimsMessage)) return;
    // Each remaining source size must equal the target size at the same offset. In the example,
    // a.dims[1] = 6 matches out.dims[2] = 6.
    for (int32_t i = a_dim; i < a.ndims; ++i)
        if (!holds(a.dims[i] == out.dims[(i - a_dim) + out_dim], kRemainingSizesCondition, kRemainingSizesMessage))
            return;

    // Taken from out's trailing dimensions. It equals the source's, because the loop above matched
    // them size by size.
    const int block = NrElementsOfDims(out.ndims - out_dim, out.dims + out_dim);
    // This is the only write to out, and it happens after every check has passed.
    Traits<Array>::assignWalk(out, 0, 0, source, 0, 0, block, list);
}

}  // namespace array_family
