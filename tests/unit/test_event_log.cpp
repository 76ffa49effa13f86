// The event log "eventlog.txt" (rows, closing lines, suppression, flush throttle, open
// failure), the nonlinear-system tag registry and the diagnostics tables and files.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "event_log.h"
#include "host_logging.h"
#include "instance_data.h"
#include "relations.h"
#include "runtime_globals.h"
#include "runtime_status.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
// Tests the runtime's event log file, the nonlinear-system tag table and its summary, block
// timers, dominating-component diagnostics, log-option commands, and the interrupt and
// fatal-signal handlers. The EventLog fixture runs each test in a fresh temporary folder with one
// instance bound both as the evaluating instance and on the thread, so runtimeIntInfo() is that
// instance's intInfo and word 1 holds the option bits the runtime checks. The message callback is
// replaced by recordOutput, so runtime output lands in outputLines(). TearDown resets the log,
// clock, tags, counters, names and services before leaving and deleting the folder, because all of
// these live in process-wide globals that the next test also uses. readFile and fixturePath let a
// written file be compared with a golden file stored beside the tests.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string fixturePath(const char* name) {
    std::string here = __FILE__;
    // The fixtures folder is found by cutting this source's path at "/unit/", which requires
    // __FILE__ to contain that segment.
    return here.substr(0, here.rfind("/unit/")) + "/fixtures/" + name;
}

// Lines the runtime's output channel received.
std::vector<std::string>& outputLines() {
    // Static, so that recordOutput, a plain function pointer with no context, can reach it.
    static std::vector<std::string> lines;
    return lines;
}
// A null text is recorded as an empty line.
void recordOutput(int, const char* text, const char*) { outputLines().push_back(text != nullptr ? text : ""); }

// Advanced by hand to drive the flush throttle once fakeClock is installed with setEventLogClock.
int64_t fakeSeconds = 0;
int64_t fakeClock() { return fakeSeconds; }

// A fresh working folder, a bound instance whose option word the runtime reads, and the
// runtime's output captured. Everything is put back afterwards.
class EventLog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        // The runtime reads this instance's intInfo; word 1 is cleared so that each test starts
        // with no options set.
        ASSERT_EQ(runtimeIntInfo(), unit.instance->intInfo);
        runtimeIntInfo()[1] = 0;
        ASSERT_NE(getcwd(previousFolder, sizeof(previousFolder)), nullptr);
        // mkdtemp replaces the XXXXXX in place, so pattern then names the created folder.
        char pattern[] = "/tmp/eventlogXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // eventlog.txt and the diagnostics file are written relative to the working folder, so
        // each test sees only its own files.
        ASSERT_EQ(chdir(folder.c_str()), 0);
        resetEventLog();
        savedCallback = runtimeGlobals()->messageCallback;
        runtimeGlobals()->messageCallback = recordOutput;
        outputLines().clear();
    }
    void TearDown() override {
        // The log file is closed before the folder that holds it is removed.
        resetEventLog();
        setEventLogClock(nullptr);
        runtimeGlobals()->messageCallback = savedCallback;
        clearTags();
        setDominanceCounters(nullptr, 0);
        setIterationVariableNames(0, 0, nullptr);
        setStandaloneRunServices(nullptr);
        EXPECT_EQ(chdir(previousFolder), 0);
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        // The instance is unbound last, after all runtime state that reads it has been reset.
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    static void clearTags() {
        NonlinearTagTable& table = runtimeGlobals()->nonlinearTags;
        // Every slot up to capacity is freed, including null ones, which free ignores; the table
        // is then zeroed so that the next registration starts empty.
        for (int k = 0; table.tags != nullptr && k < table.capacity; ++k) free(table.tags[k]);
        free(table.tags);
        table = NonlinearTagTable{};
    }

    UnitInstance unit;
    char previousFolder[4096] = {};
    std::string folder;
    RuntimeMessageCallback savedCallback = nullptr;
};

// Every row kind, every closing line, suppression and failure, written as a model run would.
TEST_F(EventLog, FileMatchesTheGoldenFileByteForByte) {
    // Option 0x2 turns the event log on for all the calls below.
    runtimeIntInfo()[1] = 0x2;
    int32_t state = 0;
    double h = 0.0;
    double candidate = 0.0;
    int32_t flag = 0;

    writeEventLog(-6, 0.0, 0, nullptr, 0);
    writeEventLog(-3, 0.0, 0, nullptr, 1);  // initialisation without rows: no closing line
    writeEventLog(1, 0.0, 0, nullptr, 0);
    // The relation call writes to the same log, so its row falls at this position in the golden
    // file.
    relationWithHysteresis("variableLoad.v < 0.7", "(variableLoad.v)-(0.7)", &state, &h, &candidate, 1e-10, -0.25, 0,
                           0x2, &flag, nullptr, 1, 0, 0, 1e-4, 0);
    writeEventLog(-1, 0.0, 1, nullptr, 0, 2.5);
    writeEventLog(-1, 0.0, 1, nullptr, -1, 0.1);
    writeEventLog(-1, 0.0, 1, "sample(0,0.1)\n", 1, 0.0);
    writeEventLog(-1, 0.0, 1, nullptr, 1, 0.0);  // no expression: no row
    writeEventLog(-1, 0.0, 1, nullptr, 7, 0.0);
    writeEventLog(-1, 0.0, 2, nullptr, 0, 0.0);
    writeEventLog(-2, 2.5, 3, nullptr, 0);
    writeEventLog(2, 0.0, 0, nullptr, 0);
    writeEventLog(-1, 0.0, 4, "governor.s7.y\n  > governor.s7.outMax", 2, 1.0 / 3.0);
    writeEventLog(-1, 0.0, 4, "z", 3, 0.0);
    writeEventLog(-1, 0.0, 4, "z", 4, 0.0);
    writeEventLog(-1, 0.0, 4, "z", 5, 0.0);
    writeEventLog(-1, 0.0, 4, "z", 0, 0.0);
    writeEventLog(-1, 0.0, 4, nullptr, 1, 0.0);  // no expression: no row
    writeEventLog(-1, 0.0, 8, "gasTurbine.T", 0, 0.0);
    writeEventLog(-5, 0.0, 0, nullptr, 0);
    writeEventLog(-2, 3.0000000000000004, 1, nullptr, 0);
    writeEventLog(-6, 0.0, 0, nullptr, 0);
    writeEventLog(-2, 4.0, 1, nullptr, 0);  // suppressed, no rows: nothing
    writeEventLog(-6, 0.0, 0, nullptr, 0);
    writeEventLog(1, 0.0, 0, nullptr, 0);
    writeEventLog(-1, 0.0, 2, nullptr, 0, 0.0);
    writeEventLog(-2, 5.0, 2, nullptr, 0);  // suppressed, but a row was written
    writeEventLog(-3, 0.0, 0, nullptr, 0);  // not suppressed: written without rows
    writeEventLog(-1, 0.0, 1, nullptr, 0, 1e100);
    writeEventLog(-3, 0.0, 0, nullptr, 0);
    writeEventLog(-1, 0.0, 2, nullptr, 0, 0.0);
    writeEventLog(-3, 0.0, 0, nullptr, 1);
    writeEventLog(-4, 10.0, 0, nullptr, 0);
    resetEventLog();  // closes the file

    const std::string golden = readFile(fixturePath("eventlog_golden.txt"));
    // An empty result would also come from a missing fixture, because readFile returns "" then.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(readFile("eventlog.txt"), golden);
}

TEST_F(EventLog, NothingIsWrittenOrOpenedWithoutOption) {
    // Option 0x4 alone does not enable the log: neither a row nor a closing call opens the file.
    runtimeIntInfo()[1] = 0x4;
    writeEventLog(-1, 0.0, 2, nullptr, 0, 0.0);
    writeEventLog(-2, 1.0, 1, nullptr, 0);
    EXPECT_EQ(runtimeGlobals()->eventLog.openAttempted, 0);
    EXPECT_EQ(access("eventlog.txt", F_OK), -1);
}

TEST_F(EventLog, ClosingLinesFlushAtMostOncePerSecond) {
    runtimeIntInfo()[1] = 0x2;
    const std::string path = folder + "/throttled.txt";
    FILE* stream = fopen(path.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    // A static, fully buffered 64 KiB stream keeps written text out of the file until a flush, so
    // readFile sees only what the log has flushed.
    static char buffer[1 << 16];
    setvbuf(stream, buffer, _IOFBF, sizeof(buffer));
    // The log is handed this stream directly instead of opening its own file.
    runtimeGlobals()->eventLog.stream = stream;
    setEventLogClock(fakeClock);
    fakeSeconds = 1000;

    writeEventLog(-1, 0.0, 2, nullptr, 0, 0.0);
    writeEventLog(-2, 1.0, 1, nullptr, 0);
    const std::string first = readFile(path);
    // At second 1000, the closing line for time 1.0 ends in ";;;;1;1;0" followed by a blank line
    // and is flushed at once.
    EXPECT_NE(first.find(";;;;1;1;0\n\n"), std::string::npos) << "the first closing line is flushed";

    writeEventLog(-1, 0.0, 2, nullptr, 0, 0.0);
    writeEventLog(-2, 2.0, 1, nullptr, 0);
    EXPECT_EQ(readFile(path), first) << "a second closing line in the same second stays buffered";

    // At the next second the third closing line is flushed, and the second block that was still
    // buffered is written out with it.
    fakeSeconds = 1001;
    writeEventLog(-1, 0.0, 2, nullptr, 0, 0.0);
    writeEventLog(-2, 3.0, 1, nullptr, 0);
    const std::string last = readFile(path);
    EXPECT_NE(last.find(";;;;2;1;0\n\n0;2;U time event;\n;;;;3;1;0\n\n"), std::string::npos) << last;

    resetEventLog();
    fclose(stream);
}

TEST_F(EventLog, OpenFailureIsReportedOnceAndNeverRetried) {
    ASSERT_EQ(mkdir("eventlog.txt", 0700), 0);  // a folder where the file should be
    runtimeIntInfo()[1] = 0x2;
    writeEventLog(-1, 0.0, 2, nullptr, 0, 0.0);
    writeEventLog(-2, 1.0, 1, nullptr, 0);
    writeEventLog(-1, 0.0, 2, nullptr, 0, 0.0);
    // Three writes produce one message: the failed open is not attempted again, and the message
    // includes the system's reason.
    EXPECT_EQ(outputLines(), std::vector<std::string>{"Could not write to file \"eventlog.txt\": Is a directory.\n"});
    EXPECT_EQ(runtimeGlobals()->eventLog.stream, nullptr);
}

TEST_F(EventLog, RemoveNewlinesCopiesWithinTheGivenRoom) {
    // Six bytes hold five characters plus the terminator, so once the newlines are dropped the
    // copy stops at "abcde".
    char small[6];
    removeNewlines(small, sizeof(small), "a\nb\n\ncdefg");
    EXPECT_STREQ(small, "abcde");
    char large[32];
    removeNewlines(large, sizeof(large), "\nx >\n 0\n");
    EXPECT_STREQ(large, "x > 0");
    // A null source yields an empty string.
    removeNewlines(large, sizeof(large), nullptr);
    EXPECT_STREQ(large, "");
}

// ---------------------------------------------------------------------------------------------
// Nonlinear-system tags and summaries
// ---------------------------------------------------------------------------------------------

TEST_F(EventLog, TagRegistrationStripsThePrefixAndIgnoresRepeatsAndBadCalls) {
    registerNonlinearTag(4, 3, "Tag: simulation.nonlinear[3]");
    // With option word 1 clear, registration is ignored.
    EXPECT_EQ(nonlinearTagCount(), 0) << "without option 0x20000 nothing is registered";

    runtimeIntInfo()[1] = 0x20000;
    // Slot 3 keeps this first text; the repeat below does not replace it.
    registerNonlinearTag(4, 3, "Tag: simulation.nonlinear[3]");
    registerNonlinearTag(4, 3, "Tag: another");
    // Index 0, index 5, a null text and a text without the "Tag: " prefix are all ignored, and so
    // is the call with 6 instead of 4 as its first argument.
    registerNonlinearTag(4, 0, "Tag: zero");
    registerNonlinearTag(4, 5, "Tag: five");
    registerNonlinearTag(4, 1, nullptr);
    registerNonlinearTag(4, 2, "Tag");
    registerNonlinearTag(6, 1, "Tag: other capacity");
    registerNonlinearTag(4, 4, "Tag: initialization.nonlinear[1]");
    EXPECT_STREQ(nonlinearTag(3), "simulation.nonlinear[3]");
    EXPECT_STREQ(nonlinearTag(4), "initialization.nonlinear[1]");
    EXPECT_EQ(nonlinearTag(1), nullptr);
    EXPECT_EQ(nonlinearTag(2), nullptr);
    EXPECT_EQ(nonlinearTag(5), nullptr);
    EXPECT_EQ(nonlinearTagCount(), 2);
}

TEST_F(EventLog, SummaryShowsFiniteDifferenceResidualsAsIterations) {
    runtimeIntInfo()[1] = 0x20000;
    registerNonlinearTag(2, 1, "Tag: simulation.nonlinear[3]");
    const int32_t calls[2] = {5, 7};
    const int32_t residues[2] = {40, 9};
    const int32_t jacobians[2] = {-12, 3};
    // For system 1, calls 5, residues 40 and jacobians -12 print as iterations 28 (40 - 12) and
    // jacobians 0; system 2 has no tag and is not printed.
    printNonlinearSummaryOf(2, calls, residues, jacobians, 0);
    const std::string blanks20(20, ' ');
    EXPECT_EQ(outputLines(), (std::vector<std::string>{
                                 "\nNonlinear solver summary, accumulated amounts:\n",
                                 " Tag" + blanks20 + ",    Calls,  Residues, Iterations, Jacobians\n",
                                 " simulation.nonlinear[3]:        5,        40,         28,     0\n",
                                 "To also log used CPU-times enable Advanced.GenerateBlockTimers.\n",
                                 "\n",
                             }));
}

TEST_F(EventLog, BlockTimersSubtractTheOverhead) {
    InstanceData* R = unit.instance->instanceData;
    // With 4 calls, 0.001 s is printed as the per-call overhead; subtracting it 4 times from 0.008
    // s leaves a total of 0.004 s and a mean of 1000 us, and 0.001 s and 0.003 s become a minimum
    // of 0 and a maximum of 2000 us.
    R->profilingTable[0] = ProfilingEntry{4, 0, 0.003, 0.001, 0.008, "block1"};
    R->profilingCount = 1;
    printBlockTimers();
    // The entry is cleared before the ASSERT below, which may return, so that no later test sees
    // it.
    R->profilingCount = 0;
    R->profilingTable[0] = ProfilingEntry{};
    ASSERT_EQ(outputLines().size(), 2u);
    EXPECT_EQ(outputLines()[0],
              "\nProfiling information for the blocks.\nEstimated overhead per call     1000.00[us] total        "
              "0.004[s]\nthe estimated overhead has been subtracted below.\nName of block " +
                  std::string(1, ',') + " Block, Total CPU[s], Mean[us]    ( Min[us]    to Max[us]    ),   Called\n");
    EXPECT_EQ(outputLines()[1],
              "block1        :     0,        0.004,     1000.00 (       0.00 to     2000.00),        4\n");
}

const char* componentName(int i) {
    static const char* names[] = {"", "gen.delta", "gen.omega", "exciter.v"};
    // Indices 1 to 3 have names; any other index gets an empty name.
    return i >= 1 && i <= 3 ? names[i] : "";
}

TEST_F(EventLog, DominatingComponentsAreLoggedAndSummarisedInTheFile) {
    StandaloneRunServices services{};
    services.componentName = componentName;
    setStandaloneRunServices(&services);
    // Three counts for each of the 3 components: component 1 is all zeros and is left out of both
    // the log and the file.
    int32_t counters[9] = {0, 0, 0, 12, 3, 1, 0, 0, 2};
    setDominanceCounters(counters, 3);

    // Without option 0x8000, nothing is logged and no summary file is written.
    printDominatingComponents(2.5);
    EXPECT_TRUE(unit.host.messages().empty()) << "only with option 0x8000";
    EXPECT_EQ(access("diagnostics_summary.txt", F_OK), -1);

    runtimeIntInfo()[1] = 0x8000;
    printDominatingComponents(2.5);
    EXPECT_EQ(
        unit.host.messages(),
        (std::vector<std::string>{"  Limit stepsize, Dominate error, Exceeds 10% of error, Component (##number)\n",
                                  "  12 3 1 gen.omega (##  2) ", "   0 0 2 exciter.v (##  3) "}));
    EXPECT_EQ(readFile("diagnostics_summary.txt"),
              "Component;Number;Limit stepsize;Dominate error;Exceeds 10% of error;Simulation time;Simulation "
              "terminated\n\"gen.omega\";2;12;3;1\n\"exciter.v\";3;0;0;2\n;;;;;2.5;1\n");

    // The caller's array is zeroed in place.
    resetDominanceCounters();
    for (int32_t value : counters) EXPECT_EQ(value, 0);
}

TEST_F(EventLog, IterationVariableNamesFollowTheModelsNames) {
    StandaloneRunServices services{};
    services.componentName = componentName;
    setStandaloneRunServices(&services);
    // Before any names are set, index 2 falls back to the component name.
    EXPECT_STREQ(iterationVariableName(2), "gen.omega");
    const char* names[] = {"loop.x", nullptr};
    // Starting at 3 with 2 names: index 3 gets "loop.x", index 4 has a null name and gets the
    // generic text, index 9 lies outside, and index 2, below the start, still uses the component
    // name.
    setIterationVariableNames(3, 2, names);
    EXPECT_STREQ(iterationVariableName(2), "gen.omega");
    EXPECT_STREQ(iterationVariableName(3), "loop.x");
    EXPECT_STREQ(iterationVariableName(4), "Iteration variable");
    EXPECT_STREQ(iterationVariableName(9), "Iteration variable");
}

// ---------------------------------------------------------------------------------------------
// Interrupt handling of a standalone run
// ---------------------------------------------------------------------------------------------

TEST_F(EventLog, LogOptionCommandsSetClearResetAndShowTheBit) {
    struct Case {
        const char* text;
        int32_t before;
        int32_t after;
        int reset;
        const char* printed;
    };
    // "true" and "1" set bit 0x2, while "f" and "0" clear it without touching other bits (0x3
    // becomes 0x1); "reset" returns 1 and leaves the word unchanged; no argument or "?" prints the
    // current state.
    const Case cases[] = {
        {"event true", 0, 0x2, 0, nullptr},
        {"e = f", 0x3, 0x1, 0, nullptr},
        {"e=1", 0, 0x2, 0, nullptr},
        {"e 0", 0x2, 0, 0, nullptr},
        {"e reset", 0x2, 0x2, 1, "Write event status was reset\n"},
        {"e", 0x2, 0x2, 0, "Write event status =  true\n"},
        {"e ?", 0, 0, 0, "Write event status = false\n"},
    };
    for (const Case& c : cases) {
        outputLines().clear();
        int32_t word = c.before;
        EXPECT_EQ(setLogOption(c.text, &word, 0x2, "Write event status"), c.reset) << c.text;
        EXPECT_EQ(word, c.after) << c.text;
        EXPECT_EQ(outputLines(),
                  c.printed != nullptr ? std::vector<std::string>{c.printed} : std::vector<std::string>{})
            << c.text;
    }
}

TEST_F(EventLog, InterruptPromptReadsCommandsFromTheRunsInput) {
    struct sigaction previous {};
    sigaction(SIGINT, nullptr, &previous);
    RunDiagnostics& run = runtimeGlobals()->run;
    // With no press pending, the call returns 0 and prints nothing.
    EXPECT_EQ(checkInterruptRequest(3, 0, nullptr, nullptr), 0) << "no press, no prompt";
    EXPECT_TRUE(outputLines().empty());

    // Five commands, each read after a menu: "log event true" sets bit 0x2 in word 1, "ls 1" sets
    // bit 0x1 in word 2, "log x" is followed by the logging help, and "c" ends the prompt.
    char commands[] = "log event true\nlog x\nls 1\nzzz\nc\n";
    FILE* input = fmemopen(commands, strlen(commands), "r");
    ASSERT_NE(input, nullptr);
    run.interactive = 1;
    run.promptInput = input;
    // Two pending presses open the prompt, which clears the count.
    run.interruptCount = 2;
    EXPECT_EQ(checkInterruptRequest(-1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(run.interruptCount, 0);
    EXPECT_EQ(runtimeIntInfo()[1] & 0x2, 0x2);
    EXPECT_EQ(runtimeIntInfo()[2] & 0x1, 0x1);
    const std::vector<std::string>& lines = outputLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "\n\n");
    EXPECT_EQ(lines.back(), "Press CTRL-C twice to interrupt trovane.exe\n\n");
    int menus = 0;
    bool help = false;
    for (const std::string& line : lines) {
        menus += line == "Enter command: continue(c), quit(q),\n";
        help = help || line.rfind("Logging command: log event(le)", 0) == 0;
    }
    EXPECT_EQ(menus, 5) << "one menu per command read";
    EXPECT_TRUE(help);

    // The prompt hands SIGINT back to the interrupt handler.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    // The earlier SIGINT action is restored right after this check.
    EXPECT_EQ(now.sa_handler, &interruptHandler);
    sigaction(SIGINT, &previous, nullptr);
    fclose(input);
    // The shared run state and word 2 are reset for the tests that follow.
    run = RunDiagnostics{};
    runtimeIntInfo()[2] = 0;
}

TEST_F(EventLog, SecondPressWithinTwoSecondsIsADoublePress) {
    struct sigaction previous {};
    sigaction(SIGINT, nullptr, &previous);
    RunDiagnostics& run = runtimeGlobals()->run;
    run = RunDiagnostics{};
    // Two calls in immediate succession fall within two seconds of each other, so the second one
    // is a double press.
    interruptHandler(SIGINT);
    EXPECT_EQ(run.interruptCount, 1);
    EXPECT_EQ(run.doublePress, 0);
    interruptHandler(SIGINT);
    EXPECT_EQ(run.interruptCount, 2);
    EXPECT_EQ(run.doublePress, 1);
    sigaction(SIGINT, &previous, nullptr);
    run = RunDiagnostics{};
}

TEST_F(EventLog, FatalSignalReportEndsTheProcessWithCodeTwo) {
    // EXPECT_EXIT runs the block in a child process, so the exit and the changed globals do not
    // affect this process; the message goes to stderr, which the matcher reads.
    EXPECT_EXIT(
        {
            runtimeGlobals()->messageCallback = nullptr;
            runtimeGlobals()->outputStream = stderr;
            fatalSignalHandler(11);
        },
        ::testing::ExitedWithCode(2),
        "trovane terminated since signal 11 raised \\(= SIGSEGV; illegal storage access\\)\\.\n"
        "If you want to figure out the statement which raised this exception");
    // Signal 2 is reported with its own description and the same exit code.
    EXPECT_EXIT(
        {
            runtimeGlobals()->messageCallback = nullptr;
            runtimeGlobals()->outputStream = stderr;
            fatalSignalHandler(2);
        },
        ::testing::ExitedWithCode(2), "trovane terminated since signal 2 raised \\(= SIGINT; <CTRL> C\\)\\.");
}
}  // namespace
