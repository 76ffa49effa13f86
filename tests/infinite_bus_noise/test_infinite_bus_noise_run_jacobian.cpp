// The analytic Jacobian of the noise model's network and stator loop against central finite
// differences of its residuals, at several points and in every combination of the discrete
// inputs (two load-voltage states, the load-step window, the line switch); its non-zero pattern;
// and the guarded division of the load-voltage derivative.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "host_logging.h"
#include "jacobian_differences.h"
#include "runtime_trap.h"
#include "simulation_system.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
using namespace simulation_system;

// Lengths of the four arrays of a Point; every index that makePoint and the tests write must stay
// below these.
constexpr int kStates = 10;
constexpr int kParameters = 141;
constexpr int kAuxiliaries = 377;
constexpr int kWorkReals = 2835;

// Arrays of one operating point: parameters and constants of the network set to generic values
// (none zero, so that no pattern entry vanishes by accident), the iteration variables around a
// plausible solution.
struct Point {
    std::vector<double> X = std::vector<double>(kStates, 0.0);
    std::vector<double> DP = std::vector<double>(kParameters, 0.0);
    std::vector<double> W = std::vector<double>(kAuxiliaries, 0.0);
    std::vector<double> work = std::vector<double>(kWorkReals, 0.0);
    double lowVoltage = 0.0;
    double veryLowVoltage = 0.0;

    // The NetworkPoint points into this Point's vectors, so it is only usable while the Point
    // lives and its vectors keep their size. lowVoltage and veryLowVoltage must be set before
    // network() is called, as the tests do before analyticJacobian.
    NetworkPoint network() { return {X.data(), DP.data(), W.data(), work.data(), lowVoltage, veryLowVoltage}; }
};

// The engine is seeded, so a seed gives the same point on every run and a failure reported with
// describe's seed can be rebuilt. small draws from [0.01, 0.2) and is never zero; unit draws from
// [-1, 1). For example, X[1] = 1.0 + 0.1 * unit lies in [0.9, 1.1).
Point makePoint(unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> small(0.01, 0.2);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Point p;
    p.X[0] = 0.3 * unit(engine);
    p.X[1] = 1.0 + 0.1 * unit(engine);
    p.X[5] = 0.8 + 0.2 * unit(engine);
    p.DP[58] = small(engine);
    p.DP[59] = 0.2 + small(engine);
    // Load characteristic.
    p.DP[83] = 1.502;
    p.DP[84] = 1.769;
    p.DP[85] = 0.4881;
    p.DP[86] = -0.4999;
    p.DP[87] = 0.1389;
    p.DP[88] = 3.964;
    p.DP[89] = 0.2;
    // Transformer and the five line sections (G, B, R, X).
    p.W[43] = 0.15 + small(engine);
    p.W[44] = small(engine);
    // Four slots from each first index: the first three take values in [0.001, 0.02); the fourth
    // takes at least 0.05 + 0.01 = 0.06, so it never vanishes.
    for (int first : {57, 75, 102, 126, 144}) {
        p.W[first] = 0.1 * small(engine);
        p.W[first + 1] = 0.1 * small(engine);
        p.W[first + 2] = 0.1 * small(engine);
        p.W[first + 3] = 0.05 + small(engine);
    }
    p.W[176] = 100.0;
    p.W[203] = 0.01 * unit(engine);
    for (int i = 231; i <= 236; ++i) p.W[i] = 0.5 * unit(engine);
    p.W[242] = 0.1 + small(engine);
    p.W[290] = 0.2;
    p.W[291] = 0.2;
    p.W[295] = small(engine);
    p.W[312] = 1.0 + small(engine);
    p.W[324] = 0.9 + 0.1 * unit(engine);
    p.W[325] = 0.3 * unit(engine);
    // These slots are written after the fixed entries above, so they win for any index they share.
    // W[132] and W[133] are written after them and win in turn.
    for (int k = 0; k < kSize; ++k) p.W[kVariables[k]] = 0.5 * unit(engine);
    // Load-bus voltage between 0.4 and 1.
    p.W[132] = 0.6 + 0.2 * unit(engine);
    p.W[133] = 0.2 * unit(engine);
    return p;
}

// p is taken by reference because evaluation writes into p.W and p.work; the same function serves
// as the residual callback of centralDifferences.
std::vector<double> residualsAt(Point& p) {
    std::vector<double> r(kSize, 0.0);
    const NetworkPoint n = p.network();
    evaluateIntermediates(n);
    // The two work slots are set between evaluateIntermediates and evaluateResiduals.
    // analyticJacobian relies on this call to fill them at the point it differentiates.
    p.work[kCurrentShareRe] = p.W[238] * p.W[233];
    p.work[kCurrentShareIm] = p.W[238] * p.W[234];
    evaluateResiduals(n, r.data());
    return r;
}

// The analytic Jacobian at p, in a matrix first filled with NaN: entries outside what the
// assembly writes stay NaN.
std::vector<double> analyticJacobian(Point& p) {
    // Called only for what it leaves in p.W and p.work, which evaluateJacobianTerms and
    // assembleJacobian then read.
    residualsAt(p);
    evaluateJacobianTerms(p.network());
    // Column-major: row i, column j sits at J[kSize * j + i], so entry (0, 0) is J[0].
    std::vector<double> J(kSize * kSize, NAN);
    assembleJacobian(p.work.data(), p.W.data(), p.DP.data(), J.data());
    return J;
}

// Each field is 0 or 1, taken from one bit of the combination counter.
struct Switches {
    double low, veryLow, window, open;
};

// int() turns the 0.0/1.0 switches into "0" or "1" in the failure label.
std::string describe(const Switches& s, unsigned seed) {
    return "low " + std::to_string(int(s.low)) + ", very low " + std::to_string(int(s.veryLow)) + ", window " +
           std::to_string(int(s.window)) + ", open " + std::to_string(int(s.open)) + ", point " +
           std::to_string(seed);
}

class SimulationJacobian : public ::testing::Test {
protected:
    // The instance is bound both as the evaluating instance and to this thread before any
    // evaluation. TearDown clears both bindings, so later tests see no stale instance.
    void SetUp() override {
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
    }
    void TearDown() override {
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    UnitInstance unit;
};

// 4 seeds × 16 combinations = 64 points. Bit 0 is low, bit 1 very low, bit 2 window, bit 3 open.
// For example, combination 6 (binary 0110) gives low 0, very low 1, window 1, open 0.
TEST_F(SimulationJacobian, EqualsCentralDifferencesInEverySwitchCombination) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        for (int combination = 0; combination < 16; ++combination) {
            const Switches s{double(combination & 1), double((combination >> 1) & 1), double((combination >> 2) & 1),
                             double((combination >> 3) & 1)};
            // Each combination gets a fresh point, because evaluation writes into p.
            Point p = makePoint(seed);
            p.lowVoltage = s.low;
            p.veryLowVoltage = s.veryLow;
            p.work[kLoadStepWindow] = s.window;
            p.work[kLineSwitch] = s.open;
            const std::vector<double> analytic = analyticJacobian(p);
            const std::vector<double> numeric = centralDifferences(p, kVariables, kSize, residualsAt);
            expectJacobianMatchesDifferences(analytic, numeric, kSize, kVariableNames, describe(s, seed));
            // The assembly writes exactly the non-zero pattern.
            for (int j = 0; j < kSize; ++j) {
                for (int i = 0; i < kSize; ++i) {
                    // This checks only which entries are written; a pattern entry written as 0.0
                    // would still pass here. The next test checks that pattern entries are
                    // non-zero.
                    EXPECT_EQ(!isnan(analytic[kSize * j + i]), inPattern(i, j))
                        << "entry (" << i << ", " << j << "), " << describe(s, seed);
                }
            }
        }
    }
}

// The pattern count does not depend on the point. In the loop, makePoint leaves the window and
// line-switch work slots at zero, so only the two voltage switches vary.
TEST_F(SimulationJacobian, ClosedLinesFillThePatternOf132Entries) {
    int patternEntries = 0;
    for (int j = 0; j < kSize; ++j) {
        for (int i = 0; i < kSize; ++i) patternEntries += inPattern(i, j) ? 1 : 0;
    }
    EXPECT_EQ(patternEntries, kPatternEntries);

    for (int combination = 0; combination < 4; ++combination) {
        Point p = makePoint(7);
        p.lowVoltage = combination & 1;
        p.veryLowVoltage = (combination >> 1) & 1;
        const std::vector<double> J = analyticJacobian(p);
        int nonZero = 0;
        for (int j = 0; j < kSize; ++j) {
            for (int i = 0; i < kSize; ++i) {
                const double a = J[kSize * j + i];
                if (inPattern(i, j)) {
                    EXPECT_NE(a, 0.0) << "pattern entry (" << i << ", " << j << ") is zero";
                    // Together with EXPECT_NE above, this gives one summary failure when any
                    // pattern entry is zero.
                    nonZero += a != 0.0 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(nonZero, kPatternEntries);
    }
}

TEST_F(SimulationJacobian, GivenEntriesHaveTheirClosedForms) {
    Point p = makePoint(11);
    const std::vector<double> J = analyticJacobian(p);
    const double* W = p.W.data();
    const double* DP = p.DP.data();
    auto at = [&J](int i, int j) { return J[kSize * j + i]; };
    // These four entries are checked to a few ULPs. The (0, 1) form below uses an absolute
    // tolerance, because its sum may be formed in another order.
    EXPECT_DOUBLE_EQ(at(0, 0), -W[128]);
    EXPECT_DOUBLE_EQ(at(2, 4), W[44]);
    EXPECT_DOUBLE_EQ(at(2, 5), -W[43]);
    EXPECT_DOUBLE_EQ(at(9, 9), W[132]);
    const double s0 = sin(p.X[0]);
    const double c0 = cos(p.X[0]);
    // a and b are the real and imaginary parts of 1 + (W[128] + iW[129])(W[126] + iW[127]).
    const double a = 1 + W[128] * W[126] - W[129] * W[127];
    const double b = W[128] * W[127] + W[129] * W[126];
    EXPECT_NEAR(at(0, 1), -(DP[59] * (s0 * a + c0 * b) + DP[58] * (s0 * b - c0 * a)), 1e-14);

    // The same point, with the line opened. analyticJacobian reruns residualsAt, so the new switch
    // value is used.
    p.work[kLineSwitch] = 1.0;
    const std::vector<double> open = analyticJacobian(p);
    EXPECT_EQ(open[0], 1.0);  // entry (0, 0): the current itself
}

TEST_F(SimulationJacobian, ZeroLoadVoltageFailsTheGuardedDivision) {
    Point p = makePoint(5);
    residualsAt(p);
    // W[221] is zeroed after residualsAt, so evaluateJacobianTerms reads the zero even if the
    // intermediate evaluation writes this slot.
    p.W[221] = 0.0;
    EXPECT_TRUE(raises([&p] { evaluateJacobianTerms(p.network()); }));
    bool found = false;
    // The guard's report may be on any host line; found becomes true if any line holds the guarded
    // expression.
    for (const std::string& line : unit.host.messages()) {
        found = found || line.find("(1.0) / (sqrt(line_5.n.vr^2+line_5.n.vi^2))") != std::string::npos;
    }
    EXPECT_TRUE(found);
}

}  // namespace
