// Strings in the simple-string area: room and its limit, concatenation, the String()
// conversions with their texts, limits and reports, and their independence of the process
// locale.
#include <gtest/gtest.h>
#include <locale.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "array_stacks.h"
#include "host_logging.h"
#include "instance_data.h"
#include "runtime_trap.h"
#include "simple_strings.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {

// Builds the report text as the tests expect it: the message and the failed condition, each on its
// own line indented by two spaces. An empty message still yields the leading two spaces.
std::string failedCondition(const std::string& message, const std::string& condition) {
    return "  " + message + "\n  Failed condition: " + condition + "\n";
}

// Runtime texts routed to a test instance bound to this thread, with a fresh string area.
class SimpleStrings : public ::testing::Test {
protected:
    // Binds the unit instance both as the evaluating instance and as the runtime's instance. It
    // then zeroes the error code, which later tests expect to read as 1 after a refusal, and
    // resets the marks so each test starts with the whole area.
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        *ErrorCodeRef() = 0;
        ResetMarks();
    }
    // Undoes SetUp and also clears the thread's function stack and jump buffer. The next test on
    // this thread then does not start with them set.
    void TearDown() override {
        ResetMarks();
        ThreadRuntimeContext* context = GetThreadContext();
        context->functionStack = nullptr;
        memset(&context->jumpBuffer, 0, sizeof(context->jumpBuffer));
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    // The error text of the single report sent since the fixture started.
    std::string reportedText() const {
        // A single report arrives as two lines, the second holding the error text. Any other count
        // comes back as a marker such as "<3 lines>", so a mismatch shows the count instead of
        // indexing past the vector.
        std::vector<std::string> lines = unit.host.messages();
        return lines.size() == 2 ? lines[1] : "<" + std::to_string(lines.size()) + " lines>";
    }
    // Bytes between the current mark and the area's end. Right after a reset this equals
    // kSimpleStringAreaSize.
    static size_t roomLeft() {
        ThreadRuntimeContext* context = GetThreadContext();
        return static_cast<size_t>(context->Endsimplestring - context->stringmark);
    }

    UnitInstance unit;
};

// ---------------------------------------------------------------------------------------------
// The area
// ---------------------------------------------------------------------------------------------

TEST_F(SimpleStrings, TheLastByteOfTheAreaIsNeverHandedOut) {
    char* start = GetStringMark();
    ASSERT_EQ(roomLeft(), kSimpleStringAreaSize);

    // A request of len bytes needs stringmark+len+1 strictly below the end. With room N, len N-1
    // gives mark+N, which is the end itself, so it is refused.
    EXPECT_TRUE(raises([] { AllocSimpleString(kSimpleStringAreaSize - 1); }));
    EXPECT_EQ(reportedText(), failedCondition("Room to allocate string", "stringmark+len+1<Endsimplestring"));
    EXPECT_EQ(GetStringMark(), start);  // a refused request moves nothing

    // len N-2 gives mark+N-1, which is below the end, so it is accepted. The mark moves by N-1,
    // leaving 1 byte that no request, even of length 0, can take.
    char* room = AllocSimpleString(kSimpleStringAreaSize - 2);
    EXPECT_EQ(room, start);
    EXPECT_EQ(roomLeft(), 1u);
    EXPECT_FALSE(SimpleStringFits(0));
}

// These lengths are so large that adding them to the mark cannot be represented. Each must still
// be refused, both by the check and by the allocation, and leave the mark where it was.
TEST_F(SimpleStrings, HugeLengthsAreRefusedWithoutWrapping) {
    char* start = GetStringMark();
    for (size_t n : {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX / 2, static_cast<size_t>(-10000)}) {
        EXPECT_FALSE(SimpleStringFits(n)) << n;
        EXPECT_TRUE(raises([n] { AllocSimpleString(n); })) << n;
        EXPECT_EQ(GetStringMark(), start) << n;
    }
}

TEST_F(SimpleStrings, ConcatenationThatWouldEndExactlyAtTheEndFails) {
    const std::string a(5000, 'a');
    // With a of 5000 characters and b of N-1-5000, the joined text is N-1 long and needs N bytes
    // with its NUL. That reaches exactly the end, so it is refused; one character fewer fits and
    // leaves exactly 1 byte.
    const std::string tooLong(kSimpleStringAreaSize - 1 - a.size(), 'b');  // result + NUL reach the end
    EXPECT_TRUE(raises([&] { StringConcat(a.c_str(), tooLong.c_str()); }));
    EXPECT_EQ(reportedText(), failedCondition("Room to allocate string", "stringmark+len+1<Endsimplestring"));

    const std::string fits(tooLong.size() - 1, 'b');
    const char* joined = StringConcat(a.c_str(), fits.c_str());
    EXPECT_EQ(std::string(joined), a + fits);
    EXPECT_EQ(roomLeft(), 1u);
}

TEST_F(SimpleStrings, ConcatenationMakesOneNewStringAndTreatsNullAsEmpty) {
    char* start = GetStringMark();
    // The joined text starts at the old mark, and the mark moves by 5 characters + 1 NUL = 6. A
    // null side contributes no characters.
    const char* joined = StringConcat("ab", "cde");
    EXPECT_STREQ(joined, "abcde");
    EXPECT_EQ(joined, start);
    EXPECT_EQ(GetStringMark(), start + 6);
    EXPECT_STREQ(StringConcat(nullptr, "x"), "x");
    EXPECT_STREQ(StringConcat("y", nullptr), "y");
}

TEST_F(SimpleStrings, TheAreaIsAllocatedOnFirstUseAfterARelease) {
    // After the thread's stacks are released, the first conversion sets up a fresh area and writes
    // its text at that area's start.
    ReleaseThreadStacks();
    const char* text = RealToStringDefault(2.5, 0, 0);
    ThreadRuntimeContext* context = GetThreadContext();
    ASSERT_NE(context->startsimplestring, nullptr);
    EXPECT_EQ(text, context->startsimplestring);
    EXPECT_STREQ(text, "2.5");
}

// ---------------------------------------------------------------------------------------------
// Conversions: texts
// ---------------------------------------------------------------------------------------------

struct ConversionCase {
    const char* label;
    // Called inside the loop, after each ResetMarks, so every conversion starts from an empty
    // area.
    std::function<const char*()> convert;
    const char* expected;
};

StringArray colourNames() {
    // Static storage keeps the returned array valid after return. Enumeration values are 1-based,
    // as the cases show: 1 red, 2 green, 3 blue.
    static int32_t dims[1] = {3};
    static char red[] = "red", green[] = "green", blue[] = "blue";
    static char* names[3] = {red, green, blue};
    return StringArray{1, dims, names};
}

const std::vector<ConversionCase>& conversionCases() {
    // Built once and shared by both text tests. A justification flag of 1 pads on the right and 0
    // on the left, and a negative width also pads on the right: width -8 gives "2.5" and five
    // spaces. A text longer than the width is not cut.
    static const std::vector<ConversionCase> cases = {
        {"Real default", [] { return RealToStringDefault(2.5, 0, 0); }, "2.5"},
        {"Real left justified", [] { return RealToStringDefault(2.5, 1, 6); }, "2.5   "},
        {"Real right justified", [] { return RealToStringDefault(2.5, 0, 6); }, "   2.5"},
        {"Real negative width justifies left", [] { return RealToString(2.5, 0, -8, 6); }, "2.5     "},
        {"Real 3 significant digits", [] { return RealToString(1.0 / 3.0, 0, 0, 3); }, "0.333"},
        {"Real exponent form", [] { return RealToStringDefault(1e20, 0, 0); }, "1e+20"},
        {"Real 10 significant digits", [] { return RealToString(-1234.5678, 0, 0, 10); }, "-1234.5678"},
        {"Real small number", [] { return RealToStringDefault(0.000012345678, 0, 0); }, "1.23457e-05"},
        {"Real width and precision 39", [] { return RealToStringPrecision(1.0 / 3.0, 39, 39); },
         "0.333333333333333314829616256247390992939"},
        {"Real width 8 precision 3", [] { return RealToStringPrecision(3.14159, 8, 3); }, "    3.14"},
        {"Integer", [] { return IntegerToString(-17, 0, 0); }, "-17"},
        {"Integer left justified", [] { return IntegerToString(42, 1, 5); }, "42   "},
        {"Integer right justified", [] { return IntegerToString(42, 0, 5); }, "   42"},
        {"Integer with precision", [] { return IntegerToStringPrecision(42, 6, 4); }, "  0042"},
        {"Boolean true", [] { return BooleanToString(1, 0, 0); }, "true"},
        {"Boolean any non-zero is true", [] { return BooleanToString(-3, 0, 0); }, "true"},
        {"Boolean false padded right", [] { return BooleanToString(0, 0, 7); }, "  false"},
        {"Boolean true padded left", [] { return BooleanToString(1, 1, 6); }, "true  "},
        {"Boolean negative width", [] { return BooleanToString(1, 0, -6); }, "true  "},
        {"Boolean longer than width", [] { return BooleanToString(0, 0, 3); }, "false"},
        {"format 10.3f", [] { return RealToStringFormat(2.5, "10.3f"); }, "     2.500"},
        {"format -10.3f", [] { return RealToStringFormat(2.5, "-10.3f"); }, "2.500     "},
        {"format 08.2f", [] { return RealToStringFormat(2.5, "08.2f"); }, "00002.50"},
        {"format e", [] { return RealToStringFormat(2.5, "e"); }, "2.500000e+00"},
        {"format +.2e", [] { return RealToStringFormat(2.5, "+.2e"); }, "+2.50e+00"},
        {"format .f", [] { return RealToStringFormat(2.5, ".f"); }, "2"},
        {"format lg", [] { return RealToStringFormat(1234567.0, "lg"); }, "1.23457e+06"},
        {"format G", [] { return RealToStringFormat(1e-10, "G"); }, "1E-10"},
        {"format a", [] { return RealToStringFormat(2.5, "a"); }, "0x1.4p+1"},
        {"format 5d", [] { return RealToStringFormat(42.0, "5d"); }, "   42"},
        {"format d of a large whole number", [] { return RealToStringFormat(-4e15, "d"); }, "-4000000000000000"},
        {"format d of the lowest 64-bit integer", [] { return RealToStringFormat(-9223372036854775808.0, "d"); },
         "-9223372036854775808"},
        {"format x", [] { return RealToStringFormat(255.0, "x"); }, "ff"},
        {"format #o", [] { return RealToStringFormat(8.0, "#o"); }, "010"},
        {"format 99f fills 99 characters", [] { return RealToStringFormat(1.0, "99f"); },
         "                                                                                           1.000000"},
        {"enumeration", [] { return EnumToString(2, 0, 0, colourNames()); }, "green"},
        {"enumeration left justified", [] { return EnumToString(3, 1, 6, colourNames()); }, "blue  "},
        {"enumeration right justified", [] { return EnumToString(1, 0, 5, colourNames()); }, "  red"},
    };
    return cases;
}

// Every conversion gives its text, in the area, taking exactly its length plus one (formats
// take the room of "%" + format too).
void expectConversionTexts() {
    for (const ConversionCase& c : conversionCases()) {
        // Marks are reset for each case so the text's end can be checked: the mark must sit
        // exactly one past its NUL. A format case places its result after the stored format, so
        // the text is only required to be at or after the old mark.
        ResetMarks();
        char* before = GetStringMark();
        const char* text = c.convert();
        EXPECT_STREQ(text, c.expected) << c.label;
        EXPECT_EQ(GetStringMark(), text + strlen(c.expected) + 1) << c.label;
        EXPECT_GE(text, before) << c.label;
    }
}

TEST_F(SimpleStrings, ConversionTexts) {
    // No conversion within its limits may send a report.
    expectConversionTexts();
    EXPECT_TRUE(unit.host.messages().empty());
}

TEST_F(SimpleStrings, ConversionTextsDoNotFollowTheProcessLocale) {
    const std::string saved = setlocale(LC_ALL, nullptr);
    // Skipped where the locale is missing, since only a locale with a comma as decimal separator
    // tells the two behaviours apart.
    if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    char probe[32];
    snprintf(probe, sizeof(probe), "%g", 2.5);
    const std::string processForm = probe;

    // The same expected texts as the plain test, so every one must still use '.' as its separator.
    expectConversionTexts();
    setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(processForm, "2,5");  // the locale was in force: the process's own printf uses a comma
}

TEST_F(SimpleStrings, FormatTakesRoomForItsFormatTextToo) {
    char* start = GetStringMark();
    const char* text = RealToStringFormat(2.5, "10.3f");
    // The format is first stored as "%10.3f" with its NUL, 7 bytes at the start. The result text
    // follows at start + 7.
    EXPECT_EQ(text, start + strlen("%10.3f") + 1);
    EXPECT_STREQ(start, "%10.3f");
}

TEST_F(SimpleStrings, ResultsStayValidWhileLaterOnesAreMade) {
    // Each result keeps its own room in the area, so later conversions do not overwrite earlier
    // texts until the marks are reset.
    const char* first = RealToStringDefault(2.5, 0, 0);
    const char* second = IntegerToString(123456, 0, 0);
    const char* third = BooleanToString(0, 1, 8);
    EXPECT_STREQ(first, "2.5");
    EXPECT_STREQ(second, "123456");
    EXPECT_STREQ(third, "false   ");
}

TEST_F(SimpleStrings, LongEnumerationNamesAreNotCut) {
    // The name is 600 characters, far past the width of 20 and the width limit of 40. It must come
    // back whole.
    std::string longName(600, 'n');
    int32_t dims[1] = {1};
    char* names[1] = {longName.data()};
    EXPECT_EQ(std::string(EnumToString(1, 0, 20, StringArray{1, dims, names})), longName);
}

// ---------------------------------------------------------------------------------------------
// Conversions: limits and reports
// ---------------------------------------------------------------------------------------------

struct RefusalCase {
    const char* label;
    std::function<void()> convert;
    std::string report;
};

// These reports have an empty message, so they hold only the indented failed condition. Limits are
// exclusive: 40 and -40 are refused, while 39 and -39 pass in the test below.
const std::string kPrecisionReport = failedCondition("", "precision<40 && minwidth<40");
const std::string kWidthReport = failedCondition("", "minwidth<40");
const std::string kNegativeWidthReport = failedCondition("", "minwidth>-40");
const std::string kFormatResultReport = failedCondition("", "buf[99]=='\\0'");
const std::string kEnumReport = failedCondition("", "names.ndims==1 && x>=1 && x<=names.dims[0]");

// As the logger receives it: every '#' doubled, the FMI escape of a literal '#'.
std::string formatReport(const std::string& format) {
    // The text quotes the format as given, and '#' also occurs in the constant list of flags "-+
    // #0". Every expected format report therefore contains "##".
    const std::string text =
        failedCondition("String(x, format) with format \"" + format +
                            "\": the format must be one numeric conversion [flags][width][.precision]conversion, "
                            "flags from \"-+ #0\", conversion one of eEfFgGaA or diouxX",
                        "format==[flags][width][.precision]conversion");
    std::string logged;
    for (char c : text) logged += c == '#' ? std::string("##") : std::string(1, c);
    return logged;
}

std::string integralReport(const std::string& format, const std::string& value) {
    // Refuses an Integer conversion of a value that is not whole. The value is quoted as the
    // runtime prints it, for example "nan" for NaN.
    return failedCondition(
        "String(x, format) with format \"" + format + "\": an Integer conversion needs an integral value, not " + value,
        "x==floor(x)");
}

// A whole number that no 64-bit integer holds: the range is the reason, not integrality.
std::string rangeReport(const std::string& format, const std::string& value) {
    // 2^63 itself is refused, while -2^63 is accepted in the text cases above. Values are quoted
    // with as many digits as they need, such as 1e+19 against 1.0000000000000001e+300.
    return failedCondition("String(x, format) with format \"" + format + "\": " + value +
                               " is outside the range of the Integer conversion, -9223372036854775808 to "
                               "9223372036854775807",
                           "x>=-9223372036854775808 && x<=9223372036854775807");
}

TEST_F(SimpleStrings, LimitsAndBadArgumentsAreModelErrors) {
    int32_t matrixDims[2] = {1, 3};
    // A 1x3 names array has two dims. Value 1 is in range, so only the ndims==1 part of the
    // enumeration check fails.
    char* matrixNames[3] = {nullptr, nullptr, nullptr};
    const StringArray matrix{2, matrixDims, matrixNames};
    // The Real conversions and the Integer precision form report the joint condition on precision
    // and width, even when only the width is too large. Integer, Boolean and enumeration widths
    // report the width alone. A format result must fit in 99 characters plus NUL: "99f" fits,
    // "100f" is refused.
    const std::vector<RefusalCase> cases = {
        {"Real width 40", [] { RealToStringPrecision(1.0, 40, 3); }, kPrecisionReport},
        {"Real precision 40", [] { RealToStringPrecision(1.0, 3, 40); }, kPrecisionReport},
        {"String(x) minimum length 40", [] { RealToString(1.0, 0, 40, 6); }, kPrecisionReport},
        {"String(x) 40 digits", [] { RealToString(1.0, 1, 0, 40); }, kPrecisionReport},
        {"Integer precision 40", [] { IntegerToStringPrecision(1, 0, 40); }, kPrecisionReport},
        {"Real width -40", [] { RealToString(1.0, 0, -40, 6); }, kNegativeWidthReport},
        {"Integer width 40", [] { IntegerToString(1, 0, 40); }, kWidthReport},
        {"Integer huge negative width", [] { IntegerToString(1, 0, -100000); }, kNegativeWidthReport},
        {"Boolean width 40", [] { BooleanToString(1, 1, 40); }, kWidthReport},
        {"Boolean width -40", [] { BooleanToString(1, 1, -40); }, kNegativeWidthReport},
        {"enumeration width 40", [] { EnumToString(1, 0, 40, colourNames()); }, kWidthReport},
        {"enumeration value 0", [] { EnumToString(0, 0, 0, colourNames()); }, kEnumReport},
        {"enumeration value 4", [] { EnumToString(4, 0, 0, colourNames()); }, kEnumReport},
        {"enumeration names not a vector", [matrix] { EnumToString(1, 0, 0, matrix); }, kEnumReport},
        {"format result of 100 characters", [] { RealToStringFormat(1.0, "100f"); }, kFormatResultReport},
        {"format result of 308 characters", [] { RealToStringFormat(1e300, ".3f"); }, kFormatResultReport},
        {"format d of a fraction", [] { RealToStringFormat(2.5, "d"); }, integralReport("d", "2.5")},
        {"format x of NaN", [] { RealToStringFormat(NAN, "x"); }, integralReport("x", "nan")},
        {"format d beyond 64 bits", [] { RealToStringFormat(1e19, "d"); }, rangeReport("d", "1e+19")},
        {"format d of 1e300", [] { RealToStringFormat(1e300, "d"); }, rangeReport("d", "1.0000000000000001e+300")},
        {"format d of 2^63", [] { RealToStringFormat(9223372036854775808.0, "d"); },
         rangeReport("d", "9.2233720368547758e+18")},
        {"format u below -2^63", [] { RealToStringFormat(-1e19, "u"); }, rangeReport("u", "-1e+19")},
        {"format x of -infinity", [] { RealToStringFormat(-INFINITY, "x"); }, rangeReport("x", "-inf")},
    };
    for (const RefusalCase& c : cases) {
        // Log, error code and area are cleared before each case. A refusal must raise, send
        // exactly one report with the expected text, and set the error code to 1.
        unit.host.clear();
        *ErrorCodeRef() = 0;
        ResetMarks();
        EXPECT_TRUE(raises(c.convert)) << c.label;
        EXPECT_EQ(reportedText(), c.report) << c.label;
        EXPECT_EQ(*ErrorCodeRef(), 1) << c.label;
    }
}

TEST_F(SimpleStrings, FormatsOtherThanOneNumericConversionAreRefused) {
    // Only one numeric conversion may stand alone. Refused here are string, count, character and
    // pointer conversions, a leading '%', a '*' width, length modifiers and '#' with d or u. So
    // are four-digit widths or precisions, a missing conversion letter, a long run of flags, "'"
    // and "$" forms, and any extra text.
    const char* formats[] = {"s", "n", "%d", "10.3f%s", "*f",    "f f",    "ff",   "",        "Lf", "ld",  "hhd",
                             "c", "p", "#d", "#u",      "1234f", ".1234f", "10.3", "-----+f", "'d", "f\n", "3$f"};
    for (const char* format : formats) {
        unit.host.clear();
        ResetMarks();
        EXPECT_TRUE(raises([format] { RealToStringFormat(1.0, format); })) << format;
        EXPECT_EQ(reportedText(), formatReport(format)) << format;
    }
}

TEST_F(SimpleStrings, LimitsJustInsideAreAccepted) {
    // Values just inside each limit: width and precision 39, width -39, and a format with all five
    // flags and width 99.
    EXPECT_FALSE(raises([] { RealToStringPrecision(1.0, 39, 39); }));
    EXPECT_FALSE(raises([] { RealToString(1.0, 0, -39, 39); }));
    EXPECT_FALSE(raises([] { IntegerToString(1, 1, 39); }));
    EXPECT_FALSE(raises([] { IntegerToStringPrecision(-7, -39, 39); }));
    EXPECT_FALSE(raises([] { BooleanToString(1, 1, -39); }));
    EXPECT_FALSE(raises([] { RealToStringFormat(1.0, "-+ #099.3g"); }));
    EXPECT_TRUE(unit.host.messages().empty());
}

TEST_F(SimpleStrings, ARefusedConversionWithoutATrapReturnsAnEmptyText) {
    // No evaluation on this thread: the report is sent and the caller gets a harmless result.
    ASSERT_EQ(GetThreadContext()->trapArmed, 0);
    // Three different refusals each hand back the empty text and leave the error code at 1.
    EXPECT_STREQ(IntegerToString(1, 0, -100000), "");
    EXPECT_STREQ(RealToStringFormat(1.0, "s"), "");
    EXPECT_STREQ(EnumToString(9, 0, 0, colourNames()), "");
    EXPECT_EQ(*ErrorCodeRef(), 1);
}

}  // namespace
