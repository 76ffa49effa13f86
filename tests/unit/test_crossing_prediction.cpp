// Crossing prediction for fixed steps: an indicator heading for zero shortens the step before
// the crossing and lengthens the next one; a time event within two steps does the same; an
// inactive relation or an indicator pair of mixed signs does not.
#include <gtest/gtest.h>

#include "crossing_prediction.h"
#include "instance_data.h"
#include "unit_instance.h"

namespace {
constexpr double kStep = 0.1;

class CrossingPrediction : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        R = unit.instance->instanceData;
        realInfo[2] = 1e100;
        R->crossingActive[1] = 1;
    }
    // One accepted step at x = k h with both indicators at z; returns the factor applied to F.
    double step(int k, double z, double z2) {
        const double x = k * kStep;
        Z[0] = z;
        Z[1] = z2;
        F[0] = 1.0;
        F[1] = 2.0;
        PredictCrossings(R, x, k == 0 ? 1 : 0, 1, Z, 1, F, 2, realInfo, intInfo);
        EXPECT_DOUBLE_EQ(F[1], 2.0 * F[0]) << "every derivative gets the same factor";
        EXPECT_DOUBLE_EQ(realInfo[1], F[0]);
        EXPECT_DOUBLE_EQ(R->predictionOutputStep, F[0] * R->predictionStep);
        return F[0];
    }
    double step(int k, double z) { return step(k, z, z); }

    UnitInstance unit;
    InstanceData* R = nullptr;
    double realInfo[5] = {0.0, 0.0, 1e100, 0.0, 0.0};
    int intInfo[13] = {};
    double Z[2] = {0.0, 0.0};
    double F[2] = {1.0, 2.0};
};

TEST_F(CrossingPrediction, LinearApproachShortensTheStepBeforeTheCrossingAndLengthensTheNext) {
    // z = 0.95 - 2x crosses zero at x = 0.475, between the steps at 0.4 and 0.5.
    for (int k = 0; k <= 3; ++k) EXPECT_EQ(step(k, 0.95 - 2.0 * k * kStep), 1.0) << "step " << k;
    const double first = step(4, 0.95 - 0.8);
    EXPECT_NEAR(first, 0.79, 1e-9) << "0.75 steps to the crossing plus a margin of 0.04";
    EXPECT_DOUBLE_EQ(R->predictionStep, kStep);
    const double second = step(5, 0.95 - 1.0);
    EXPECT_NEAR(second, 2.0 - first, 1e-12) << "the two steps together cover two step lengths";
    EXPECT_EQ(step(6, 0.95 - 1.2), 1.0);
}

TEST_F(CrossingPrediction, CurvedApproachUsesTheParabolaThroughTheLastValues) {
    // z = 0.81 - 4 x^2 crosses zero at x = 0.45, half a step after x = 0.4. The straight line
    // through the last two values would predict 0.61 steps; the parabola through the last three
    // predicts 0.5 steps, and the factor adds its margin and damping to that.
    auto z = [](int k) { return 0.81 - 4.0 * (k * kStep) * (k * kStep); };
    for (int k = 0; k <= 3; ++k) EXPECT_EQ(step(k, z(k)), 1.0) << "step " << k;
    const double factor = step(4, z(4));
    EXPECT_NEAR(factor, 0.5516, 1e-3);
    EXPECT_NEAR(step(5, z(5)), 2.0 - factor, 1e-12);
}

TEST_F(CrossingPrediction, TimeEventWithinTwoStepsShortensTheStep) {
    for (int k = 0; k <= 2; ++k) EXPECT_EQ(step(k, 1.0), 1.0);
    realInfo[2] = 3 * kStep + 0.5 * kStep;
    EXPECT_NEAR(step(3, 1.0), 0.5, 1e-9);
    EXPECT_NEAR(step(4, 1.0), 1.5, 1e-9);
}

TEST_F(CrossingPrediction, InactiveRelationsAndMixedPairsAreIgnored) {
    R->crossingActive[1] = 0;
    for (int k = 0; k <= 5; ++k) EXPECT_EQ(step(k, 0.95 - 2.0 * k * kStep), 1.0) << "inactive, step " << k;
    R->crossingActive[1] = 1;
    for (int k = 0; k <= 5; ++k) {
        const double z = 0.95 - 2.0 * k * kStep;
        EXPECT_EQ(step(k, z, -z), 1.0) << "mixed signs, step " << k;
    }
}

TEST_F(CrossingPrediction, MissingArraysAndOversizedCountsAreSafe) {
    PredictCrossings(nullptr, 0.0, 1, 1, Z, 1, F, 2, realInfo, intInfo);
    PredictCrossings(R, 0.0, 1, 1, nullptr, 1, F, 2, realInfo, intInfo);
    // More relations than the model has: only its own are looked at.
    PredictCrossings(R, 0.0, 1, 1, Z, 1000, F, 2, realInfo, intInfo);
    PredictCrossings(R, 0.1, 0, 1, Z, 1000, nullptr, 2, realInfo, intInfo);
    EXPECT_EQ(realInfo[1], 1.0);
}
}  // namespace
