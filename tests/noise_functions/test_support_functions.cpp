// The shared functions (atan3, the saturation function, the variable-change message) and the
// noise model's support functions (integerDiv, the Integer conversion of Reals).
#include <gtest/gtest.h>
#include <math.h>

#include "noise_functions.h"
#include "noise_test_support.h"
#include "shared_power_functions.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The table pins exact results: atan2 of (u1, u2) moved by whole turns until it lies within pi of
// y0. For (-1, -1) atan2 is -3pi/4 ≈ -2.36, which is more than pi below y0 = 3, so one turn up
// gives 5pi/4 ≈ 3.93. The loop then checks the same two properties for y0 far outside the
// principal range.
TEST_F(NoiseFunctionTest, Atan3ShiftsTheAngleTowardsY0) {
    const struct {
        double u1, u2, y0, y;
    } cases[] = {
        {1.0, 0.0, 0.0, kPi / 2},                                         // y0 0: atan2 itself
        {0.0, -1.0, 3 * kPi, 3 * kPi},                                    // pi shifted by one turn
        {0.0, 1.0, -6.0, -2 * kPi},                                       // 0 shifted back by one turn
        {-1.0, -1.0, 0.0, -3 * kPi / 4}, {-1.0, -1.0, 3.0, 5 * kPi / 4},  // -3pi/4 is more than pi below 3: one turn up
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Modelica_Math_atan3(c.u1, c.u2, c.y0), c.y) << c.y0;
    for (double y0 : {-100.0, -7.0, -0.5, 2.0, 9.9, 250.0}) {
        // atan2(0.3, -0.8) ≈ 2.78, so y0 = 9.9 should give 2.78 + 2pi ≈ 9.07, and y0 = -7 should
        // give 2.78 - 4pi ≈ -9.78, because 2.78 - 2pi ≈ -3.50 is 3.5 away from -7.
        const double y = Modelica_Math_atan3(0.3, -0.8, y0);
        // The 1e-12 slack admits rounding when the result lands exactly pi away from y0.
        EXPECT_LE(fabs(y - y0), kPi + 1e-12) << y0;
        // Dividing the offset by a full turn and comparing it with its nearest integer checks for
        // a whole-turn shift without fixing which turn was chosen.
        const double turns = (y - atan2(0.3, -0.8)) / (2 * kPi);
        EXPECT_NEAR(turns, nearbyint(turns), 1e-9) << y0;
    }
    EXPECT_TRUE(messages().empty());
    // The calls must leave no function-stack frame behind on the thread context.
    EXPECT_EQ(GetThreadContext()->functionStack, nullptr);
}

// The first two rows check that SE(E1) = SE1 and SE(E2) = SE2 to within rounding. The others
// expect exactly 0 for inputs at or below the curve's start, zero SE1, u <= 0 and E1 = E2, and
// none of them may log a message.
TEST_F(NoiseFunctionTest, SaturationPassesThroughItsTwoPointsAndIsZeroBelowItsStart) {
    const struct {
        double u, SE1, SE2, E1, E2, y, tolerance;
    } cases[] = {
        {1.0, 0.1, 0.5, 1.0, 1.2, 0.1, 1e-15},
        {1.2, 0.1, 0.5, 1.0, 1.2, 0.5, 1e-15},
        {0.8, 0.1, 0.5, 1.0, 1.2, 0.0, 0.0},  // below A = 0.8620204102886729
        {0.8620204102886729, 0.1, 0.5, 1.0, 1.2, 0.0, 0.0},
        {1.1, 0.0, 0.5, 1.0, 1.2, 0.0, 0.0},   // SE1 = 0
        {1.1, 0.0, 0.0, 1.0, 1.2, 0.0, 0.0},   // SE1 = SE2 = 0: a = 0, no root taken
        {-1.0, 0.1, 0.5, 1.0, 1.2, 0.0, 0.0},  // u <= 0
        {1.1, 0.1, 0.5, 1.2, 1.2, 0.0, 0.0},   // E1 = E2: B = 0
    };
    for (const auto& c : cases)
        EXPECT_NEAR(OpenIPSL_NonElectrical_Functions_SE(c.u, c.SE1, c.SE2, c.E1, c.E2), c.y, c.tolerance) << c.u;
    EXPECT_TRUE(messages().empty());
}

struct SaturationFailure {
    const char* label;
    double u, SE1, SE2, E1, E2;
    const char* report;
};

// Each row drives the function into a failing operation. The call must raise through
// raisesFromCall and leave exactly the report, the function's name and callText, as errorReport
// assembles them.
TEST_F(NoiseFunctionTest, SaturationFailuresReportTheirTextsWithTheStack) {
    const char callText[] =
        "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.abs_PSIpp0, generator.gENROU.S10, "
        "generator.gENROU.S12, 1, 1.2)";
    // SE1*E1 = 0.6 equals SE2*E2 = 0.6, so the root is 1 and a-1 = 0. E2 = 0 zeroes the
    // denominator SE2*E2. SE1 = -0.1 puts -0.1 / 0.6 ≈ -0.166667 under the root.
    const SaturationFailure cases[] = {
        {"a = 1", 1.1, 0.6, 0.5, 1.0, 1.2, "\nModel error - division by zero: (E1-E2) / (a-1) = (-0.2) / (0)\n"},
        {"E2 = 0", 1.1, 0.1, 0.5, 1.0, 0.0, "\nModel error - division by zero: (SE1*E1) / (SE2*E2) = (0.1) / (0)\n"},
        {"negative quotient", 1.1, -0.1, 0.5, 1.0, 1.2, "\nModel error - sqrt (SE1*E1/(SE2*E2)) = sqrt (-0.166667)\n"},
    };
    for (const SaturationFailure& c : cases) {
        // Clearing the host keeps the previous row's report out of messages().
        unit.host.clear();
        EXPECT_TRUE(raisesFromCall(callText, [&] {
            OpenIPSL_NonElectrical_Functions_SE(c.u, c.SE1, c.SE2, c.E1, c.E2);
        })) << c.label;
        EXPECT_EQ(messages(), errorReport(c.report, {"OpenIPSL.NonElectrical.Functions.SE"}, callText)) << c.label;
    }
}

// Each call returns 1.0 and logs one fmi2OK line. The expected text shows the value in six
// significant digits with an exponent (-1040894675 as -1.04089e+09), and a 450-character name is
// cut to its first 400.
TEST_F(NoiseFunctionTest, VariableChangeIsOneMessageLine) {
    EXPECT_EQ(logVariableChange("sineNoiseInjection.noise_gen.state[1]", -1040894675.0, 0.02), 1.0);
    const std::string longName(450, 'v');
    EXPECT_EQ(logVariableChange(longName.c_str(), 0.5, 1e-3), 1.0);
    const std::vector<LoggedLine> lines = unit.host.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "  Variable sineNoiseInjection.noise_gen.state[1] = -1.04089e+09 at time 0.02");
    EXPECT_EQ(lines[1].message, "  Variable " + std::string(400, 'v') + " = 0.5 at time 0.001");
    EXPECT_EQ(lines[0].status, fmi2OK);
}

// The quotient is truncated toward zero for either sign: 7/2 = 3.5 gives 3, and -7/2 = -3.5 gives
// -3, not -4.
TEST(NoiseSupportFunctions, IntegerDivTruncatesTowardZero) {
    const struct {
        double a, b, q;
    } cases[] = {{7, 2, 3}, {-7, 2, -3}, {33, 2, 16}, {7, -2, -3}, {-7, -2, 3}, {4, 2, 2}, {1, 3, 0}};
    for (const auto& c : cases) EXPECT_EQ(integerDiv(c.a, c.b), c.q) << c.a << "/" << c.b;
    EXPECT_TRUE(std::signbit(integerDiv(-1, 3)));  // ceil(-1/3) is -0
    EXPECT_EQ(integerDiv(1, 0), INFINITY);         // no test of b
}

// In range, the fraction is dropped toward zero (2.9 → 2, -2.9 → -2). Any value whose truncation
// does not fit int32, and NaN and both infinities, gives INT32_MIN. So 2147483648.0, one past
// INT32_MAX, yields INT32_MIN, while -2147483648.9 truncates to INT32_MIN itself.
TEST(NoiseSupportFunctions, IntegerTruncateGivesTheLowestIntegerOutsideTheRange) {
    const struct {
        double x;
        int32_t y;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {67867967.0, 67867967},
        {2147483647.9, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {NAN, INT32_MIN},
        {INFINITY, INT32_MIN},
        {-INFINITY, INT32_MIN},
        {1e300, INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(IntegerTruncate(c.x), c.y) << c.x;
}

}  // namespace
