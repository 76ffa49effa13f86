// The command-line host run as a user runs it: model exchange and co-simulation of the test
// models, checked against their analytic solutions, plus its streams, exit codes and refusals.
#include <ctype.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_runner.h"

namespace {
// Value references of test model B: parameter, state, output (demand 1) and input k.
constexpr const char* kP0 = "0x01000000";
constexpr const char* kU0 = "0x05000000";
constexpr const char* kU1 = "0x05000001";
constexpr const char* kStateColumns = "0x02000000,0x02000001,0x02000002";
constexpr const char* kOutputColumns = "0x14000000,0x14000001";

std::vector<std::string> hostCommand(const char* library, const char* guid, std::vector<std::string> options) {
    std::vector<std::string> command = {FMU_HOST_PATH, library, "--guid", guid};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

HostRun runModelB(std::vector<std::string> options) {
    return run(hostCommand(TEST_MODEL_B_PATH, TEST_MODEL_B_GUID, std::move(options)));
}
HostRun runModelA(std::vector<std::string> options) {
    return run(hostCommand(TEST_MODEL_A_PATH, TEST_MODEL_A_GUID, std::move(options)));
}

// ---------------------------------------------------------------------------------------------
// Reference solution of test model B: x' = A x + b with A = [[-p0,0,0],[1,-1,0],[0,1,-1]] and
// b = (u0, 0, u1), for inputs constant over spans of time; exact through the matrix exponential.
using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}

// exp(m) by scaling and squaring of a Taylor series.
Matrix exponential(Matrix m) {
    double norm = 0.0;
    for (const auto& row : m) norm = std::max(norm, fabs(row[0]) + fabs(row[1]) + fabs(row[2]));
    int squarings = norm > 0.5 ? static_cast<int>(ceil(log2(norm / 0.5))) : 0;
    for (auto& row : m)
        for (double& v : row) v = ldexp(v, -squarings);
    Matrix result{}, term{};
    for (int i = 0; i < 3; ++i) result[i][i] = term[i][i] = 1.0;
    for (int k = 1; k <= 20; ++k) {
        term = multiply(term, m);
        for (auto& row : term)
            for (double& v : row) v /= k;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) result[i][j] += term[i][j];
    }
    for (int s = 0; s < squarings; ++s) result = multiply(result, result);
    return result;
}

struct InputSpan {
    double from;  // the inputs hold from this time on
    double u0;
    double u1;
};

Vector modelBState(double t, double p0, const std::vector<InputSpan>& spans) {
    Vector x{0.0, 0.0, 0.0};
    for (size_t i = 0; i < spans.size() && spans[i].from < t; ++i) {
        double end = i + 1 < spans.size() ? std::min(t, spans[i + 1].from) : t;
        double dt = end - spans[i].from;
        Vector steady{spans[i].u0 / p0, spans[i].u0 / p0, spans[i].u0 / p0 + spans[i].u1};
        Matrix a{{{-p0 * dt, 0.0, 0.0}, {dt, -dt, 0.0}, {0.0, dt, -dt}}};
        Matrix e = exponential(a);
        Vector next{};
        for (int r = 0; r < 3; ++r) {
            next[r] = steady[r];
            for (int c = 0; c < 3; ++c) next[r] += e[r][c] * (x[c] - steady[c]);
        }
        x = next;
    }
    return x;
}

// ---------------------------------------------------------------------------------------------
struct DefaultRunCase {
    const char* title;
    std::vector<std::string> options;
    double step;
    double tolerance;  // what the method and its settings justify, with a margin of about ten
};

void PrintTo(const DefaultRunCase& c, std::ostream* os) { *os << c.title; }

class HostModelBDefaults : public ::testing::TestWithParam<DefaultRunCase> {};

// With p0 = 0.5, p1 = 3, u0 = 1, u1 = 0 and zero start states:
// x0 = 2(1 - e^(-t/2)), x1 = 2 - 4e^(-t/2) + 2e^(-t), x2 = 2 - 8e^(-t/2) + (6 + 2t)e^(-t).
TEST_P(HostModelBDefaults, FollowsTheAnalyticSolution) {
    const DefaultRunCase& c = GetParam();
    std::vector<std::string> options = c.options;
    for (const char* o : {"--stop", "5", "--columns", kStateColumns, "--columns", kOutputColumns}) options.push_back(o);
    HostRun result = runModelB(options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(result.out, &csv));
    EXPECT_EQ(csv.header, (std::vector<std::string>{"time", "0x02000000", "0x02000001", "0x02000002", "0x14000000",
                                                    "0x14000001"}));
    ASSERT_EQ(csv.rows.size(), static_cast<size_t>(lround(5.0 / c.step)) + 1);
    EXPECT_EQ(csv.rows.front()[0], 0.0);
    EXPECT_EQ(csv.rows.back()[0], 5.0);
    double worst = 0.0;
    for (size_t k = 0; k < csv.rows.size(); ++k) {
        const std::vector<double>& row = csv.rows[k];
        const double t = row[0];
        EXPECT_NEAR(t, static_cast<double>(k) * c.step, 1e-12);
        const double x0 = 2.0 * (1.0 - exp(-t / 2));
        const double x1 = 2.0 - 4.0 * exp(-t / 2) + 2.0 * exp(-t);
        const double x2 = 2.0 - 8.0 * exp(-t / 2) + (6.0 + 2.0 * t) * exp(-t);
        const double expected[] = {x0, x1, x2, x2, 3.0 * x0};
        for (int j = 0; j < 5; ++j) {
            EXPECT_NEAR(row[j + 1], expected[j], c.tolerance) << csv.header[j + 1] << " at t = " << t;
            worst = std::max(worst, fabs(row[j + 1] - expected[j]));
        }
    }
    // The run must be accurate, not merely within the margin because nothing moved.
    EXPECT_GT(csv.rows.back()[1], 1.8);
    EXPECT_NE(result.err.find("steps: " + std::to_string(csv.rows.size() - 1) + "\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("events: 0\nfinal time: 5\nfmi2Terminate: OK\n"), std::string::npos) << result.err;
    RecordProperty("worst_error", std::to_string(worst));
}

// Runge-Kutta, 4th order: global error about h^4/10, 1e-9 at h = 0.01 (observed 9e-11).
// CVODE with relative tolerance 1e-8: errors stay within about ten times the tolerance times
// the largest value (6), observed 9e-8.
INSTANTIATE_TEST_SUITE_P(
    Modes, HostModelBDefaults,
    ::testing::Values(DefaultRunCase{"ModelExchange", {"--mode", "me", "--states", "3", "--step", "0.01"}, 0.01, 1e-9},
                      DefaultRunCase{"CoSimulation",
                                     {"--mode", "cs", "--step", "0.1", "--tolerance", "1e-8"},
                                     0.1,
                                     1e-6}),
    [](const ::testing::TestParamInfo<DefaultRunCase>& caseInfo) { return std::string(caseInfo.param.title); });

// ---------------------------------------------------------------------------------------------
struct InputStepCase {
    const char* title;
    std::vector<std::string> options;
    bool eventRows;  // model exchange prints the values before and after each change
    double tolerance;
};

void PrintTo(const InputStepCase& c, std::ostream* os) { *os << c.title; }

class HostModelBInputSteps : public ::testing::TestWithParam<InputStepCase> {};

// p0 = 1.5 set before initialisation; u1 steps to 2 at t = 1, u0 to 0 at t = 2.5. Neither time
// is on the grid of step 0.03, so the run has to land on them.
TEST_P(HostModelBInputSteps, FollowTheStepwiseSolution) {
    const InputStepCase& c = GetParam();
    std::vector<std::string> options = c.options;
    for (const std::string& o : std::vector<std::string>{"--step", "0.03", "--stop", "4", "--set", std::string(kP0) + "=1.5", "--at",
                          "2.5:" + std::string(kU0) + "=0", "--at", "1:" + std::string(kU1) + "=2", "--columns",
                          std::string(kStateColumns) + "," + kU0 + "," + kU1}) {
        options.push_back(o);
    }
    HostRun result = runModelB(options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(result.out, &csv));
    const std::vector<InputSpan> spans = {{0.0, 1.0, 0.0}, {1.0, 1.0, 2.0}, {2.5, 0.0, 2.0}};
    int rowsAtOne = 0;
    int rowsAtChange = 0;
    for (size_t k = 0; k < csv.rows.size(); ++k) {
        const std::vector<double>& row = csv.rows[k];
        const double t = row[0];
        Vector x = modelBState(t, 1.5, spans);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(row[j + 1], x[j], c.tolerance) << "x" << j << " at t = " << t;
        rowsAtOne += t == 1.0;
        rowsAtChange += t == 2.5;
        // The inputs read back: new values from the row after the change on.
        const bool afterFirst = t > 1.0 || (t == 1.0 && k > 0 && csv.rows[k - 1][0] == 1.0);
        const bool afterSecond = t > 2.5 || (t == 2.5 && k > 0 && csv.rows[k - 1][0] == 2.5);
        EXPECT_EQ(row[4], afterSecond ? 0.0 : 1.0) << "u0 at t = " << t;
        EXPECT_EQ(row[5], afterFirst ? 2.0 : 0.0) << "u1 at t = " << t;
    }
    EXPECT_EQ(rowsAtOne, c.eventRows ? 2 : 1);
    EXPECT_EQ(rowsAtChange, c.eventRows ? 2 : 1);
    EXPECT_EQ(eventRows(csv).size(), c.eventRows ? 2u : 0u);
    EXPECT_EQ(csv.rows.back()[0], 4.0);
    EXPECT_NE(result.err.find("events: 2\n"), std::string::npos) << result.err;
}

// Model exchange at h = 0.03: h^4/10 is about 1e-7. Co-simulation: relative tolerance 1e-8.
INSTANTIATE_TEST_SUITE_P(
    Modes, HostModelBInputSteps,
    ::testing::Values(InputStepCase{"ModelExchange", {"--mode", "me", "--states", "3"}, true, 1e-6},
                      InputStepCase{"CoSimulation", {"--mode", "cs", "--tolerance", "1e-8"}, false, 1e-6}),
    [](const ::testing::TestParamInfo<InputStepCase>& caseInfo) { return std::string(caseInfo.param.title); });

// ---------------------------------------------------------------------------------------------
// Test model A with u0 = 0: x0 = e^(-t) falls below p2 = 0.5 at t = ln 2; its two event
// indicators are x0 - p2.
std::vector<std::string> stateEventOptions(const char* indicators) {
    return {"--mode", "me",  "--states", "2", "--indicators", indicators, "--step", "0.01", "--stop", "1.5",
            "--set",  "0x05000000=0", "--columns", "0x02000000,0x02000001"};
}

TEST(HostStateEvent, IsLocatedByBisectionAndHandledWithTwoRows) {
    HostRun result = runModelA(stateEventOptions("2"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(result.out, &csv));
    std::vector<size_t> events = eventRows(csv);
    ASSERT_EQ(events.size(), 1u) << result.out;
    const std::vector<double>& left = csv.rows[events[0] - 1];
    const std::vector<double>& right = csv.rows[events[0]];
    EXPECT_NEAR(right[0], log(2.0), 1e-6);
    // The event is taken just past the crossing.
    EXPECT_LE(left[1], 0.5);
    EXPECT_NEAR(left[1], 0.5, 1e-9);
    EXPECT_EQ(left[1], right[1]);
    // Steps around it: the step before ends on the grid, the one after goes back to it.
    EXPECT_DOUBLE_EQ(csv.rows[events[0] - 2][0], 0.69);
    EXPECT_DOUBLE_EQ(csv.rows[events[0] + 1][0], 0.70);
    for (const std::vector<double>& row : csv.rows) {
        EXPECT_NEAR(row[1], exp(-row[0]), 1e-9) << "x0 at t = " << row[0];
        EXPECT_NEAR(row[2], 1.0 - exp(-row[0]), 1e-9) << "x1 at t = " << row[0];
    }
    EXPECT_NE(result.err.find("events: 1\n"), std::string::npos) << result.err;
}

TEST(HostStateEvent, NoIndicatorsMeansNoStateEvents) {
    HostRun result = runModelA(stateEventOptions("0"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(result.out, &csv));
    EXPECT_TRUE(eventRows(csv).empty());
    EXPECT_EQ(csv.rows.size(), 151u);
    EXPECT_NE(result.err.find("events: 0\n"), std::string::npos) << result.err;
}

#ifdef FMU_HOST32_PATH
// The 32-bit host with the 32-bit library computes the same bits as the 64-bit pair.
TEST(HostStateEvent, ThirtyTwoBitHostGivesTheSameResult) {
    std::vector<std::string> command = {"qemu-i386", "-L", "/", FMU_HOST32_PATH, TEST_MODEL_A32_PATH,
                                        "--guid",    TEST_MODEL_A_GUID};
    for (const std::string& option : stateEventOptions("2")) command.push_back(option);
    HostRun result32 = run(command);
    HostRun result64 = runModelA(stateEventOptions("2"));
    ASSERT_EQ(result32.exitCode, 0) << result32.err;
    ASSERT_EQ(result64.exitCode, 0) << result64.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(result32.out, &csv));
    ASSERT_EQ(eventRows(csv).size(), 1u);
    EXPECT_NEAR(csv.rows[eventRows(csv)[0]][0], log(2.0), 1e-6);
    EXPECT_EQ(result32.out, result64.out);
}
#endif

// ---------------------------------------------------------------------------------------------
// The model ending the run is a normal end; a failure of the library or a refused value is not.
struct EndCase {
    const char* title;
    bool modelB;
    std::vector<std::string> options;
    int exitCode;
    const char* report;  // expected on standard error
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.title; }

class HostRunEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(HostRunEnds, ReportTheEndAndExitAccordingly) {
    const EndCase& c = GetParam();
    HostRun result = c.modelB ? runModelB(c.options) : runModelA(c.options);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(c.report), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("fmi2Terminate: "), std::string::npos) << result.err;
    Csv csv;
    EXPECT_TRUE(parseCsv(result.out, &csv)) << "a failed run still leaves well-formed CSV";
}

// Test model A's parameter p3 (0x01000003) selects a failure: 1 divides by zero, 2 terminates
// in every event iteration.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostRunEnds,
    ::testing::Values(
        EndCase{"TerminatedInModelExchange",
                false,
                {"--mode", "me", "--states", "2", "--set", "0x01000003=2"},
                0,
                "terminated by model at t = 0\n"},
        EndCase{"TerminatedInCoSimulation",
                false,
                {"--mode", "cs", "--step", "0.1", "--set", "0x01000003=2", "--at", "0.5:0x05000000=0"},
                0,
                "terminated by model at t = 0.5\n"},
        EndCase{"ModelErrorInModelExchange",
                false,
                {"--mode", "me", "--states", "2", "--set", "0x01000003=1"},
                1,
                "error: fmi2EnterInitializationMode returned Error at t = 0\n"},
        EndCase{"ModelErrorInCoSimulation",
                false,
                {"--mode", "cs", "--set", "0x01000003=1"},
                1,
                "error: fmi2EnterInitializationMode returned Error at t = 0\n"},
        EndCase{"UnknownVariableSet", true, {"--mode", "cs", "--set", "0x07000000=1"}, 1,
                "error: setting 0x07000000 = 1 was not accepted\n"},
        EndCase{"OutOfRangeInputChanged",
                true,
                {"--mode", "me", "--states", "3", "--at", "0.5:0x05000002=1"},
                1,
                "error: setting 0x05000002 = 1 was not accepted\n"},
        EndCase{"UnknownColumn", true, {"--mode", "cs", "--columns", "0x14000005"}, 1,
                "error: fmi2GetReal returned"},
        EndCase{"WrongStateCount", true, {"--mode", "me", "--states", "2"}, 1, "returned Warning at t = 0\n"}),
    [](const ::testing::TestParamInfo<EndCase>& caseInfo) { return std::string(caseInfo.param.title); });

// ---------------------------------------------------------------------------------------------
// Bad command lines are refused with the usage text before anything is loaded.
TEST(HostCommandLine, RefusesBadOptionsWithUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--mode", "me"},  // no library
        {TEST_MODEL_B_PATH, "--mode", "me"},  // no GUID
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "de"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--step", "0"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--step", "-0.1"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--step", "1e-12"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--step", "0.1x"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--stop", "nan"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--start", "2", "--stop", "1"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "cs", "--tolerance", "0"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--states", "-1"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--states", "99999999999"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--set", "0x100000000=1"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--set", "4294967296=1"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--set", "-1=1"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--set", "0x01000000"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--set", "0x01000000=1,5"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--at", "0x05000000=1"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--at", "2:0x05000000=1"},  // after stop
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--columns", "0x02000000,,0x02000001"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--columns", "0xG"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--step"},  // value missing
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "--unknown"},
        {TEST_MODEL_B_PATH, "--guid", TEST_MODEL_B_GUID, "--mode", "me", "second.so"},
    };
    for (const std::vector<std::string>& options : cases) {
        std::vector<std::string> command = {FMU_HOST_PATH};
        command.insert(command.end(), options.begin(), options.end());
        HostRun result = run(command);
        std::string shown;
        for (const std::string& option : options) shown += option + " ";
        EXPECT_EQ(result.exitCode, 2) << shown;
        EXPECT_NE(result.err.find("usage: "), std::string::npos) << shown;
        EXPECT_EQ(result.out, "") << shown;
    }
}

TEST(HostCommandLine, MissingLibraryIsReported) {
    HostRun result = run({FMU_HOST_PATH, "/nonexistent/Model.so", "--guid", "{x}", "--mode", "cs"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot load /nonexistent/Model.so"), std::string::npos) << result.err;
}

// ---------------------------------------------------------------------------------------------
// With the CSV on standard output the library's lines go to standard error; with --csv they
// take standard output. Either way the CSV holds nothing else.
TEST(HostStreams, CsvStaysCleanWhereverTheLoggerWrites) {
    const std::vector<std::string> options = {"--mode", "cs", "--log", "--name", "logged", "--step", "0.25",
                                              "--columns", "0x14000001"};
    HostRun toStdout = runModelB(options);
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
    Csv fromStdout;
    ASSERT_TRUE(parseCsv(toStdout.out, &fromStdout));
    EXPECT_EQ(fromStdout.rows.size(), 5u);
    EXPECT_NE(toStdout.err.find("[OK] logged: fmi2Instantiate completed\n"), std::string::npos) << toStdout.err;

    const std::string csvPath = tempPath("host_csv_");
    std::vector<std::string> toFileOptions = options;
    toFileOptions.push_back("--csv");
    toFileOptions.push_back(csvPath);
    HostRun toFile = runModelB(toFileOptions);
    const std::string written = readFile(csvPath);
    remove(csvPath.c_str());
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(written, toStdout.out);
    EXPECT_NE(toFile.out.find("[OK] logged: fmi2Instantiate completed\n"), std::string::npos) << toFile.out;
    EXPECT_EQ(toFile.err.find("[OK] logged:"), std::string::npos) << toFile.err;
    EXPECT_NE(toFile.err.find("fmi2Terminate: OK\n"), std::string::npos) << toFile.err;
}

TEST(HostStreams, UnwritableCsvFileIsAnError) {
    HostRun result = runModelB({"--mode", "cs", "--csv", "/nonexistent/dir/out.csv"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot create /nonexistent/dir/out.csv"), std::string::npos) << result.err;
}
}  // namespace

namespace {
// Test model A in its time-event mode: u0 = 1 is switched off at t = 0.55 by a time event, so
// x0 stays 1 until then and decays as exp(-(t - 0.55)) afterwards.
std::vector<std::string> timeEventOptions(const char* mode) {
    return {"--mode", mode, "--stop", "1", "--step", "0.1", "--states", "2", "--indicators", "0", "--tolerance",
            "1e-8", "--set", "0x01000003=7", "--set", "0x01000004=0.55", "--set", "0x05000000=1", "--columns",
            "0x02000000"};
}

double timeEventSolution(double t) { return t <= 0.55 ? 1.0 : exp(-(t - 0.55)); }

TEST(HostTimeEvent, ModelExchangeStopsExactlyAtTheTimeEvent) {
    HostRun result = runModelA(timeEventOptions("me"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(result.out, &csv));
    std::vector<size_t> events = eventRows(csv);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(csv.rows[events[0]][0], 0.55);
    for (const std::vector<double>& row : csv.rows) EXPECT_NEAR(row[1], timeEventSolution(row[0]), 1e-6) << row[0];
}

TEST(HostTimeEvent, CoSimulationHandlesTheTimeEventInsideAStep) {
    HostRun result = runModelA(timeEventOptions("cs"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(result.out, &csv));
    ASSERT_EQ(csv.rows.size(), 11u);
    for (const std::vector<double>& row : csv.rows) EXPECT_NEAR(row[1], timeEventSolution(row[0]), 1e-6) << row[0];
}
}  // namespace

namespace {
// Co-simulation with CVODE in the 32-bit library: the time-event run of test model A gives the
// analytic solution as in the 64-bit library.
TEST(HostTimeEvent, ThirtyTwoBitCoSimulationFollowsTheSolution) {
    std::vector<std::string> command = {"qemu-i386", "-L", "/", FMU_HOST32_PATH, TEST_MODEL_A32_PATH,
                                        "--guid",    TEST_MODEL_A_GUID};
    for (const std::string& option : timeEventOptions("cs")) command.push_back(option);
    HostRun result32 = run(command);
    ASSERT_EQ(result32.exitCode, 0) << result32.err;
    Csv csv;
    ASSERT_TRUE(parseCsv(result32.out, &csv));
    ASSERT_EQ(csv.rows.size(), 11u);
    for (const std::vector<double>& row : csv.rows) EXPECT_NEAR(row[1], timeEventSolution(row[0]), 1e-6) << row[0];
}
}  // namespace
