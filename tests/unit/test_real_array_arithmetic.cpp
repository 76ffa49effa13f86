// Arithmetic of the Real array family: element-wise operations, reductions, transposition and
// the special matrices, the products, the matrix power, ranges and linspace.
#include <math.h>

#include "test_array_family_fixture.h"

namespace array_test {
namespace {

using RealArithmetic = ArrayFamily;
using Reals = std::vector<double>;
using Sizes = std::vector<int32_t>;

// One row of the element-wise table: compute gets fresh 2x2 arrays a and b and returns the array
// the operation wrote, be it RealSimilar(a), a itself or a new array; expected lists its four
// elements in storage order.
struct ElementWiseCase {
    const char* name;
    RealArray (*compute)(RealArray a, RealArray b);
    Reals expected;
};

// a = {1, -2, 3.5, 0}, b = {4, 5, -6, 0.25}
const ElementWiseCase kElementWise[] = {
    {"add", [](RealArray a, RealArray b) { return RealAdd(RealSimilar(a), a, b); }, {5, 3, -2.5, 0.25}},
    {"add new", [](RealArray a, RealArray b) { return RealAddNew(a, b); }, {5, 3, -2.5, 0.25}},
    {"subtract", [](RealArray a, RealArray b) { return RealSubtract(RealSimilar(a), a, b); }, {-3, -7, 9.5, -0.25}},
    {"subtract new", [](RealArray a, RealArray b) { return RealSubtractNew(a, b); }, {-3, -7, 9.5, -0.25}},
    {"subtract into a", [](RealArray a, RealArray b) { return RealSubtract(a, a, b); }, {-3, -7, 9.5, -0.25}},
    {"scale", [](RealArray a, RealArray) { return RealScale(RealSimilar(a), a, -2.0); }, {-2, 4, -7, -0.0}},
    {"scale new", [](RealArray a, RealArray) { return RealScaleNew(a, 0.5); }, {0.5, -1, 1.75, 0}},
    {"scale div", [](RealArray a, RealArray) { return RealScaleDiv(a, 4.0); }, {0.25, -0.5, 0.875, 0}},
    {"negate", [](RealArray a, RealArray) { return RealNegate(RealSimilar(a), a); }, {-1, 2, -3.5, -0.0}},
    {"negate new", [](RealArray a, RealArray) { return RealNegateNew(a); }, {-1, 2, -3.5, -0.0}},
};

TEST_F(RealArithmetic, ElementWiseOperations) {
    for (const ElementWiseCase& c : kElementWise) {
        SCOPED_TRACE(c.name);
        // Both arrays are rebuilt for every case, so "subtract into a", which overwrites a, cannot
        // change the inputs of later rows.
        RealArray a = real({2, 2}, {1, -2, 3.5, 0});
        RealArray r = c.compute(a, real({2, 2}, {4, 5, -6, 0.25}));
        EXPECT_EQ(dimsOf(r), (Sizes{2, 2}));
        // Vector equality compares the doubles with ==, under which -0.0 equals 0.0, so the -0.0
        // entries of the table do not test the sign; the signbit check below does.
        EXPECT_EQ(elementsOf(r), c.expected);
    }
    // The sign of a zero result follows the hardware: 0 * -2 is -0.
    EXPECT_TRUE(signbit(RealScaleNew(realVector({0}), -2.0).data[0]));
}

TEST_F(RealArithmetic, ScaleDivMultipliesByTheReciprocal) {
    // The expected value is 49 times the rounded reciprocal of 49, which RealScaleDiv must
    // reproduce bit for bit instead of giving 49/49 = 1.
    EXPECT_EQ(RealScaleDiv(realVector({49}), 49.0).data[0], 49.0 * (1.0 / 49.0));
    EXPECT_NE(49.0 * (1.0 / 49.0), 1.0);  // so the case above tells the two apart
}

// A refused call must store nothing: res keeps 7, 7, 7 after a size mismatch in the addition and
// after a 3x2 matrix meets a 1-element vector.
TEST_F(RealArithmetic, ARefusedResultIsNotWritten) {
    RealArray res = realVector({7, 7, 7});
    EXPECT_TRUE(raisesReport([&] { RealAdd(res, realVector({1, 2}), realVector({1, 2})); },
                             "Add of arrays require result of matching size", "RealMatchingSizes(res,a)"));
    EXPECT_TRUE(raises([&] { RealMatrixVectorProduct(res, real({3, 2}, {1, 1, 1, 1, 1, 1}), realVector({1})); }));
    EXPECT_EQ(elementsOf(res), (Reals{7, 7, 7}));
}

struct ReductionCase {
    const char* name;
    Reals elements;
    double sum, sumAbs, max, min, product;
};

// The largest finite double; the empty and all-NaN rows expect max and min to return -kLargest and
// kLargest, their starting values when no element is taken.
constexpr double kLargest = 1.7976931348623157e308;

// Sums and product pass NaN on, while max and min skip it wherever it stands, so {NAN, 2} gives 2
// for both; the empty list gives 0 for the sums and 1 for the product.
const ReductionCase kReductions[] = {
    {"mixed", {2, -3, 0.5}, -0.5, 5.5, 2, -3, -3},
    {"empty", {}, 0, 0, -kLargest, kLargest, 1},
    {"NaN first", {NAN, 2}, NAN, NAN, 2, 2, NAN},
    {"NaN last", {1, NAN}, NAN, NAN, 1, 1, NAN},
    {"all NaN", {NAN}, NAN, NAN, -kLargest, kLargest, NAN},
};

// NaN is never equal to itself, so a NaN expectation is checked with isnan; every other value must
// match exactly.
void expectSame(double actual, double expected) {
    if (isnan(expected)) {
        EXPECT_TRUE(isnan(actual)) << actual;
    } else {
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(RealArithmetic, ReductionsOverTheElements) {
    for (const ReductionCase& c : kReductions) {
        SCOPED_TRACE(c.name);
        RealArray a{1, AllocSizes(1), AllocReals(static_cast<int32_t>(c.elements.size()))};
        a.dims[0] = static_cast<int32_t>(c.elements.size());
        for (size_t k = 0; k < c.elements.size(); ++k) a.data[k] = c.elements[k];
        expectSame(RealSum(a), c.sum);
        expectSame(RealSumAbs(a), c.sumAbs);
        expectSame(RealMax(a), c.max);
        expectSame(RealMin(a), c.min);
        expectSame(RealProduct(a), c.product);
    }
    EXPECT_EQ(RealRelativeDifference(realVector({1, 3}), realVector({1, 1})), 0.5);
    EXPECT_EQ(RealRelativeDifference(realVector({-3}), realVector({1})), 1.0);
}

TEST_F(RealArithmetic, TransposeExchangesTheFirstTwoDimensions) {
    RealArray m = RealTranspose(real({2, 3}, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(dimsOf(m), (Sizes{3, 2}));
    // Element (i, j) goes to (j, i), so the second stored element of the result is the input's (1,
    // 0), which is 4.
    EXPECT_EQ(elementsOf(m), (Reals{1, 4, 2, 5, 3, 6}));
    // Trailing dimensions travel with each element pair.
    RealArray t = RealTranspose(real({2, 3, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Blocks of the two trailing elements move as units: the input block at (0, 1), {3, 4}, lands
    // at (1, 0), the third block of the result.
    EXPECT_EQ(dimsOf(t), (Sizes{3, 2, 2}));
    EXPECT_EQ(elementsOf(t), (Reals{1, 2, 7, 8, 3, 4, 9, 10, 5, 6, 11, 12}));
}

TEST_F(RealArithmetic, SpecialMatrices) {
    RealArray outer = RealOuterProduct(realVector({1, 2}), realVector({3, 4, 5}));
    EXPECT_EQ(dimsOf(outer), (Sizes{2, 3}));
    EXPECT_EQ(elementsOf(outer), (Reals{3, 4, 5, 6, 8, 10}));

    RealArray sym = RealSymmetric(real({3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The upper triangle is kept and mirrored into the lower one: the input's 4, 7 and 8 below the
    // diagonal are replaced by 2, 3 and 6.
    EXPECT_EQ(elementsOf(sym), (Reals{1, 2, 3, 2, 5, 6, 3, 6, 9}));

    RealArray diag = RealDiagonal(realVector({2, -1}));
    EXPECT_EQ(dimsOf(diag), (Sizes{2, 2}));
    EXPECT_EQ(elementsOf(diag), (Reals{2, 0, 0, -1}));

    RealArray id = RealIdentity(3);
    EXPECT_EQ(elementsOf(id), (Reals{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(dimsOf(RealIdentity(0)), (Sizes{0, 0}));

    RealArray cross = RealCross(realVector({1, 2, 3}), realVector({4, 5, 6}));
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    EXPECT_EQ(elementsOf(cross), (Reals{-3, 6, -3}));

    RealArray skew = RealSkew(realVector({1, 2, 3}));
    EXPECT_EQ(dimsOf(skew), (Sizes{3, 3}));
    EXPECT_EQ(elementsOf(skew), (Reals{0, -3, 2, 3, 0, -1, -2, 1, 0}));
    // skew(x)*y is cross(x, y)
    EXPECT_EQ(elementsOf(RealMatrixVectorProductNew(skew, realVector({4, 5, 6}))), elementsOf(cross));
}

// Each refused call still advances the real stack by its result's size, 3 for the cross product, 9
// for the 3x3 skew and 1 for RealLinspace(0, 1, 1), and counting starts after shortVector's own
// two reals.
TEST_F(RealArithmetic, CrossAndSkewTakeTheirResultBeforeTheChecks) {
    const StackPlaces before = places();
    RealArray shortVector = realVector({1, 2});
    const double* afterArgument = places().Realbuffer;
    EXPECT_TRUE(raises([&] { RealCross(shortVector, shortVector); }));
    EXPECT_EQ(places().Realbuffer, afterArgument + 3);
    EXPECT_TRUE(raises([&] { RealSkew(shortVector); }));
    EXPECT_EQ(places().Realbuffer, afterArgument + 3 + 9);
    EXPECT_TRUE(raises([&] { RealLinspace(0, 1, 1); }));
    EXPECT_EQ(places().Realbuffer, afterArgument + 3 + 9 + 1);
    EXPECT_NE(before.Realbuffer, places().Realbuffer);
}

TEST_F(RealArithmetic, ProductsAccumulateOverTheInnerIndex) {
    RealArray a = real({2, 3}, {1, 2, 3, 4, 5, 6});
    RealArray b = real({3, 2}, {7, 8, 9, 10, 11, 12});
    RealArray ab = RealMatrixProductNew(a, b);
    EXPECT_EQ(dimsOf(ab), (Sizes{2, 2}));
    // Row 1 times column 1 is 1*7 + 2*9 + 3*11 = 58; row 2 times column 2 is 4*8 + 5*10 + 6*12 =
    // 154.
    EXPECT_EQ(elementsOf(ab), (Reals{58, 64, 139, 154}));
    RealArray into = RealConstructMatrix(2, 2);
    // RealMatrixProduct writes into the given result and returns an array over that same data.
    EXPECT_EQ(RealMatrixProduct(into, a, b).data, into.data);
    EXPECT_EQ(elementsOf(into), (Reals{58, 64, 139, 154}));

    RealArray Mv = RealMatrixVectorProductNew(a, realVector({1, 0, -1}));
    EXPECT_EQ(dimsOf(Mv), (Sizes{2}));
    // a times (1, 0, -1) is 1 - 3 and 4 - 6, both -2; the row vector (1, -1) times a subtracts row
    // 2 from row 1, giving -3 three times.
    EXPECT_EQ(elementsOf(Mv), (Reals{-2, -2}));
    RealArray vM = RealVectorMatrixProductNew(realVector({1, -1}), a);
    EXPECT_EQ(dimsOf(vM), (Sizes{3}));
    EXPECT_EQ(elementsOf(vM), (Reals{-3, -3, -3}));
    RealArray res = RealConstructVector(3);
    RealVectorMatrixProduct(res, realVector({2, 0}), a);
    EXPECT_EQ(elementsOf(res), (Reals{2, 4, 6}));

    EXPECT_EQ(RealScalarProduct(realVector({1, 2, 3}), realVector({4, -5, 6})), 12);
    EXPECT_EQ(RealScalarProduct(realVector({}), realVector({})), 0);
    // Accumulated from 0 in increasing index: (0 + 1e16) + 1 - 1e16 loses the 1.
    EXPECT_EQ(RealScalarProduct(realVector({1e16, 1, -1e16}), realVector({1, 1, 1})), 0);
    // Empty inner dimension: every element is 0.
    EXPECT_EQ(elementsOf(RealMatrixProductNew(real({2, 0}), real({0, 2}))), (Reals{0, 0, 0, 0}));
}

TEST_F(RealArithmetic, MatrixPowerBySquaring) {
    RealArray a = real({2, 2}, {1, 1, 1, 0});  // Fibonacci matrix
    RealArray p0 = RealMatrixPower(a, 0);
    EXPECT_EQ(dimsOf(p0), (Sizes{2, 2}));
    EXPECT_EQ(elementsOf(p0), (Reals{1, 0, 0, 1}));
    RealArray p1 = RealMatrixPower(a, 1);
    // Power 1 returns a itself, with the same data and dims pointers and no copy.
    EXPECT_EQ(p1.data, a.data);
    EXPECT_EQ(p1.dims, a.dims);
    EXPECT_EQ(elementsOf(RealMatrixPower(a, 5)), (Reals{8, 5, 5, 3}));
    EXPECT_EQ(elementsOf(RealMatrixPower(a, 10)), (Reals{89, 55, 55, 34}));

    // A^5 = A^4*A with A^4 = A^2*A^2 and A^2 = A*A: three products of 4 elements each, and the
    // temporaries stay until the caller's mark is restored.
    const StackPlaces before = places();
    const ArrayMark mark = GetMark();
    RealMatrixPower(a, 5);
    EXPECT_EQ(places().Realbuffer, before.Realbuffer + 3 * 4);
    RestoreMark(mark);
    EXPECT_TRUE(samePlaces(places(), before));
}

struct RangeCase {
    double start, stop, step;
    Reals elements;
};

// For 0 to 0.3 by 0.1 the quotient 0.3/0.1 is 2.9999999999999996 in doubles, yet four elements are
// expected, so the count tolerates a shortfall just below an integer; 1 to 3.5 by 1 stops at 3,
// and a step away from stop or a NaN start gives none.
const RangeCase kRanges[] = {
    {1, 2, 0.5, {1, 1.5, 2}},
    {0, 0.3, 0.1, {0, 0.1, 0.2, 0.30000000000000004}},
    {3, 1, 1, {}},
    {3, 1, -1, {3, 2, 1}},
    {1, 1, 1, {1}},
    {0, 1, 0.3, {0, 0.3, 0.6, 0.8999999999999999}},
    {1, 3.5, 1, {1, 2, 3}},
    {-1, 1, 2, {-1, 1}},
    {NAN, 1, 1, {}},
};

TEST_F(RealArithmetic, RangeCountsWithATolerance) {
    for (const RangeCase& c : kRanges) {
        SCOPED_TRACE(::testing::Message() << c.start << ":" << c.step << ":" << c.stop);
        RealArray r = RealRange(c.start, c.stop, c.step);
        EXPECT_EQ(r.ndims, 1);
        EXPECT_EQ(elementsOf(r), c.elements);
    }
}

TEST_F(RealArithmetic, LinspaceEndsExactlyAtTheLastPoint) {
    // The step is (stop - start)/(n - 1): 0.25 for five points from 0 to 1.
    EXPECT_EQ(elementsOf(RealLinspace(0, 1, 5)), (Reals{0, 0.25, 0.5, 0.75, 1}));
    RealArray r = RealLinspace(0.1, 0.7, 3);
    // Inner points are start + k*step, while the last point is stop itself rather than computed.
    EXPECT_EQ(elementsOf(r), (Reals{0.1, 0.1 + 1 * ((0.7 - 0.1) / 2), 0.7}));
    // Equal ends give a zero step; a count of 1 is refused, as the stack test above shows.
    EXPECT_EQ(elementsOf(RealLinspace(2, 2, 2)), (Reals{2, 2}));
}

}  // namespace
}  // namespace array_test
