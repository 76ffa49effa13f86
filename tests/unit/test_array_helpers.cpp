// Helpers of the array runtime: element counts, Integer conversions of Reals, views over caller
// memory, the copy out, the major-order reordering, the when-clause over Boolean arrays, the
// Boolean operations and the matrix inverse through a linear solver.
#include <math.h>

#include <utility>

#include "test_array_family_fixture.h"

namespace array_test {
namespace {

using ArrayHelpers = ArrayFamily;
using Reals = std::vector<double>;
using Ints = std::vector<int32_t>;

// A count below one size, as with 0 or -1, multiplies nothing and gives 1, and one zero size
// zeroes the product; real({}) has no sizes, so that scalar counts one element.
TEST_F(ArrayHelpers, ElementCountsMultiplyTheSizesIn32Bits) {
    const int32_t sizes[] = {3, 0, 65536, 65536};
    EXPECT_EQ(NrElementsOfDims(0, sizes), 1);
    EXPECT_EQ(NrElementsOfDims(-1, sizes), 1);
    EXPECT_EQ(NrElementsOfDims(1, sizes), 3);
    EXPECT_EQ(NrElementsOfDims(2, sizes), 0);
    EXPECT_EQ(NrElementsOfDims(2, sizes + 2), 0);  // 2^32 wraps, unchecked
    EXPECT_EQ(RealNrElements(real({})), 1);
    EXPECT_EQ(IntegerNrElements(integer({3, 0})), 0);
    EXPECT_EQ(StringNrElements(text({2, 3})), 6);
}

// One Real with two expected Integers: the result of IntegerFloor, and the element
// IntegerFromRealData gives for it.
struct FloorCase {
    double x;
    int32_t floor;
    int32_t truncation;
};

// Inside the Integer range, the floor rounds toward minus infinity (-2.7 gives -3) while the
// conversion truncates toward zero (-2.7 gives -2). Values past either end, the two infinities and
// NaN all give INT32_MIN in both columns. 2147483647.9 stays in range because both roundings bring
// it down to 2147483647.
const FloorCase kConversions[] = {
    {-0.5, -1, 0},
    {2.0, 2, 2},
    {2.9, 2, 2},
    {-2.7, -3, -2},
    {2147483647.9, 2147483647, 2147483647},
    {-2147483648.0, INT32_MIN, INT32_MIN},
    {-2147483648.5, INT32_MIN, INT32_MIN},
    {2147483648.0, INT32_MIN, INT32_MIN},
    {3e9, INT32_MIN, INT32_MIN},
    {-3e9, INT32_MIN, INT32_MIN},
    {INFINITY, INT32_MIN, INT32_MIN},
    {-INFINITY, INT32_MIN, INT32_MIN},
    {NAN, INT32_MIN, INT32_MIN},
};

TEST_F(ArrayHelpers, IntegerConversionsOfRealsHaveNoRangeCheckButNoUndefinedValues) {
    for (const FloorCase& c : kConversions) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(IntegerFloor(c.x), c.floor);
        // A size count of 0 gives a scalar: no sizes, one element read from &c.x.
        IntegerArray converted = IntegerFromRealData(&c.x, 0);
        EXPECT_EQ(converted.ndims, 0);
        EXPECT_EQ(converted.data[0], c.truncation);
    }
    const double data[] = {-0.5, 2.9, 7.0, -1.5, 0.0, 1.0};
    // After the data come the number of sizes and then the sizes, here 2 and 3, so the six Reals
    // are truncated one by one in order, giving -0.5 to 0 and -1.5 to -1.
    IntegerArray m = IntegerFromRealData(data, 2, 2, 3);
    EXPECT_EQ(dimsOf(m), (Ints{2, 3}));
    EXPECT_EQ(elementsOf(m), (Ints{0, 2, 7, -1, 0, 1}));
}

TEST_F(ArrayHelpers, ViewsWriteIntoTheCallersMemory) {
    double block[6] = {1, 2, 3, 4, 5, 6};
    const StackPlaces before = places();
    // The view takes two Size slots for its sizes 3 and 2 and no Real slots, so every write
    // through it lands in block.
    RealArray v = RealArrayView(block, 2, 3, 2);
    EXPECT_EQ(v.data, block);
    EXPECT_EQ(dimsOf(v), (Ints{3, 2}));
    EXPECT_EQ(places().Sizebuffer, before.Sizebuffer + 2);
    EXPECT_EQ(places().Realbuffer, before.Realbuffer);  // no elements taken
    // Subscripts count from 1, so element (3, 2) of the 3 x 2 view is block[5]; the assignment
    // below then fills row 1, which is block[0] and block[1].
    RealSetElement(-1.0, v, 3, 2);
    RealSubscriptAssign(realVector({9, 9}), v, kSubscriptIndex, 1, kSubscriptEnd);
    EXPECT_EQ((Reals(block, block + 6)), (Reals{9, 9, 3, 4, 5, -1}));

    int32_t integers[2] = {0, 0};
    IntegerFill(IntegerArrayView(integers, 1, 2), 5);
    EXPECT_EQ(integers[1], 5);

    char* texts[2] = {nullptr, nullptr};
    StringFill(StringArrayView(texts, 2, 1, 2), "x");
    EXPECT_STREQ(texts[0], "x");

    double out[6] = {};
    // The copy out writes all six elements to out in their stored order.
    RealCopyData(out, real({2, 3}, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ((Reals(out, out + 6)), (Reals{1, 2, 3, 4, 5, 6}));
}

TEST_F(ArrayHelpers, SwapMajorOrderReversesDimsAndReadsColumnMajor) {
    RealArray a = real({2, 3}, {1, 2, 3, 4, 5, 6});
    // The 2 x 3 row-major data {1..6}, read column by column, gives {1, 4, 2, 5, 3, 6}, so a
    // second swap restores the first order.
    RealArray s = RealSwapMajorOrder(a);
    EXPECT_EQ(dimsOf(s), (Ints{3, 2}));
    EXPECT_EQ(elementsOf(s), (Reals{1, 4, 2, 5, 3, 6}));
    RealArray back = RealSwapMajorOrder(s);
    EXPECT_EQ(dimsOf(back), (Ints{2, 3}));
    EXPECT_EQ(elementsOf(back), elementsOf(a));

    RealArray v = realVector({1, 2});
    // With a single size the swap takes no new space: it returns the argument's own dims and data
    // pointers.
    RealArray same = RealSwapMajorOrder(v);
    EXPECT_EQ(same.dims, v.dims);
    EXPECT_EQ(same.data, v.data);

    // Element (j1, j2, j3) of the result is element (j3, j2, j1) of the argument.
    IntegerArray cube = integer({2, 2, 2}, {111, 112, 121, 122, 211, 212, 221, 222});
    // Each element's digits are its own subscripts, so the expected order shows the first
    // subscript of the argument varying fastest in the result.
    IntegerArray swapped = IntegerSwapMajorOrder(cube);
    EXPECT_EQ(elementsOf(swapped), (Ints{111, 211, 121, 221, 112, 212, 122, 222}));

    StringArray texts = text({1, 2}, {"a", "b"});
    StringArray column = StringSwapMajorOrder(texts);
    EXPECT_EQ(dimsOf(column), (Ints{2, 1}));
    // For a 1 x 2 to 2 x 1 swap the order is unchanged, and the same char pointer, not a copy of
    // the text, is expected at element 1.
    EXPECT_EQ(column.data[1], texts.data[1]);
}

// Per-element cond, eval and prior state, the scalar flag, and the expected state, fired value and
// result after the call.
struct WhenCase {
    const char* name;
    Ints cond, eval, stateBefore;
    int flag;
    Ints stateAfter;
    int fired;
    int result;
};

// Read from the rows, state works as a per-element arming flag. An element fires, and its state
// drops to 0, only where cond, eval, its prior state and flag are all nonzero. A zero cond sets
// the state to 1, even with flag 0. Result and fired are 1 exactly when some element fires.
const WhenCase kWhens[] = {
    {"fires", {0, 1}, {1, 1}, {0, 1}, 1, {1, 0}, 1, 1},
    {"flag off", {0, 1}, {1, 1}, {0, 1}, 0, {1, 1}, 0, 0},
    {"eval off", {1, 1}, {0, 0}, {1, 1}, 1, {1, 1}, 0, 0},
    {"any true value", {5, -1}, {0, 7}, {1, 1}, 1, {1, 0}, 1, 1},
};

TEST_F(ArrayHelpers, ArrayWhenFiresOnlyWhereConditionEvalAndFlagHold) {
    for (const WhenCase& c : kWhens) {
        SCOPED_TRACE(c.name);
        IntegerArray cond = integer({2}, {c.cond[0], c.cond[1]});
        IntegerArray eval = integer({2}, {c.eval[0], c.eval[1]});
        IntegerArray state = integer({2}, {c.stateBefore[0], c.stateBefore[1]});
        int fired = 0;
        EXPECT_EQ(ArrayWhen(cond, eval, state, c.flag, &fired), c.result);
        EXPECT_EQ(elementsOf(state), c.stateAfter);
        EXPECT_EQ(fired, c.fired);
    }
    int fired = 1;  // never cleared here
    ArrayWhen(integer({1}, {0}), integer({1}, {0}), integer({1}, {0}), 1, &fired);
    EXPECT_EQ(fired, 1);
}

TEST_F(ArrayHelpers, BooleanOperationsGiveZeroOrOne) {
    IntegerArray a = integer({2, 2}, {0, 3, -1, 0});
    IntegerArray b = integer({2, 2}, {0, 0, 9, 1});
    // Any nonzero input counts as true and every result element is 0 or 1; for example, Not of 3
    // gives 0 and And of -1 and 9 gives 1.
    EXPECT_EQ(elementsOf(BooleanNot(a)), (Ints{1, 0, 0, 1}));
    EXPECT_EQ(elementsOf(BooleanAnd(a, b)), (Ints{0, 0, 1, 0}));
    EXPECT_EQ(elementsOf(BooleanOr(a, b)), (Ints{0, 1, 1, 1}));
    EXPECT_EQ(dimsOf(BooleanOr(a, b)), (Ints{2, 2}));
}

// ---------------------------------------------------------------------------------------------
// Matrix inverse through a stand-in solver: Gaussian elimination of the column-major matrix
// with partial pivoting, refusing a zero pivot through the error word.
// ---------------------------------------------------------------------------------------------

struct SolverCalls {
    int count;
    int statesSeen[8];
    int mode;
    int system;
    bool workGiven;
};
// A global, because the solver is passed as a bare function pointer with no context; each case
// resets it first.
SolverCalls calls;

// Copies the column-major A, whose element (i, j) sits at i + j * lda, into the augmented rows of
// m with b as the last column. It eliminates the column above and below each pivot, then divides
// by the diagonal and writes the solution back into b. Setting state to 1 makes any later call see
// a factored system. m holds systems of order up to 4.
void eliminationSolver(int* system, int* mode, double* A, int* lda, int* n, double* b, double*, int*, int*,
                       double* work, int* iwork, int* state, int* error) {
    // Only the first eight entry states fit in statesSeen, but count keeps rising.
    if (calls.count < 8) calls.statesSeen[calls.count] = *state;
    ++calls.count;
    calls.mode = *mode;
    calls.system = *system;
    calls.workGiven = work != nullptr && iwork != nullptr;
    *state = 1;
    const int order = *n;
    double m[4][5];
    for (int i = 0; i < order; ++i) {
        for (int j = 0; j < order; ++j) m[i][j] = A[i + j * *lda];
        m[i][order] = b[i];
    }
    for (int c = 0; c < order; ++c) {
        int pivot = c;
        for (int r = c + 1; r < order; ++r)
            if (fabs(m[r][c]) > fabs(m[pivot][c])) pivot = r;
        // A zero pivot here means every remaining row is zero in this column, so the error word is
        // set and b is left as it was.
        if (m[pivot][c] == 0.0) {
            *error = 1;
            return;
        }
        for (int j = 0; j <= order; ++j) std::swap(m[c][j], m[pivot][j]);
        for (int r = 0; r < order; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int j = c; j <= order; ++j) m[r][j] -= f * m[c][j];
        }
    }
    // After the eliminations only the diagonal of the square part is nonzero, so one division per
    // row finishes the solve.
    for (int i = 0; i < order; ++i) b[i] = m[i][order] / m[i][i];
}

struct InverseCase {
    const char* name;
    int32_t n;
    Reals a;
    Reals inverse;
};

// The zero 1 x 1 case expects an inverse of 0 with no model error, although the solver sets its
// error word on a zero pivot. The empty case expects no solver call at all.
const InverseCase kInverses[] = {
    {"diagonal", 2, {2, 0, 0, 4}, {0.5, 0, 0, 0.25}},
    {"general", 2, {1, 2, 3, 4}, {-2, 1, 1.5, -0.5}},
    {"not symmetric", 3, {1, 2, 0, 0, 1, 0, 0, 0, 2}, {1, -2, 0, 0, 1, 0, 0, 0, 0.5}},
    {"singular 1 x 1 inverts to 0", 1, {0}, {0}},
    {"empty", 0, {}, {}},
};

TEST_F(ArrayHelpers, MatrixInverseSolvesOneRowAtATimeAndKeepsOnlyTheResult) {
    for (const InverseCase& c : kInverses) {
        SCOPED_TRACE(c.name);
        calls = SolverCalls{};
        RealArray A = RealConstructMatrix(c.n, c.n);
        for (size_t k = 0; k < c.a.size(); ++k) A.data[k] = c.a[k];
        const StackPlaces before = places();
        RealArray X = RealMatrixInverseWith(A, eliminationSolver);
        EXPECT_EQ(dimsOf(X), (Ints{c.n, c.n}));
        const Reals inverse = elementsOf(X);
        ASSERT_EQ(inverse.size(), c.inverse.size());
        for (size_t k = 0; k < inverse.size(); ++k) EXPECT_DOUBLE_EQ(inverse[k], c.inverse[k]) << k;
        // Only X stays: its dims and elements; the work arrays are released.
        EXPECT_EQ(places().Realbuffer, before.Realbuffer + c.n * c.n);
        // The 2 counts the two sizes of X.
        EXPECT_EQ(places().Sizebuffer, before.Sizebuffer + 2);
        EXPECT_EQ(places().Integerbuffer, before.Integerbuffer);
        EXPECT_EQ(*ErrorCodeRef(), 0);
        // One solve per row, factoring on the first only, with system 0 and mode 3.
        EXPECT_EQ(calls.count, c.n);
        // Every call after the first is expected to see state 1, the value the solver wrote on the
        // first call.
        for (int k = 0; k < calls.count && k < 8; ++k) EXPECT_EQ(calls.statesSeen[k], k == 0 ? 0 : 1);
        if (c.n > 0) {
            EXPECT_EQ(calls.mode, 3);
            EXPECT_EQ(calls.system, 0);
            EXPECT_TRUE(calls.workGiven);
        }
    }
}

TEST_F(ArrayHelpers, MatrixInverseOfARefusedSystemFails) {
    RealArray A = real({2, 2}, {1, 2, 2, 4});
    const StackPlaces before = places();
    // The second column is twice the first, so elimination meets a zero pivot in column 2 on the
    // first solve. raisesReport then also checks that error code 1 and this message and condition
    // were logged.
    EXPECT_TRUE(raisesReport([&] { RealMatrixInverseWith(A, eliminationSolver); }, "Inverse failed", "IError==0"));
    // The work arrays are released before the report; the result stays until the caller's mark.
    EXPECT_EQ(places().Realbuffer, before.Realbuffer + 4);
    EXPECT_EQ(places().Integerbuffer, before.Integerbuffer);
}

}  // namespace
}  // namespace array_test
