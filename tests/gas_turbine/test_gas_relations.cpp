// The relations of the gas-turbine model: the crossing function, the table's texts and flags,
// the relation pattern with its event-indicator pair and the hysteresis of the relation routine.
#include <math.h>

#include <string>

#include "gas_frame_fixture.h"
#include "gas_relations.h"
#include "runtime_trap.h"

namespace {
using namespace gas_turbine;
using GasRelations = GasFrameTest;

TEST(GasCrossingValue, ScaleIsTheLargerOfAbsoluteValueAndOne) {
    const struct {
        double x;
        double scale;
    } cases[] = {{5.0, 5.0}, {-7.0, 7.0}, {0.5, 1.0}, {-0.5, 1.0}, {1.0, 1.0}, {NAN, 1.0}};
    for (const auto& c : cases) {
        double scale = -1.0;
        const double value = crossingValue(c.x, 2.0, 1.0, &scale);
        EXPECT_EQ(scale, c.scale) << c.x;
        if (isnan(c.x)) {
            EXPECT_TRUE(isnan(value));
        } else {
            EXPECT_EQ(value, c.x - 2.0);
        }
    }
}

// The crossing text is the relation's two sides, each in parentheses as written, joined by "-";
// the flags follow the operator.
TEST(GasRelationTable, CrossingTextsAndFlagsFollowTheRelationTexts) {
    for (int j = 1; j <= kRelationCount; ++j) {
        SCOPED_TRACE(j);
        const GasRelation& r = gasRelation(j);
        ASSERT_NE(r.relation, nullptr);
        const std::string text = r.relation;
        const bool greater = text.find(" >= ") != std::string::npos;
        const std::string op = greater ? " >= " : " <= ";
        const size_t at = text.find(op);
        ASSERT_NE(at, std::string::npos);
        const std::string left = text.substr(0, at);
        const std::string right = text.substr(at + op.size());
        EXPECT_EQ(std::string(r.crossing), "(" + left + ")-(" + right + ")");
        EXPECT_EQ(r.less, greater ? 1 : 0);
        EXPECT_EQ(r.equal, 1);
        EXPECT_EQ(r.bound, strtod(right.c_str(), nullptr));
        // A negated crossing argument goes with a negated left side.
        EXPECT_EQ(r.source == CrossingSource::negatedAuxiliary, left.rfind(" -", 0) == 0);
    }
}

// The assertions take ranges as pairs (j, j + 1) on the same variable: lower bound, then upper.
TEST(GasRelationTable, RangeChecksComeInPairsOnOneVariable) {
    int pairs = 0;
    for (int j = 1; j < kRelationCount; ++j) {
        const std::string text = gasRelation(j).relation;
        const bool lower = text.size() > 11 && (text.compare(text.size() - 10, 10, " >= -1E-05") == 0 ||
                                                text.compare(text.size() - 7, 7, " >= 200") == 0);
        if (!lower) continue;
        const GasRelation& low = gasRelation(j);
        const GasRelation& high = gasRelation(j + 1);
        EXPECT_EQ(high.source, low.source) << j;
        EXPECT_EQ(high.index, low.index) << j;
        EXPECT_EQ(high.less, 0) << j;
        EXPECT_EQ(high.bound, low.bound == 200.0 ? 6000.0 : 1.00001) << j;
        ++pairs;
    }
    EXPECT_EQ(pairs, 37);  // 7 temperature ranges and 30 mass fractions
}

TEST_F(GasRelations, CrossingArgumentsComeFromTheirVariables) {
    for (size_t i = 0; i < W.size(); ++i) W[i] = static_cast<double>(i) + 0.25;
    for (size_t i = 0; i < X.size(); ++i) X[i] = 1000.0 + static_cast<double>(i);
    const struct {
        int j;
        double x;
    } cases[] = {{1, 41.25},   {2, -19.25}, {3, 267.25},  {13, 303.25}, {17, 1002.0}, {27, 1000.0}, {29, 1001.0},
                 {30, -39.25}, {43, 90.25}, {56, 283.25}, {66, 454.25}, {78, 526.25}, {82, 665.25}};
    for (const auto& c : cases) EXPECT_EQ(crossingArgument(b, c.j), c.x) << c.j;
}

TEST_F(GasRelations, OutsideEventIterationOnlyTheIndicatorsMove) {
    R->relationState[44] = 1;  // relation 44: PressDrop2.gas.T >= 200, true
    R->relationHysteresis[43] = 0.0;
    W[477] = 150.0;
    EXPECT_TRUE(relationHolds(b, 44));
    EXPECT_EQ(R->relationCrossing[43], -50.0);
    EXPECT_EQ(R->relationScale[43], 150.0);
    EXPECT_EQ(Z[86], -50.0);
    EXPECT_EQ(Z[87], -50.0);
    EXPECT_EQ(R->crossingActive[44], 1);
    EXPECT_EQ(R->eventDetected, 0);
}

TEST_F(GasRelations, InEventIterationTheValueChangesWithHysteresis) {
    R->iterationActive = 1;
    R->relationState[44] = 1;
    W[477] = 150.0;
    EXPECT_FALSE(relationHolds(b, 44));
    EXPECT_EQ(R->relationState[44], 0);
    EXPECT_EQ(R->eventDetected, 1);  // a changed relation asks for another pass
    EXPECT_EQ(R->relationChanged, 1);
    const double offset = R->relationHysteresis[43];
    EXPECT_NE(offset, 0.0);
    EXPECT_EQ(Z[86], -50.0 - offset);
    EXPECT_EQ(Z[87], Z[86]);
    // Just above the bound again, within the hysteresis band, the value stays false.
    W[477] = 200.0 + fabs(offset) / 2.0;
    EXPECT_FALSE(relationHolds(b, 44));
    W[477] = 210.0;
    EXPECT_TRUE(relationHolds(b, 44));
}

TEST_F(GasRelations, InitialisationDecidesWithoutMarkingAChange) {
    R->iterationActive = 1;
    R->initialCall = 1;
    R->relationState[1] = 0;
    W[41] = 2.0;  // relation 1: FuelInlet.m_flow >= 0
    EXPECT_TRUE(relationHolds(b, 1));
    EXPECT_EQ(R->eventDetected, 0);
    EXPECT_EQ(R->relationChanged, 0);
}

TEST_F(GasRelations, NaNArgumentGivesUnitScaleAndNaNIndicators) {
    X[1] = NAN;  // relation 29: chamber temperature <= 6000
    relationHolds(b, 29);
    EXPECT_EQ(R->relationScale[28], 1.0);
    EXPECT_TRUE(isnan(Z[56]));
    EXPECT_TRUE(isnan(Z[57]));
}

TEST_F(GasRelations, RelationOutsideTheTableIsAModelError) {
    for (int j : {0, -1, 83}) {
        Z.assign(Z.size(), 3.0);
        EXPECT_TRUE(raises([&] { relationHolds(b, j); })) << j;
        EXPECT_TRUE(raises([&] { relationPattern(b, j, 1.0, 0.0, "r", "c", 1, 1); })) << j;
        for (double z : Z) EXPECT_EQ(z, 3.0);
    }
}
}  // namespace
