// Modelica.Math.Special: erfInv at its stated values and ends, the accuracy of every range of
// the rational approximation (which checks the coefficient tables), the domain reports with the
// function stack, and polyEval.
#include <gtest/gtest.h>
#include <math.h>

#include "array_stacks.h"
#include "noise_functions.h"
#include "noise_test_support.h"

namespace {

// Each |u| >= 1, the infinities included, gives ±1e60 rather than an infinity, and u = 0 gives
// exactly 0. EXPECT_EQ needs the listed doubles to be returned bit for bit.
TEST_F(NoiseFunctionTest, ErfInvGivesTheStatedValuesAndItsEnds) {
    const struct {
        double u, y;
    } cases[] = {
        {0.5, 0.4769362762044699},
        {-0.5, -0.4769362762044699},
        {0.9, 1.1630871536766743},
        {1.0, 1e60},
        {1.5, 1e60},
        {INFINITY, 1e60},
        {-1.0, -1e60},
        {-1.5, -1e60},
        {-INFINITY, -1e60},
        {0.0, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(Modelica_Math_Special_erfInv(c.u), c.y) << c.u;
    // None of these inputs, the ends included, may write a report.
    EXPECT_TRUE(messages().empty());
}

// erfInvUtil(p, q) inverts erf in each of its ranges: p <= 0.5; q >= 0.25; and q < 0.25 by
// x = sqrt(-log(q)) below 3, 6, 18 and 44 (x >= 44 needs a q below the smallest double).
TEST_F(NoiseFunctionTest, ErfInvUtilInvertsErfInEveryRange) {
    const struct {
        const char* range;
        double p, q;
    } cases[] = {
        {"p tiny", 1e-300, 1.0},     {"p small", 1e-10, 1.0 - 1e-10},
        {"p 0.1", 0.1, 0.9},         {"p 0.5", 0.5, 0.5},
        {"q 0.4", 0.6, 0.4},         {"q 0.25", 0.75, 0.25},
        {"x < 3", 0.99, 0.01},       {"x < 3, q 1e-3", 0.999, 1e-3},
        {"x < 6", 1.0 - 1e-6, 1e-6}, {"x < 6, q 1e-15", 1.0 - 1e-15, 1e-15},
        {"x < 18", 1.0, 1e-20},      {"x < 18, q 1e-100", 1.0, 1e-100},
        {"x < 44", 1.0, 1e-200},     {"x < 44, q 1e-300", 1.0, 1e-300},
    };
    for (const auto& c : cases) {
        const double y = Modelica_Math_Special_Internal_erfInvUtil(c.p, c.q);
        // Above 0.5, erf(y) lies too close to 1 to say anything. For q = 1e-20, erf(y) rounds to
        // 1.0, while erfc(y) / q still matches 1 to 1e-13. So that branch checks against q.
        if (c.p <= 0.5)
            EXPECT_NEAR(erf(y) / c.p, 1.0, 1e-14) << c.range;
        else
            EXPECT_NEAR(erfc(y) / c.q, 1.0, 1e-13) << c.range;
    }
    // erfInv is odd to the last bit: -0.3 gives exactly the negated result for 0.3.
    EXPECT_EQ(Modelica_Math_Special_erfInv(-0.3), -Modelica_Math_Special_erfInv(0.3));
}

// The mark is read after InitArrayStacks. Afterwards the Real and Size stacks must be back at it
// and the function stack empty, so nothing built inside is left behind.
TEST_F(NoiseFunctionTest, ErfInvUtilReleasesItsCoefficientVectors) {
    ThreadRuntimeContext* context = GetThreadContext();
    InitArrayStacks();
    const StackPlaces before = context->currentMark.place;
    Modelica_Math_Special_Internal_erfInvUtil(0.999, 1e-3);
    EXPECT_EQ(context->currentMark.place.Realbuffer, before.Realbuffer);
    EXPECT_EQ(context->currentMark.place.Sizebuffer, before.Sizebuffer);
    EXPECT_EQ(context->functionStack, nullptr);
}

// call must be a captureless lambda, which converts to the function pointer. functions lists the
// frames innermost first, as errorReport expects.
struct DomainCase {
    const char* callText;
    void (*call)();
    const char* report;
    std::initializer_list<const char*> functions;
};

TEST_F(NoiseFunctionTest, LogarithmAndRootOutsideTheirDomainsReportWithTheStack) {
    const DomainCase cases[] = {
        {"Modelica.Math.Special.Internal.erfInvUtil(0.9, 0)",
         [] { Modelica_Math_Special_Internal_erfInvUtil(0.9, 0.0); },
         "\nModel error - Modelica.Math.log (q) = Modelica.Math.log (0)\n",
         {"Modelica.Math.Special.Internal.erfInvUtil"}},
        {"Modelica.Math.Special.Internal.erfInvUtil(0.9, -1)",
         [] { Modelica_Math_Special_Internal_erfInvUtil(0.9, -1.0); },
         "\nModel error - Modelica.Math.log (q) = Modelica.Math.log (-1)\n",
         {"Modelica.Math.Special.Internal.erfInvUtil"}},
        {"Modelica.Math.Special.Internal.erfInvUtil(0.9, 2)",
         [] { Modelica_Math_Special_Internal_erfInvUtil(0.9, 2.0); },
         "\nModel error - sqrt ( -2*log(q)) = sqrt (-1.38629)\n",
         {"Modelica.Math.Special.Internal.erfInvUtil"}},
        {"Modelica.Math.Special.erfInv(2*sineNoiseInjection.noise_gen.r_raw-1)",
         [] { Modelica_Math_Special_erfInv(NAN); },
         "\nModel error - Modelica.Math.log (q) = Modelica.Math.log (nan)\n",
         {"Modelica.Math.Special.Internal.erfInvUtil", "Modelica.Math.Special.erfInv"}},
    };
    // The host is cleared per case, so each comparison sees only that case's report. In the NaN
    // case, erfInv passes NaN on to erfInvUtil's log, so both frames appear, erfInvUtil innermost.
    for (const DomainCase& c : cases) {
        unit.host.clear();
        EXPECT_TRUE(raisesFromCall(c.callText, c.call)) << c.callText;
        EXPECT_EQ(messages(), errorReport(c.report, c.functions, c.callText));
    }
}

TEST_F(NoiseFunctionTest, PolyEvalEvaluatesAscendingPowersByHorner) {
    // The coefficients are in ascending powers: 1 + 2·2 + 3·4 = 17. A single coefficient is
    // returned whatever x is, even 1e300.
    EXPECT_EQ(Modelica_Math_Special_Internal_polyEval(RealFromScalars(3, 1.0, 2.0, 3.0), 2.0), 17.0);
    EXPECT_EQ(Modelica_Math_Special_Internal_polyEval(RealFromScalars(1, 5.0), 1e300), 5.0);
    // Horner's order: 1 + x*(1e16 + x*(-1e16)) at x = 1 is 1, where summing powers would give 0.
    EXPECT_EQ(Modelica_Math_Special_Internal_polyEval(RealFromScalars(3, 1.0, 1e16, -1e16), 1.0), 1.0);

    // An empty coefficient vector fails the index check. The report has five lines: the title, the
    // text, the stack heading, the polyEval frame and the call text.
    EXPECT_TRUE(
        raisesFromCall("p(c, 1)", [] { Modelica_Math_Special_Internal_polyEval(RealConstructVector(0), 1.0); }));
    const Lines lines = messages();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "  Index out of bounds\n  Failed condition: (j>=1)&&(j<=dim)\n");
    EXPECT_EQ(lines[3], "Modelica.Math.Special.Internal.polyEval");
}

}  // namespace
