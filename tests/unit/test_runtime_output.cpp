// The runtime's output channel: streams, callback and line prefixes, banners, the numbered
// texts of kverru_, and the solvers' print routines.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "host_logging.h"
#include "runtime_globals.h"
#include "runtime_output.h"
#include "unit_instance.h"

namespace {
using Received = std::vector<std::pair<int, std::string>>;
using Lines = std::vector<std::string>;

// Every (type, text) pair the callback received, in arrival order; SetUp clears it so each test
// sees only the lines it caused.
Received received;
// Counts callback calls whose third argument was not null; the tests expect zero, so the runtime
// always passes null there in the cases shown.
int nonNullThirdArguments = 0;

// Callback that useCallback installs. It copies the text into a std::string, so the runtime's
// buffer only has to live for the duration of the call.
void recordLine(int type, const char* text, const char* third) {
    received.emplace_back(type, text);
    if (third != nullptr) ++nonNullThirdArguments;
}

// Reads back what a tmpfile received: flush so buffered bytes reach the file, then rewind because
// writing left the position at the end.
std::string contents(FILE* stream) {
    fflush(stream);
    rewind(stream);
    std::string text;
    for (int c = fgetc(stream); c != EOF; c = fgetc(stream)) text += static_cast<char>(c);
    return text;
}

// Restores the process-wide globals after each test; host lines reach a fresh instance.
class RuntimeOutput : public ::testing::Test {
protected:
    // Copies the process-wide globals before the test changes streams, callback or flags; TearDown
    // writes the copy back so none of it leaks into the next test.
    void SetUp() override {
        saved = *runtimeGlobals();
        received.clear();
        nonNullThirdArguments = 0;
        // Binds the fixture's instance so lines the runtime hands to the host end up in unit.host.
        setEvaluatingInstance(unit.instance);
    }
    void TearDown() override {
        // Unbinds before the globals are restored, so later code outside this fixture finds no
        // evaluating instance.
        setEvaluatingInstance(nullptr);
        *runtimeGlobals() = saved;
    }
    void useCallback(const char* modelName = "Plant") {
        // With a callback set, the tests read output from received instead of from streams; the
        // model name set here is the one the banners print.
        runtimeGlobals()->messageCallback = recordLine;
        runtimeGlobals()->modelName = modelName;
    }

    RuntimeGlobals saved{};
    // A fresh instance for each test, with its own host log.
    UnitInstance unit;
};

TEST_F(RuntimeOutput, CallbackReceivesEveryLineEvenWhenQuiet) {
    useCallback();
    // Quiet output is checked to leave the callback path untouched: both the plain and the error
    // line still arrive.
    runtimeGlobals()->quietOutput = 1;
    runtimeOutput(0, "plain");
    runtimeOutput(2, "error");
    // Types pass through unchanged, and each call arrives as exactly one callback line.
    EXPECT_EQ(received, (Received{{0, "plain"}, {2, "error"}}));
    EXPECT_EQ(nonNullThirdArguments, 0);
}

// Type 0 goes to outputStream and standard output; types 1 and 2 go to logStream and standard
// error.
TEST_F(RuntimeOutput, LinesGoToTheStreamOfTheirTypeAndToTheStandardStream) {
    FILE* output = tmpfile();
    FILE* log = tmpfile();
    ASSERT_NE(output, nullptr);
    ASSERT_NE(log, nullptr);
    runtimeGlobals()->outputStream = output;
    runtimeGlobals()->logStream = log;

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    runtimeOutput(0, "out;");
    runtimeOutput(1, "warn;");
    runtimeOutput(2, "err;");
    // Quiet suppresses the type 0 line on both the stream and standard output.
    runtimeGlobals()->quietOutput = 1;
    runtimeOutput(0, "quiet;");
    runtimeGlobals()->quietOutput = 0;
    // With logStream null, the error line reaches neither the log nor standard error, as the
    // expected texts show.
    runtimeGlobals()->logStream = nullptr;
    runtimeOutput(2, "no stream;");
    // Flushes stdout so buffered bytes are included in what is captured.
    fflush(stdout);
    std::string standardError = ::testing::internal::GetCapturedStderr();
    std::string standardOutput = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(contents(output), "out;");
    EXPECT_EQ(contents(log), "warn;err;");
    EXPECT_EQ(standardOutput, "out;");
    EXPECT_EQ(standardError, "warn;err;");
    fclose(output);
    fclose(log);
}

TEST_F(RuntimeOutput, StandardOutputAsTheStreamIsWrittenOnce) {
    // When the output stream is stdout itself, the expectation is a single copy, not one for the
    // stream plus one for the standard echo.
    runtimeGlobals()->outputStream = stdout;
    ::testing::internal::CaptureStdout();
    runtimeOutput(0, "once");
    fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "once");
}

TEST_F(RuntimeOutput, NamePrefixStartsEveryWrittenLine) {
    FILE* output = tmpfile();
    ASSERT_NE(output, nullptr);
    runtimeGlobals()->outputStream = output;
    runtimeGlobals()->modelName = "Plant";
    // With the prefix on, "Plant | " starts every line, including a line cut off at the end of a
    // call ("d"), and nothing is echoed to standard output.
    runtimeGlobals()->namePrefix = 1;
    ::testing::internal::CaptureStdout();
    runtimeOutput(0, "a\nb\n");
    runtimeOutput(0, "c\nd");
    fflush(stdout);
    std::string standardOutput = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(contents(output), "Plant | a\nPlant | b\nPlant | c\nPlant | d");
    EXPECT_EQ(standardOutput, "");
    fclose(output);
}

// Types 1 and 2 send three lines: a banner naming the model, the text, and a lone newline. Type 0
// sends only the text.
TEST_F(RuntimeOutput, TypedMessagesCarryTheirBanner) {
    useCallback();
    writeTypedMessage(1, "w");
    writeTypedMessage(2, "e");
    writeTypedMessage(0, "o");
    EXPECT_EQ(received, (Received{{1, "\n... Warning message from Plant\n"},
                                  {1, "w"},
                                  {1, "\n"},
                                  {2, "\n... Error message from Plant\n"},
                                  {2, "e"},
                                  {2, "\n"},
                                  {0, "o"}}));
}

// The message is passed with a pointer to its type and an explicit length: 1200 characters are cut
// to 998, then a newline is added. writeMessage takes only the first 3 characters, adds a newline,
// sends them as type 0 and returns 0.
TEST_F(RuntimeOutput, MessageWithBannerTakesAtMost998Characters) {
    useCallback();
    const std::string text(1200, 'm');
    const int error = 2;
    messageWithBanner(&error, text.c_str(), 1200);
    EXPECT_EQ(writeMessage("abcdef", 3), 0);
    EXPECT_EQ(
        received,
        (Received{
            {2, "\n... Error message from Plant\n"}, {2, std::string(998, 'm') + "\n"}, {2, "\n"}, {0, "abc\n"}}));
}

// A log named "nolog" keeps its stream; any other name leaves logStream null afterwards, whatever
// the argument.
TEST_F(RuntimeOutput, CloseRuntimeLogKeepsALogNamedNolog) {
    FILE* log = tmpfile();
    ASSERT_NE(log, nullptr);
    runtimeGlobals()->logStream = log;
    runtimeGlobals()->logName = "nolog";
    closeRuntimeLog(0);
    EXPECT_EQ(runtimeGlobals()->logStream, log);

    runtimeGlobals()->logName = "run.log";
    closeRuntimeLog(2);
    EXPECT_EQ(runtimeGlobals()->logStream, nullptr);
}

TEST_F(RuntimeOutput, ModelNameIsTheGlobalsName) {
    // Before this test sets a name, the name read back is the five question marks.
    EXPECT_STREQ(runtimeModelName(), "?????");
    runtimeGlobals()->modelName = "Plant";
    EXPECT_STREQ(runtimeModelName(), "Plant");
}

TEST_F(RuntimeOutput, ErrorNumberWritesBannerTextAndEmptyLine) {
    useCallback();
    int type = 2, number = 1011;
    // The 8-character blank-padded field is trimmed to "abc" before it goes into the text.
    char field[] = "abc     ";
    EXPECT_EQ(kverru_(&type, &number, nullptr, nullptr, field, 8), 0);
    EXPECT_EQ(received,
              (Received{{2, "\n... Error message from Plant\n"}, {2, "KVblock abc is not defined.\n"}, {2, "\n"}}));
}

TEST_F(RuntimeOutput, UnknownErrorNumberNamesItself) {
    useCallback();
    int type = 0;
    // Numbers outside the table are echoed as given: 1060 and 1000 as well as 0 and -5.
    for (int number : {1060, 1000, 0, -5}) {
        received.clear();
        kverru_(&type, &number, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(received,
                  (Received{{0, "No error text available (wrong error number " + std::to_string(number) + ").\n"}}));
    }
}

struct ErrorTextCase {
    int number;
    std::vector<double> reals;
    std::vector<int> integers;
    std::string strings;  // fields of stringLength characters, or NUL-separated when it is 0
    int stringLength;
    std::string expected;
};

TEST_F(RuntimeOutput, ErrorTextsTakeTheirArgumentsInTurn) {
    useCallback();
    // Case 1012 lies inside the numbered range but has no text; its fallback names 12, not 1012.
    const std::vector<ErrorTextCase> cases = {
        {1012, {}, {}, "", 0, "No error text available (wrong error number 12).\n"},
        {1053,
         {},
         {99},
         "",
         0,
         "Error in KVblock auxiliary subroutine BLOLUB:\nNo more logical unit numbers available\n"
         "(maximum number of unit numbers: 99).\n"},
        {1016,
         {-1.5},
         {3},
         "",
         0,
         "Warning in KVblock utility subroutine BLO3DD:\nArgument DVAL (=-1.500000e+00) must be greater than 0.0D0\n"
         "for TYPE = 3. Call of BLO3DD is ignored.\n"},
        {1008,
         {},
         {2},
         "B1",
         0,
         " Error in KVblock B1, when calling subroutine blockB\nwith iopt=2: Argument INFO(3) (= 2) has to be 0 or "
         "1.\n"},
        {1041,
         {},
         {4, 5, 6},
         std::string("Real\0P\0", 7),
         0,
         "Error in KVblock utility subroutine BLO3Rx:\nDefinition of Real parameter P with its\n4 array elements is "
         "rejected, since more\nparameter elements defined as required\n(number of already defined parameter "
         "elements: 5,\n maximum number of parameter elements        : 6).\nYou have to modify your blockB "
         "subroutine correspondingly.\n"},
        {1039,
         {},
         {2, 0},
         "Real  Gain  ",
         6,
         "Error in KVblock utility subroutine BLO3Rx:\nArgument DIM(2) = 0 of Real parameter Gain is wrong.\n"
         "Must be greater than zero.\nYou have to modify your blockB subroutine correspondingly.\n"},
        {1048,
         {},
         {8},
         "u",
         0,
         "Error in KVblock utility subroutine BLO3Sx:\nDefinition of signal \"u\" is rejected since for this "
         "signal\ncategory already 8 elements defined, which is the maximum.\nYou have to modify your blockB "
         "subroutine correspondingly.\n"},
        // A field of blanks keeps one; a NUL ending the field is dropped and ends the trimming.
        {1011, {}, {}, "    ", 4, "KVblock   is not defined.\n"},
        {1011, {}, {}, std::string("ab \0", 4), 4, "KVblock ab  is not defined.\n"},
        {1011, {}, {}, std::string("ab\0\0\0\0", 6), 6, "KVblock ab is not defined.\n"},
    };
    int type = 0;
    for (const ErrorTextCase& c : cases) {
        SCOPED_TRACE(c.number);
        received.clear();
        int number = c.number;
        // Non-const copies, so data() gives writable pointers; an empty vector may give any
        // pointer, and those cases read nothing from it.
        std::vector<double> reals = c.reals;
        std::vector<int> integers = c.integers;
        std::string strings = c.strings;
        // Type 0 is used so no banner is sent, and each case yields exactly one callback line.
        kverru_(&type, &number, reals.data(), integers.data(), strings.data(), c.stringLength);
        EXPECT_EQ(received, (Received{{0, c.expected}}));
    }
}

TEST_F(RuntimeOutput, ErrorTextIsCutAt1999Characters) {
    useCallback();
    const std::string name(3000, 'a');
    // With stringLength 0 the name is taken up to its NUL. "KVblock " (8 characters) plus 1991 'a'
    // makes 1999 characters; the format's tail is lost.
    formatErrorText(0, "kverru_", "KVblock %s is not defined.\n", nullptr, nullptr, name.c_str(), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].second, "KVblock " + std::string(1991, 'a'));
}

TEST_F(RuntimeOutput, OtherPercentPairsAreCopied) {
    useCallback();
    const int integers[] = {7};
    // Only %d is replaced here, by integers[0] = 7; "%x", "%%" and a trailing "%" are copied
    // character for character.
    formatErrorText(0, "r", "100%x of %d%% %", nullptr, integers, nullptr, 0);
    EXPECT_EQ(received, (Received{{0, "100%x of 7%% %"}}));
}

TEST_F(RuntimeOutput, PrintedTextsAreCutAndTrimmed) {
    const std::string longText = std::string(190, 'a') + std::string(10, ' ') + std::string(50, 'b');
    // A 250-character text is cut to 200 characters (190 'a' and 10 blanks), and its trailing
    // blanks are then dropped, leaving 190 'a'.
    printTextLog(longText.c_str(), 250);
    // The text ends at the NUL even though the length says 7; an all-blank text keeps one blank.
    printTextLog("abc\0zzz", 7);
    printTextLog("    ", 4);
    printText(0, "abcdef", 3);
    // printLine is neither cut nor trimmed: all 300 characters and both trailing blanks reach the
    // host.
    printLine(0, (std::string(300, 'L') + "  ").c_str());
    EXPECT_EQ(unit.host.messages(), (Lines{std::string(190, 'a'), "abc", " ", "abc", std::string(300, 'L') + "  "}));
}

TEST_F(RuntimeOutput, PrintedValuesAndIntegersFollowTheirText) {
    const double value = 0.5;
    const int count = 7;
    const std::string longText(200, 'v');
    // The text's trailing blanks are trimmed and one blank separates it from the value. A
    // 200-character text keeps 178 characters before a real and 183 before an integer.
    printValueLog("Residual norm  ", &value, 15);
    printValue(0, longText.c_str(), &value, 200);
    printIntegerLog("Iterations", &count, 10);
    printInteger(0, longText.c_str(), &count, 200);
    EXPECT_EQ(unit.host.messages(), (Lines{"Residual norm 0.5", std::string(178, 'v') + " 0.5", "Iterations 7",
                                           std::string(183, 'v') + " 7"}));
}

TEST_F(RuntimeOutput, WarningPrintsBypassTheHostAndAreDroppedWithoutAChannel) {
    const double value = 1e-9;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Warning and error types bypass the host; with no callback they are not written to the
    // standard streams either.
    printValue(1, "step", &value, 4);
    printLine(2, "failed");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(unit.host.lines().empty());

    useCallback();
    printValue(1, "step", &value, 4);
    printLine(2, "failed");
    // Through the callback, each print is followed by its own "\n" line, and the real is written
    // with an upper-case exponent.
    EXPECT_EQ(received, (Received{{1, "step 1E-09"}, {1, "\n"}, {2, "failed"}, {2, "\n"}}));
    EXPECT_TRUE(unit.host.lines().empty());
}

TEST_F(RuntimeOutput, VectorBreaksAfterFiveValues) {
    const double values[] = {1, 2, 3, 4, 5, 6, 7};
    const int seven = 7, five = 5, none = 0;
    // The name "x  " is trimmed to "x". After five values the line breaks; the continuation is
    // indented by the leading indent plus two blanks. Exactly five values give no break, and zero
    // values give "{ }".
    printVectorLog("x  ", values, &seven, 3);
    printVectorIndented(0, "x", values, &seven, 1, 3);
    printVector(0, "y", values, &five, 1);
    printVector(0, "z", values, &none, 1);
    EXPECT_EQ(unit.host.messages(), (Lines{"x{ 1, 2, 3, 4, 5,", "  6, 7 }", "   x{ 1, 2, 3, 4, 5,", "     6, 7 }",
                                           "y{ 1, 2, 3, 4, 5 }", "z{ }"}));
}

TEST_F(RuntimeOutput, VectorAddsNoValueToALineOf180Characters) {
    const double values[] = {1, 2};
    const int two = 2;
    const std::string name(179, 'n');  // with the brace the line holds 180 characters
    const std::string shorter(178, 'n');
    // A 179-character name leaves no room for any value. A 178-character name fits only the first
    // value; the second is dropped, but the closing brace is still written.
    printVectorLog(name.c_str(), values, &two, 179);
    printVectorLog(shorter.c_str(), values, &two, 178);
    EXPECT_EQ(unit.host.messages(), (Lines{name + "{ }", shorter + "{ 1, }"}));
}

TEST_F(RuntimeOutput, VectorLinesNeverExceed200Characters) {
    const double values[] = {1};
    const int one = 1;
    const std::string name(198, 'n');
    // Indent 150 plus a 198-character name is cut to 100 blanks and the first 100 characters of
    // the name: 200 in all.
    printVectorIndented(0, name.c_str(), values, &one, 198, 150);
    ASSERT_EQ(unit.host.messages().size(), 1u);
    EXPECT_EQ(unit.host.messages()[0], std::string(100, ' ') + std::string(100, 'n'));
}

TEST_F(RuntimeOutput, VectorOfAnErrorTypeGoesToTheChannelLineByLine) {
    useCallback();
    const double values[] = {1, 2, 3, 4, 5, 6};
    const int six = 6;
    // An error-type vector bypasses the host and goes to the callback one line at a time, each
    // line followed by a separate "\n" line.
    printVector(2, "r", values, &six, 1);
    EXPECT_EQ(received, (Received{{2, "r{ 1, 2, 3, 4, 5,"}, {2, "\n"}, {2, "  6 }"}, {2, "\n"}}));
    EXPECT_TRUE(unit.host.lines().empty());
}
}  // namespace
