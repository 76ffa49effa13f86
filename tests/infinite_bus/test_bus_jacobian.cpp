// The analytic Jacobian of the network loop of the infinite-bus model without noise against
// central finite differences of its residuals, at several points and in every combination of the
// discrete inputs (the two load Booleans, the load step, the open lines); the entries with closed
// forms; the residuals of open lines; and the checked operations of the partial values.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "bus_simulation_system.h"
#include "bus_test_support.h"
#include "jacobian_differences.h"
#include "model_config.h"
#include "runtime_trap.h"

namespace {
using namespace infinite_bus::bus_simulation;

// Arrays of one operating point: the network data set to generic values (none zero, so that no
// entry vanishes by accident), the iteration variables around a plausible solution.
struct Point {
    std::vector<double> X = std::vector<double>(model_config::kStates, 0.0);
    std::vector<double> DP = std::vector<double>(model_config::kParameters, 0.0);
    std::vector<double> W = std::vector<double>(model_config::kAuxiliaries, 0.0);
    std::vector<double> work = std::vector<double>(model_config::kWorkReals, 0.0);
    double discrete[2] = {0.0, 0.0};
    double linesOpen = 0.0;
    double loadStep = 0.0;

    NetworkPoint network() { return {X.data(), DP.data(), W.data(), work.data(), discrete}; }
};

Point makePoint(unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> small(0.01, 0.2);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Point p;
    p.X[0] = 0.3 * unit(engine);
    p.X[1] = 1.0 + 0.1 * unit(engine);
    p.X[3] = 0.8 + 0.2 * unit(engine);
    p.DP[55] = small(engine);
    p.DP[56] = 0.2 + small(engine);
    // Load characteristic: k1, b2, the constant-power factor's coefficients, the step of P.
    p.DP[66] = 1.502;
    p.DP[67] = 1.769;
    p.DP[68] = 0.4881;
    p.DP[69] = -0.4999;
    p.DP[70] = 0.1389;
    p.DP[71] = 3.964;
    p.DP[72] = 0.2;
    // Transformer (R, X) and the four line sections (G, B, R, X).
    p.W[41] = small(engine);
    p.W[42] = 0.15 + small(engine);
    for (int first : {55, 73, 100, 124, 142}) {
        p.W[first] = 0.1 * small(engine);
        p.W[first + 1] = 0.1 * small(engine);
        p.W[first + 2] = 0.1 * small(engine);
        p.W[first + 3] = 0.05 + small(engine);
    }
    p.W[174] = 100.0;
    for (int i = 211; i <= 216; ++i) p.W[i] = 0.5 * unit(engine);
    p.W[222] = 0.01 * unit(engine);
    p.W[244] = 0.2;
    p.W[245] = 0.2;
    p.W[249] = small(engine);
    p.W[266] = 1.0 + small(engine);
    p.W[278] = 0.9 + 0.1 * unit(engine);
    p.W[279] = 0.3 * unit(engine);
    for (int k = 0; k < kSize; ++k) p.W[kVariables[k]] = 0.5 * unit(engine);
    // Load-bus voltage between 0.4 and 1.
    p.W[130] = 0.6 + 0.2 * unit(engine);
    p.W[131] = 0.2 * unit(engine);
    return p;
}

std::vector<double> residualsAt(Point& p) {
    std::vector<double> r(kSize, 0.0);
    const NetworkPoint n = p.network();
    networkIntermediates(n);
    networkSwitches(n, p.linesOpen, p.loadStep);
    networkResiduals(n, r.data());
    return r;
}

// The analytic Jacobian at p, in a matrix first filled with NaN: entries that the model does not
// write stay NaN.
std::vector<double> analyticJacobian(Point& p) {
    residualsAt(p);
    jacobianPartials(p.network());
    std::vector<double> J(kSize * kSize, NAN);
    storeJacobianEntries(p.work.data(), p.W.data(), p.DP.data(), J.data());
    return J;
}

std::string describe(const Point& p, unsigned seed) {
    return "below 0.7: " + std::to_string(int(p.discrete[0])) + ", below 0.5: " + std::to_string(int(p.discrete[1])) +
           ", load step: " + std::to_string(int(p.loadStep)) + ", lines open: " + std::to_string(int(p.linesOpen)) +
           ", point " + std::to_string(seed);
}

Point withSwitches(unsigned seed, int combination) {
    Point p = makePoint(seed);
    p.discrete[0] = combination & 1;
    p.discrete[1] = (combination >> 1) & 1;
    p.loadStep = (combination >> 2) & 1;
    p.linesOpen = (combination >> 3) & 1;
    return p;
}

class BusJacobian : public ::testing::Test {
protected:
    BusInstance bus;  // binds an instance so that model errors reach a logger
};

// Every entry the model writes equals the difference quotient, and every entry it leaves out is
// one on which the residual does not depend.
TEST_F(BusJacobian, EqualsCentralDifferencesInEverySwitchCombination) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        for (int combination = 0; combination < 16; ++combination) {
            Point p = withSwitches(seed, combination);
            const std::vector<double> analytic = analyticJacobian(p);
            const std::vector<double> numeric = centralDifferences(p, kVariables, kSize, residualsAt);
            expectJacobianMatchesDifferences(analytic, numeric, kSize, kVariableNames, describe(p, seed));
        }
    }
}

// The entries written do not depend on the point: the same 132 positions whatever the switches.
TEST_F(BusJacobian, WritesTheSame132EntriesInEveryCombination) {
    std::vector<bool> reference;
    for (int combination = 0; combination < 16; ++combination) {
        Point p = withSwitches(7, combination);
        const std::vector<double> J = analyticJacobian(p);
        std::vector<bool> written(J.size());
        int count = 0;
        for (size_t e = 0; e < J.size(); ++e) {
            written[e] = !isnan(J[e]);
            count += written[e] ? 1 : 0;
        }
        EXPECT_EQ(count, 132) << describe(p, 7);
        if (reference.empty()) reference = written;
        EXPECT_EQ(written, reference) << describe(p, 7);
    }
}

TEST_F(BusJacobian, EntriesWithClosedForms) {
    auto at = [](const std::vector<double>& J, int i, int j) { return J[kSize * j + i]; };
    Point p = makePoint(11);
    const std::vector<double> closed = analyticJacobian(p);
    const double* W = p.W.data();
    // The load's power balance in the currents of line_5.
    EXPECT_EQ(at(closed, 9, 8), W[131]);
    EXPECT_EQ(at(closed, 10, 8), -W[130]);
    EXPECT_EQ(at(closed, 9, 9), W[130]);
    EXPECT_EQ(at(closed, 10, 9), W[131]);
    // The transformer.
    EXPECT_EQ(at(closed, 2, 4), W[42]);
    EXPECT_EQ(at(closed, 3, 4), W[41]);
    EXPECT_EQ(at(closed, 2, 5), -W[41]);
    EXPECT_EQ(at(closed, 0, 0), -W[126]);

    // Open lines: each line residual is its current, so the diagonal of those rows holds +-1.
    p.linesOpen = 1.0;
    const std::vector<double> open = analyticJacobian(p);
    EXPECT_EQ(at(open, 0, 0), 1.0);
    EXPECT_EQ(at(open, 23, 23), 1.0);
    EXPECT_EQ(at(open, 15, 15), -1.0);
    EXPECT_EQ(at(open, 17, 17), -1.0);
    EXPECT_EQ(at(open, 0, 16), 0.0);
    EXPECT_EQ(at(open, 9, 8), W[131]);
}

// Without the two Booleans the load rows carry the plain ZIP derivatives.
TEST_F(BusJacobian, LoadRowsReduceToThePlainLoadWithoutTheBooleans) {
    Point p = makePoint(13);
    const std::vector<double> J = analyticJacobian(p);
    const double* W = p.W.data();
    const double v = W[201];
    const double slopeP = W[213] + 2.0 * W[215] * v;  // W[218] == 1 without the Booleans
    EXPECT_NEAR(J[9 + kSize * 10], W[132] + slopeP * W[130] / v, 1e-14);
    const double slopeQ = W[214] + 2.0 * W[216] * v;
    EXPECT_NEAR(J[10 + kSize * 11], W[132] + slopeQ * W[131] / v, 1e-14);
}

// With the lines open the residual of every line equation is the line's current (some negated),
// while the transformer (2, 3) and the load (9, 10) keep their one form.
TEST_F(BusJacobian, OpenLinesTurnLineResidualsIntoTheirCurrents) {
    struct {
        int k;
        int w;
        double sign;
    } const lineRows[] = {{0, 113, 1.0},  {1, 46, 1.0},  {4, 60, 1.0},  {5, 44, 1.0},  {6, 128, 1.0},
                          {7, 133, 1.0},  {8, 132, 1.0}, {11, 129, 1.0}, {12, 87, 1.0}, {13, 64, 1.0},
                          {14, 91, 1.0},  {15, 91, -1.0}, {16, 90, 1.0}, {17, 90, -1.0}, {18, 86, 1.0},
                          {19, 63, 1.0},  {20, 59, 1.0}, {21, 43, 1.0}, {22, 45, 1.0},  {23, 112, 1.0}};
    Point p = makePoint(17);
    const std::vector<double> closed = residualsAt(p);
    p.linesOpen = 1.0;
    const std::vector<double> open = residualsAt(p);
    std::vector<bool> lineRow(kSize, false);
    for (const auto& row : lineRows) {
        lineRow[row.k] = true;
        EXPECT_EQ(open[row.k], row.sign * p.W[row.w]) << "residual " << row.k;
        EXPECT_NE(open[row.k], closed[row.k]) << "residual " << row.k;
    }
    for (int k = 0; k < kSize; ++k) {
        if (!lineRow[k]) {
            EXPECT_EQ(open[k], closed[k]) << "residual " << k << " has one form";
        }
    }
}

struct ZeroVoltageCase {
    const char* name;
    double belowHalf;
    const char* report;
};

// A zero load voltage stops the partial values with the model's report: the division of the
// voltage derivative, or earlier the power of the load characteristic below 0.5.
TEST_F(BusJacobian, ZeroLoadVoltageStopsThePartialValues) {
    const ZeroVoltageCase cases[] = {
        {"division", 0.0, "(1.0) / (sqrt(line_5.n.vr^2+line_5.n.vi^2)) = (1) / (0)"},
        {"power", 1.0, "(variableLoad.v) ^ (variableLoad.b2-2.0)"},
    };
    for (const ZeroVoltageCase& c : cases) {
        bus.unit.host.clear();
        Point p = makePoint(5);
        residualsAt(p);
        p.W[201] = 0.0;
        p.discrete[1] = c.belowHalf;
        double* partials = p.work.data() + kPartials;
        for (int k = 0; k < kPartialCount; ++k) partials[k] = -7.0;
        EXPECT_TRUE(raises([&p] { jacobianPartials(p.network()); })) << c.name;
        EXPECT_TRUE(bus.loggedContaining(c.report)) << c.name;
        EXPECT_EQ(partials[79], -7.0) << c.name << ": P79 is not reached";
        EXPECT_EQ(partials[73], p.work[kLoadCurrentRe]) << c.name << ": P73 was computed before";
    }
}

}  // namespace
