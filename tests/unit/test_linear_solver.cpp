// The dense linear equation-system solver on LAPACK: LU for well-conditioned matrices, the
// rank-revealing QR path for nearly singular ones, reuse of stored factors, the report of a
// rejected solution, and the matrix inverse of the array runtime built on it.
#include <float.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "linear_solver.h"
#include "runtime_globals.h"
#include "test_array_family_fixture.h"

namespace {

// Collects the texts that the runtime sends through the message callback with type 1. Each test or
// case clears it first, so a check compares one whole report.
std::string channel;
// Only type 1 is appended. Other types and the third argument are ignored, so host-log traffic
// never lands here.
void recordChannel(int type, const char* text, const char*) {
    if (type == 1) channel += text;
}

// One system with the caller's storage, as the matrix inverse keeps it.
struct LinearSystem {
    // The reports print this value as the system number: "system 7" and "Linear system of
    // equations number = 7".
    int k = 7;
    // The expected states in the first test tie the modes to factors: 0 gives LU, 1 gives QR, 2
    // scales the rows and uses LU, and 3 scales the rows and uses QR.
    int mode = 0;
    int n;
    std::vector<double> A;  // column-major
    std::vector<double> work;
    std::vector<int> iwork;
    // The solver records here which factors it holds. Passing the same value back, with the same
    // work arrays, lets a later solve reuse them.
    int state = 0;
    // Starts at -1 so that a solve which never sets it is distinguishable from 0 (accepted) and 1
    // (rejected).
    int error = -1;
    // Printed in the singular-system reports as "Time = 2.5".
    double time = 2.5;
    int printFlag = 0;
    int printLevel = 0;
    const char* const* names = nullptr;

    // The work arrays are sized once here and kept between calls, because the stored factors live
    // in them.
    LinearSystem(int order, std::vector<double> columns) : n(order), A(std::move(columns)) {
        work.assign(static_cast<size_t>(linearWorkLength(n)), 0.0);
        iwork.assign(static_cast<size_t>(linearIntegerWorkLength(n)), 0);
    }
    // The right-hand side is taken by value because the solver overwrites it in place with the
    // solution, which is then returned.
    std::vector<double> solve(std::vector<double> b) {
        // The leading dimension equals the order, so A must be packed column by column with no
        // padding.
        int lda = n;
        solveLinearSystemReport(&k, &mode, A.data(), &lda, &n, b.data(), nullptr, &time, &printFlag, &printLevel,
                                work.data(), iwork.data(), &state, names, &error, nullptr);
        return b;
    }
    // The integer work holds more than the pivots. The entry at index n is read as the rank, and
    // the entries after it as one flag per variable, where 1 marks a variable that cannot be
    // uniquely computed.
    int rank() const { return iwork[n]; }
    std::vector<int> flags() const { return std::vector<int>(iwork.begin() + n + 1, iwork.end()); }
};

class LinearSolver : public array_test::ArrayFamily {
protected:
    void SetUp() override {
        ArrayFamily::SetUp();
        // The globals are copied before the callback is replaced, so TearDown can restore them and
        // no later test inherits recordChannel.
        saved = *runtimeGlobals();
        runtimeGlobals()->messageCallback = recordChannel;
        channel.clear();
    }
    void TearDown() override {
        *runtimeGlobals() = saved;
        ArrayFamily::TearDown();
    }
    RuntimeGlobals saved{};
};

// ASSERT_EQ only returns from this helper, so a size mismatch skips the element checks but not the
// rest of the test. The index is streamed to identify the failing element.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

TEST_F(LinearSolver, WellConditionedSystemInEveryMode) {
    // Columns of [[4, 1, 0], [1, 3, 1], [0, 1, 2]]; x = (1, 2, 3). And a badly scaled one whose rows
    // the equilibration scales: [[1e6, 2e6], [3, 1]], x = (1, -1).
    struct Case {
        int mode;
        int order;
        std::vector<double> A;
        std::vector<double> b;
        std::vector<double> x;
        int state;
    };
    // Worked check for the scaled case. Row 1 gives 1e6*1 + 2e6*(-1) = -1e6, and row 2 gives 3*1 +
    // 1*(-1) = 2. Each case asserts the exact state bits, not just the solution.
    const Case cases[] = {
        {0, 3, {4, 1, 0, 1, 3, 1, 0, 1, 2}, {6, 10, 8}, {1, 2, 3}, kLinearLuFactors},
        {1, 3, {4, 1, 0, 1, 3, 1, 0, 1, 2}, {6, 10, 8}, {1, 2, 3}, kLinearQrFactors},
        {2, 2, {1e6, 3, 2e6, 1}, {-1e6, 2}, {1, -1}, kLinearRowsScaled | kLinearLuFactors},
        {3, 2, {1e6, 3, 2e6, 1}, {-1e6, 2}, {1, -1}, kLinearRowsScaled | kLinearQrFactors},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LinearSystem system(c.order, c.A);
        system.mode = c.mode;
        expectNear(system.solve(c.b), c.x, 1e-12);
        EXPECT_EQ(system.error, 0);
        EXPECT_EQ(system.state, c.state);
        // A well-conditioned solve must stay silent on both the callback channel and the host log.
        EXPECT_TRUE(channel.empty());
        EXPECT_TRUE(unit.host.messages().empty());
    }
}

TEST_F(LinearSolver, NearlySingularSystemTakesTheRankRevealingPath) {
    // diag(1, 1e-12): rcond 1e-12 is below the tolerance, the rank is 1 and variable 2 is flagged.
    LinearSystem system(2, {1, 0, 0, 1e-12});
    // With rank 1 the solution is (1, 0). This leaves a residual of 1e-10 in the second equation,
    // which is accepted.
    const std::vector<double> x = system.solve({1, 1e-10});
    EXPECT_EQ(system.state, kLinearQrFactors);
    EXPECT_EQ(system.rank(), 1);
    EXPECT_EQ(system.flags(), (std::vector<int>{0, 1}));
    expectNear(x, {1, 0}, 1e-15);
    EXPECT_EQ(system.error, 0);
    EXPECT_TRUE(channel.empty());  // a minimum-norm solution is reported only on request

    // An inconsistent residual sends the solve through a second pass with the full rank.
    LinearSystem full(2, {1, 0, 0, 1e-12});
    // Here the rank-1 solution would leave a residual of 1 in the second equation. After the
    // second pass the full-rank answer is 1 / 1e-12 = 1e12, so the tolerance is 1e-3.
    const std::vector<double> y = full.solve({1, 1});
    EXPECT_EQ(full.rank(), 2);
    EXPECT_EQ(full.flags(), (std::vector<int>{0, 0}));
    EXPECT_NEAR(y[0], 1.0, 1e-15);
    EXPECT_NEAR(y[1], 1e12, 1e-3);
    EXPECT_EQ(full.error, 0);
}

// The same nearly singular system, now with the report enabled through printFlag 1 and printLevel
// 80. Without names, the flagged variable's index goes to the host log as "... 2". With names, the
// channel lists "load.q = 0" instead and the host log stays empty.
TEST_F(LinearSolver, MinimumNormReportOnRequest) {
    const char* names[] = {"load.p", "load.q"};
    struct Case {
        const char* const* names;
        const char* report;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {nullptr,
         "... System of equations is singular at Time = 2.5\n"
         "...    Linear system of equations number = 7\n"
         "...    Variables X(i) which cannot be uniquely computed:\n"
         "... Simulation continues with minimum norm solution.\n",
         {"... 2"}},
        {names,
         "... System of equations is singular at Time = 2.5\n"
         "...    Linear system of equations number = 7\n"
         "... Variables which cannot be uniquely computed:\n"
         "load.q = 0\n"
         "... Simulation continues with minimum norm solution.\n",
         {}},
    };
    for (const Case& c : cases) {
        channel.clear();
        unit.host.clear();
        LinearSystem system(2, {1, 0, 0, 1e-12});
        system.printFlag = 1;
        system.printLevel = 80;
        system.names = c.names;
        system.solve({1, 1e-10});
        EXPECT_EQ(channel, c.report);
        EXPECT_EQ(unit.host.messages(), c.logged);
        EXPECT_EQ(system.error, 0);
    }
}

// For each mode, a first solve with (1, 0, 0) builds the factors. A is then filled with NaN, and a
// second right-hand side is solved. A correct x proves the solve never read A again, because a NaN
// matrix is otherwise rejected.
TEST_F(LinearSolver, StoredFactorsAreReusedWithoutReadingA) {
    struct Case {
        int mode;
        std::vector<double> A;
        std::vector<double> x;
    };
    const Case cases[] = {
        {0, {4, 1, 0, 1, 3, 1, 0, 1, 2}, {1, 2, 3}},
        {2, {1e6, 3, 0, 2e6, 1, 0, 0, 0, 5}, {1, -1, 2}},
        {1, {4, 1, 0, 1, 3, 1, 0, 1, 2}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LinearSystem system(3, c.A);
        system.mode = c.mode;
        std::vector<double> b(3, 0.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) b[i] += c.A[i + 3 * j] * c.x[j];
        system.solve({1, 0, 0});
        const int state = system.state;
        // If no factors were stored, the reuse check below would prove nothing, so the case stops
        // here.
        ASSERT_NE(state & (kLinearLuFactors | kLinearQrFactors), 0);
        for (double& a : system.A) a = NAN;  // the factors must serve without A
        expectNear(system.solve(b), c.x, 1e-9);
        EXPECT_EQ(system.state, state);
        EXPECT_EQ(system.error, 0);
    }
}

// diag(0.5, 0.5) with b1 = 1.5e308 gives x1 = 3e308, which exceeds DBL_MAX and becomes inf. The
// solution is rejected with error 1, and the component message is logged with an index or with the
// variable's name.
TEST_F(LinearSolver, OverflowingSolutionIsRejectedWithItsMessage) {
    const char* names[] = {"line.i"};
    struct Case {
        const char* const* names;
        const char* logged;
    };
    for (const Case& c : {Case{nullptr, "Solution component 1 of system 7 is inf"},
                          Case{names, "In system 7 line.i = inf"}}) {
        channel.clear();
        unit.host.clear();
        LinearSystem system(2, {0.5, 0, 0, 0.5});
        system.names = c.names;
        const std::vector<double> x = system.solve({1.5e308, 1});
        EXPECT_TRUE(isinf(x[0]));
        EXPECT_EQ(system.error, 1);
        EXPECT_EQ(unit.host.messages(), std::vector<std::string>{c.logged});
        // The heading line in the channel depends only on whether names were passed.
        const std::string heading = c.names != nullptr ? "... Variables which cannot be uniquely computed:\n"
                                                       : "...    Variables X(i) which cannot be uniquely computed:\n";
        EXPECT_EQ(channel, "LINEAR SYSTEM OF EQUATIONS IS SINGULAR AT TIME = 2.5\n"
                           "...    Linear system of equations number = 7\n" +
                               heading + "... NOT ACCEPTING SINCE TOO LARGE RESDIUAL\n");
    }
}

TEST_F(LinearSolver, InconsistentSingularSystemIsRejected) {
    // The minimum-norm least-squares answer puts x + y = 2, giving the residuals 1 - 2 = -1 and 3
    // - 2 = 1. These are the two logged components.
    LinearSystem system(2, {1, 1, 1, 1});  // x + y = 1 and x + y = 3
    system.solve({1, 3});
    EXPECT_EQ(system.error, 1);
    EXPECT_EQ(system.rank(), 1);
    const std::vector<std::string> logged = unit.host.messages();
    ASSERT_EQ(logged.size(), 3u);  // both residual components, and the flagged variable
    EXPECT_EQ(logged[0], "Residual component 1 of system 7 is -1.000000e+00");
    EXPECT_EQ(logged[1], "Residual component 2 of system 7 is 1.000000e+00");
    EXPECT_EQ(channel, "LINEAR SYSTEM OF EQUATIONS IS SINGULAR AT TIME = 2.5\n"
                       "...    Linear system of equations number = 7\n"
                       "...    Variables X(i) which cannot be uniquely computed:\n"
                       "... NOT ACCEPTING SINCE TOO LARGE RESDIUAL\n");

    // With b = (2, 2) the rank-1 system is consistent, and the minimum-norm point on x + y = 2 is
    // (1, 1).
    LinearSystem consistent(2, {1, 1, 1, 1});  // rank 1, consistent: minimum-norm (1, 1)
    expectNear(consistent.solve({2, 2}), {1, 1}, 1e-14);
    EXPECT_EQ(consistent.error, 0);
}

TEST_F(LinearSolver, NonFiniteRightHandSideIsLoggedAndSolvedAnyway) {
    LinearSystem system(2, {2, 0, 0, 4});
    // A NaN right-hand side is logged before the solve and propagates into the solution. The
    // solution message follows, and error becomes 1.
    const std::vector<double> x = system.solve({NAN, 1});
    EXPECT_TRUE(isnan(x[0]));
    EXPECT_EQ(system.error, 1);
    const std::vector<std::string> logged = unit.host.messages();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[0], "Rhs component 1 of system 7 is nan");
    EXPECT_EQ(logged[1], "Solution component 1 of system 7 is nan");
}

TEST_F(LinearSolver, ZeroColumnGoesToQrWithoutScaling) {
    // The second column is zero. Mode 3 asks for row scaling, but the expected state holds only
    // the QR bit, and variable 2 is flagged.
    LinearSystem system(2, {1, 2, 0, 0});
    system.mode = 3;
    expectNear(system.solve({1, 2}), {1, 0}, 1e-15);
    EXPECT_EQ(system.state, kLinearQrFactors);
    EXPECT_EQ(system.flags(), (std::vector<int>{0, 1}));
    EXPECT_EQ(system.error, 0);
}

// The entry is called directly, so that lda and n can differ from the system's own values.
TEST_F(LinearSolver, BadArgumentsAreRefusedBeforeLapack) {
    LinearSystem system(2, {1, 0, 0, 1});
    std::vector<double> b{1, 1};
    int lda = 1;  // shorter than the order
    int n = 2;
    solveLinearSystemEntry(&system.k, &system.mode, system.A.data(), &lda, &n, b.data(), &system.time,
                           &system.printFlag, &system.printLevel, system.work.data(), system.iwork.data(),
                           &system.state, &system.error);
    // An lda of 1 with order 2 is refused with error 1.
    EXPECT_EQ(system.error, 1);
    n = 0;
    solveLinearSystemEntry(&system.k, &system.mode, system.A.data(), &lda, &n, b.data(), &system.time,
                           &system.printFlag, &system.printLevel, system.work.data(), system.iwork.data(),
                           &system.state, &system.error);
    // Order 0 is accepted as an empty system with error 0.
    EXPECT_EQ(system.error, 0);
    // Stored pivots out of range are not trusted: the matrix is factorised again.
    system.state = kLinearLuFactors;
    system.iwork[0] = 99;
    expectNear(system.solve({3, 4}), {3, 4}, 0.0);
    EXPECT_EQ(system.error, 0);
}

// A single NaN or infinity in A makes every mode reject with error 1.
TEST_F(LinearSolver, NonFiniteMatrixIsRejectedInEveryMode) {
    for (double bad : {NAN, INFINITY}) {
        for (int mode : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << bad << " mode " << mode);
            LinearSystem system(2, {1, bad, 0, 1});
            system.mode = mode;
            system.solve({1, 1});
            EXPECT_EQ(system.error, 1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Matrix inverse
// ---------------------------------------------------------------------------------------------

TEST_F(LinearSolver, MatrixInverse) {
    struct Case {
        const char* name;
        int32_t n;
        std::vector<double> a;  // row-major
        std::vector<double> inverse;
    };
    const Case cases[] = {
        {"diagonal", 2, {2, 0, 0, 4}, {0.5, 0, 0, 0.25}},
        {"general", 2, {1, 2, 3, 4}, {-2, 1, 1.5, -0.5}},
        {"singular 1 x 1", 1, {0}, {0}},
        {"3 x 3", 3, {4, 1, 0, 1, 3, 1, 0, 1, 2}, {5.0 / 18, -1.0 / 9, 1.0 / 18, -1.0 / 9, 4.0 / 9, -2.0 / 9,
                                                   1.0 / 18, -2.0 / 9, 11.0 / 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The elements are written in row-major order, as the case comments state.
        RealArray A = array_test::real({c.n, c.n});
        for (size_t k = 0; k < c.a.size(); ++k) A.data[k] = c.a[k];
        // Worked check for "general": [[1, 2], [3, 4]] has determinant -2, so the inverse is (1 /
        // -2) * [[4, -2], [-3, 1]] = [[-2, 1], [1.5, -0.5]]. The singular 1 x 1 case is expected
        // to give 0 with no error code.
        RealArray X = RealMatrixInverse(A);
        expectNear(array_test::elementsOf(X), c.inverse, 1e-14);
        EXPECT_EQ(*ErrorCodeRef(), 0);
    }
}

TEST_F(LinearSolver, MatrixInverseOfSingularMatrixFails) {
    // The solver reads the row-major elements as A^T: {{1, 0}, {1, 0}} gives the rows (1, 1) and
    // (0, 0), so the second unit vector has no solution. The zero matrix has none either.
    for (std::initializer_list<double> elements : {std::initializer_list<double>{1, 0, 1, 0}, {0, 0, 0, 0}}) {
        // Each matrix must raise a report carrying "Inverse failed" and "IError==0".
        EXPECT_TRUE(raisesReport([&] { RealMatrixInverse(array_test::real({2, 2}, elements)); }, "Inverse failed",
                                 "IError==0"));
    }
}

}  // namespace
