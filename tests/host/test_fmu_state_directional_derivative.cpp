// Directional derivatives through the fmi2 API, against the analytic Jacobian of test model B:
// x0' = u0 - p0 x0, x1' = x0 - x1, x2' = x1 - x2 + u1, y0 = x2, y1 = p1 x0 (p0 = 0.5, p1 = 3).
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
// Value references of the knowns, in the order of the Jacobian's columns: the tests seed
// kKnowns[j] and compare with column j of kJacobian, so reordering one array without the other
// breaks every comparison.
constexpr fmi2ValueReference kKnowns[5] = {0x02000000, 0x02000001, 0x02000002, 0x05000000, 0x05000001};
// Value references of the unknowns, in the order of the Jacobian's rows, so result entry i is
// checked against kJacobian[i][...].
constexpr fmi2ValueReference kUnknowns[5] = {0x23000000, 0x23000001, 0x23000002, 0x14000000, 0x14000001};
// Parameter values the expected Jacobian is built from; p0 also enters the unperturbed derivative
// checked after the combined seed, so both must equal the values the model uses.
constexpr double p0 = 0.5;
constexpr double p1 = 3.0;
// Rows: x0', x1', x2', y0, y1; columns: x0, x1, x2, u0, u1.
constexpr double kJacobian[5][5] = {
    {-p0, 0.0, 0.0, 1.0, 0.0},  {1.0, -1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, -1.0, 0.0, 1.0},
    {0.0, 0.0, 1.0, 0.0, 0.0},  {p1, 0.0, 0.0, 0.0, 0.0},
};
// Written to the knowns in SetUp. The model is linear in x and u, so the Jacobian does not depend
// on these values, but expectKnownsUnchanged compares against them bit for bit after each call.
constexpr double kKnownValues[5] = {0.4, -1.2, 2.5, 0.3, -0.7};

void expectRelative(double actual, double expected, const char* what, int row) {
    // The tolerance is absolute below 1 and relative above it: expected 3.0 allows 3e-6, expected
    // 0.0 or -0.5 allows 1e-6, so structural zeros need only come out near zero.
    EXPECT_NEAR(actual, expected, 1e-6 * fmax(1.0, fabs(expected))) << what << " row " << row;
}

// Every test runs once per interface type; the fixture brings the instance to where derivatives
// may be evaluated and writes the knowns.
class DirectionalDerivative : public ::testing::TestWithParam<fmi2Type> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu.load(TEST_MODEL_B_PATH)) << fmu.error;
        // Taken before instantiation, so the balance checked in TearDown covers what this instance
        // takes through the host's callbacks.
        bytesBefore = RecordingHost::outstandingBytes();
        // The last two arguments are visible and loggingOn, both off here; the trace test turns
        // logging on.
        c = fmu.instantiate("dd", GetParam(), TEST_MODEL_B_GUID, nullptr, host.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
        // Only in model exchange does the instance go through newDiscreteStates before
        // continuous-time mode; co-simulation stays as exitInitializationMode left it.
        if (GetParam() == fmi2ModelExchange) {
            fmi2EventInfo info{};
            ASSERT_EQ(fmu.newDiscreteStates(c, &info), fmi2OK);
            ASSERT_EQ(fmu.enterContinuousTimeMode(c), fmi2OK);
        }
        // Written after the mode changes, so each test starts with the knowns holding
        // kKnownValues.
        ASSERT_EQ(fmu.setReal(c, kKnowns, 5, kKnownValues), fmi2OK);
    }
    void TearDown() override {
        fmu.freeInstance(c);
        // Freeing the instance must bring the outstanding byte count back to where it was before
        // instantiation.
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
        EXPECT_EQ(RecordingHost::foreignFrees(), 0);
    }
    // Requires the knowns bit-equal to what SetUp wrote, so a derivative call must leave the
    // instance's states and inputs as it found them.
    void expectKnownsUnchanged() {
        double values[5];
        ASSERT_EQ(fmu.getReal(c, kKnowns, 5, values), fmi2OK);
        for (int j = 0; j < 5; ++j) EXPECT_EQ(values[j], kKnownValues[j]) << j;
    }

    FmuLibrary fmu;
    RecordingHost host;
    fmi2Component c = nullptr;
    long long bytesBefore = 0;
};

TEST_P(DirectionalDerivative, EachUnitSeedGivesAColumnOfTheJacobian) {
    // A unit seed e_j makes the product J·e_j equal to column j of the Jacobian.
    for (int j = 0; j < 5; ++j) {
        double seed[5] = {};
        seed[j] = 1.0;
        double column[5];
        ASSERT_EQ(fmu.getDirectionalDerivative(c, kUnknowns, 5, kKnowns, 5, seed, column), fmi2OK) << j;
        for (int i = 0; i < 5; ++i) expectRelative(column[i], kJacobian[i][j], "column", i);
        // Checked after every seed, so a change left by one call is caught before the next call
        // runs on it.
        expectKnownsUnchanged();
    }
}

TEST_P(DirectionalDerivative, AnyCombinedSeedGivesTheProduct) {
    // Traced through the row sums: row 0 gives -0.5·2 + 1·1 = 0, row 1 gives 2 + 1 = 3, row 2
    // gives -1 - 0.5 + 3 = 1.5, row 3 gives 0.5, row 4 gives 3·2 = 6.
    const double seed[5] = {2.0, -1.0, 0.5, 1.0, 3.0};
    double product[5];
    ASSERT_EQ(fmu.getDirectionalDerivative(c, kUnknowns, 5, kKnowns, 5, seed, product), fmi2OK);
    for (int i = 0; i < 5; ++i) {
        double expected = 0.0;
        for (int j = 0; j < 5; ++j) expected += kJacobian[i][j] * seed[j];
        expectRelative(product[i], expected, "product", i);
    }
    expectKnownsUnchanged();
    // The unperturbed model is evaluated again afterwards: x0' = u0 - p0 x0.
    double derivative = NAN;
    ASSERT_EQ(fmu.getReal(c, &kUnknowns[0], 1, &derivative), fmi2OK);
    // 0.3 - 0.5·0.4 = 0.1 to within 1e-15, which a value left over from a seeded evaluation would
    // not match.
    EXPECT_NEAR(derivative, kKnownValues[3] - p0 * kKnownValues[0], 1e-15);
}

TEST_P(DirectionalDerivative, AZeroSeedGivesZero) {
    const double seed[5] = {};
    // NaN prefill: NaN compares unequal to 0.0, so any entry the call leaves unwritten fails the
    // check.
    double product[5] = {NAN, NAN, NAN, NAN, NAN};
    ASSERT_EQ(fmu.getDirectionalDerivative(c, kUnknowns, 5, kKnowns, 5, seed, product), fmi2OK);
    for (double value : product) EXPECT_EQ(value, 0.0);
    expectKnownsUnchanged();
}

TEST_P(DirectionalDerivative, EmptyListsAreNoError) {
    const double seed[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
    double product[5] = {NAN, NAN, NAN, NAN, NAN};
    EXPECT_EQ(fmu.getDirectionalDerivative(c, kUnknowns, 5, kKnowns, 0, seed, product), fmi2OK);
    // With no knowns, each of the 5 requested entries must be written as 0.0; the NaN prefill
    // shows that they were written.
    for (double value : product) EXPECT_EQ(value, 0.0);
    EXPECT_EQ(fmu.getDirectionalDerivative(c, kUnknowns, 0, kKnowns, 5, seed, product), fmi2OK);
    // Null arrays are accepted when their counts are zero.
    EXPECT_EQ(fmu.getDirectionalDerivative(c, nullptr, 0, nullptr, 0, nullptr, nullptr), fmi2OK);
    // Still running: nothing was terminated.
    expectKnownsUnchanged();
}

TEST_P(DirectionalDerivative, MissingArraysAreRefused) {
    const double seed[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    double product[5];
    // A null array with a nonzero count is refused, whether it is the knowns or the result.
    EXPECT_EQ(fmu.getDirectionalDerivative(c, kUnknowns, 5, nullptr, 5, seed, product), fmi2Error);
    EXPECT_EQ(fmu.getDirectionalDerivative(c, kUnknowns, 5, kKnowns, 5, seed, nullptr), fmi2Error);
    // The refusal is reported to the host's logger with this text.
    EXPECT_TRUE(host.logged("fmi2GetDirectionalDerivative: invalid NULL argument"));
    expectKnownsUnchanged();
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, DirectionalDerivative,
                         ::testing::Values(fmi2ModelExchange, fmi2CoSimulation),
                         [](const ::testing::TestParamInfo<fmi2Type>& parameter) {
                             // Gives each instantiation a readable suffix in the test names.
                             return parameter.param == fmi2ModelExchange ? std::string("ModelExchange")
                                                                    : std::string("CoSimulation");
                         });

// With logging on, the call announces itself with two trace lines.
TEST(DirectionalDerivativeTrace, TwoTraceLinesOpenTheCall) {
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(TEST_MODEL_B_PATH)) << fmu.error;
    RecordingHost host;
    // Logging is on here (last argument fmi2True); the call is made directly after instantiation,
    // with no experiment set up.
    fmi2Component c =
        fmu.instantiate("dd", fmi2ModelExchange, TEST_MODEL_B_GUID, nullptr, host.callbacks(), fmi2False, fmi2True);
    ASSERT_NE(c, nullptr);
    // Drops what instantiation logged, so only the call's own lines are compared.
    host.clear();
    EXPECT_EQ(fmu.getDirectionalDerivative(c, nullptr, 0, nullptr, 0, nullptr, nullptr), fmi2OK);
    const std::vector<std::string> expected = {"fmi2GetDirectionalDerivative", "fmi2GetDirectionalDerivative"};
    // Exactly two messages, both the function's name, even though the call itself does nothing
    // with empty lists.
    EXPECT_EQ(host.messages(), expected);
    fmu.freeInstance(c);
}
}  // namespace
