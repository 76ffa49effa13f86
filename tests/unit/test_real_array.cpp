// The Real array family: construction, assignment, element access, sizes, the dims report, the
// array constructor, concatenation, record slices, promotion, filling, the reshapes, and the
// conversions between Real and Integer arrays.
#include <math.h>
#include <stddef.h>

#include "test_array_family_fixture.h"

namespace array_test {
namespace {

using RealArrayFamily = ArrayFamily;
using Reals = std::vector<double>;
using Sizes = std::vector<int32_t>;

TEST_F(RealArrayFamily, ConstructionTakesDimsAndElementsFromTheStacks) {
    // The stack tops are captured first so the later checks can prove where each construct placed
    // its dims and elements.
    const StackPlaces before = places();
    // The first argument is the number of dimensions and the rest are their sizes, so this takes 3
    // sizes and 2*3*4 = 24 Reals from the two stacks.
    RealArray a = RealConstruct(3, 2, 3, 4);
    EXPECT_EQ(dimsOf(a), (Sizes{2, 3, 4}));
    EXPECT_EQ(a.dims, before.Sizebuffer);
    EXPECT_EQ(a.data, before.Realbuffer);
    EXPECT_EQ(places().Realbuffer, before.Realbuffer + 24);
    EXPECT_EQ(places().Sizebuffer, before.Sizebuffer + 3);

    RealArray m = RealConstructMatrix(2, 5);
    EXPECT_EQ(dimsOf(m), (Sizes{2, 5}));
    // The matrix's elements start right after the 24 elements of a, so consecutive constructs are
    // packed on the Real stack with no gap.
    EXPECT_EQ(m.data, a.data + 24);
    RealArray v = RealConstructVector(4);
    EXPECT_EQ(dimsOf(v), (Sizes{4}));
    // The 2x5 matrix holds 10 elements and the vector holds 4, so the Real stack ends at 10 + 4 =
    // 14 past the matrix's data.
    EXPECT_EQ(places().Realbuffer, m.data + 14);

    RealArray scalar = RealConstruct(0);
    EXPECT_EQ(scalar.ndims, 0);
    EXPECT_EQ(RealNrElements(scalar), 1);
    // A zero-dimension array still holds one element, so the stack ends one Real past its start,
    // at v.data + 4 + 1.
    EXPECT_EQ(places().Realbuffer, v.data + 5);

    RealArray empty = RealConstruct(2, 3, 0);
    EXPECT_EQ(RealNrElements(empty), 0);
    RealFill(empty, 1.0);  // nothing to do
    RealAssign(empty, RealConstruct(2, 3, 0));
    // The empty array and its zero-sized temporary take no Reals, so the stack top is still just
    // past the scalar's single element.
    EXPECT_EQ(places().Realbuffer, scalar.data + 1);
}

TEST_F(RealArrayFamily, AssignCopiesElementsIntoTheDestination) {
    RealArray a = real({2, 2}, {0, 0, 0, 0});
    RealArray b = real({2, 2}, {1, 2, 3, 4});
    RealAssign(a, b);
    EXPECT_EQ(elementsOf(a), (Reals{1, 2, 3, 4}));
    // Assignment copies values into a's own storage rather than making a point at b's.
    EXPECT_NE(a.data, b.data);

    // A refused assignment leaves the destination untouched.
    RealArray c = real({4}, {9, 9, 9, 9});
    // The {4} destination does not match b's {2, 2} shape, so the assignment raises.
    EXPECT_TRUE(raises([&] { RealAssign(c, b); }));
    EXPECT_EQ(elementsOf(c), (Reals{9, 9, 9, 9}));
}

TEST_F(RealArrayFamily, ElementsAreAddressedRowMajor) {
    RealArray a = real({2, 3}, {11, 12, 13, 21, 22, 23});
    // Subscripts are 1-based and row-major, so (2, 1) in a 2x3 array lands at (2-1)*3 + (1-1) = 3.
    EXPECT_EQ(RealElementAddress(a, 2, 1), a.data + 3);
    EXPECT_EQ(RealGetElement(a, 1, 3), 13);
    EXPECT_EQ(RealGetElement(a, 2, 2), 22);
    // (2, 3) maps to (2-1)*3 + (3-1) = 5, the last element.
    RealSetElement(-5.0, a, 2, 3);
    EXPECT_EQ(a.data[5], -5.0);

    // With no dims, the scalar is read with no subscripts at all.
    RealArray scalar = real({}, {4.5});
    EXPECT_EQ(RealGetElement(scalar), 4.5);

    // An out-of-range subscript writes nothing.
    EXPECT_TRUE(raises([&] { RealSetElement(99.0, a, 1, 4); }));
    // Column 4 exceeds the 3 columns, and the earlier -5 write is the only change.
    EXPECT_EQ(elementsOf(a), (Reals{11, 12, 13, 21, 22, -5}));
}

TEST_F(RealArrayFamily, SizesAndTheDimsReport) {
    RealArray a = real({2, 3}, {1, 2.5, 3, 4, 5, 6});
    EXPECT_EQ(RealSize(a, 1), 2);
    EXPECT_EQ(RealSize(a, 2), 3);
    // The sizes come back as an Integer vector with one entry per dimension of a.
    IntegerArray sizes = RealSizes(a);
    EXPECT_EQ(dimsOf(sizes), (Sizes{2}));
    EXPECT_EQ(elementsOf(sizes), (Sizes{2, 3}));
    // A scalar has no dimensions, so its sizes vector is empty.
    EXPECT_EQ(IntegerNrElements(RealSizes(real({}, {1}))), 0);

    // Clearing the host log leaves only the report's lines for the comparison below.
    unit.host.clear();
    // The expected output is a count line, one line per size, then one line per element, with
    // -2e-7 printed in upper-case exponent form.
    RealPrintDims(real({1, 2}, {1.5, -2e-7}));
    EXPECT_EQ(unit.host.messages(), (std::vector<std::string>{"Dims:  2", "  1", "  2", "  [0, 1] = 1.5",
                                                              "  [1, 1] = -2E-07"}));
}

TEST_F(RealArrayFamily, ArrayConstructorStacksEqualShapes) {
    // Each of the 3 equal-shaped arguments becomes one row along a new leading dimension, giving
    // 3x2.
    RealArray r = RealArrayOfArrays(3, realVector({1, 2}), realVector({3, 4}), realVector({5, 6}));
    EXPECT_EQ(dimsOf(r), (Sizes{3, 2}));
    EXPECT_EQ(elementsOf(r), (Reals{1, 2, 3, 4, 5, 6}));

    // Scalars have no dims, so stacking two of them gives a plain vector of 2.
    RealArray ofScalars = RealArrayOfArrays(2, real({}, {7}), real({}, {8}));
    EXPECT_EQ(dimsOf(ofScalars), (Sizes{2}));
    EXPECT_EQ(elementsOf(ofScalars), (Reals{7, 8}));

    RealArray v = RealFromScalars(4, 1.0, -2.0, 3.5, 0.0);
    EXPECT_EQ(dimsOf(v), (Sizes{4}));
    EXPECT_EQ(elementsOf(v), (Reals{1, -2, 3.5, 0}));
    // A count of zero builds an empty vector.
    EXPECT_EQ(RealNrElements(RealFromScalars(0)), 0);
}

// Each case builds a concatenation along k and gives the dims and row-major elements it must
// produce.
struct CatCase {
    const char* name;
    // The builder takes k as a parameter so the table can pass the dimension alongside the
    // expected result.
    RealArray (*make)(int32_t k);
    int32_t k;
    Sizes dims;
    Reals elements;
};

// In the first case each row joins 1 element with 2, so row 1 is 1, 3, 4 and row 2 is 2, 5, 6. The
// empty vector in the third case contributes nothing.
const CatCase kCatCases[] = {
    {"rows of a 2x1 and a 2x2 joined along 2",
     [](int32_t k) { return RealCat(k, 2, real({2, 1}, {1, 2}), real({2, 2}, {3, 4, 5, 6})); }, 2, {2, 3},
     {1, 3, 4, 2, 5, 6}},
    {"a 1x2 on top of a 2x2",
     [](int32_t k) { return RealCat(k, 2, real({1, 2}, {1, 2}), real({2, 2}, {3, 4, 5, 6})); }, 1, {3, 2},
     {1, 2, 3, 4, 5, 6}},
    {"three vectors", [](int32_t k) { return RealCat(k, 3, realVector({1}), realVector({}), realVector({2, 3})); }, 1,
     {3}, {1, 2, 3}},
    {"middle dimension of 3-d arrays",
     [](int32_t k) { return RealCat(k, 2, real({2, 1, 2}, {1, 2, 5, 6}), real({2, 1, 2}, {3, 4, 7, 8})); }, 2,
     {2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"one argument", [](int32_t k) { return RealCat(k, 1, real({2, 1}, {1, 2})); }, 2, {2, 1}, {1, 2}},
};

TEST_F(RealArrayFamily, CatJoinsSlicesAlongDimensionK) {
    for (const CatCase& c : kCatCases) {
        // SCOPED_TRACE tags any failure with the case name, since every case runs in one test.
        SCOPED_TRACE(c.name);
        RealArray r = c.make(c.k);
        EXPECT_EQ(dimsOf(r), c.dims);
        EXPECT_EQ(elementsOf(r), c.elements);
    }
}

TEST_F(RealArrayFamily, PromotionAddsTrailingUnitDimensionsOverSharedElements) {
    RealArray a = real({3}, {1, 2, 3});
    // Promotion to 3 dims appends unit sizes, and p reuses a's element storage.
    RealArray p = RealPromote(a, 3);
    EXPECT_EQ(dimsOf(p), (Sizes{3, 1, 1}));
    EXPECT_EQ(p.data, a.data);
    // Asking for no more dims than a already has leaves the shape as it is.
    EXPECT_EQ(dimsOf(RealPromote(a, 1)), (Sizes{3}));

    RealArray s = RealPromoteScalar(2.5, 2);
    EXPECT_EQ(dimsOf(s), (Sizes{1, 1}));
    EXPECT_EQ(elementsOf(s), (Reals{2.5}));
    // Promoting a scalar to zero dims keeps it a scalar.
    EXPECT_EQ(RealPromoteScalar(1.0, 0).ndims, 0);
}

TEST_F(RealArrayFamily, FillSetsEveryElement) {
    RealArray a = real({2, 2});
    // RealFill writes in place and returns the same array.
    EXPECT_EQ(RealFill(a, 3.0).data, a.data);
    EXPECT_EQ(elementsOf(a), (Reals{3, 3, 3, 3}));

    // The arguments are the value, the number of dimensions, and then the sizes, here 1x3.
    RealArray n = RealFillNew(-1.0, 2, 1, 3);
    EXPECT_EQ(dimsOf(n), (Sizes{1, 3}));
    EXPECT_EQ(elementsOf(n), (Reals{-1, -1, -1}));

    // The given sizes 2x3 are put in front of the source's {2}, and the source is repeated 2*3 = 6
    // times.
    RealArray f = RealFillArray(realVector({1, 2}), 2, 2, 3);
    EXPECT_EQ(dimsOf(f), (Sizes{2, 3, 2}));
    EXPECT_EQ(elementsOf(f), (Reals{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
    // A zero leading size gives dims {0, 2} and no elements.
    RealArray none = RealFillArray(realVector({1, 2}), 1, 0);
    EXPECT_EQ(dimsOf(none), (Sizes{0, 2}));
}

TEST_F(RealArrayFamily, ScalarVectorAndMatrixReshapeWithoutCopying) {
    // RealScalar accepts a zero-dimension array and also one whose sizes are all 1.
    EXPECT_EQ(RealScalar(real({}, {4})), 4);
    EXPECT_EQ(RealScalar(real({1, 1, 1}, {5})), 5);

    // An empty expected shape means the reshape must raise.
    struct ReshapeCase {
        Sizes from;
        Sizes vector;  // empty: refused
        Sizes matrix;  // empty: refused
    };
    // For example, {2, 3, 1} drops its trailing 1 to become the matrix {2, 3} but is refused as a
    // vector. {4} becomes the column {4, 1}, and {0, 5} yields the empty vector {0}.
    const ReshapeCase cases[] = {
        {{1, 3, 1}, {3}, {1, 3}},
        {{4}, {4}, {4, 1}},
        {{2, 3, 1}, {}, {2, 3}},
        {{2, 3, 2}, {}, {}},
        {{1, 1}, {1}, {1, 1}},
        {{0, 5}, {0}, {0, 5}},
    };
    for (const ReshapeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.from));
        // The array is built by hand, and its data stays null until the sizes are written.
        RealArray a{static_cast<int32_t>(c.from.size()), AllocSizes(static_cast<int32_t>(c.from.size())), nullptr};
        for (size_t k = 0; k < c.from.size(); ++k) a.dims[k] = c.from[k];
        // Elements are allocated only after the dims are set, because RealNrElements reads them.
        a.data = AllocReals(RealNrElements(a));
        RealArray v{}, m{};
        // raises must report true exactly when the case expects a refusal.
        EXPECT_EQ(raises([&] { v = RealVector(a); }), c.vector.empty());
        if (!c.vector.empty()) {
            EXPECT_EQ(dimsOf(v), c.vector);
            // A vector reshape shares a's storage instead of copying it.
            EXPECT_EQ(v.data, a.data);
        }
        EXPECT_EQ(raises([&] { m = RealMatrix(a); }), c.matrix.empty());
        if (!c.matrix.empty()) {
            EXPECT_EQ(dimsOf(m), c.matrix);
            EXPECT_EQ(m.data, a.data);
        }
    }
}

TEST_F(RealArrayFamily, ConversionsBetweenRealAndIntegerShareTheDims) {
    // 2147483647 is INT32_MAX and is exactly representable as a double.
    IntegerArray i = integer({2, 2}, {1, -2, 2147483647, 0});
    RealArray r = RealFromInteger(i);
    // The converted array points at the same dims block as the source.
    EXPECT_EQ(r.dims, i.dims);
    EXPECT_EQ(elementsOf(r), (Reals{1, -2, 2147483647.0, 0}));

    RealArray x = realVector({-0.5, 2.0, 2.9, -3.0, NAN, 3e9, -3e9, 2147483647.5, -2147483648.0, -1e-300});
    IntegerArray f = IntegerFloorArray(x);
    EXPECT_EQ(f.dims, x.dims);
    // Floor rounds toward minus infinity, so -0.5 gives -1 and -1e-300 gives -1. NaN, 3e9 and -3e9
    // give INT32_MIN, and 2147483647.5 floors to INT32_MAX.
    EXPECT_EQ(elementsOf(f), (Sizes{-1, 2, 2, -3, INT32_MIN, INT32_MIN, INT32_MIN, 2147483647, INT32_MIN, -1}));
}

// Records of 4 words: a Real, an Integer in the next word, and an embedded Real array record.
struct Record {
    double x;
    int32_t i;
    int32_t pad;
    RealArray field;
};
// A record must fill whole doubles so that a list of records can be seen as a Real matrix.
static_assert(sizeof(Record) % sizeof(double) == 0, "records are whole words");
// kWords becomes the second size, so each row of the matrix is one record.
constexpr int32_t kWords = sizeof(Record) / sizeof(double);

TEST_F(RealArrayFamily, RecordSlicesReadOneFieldOfEveryRecord) {
    double first[2] = {1, 2};
    double second[2] = {3, 4};
    double third[2] = {5, 6};
    Record list[3] = {};
    double* fields[3] = {first, second, third};
    for (int k = 0; k < 3; ++k) {
        list[k].x = 10.0 * (k + 1);
        list[k].i = -(k + 1);
        // Each field is a one-dimension view of 2 Reals over a local buffer.
        list[k].field = RealArrayView(fields[k], 1, 2);
    }
    // The record list is treated as a 3 x kWords Real array whose rows are the records.
    RealArray records{2, AllocSizes(2), reinterpret_cast<double*>(list)};
    records.dims[0] = 3;
    records.dims[1] = kWords;

    // Offsets are in bytes within one record, so each call picks the same field from every row.
    RealArray xs = RealRecordField(records, offsetof(Record, x));
    EXPECT_EQ(dimsOf(xs), (Sizes{3}));
    EXPECT_EQ(elementsOf(xs), (Reals{10, 20, 30}));
    IntegerArray is = IntegerRecordField(records, offsetof(Record, i));
    EXPECT_EQ(elementsOf(is), (Sizes{-1, -2, -3}));

    // Each record's field has dims {2}, so the three fields are stacked into 3x2.
    RealArray slice = RealRecordArrayField(records, offsetof(Record, field));
    EXPECT_EQ(dimsOf(slice), (Sizes{3, 2}));
    EXPECT_EQ(elementsOf(slice), (Reals{1, 2, 3, 4, 5, 6}));

    // With zero rows there are no fields to read.
    records.dims[0] = 0;  // no records: an empty field slice
    EXPECT_EQ(RealNrElements(RealRecordField(records, offsetof(Record, x))), 0);
}

TEST_F(RealArrayFamily, EveryOperationReleasesItsTemporariesAtTheCallersMark) {
    const StackPlaces before = places();
    // The mark records both stack tops so that one RestoreMark can release everything pushed after
    // it.
    const ArrayMark mark = GetMark();
    RealArray a = real({2, 3}, {1, 2, 3, 4, 5, 6});
    RealCat(1, 2, a, a);
    RealArrayOfArrays(2, a, a);
    RealFillArray(a, 1, 2);
    RealSubscript(a, kSubscriptAll, kSubscriptRange, 1, 2, kSubscriptEnd);
    RealSubscriptAssign(realVector({9, 9, 9}), a, kSubscriptIndex, 1, kSubscriptEnd);
    RealSizes(a);
    RealFromInteger(IntegerFloorArray(a));
    // The operations above left temporaries and results on the stacks.
    EXPECT_FALSE(samePlaces(places(), before));
    RestoreMark(mark);
    // Restoring the mark returns both stacks to exactly their places before the test.
    EXPECT_TRUE(samePlaces(places(), before));
}

}  // namespace
}  // namespace array_test
