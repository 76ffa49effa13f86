// Directional derivatives inside the library: failing perturbed evaluations, the work area, and
// the analytic way with its category checks.
#include <gtest/gtest.h>

#include <math.h>

#include "directional_derivative.h"
#include "fmi_bodies.h"
#include "instance_data.h"
#include "model_instance.h"
#include "unit_instance.h"

namespace {
constexpr fmi2ValueReference kMode = 0x01000003;  // p3 selects a failure of test model A
constexpr fmi2ValueReference kState0 = 0x02000000;
constexpr fmi2ValueReference kState1 = 0x02000001;
constexpr fmi2ValueReference kDerivative0 = 0x23000000;
constexpr fmi2ValueReference kDerivative1 = 0x23000001;
constexpr fmi2ValueReference kOutput0 = 0x14000000;
constexpr fmi2ValueReference kInput0 = 0x05000000;

void toContinuousTimeMode(ModelInstance* m) {
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
    fmi2EventInfo info{};
    ASSERT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
    ASSERT_EQ(fmiEnterContinuousTimeMode(m), fmi2OK);
}

// Both perturbed evaluations fail (the mode parameter moves within "runtime error" either way)
// while the unperturbed values were still computed: the knowns are put back all the same.
TEST(DirectionalDerivative, BothSidesFailingStillRestoresTheKnowns) {
    UnitInstance unit("dd", 0);
    ModelInstance* m = unit.instance;
    toContinuousTimeMode(m);
    double derivative = NAN;
    ASSERT_EQ(fmiGetReal(m, &kDerivative0, 1, &derivative), fmi2OK);
    // Changed behind the setters, so that the derivative computed above stays valid.
    m->p[3] = 1.5;
    const fmi2ValueReference knowns[2] = {kMode, kState0};
    const double seed[2] = {1.0, 1.0};
    const double x0 = m->x[0];
    double result = NAN;
    EXPECT_EQ(fmiGetDirectionalDerivative(m, &kDerivative0, 1, knowns, 2, seed, &result), fmi2Discard);
    EXPECT_EQ(m->p[3], 1.5);
    EXPECT_EQ(m->x[0], x0);
    EXPECT_EQ(m->perturbationActive, 0);
    EXPECT_EQ(m->intInfo[3], 0);
    EXPECT_EQ(m->instanceState, kStateContinuousTimeMode);
}

// The plus side fails (the mode parameter crosses into "runtime error"), the minus side does not:
// the backward quotient stands and the call succeeds.
TEST(DirectionalDerivative, OneFailingSideGivesTheOneSidedQuotient) {
    UnitInstance unit("dd", 0);
    ModelInstance* m = unit.instance;
    toContinuousTimeMode(m);
    const double almostOne = 0.99999;
    ASSERT_EQ(fmiSetReal(m, &kMode, 1, &almostOne), fmi2OK);
    const fmi2ValueReference knowns[2] = {kMode, kState0};
    const double seed[2] = {1.0, 1.0};
    double result = NAN;
    EXPECT_EQ(fmiGetDirectionalDerivative(m, &kDerivative0, 1, knowns, 2, seed, &result), fmi2OK);
    // x0' = -p0 x0 + u0 with p0 = 1; the mode parameter does not enter it.
    EXPECT_NEAR(result, -1.0, 1e-6);
    EXPECT_EQ(m->p[3], almostOne);
}

TEST(DirectionalDerivative, WorkVectorsGrowAndStay) {
    UnitInstance unit("dd", 0);
    ModelInstance* m = unit.instance;
    toContinuousTimeMode(m);
    const fmi2ValueReference knowns[3] = {kState0, kState1, kInput0};
    const fmi2ValueReference unknowns[2] = {kDerivative0, kDerivative1};
    const double seed[3] = {1.0, 0.0, 0.0};
    double result[2] = {NAN, NAN};
    ASSERT_EQ(fmiGetDirectionalDerivative(m, unknowns, 2, knowns, 3, seed, result), fmi2OK);
    EXPECT_EQ(m->knownCount, 3);
    EXPECT_EQ(m->unknownCount, 2);
    const double* vectors = m->knownValues;
    ASSERT_EQ(fmiGetDirectionalDerivative(m, unknowns, 1, knowns, 1, seed, result), fmi2OK);
    EXPECT_EQ(m->knownCount, 3);
    EXPECT_EQ(m->knownValues, vectors);
    EXPECT_NEAR(result[0], -1.0, 1e-6);
}

TEST(DirectionalDerivative, AnalyticWayAddsTheMatrixProducts) {
    UnitInstance unit("dd", 0);
    ModelInstance* m = unit.instance;
    toContinuousTimeMode(m);
    const fmi2ValueReference knowns[2] = {kState1, kInput0};
    const fmi2ValueReference unknowns[2] = {kDerivative1, kOutput0};
    const double seed[2] = {2.0, -1.0};
    double result[2] = {0.0, 0.0};
    ASSERT_EQ(analyticDirectionalDerivative(m, unknowns, 2, knowns, 2, seed, result), fmi2OK);
    ASSERT_NE(m->jacobianA, nullptr);
    // Test model A leaves its matrices as they were allocated; fill them and ask again.
    m->jacobianA[2 * 1 + 1] = 3.0;   // d x1' / d x1
    m->jacobianB[2 * 0 + 1] = 5.0;   // d x1' / d u0
    m->jacobianC[1 * 1 + 0] = 7.0;   // d y0 / d x1
    m->jacobianD[1 * 0 + 0] = 11.0;  // d y0 / d u0
    m->linearizationStale = 0;
    m->levelDone = 2;
    result[0] = result[1] = 0.0;
    ASSERT_EQ(analyticDirectionalDerivative(m, unknowns, 2, knowns, 2, seed, result), fmi2OK);
    EXPECT_EQ(result[0], 3.0 * 2.0 + 5.0 * -1.0);
    EXPECT_EQ(result[1], 7.0 * 2.0 + 11.0 * -1.0);
    // The matrices are registered with the record only while the call runs.
    EXPECT_EQ(m->instanceData->jacobianArrays.a, nullptr);
}

TEST(DirectionalDerivative, AnalyticWayRefusesOtherCategories) {
    struct Case {
        fmi2ValueReference known;
        fmi2ValueReference unknown;
        const char* message;
    };
    const Case cases[] = {
        {0x01000000, kDerivative0, "fmi2GetDirectionalDerivative: v_ref[0] refers neither to state nor input"},
        {0x02000002, kDerivative0, "fmi2GetDirectionalDerivative: v_ref[0] refers neither to state nor input"},
        {kState0, 0x36000000, "fmi2GetDirectionalDerivative: z_ref[0] refers neither to state derivative nor output"},
        {kState0, 0x23000005, "fmi2GetDirectionalDerivative: z_ref[0] refers neither to state derivative nor output"},
    };
    for (const Case& test : cases) {
        UnitInstance unit("dd", 0);
        ModelInstance* m = unit.instance;
        toContinuousTimeMode(m);
        const double seed = 1.0;
        double result = 0.0;
        EXPECT_EQ(analyticDirectionalDerivative(m, &test.unknown, 1, &test.known, 1, &seed, &result), fmi2Error);
        EXPECT_TRUE(unit.host.logged(test.message)) << test.message;
        EXPECT_EQ(m->instanceState, kStateTerminated);
    }
}
}  // namespace
