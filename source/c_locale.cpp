// The "C" locale object and the wrappers that make every number conversion, character test,
// formatted output and formatted input of the runtime independent of the process's locale.
#include "c_locale.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

namespace {
// Process-wide cache of the "C" locale object: CLocale creates it lazily and FreeCLocale clears
// it. It is atomic so threads can read and replace it without a lock.
std::atomic<locale_t> cLocaleHandle{nullptr};

// Runs a formatting call with the "C" locale in force on this thread only.
class ThreadLocaleScope {
public:
    // When no "C" locale can be made, previous_ stays NULL, nothing is switched, and the call runs
    // under the thread's current locale. uselocale returns the locale that was in force before,
    // and the destructor puts it back.
    ThreadLocaleScope() {
        locale_t c = CLocale();
        previous_ = c != nullptr ? uselocale(c) : nullptr;
    }
    ~ThreadLocaleScope() {
        if (previous_ != nullptr) uselocale(previous_);
    }
    // Copying is refused, so the previous locale is restored exactly once.
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t previous_;
};

// The ctype functions are defined only for unsigned char values and EOF. Every other value, EOF
// included, is rejected before it reaches them.
bool isByte(int c) { return c >= 0 && c <= UCHAR_MAX; }

// Formatted input from a stream or a text with the "C" locale in force on this thread.
int vscanStream(FILE* stream, const char* format, va_list arguments) {
    // The scope lives until the scan returns, so only this call on this thread sees the "C"
    // locale.
    ThreadLocaleScope scope;
    return vfscanf(stream, format, arguments);
}

int vscanString(const char* text, const char* format, va_list arguments) {
    ThreadLocaleScope scope;
    return vsscanf(text, format, arguments);
}

// For the fixed formats of this file, which the compiler checks against their destinations.
__attribute__((format(scanf, 2, 3))) int scanStream(FILE* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int assigned = vscanStream(stream, format, arguments);
    va_end(arguments);
    return assigned;
}

// Same as scanStream, but reads from a text instead of a stream.
__attribute__((format(scanf, 2, 3))) int scanString(const char* text, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int assigned = vscanString(text, format, arguments);
    va_end(arguments);
    return assigned;
}

// For the caller's format: the destinations are checked by nobody but the caller.
int scanStringAny(const char* text, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int assigned = vscanString(text, format, arguments);
    va_end(arguments);
    return assigned;
}
}  // namespace

// Two threads may race to create the object; the loser frees its own copy.
locale_t CLocale() {
    // When the exchange fails, another thread stored first, and current now holds that winner, so
    // every thread returns the same object. When newlocale fails, NULL is returned and callers
    // fall back to the plain functions.
    locale_t current = cLocaleHandle.load(std::memory_order_acquire);
    if (current == nullptr) {
        locale_t created = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (created != nullptr && !cLocaleHandle.compare_exchange_strong(current, created)) {
            freelocale(created);
        } else if (created != nullptr) {
            current = created;
        }
    }
    return current;
}

void FreeCLocale() {
    // exchange takes the object and clears the cache in one step, so concurrent calls free it only
    // once. A later CLocale creates a new object.
    locale_t current = cLocaleHandle.exchange(nullptr);
    if (current != nullptr) freelocale(current);
}

int VsnprintfC(char* buffer, size_t n, const char* format, va_list arguments) {
    // A NULL buffer or a zero size gives -1 with nothing written.
    if (buffer == nullptr || n == 0) return -1;
    int written;
    {
        ThreadLocaleScope scope;
        written = vsnprintf(buffer, n, format, arguments);
    }
    // Output that does not fit still leaves a terminated prefix but yields -1. Example: n 4 and
    // "12345" leave "123", and vsnprintf's 5 >= 4 gives -1.
    buffer[n - 1] = '\0';
    if (written < 0 || static_cast<size_t>(written) >= n) return -1;
    return written;
}

int SnprintfC(char* buffer, size_t n, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int written = VsnprintfC(buffer, n, format, arguments);
    va_end(arguments);
    return written;
}

// =============================================================================================
// Conversions and character tests
// =============================================================================================

double AtofC(const char* text) {
    // Under the "C" locale '.' is always the decimal point. There is no error signal: text with no
    // number gives 0.
    locale_t c = CLocale();
    return c != nullptr ? strtod_l(text, nullptr, c) : strtod(text, nullptr);
}

// The long result is clamped to the int range. Example with a 64-bit long: "3000000000" gives
// INT_MAX.
int AtoiC(const char* text) {
    locale_t c = CLocale();
    long value = c != nullptr ? strtol_l(text, nullptr, 10, c) : strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The result is folded to exactly 1 or 0 rather than the nonzero value the ctype call returns.
int IsAlnumC(int c) {
    locale_t l = CLocale();
    return isByte(c) && (l != nullptr ? isalnum_l(c, l) : isalnum(c)) ? 1 : 0;
}

int IsAlphaC(int c) {
    locale_t l = CLocale();
    return isByte(c) && (l != nullptr ? isalpha_l(c, l) : isalpha(c)) ? 1 : 0;
}

int IsDigitC(int c) {
    locale_t l = CLocale();
    return isByte(c) && (l != nullptr ? isdigit_l(c, l) : isdigit(c)) ? 1 : 0;
}

int IsLowerC(int c) {
    locale_t l = CLocale();
    return isByte(c) && (l != nullptr ? islower_l(c, l) : islower(c)) ? 1 : 0;
}

int IsUpperC(int c) {
    locale_t l = CLocale();
    return isByte(c) && (l != nullptr ? isupper_l(c, l) : isupper(c)) ? 1 : 0;
}

int IsSpaceC(int c) {
    locale_t l = CLocale();
    return isByte(c) && (l != nullptr ? isspace_l(c, l) : isspace(c)) ? 1 : 0;
}

// Values that are not bytes, EOF included, are returned unchanged.
int ToUpperC(int c) {
    if (!isByte(c)) return c;
    locale_t l = CLocale();
    return l != nullptr ? toupper_l(c, l) : toupper(c);
}

int ToLowerC(int c) {
    if (!isByte(c)) return c;
    locale_t l = CLocale();
    return l != nullptr ? tolower_l(c, l) : tolower(c);
}

// =============================================================================================
// Formatted output
// =============================================================================================

int FormatC(char* buffer, const char* format, ...) {
    // vsprintf is given no size, so the caller's buffer must hold the whole output and its
    // terminator.
    va_list arguments;
    va_start(arguments, format);
    int written;
    {
        ThreadLocaleScope scope;
        written = vsprintf(buffer, format, arguments);
    }
    va_end(arguments);
    return written;
}

int VfprintfC(FILE* stream, const char* format, va_list arguments) {
    ThreadLocaleScope scope;
    return vfprintf(stream, format, arguments);
}

int FprintfC(FILE* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int written = VfprintfC(stream, format, arguments);
    va_end(arguments);
    return written;
}

// =============================================================================================
// Formatted input from a stream
// =============================================================================================

int ScanStreamCWord(FILE* stream, char* word) { return scanStream(stream, "%255s", word); }

// Reads up to 255 characters that are not '[', then the next non-blank character; text needs 256
// bytes and next needs 2. EOF comes back only when both reads hit EOF. Otherwise the two counts
// are added: "ab[" gives 2, and "[" at once gives 0 + 1.
int ScanStreamCUpToBracket(FILE* stream, char* text, char* next) {
    int first = scanStream(stream, "%255[^[]", text);
    int second = scanStream(stream, "%1s", next);
    if (first == EOF && second == EOF) return EOF;
    return (first > 0 ? first : 0) + (second > 0 ? second : 0);
}

int ScanStreamCDouble(FILE* stream, double* value) { return scanStream(stream, " %lg", value); }

int ScanStreamCThreeDoubles(FILE* stream, double* a, double* b, double* c) {
    return scanStream(stream, " %lg %lg %lg", a, b, c);
}

int ScanStreamCFloat(FILE* stream, float* value) { return scanStream(stream, " %g", value); }

int ScanStreamCInt(FILE* stream, int* value) { return scanStream(stream, " %d", value); }

int ScanStreamCThreeUnsigned(FILE* stream, unsigned* a, unsigned* b, unsigned* c) {
    return scanStream(stream, " %u %u %u", a, b, c);
}

int ScanStreamCThreeInts(FILE* stream, int* a, int* b, int* c) { return scanStream(stream, " %d %d %d", a, b, c); }

// The count covers the sign, the quoted text and the word. sign takes up to 15 of the characters
// '<', '>' and '='.
int ScanStreamCRelationQuotedWord(FILE* stream, char* sign, char* text, char* word) {
    return scanStream(stream, " %15[<>=] \"%255[^\"]\" %255s)", sign, text, word);
}

// =============================================================================================
// Formatted input from a text
// =============================================================================================

int ScanStringCInt(const char* text, int* value) { return scanString(text, " %d", value); }

// %i also accepts hexadecimal "0x" and octal leading-zero forms, unlike ScanStringCInt: "010"
// gives 8.
int ScanStringCIntC(const char* text, int* value) { return scanString(text, "%i", value); }

int ScanStringCFiveInts(const char* text, int* a, int* b, int* c, int* d, int* e) {
    return scanString(text, " %d %d %d %d %d", a, b, c, d, e);
}

int ScanStringCSlashTriple(const char* text, int* a, int* b, int* c) {
    return scanString(text, "%i/%i/%i", a, b, c);
}

int ScanStringCSlashPair(const char* text, int* a, int* b) { return scanString(text, "%i/%i", a, b); }

// The two numbers must be separated by two slashes: "5//7" gives 2.
int ScanStringCDoubleSlashPair(const char* text, int* a, int* b) { return scanString(text, "%i//%i", a, b); }

int ScanStringCFloat(const char* text, float* value) { return scanString(text, " %g", value); }

int ScanStringCUnsigned(const char* text, unsigned* value) { return scanString(text, "%u", value); }

int ScanStringCUnsignedAfterBlanks(const char* text, unsigned* value) { return scanString(text, " %u", value); }

// The blank in the format matches any run of whitespace or none; the return is 1 when a quoted
// name was read.
int ScanStringCIncludeName(const char* text, char* name) {
    return scanString(text, "#include \"%255[^\"]\"", name);
}

// Each blank matches zero or more whitespace, so "(version=\"x\")" matches as well.
int ScanStringCVersion(const char* text, char* version) {
    return scanString(text, "( version = \"%255[^\"]\" )", version);
}

int ScanStringCFloatComma(const char* text, float* value) { return scanString(text, " %g,", value); }

int ScanStringCDouble(const char* text, double* value) { return scanString(text, " %lg", value); }

// word needs 50 bytes: at most 49 characters plus the terminator.
int ScanStringCDoubleWord(const char* text, double* value, char* word) {
    return scanString(text, "%lg %49s", value, word);
}

int ScanStringCRelationWord(const char* text, char* sign, char* word) {
    return scanString(text, " %15[<>=] %255s)", sign, word);
}

// Each comma must follow its number immediately; %g skips only the whitespace before a number.
int ScanStringCFourFloats(const char* text, float* a, float* b, float* c, float* d) {
    return scanString(text, "%g,%g,%g,%g,", a, b, c, d);
}

int ScanStringCFourInts(const char* text, int* a, int* b, int* c, int* d) {
    return scanString(text, "%i,%i,%i,%i,", a, b, c, d);
}

// The blank before %c skips whitespace, so c gets the first non-blank character after the number.
int ScanStringCDoubleChar(const char* text, double* value, char* c) { return scanString(text, "%lg %c", value, c); }

// %n stores the characters consumed, including leading blanks, and is not counted in the return: "
// ab cd" gives word "ab", consumed 4 and a result of 1.
int ScanStringCWordLength(const char* text, char* word, int* consumed) {
    return scanString(text, "%255s%n", word, consumed);
}

int ScanStringCWord(const char* text, char* word) { return scanString(text, "%255s", word); }

// The caller's format must have exactly as many conversions as pointers given, each of the type
// the conversion expects.
int ScanStringCFormat1(const char* text, const char* format, void* first) {
    return scanStringAny(text, format, first);
}

int ScanStringCFormat2(const char* text, const char* format, void* first, void* second) {
    return scanStringAny(text, format, first, second);
}

int ScanStringCFormat3(const char* text, const char* format, void* first, void* second, void* third) {
    return scanStringAny(text, format, first, second, third);
}

int ScanStringCFormat4(const char* text, const char* format, void* first, void* second, void* third,
                       void* fourth) {
    return scanStringAny(text, format, first, second, third, fourth);
}

int ScanStringCFormat5(const char* text, const char* format, void* first, void* second, void* third,
                       void* fourth, void* fifth) {
    return scanStringAny(text, format, first, second, third, fourth, fifth);
}
