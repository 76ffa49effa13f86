// The infinite-bus library without noise run end to end by the command-line host over 0..60 s with
// its default parameters and Pmech at the machine's operating power: the time event of the load
// step at 30 s and the state event of its end ("time <= 50"), the outputs around them, model
// exchange against co-simulation, and the 32-bit library in the 32-bit host under qemu-i386
// against the 64-bit library.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "host_runner.h"

namespace {
// Outputs (speed, electrical power) and the load voltage W[201].
constexpr const char* kColumns = "0x14000000,0x14000001,0x360000c9";
enum Column { kTime, kSpeed, kPower, kLoadVoltage, kColumnCount };

std::vector<std::string> busRun(const char* host, const char* library, const char* mode, const char* step) {
    return {host,     library, "--guid", BUS_MODEL_GUID, "--mode", mode, "--stop", "60", "--step", step,
            "--states", "8", "--indicators", "8", "--tolerance", "1e-8", "--set", "0x05000000=0.75",
            "--columns", kColumns};
}

struct Runs {
    bool ok = false;
    std::string failure;
    Csv me;
    Csv cs;
};

::testing::AssertionResult runInto(const std::vector<std::string>& command, Csv* csv) {
    const HostRun result = run(command);
    if (result.exitCode != 0) return ::testing::AssertionFailure() << "exit " << result.exitCode << ": " << result.err;
    const ::testing::AssertionResult parsed = parseCsv(result.out, csv);
    if (!parsed) return parsed;
    if (csv->rows.empty()) return ::testing::AssertionFailure() << "no rows";
    return ::testing::AssertionSuccess();
}

// The two 64-bit runs, made once by the first test that needs them.
const Runs& runs() {
    static const Runs result = [] {
        Runs r;
        ::testing::AssertionResult me = runInto(busRun(FMU_HOST_PATH, BUS_MODEL_PATH, "me", "0.02"), &r.me);
        ::testing::AssertionResult cs = runInto(busRun(FMU_HOST_PATH, BUS_MODEL_PATH, "cs", "0.05"), &r.cs);
        r.ok = me && cs;
        if (!r.ok) r.failure = std::string(me.message()) + cs.message();
        return r;
    }();
    return result;
}

// The last row at or before time t.
const std::vector<double>& rowAt(const Csv& csv, double t) {
    size_t best = 0;
    for (size_t k = 0; k < csv.rows.size(); ++k)
        if (csv.rows[k][kTime] <= t + 1e-12) best = k;
    return csv.rows[best];
}

double columnScale(const Csv& csv, int column) {
    double scale = 0.0;
    for (const std::vector<double>& row : csv.rows) scale = fmax(scale, fabs(row[column]));
    return scale;
}

class BusModelRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runs().ok) << runs().failure; }
    static const Csv& me() { return runs().me; }
    static const Csv& cs() { return runs().cs; }
};

TEST_F(BusModelRun, LoadStepIsATimeEventAndItsEndAStateEvent) {
    const Csv& csv = me();
    const std::vector<size_t> events = eventRows(csv);
    ASSERT_EQ(events.size(), 2u);
    const std::vector<double>& before30 = csv.rows[events[0] - 1];
    const std::vector<double>& after30 = csv.rows[events[0]];
    EXPECT_EQ(after30[kTime], 30.0);
    // The load grows: its voltage drops and the machine's power rises at once; the speed, a
    // state, does not jump.
    EXPECT_LT(after30[kLoadVoltage], before30[kLoadVoltage] - 3e-3);
    EXPECT_GT(after30[kPower], before30[kPower] + 0.02);
    EXPECT_EQ(after30[kSpeed], before30[kSpeed]);
    // "time <= 50" turns false just past 50 s (the relation's hysteresis); the load comes back.
    const std::vector<double>& before50 = csv.rows[events[1] - 1];
    const std::vector<double>& after50 = csv.rows[events[1]];
    EXPECT_GT(after50[kTime], 50.0);
    EXPECT_LT(after50[kTime], 50.0 + 1e-6);
    EXPECT_GT(after50[kLoadVoltage], before50[kLoadVoltage] + 3e-3);
    EXPECT_LT(after50[kPower], before50[kPower] - 0.02);
    EXPECT_EQ(after50[kSpeed], before50[kSpeed]);
}

TEST_F(BusModelRun, MachineHoldsItsOperatingPointAndSwingsBackAfterEachStep) {
    const Csv& csv = me();
    for (double t : {0.0, 10.0, 29.98}) {
        const std::vector<double>& row = rowAt(csv, t);
        EXPECT_NEAR(row[kSpeed], 0.0, 1e-7) << t;
        EXPECT_NEAR(row[kPower], 0.75, 1e-4) << t;
        EXPECT_NEAR(row[kLoadVoltage], 0.98566, 1e-4) << t;
    }
    // The heavier load slows the machine for a while; it settles back to Pmech with the load bus
    // lower, then returns to the first operating point.
    EXPECT_LT(rowAt(csv, 30.1)[kSpeed], -1e-4);
    for (double t : {45.0, 49.98, 59.98}) EXPECT_NEAR(rowAt(csv, t)[kPower], 0.75, 1e-4) << t;
    EXPECT_NEAR(rowAt(csv, 45.0)[kLoadVoltage], 0.98128, 1e-4);
    EXPECT_NEAR(rowAt(csv, 59.98)[kLoadVoltage], 0.98566, 1e-4);
    for (const std::vector<double>& row : csv.rows) {
        ASSERT_LT(fabs(row[kSpeed]), 1e-3) << row[kTime];
        ASSERT_TRUE(row[kPower] > 0.7 && row[kPower] < 0.8) << row[kTime];
    }
}

TEST_F(BusModelRun, CoSimulationAgreesWithModelExchange) {
    ASSERT_NEAR(cs().rows.back()[kTime], 60.0, 1e-9);
    // At every co-simulation point that is not an event instant.
    int compared = 0;
    for (const std::vector<double>& row : cs().rows) {
        const double t = row[kTime];
        if (fabs(t - 30.0) < 1e-9 || fabs(t - 50.0) < 1e-9) continue;
        const std::vector<double>& ref = rowAt(me(), t);
        if (fabs(ref[kTime] - t) > 1e-9) continue;
        EXPECT_NEAR(row[kSpeed], ref[kSpeed], 1e-6) << t;
        EXPECT_NEAR(row[kPower], ref[kPower], 1e-5) << t;
        EXPECT_NEAR(row[kLoadVoltage], ref[kLoadVoltage], 1e-5) << t;
        ++compared;
    }
    EXPECT_GT(compared, 500);
}

TEST_F(BusModelRun, ThirtyTwoBitLibraryGivesTheSameResults) {
#if defined(FMU_HOST32_PATH) && defined(BUS_MODEL32_PATH)
    Csv csv32;
    ASSERT_TRUE(runInto({"qemu-i386", "-L", "/", FMU_HOST32_PATH, BUS_MODEL32_PATH, "--guid", BUS_MODEL_GUID,
                         "--mode", "me", "--stop", "60", "--step", "0.02", "--states", "8", "--indicators", "8",
                         "--tolerance", "1e-8", "--set", "0x05000000=0.75", "--columns", kColumns},
                        &csv32));
    const Csv& csv64 = me();
    ASSERT_EQ(csv32.rows.size(), csv64.rows.size());
    for (int column = kSpeed; column < kColumnCount; ++column) {
        const double scale = columnScale(csv64, column);
        for (size_t k = 0; k < csv64.rows.size(); ++k) {
            ASSERT_EQ(csv32.rows[k][kTime], csv64.rows[k][kTime]) << k;
            ASSERT_NEAR(csv32.rows[k][column], csv64.rows[k][column], 1e-9 * scale)
                << "column " << column << " at " << csv64.rows[k][kTime];
        }
    }
#else
    GTEST_SKIP() << "no 32-bit build";
#endif
}
}  // namespace
