// The standalone-run reports: the end report's event warnings and counters, and the stopwatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_globals.h"
#include "standalone_reports.h"

namespace {

// A function-local static lets the plain callback record, which gets no context pointer, collect
// the texts across a whole test.
std::vector<std::string>& lines() {
    static std::vector<std::string> recorded;
    return recorded;
}

// Only the text is kept; the level and the last argument are ignored.
void record(int, const char* text, const char*) { lines().push_back(text); }

class StandaloneReports : public ::testing::Test {
protected:
    // The whole run state and the current callback are saved so each test may change both and
    // TearDown can put them back.
    void SetUp() override {
        saved = *standaloneRun();
        previous = runtimeGlobals()->messageCallback;
        runtimeGlobals()->messageCallback = &record;
        lines().clear();
    }
    void TearDown() override {
        runtimeGlobals()->messageCallback = previous;
        *standaloneRun() = saved;
    }
    bool printed(const std::string& start) const {
        for (const std::string& line : lines())
            if (line.rfind(start, 0) == 0) return true;
        return false;
    }
    StandaloneRun saved{};
    RuntimeMessageCallback previous = nullptr;
};

// The three cases bound the warning: 11 state events in 100 steps warn, while 10 in 100 and 20 in
// 20 do not. Besides printing, kind 1 sets success to 1 and copies steps into resultSteps.
TEST_F(StandaloneReports, EndReportWarnsAboutManyStateEvents) {
    struct Case {
        int steps, stateEvents;
        bool warns;
    };
    const Case cases[] = {{100, 11, true}, {100, 10, false}, {20, 20, false}};
    for (const Case& c : cases) {
        lines().clear();
        StandaloneRun* run = standaloneRun();
        run->steps = c.steps;
        run->stateEvents = c.stateEvents;
        run->currentTime = 2.5;
        const int kind = 1;
        integrationReport(&kind);
        EXPECT_EQ(printed("  WARNING: You have many state events. It might be due to chattering.\n  Enable logging of "
                          "event in Simulation/Setup/Debug/Events during simulation\n"),
                  c.warns)
            << c.steps << " " << c.stateEvents;
        EXPECT_TRUE(printed("Integration terminated successfully at T = 2.5\n"));
        EXPECT_TRUE(printed("   Number of state    events     : " + std::to_string(c.stateEvents) + "\n"));
        EXPECT_EQ(run->success, 1);
        EXPECT_EQ(run->resultSteps, c.steps);
    }
}

// Kind 0 prints the start report. The method name and description are stored padded to 8 and 132
// characters, yet the start line shows them without the padding. The memory key appears in the
// shared-memory line.
TEST_F(StandaloneReports, StartReportAndStopwatch) {
    StandaloneRun* run = standaloneRun();
    snprintf(run->methodName, sizeof(run->methodName), "%-8s", "Dassl");
    snprintf(run->methodDescription, sizeof(run->methodDescription), "%-132s", "Variable order");
    run->startTime = 0.5;
    run->gridMode = 5;
    run->sharedMode = 2;
    run->memoryKey = 77;
    const int kind = 0;
    integrationReport(&kind);
    EXPECT_TRUE(printed("\nIntegration started at T = 0.5 using integration method Dassl\n(Variable order)\n"));
    EXPECT_TRUE(printed("   Process communication takes place via shared memory (memkey = 77)\n"));
    double stored = -1;
    // Mode 0 stores a start value and returns 0; mode 1 returns the seconds since then; with no
    // place to store it, mode 1 returns 0.
    EXPECT_EQ(elapsedSeconds(0, &stored), 0.0);
    EXPECT_GE(stored, 0.0);
    EXPECT_GE(elapsedSeconds(1, &stored), 0.0);
    EXPECT_EQ(elapsedSeconds(1, nullptr), 0.0);
}

}  // namespace
