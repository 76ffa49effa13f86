// Messages to the host logger and model-error reports: texts, levels, the function stack and
// the unwinding to the trap.
#include <gtest/gtest.h>
#include <math.h>
#include <setjmp.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host_logging.h"
#include "instance_data.h"
#include "messages.h"
#include "runtime_status.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {

// Routes runtime texts to a fresh instance bound to this thread.
class Messages : public ::testing::Test {
protected:
    // Binds the fresh instance to this thread as both the evaluating instance and the instance
    // data. The model time is set to 1.25, which every "detected at time" heading prints. The
    // error code and function stack are cleared so that nothing from earlier tests leaks in.
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        unit.instance->instanceData->modelTime = 1.25;
        *ErrorCodeRef() = 0;
        GetThreadContext()->functionStack = nullptr;
    }
    // Clears the stack and unbinds the instance, so that tests without this fixture, such as
    // MessagesWithoutTrap, see no bound instance.
    void TearDown() override {
        GetThreadContext()->functionStack = nullptr;
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    std::vector<std::string> messages() const { return unit.host.messages(); }
    // Returns the status of each logged line, in the order the lines were sent.
    std::vector<fmi2Status> statuses() const {
        std::vector<fmi2Status> result;
        for (const LoggedLine& line : unit.host.lines()) result.push_back(line.status);
        return result;
    }

    UnitInstance unit;
};

using Lines = std::vector<std::string>;

TEST_F(Messages, ErrorInsideNestedFunctionsListsTimeTextAndFramesInnermostFirst) {
    ThreadRuntimeContext* context = GetThreadContext();
    // The frames chain inner to outer to the call-text frame, and the report lists them innermost
    // first. After the raise, all six lines carry fmi2Error with an empty category. The error code
    // is 1 in both the thread word and the instance data, and the stack is emptied.
    context->callTextFrame = {"Pkg.outer(x, 0)", nullptr};
    FunctionFrame outer{"Pkg.outer", &context->callTextFrame};
    FunctionFrame inner{"Pkg.inner", &outer};
    context->functionStack = &inner;

    EXPECT_TRUE(raises([] { SafeDivide(1.0, "x", 0.0, "y"); }));

    EXPECT_EQ(messages(), (Lines{"Error: The following error was detected at time: 1.25",
                                 "\nModel error - division by zero: (x) / (y) = (1) / (0)\n",
                                 "The stack of functions is:", "Pkg.inner", "Pkg.outer", "Pkg.outer(x, 0)"}));
    EXPECT_EQ(statuses(), std::vector<fmi2Status>(6, fmi2Error));
    for (const LoggedLine& line : unit.host.lines()) EXPECT_EQ(line.category, "");
    EXPECT_EQ(*ErrorCodeRef(), 1);
    EXPECT_EQ(unit.instance->instanceData->errorCode, 1);
    EXPECT_EQ(context->functionStack, nullptr);
}

TEST_F(Messages, WarningReportReturnsAndEmptiesTheFunctionStack) {
    // Level 1 is a warning, so the call returns without raising. Outside any function no stack
    // lines follow. Inside a function the stack is printed and then emptied, and the error code
    // stays 0.
    ReportRuntimeError("without functions", 1);
    FunctionFrame frame{"Pkg.f", nullptr};
    GetThreadContext()->functionStack = &frame;
    bool raised = raises([] { ReportRuntimeError("inside a function", 1); });

    EXPECT_FALSE(raised);
    EXPECT_EQ(messages(), (Lines{"Warning: The following was detected at time: 1.25", "without functions",
                                 "Warning: The following was detected at time: 1.25", "inside a function",
                                 "The stack of functions is:", "Pkg.f"}));
    EXPECT_EQ(statuses(), std::vector<fmi2Status>(6, fmi2Warning));
    EXPECT_EQ(GetThreadContext()->functionStack, nullptr);
    EXPECT_EQ(*ErrorCodeRef(), 0);
}

TEST_F(Messages, QuietOptionSuppressesTheReportButStillUnwinds) {
    // Bit 0x400 of this option word suppresses the report but not the unwinding. The word is
    // restored right after the call, before any check.
    int32_t& options = runtimeIntInfo()[1];
    const int32_t saved = options;
    options |= 0x400;
    FunctionFrame frame{"Pkg.f", nullptr};
    GetThreadContext()->functionStack = &frame;

    bool raised = raises([] { RuntimeAssert(0, "x > 0", "x must be positive"); });
    options = saved;

    EXPECT_TRUE(raised);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(*ErrorCodeRef(), 1);
    EXPECT_EQ(GetThreadContext()->functionStack, nullptr);
}

TEST_F(Messages, RuntimeAssertRaisesOnlyOnAFalseCondition) {
    // A true condition returns silently. A false one raises, and its text line indents the message
    // and the failed condition by two spaces each.
    EXPECT_FALSE(raises([] { RuntimeAssert(1, "x > 0", "x must be positive"); }));
    EXPECT_TRUE(messages().empty());

    EXPECT_TRUE(raises([] { RuntimeAssert(0, "x > 0", "x must be positive"); }));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], "  x must be positive\n  Failed condition: x > 0\n");
}

TEST_F(Messages, LongExpressionTextsAreCutAt400Characters) {
    const std::string longText(500, 'n');
    // A 500-character expression text appears cut to its first 400 characters.
    EXPECT_TRUE(raises([&] { DivisionError(longText.c_str(), 2.0, "d", 0.0); }));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], "\nModel error - division by zero: (" + std::string(400, 'n') + ") / (d) = (2) / (0)\n");
}

struct ArithmeticCase {
    const char* label;
    // Captureless lambdas in the table convert to this function pointer.
    double (*evaluate)();
    const char* report;  // the error text, or NULL when the call returns
    double value;        // the result when it returns
};

// 0^0 and 0^-1 are reported, while 0^2 returns 0. A negative base with the integer exponent 3
// gives -512, but with 1/3 (printed 0.333333) or NaN it is reported. A NaN base with exponent 2
// returns NaN. sqrt(-0) returns -0, while sqrt of -4 or NaN is reported. 1/NaN returns NaN, but
// 1/-0 is reported.
const ArithmeticCase kArithmeticCases[] = {
    {"0^0", [] { return SafePower(0.0, "a", 0.0, "b"); }, "\nModel error - power: (a) ^ (b) = (0) ^ (0)\n", 0},
    {"0^-1", [] { return SafePower(0.0, "a", -1.0, "b"); }, "\nModel error - power: (a) ^ (b) = (0) ^ (-1)\n", 0},
    {"0^2", [] { return SafePower(0.0, "a", 2.0, "b"); }, nullptr, 0.0},
    {"(-8)^3", [] { return SafePower(-8.0, "a", 3.0, "b"); }, nullptr, -512.0},
    {"(-8)^(1/3)", [] { return SafePower(-8.0, "a", 1.0 / 3.0, "b"); },
     "\nModel error - power: (a) ^ (b) = (-8) ^ (0.333333)\n", 0},
    {"(-8)^NaN", [] { return SafePower(-8.0, "a", NAN, "b"); }, "\nModel error - power: (a) ^ (b) = (-8) ^ (nan)\n", 0},
    {"NaN^2", [] { return SafePower(NAN, "a", 2.0, "b"); }, nullptr, NAN},
    {"sqrt(-0)", [] { return SafeSqrt(-0.0, "x"); }, nullptr, -0.0},
    {"sqrt(6.25)", [] { return SafeSqrt(6.25, "x"); }, nullptr, 2.5},
    {"sqrt(-4)", [] { return SafeSqrt(-4.0, "x"); }, "\nModel error - sqrt (x) = sqrt (-4)\n", 0},
    {"sqrt(NaN)", [] { return SafeSqrt(NAN, "x"); }, "\nModel error - sqrt (x) = sqrt (nan)\n", 0},
    {"6/3", [] { return SafeDivide(6.0, "a", 3.0, "b"); }, nullptr, 2.0},
    {"1/NaN", [] { return SafeDivide(1.0, "a", NAN, "b"); }, nullptr, NAN},
    {"1/-0", [] { return SafeDivide(1.0, "a", -0.0, "b"); },
     "\nModel error - division by zero: (a) / (b) = (1) / (-0)\n", 0},
    {"domain",
     []() -> double {
         DomainError("u + 1", -2.5, "log");
         // Only satisfies the signature. The table expects DomainError to raise, so this return is
         // not reached.
         return 0.0;
     },
     "\nModel error - log (u + 1) = log (-2.5)\n", 0},
};

// A reported case must raise, set the code to 1 and log exactly two lines: the heading, then the
// expression text. A returning case must log nothing. NaN is checked with isnan because NaN never
// equals itself, and signbit separates -0 from 0.
TEST_F(Messages, GuardedArithmeticReturnsOrReportsTheFailingExpression) {
    for (const ArithmeticCase& c : kArithmeticCases) {
        SCOPED_TRACE(c.label);
        unit.host.clear();
        *ErrorCodeRef() = 0;
        double result = 0.0;
        bool raised = raises([&] { result = c.evaluate(); });
        if (c.report != nullptr) {
            EXPECT_TRUE(raised);
            EXPECT_EQ(*ErrorCodeRef(), 1);
            ASSERT_EQ(messages().size(), 2u);
            EXPECT_EQ(messages()[1], c.report);
            continue;
        }
        EXPECT_FALSE(raised);
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(*ErrorCodeRef(), 0);
        if (isnan(c.value)) {
            EXPECT_TRUE(isnan(result));
        } else {
            EXPECT_EQ(result, c.value);
            EXPECT_EQ(signbit(result), signbit(c.value));
        }
    }
}

// The first argument wins only when first > second is true. Any comparison with NaN is false, so
// (1, NaN) gives NaN and (NaN, 1) gives 1.
TEST_F(Messages, ScalarMaxPrefersTheSecondUnlessTheFirstIsLarger) {
    EXPECT_EQ(ScalarMax(2.0, 1.0), 2.0);
    EXPECT_EQ(ScalarMax(1.0, 2.0), 2.0);
    EXPECT_TRUE(isnan(ScalarMax(1.0, NAN)));
    EXPECT_EQ(ScalarMax(NAN, 1.0), 1.0);
}

TEST_F(Messages, WarningAssertionIsReportedOncePerFlag) {
    // With a flag, the first failing warning reports and sets the flag to 1, and later failures
    // stay silent. With nullptr, each failing call reports two lines (four in all), a passing call
    // reports nothing, and the error code stays 0.
    int flag = 0;
    ModelAssert(0, "y < 1", "y too large", 1, &flag);
    ModelAssert(0, "y < 1", "y too large", 1, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(messages(), (Lines{"Warning: The following was detected at time: 1.25",
                                 "  y too large\n  Failed condition: y < 1\n"}));
    EXPECT_EQ(statuses(), std::vector<fmi2Status>(2, fmi2Warning));

    unit.host.clear();
    ModelAssert(0, "y < 1", "y too large", 1, nullptr);
    ModelAssert(0, "y < 1", "y too large", 1, nullptr);
    ModelAssert(1, "y < 1", "y too large", 1, nullptr);
    EXPECT_EQ(messages().size(), 4u);
    EXPECT_EQ(*ErrorCodeRef(), 0);
}

TEST_F(Messages, ErrorAssertionRaisesEvenWithASetFlag) {
    // Level 2 ignores the flag: a false condition raises and reports even though the flag is
    // already 1.
    int flag = 1;
    EXPECT_FALSE(raises([&] { ModelAssert(1, "y < 1", "y too large", 2, &flag); }));
    EXPECT_TRUE(raises([&] { ModelAssert(0, "y < 1", "y too large", 2, &flag); }));
    EXPECT_EQ(messages(), (Lines{"Error: The following error was detected at time: 1.25",
                                 "  y too large\n  Failed condition: y < 1\n"}));
    EXPECT_EQ(*ErrorCodeRef(), 1);
}

TEST_F(Messages, SingularScalarSystemKindAndRaiseFollowTheFlags) {
    struct Case {
        int flags;
        const char* kind;
        bool raises;
    };
    // Bit 0 selects the kind text, where set means "always singular". Bit 1 (value 2) makes the
    // call raise with the error heading. Without it, the text is a single line with status fmi2OK.
    const Case cases[] = {{0, "Singular inconsistent scalar system", false},
                          {1, "Scalar system is always singular", false},
                          {2, "Singular inconsistent scalar system", true},
                          {3, "Scalar system is always singular", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        unit.host.clear();
        bool raised = raises([&] { SingularScalarError("x", "a*b", "c - d", 1.5, 0.0, c.flags); });
        const std::string text = std::string("Error: ") + c.kind + " for x = (a*b)/(c - d) = 1.5/0";
        EXPECT_EQ(raised, c.raises);
        if (c.raises) {
            EXPECT_EQ(messages(), (Lines{"Error: The following error was detected at time: 1.25", text}));
        } else {
            EXPECT_EQ(messages(), Lines{text});
            EXPECT_EQ(statuses(), std::vector<fmi2Status>{fmi2OK});
        }
    }
}

TEST_F(Messages, SingularScalarWarningNamesTheMinimumNormSolution) {
    SingularScalarWarning("x", 0.5);
    EXPECT_EQ(messages(), Lines{"Singular scalar system. Using minimum norm solution for x = 0.5\n"});
    EXPECT_EQ(statuses(), std::vector<fmi2Status>{fmi2OK});
}

TEST_F(Messages, TerminateReportsOncePerEvaluationAndStopSetsItsCode) {
    // While the code is -999 the second call is silent. After the code is reset to 0, a call logs
    // its two lines again, four in all. StopSimulation only sets -998 here.
    TerminateSimulation("end reached");
    TerminateSimulation("end reached again");
    EXPECT_EQ(messages(), (Lines{"Simulation successfully terminated", "end reached"}));
    EXPECT_EQ(*ErrorCodeRef(), -999);

    *ErrorCodeRef() = 0;
    TerminateSimulation("next evaluation");
    EXPECT_EQ(messages().size(), 4u);

    StopSimulation();
    EXPECT_EQ(*ErrorCodeRef(), -998);
}

TEST_F(Messages, TitledValuesUseTheirFormats) {
    struct Case {
        std::function<void()> send;
        std::string message;
        fmi2Status status;
    };
    // The 200-character title appears cut to 160 characters in front of the value.
    const std::string longTitle(200, 't');
    const std::vector<Case> cases = {
        {[] { LogValue(1, "T", 1e-5); }, "T 1E-05", fmi2Warning},
        {[] { LogValue(2, "T", 12345678.9); }, "T 12345678.9", fmi2Error},
        {[] { LogMessageValue("third", 1.0 / 3.0); }, "third 0.3333333333333333", fmi2OK},
        {[&] { LogMessageValue(longTitle.c_str(), 2.0); }, std::string(160, 't') + " 2", fmi2OK},
        {[] { LogMessageInteger("count", -3); }, "count -3", fmi2OK},
        {[] { LogIndexedValue("A", 2, 3, 1.5); }, "  A[2, 3] = 1.5", fmi2OK},
        {[] { LogIndexedValue("A", 1, 1, 2e20); }, "  A[1, 1] = 2E+20", fmi2OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        unit.host.clear();
        c.send();
        ASSERT_EQ(unit.host.lines().size(), 1u);
        EXPECT_EQ(unit.host.lines()[0].message, c.message);
        EXPECT_EQ(unit.host.lines()[0].status, c.status);
    }
    EXPECT_EQ(LogMessageValueExpr("e", 1.0), 0);
}

TEST_F(Messages, LevelsMapToStatusesAndPlainMessagesNeedLogging) {
    // The second instance is built with 0. For it, LogMessage and level 0 send nothing, level 1
    // maps to fmi2Warning, and levels 2 and 7 map to fmi2Error. The fixture's instance is re-bound
    // afterwards, so TearDown and later code see it.
    UnitInstance quiet("quiet", 0);
    setEvaluatingInstance(quiet.instance);
    LogMessage("not sent");
    LogLevelMessage(0, "not sent either");
    LogLevelMessage(1, "warning");
    LogLevelMessage(2, "error");
    LogLevelMessage(7, "other");
    setEvaluatingInstance(unit.instance);

    EXPECT_EQ(quiet.host.messages(), (Lines{"warning", "error", "other"}));
    std::vector<fmi2Status> levels;
    for (const LoggedLine& line : quiet.host.lines()) levels.push_back(line.status);
    EXPECT_EQ(levels, (std::vector<fmi2Status>{fmi2Warning, fmi2Error, fmi2Error}));
}

TEST_F(Messages, PendingTextPrecedesTheNextLine) {
    // Held text is sent with nothing of its own and is prefixed only to the next line, not to the
    // one after.
    PendingMessage("held; ");
    EXPECT_TRUE(messages().empty());
    LogMessage("sent");
    LogMessage("alone");
    EXPECT_EQ(messages(), (Lines{"held; sent", "alone"}));
}

// The vector line is cut at 1999 characters; the host layer cuts every message at 1022 already,
// so a long vector must arrive as one bounded line.
TEST_F(Messages, VectorIsOneBoundedLine) {
    const double values[] = {1.0, 2.5, -3.0};
    // Values print in six-significant-digit form. A count of 0 gives "{}", and 5000 values arrive
    // as one line of exactly 1022 characters.
    LogVector("v", values, 3);
    LogVector("empty", values, 0);
    const std::vector<double> many(5000, 1234567.0);
    LogVector("w", many.data(), 5000);

    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0], "v = {1, 2.5, -3}");
    EXPECT_EQ(messages()[1], "empty = {}");
    EXPECT_EQ(messages()[2].size(), 1022u);
    EXPECT_EQ(messages()[2].substr(0, 30), "w = {1.23457E+06, 1.23457E+06,");
}

TEST_F(Messages, MatrixIsModelicaTextWithColumnMajorElements) {
    // Two rows, three columns, leading dimension 3: the third element of each column is unused.
    const double values[] = {1, 2, 99, 3, 4, 99, 5, 6, 99};
    LogMatrix("M", values, 2, 3, 3);
    // Each row's line ends with ", " except the last. A blank line follows the opening and
    // precedes the closing "};".
    EXPECT_EQ(messages(), (Lines{"M = {", "", "{1, 3, 5}, ", "{2, 4, 6}", "", "};"}));
}

TEST_F(Messages, MatrixRowContinuesOnANewLineAfter200Characters) {
    // Each element plus ", " takes 14 characters. After 14 elements the line holds 1 + 196 = 197
    // characters; the 15th takes it to 211, past 200, so the remaining 5 elements start a new
    // line.
    const std::vector<double> row(20, -1234567.0);  // each "-1.23457E+06", 12 characters
    LogMatrix("R", row.data(), 1, 20, 1);
    std::string first = "{", second;
    for (int k = 0; k < 15; ++k) first += "-1.23457E+06, ";
    for (int k = 0; k < 5; ++k) second += k == 0 ? "-1.23457E+06" : ", -1.23457E+06";
    EXPECT_EQ(messages(), (Lines{"R = {", "", first, second + "}", "", "};"}));
}

TEST(MessagesWithoutTrap, RaisingOnAThreadWithoutATrapReportsAndReturns) {
    bool returned = false;
    int32_t errorWord = 0;
    // The worker has no trap, so RaiseError and SafeDivide return instead of unwinding. The
    // quotient of 1/0 comes back positive, and the code read before the worker ends is 1.
    std::thread worker([&] {
        *ErrorCodeRef() = 0;
        RaiseError("no trap");
        double quotient = SafeDivide(1.0, "1", 0.0, "0");
        returned = quotient > 0.0;
        errorWord = *ErrorCodeRef();
        *ErrorCodeRef() = 0;
    });
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(errorWord, 1);
}

TEST(MessagesWithoutTrap, AStaleTrapIsNeverJumpedTo) {
    // The trap of an earlier evaluation is disarmed when it ends; a later raise returns.
    EXPECT_TRUE(raises([] { RaiseError("inside"); }));
    *ErrorCodeRef() = 0;
    // Runs after the trap from the raises call has ended, so it returns and only sets the code to
    // 1. The code is cleared afterwards so that later tests start from 0.
    RaiseError("after the trap's frame is gone");
    EXPECT_EQ(*ErrorCodeRef(), 1);
    *ErrorCodeRef() = 0;
}
}  // namespace
