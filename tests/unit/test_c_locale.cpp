// Number conversions, character tests, formatted output and input in the "C" locale,
// whatever locale the process has set.
#include <gtest/gtest.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>

#include "c_locale.h"

namespace {
// A stream over a temporary file holding text, positioned at its start.
class TextStream {
public:
    // tmpfile can fail, leaving file_ null; callers check get() before use. The text is rewound so
    // reading starts at its first character.
    explicit TextStream(const std::string& text) : file_(tmpfile()) {
        if (file_ == nullptr) return;
        fputs(text.c_str(), file_);
        rewind(file_);
    }
    ~TextStream() {
        if (file_ != nullptr) fclose(file_);
    }
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;
    FILE* get() const { return file_; }
    // Reads from the current position to the end, consuming what it returns, so a second call
    // yields an empty text.
    std::string rest() const {
        std::string text;
        for (int c = fgetc(file_); c != EOF; c = fgetc(file_)) text += static_cast<char>(c);
        return text;
    }

private:
    FILE* file_;
};

// Sets a process locale with a decimal comma for the lifetime of the object, when there is one.
class DecimalCommaLocale {
public:
    // Keeps the first name that both exists and uses a comma as decimal point; if none does, the
    // locale goes back to "C" and active() stays false.
    DecimalCommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
            if (setlocale(LC_ALL, name) != nullptr && strcmp(localeconv()->decimal_point, ",") == 0) {
                active_ = true;
                return;
            }
        }
        setlocale(LC_ALL, "C");
    }
    // Restores "C", not whatever locale was set before.
    ~DecimalCommaLocale() { setlocale(LC_ALL, "C"); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
};

// FormatC is given no buffer size; 64 characters cover every format used here.
std::string formatted(const char* format, double value) {
    char buffer[64];
    FormatC(buffer, format, value);
    return buffer;
}

// Gathers the variadic arguments so VsnprintfC can be called with a va_list.
int vsnprintfC(char* buffer, size_t n, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int written = VsnprintfC(buffer, n, format, arguments);
    va_end(arguments);
    return written;
}

// =============================================================================================
// Locale independence
// =============================================================================================

TEST(CLocale, DecimalCommaProcessLocaleStillGivesAndReadsDecimalPoints) {
    DecimalCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    char check[16];
    snprintf(check, sizeof(check), "%g", 0.5);
    // Plain snprintf gives "0,5", so the process locale really has a decimal comma before the
    // C-locale calls are checked.
    ASSERT_STREQ(check, "0,5");  // the process locale really is in force

    EXPECT_EQ(formatted("%g", 0.5), "0.5");
    EXPECT_EQ(formatted("%.16G", 1.25), "1.25");
    char buffer[16];
    // The return is the length of "2.500", 5 characters.
    EXPECT_EQ(SnprintfC(buffer, sizeof(buffer), "%.3f", 2.5), 5);
    EXPECT_STREQ(buffer, "2.500");
    EXPECT_EQ(AtofC("2.75"), 2.75);

    // " %lg" reads the whole number: the next field starts after it.
    double value = 0;
    char next = 0;
    EXPECT_EQ(ScanStringCDoubleChar("3.25 x", &value, &next), 2);
    EXPECT_EQ(value, 3.25);
    EXPECT_EQ(next, 'x');
    EXPECT_EQ(ScanStringCDouble(" 6.5", &value), 1);
    EXPECT_EQ(value, 6.5);

    TextStream stream(" 1.5 2.5 3.5 end");
    ASSERT_NE(stream.get(), nullptr);
    double a = 0, b = 0, c = 0;
    // 1.5 + 2.5 + 3.5 = 7.5, and the blank before "end" is left in the stream.
    EXPECT_EQ(ScanStreamCThreeDoubles(stream.get(), &a, &b, &c), 3);
    EXPECT_EQ(a + b + c, 7.5);
    EXPECT_EQ(stream.rest(), " end");

    TextStream out("");
    ASSERT_NE(out.get(), nullptr);
    // "0.25;-1.5" is 9 characters.
    EXPECT_EQ(FprintfC(out.get(), "%g;%g", 0.25, -1.5), 9);
    rewind(out.get());
    EXPECT_EQ(out.rest(), "0.25;-1.5");

    // The thread goes back to the process locale after each call.
    EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), LC_GLOBAL_LOCALE);
    snprintf(check, sizeof(check), "%g", 0.5);
    EXPECT_STREQ(check, "0,5");
}

// Freeing twice is harmless, and every later conversion or character test works, CLocale again
// returning non-null. The comma locale may be inactive here; the test does not skip.
TEST(CLocale, FreedLocaleIsCreatedAgainByTheNextConversion) {
    DecimalCommaLocale comma;
    ASSERT_NE(CLocale(), nullptr);
    FreeCLocale();
    FreeCLocale();  // nothing left to free
    EXPECT_EQ(formatted("%g", 0.5), "0.5");
    EXPECT_EQ(AtofC("0.125"), 0.125);
    EXPECT_EQ(IsDigitC('7'), 1);
    EXPECT_NE(CLocale(), nullptr);
    FreeCLocale();
    double value = 0;
    EXPECT_EQ(ScanStringCDouble("4.5", &value), 1);
    EXPECT_EQ(value, 4.5);
}

// =============================================================================================
// Conversions and character tests
// =============================================================================================

TEST(CLocale, AtoiReadsBaseTenAndClampsToTheIntRange) {
    // Base ten only: "0x1F" stops at the x and gives 0, "017" is 17, not octal, and values beyond
    // the int range clamp to INT_MAX or INT_MIN.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},   {"  -17xyz", -17},           {"+8", 8},
        {"0x1F", 0},  {"017", 17},                 {"abc", 0},
        {"", 0},      {"99999999999", INT_MAX},    {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(AtoiC(c.text), c.expected) << c.text;
}

TEST(CLocale, AtofReadsTheLeadingNumber) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {{"1e3", 1000.0}, {"  -2.5abc", -2.5}, {"0.1", 0.1}, {"x", 0.0}, {".5", 0.5}};
    for (const auto& c : cases) EXPECT_EQ(AtofC(c.text), c.expected) << c.text;
}

// -300..600 covers negative values, EOF and values beyond a byte, which must all test false;
// '\t'..'\r' are the five control blanks.
TEST(CLocale, CharacterClassesAreTheAsciiOnesAndNothingOutsideAByte) {
    const struct {
        const char* name;
        int (*test)(int);
        std::function<bool(int)> expected;
    } classes[] = {
        {"space", IsSpaceC, [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }},
        {"digit", IsDigitC, [](int c) { return c >= '0' && c <= '9'; }},
        {"lower", IsLowerC, [](int c) { return c >= 'a' && c <= 'z'; }},
        {"upper", IsUpperC, [](int c) { return c >= 'A' && c <= 'Z'; }},
        {"alpha", IsAlphaC, [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }},
        {"alnum", IsAlnumC,
         [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }},
    };
    for (const auto& characterClass : classes) {
        SCOPED_TRACE(characterClass.name);
        for (int c = -300; c <= 600; ++c) {
            ASSERT_EQ(characterClass.test(c), characterClass.expected(c) ? 1 : 0) << c;
        }
    }
    EXPECT_EQ(IsSpaceC(static_cast<char>(0xA0)), 0);  // a signed char above 127
    EXPECT_EQ(IsSpaceC(EOF), 0);
}

// Every value outside the 26 letters of each case comes back unchanged, negative ones and those
// above 255 too.
TEST(CLocale, CaseConversionTouchesOnlyAsciiLetters) {
    for (int c = -300; c <= 600; ++c) {
        int upper = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
        int lower = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        ASSERT_EQ(ToUpperC(c), upper) << c;
        ASSERT_EQ(ToLowerC(c), lower) << c;
    }
}

// =============================================================================================
// Formatted output
// =============================================================================================

TEST(CLocale, VsnprintfCutsAtNMinusOneAndReportsTheCut) {
    // n counts the terminator: n = 8 holds 7 characters and returns -1 for the cut, n = 20 holds
    // 19, and n = 21 fits all 20 and returns 20.
    const std::string twenty = "abcdefghijklmnopqrst";
    const struct {
        size_t n;
        int expected;
        const char* text;
    } cases[] = {
        {8, -1, "abcdefg"},
        {1, -1, ""},
        {20, -1, "abcdefghijklmnopqrs"},
        {21, 20, "abcdefghijklmnopqrst"},
        {64, 20, "abcdefghijklmnopqrst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        char buffer[64];
        // Filling with '#' shows whether anything was written at or past n.
        memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(vsnprintfC(buffer, c.n, "%s", twenty.c_str()), c.expected);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[c.n - 1], '\0');
        if (c.n < sizeof(buffer)) {
            EXPECT_EQ(buffer[c.n], '#');  // nothing written past n
        }
    }
}

TEST(CLocale, FormatAndVfprintfReturnTheCountWritten) {
    char buffer[32];
    // "12|ab|1.50e+03" is 2+1+2+1+8 = 14 characters.
    EXPECT_EQ(FormatC(buffer, "%d|%s|%.2e", 12, "ab", 1500.0), 14);
    EXPECT_STREQ(buffer, "12|ab|1.50e+03");

    TextStream out("");
    ASSERT_NE(out.get(), nullptr);
    EXPECT_EQ(FprintfC(out.get(), "%5.1f", 3.14159), 5);
    rewind(out.get());
    EXPECT_EQ(out.rest(), "  3.1");
}

// =============================================================================================
// Formatted input from a text
// =============================================================================================

TEST(CLocale, IntegerScansOfATextReadTheirNotation) {
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    // Empty input gives EOF, a non-number gives 0 fields.
    EXPECT_EQ(ScanStringCInt("  42", &a), 1);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(ScanStringCInt("", &a), EOF);
    EXPECT_EQ(ScanStringCInt("x", &a), 0);

    const struct {
        const char* text;
        int expected;
    } notations[] = {{"31", 31}, {"0x1F", 31}, {"037", 31}, {"-12", -12}};
    // ScanStringCIntC reads the prefix notation: 0x1F and 037 are both 31.
    for (const auto& n : notations) {
        EXPECT_EQ(ScanStringCIntC(n.text, &a), 1) << n.text;
        EXPECT_EQ(a, n.expected) << n.text;
    }

    EXPECT_EQ(ScanStringCFiveInts(" 1 2\t3\n4 5", &a, &b, &c, &d, &e), 5);
    EXPECT_EQ(a + b + c + d + e, 15);
    // "1/0x2/010" reads 1, 2 and octal 8, giving 100 + 20 + 8 = 128.
    EXPECT_EQ(ScanStringCSlashTriple("1/0x2/010", &a, &b, &c), 3);
    EXPECT_EQ(a * 100 + b * 10 + c, 128);
    EXPECT_EQ(ScanStringCSlashPair("4/5", &a, &b), 2);
    EXPECT_EQ(a * 10 + b, 45);
    EXPECT_EQ(ScanStringCDoubleSlashPair("6//7", &a, &b), 2);
    EXPECT_EQ(a * 10 + b, 67);
    // With a single slash the second field does not match, so only one is filled.
    EXPECT_EQ(ScanStringCDoubleSlashPair("6/7", &a, &b), 1);
    EXPECT_EQ(ScanStringCFourInts("1,0x2,03,4,", &a, &b, &c, &d), 4);
    EXPECT_EQ(a * 1000 + b * 100 + c * 10 + d, 1234);

    unsigned u = 0;
    // 4000000000 exceeds INT_MAX but fits an unsigned.
    EXPECT_EQ(ScanStringCUnsigned("4000000000", &u), 1);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(ScanStringCUnsignedAfterBlanks("  17", &u), 1);
    EXPECT_EQ(u, 17u);
}

TEST(CLocale, FloatScansOfATextReadTheirSeparators) {
    float f = 0, g = 0, h = 0, k = 0;
    double value = 0;
    EXPECT_EQ(ScanStringCFloat(" 1.5", &f), 1);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(ScanStringCFloatComma(" 2.5,", &f), 1);
    EXPECT_EQ(f, 2.5f);
    // 1 + 2.5 - 3 + 40 = 40.5.
    EXPECT_EQ(ScanStringCFourFloats("1,2.5,-3,4e1,", &f, &g, &h, &k), 4);
    EXPECT_EQ(f + g + h + k, 40.5f);
    EXPECT_EQ(ScanStringCDouble(" -1e-3", &value), 1);
    EXPECT_EQ(value, -1e-3);

    char word[64];
    memset(word, '#', sizeof(word));
    const std::string longWord(60, 'w');
    // The word is cut at 49 of its 60 characters, the width the scan allows.
    EXPECT_EQ(ScanStringCDoubleWord(("0.5 " + longWord).c_str(), &value, word), 2);
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(std::string(word), std::string(49, 'w'));
}

TEST(CLocale, WordAndTextScansKeepTheirWidths) {
    char word[300];
    int consumed = 0;
    // 5 is the two blanks plus "abc".
    EXPECT_EQ(ScanStringCWordLength("  abc def", word, &consumed), 1);  // %n assigns no field
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(consumed, 5);

    const std::string long300(300, 'z');
    // The 300 characters are cut to 255, and the count read stops there too.
    EXPECT_EQ(ScanStringCWord(long300.c_str(), word), 1);
    EXPECT_EQ(strlen(word), 255u);
    EXPECT_EQ(ScanStringCWordLength(long300.c_str(), word, &consumed), 1);
    EXPECT_EQ(consumed, 255);

    char name[kScanTextSize];
    // The name is read up to the closing quote, so blanks inside it are kept; a line without
    // #include fills nothing.
    EXPECT_EQ(ScanStringCIncludeName("#include \"model tables.h\"", name), 1);
    EXPECT_STREQ(name, "model tables.h");
    EXPECT_EQ(ScanStringCIncludeName("#define X", name), 0);
    EXPECT_EQ(ScanStringCVersion("( version = \"4.0.0\" )", name), 1);
    EXPECT_STREQ(name, "4.0.0");
    EXPECT_EQ(ScanStringCIncludeName(("#include \"" + long300 + "\"").c_str(), name), 1);
    EXPECT_EQ(strlen(name), kScanTextSize - 1);

    char sign[kScanSignSize];
    // The word after the sign runs to the next blank, so it keeps the closing parenthesis.
    EXPECT_EQ(ScanStringCRelationWord(" >= limit)", sign, word), 2);
    EXPECT_STREQ(sign, ">=");
    EXPECT_STREQ(word, "limit)");

    double value = 0;
    char c = 0;
    EXPECT_EQ(ScanStringCDoubleChar("1.5 ;", &value, &c), 2);
    EXPECT_EQ(c, ';');
}

TEST(CLocale, CallerFormatsFillOneToFiveDestinations) {
    int i[5] = {};
    double x = 0;
    char word[16];
    EXPECT_EQ(ScanStringCFormat1("7", "%d", &i[0]), 1);
    EXPECT_EQ(i[0], 7);
    EXPECT_EQ(ScanStringCFormat2("8 2.5", "%d %lg", &i[1], &x), 2);
    EXPECT_EQ(i[1], 8);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(ScanStringCFormat3("a 1 2", "%15s %d %d", word, &i[0], &i[1]), 3);
    EXPECT_STREQ(word, "a");
    EXPECT_EQ(i[0] + i[1], 3);
    EXPECT_EQ(ScanStringCFormat4("1 2 3 4", "%d %d %d %d", &i[0], &i[1], &i[2], &i[3]), 4);
    EXPECT_EQ(i[0] + i[1] + i[2] + i[3], 10);
    EXPECT_EQ(ScanStringCFormat5("5,4,3,2,1", "%d,%d,%d,%d,%d", &i[0], &i[1], &i[2], &i[3], &i[4]), 5);
    EXPECT_EQ(i[0] * 10000 + i[1] * 1000 + i[2] * 100 + i[3] * 10 + i[4], 54321);
    // Input ends after two numbers, so only the first two of five destinations are filled.
    EXPECT_EQ(ScanStringCFormat5("5,4", "%d,%d,%d,%d,%d", &i[0], &i[1], &i[2], &i[3], &i[4]), 2);
}

// =============================================================================================
// Formatted input from a stream
// =============================================================================================

TEST(CLocale, StreamScansReadOneFormatEachAndLeaveTheRest) {
    // Each call reads its own format from where the previous stopped.
    TextStream stream(" 12 1.5 2.25 3 4 5 -1 -2 -3 0.5 tail");
    ASSERT_NE(stream.get(), nullptr);
    int i = 0, j = 0, k = 0;
    unsigned u = 0, v = 0, w = 0;
    float f = 0;
    double a = 0, b = 0, c = 0;
    EXPECT_EQ(ScanStreamCInt(stream.get(), &i), 1);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(ScanStreamCDouble(stream.get(), &a), 1);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(ScanStreamCFloat(stream.get(), &f), 1);
    EXPECT_EQ(f, 2.25f);
    EXPECT_EQ(ScanStreamCThreeUnsigned(stream.get(), &u, &v, &w), 3);
    EXPECT_EQ(u * 100 + v * 10 + w, 345u);
    EXPECT_EQ(ScanStreamCThreeInts(stream.get(), &i, &j, &k), 3);
    EXPECT_EQ(i * 100 + j * 10 + k, -123);
    // 0.5 is read, then "tail" ends the scan with one field, and "tail" stays for the word scan.
    EXPECT_EQ(ScanStreamCThreeDoubles(stream.get(), &a, &b, &c), 1);  // "tail" is no number
    EXPECT_EQ(a, 0.5);
    char word[256];
    EXPECT_EQ(ScanStreamCWord(stream.get(), word), 1);
    EXPECT_STREQ(word, "tail");
    EXPECT_EQ(ScanStreamCInt(stream.get(), &i), EOF);
}

// The cut leaves "bcd" in the stream as the start of the next word.
TEST(CLocale, StreamWordIsCutAt255Characters) {
    TextStream stream(std::string(255, 'a') + "bcd next");
    ASSERT_NE(stream.get(), nullptr);
    char word[256];
    EXPECT_EQ(ScanStreamCWord(stream.get(), word), 1);
    EXPECT_EQ(std::string(word), std::string(255, 'a'));
    EXPECT_EQ(ScanStreamCWord(stream.get(), word), 1);
    EXPECT_STREQ(word, "bcd");
}

// The bracket goes into next and leaves the stream. "[1]" fills only next, so the count is 1. For
// 300 n's, text takes 255, next the 256th, and 44 n's stay before "[x".
TEST(CLocale, StreamTextUpToABracketThenTheNextCharacter) {
    const struct {
        std::string input;
        int expected;
        std::string text;
        std::string next;
        std::string rest;
    } cases[] = {
        {"name of table [3,2]", 2, "name of table ", "[", "3,2]"},
        {"[1]", 1, "", "[", "1]"},
        {std::string(300, 'n') + "[x", 2, std::string(255, 'n'), "n", std::string(44, 'n') + "[x"},
        {"", EOF, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        TextStream stream(c.input);
        ASSERT_NE(stream.get(), nullptr);
        char text[256] = "";
        char next[2] = "";
        EXPECT_EQ(ScanStreamCUpToBracket(stream.get(), text, next), c.expected);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(std::string(next), c.next);
        EXPECT_EQ(stream.rest(), c.rest);
    }
}

// The quotes are dropped and the blanks inside them kept.
TEST(CLocale, StreamRelationWithQuotedText) {
    TextStream stream("  <= \"a quoted text\" bound) rest");
    ASSERT_NE(stream.get(), nullptr);
    char sign[kScanSignSize];
    char text[kScanTextSize];
    char word[kScanTextSize];
    EXPECT_EQ(ScanStreamCRelationQuotedWord(stream.get(), sign, text, word), 3);
    EXPECT_STREQ(sign, "<=");
    EXPECT_STREQ(text, "a quoted text");
    EXPECT_STREQ(word, "bound)");
}
}  // namespace
