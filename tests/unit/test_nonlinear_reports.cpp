// The nonlinear solver's reports: report lines on the runtime's output channel (type 1), the
// variable and residual lists on the host logger.
#include <float.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_logging.h"
#include "nonlinear_solver.h"
#include "runtime_globals.h"
#include "unit_instance.h"

namespace {

// Collects the text of every chunk the runtime sends through the message callback, so a whole
// report can be compared as one string; SetUp and each case clear it first.
std::string channel;
std::vector<int> channelTypes;
// Installed as the runtime's message callback. The type of each chunk is kept so a test can check
// that every report line goes out as type 1; the third argument is ignored.
void recordChannel(int type, const char* text, const char*) {
    channel += text;
    channelTypes.push_back(type);
}

class NonlinearReports : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole globals struct is copied so TearDown can put back the callback and anything
        // else a report changes, and one test cannot leak into the next.
        saved = *runtimeGlobals();
        runtimeGlobals()->messageCallback = recordChannel;
        channel.clear();
        channelTypes.clear();
        setEvaluatingInstance(unit.instance);
    }
    void TearDown() override {
        setEvaluatingInstance(nullptr);
        *runtimeGlobals() = saved;
    }

    RuntimeGlobals saved{};
    UnitInstance unit;
};

// The packed rows of a 3 x 3 factor with diagonal 2, 0.001, 4.
const double kFactor[] = {2.0, 9.0, 9.0, 0.001, 9.0, 4.0};

// The defaults describe a failed solve of system 1 with 3 variables in phase 1. The advice word is
// already 1, so the head carries the pointer to the first message. Tests change single fields
// before calling report.
struct ReportArguments {
    double time = 2.5;
    int k = 1;
    int info = 4;
    int n = 3;
    int mode = 1;
    double tolerance = 1e-6;
    std::vector<double> x{1.0, 2.0, 3.0};
    std::vector<double> residual{1e-4, -2e-4, 3e-4};
    // The counts are read at index k - 1, so with k = 1 the report quotes 40 residual and 3
    // Jacobian calculations. qnlMax = 2 is the number of systems these tables hold.
    int residualCounts[2] = {40, 0};
    int jacobianCounts[2] = {3, 0};
    int qnlMax = 2;
    const char* const* names = nullptr;
    const double* R = kFactor;
    const char* tag = nullptr;
    int phase = 1;
    int options = 0;
    int advice = 1;
    bool withAdvice = true;

    // Every argument goes by pointer, as the solver passes them. With withAdvice false a null
    // advice word is passed instead of the field's address.
    void report() {
        reportNonlinearFailure(&time, &k, &info, &n, &mode, &tolerance, x.data(), residual.data(), residualCounts,
                               jacobianCounts, &qnlMax, names, R, tag, phase, options, withAdvice ? &advice : nullptr);
    }
};

// This is the head for an advice word of 1 and no tag: the time line and the pointer to the first
// message, with no advice block.
constexpr char kHeadWithPointer[] =
    "\nERROR: Failed to solve nonlinear system using Newton solver.\n"
    "  Time: 2.5\n"
    "\n"
    "  For debugging help refer to the first error message of this type.\n"
    "\n";

// kFactor's packed rows have diagonal 2, 0.001 and 4, so the inverse norm estimate is 1 / 0.001 =
// 1000 and the condition estimate is 4 / 0.001 = 4000. The residual's 1-norm is 1e-4 + 2e-4 + 3e-4
// = 0.0006. With options 0 neither the stop reason nor the counts appear.
TEST_F(NonlinearReports, WithoutOptionsNoStopReasonAndConditionFromTheFactor) {
    ReportArguments a;
    a.report();
    EXPECT_EQ(channel, std::string(kHeadWithPointer) +
                           "  Jacobian inverse norm estimate: 1000\n"
                           "  Condition number estimate: 4000\n"
                           "  1-norm of the residual = 0.0006\n"
                           "  The residual is small, but it is not clear that it is close to a singular point.\n"
                           "   - It could be that there are discontinuities (knees).\n"
                           "\n"
                           "  Last value of the solution:\n"
                           "  Last value of the residual:\n"
                           " \n");
    for (int type : channelTypes) EXPECT_EQ(type, 1);
    // Without names, each list reaches the host logger as one brace vector, values in their
    // shortest form.
    EXPECT_EQ(unit.host.messages(), (std::vector<std::string>{"{ 1, 2, 3 }", "{ 0.0001, -0.0002, 0.0003 }"}));
}

// Each info value has its own stop-reason text. For info 2 with n = 3 the quoted call limit is 800
// in mode 2 and 400 in mode 1. For info 3 the tolerance is printed as 1E-06.
TEST_F(NonlinearReports, StopReasonByInfo) {
    struct Case {
        int info;
        int mode;
        const char* lines;
    };
    const Case cases[] = {
        {0, 1, "  The nonlinear solver stopped due to:\n   * Improper input parameters (wrong initialization)\n"},
        {2, 2,
         "  The nonlinear solver stopped since:\n"
         "   * Number of calls to nonlinear solver Ravlis has reached or exceeded\n"
         "     the maximum allowed number of function calls= 800\n"},
        {2, 1,
         "  The nonlinear solver stopped since:\n"
         "   * Number of calls to nonlinear solver Ravlis has reached or exceeded\n"
         "     the maximum allowed number of function calls= 400\n"},
        {3, 1,
         "  The nonlinear solver stopped since:\n"
         "   * The tolerance of 1E-06 is too small. No further improvement\n"
         "     in the approximate solution is possible.\n"},
        {4, 1, "  The nonlinear solver stopped since:\n   * Iteration is not making good progress.\n"},
        {-1, 1, "  Argument INFO = -1 of solver Ravlis is wrong.\n"},
    };
    // Any one of the four options is enough to print the stop reason and the accumulated counts. R
    // is null here, so no norm or condition lines follow the counts.
    for (int option : {kNonlinearPrintResults, kNonlinearPrintIterations, kNonlinearDebug, kNonlinearRegisterTags}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "option " << option << " info " << c.info);
            channel.clear();
            ReportArguments a;
            a.info = c.info;
            a.mode = c.mode;
            a.options = option;
            a.R = nullptr;
            a.report();
            const std::string expected = std::string(kHeadWithPointer) + c.lines +
                                         "  Accumulated number of residual calculations: 40\n"
                                         "  Accumulated number of symbolic Jacobian calculations: 3\n"
                                         "\n"
                                         "\n"
                                         "  Last value of the solution:\n"
                                         "  Last value of the residual:\n"
                                         " \n";
            EXPECT_EQ(channel, expected);
        }
    }
}

// An advice word of 0 lets the full advice block print, and the report then sets the word to 1.
// Phase 0 switches to the initialization wording: the time line, the homotopy hint and the extra
// initialization items.
TEST_F(NonlinearReports, AdviceOncePerInstanceWordAndInitializationWording) {
    ReportArguments a;
    a.advice = 0;
    a.phase = 0;
    a.tag = "Tag: initialization.nonlinear[1]";
    a.R = nullptr;
    a.k = 3;  // beyond the tables: no counts
    a.options = kNonlinearPrintResults;
    a.report();
    // The word is now set, so a later report given this word carries only the pointer.
    EXPECT_EQ(a.advice, 1);
    EXPECT_EQ(channel,
              "\nERROR: Failed to solve nonlinear system using Newton solver.\n"
              "  During initialization at time: 2.5\n"
              "  Tag: initialization.nonlinear[1]\n"
              "\n"
              "  Common causes:\n"
              "   * The system of equations has no solution - the residual will be above zero.\n"
              "     - This may be caused by initial conditions not being fully specified, check the translation log.\n"
              "     - In some cases the event-logic can cause this.\n"
              "   * Starting values are too far from the solution, see homotopy in the manual.\n"
              "     - In rare cases this could occur at events.\n"
              "   * The equations are too discontinuous for the nonlinear solver - the residual will have knees.\n"
              "     - Likely caused by over-using noEvent.\n"
              "  Especially consider the first two items above when the nonlinear solver fails during "
              "initialization.\n"
              "\n"
              "  To get more information consider the options:\n"
              "   * Simulation/Setup/Translation/Generate listing of translated Modelica code in kvmodel.mof\n"
              "   * Simulation/Setup/Translation/List non-linear iteration variables\n"
              "   * Simulation/Setup/Debug/Store variables after failed initialization\n"
              "     - If a failure to solve a nonlinear equation caused failed initialization.\n"
              "   * The options under the group Simulation/Setup/Debug/Nonlinear solver diagnostics\n"
              "\n"
              "  The nonlinear solver stopped since:\n"
              "   * Iteration is not making good progress.\n"
              "\n"
              "\n"
              "  Last value of the solution:\n"
              "  Last value of the residual:\n"
              " \n");
    // Without an advice word the block comes every time.
    channel.clear();
    // A null advice word has nothing to remember the first block in, so the block is printed
    // again.
    a.withAdvice = false;
    a.report();
    EXPECT_NE(channel.find("  Common causes:\n"), std::string::npos);
}

// The factors are packed rows of small triangles. wellConditioned has diagonal 2 and 1, giving
// inverse norm 1 and condition 2. singular has a zero diagonal and gets no estimates.
// scalarSmallPivot gives 1 / 0.005 = 200 and condition 1. A first residual entry of DBL_MAX counts
// as unevaluated: there is no 1-norm line and no residual list.
TEST_F(NonlinearReports, ResidualAndConditionAssessments) {
    const double singular[] = {2.0, 1.0, 0.0};
    const double wellConditioned[] = {2.0, 1.0, 1.0};
    const double scalarSmallPivot[] = {0.005};
    struct Case {
        const char* name;
        int n;
        const double* R;
        std::vector<double> residual;
        const char* lines;
        bool residualList;
    };
    // The singular factor gets the two extra lines with residual 1e-4 but not with 2. The
    // well-conditioned factor is called large at 2e6 and small at 1e-4. An inverse norm of 200
    // alone brings the close-to-singular wording.
    const Case cases[] = {
        {"unevaluated residual", 2, wellConditioned, {DBL_MAX, 1.0},
         "  Jacobian inverse norm estimate: 1\n  Condition number estimate: 2\n"
         "  Failed to evaluate any residual. Try to give better start-values.\n"
         "  The residual is large, using better start values can be a solution.\n",
         false},
        {"singular factor", 2, singular, {1.0, 1.0},
         "  The Jacobian is estimated to be singular.\n  1-norm of the residual = 2\n"
         "  The estimates indicate that the Jacobian is close to singular, suggesting that there is no solution.\n",
         true},
        {"singular factor, small residual", 2, singular, {1e-4, 0.0},
         "  The Jacobian is estimated to be singular.\n  1-norm of the residual = 0.0001\n"
         "  The estimates indicate that the Jacobian is close to singular, suggesting that there is no solution.\n"
         "   - Especially since the norm of the last residual vector is small.\n"
         "   - Check if any variable has reached its physical limit.\n",
         true},
        {"large residual", 2, wellConditioned, {2e6, 0.0},
         "  Jacobian inverse norm estimate: 1\n  Condition number estimate: 2\n  1-norm of the residual = 2E+06\n"
         "  The residual is large, using better start values can be a solution.\n",
         true},
        {"small residual", 2, wellConditioned, {1e-4, 0.0},
         "  Jacobian inverse norm estimate: 1\n  Condition number estimate: 2\n  1-norm of the residual = 0.0001\n"
         "  The residual is small, but it is not clear that it is close to a singular point.\n"
         "   - It could be that there are discontinuities (knees).\n",
         true},
        {"scalar with small pivot", 1, scalarSmallPivot, {0.5},
         "  Jacobian inverse norm estimate: 200\n  Condition number estimate: 1\n  1-norm of the residual = 0.5\n"
         "  The estimates indicate that the Jacobian is close to singular, suggesting that there is no solution.\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channel.clear();
        unit.host.clear();
        ReportArguments a;
        a.n = c.n;
        // resize shortens the three default values to the first n, so x becomes {1, 2} or {1}.
        a.x.resize(c.n, 1.0);
        a.residual = c.residual;
        a.R = c.R;
        a.report();
        // With options 0 there are no stop-reason or count lines, so only the assessment lines sit
        // between the head and the lists' headings.
        std::string expected = std::string(kHeadWithPointer) + c.lines + "\n  Last value of the solution:\n";
        if (c.residualList) expected += "  Last value of the residual:\n";
        expected += " \n";
        EXPECT_EQ(channel, expected);
        // The solution list always reaches the host logger; the residual list does only when the
        // residual was evaluated.
        EXPECT_EQ(unit.host.messages().size(), c.residualList ? 2u : 1u);
    }
}

// A 150-character name keeps its first 136 characters followed by "...", after four leading
// spaces. Short names print in full, and values take their shortest form, so -2.0 shows as -2.
TEST_F(NonlinearReports, LongNamesAreCutAt140Characters) {
    const std::string longName(150, 'v');
    const char* names[] = {longName.c_str(), "short"};
    const double x[] = {1.5, -2.0};
    printIterationVariables(2, x, names, 4);
    const std::vector<std::string> lines = unit.host.messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "    " + std::string(136, 'v') + "... = 1.5");
    EXPECT_EQ(lines[1], "    short = -2");
    unit.host.clear();
    // With null names the values come as one brace vector instead of one line per variable.
    printIterationVariables(2, x, nullptr, 4);
    EXPECT_EQ(unit.host.messages(), std::vector<std::string>{"{ 1.5, -2 }"});
}

// The infinity-norm is the largest magnitude, |-3e-9|, printed as 3E-09. With k = 1 both counts at
// index 0 are quoted. With k = 2 only the residual count 7 appears, in other wording. With k = 3,
// beyond qnlMax = 2, no counts appear.
TEST_F(NonlinearReports, SolutionSummary) {
    const char* names[] = {"a", "b"};
    const double x[] = {1.0, 2.0};
    const double residual[] = {1e-9, -3e-9};
    int residualCounts[] = {12, 7};
    int jacobianCounts[] = {2, -5};
    const int qnlMax = 2;
    struct Case {
        int k;
        const char* lines;
    };
    const Case cases[] = {
        {1,
         "  Solution: Infinity-norm of residue = 3E-09\n"
         "            Acc. number of residue     calc.: 12\n"
         "            Acc. number of symbolic Jacobian calc.: 2\n"},
        {2,
         "  Solution: Infinity-norm of residue = 3E-09\n"
         "            Acc. number of residue calculations: 7\n"},
        {3, "  Solution: Infinity-norm of residue = 3E-09\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        channel.clear();
        unit.host.clear();
        const int n = 2;
        printNonlinearSolution(&c.k, &n, x, residual, residualCounts, jacobianCounts, &qnlMax, names);
        EXPECT_EQ(channel, c.lines);
        // The host logger gets each name paired with its value, then a Residual heading and the
        // residual as one vector.
        EXPECT_EQ(unit.host.messages(), (std::vector<std::string>{"a = 1", "b = 2", "Residual:", "{ 1E-09, -3E-09 }"}));
    }
}

}  // namespace
