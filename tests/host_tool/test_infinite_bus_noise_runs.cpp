// The infinite-bus library with noise run end to end by the command-line host over 0..60 s with
// its default parameters (fixed seeds): the sample events every 0.02 s, the time event of the
// load step at 30 s and the state event of its end at 50 s, the outputs around them, and model
// exchange against co-simulation.
#include <gtest/gtest.h>
#include <math.h>

#include <set>
#include <string>
#include <vector>

#include "host_runner.h"

namespace {
// Outputs (speed, electrical power), the load voltage W[221], the injected power W[203] and the
// normal noise sample W[199].
constexpr const char* kColumns = "0x14000000,0x14000001,0x360000dd,0x360000cb,0x360000c7";
enum Column { kTime, kSpeed, kPower, kLoadVoltage, kInjected, kNoise };

std::vector<std::string> noiseRun(const char* mode, const char* step, std::vector<std::string> extra = {}) {
    std::vector<std::string> command = {FMU_HOST_PATH, NOISE_MODEL_PATH, "--guid", NOISE_MODEL_GUID,
                                        "--mode", mode, "--stop", "60", "--step", step, "--states", "10",
                                        "--indicators", "6", "--tolerance", "1e-8",
                                        // Pmech at the machine's power; fixed global and local seeds.
                                        "--set", "0x05000000=0.75", "--set", "0x01000003=0", "--set", "0x01000042=0",
                                        "--columns", kColumns};
    command.insert(command.end(), extra.begin(), extra.end());
    return command;
}

// The row of the last sample at or before time t.
const std::vector<double>& rowAt(const Csv& csv, double t) {
    size_t best = 0;
    for (size_t k = 0; k < csv.rows.size(); ++k)
        if (csv.rows[k][0] <= t + 1e-12) best = k;
    return csv.rows[best];
}

// The two rows of an event at time t (within 1e-6): the values before and after it.
struct EventRows {
    const std::vector<double>* before = nullptr;
    const std::vector<double>* after = nullptr;
};
EventRows eventAt(const Csv& csv, double t) {
    EventRows rows;
    for (size_t k : eventRows(csv)) {
        if (fabs(csv.rows[k][0] - t) < 1e-6) {
            rows.before = &csv.rows[k - 1];
            rows.after = &csv.rows[k];
        }
    }
    return rows;
}

// The two runs, made once by the first test that needs them (the host's temporary files are
// named after the running test).
struct Runs {
    bool ok = false;
    std::string failure;
    Csv me;
    Csv cs;
};

const Runs& runs() {
    static const Runs result = [] {
        Runs r;
        HostRun me = run(noiseRun("me", "0.01"));
        HostRun cs = run(noiseRun("cs", "0.02"));
        if (me.exitCode != 0 || cs.exitCode != 0) {
            r.failure = me.err + cs.err;
        } else if (!parseCsv(me.out, &r.me) || !parseCsv(cs.out, &r.cs) || r.me.rows.empty() || r.cs.rows.empty()) {
            r.failure = "unreadable output";
        } else {
            r.ok = true;
        }
        return r;
    }();
    return result;
}

class NoiseRuns : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runs().ok) << runs().failure; }
    static const Csv& meCsv() { return runs().me; }
    static const Csv& csCsv() { return runs().cs; }
};

TEST_F(NoiseRuns, ModelExchangeHasEventsAtTheSampleInstantsTheLoadStepAndItsEnd) {
    const Csv& csv = meCsv();
    ASSERT_FALSE(csv.rows.empty());
    std::set<long long> sampleEvents;
    std::vector<double> otherEvents;
    for (size_t k : eventRows(csv)) {
        const double t = csv.rows[k][0];
        const long long n = llround(t / 0.02);
        if (fabs(t - n * 0.02) < 1e-12) {
            sampleEvents.insert(n);
        } else {
            otherEvents.push_back(t);
        }
    }
    // Every sample instant 0.02 k in (0, 60] is an event.
    for (long long n = 1; n <= 3000; ++n) EXPECT_EQ(sampleEvents.count(n), 1u) << "sample " << n;
    EXPECT_EQ(sampleEvents.size(), 3000u);
    // The one other event is the end of the load step, the crossing of time <= 50, located just
    // past 50 s by the relation's hysteresis.
    ASSERT_EQ(otherEvents.size(), 1u);
    EXPECT_GT(otherEvents[0], 50.0);
    EXPECT_LT(otherEvents[0], 50.0 + 1e-6);

    // The load step at 30 s (a time event, at a sample instant too): the load voltage drops and the
    // power rises in the event itself; the state does not jump.
    const EventRows at30 = eventAt(csv, 30.0);
    ASSERT_NE(at30.after, nullptr);
    EXPECT_LT((*at30.after)[kLoadVoltage], (*at30.before)[kLoadVoltage] - 3e-3);
    EXPECT_GT((*at30.after)[kPower], (*at30.before)[kPower] + 0.02);
    EXPECT_EQ((*at30.after)[kSpeed], (*at30.before)[kSpeed]);
    // Its end: the voltage comes back and the power falls.
    const EventRows at50 = eventAt(csv, otherEvents[0]);
    ASSERT_NE(at50.after, nullptr);
    EXPECT_GT((*at50.after)[kLoadVoltage], (*at50.before)[kLoadVoltage] + 3e-3);
    EXPECT_LT((*at50.after)[kPower], (*at50.before)[kPower] - 0.02);
    EXPECT_EQ((*at50.after)[kSpeed], (*at50.before)[kSpeed]);
}

TEST_F(NoiseRuns, OutputsStayAtTheOperatingPointUntilTheLoadStep) {
    const Csv& csv = meCsv();
    for (double t : {0.0, 5.0, 15.0, 29.9}) {
        const std::vector<double>& row = rowAt(csv, t);
        // Noise (deviation 0.0005) and a slow sine of amplitude 0.05 move the load a little.
        EXPECT_NEAR(row[kSpeed], 0.0, 1e-4) << t;
        EXPECT_NEAR(row[kPower], 0.75, 0.01) << t;
        EXPECT_NEAR(row[kLoadVoltage], 0.9857, 1e-3) << t;
    }
    // The noise part changes from sample to sample; the injected power is noise plus sine.
    EXPECT_NE(rowAt(csv, 1.0)[kNoise], rowAt(csv, 1.02)[kNoise]);
    const double t = 12.01;
    EXPECT_NEAR(rowAt(csv, t)[kInjected],
                rowAt(csv, t)[kNoise] + 0.05 * sin(6.283185307179586 * 0.02 * rowAt(csv, t)[kTime]), 1e-12);
    // After the load step the machine swings back to a new operating point.
    EXPECT_NEAR(rowAt(csv, 45.0)[kSpeed], 0.0, 1e-4);
    EXPECT_NEAR(rowAt(csv, 60.0)[kPower], 0.75, 0.01);
}

TEST_F(NoiseRuns, CoSimulationAgreesWithModelExchange) {
    const Csv& me = meCsv();
    const Csv& cs = csCsv();
    ASSERT_FALSE(cs.rows.empty());
    EXPECT_NEAR(cs.rows.back()[kTime], 60.0, 1e-9);
    for (double t : {0.0, 1.0, 10.0, 29.98, 30.02, 30.5, 35.0, 50.02, 50.5, 60.0}) {
        const std::vector<double>& a = rowAt(me, t);
        const std::vector<double>& b = rowAt(cs, t);
        ASSERT_NEAR(a[kTime], b[kTime], 1e-9);
        EXPECT_NEAR(a[kSpeed], b[kSpeed], 1e-6) << t;
        EXPECT_NEAR(a[kPower], b[kPower], 1e-4) << t;
        EXPECT_NEAR(a[kLoadVoltage], b[kLoadVoltage], 1e-5) << t;
        // Both runs draw the same noise at the same instants.
        EXPECT_EQ(a[kNoise], b[kNoise]) << t;
    }
}

TEST_F(NoiseRuns, RunsRepeatWithFixedSeeds) {
    HostRun again = run(noiseRun("cs", "0.02", {"--stop", "5"}));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(again.out, &csv));
    for (double t : {0.02, 1.0, 4.0, 5.0}) EXPECT_EQ(rowAt(csv, t), rowAt(csCsv(), t)) << t;
}
}  // namespace

namespace {
// A load step of 5 (instead of 0.2) pulls the load voltage below 0.7 at the step and below 0.5
// a second later: the load's characteristic switches in the event of the step (the mixed loop)
// and again at the state event where the voltage crosses 0.5.
TEST(NoiseLoadSwitch, LowVoltageSwitchesTheLoadCharacteristic) {
    // Columns: load voltage W[221], the two characteristic factors W[237], W[238].
    HostRun r = run({FMU_HOST_PATH, NOISE_MODEL_PATH, "--guid", NOISE_MODEL_GUID, "--mode", "me", "--stop", "32",
                     "--step", "0.01", "--states", "10", "--indicators", "6", "--set", "0x05000000=0.75", "--set",
                     "0x01000002=0", "--set", "0x01000059=5", "--columns", "0x360000dd,0x360000ed,0x360000ee"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(r.out, &csv));
    const EventRows step = eventAt(csv, 30.0);
    ASSERT_NE(step.after, nullptr);
    EXPECT_GT((*step.before)[1], 0.7);
    EXPECT_EQ((*step.before)[2], 1.0);
    const double v = (*step.after)[1];
    EXPECT_LT(v, 0.7);
    EXPECT_GT(v, 0.5);
    // The constant-power factor follows its cosine-sine characteristic at the new voltage.
    EXPECT_NEAR((*step.after)[2], 0.4881 - 0.4999 * cos(v * 3.964) + 0.1389 * sin(v * 3.964), 1e-12);
    EXPECT_EQ((*step.after)[3], 1.0);

    // The crossing of 0.5: one event off the sample grid, the constant-current factor switches.
    std::vector<size_t> crossings;
    for (size_t k : eventRows(csv)) {
        const double t = csv.rows[k][0];
        if (fabs(t / 0.02 - llround(t / 0.02)) > 1e-6) crossings.push_back(k);
    }
    ASSERT_EQ(crossings.size(), 1u);
    const std::vector<double>& before = csv.rows[crossings[0] - 1];
    const std::vector<double>& after = csv.rows[crossings[0]];
    EXPECT_GT(after[0], 30.0);
    EXPECT_NEAR(before[1], 0.5, 1e-3);
    EXPECT_EQ(before[3], 1.0);
    EXPECT_NE(after[3], 1.0);
    EXPECT_LT(after[1], 0.5 + 1e-3);
}
}  // namespace
