// The ModelicaUtilities C interface: messages and warnings as pending text of the instance,
// errors as model errors, and strings in the simple-string area.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdarg.h>
#include <string.h>

#include <string>
#include <vector>

#include "array_stacks.h"
#include "host_logging.h"
#include "instance_data.h"
#include "messages.h"
#include "modelica_utilities.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {

using Lines = std::vector<std::string>;

// Runtime texts routed to a test instance (logging on unless a test says otherwise).
class ModelicaUtilities : public ::testing::Test {
protected:
    // Every test starts with the fixture's instance routed as the evaluating and bound instance.
    void SetUp() override { route(unit); }
    // Marks, the function stack and the jump buffer are cleared and both bindings are dropped, so
    // no state of a test reaches the next one.
    void TearDown() override {
        ResetMarks();
        ThreadRuntimeContext* context = GetThreadContext();
        context->functionStack = nullptr;
        memset(&context->jumpBuffer, 0, sizeof(context->jumpBuffer));
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    // The model time is set to 0.5 because error headers print it. The error code and the marks
    // start from zero.
    static void route(UnitInstance& target) {
        ASSERT_NE(target.instance, nullptr);
        setEvaluatingInstance(target.instance);
        BindInstance(target.instance->instanceData);
        target.instance->instanceData->modelTime = 0.5;
        *ErrorCodeRef() = 0;
        ResetMarks();
    }
    Lines messages() const { return unit.host.messages(); }

    UnitInstance unit;
};

// The va_list forms, reached the way library code reaches them.
void formatMessageThroughList(const char* format, ...) {
    // These wrappers build a real va_list, so the V forms are reached through variadic calls.
    va_list arguments;
    va_start(arguments, format);
    ModelicaVFormatMessage(format, arguments);
    va_end(arguments);
}

void formatErrorThroughList(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    ModelicaVFormatError(format, arguments);
    va_end(arguments);
}

// ---------------------------------------------------------------------------------------------
// Messages and warnings
// ---------------------------------------------------------------------------------------------

TEST_F(ModelicaUtilities, MessagesAndWarningsWaitForTheNextLoggedLine) {
    struct Case {
        const char* label;
        void (*send)();
        const char* pending;
    };
    // Messages pass their text through unchanged, including a percent sign. Warnings are prefixed
    // with "Warning: " and end with a newline.
    const Case cases[] = {
        {"message", [] { ModelicaMessage("table loaded;"); }, "table loaded;"},
        {"formatted message", [] { ModelicaFormatMessage("rows=%d cols=%s;", 3, "2"); }, "rows=3 cols=2;"},
        {"message through a list", [] { formatMessageThroughList("%s=%g;", "u", 0.25); }, "u=0.25;"},
        {"warning", [] { ModelicaWarning("extrapolating"); }, "Warning: extrapolating\n"},
        {"formatted warning", [] { ModelicaFormatWarning("x=%g out of range", 1.5); }, "Warning: x=1.5 out of range\n"},
        {"percent sign kept", [] { ModelicaMessage("100% done;"); }, "100% done;"},
    };
    for (const Case& c : cases) {
        unit.host.clear();
        c.send();
        // Sending alone logs nothing, and the text only appears in front of the next logged line.
        EXPECT_TRUE(messages().empty()) << c.label;  // pending: nothing is sent yet
        LogMessage("next");
        EXPECT_EQ(messages(), Lines{std::string(c.pending) + "next"}) << c.label;
        unit.host.clear();
        LogMessage("after");
        // After being attached once, the pending text is gone, so the following line is plain.
        EXPECT_EQ(messages(), Lines{"after"}) << c.label;  // the pending text went with its line
    }
}

TEST_F(ModelicaUtilities, NumbersInMessagesDoNotFollowTheProcessLocale) {
    const std::string saved = setlocale(LC_ALL, nullptr);
    // The test is skipped where the comma-decimal locale cannot be set.
    if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    ModelicaFormatMessage("%g;", 0.5);
    ModelicaFormatWarning("%.2f", 2.25);
    LogMessage("next");
    // The locale is restored before the expectation, so a failure cannot leave it changed for
    // other tests.
    setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(messages(), Lines{"0.5;Warning: 2.25\nnext"});
}

TEST_F(ModelicaUtilities, NothingIsPendingWhileLoggingIsOff) {
    // With logging off, the message and the warning are dropped, while LogLevelMessage at level 1
    // still logs.
    UnitInstance quiet("quiet", 0);
    route(quiet);
    ModelicaFormatMessage("value %d", 1);
    ModelicaWarning("careful");
    LogLevelMessage(1, "warned");
    EXPECT_EQ(quiet.host.messages(), Lines{"warned"});
}

TEST_F(ModelicaUtilities, AMessageTooLongForThePendingTextEmptiesIt) {
    ModelicaMessage("earlier;");
    // A 300-character message does not fit, and the whole pending text is dropped, including the
    // earlier part.
    ModelicaFormatMessage("%s", std::string(300, 'm').c_str());
    LogMessage("next");
    EXPECT_EQ(messages(), Lines{"next"});
}

// ---------------------------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------------------------

TEST_F(ModelicaUtilities, ErrorsAreModelErrorsWithTheirText) {
    struct Case {
        const char* label;
        void (*raise)();
        const char* text;
    };
    const Case cases[] = {
        {"error", [] { ModelicaError("Table \"t\" not found"); }, "Table \"t\" not found"},
        {"formatted error", [] { ModelicaFormatError("row %d of %s", 3, "tab"); }, "row 3 of tab"},
        {"error through a list", [] { formatErrorThroughList("x=%g", 0.125); }, "x=0.125"},
    };
    for (const Case& c : cases) {
        unit.host.clear();
        *ErrorCodeRef() = 0;
        // The error must raise, log the time header and then its text, both as fmi2Error, and set
        // the error code to 1.
        EXPECT_TRUE(raises(c.raise)) << c.label;
        EXPECT_EQ(messages(), (Lines{"Error: The following error was detected at time: 0.5", c.text})) << c.label;
        EXPECT_EQ(*ErrorCodeRef(), 1) << c.label;
        for (const LoggedLine& line : unit.host.lines()) EXPECT_EQ(line.status, fmi2Error) << c.label;
    }
}

TEST_F(ModelicaUtilities, AnErrorNamesTheActiveFunctions) {
    // An active function frame adds a stack section after the text, listing the frame's name.
    FunctionFrame frame{"Modelica.Blocks.Tables.Internal.getTable1DValue", nullptr};
    GetThreadContext()->functionStack = &frame;
    EXPECT_TRUE(raises([] { ModelicaError("No table"); }));
    EXPECT_EQ(messages(), (Lines{"Error: The following error was detected at time: 0.5", "No table",
                                 "The stack of functions is:", "Modelica.Blocks.Tables.Internal.getTable1DValue"}));
}

TEST_F(ModelicaUtilities, AnOverlongFormattedErrorIsCutNotOverrun) {
    const std::string text(6000, 'e');
    EXPECT_TRUE(raises([&] { ModelicaFormatError("%s", text.c_str()); }));
    const Lines lines = messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[1].empty());
    // The 6000-character text must come out shortened to under 4000 characters, not empty, and
    // made only of 'e'.
    EXPECT_LT(lines[1].size(), 4000u);
    EXPECT_EQ(lines[1].find_first_not_of('e'), std::string::npos);
}

TEST(ModelicaUtilitiesDeathTest, AnErrorWithoutAnArmedTrapNeverReturns) {
    // The threadsafe style runs the statement in a fresh process, and with the trap disarmed the
    // error must end that process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            GetThreadContext()->trapArmed = 0;
            ModelicaError("no evaluation is running");
        },
        "");
}

// ---------------------------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------------------------

TEST_F(ModelicaUtilities, AllocatedStringsAreEmptyAndTakeTheirRoom) {
    char* mark = GetStringMark();
    memset(mark, 'x', 8);  // the area is reused: the first byte must be cleared by the allocation
    // Five characters take six bytes with the terminator, so the mark moves to mark + 6, and the
    // duplicate is placed right after.
    char* text = ModelicaAllocateString(5);
    EXPECT_EQ(text, mark);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(GetStringMark(), mark + 6);

    char* copy = ModelicaDuplicateString("copied");
    EXPECT_STREQ(copy, "copied");
    EXPECT_EQ(copy, mark + 6);
}

TEST_F(ModelicaUtilities, AStringThatDoesNotFitIsAModelErrorOrNull) {
    ThreadRuntimeContext* context = GetThreadContext();
    // room is the space left between the string mark and the end of the area.
    const size_t room = static_cast<size_t>(context->Endsimplestring - context->stringmark);
    char* mark = GetStringMark();

    // The failing condition is stringmark+len+1<Endsimplestring. With len = room - 1 the sum
    // equals the end, so it fails, and so do the largest size_t and a room-long copy. The
    // error-return forms give null, log nothing, leave the error code at 0 and leave the mark
    // where it was.
    EXPECT_EQ(ModelicaAllocateStringWithErrorReturn(room - 1), nullptr);
    EXPECT_EQ(ModelicaAllocateStringWithErrorReturn(static_cast<size_t>(-1)), nullptr);
    EXPECT_EQ(ModelicaDuplicateStringWithErrorReturn(std::string(room, 'd').c_str()), nullptr);
    EXPECT_EQ(GetStringMark(), mark);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(*ErrorCodeRef(), 0);

    // The raising form logs the failed condition as the second message and also leaves the mark
    // unchanged.
    EXPECT_TRUE(raises([room] { ModelicaAllocateString(room - 1); }));
    EXPECT_EQ(messages()[1], "  Room to allocate string\n  Failed condition: stringmark+len+1<Endsimplestring\n");
    EXPECT_EQ(GetStringMark(), mark);

    // room - 2 is the largest length that fits, since mark + room - 1 is still below the end.
    char* last = ModelicaAllocateStringWithErrorReturn(room - 2);
    EXPECT_EQ(last, mark);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last[0], '\0');
}

}  // namespace
