// The Integer array family: what differs from the Real twins (32-bit elements, wrapping
// arithmetic, the extreme start values of the reductions, the range without tolerance), and
// Boolean arrays handled by the same operations.
#include <limits.h>

#include "test_array_family_fixture.h"

namespace array_test {
namespace {

using IntegerArrayFamily = ArrayFamily;
using Ints = std::vector<int32_t>;

TEST_F(IntegerArrayFamily, ConstructionAccessAndShapes) {
    // Stack tops before the construction, to show where the new array's data comes from.
    const StackPlaces before = places();
    // The first argument is the number of dimensions, so this is a 2 by 3 array of six elements
    // taken from the top of the Integer stack.
    IntegerArray a = IntegerConstruct(2, 2, 3);
    EXPECT_EQ(a.data, before.Integerbuffer);
    EXPECT_EQ(places().Integerbuffer, before.Integerbuffer + 6);
    EXPECT_EQ(places().Realbuffer, before.Realbuffer);  // nothing from the Real stack
    IntegerFill(a, 4);
    IntegerSetElement(-7, a, 2, 3);
    EXPECT_EQ(IntegerGetElement(a, 2, 3), -7);
    // Subscripts count from 1 in row-major order: (1, 2) is offset 0 * 3 + 1 = 1, and (2, 3) is
    // offset 5, the last element.
    EXPECT_EQ(IntegerElementAddress(a, 1, 2), a.data + 1);
    EXPECT_EQ(elementsOf(a), (Ints{4, 4, 4, 4, 4, -7}));
    EXPECT_EQ(IntegerSize(a, 2), 3);
    EXPECT_EQ(elementsOf(IntegerSizes(a)), (Ints{2, 3}));

    EXPECT_EQ(dimsOf(IntegerConstructMatrix(3, 1)), (Ints{3, 1}));
    EXPECT_EQ(dimsOf(IntegerConstructVector(5)), (Ints{5}));
    EXPECT_EQ(elementsOf(IntegerFillNew(2, 1, 3)), (Ints{2, 2, 2}));
    // Makes 2 copies of {1, 2}, four elements in all.
    EXPECT_EQ(elementsOf(IntegerFillArray(integerVector({1, 2}), 1, 2)), (Ints{1, 2, 1, 2}));
    // Promoting to 2 dimensions appends a dimension of size 1.
    EXPECT_EQ(dimsOf(IntegerPromote(integerVector({1, 2}), 2)), (Ints{2, 1}));
    EXPECT_EQ(elementsOf(IntegerPromoteScalar(9, 3)), (Ints{9}));
    EXPECT_EQ(IntegerScalar(integer({1, 1}, {6})), 6);
    EXPECT_EQ(dimsOf(IntegerVector(integer({1, 4}))), (Ints{4}));
    EXPECT_EQ(dimsOf(IntegerMatrix(integer({3}))), (Ints{3, 1}));
    // In row-major order, transposing {1, 2; 3, 4} gives {1, 3; 2, 4}. The symmetric form copies
    // the upper triangle over the lower one, giving {1, 2; 2, 4}.
    EXPECT_EQ(elementsOf(IntegerTranspose(integer({2, 2}, {1, 2, 3, 4}))), (Ints{1, 3, 2, 4}));
    EXPECT_EQ(elementsOf(IntegerSymmetric(integer({2, 2}, {1, 2, 3, 4}))), (Ints{1, 2, 2, 4}));

    IntegerArray target = integerVector({0, 0, 0});
    IntegerAssign(target, integerVector({5, 6, 7}));
    EXPECT_EQ(elementsOf(target), (Ints{5, 6, 7}));
}

TEST_F(IntegerArrayFamily, BooleanArraysSubscriptFillAndConcatenateLikeAnyOther) {
    // The count comes first, then the values; Booleans are stored as 0 and 1 in Integer arrays.
    IntegerArray flags = IntegerFromScalars(3, 1, 0, 1);
    EXPECT_EQ(elementsOf(flags), (Ints{1, 0, 1}));
    // Joins the 3 flags and 2 zeros along dimension 1, five elements in all.
    IntegerArray joined = IntegerCat(1, 2, flags, IntegerFillNew(0, 1, 2));
    EXPECT_EQ(elementsOf(joined), (Ints{1, 0, 1, 0, 0}));
    // Stacks flags and their negation as two rows.
    IntegerArray both = IntegerArrayOfArrays(2, flags, BooleanNot(flags));
    EXPECT_EQ(dimsOf(both), (Ints{2, 3}));
    EXPECT_EQ(elementsOf(both), (Ints{1, 0, 1, 0, 1, 0}));
    // All rows at column 2: 0 from the first row, 1 from the second.
    IntegerArray middle = IntegerSubscript(both, kSubscriptAll, kSubscriptIndex, 2, kSubscriptEnd);
    EXPECT_EQ(elementsOf(middle), (Ints{0, 1}));
    IntegerFill(flags, 1);
    EXPECT_EQ(elementsOf(flags), (Ints{1, 1, 1}));

    unit.host.clear();
    // Each element is printed as a real with six significant digits, so INT_MAX comes out as
    // 2.14748E+09.
    IntegerPrintDims(integerVector({-3, 2147483647}));
    EXPECT_EQ(unit.host.messages(),
              (std::vector<std::string>{"Dims:  1", "  2", "  [0, 1] = -3", "  [1, 1] = 2.14748E+09"}));
}

TEST_F(IntegerArrayFamily, ArithmeticWrapsInTwosComplement) {
    IntegerArray a = integerVector({INT_MAX, INT_MIN, 7});
    IntegerArray b = integerVector({1, -1, -8});
    // INT_MAX + 1 wraps to INT_MIN, and INT_MIN - 1 to INT_MAX.
    EXPECT_EQ(elementsOf(IntegerAddNew(a, b)), (Ints{INT_MIN, INT_MAX, -1}));
    EXPECT_EQ(elementsOf(IntegerSubtractNew(a, integerVector({-1, 1, 8}))), (Ints{INT_MIN, INT_MAX, -1}));
    // INT_MAX * 2 wraps to -2, and INT_MIN * 2 to 0.
    EXPECT_EQ(elementsOf(IntegerScaleNew(a, 2)), (Ints{-2, 0, 14}));
    // INT_MIN has no positive counterpart, so negating it gives INT_MIN again.
    EXPECT_EQ(elementsOf(IntegerNegateNew(a)), (Ints{-INT_MAX, INT_MIN, -7}));
    // res is the output of each call below and is returned, so each result overwrites the last.
    IntegerArray res = IntegerConstructVector(3);
    EXPECT_EQ(elementsOf(IntegerAdd(res, b, b)), (Ints{2, -2, -16}));
    EXPECT_EQ(elementsOf(IntegerSubtract(res, b, b)), (Ints{0, 0, 0}));
    EXPECT_EQ(elementsOf(IntegerScale(res, b, -3)), (Ints{-3, 3, 24}));
    EXPECT_EQ(elementsOf(IntegerNegate(res, integerVector({INT_MIN, 0, -5}))), (Ints{INT_MIN, 0, 5}));
}

struct IntegerReductionCase {
    const char* name;
    Ints elements;
    int32_t sum, sumAbs, max, min, product;
};

// An empty array gives the start values: 0 for both sums, INT_MIN for max, INT_MAX for min and 1
// for product. The absolute value of INT_MIN wraps back to INT_MIN, and 65536 * 65536 = 2^32 wraps
// to 0, so that product is 0.
const IntegerReductionCase kReductions[] = {
    {"mixed", {2, -3, 5}, 4, 10, 5, -3, -30},
    {"empty", {}, 0, 0, INT_MIN, INT_MAX, 1},
    {"sum wraps", {INT_MAX, 1}, INT_MIN, INT_MIN, INT_MAX, 1, INT_MAX},
    {"abs of the lowest", {INT_MIN}, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
    {"product wraps", {65536, 65536, 3}, 131075, 131075, 65536, 3, 0},
};

TEST_F(IntegerArrayFamily, ReductionsStartFromTheExtremes) {
    for (const IntegerReductionCase& c : kReductions) {
        SCOPED_TRACE(c.name);
        // Built directly from the two stacks so that an array with zero elements can be made.
        IntegerArray a{1, AllocSizes(1), AllocIntegers(static_cast<int32_t>(c.elements.size()))};
        a.dims[0] = static_cast<int32_t>(c.elements.size());
        for (size_t k = 0; k < c.elements.size(); ++k) a.data[k] = c.elements[k];
        EXPECT_EQ(IntegerSum(a), c.sum);
        EXPECT_EQ(IntegerSumAbs(a), c.sumAbs);
        EXPECT_EQ(IntegerMax(a), c.max);
        EXPECT_EQ(IntegerMin(a), c.min);
        EXPECT_EQ(IntegerProduct(a), c.product);
    }
}

TEST_F(IntegerArrayFamily, ProductsAndSpecialMatrices) {
    IntegerArray a = integer({2, 2}, {1, 2, 3, 4});
    // a * a with a = {1, 2; 3, 4}: the first row is 1*1 + 2*3 = 7 and 1*2 + 2*4 = 10.
    EXPECT_EQ(elementsOf(IntegerMatrixProductNew(a, a)), (Ints{7, 10, 15, 22}));
    EXPECT_EQ(elementsOf(IntegerMatrixProduct(IntegerConstructMatrix(2, 2), a, integer({2, 2}, {1, 0, 0, 1}))),
              (Ints{1, 2, 3, 4}));
    EXPECT_EQ(elementsOf(IntegerMatrixVectorProductNew(a, integerVector({1, -1}))), (Ints{-1, -1}));
    EXPECT_EQ(elementsOf(IntegerMatrixVectorProduct(IntegerConstructVector(2), a, integerVector({0, 1}))),
              (Ints{2, 4}));
    EXPECT_EQ(elementsOf(IntegerVectorMatrixProductNew(integerVector({1, -1}), a)), (Ints{-2, -2}));
    EXPECT_EQ(elementsOf(IntegerVectorMatrixProduct(IntegerConstructVector(2), integerVector({1, 0}), a)),
              (Ints{1, 2}));
    // 65536 * 65536 wraps to 0, leaving 3 * 2 = 6.
    EXPECT_EQ(IntegerScalarProduct(integerVector({65536, 3}), integerVector({65536, 2})), 6);  // wraps
    EXPECT_EQ(elementsOf(IntegerMatrixPower(a, 3)), (Ints{37, 54, 81, 118}));
    EXPECT_EQ(elementsOf(IntegerMatrixPower(a, 0)), (Ints{1, 0, 0, 1}));
    // The first power hands back the argument's own data, with no copy.
    EXPECT_EQ(IntegerMatrixPower(a, 1).data, a.data);
    EXPECT_EQ(elementsOf(IntegerIdentity(2)), (Ints{1, 0, 0, 1}));
    EXPECT_EQ(elementsOf(IntegerDiagonal(integerVector({3, 4}))), (Ints{3, 0, 0, 4}));
    // -2 * INT_MIN = 2^32, which wraps to 0.
    EXPECT_EQ(elementsOf(IntegerOuterProduct(integerVector({1, -2}), integerVector({3, INT_MIN}))),
              (Ints{3, INT_MIN, -6, 0}));
    EXPECT_EQ(elementsOf(IntegerCross(integerVector({1, 0, 0}), integerVector({0, 1, 0}))), (Ints{0, 0, 1}));
    // Row-major skew matrix of (1, 2, 3): {0, -3, 2; 3, 0, -1; -2, 1, 0}.
    EXPECT_EQ(elementsOf(IntegerSkew(integerVector({1, 2, 3}))), (Ints{0, -3, 2, 3, 0, -1, -2, 1, 0}));
}

struct IntegerRangeCase {
    int32_t start, stop, step;
    Ints elements;
};

// Integer steps are taken exactly. 1:3:10 reaches 10 in four elements; 1:3:9 stops at 7 because 10
// is past 9; a step pointing away from stop, as in 5:2:1, gives no elements.
const IntegerRangeCase kRanges[] = {
    {1, 10, 3, {1, 4, 7, 10}},
    {1, 9, 3, {1, 4, 7}},
    {5, 1, 2, {}},
    {5, 1, -2, {5, 3, 1}},
    {-3, -3, 5, {-3}},
    {INT_MAX - 1, INT_MAX, 1, {INT_MAX - 1, INT_MAX}},
    {INT_MIN, INT_MAX, 1, {}},  // the difference wraps to -1
};

TEST_F(IntegerArrayFamily, RangeCountsWithoutTolerance) {
    for (const IntegerRangeCase& c : kRanges) {
        SCOPED_TRACE(::testing::Message() << c.start << ":" << c.step << ":" << c.stop);
        IntegerArray r = IntegerRange(c.start, c.stop, c.step);
        // Every range, even an empty one, is one-dimensional.
        EXPECT_EQ(r.ndims, 1);
        EXPECT_EQ(elementsOf(r), c.elements);
    }
}

}  // namespace
}  // namespace array_test
