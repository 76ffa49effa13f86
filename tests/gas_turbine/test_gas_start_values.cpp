// The gas-turbine model's default values: the parameter table (spot values at the edges of every
// block, so a shifted row shows), the states and inputs, and the partial calls with null arrays.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "model_contract.h"

namespace {
// The parameter count. The default arrays in this file hold one slot more than this, so a write
// past the last parameter can be seen.
constexpr int kParameters = model_config::kParameters;
// A value that none of the checked defaults has. An entry still holding it after the call was not
// written.
constexpr double kSentinel = -12345.0;

// Fills only the state, parameter and input arrays, any of which may be null. Every other
// argument, including the result writer, is passed as null or zero. WriterCallLeavesTheArrays
// shows that a non-null writer turns the call into a declare step that leaves the arrays alone.
void defaults(double* X, double* DP, double* U) {
    defaultStartValues(X, DP, U, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

// The vector is sized kParameters + 1 and filled with the sentinel. ParameterDefaults can then
// check that index kParameters is still untouched after the defaults are written.
std::vector<double> parameterDefaults() {
    std::vector<double> DP(kParameters + 1, kSentinel);
    defaults(nullptr, DP.data(), nullptr);
    return DP;
}

// The name is only printed when a check fails. The checks rest on the index and the value.
struct ParameterValue {
    int index;
    double value;
    const char* name;
};

// First and last entries of each block and the named scalars around them.
constexpr ParameterValue kParameterValues[] = {
    {0, 10.0, "tM2EPConverter.S_b"},
    {1, 50.0, "SysData.fn"},
    {2, 2.0, "not read"},
    {3, 0.0, "compressor Eta corner"},
    {4, 95.0, "compressor Eta first speed"},
    {8, 0.825, "compressor Eta (1, 95)"},
    {26, 0.765, "compressor Eta last"},
    {27, 0.0, "compressor Phic corner"},
    {32, 0.0383, "compressor Phic (1, 95)"},
    {50, 0.0493, "compressor Phic last"},
    {51, 0.0, "compressor PressRatio corner"},
    {56, 22.6, "compressor PressRatio (1, 95)"},
    {74, 24.2, "compressor PressRatio last"},
    {75, 1.0, "turbine Phic corner"},
    {79, 2.36, "turbine Phic first pressure ratio"},
    {94, 0.00468, "turbine Phic last"},
    {95, 1.0, "turbine Eta corner"},
    {100, 0.89, "turbine Eta (2.36, 90)"},
    {114, 0.9, "turbine Eta last"},
    {115, 34300.0, "gtDyns.AirSource.p0"},
    {116, 244.4, "gtDyns.AirSource.T"},
    {121, 152000.0, "gtDyns.FlueGasesSink.p0"},
    {122, 800.0, "gtDyns.FlueGasesSink.T"},
    {128, 0.98, "compressor eta_mech"},
    {130, 830000.0, "compressor pout start"},
    {132, 600.4, "not read"},
    {140, 0.98, "turbine eta_mech"},
    {141, 785000.0, "turbine inlet p start"},
    {143, 1370.0, "turbine gas_in.T start"},
    {152, 300.0, "chamber Tm start"},
    {154, 1370.0, "chamber T start"},
    {160, 0.0, "quadratic law of the first pressure drop"},
    {163, 0.01, "PressDrop1.wnf"},
    {164, 1.0, "PressDrop1.Kfc"},
    {166, 1370.0, "PressDrop1 gas T start"},
    {175, 0.01, "PressDrop2.wnf"},
    {178, 600.0, "PressDrop2 gas T start"},
    {183, 244.4, "compressor Tdes_in"},
    {184, 1400.0, "turbine Tdes_in"},
    {185, 157.08, "Ndesign"},
    {186, 0.05, "chamber V"},
    {188, 41600000.0, "fuel energy"},
    {189, 100.0, "PressDrop2.wnom"},
    {190, 102.0, "PressDrop1.wnom"},
    {191, 19000.0, "PressDrop2.dpnom"},
    {192, 26000.0, "PressDrop1.dpnom"},
    {193, 4.7, "PressDrop2.rhonom"},
    {194, 2.0, "PressDrop1.rhonom"},
    {196, 4.0, "gasFlowActuator.T"},
    {197, 500.0, "gasFlowActuator.y start"},
    {200, 56800000.0, "powerSensor1.y start"},
    {201, 811000.0, "chamber p start"},
    {202, 300.0, "gtDyns.FuelSource.T"},
    {206, 2.02, "not read"},
    {207, 0.15, "valve table first position"},
    {208, 1.84968, "valve table first flow"},
    {215, 0.816667, "valve table last position"},
    {216, 2.55802, "valve table last flow"},
    {217, 1.0, "not read"},
    {218, 2.0, "tM2EPConverter.Np"},
};

// The comparison is exact because each default is a stored constant, not a computed one.
TEST(GasStartValues, ParameterDefaults) {
    const std::vector<double> DP = parameterDefaults();
    for (const ParameterValue& p : kParameterValues) EXPECT_EQ(DP[p.index], p.value) << p.index << " " << p.name;
    // Exactly 219 values: the word after the array is untouched.
    EXPECT_EQ(DP[kParameters], kSentinel);
}

// Every composition of the parameter set sums to 1 (a value slipped into a neighbouring block
// breaks the sum).
TEST(GasStartValues, CompositionsSumToOne) {
    const std::vector<double> DP = parameterDefaults();
    struct Block {
        int first;
        int count;
    };
    // Each block is a first index and a count. For example, {117, 4} sums DP[117] to DP[120], and
    // {203, 3} sums DP[203] to DP[205].
    const Block blocks[] = {{117, 4}, {123, 5}, {133, 4}, {145, 5}, {155, 5}, {167, 5}, {179, 4}, {203, 3}};
    for (const Block& block : blocks) {
        double sum = 0.0;
        for (int k = 0; k < block.count; ++k) sum += DP[block.first + k];
        EXPECT_NEAR(sum, 1.0, 1e-12) << "composition at " << block.first;
    }
}

// The map abscissae rise along the first row and the first column, as the table objects require.
TEST(GasStartValues, MapAbscissaeRise) {
    const std::vector<double> DP = parameterDefaults();
    struct Map {
        int first;
        int rows;
        int columns;
    };
    // Each map is stored row by row in rows * columns slots starting at first. For example, {3, 6,
    // 4} has its column abscissae at DP[4] to DP[6] and its row abscissae at DP[7], DP[11], ...,
    // DP[23].
    const Map maps[] = {{3, 6, 4}, {27, 6, 4}, {51, 6, 4}, {75, 5, 4}, {95, 5, 4}, {207, 5, 2}};
    for (const Map& map : maps) {
        // A two-column table has no corner. Its first column runs from row 0, so only the rows are
        // compared. For {207, 5, 2}, that compares DP[207], DP[209], ..., DP[215].
        const bool twoDimensional = map.columns > 2;
        for (int c = 2; twoDimensional && c < map.columns; ++c) {
            EXPECT_GT(DP[map.first + c], DP[map.first + c - 1]) << "map at " << map.first << " column " << c;
        }
        // In a two-dimensional map, row 0 is the corner and the column abscissae, so rows start at
        // 2. Starting at 1 would compare the first row abscissa with the corner.
        for (int r = twoDimensional ? 2 : 1; r < map.rows; ++r) {
            EXPECT_GT(DP[map.first + r * map.columns], DP[map.first + (r - 1) * map.columns])
                << "map at " << map.first << " row " << r;
        }
    }
}

TEST(GasStartValues, StatesAndInputs) {
    // One extra slot each, kept at the sentinel, shows that the defaults stop at kStates and
    // kInputs.
    double X[model_config::kStates + 1];
    double U[model_config::kInputs + 1];
    for (double& x : X) x = kSentinel;
    for (double& u : U) u = kSentinel;
    defaults(X, nullptr, U);
    for (int i = 0; i < model_config::kStates; ++i) EXPECT_EQ(X[i], i == 1 ? 500.0 : 0.0) << "X[" << i << "]";
    EXPECT_EQ(U[0], 0.0);
    EXPECT_EQ(U[1], 0.0);
    EXPECT_EQ(X[model_config::kStates], kSentinel);
    EXPECT_EQ(U[model_config::kInputs], kSentinel);
}

// Each array is optional on its own.
TEST(GasStartValues, NullArraysAreSkipped) {
    struct Case {
        bool x, p, u;
    };
    const Case cases[] = {{true, false, false}, {false, true, false}, {false, false, true}, {false, false, false}};
    for (const Case& c : cases) {
        // These arrays have no extra slot. Each case checks one entry per array, and that entry's
        // default differs from the sentinel, so a skipped array keeps kSentinel there.
        std::vector<double> X(model_config::kStates, kSentinel), DP(kParameters, kSentinel),
            U(model_config::kInputs, kSentinel);
        defaults(c.x ? X.data() : nullptr, c.p ? DP.data() : nullptr, c.u ? U.data() : nullptr);
        EXPECT_EQ(X[1], c.x ? 500.0 : kSentinel);
        EXPECT_EQ(DP[1], c.p ? 50.0 : kSentinel);
        EXPECT_EQ(U[0], c.u ? 0.0 : kSentinel);
    }
}
// The result writer's declare step: no variable declared, the sample arrays unchanged.
TEST(GasStartValues, WriterCallLeavesTheArrays) {
    std::vector<double> X(model_config::kStates, kSentinel), DP(kParameters, kSentinel);
    // A zeroed, 8-byte-aligned buffer supplies a non-null ResultGeneration pointer. The test
    // expects that, with it, X and DP keep the sentinel.
    alignas(8) unsigned char writer[64] = {};
    defaultStartValues(X.data(), DP.data(), nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0,
                       reinterpret_cast<ResultGeneration*>(writer));
    EXPECT_EQ(X[1], kSentinel);
    EXPECT_EQ(DP[1], kSentinel);
}
}  // namespace
