// Subscripting of the three families: a[list] with ranges, stepped ranges, index vectors,
// single indices and colons, and out[list] = a with the same items; the checks of both, which
// refuse before anything is written.
#include "test_array_family_fixture.h"

namespace array_test {
namespace {

using ArraySubscript = ArrayFamily;
using Reals = std::vector<double>;
using Sizes = std::vector<int32_t>;

// The 3 x 4 matrix whose element (i, j) is 10*i + j.
RealArray grid() { return real({3, 4}, {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}); }

// Returns a pointer into a ring of eight static arrays, so the pointer outlives the call that
// built it; the ninth later call reuses the same slot and replaces its indices, so at most eight
// vectors from this helper are distinct at once.
IntegerArray* indexVector(std::initializer_list<int32_t> indices) {
    static IntegerArray vectors[8];
    static int next = 0;
    IntegerArray* v = &vectors[next++ % 8];
    *v = integerVector(indices);
    return v;
}

// One selection on the 3 x 4 grid: pick applies a subscript list, and dims and elements give the
// expected shape and the expected elements in row-major order; empty dims mean a scalar result.
struct SubscriptCase {
    const char* name;
    RealArray (*pick)(RealArray a);
    Sizes dims;
    Reals elements;
};

// A single index takes one value and drops its dimension, a range takes start and stop, and a
// stepped range takes start, stride and stop. Worked case: 1:2:4 over four columns visits 1 and 3,
// and 5 lies past the stop. The count is floor((stop-start)/stride)+1, so 3:2:2 gives
// floor(-0.5)+1 = 0 elements, where truncation would give 1. Dimensions after the last item are
// taken whole.
const SubscriptCase kSubscripts[] = {
    {"second row by one index", [](RealArray a) { return RealSubscript(a, kSubscriptIndex, 2, kSubscriptEnd); }, {4},
     {21, 22, 23, 24}},
    {"one element", [](RealArray a) { return RealSubscript(a, kSubscriptIndex, 3, kSubscriptIndex, 2, kSubscriptEnd); },
     {}, {32}},
    {"column by colon and index",
     [](RealArray a) { return RealSubscript(a, kSubscriptAll, kSubscriptIndex, 3, kSubscriptEnd); }, {3},
     {13, 23, 33}},
    {"no items", [](RealArray a) { return RealSubscript(a, kSubscriptEnd); }, {3, 4},
     {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}},
    {"range of rows, the rest whole",
     [](RealArray a) { return RealSubscript(a, kSubscriptRange, 2, 3, kSubscriptEnd); }, {2, 4},
     {21, 22, 23, 24, 31, 32, 33, 34}},
    {"stepped range stops before stop",
     [](RealArray a) { return RealSubscript(a, kSubscriptIndex, 1, kSubscriptSteppedRange, 1, 2, 4, kSubscriptEnd); },
     {2}, {11, 13}},
    {"descending range",
     [](RealArray a) { return RealSubscript(a, kSubscriptSteppedRange, 3, -1, 1, kSubscriptIndex, 4, kSubscriptEnd); },
     {3}, {34, 24, 14}},
    {"empty range 1:0 checks no bounds",
     [](RealArray a) { return RealSubscript(a, kSubscriptRange, 1, 0, kSubscriptEnd); }, {0, 4}, {}},
    {"empty range 3:2:2 (floor, not truncation)",
     [](RealArray a) { return RealSubscript(a, kSubscriptSteppedRange, 3, 2, 2, kSubscriptEnd); }, {0, 4}, {}},
    {"empty range far outside",
     [](RealArray a) { return RealSubscript(a, kSubscriptAll, kSubscriptSteppedRange, 9, 1, -9, kSubscriptEnd); },
     {3, 0}, {}},
    {"index vector with repeats",
     [](RealArray a) {
         // Rows 3, 1, 3 of column 1; a repeated index is allowed and yields its element again, and
         // the single index leaves a vector of 3.
         return RealSubscript(a, kSubscriptVector, indexVector({3, 1, 3}), kSubscriptIndex, 1, kSubscriptEnd);
     },
     {3}, {31, 11, 31}},
    {"empty index vector",
     [](RealArray a) { return RealSubscript(a, kSubscriptAll, kSubscriptVector, indexVector({}), kSubscriptEnd); },
     {3, 0}, {}},
    {"block of a range and a vector",
     [](RealArray a) {
         // Rows 1..2 crossed with columns 4 then 2; the vector's order sets the order of the
         // result's columns: (1,4), (1,2), (2,4), (2,2).
         return RealSubscript(a, kSubscriptRange, 1, 2, kSubscriptVector, indexVector({4, 2}), kSubscriptEnd);
     },
     {2, 2}, {14, 12, 24, 22}},
};

// Each case gets a fresh grid, so no case sees another's result.
TEST_F(ArraySubscript, SelectionsFollowTheItemsInRowMajorOrder) {
    for (const SubscriptCase& c : kSubscripts) {
        SCOPED_TRACE(c.name);
        RealArray r = c.pick(grid());
        EXPECT_EQ(dimsOf(r), c.dims);
        EXPECT_EQ(elementsOf(r), c.elements);
    }
}

// The 2 x 2 x 3 array has (i, j, k) at offset 6(i-1) + 3(j-1) + (k-1). With j fixed at 2, i = 1
// gives offsets 3..5 (4, 5, 6), i = 2 gives 9..11 (10, 11, 12), and the untouched third dimension
// is kept whole.
TEST_F(ArraySubscript, TrailingWholeDimensionsAreCopiedAsBlocks) {
    RealArray a = real({2, 2, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    RealArray r = RealSubscript(a, kSubscriptAll, kSubscriptIndex, 2, kSubscriptEnd);
    EXPECT_EQ(dimsOf(r), (Sizes{2, 3}));
    EXPECT_EQ(elementsOf(r), (Reals{4, 5, 6, 10, 11, 12}));
}

// One assignment into the grid: put writes a source through a subscript list into out, and after
// is the grid expected afterwards in row-major order.
struct AssignCase {
    const char* name;
    void (*put)(RealArray out);
    Reals after;
};

const AssignCase kAssignments[] = {
    {"one row", [](RealArray out) { RealSubscriptAssign(realVector({1, 2, 3, 4}), out, kSubscriptIndex, 2, kSubscriptEnd); },
     {11, 12, 13, 14, 1, 2, 3, 4, 31, 32, 33, 34}},
    {"one element",
     [](RealArray out) {
         // A scalar source fills the single element (3, 4), which is the last of the twelve in
         // row-major order.
         RealSubscriptAssign(real({}, {0}), out, kSubscriptIndex, 3, kSubscriptIndex, 4, kSubscriptEnd);
     },
     {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 0}},
    {"a column through a colon",
     [](RealArray out) {
         // The colon runs over the 3 rows, so the source must have exactly 3 elements.
         RealSubscriptAssign(realVector({-1, -2, -3}), out, kSubscriptAll, kSubscriptIndex, 1, kSubscriptEnd);
     },
     {-1, 12, 13, 14, -2, 22, 23, 24, -3, 32, 33, 34}},
    {"stepped range of columns",
     [](RealArray out) {
         // The 1 x 2 source matches the range 2:2 (one row) crossed with columns 1:2:4 (columns 1
         // and 3), so 21 becomes 7 and 23 becomes 9.
         RealSubscriptAssign(real({1, 2}, {7, 9}), out, kSubscriptRange, 2, 2, kSubscriptSteppedRange, 1, 2, 4,
                             kSubscriptEnd);
     },
     {11, 12, 13, 14, 7, 22, 9, 24, 31, 32, 33, 34}},
    {"index vector, last one wins",
     [](RealArray out) {
         // Both source rows go to row 3 in turn, so the row of 2s written second is the one left.
         RealSubscriptAssign(real({2, 4}, {1, 1, 1, 1, 2, 2, 2, 2}), out, kSubscriptVector, indexVector({3, 3}),
                             kSubscriptEnd);
     },
     {11, 12, 13, 14, 21, 22, 23, 24, 2, 2, 2, 2}},
    {"empty range assigns nothing",
     [](RealArray out) { RealSubscriptAssign(real({0, 4}), out, kSubscriptRange, 4, 3, kSubscriptEnd); },
     {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}},
};

// Although put receives out by value, its writes are expected to show in out, so a copied
// RealArray refers to the same element storage.
TEST_F(ArraySubscript, AssignmentWritesTheSelectedElements) {
    for (const AssignCase& c : kAssignments) {
        SCOPED_TRACE(c.name);
        RealArray out = grid();
        c.put(out);
        EXPECT_EQ(elementsOf(out), c.after);
    }
}

// head views x's first two elements. Copying element by element in order would set x(2) = 1 and
// then read the new x(2) for x(3), giving {1, 1, 1, 4}; the expected {1, 1, 2, 4} requires the old
// values of the overlap.
TEST_F(ArraySubscript, AssignmentFromOverlappingElementsUsesTheOldValues) {
    RealArray x = realVector({1, 2, 3, 4});
    RealArray head = RealArrayView(x.data, 1, 2);  // x[1:2], sharing x's elements
    RealSubscriptAssign(head, x, kSubscriptRange, 2, 3, kSubscriptEnd);
    EXPECT_EQ(elementsOf(x), (Reals{1, 1, 2, 4}));
}

// The Integer and String families take the same subscript lists as the Real one; the integer check
// picks rows 3 then 2 of {1, 0, 1} and then puts 7 into the range 2:2.
TEST_F(ArraySubscript, IntegerAndStringSelectionsCopyElementsAndPointers) {
    IntegerArray flags = IntegerFromScalars(3, 1, 0, 1);  // a Boolean array
    IntegerArray picked = IntegerSubscript(flags, kSubscriptVector, indexVector({3, 2}), kSubscriptEnd);
    EXPECT_EQ(elementsOf(picked), (Sizes{1, 0}));
    IntegerSubscriptAssign(integerVector({7}), flags, kSubscriptRange, 2, 2, kSubscriptEnd);
    EXPECT_EQ(elementsOf(flags), (Sizes{1, 7, 1}));

    const char* p = "p";
    const char* q = "q";
    StringArray s = text({2, 2}, {p, q, q, p});
    StringArray column = StringSubscript(s, kSubscriptAll, kSubscriptIndex, 2, kSubscriptEnd);
    // The comparison is of pointer values, so a selected string element is the same pointer, not a
    // duplicated text. Column 2 of {p, q; q, p} is (1,2) = q, then (2,2) = p.
    EXPECT_EQ(elementsOf(column), (std::vector<char*>{const_cast<char*>(q), const_cast<char*>(p)}));
    StringSubscriptAssign(text({2}, {p, p}), s, kSubscriptIndex, 2, kSubscriptEnd);
    EXPECT_EQ(s.data[2], p);
    EXPECT_EQ(s.data[3], p);
}

// Each case pairs a call with the message and the condition text its report must carry. In the
// third case 1:2:4 on length 3 selects only 1 and 3, yet the stop 4 is still checked, while an
// empty range like 1:0 has no bounds checked.
const CheckCase kSubscriptChecks[] = {
    {"step 0", [] { RealSubscript(grid(), kSubscriptSteppedRange, 1, 0, 3, kSubscriptEnd); },
     "range requires non-zero stride", "stride!=0"},
    {"range start", [] { RealSubscript(grid(), kSubscriptRange, 0, 2, kSubscriptEnd); },
     "Range subscripting: start out of range", "(start>=1)&&(start<=a.dims[a_dim])"},
    {"range end although not selected",
     [] { RealSubscript(real({3}, {1, 2, 3}), kSubscriptSteppedRange, 1, 2, 4, kSubscriptEnd); },
     "Range subscripting: end out of range", "(stop >=1)&&(stop <=a.dims[a_dim])"},
    {"vector index", [] { RealSubscript(grid(), kSubscriptAll, kSubscriptVector, indexVector({1, 5}), kSubscriptEnd); },
     "Array subscripting: vector index out of range", "(v.data[i]>=1)&&(v.data[i]<=a.dims[a_dim])"},
    {"scalar index", [] { RealSubscript(grid(), kSubscriptIndex, 4, kSubscriptEnd); },
     "Array subscripting: scalar index out of range", "(i>=1)&&(i<=a.dims[a_dim])"},
    {"too many single indices",
     [] { RealSubscript(realVector({1}), kSubscriptIndex, 1, kSubscriptIndex, 1, kSubscriptEnd); },
     "Internal error in subscriptring of array", "ndims>0"},
    {"too many subscripts", [] { RealSubscript(realVector({1}), kSubscriptAll, kSubscriptAll, kSubscriptEnd); },
     "Too many subscripts for array", "nargs<=a.ndims"},
    {"unknown kind", [] { RealSubscript(grid(), 7, kSubscriptEnd); }, "Unknown kind of subscript",
     "(kind>=0)&&(kind<=4)"},
    {"integer family", [] { IntegerSubscript(integer({2}, {1, 2}), kSubscriptIndex, 0, kSubscriptEnd); },
     "Array subscripting: scalar index out of range", "(i>=1)&&(i<=a.dims[a_dim])"},
    {"string family", [] { StringSubscript(text({2}, {"a", "b"}), kSubscriptRange, 2, 3, kSubscriptEnd); },
     "Range subscripting: end out of range", "(stop >=1)&&(stop <=a.dims[a_dim])"},
};

// raisesReport runs each call and checks that it is refused with exactly the given message and
// condition.
TEST_F(ArraySubscript, SelectionChecksReportTheirCondition) {
    for (const CheckCase& check : kSubscriptChecks) {
        SCOPED_TRACE(check.name);
        EXPECT_TRUE(raisesReport(check.call, check.message, check.condition));
    }
}

// A 1 x 1 index matrix is refused even though it holds one valid index, and selection and
// assignment report it with different messages under the same condition.
TEST_F(ArraySubscript, IndexArgumentMustBeAVector) {
    IntegerArray matrix = integer({1, 1}, {1});
    EXPECT_TRUE(raisesReport([&] { RealSubscript(grid(), kSubscriptVector, &matrix, kSubscriptEnd); },
                             "Array subscripting: only vectors (and scalars) allowed as indicies", "v.ndims==1"));
    EXPECT_TRUE(raisesReport([&] { RealSubscriptAssign(realVector({1}), grid(), kSubscriptVector, &matrix,
                                                       kSubscriptEnd); },
                             "Assignment array subscripting: array index must be a vector", "v.ndims==1"));
}

// out is the 3 x 4 grid; each failing assignment leaves it unchanged.
const CheckCase kAssignChecks[] = {
    {"colon beyond the target", [] { RealSubscriptAssign(grid(), grid(), kSubscriptAll, kSubscriptAll, kSubscriptAll, kSubscriptEnd); },
     "Internal error in subscripting (:)", "out_dim<out.ndims"},
    {"colon beyond the source", [] { RealSubscriptAssign(realVector({1, 2, 3}), grid(), kSubscriptAll, kSubscriptAll, kSubscriptEnd); },
     "Internal error in subscripting (:)", "a_dim<a.ndims"},
    {"colon sizes", [] { RealSubscriptAssign(real({2, 4}), grid(), kSubscriptAll, kSubscriptEnd); },
     "Assignment array subscripting: A[:]=B must have identical sizes", "out.dims[out_dim]==a.dims[a_dim]"},
    {"range beyond the target",
     [] { RealSubscriptAssign(real({1, 1, 1}), grid(), kSubscriptIndex, 1, kSubscriptIndex, 1, kSubscriptRange, 1, 1, kSubscriptEnd); },
     "Internal error in subscripting: range", "out_dim<out.ndims"},
    {"range beyond the source", [] { RealSubscriptAssign(real({}, {1}), grid(), kSubscriptRange, 1, 1, kSubscriptEnd); },
     "Internal error in subscripting: range ", "a_dim<a.ndims"},
    {"range step 0", [] { RealSubscriptAssign(real({3, 4}), grid(), kSubscriptSteppedRange, 1, 0, 3, kSubscriptEnd); },
     "range requires non-zero stride", "stride!=0"},
    {"range start", [] { RealSubscriptAssign(real({2, 4}), grid(), kSubscriptRange, 0, 1, kSubscriptEnd); },
     "Assignment array subscripting: start of range out of bounds", "(start>=1)&&(start<=out.dims[out_dim])"},
    {"range stop", [] { RealSubscriptAssign(real({2, 4}), grid(), kSubscriptSteppedRange, 2, 2, 5, kSubscriptEnd); },
     "Assignment array subscripting: end of range out of bounds", "(stop>=1)&&(stop<=out.dims[out_dim])"},
    {"range sizes", [] { RealSubscriptAssign(real({3, 4}), grid(), kSubscriptRange, 1, 2, kSubscriptEnd); },
     "Assignment array subscripting: A[a:b]=B must have identical sizes", "a.dims[a_dim]==num"},
    {"vector beyond the target",
     [] { RealSubscriptAssign(real({1, 1}), grid(), kSubscriptIndex, 1, kSubscriptIndex, 1, kSubscriptVector, indexVector({1}), kSubscriptEnd); },
     "Internal error in vector subscripting", "out_dim<out.ndims"},
    {"vector beyond the source", [] { RealSubscriptAssign(real({}, {1}), grid(), kSubscriptVector, indexVector({1}), kSubscriptEnd); },
     "Internal error in vector subscripting", "a_dim<a.ndims"},
    {"vector sizes", [] { RealSubscriptAssign(real({3, 4}), grid(), kSubscriptVector, indexVector({1, 2}), kSubscriptEnd); },
     "Assignment array subscripting: A[vect]=B must have identical sizes", "a.dims[a_dim]==v.dims[0]"},
    {"vector index", [] { RealSubscriptAssign(real({2, 4}), grid(), kSubscriptVector, indexVector({1, 4}), kSubscriptEnd); },
     "Assignment array subscripting: vector index out of bounds", "(v.data[i]>=1)&&(v.data[i]<=out.dims[out_dim])"},
    {"scalar beyond the target",
     [] { RealSubscriptAssign(real({}, {1}), grid(), kSubscriptIndex, 1, kSubscriptIndex, 1, kSubscriptIndex, 1, kSubscriptEnd); },
     "Internal error in scalar subscripting", "out_dim<out.ndims"},
    {"scalar index", [] { RealSubscriptAssign(realVector({1, 2, 3, 4}), grid(), kSubscriptIndex, 0, kSubscriptEnd); },
     "Assignment array subscripting: scalar index out of bounds", "(i>=1)&&(i<=out.dims[out_dim])"},
    {"fewer source dimensions", [] { RealSubscriptAssign(real({3}), grid(), kSubscriptAll, kSubscriptEnd); },
     "Assignment array subscripting: unequal number of dimensions", "a.ndims-a_dim==out.ndims-out_dim"},
    {"remaining sizes", [] { RealSubscriptAssign(real({3, 5}), grid(), kSubscriptEnd); }, "Internal error in subscripting",
     "a.dims[i]==out.dims[(i-a_dim)+out_dim]"},
    {"unknown kind", [] { RealSubscriptAssign(real({3, 4}), grid(), -1, kSubscriptEnd); }, "Unknown kind of subscript",
     "(kind>=0)&&(kind<=4)"},
};

// Besides the listed refusals, a refusal must leave the target untouched, checked below.
TEST_F(ArraySubscript, AssignmentChecksReportTheirConditionAndWriteNothing) {
    for (const CheckCase& check : kAssignChecks) {
        SCOPED_TRACE(check.name);
        EXPECT_TRUE(raisesReport(check.call, check.message, check.condition));
    }
    // The target of a refused assignment keeps its elements even when some items passed.
    RealArray out = grid();
    // Row 1 and the vector's first index 1 pass; only its second index 5 exceeds the 4 columns,
    // yet element (1,1), which the passing items reach, must not be written either.
    EXPECT_TRUE(raises([&] {
        RealSubscriptAssign(realVector({0, 0}), out, kSubscriptIndex, 1, kSubscriptVector, indexVector({1, 5}),
                            kSubscriptEnd);
    }));
    // A fresh grid gives the original twelve elements to compare with.
    EXPECT_EQ(elementsOf(out), elementsOf(grid()));
}

// Kind 4 followed by 1 is a single index of 1, and the final 5 ends the list, as in the existing
// counts below.
TEST_F(ArraySubscript, ListsLongerThanTheDescriptorsHoldAreRefused) {
    RealArray a = realVector({1});
    // 95 single indices and the end marker fill the descriptors: the list is decoded, and only
    // then refused for its indices.
    EXPECT_TRUE(raisesReport(
        [&] {
            // This list fits, so decoding finishes and the second index on a one-dimensional array
            // fails the dimension check.
            RealSubscript(a, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 5);
        },
        "Internal error in subscriptring of array", "ndims>0"));
    // One item more does not fit.
    EXPECT_TRUE(raisesReport(
        [&] {
            // With one pair more, the decoder refuses the list itself, under the condition
            // i+4<num_VA_handler, before any index is checked.
            RealSubscript(a, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4,
                          1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 5);
        },
        "Out of memory for va_list", "i+4<num_VA_handler"));
}

}  // namespace
}  // namespace array_test
