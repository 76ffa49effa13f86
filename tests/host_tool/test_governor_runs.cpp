// The governor library run end to end by the command-line host, as model exchange and as
// co-simulation, with an input step that drives the error beyond the limiter band.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "host_runner.h"

namespace {
// Output, the four states and the limited error W[3].
constexpr const char* kColumns = "0x14000000,0x02000000,0x02000001,0x02000002,0x02000003,0x36000003";

std::vector<std::string> governorRun(const char* mode, const char* step) {
    return {FMU_HOST_PATH, GOVERNOR_PATH, "--guid",       GOVERNOR_GUID, "--mode",    mode,
            "--stop",      "20",          "--step",       step,          "--states",  "4",
            "--indicators", "20",         "--tolerance",  "1e-8",        "--set",     "0x05000001=0.5",
            "--at",        "2:0x05000000=0.1", "--columns", kColumns};
}

// The row of the last sample at or before time t.
const std::vector<double>& rowAt(const Csv& csv, double t) {
    size_t best = 0;
    for (size_t k = 0; k < csv.rows.size(); ++k)
        if (csv.rows[k][0] <= t + 1e-12) best = k;
    return csv.rows[best];
}

TEST(GovernorRuns, ModelExchangeAndCoSimulationAgree) {
    HostRun me = run(governorRun("me", "0.01"));
    ASSERT_EQ(me.exitCode, 0) << me.err;
    HostRun cs = run(governorRun("cs", "0.1"));
    ASSERT_EQ(cs.exitCode, 0) << cs.err;
    Csv meCsv, csCsv;
    ASSERT_TRUE(parseCsv(me.out, &meCsv));
    ASSERT_TRUE(parseCsv(cs.out, &csCsv));
    ASSERT_FALSE(eventRows(meCsv).empty()) << "the input step is an event";

    const double level = 0.5 / 1.5 + 0.149458;
    EXPECT_NEAR(meCsv.rows.front()[2], level, 1e-12);
    EXPECT_NEAR(meCsv.rows.front()[1], level + 0.1, 1e-12);
    // After the step the error is clamped at the limiter's lower bound and the output at its own.
    const std::vector<double>& late = rowAt(meCsv, 10.0);
    EXPECT_EQ(late[6], -0.05);
    EXPECT_EQ(late[1], 0.1);
    // The PID integral falls at 5 x 0.05 per second from the step on.
    EXPECT_NEAR(rowAt(meCsv, 20.0)[2], level + 0.01 * 5 * 2 - 0.25 * 18, 1e-9);

    for (double t : {1.0, 2.5, 5.0, 12.3, 20.0}) {
        const std::vector<double>& a = rowAt(meCsv, t);
        const std::vector<double>& b = rowAt(csCsv, t);
        ASSERT_NEAR(a[0], b[0], 1e-9);
        for (size_t column = 1; column < a.size(); ++column) EXPECT_NEAR(a[column], b[column], 1e-6) << t;
    }
}
}  // namespace

namespace {
// The error starts clamped at -0.05 (u0 = 0.1); a step to u0 = -0.1 at t = 2 clamps it at +0.05,
// so the PID integral rises at 0.25/s until the PID output reaches the limiter's uMax = 1: a
// state event found through the event indicators at t = 2 + (1 - 0.5 - x0(2)) / 0.25.
std::vector<std::string> limiterRun(const char* mode, const char* step) {
    return {FMU_HOST_PATH, GOVERNOR_PATH, "--guid",        GOVERNOR_GUID,    "--mode", mode, "--stop", "20",
            "--step",      step,          "--states",      "4",              "--indicators", "20", "--tolerance",
            "1e-8",        "--set",       "0x05000001=0.5", "--set",         "0x05000000=0.1", "--at",
            "2:0x05000000=-0.1", "--columns", kColumns};
}

TEST(GovernorRuns, OutputLimiterStateEventIsLocated) {
    HostRun me = run(limiterRun("me", "0.01"));
    ASSERT_EQ(me.exitCode, 0) << me.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(me.out, &csv));
    std::vector<size_t> events = eventRows(csv);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(csv.rows[events[0]][0], 2.0);
    const double level = 0.5 / 1.5 + 0.149458;
    const double x0AtStep = level - 0.25 * 2.0;
    EXPECT_NEAR(csv.rows[events[1]][0], 2.0 + (0.5 - x0AtStep) / 0.25, 1e-6);
    EXPECT_EQ(rowAt(csv, 10.0)[1], 1.0);

    HostRun cs = run(limiterRun("cs", "0.1"));
    ASSERT_EQ(cs.exitCode, 0) << cs.err;
    Csv csCsv;
    ASSERT_TRUE(parseCsv(cs.out, &csCsv));
    for (double t : {3.0, 4.0, 4.1, 10.0, 20.0}) {
        for (size_t column = 1; column < 4; ++column) {
            EXPECT_NEAR(rowAt(csv, t)[column], rowAt(csCsv, t)[column], 1e-6) << t;
        }
    }
}
}  // namespace
