// The Modelica String() conversions. Numbers are formatted in the "C" locale into a bounded
// local buffer, then copied into the simple-string area; padded texts (Boolean and
// enumeration names) are written straight into the area, so a name of any length fits.
//
// Model text never reaches printf as a format: String(x, format) accepts one numeric
// conversion and rebuilds it from its parsed parts.
//
// Functions here may raise: they hold no object with a destructor.
#include <math.h>
#include <string.h>

#include "c_locale.h"
#include "messages.h"
#include "simple_strings.h"

namespace {
// ---------------------------------------------------------------------------------------------
// Limits and report texts
// ---------------------------------------------------------------------------------------------

constexpr int kWidthLimit = 40;            // widths and precisions lie strictly between -40 and 40
constexpr size_t kNumberBufferSize = 128;  // a width or precision of 39 gives at most about 50 characters
constexpr size_t kFormatResultSize = 100;  // String(x, format) gives at most 99 characters
constexpr size_t kFormatPartDigits = 3;    // digits of the width and of the precision in a format
constexpr size_t kFormatFlagsLimit = 5;

constexpr char kPrecisionCondition[] = "precision<40 && minwidth<40";
constexpr char kWidthCondition[] = "minwidth<40";
constexpr char kNegativeWidthCondition[] = "minwidth>-40";
constexpr char kFormatResultCondition[] = "buf[99]=='\\0'";
constexpr char kEnumCondition[] = "names.ndims==1 && x>=1 && x<=names.dims[0]";
constexpr char kFormatCondition[] = "format==[flags][width][.precision]conversion";
constexpr char kFormatMessage[] =
    "String(x, format) with format \"%.200s\": the format must be one numeric conversion "
    "[flags][width][.precision]conversion, flags from \"-+ #0\", conversion one of eEfFgGaA or diouxX";
constexpr char kIntegralCondition[] = "x==floor(x)";
constexpr char kIntegralMessage[] =
    "String(x, format) with format \"%.200s\": an Integer conversion needs an integral value, not %.17g";
// Integer conversions go through a 64-bit signed integer: [-2^63, 2^63).
constexpr double kIntegerLowest = -9223372036854775808.0;
constexpr double kIntegerBeyond = 9223372036854775808.0;
constexpr char kRangeCondition[] = "x>=-9223372036854775808 && x<=9223372036854775807";
constexpr char kRangeMessage[] =
    "String(x, format) with format \"%.200s\": %.17g is outside the range of the Integer conversion, "
    "-9223372036854775808 to 9223372036854775807";
constexpr size_t kMessageSize = 512;

const char* const kEmpty = "";

// ---------------------------------------------------------------------------------------------
// Checks. Each reports through RuntimeAssert and answers whether the caller may go on: a
// failed check unwinds to the thread's trap, so false is seen only when no trap is armed.
// ---------------------------------------------------------------------------------------------

bool lowerWidthAccepted(int width) {
    const bool accepted = width > -kWidthLimit;
    RuntimeAssert(accepted, kNegativeWidthCondition, "");
    return accepted;
}

bool widthAndPrecisionAccepted(int width, int precision) {
    const bool accepted = precision < kWidthLimit && width < kWidthLimit;
    RuntimeAssert(accepted, kPrecisionCondition, "");
    return accepted && lowerWidthAccepted(width);
}

bool widthAccepted(int width) {
    const bool accepted = width < kWidthLimit;
    RuntimeAssert(accepted, kWidthCondition, "");
    return accepted && lowerWidthAccepted(width);
}

// ---------------------------------------------------------------------------------------------
// Results in the simple-string area
// ---------------------------------------------------------------------------------------------

// A terminated text of a local buffer, copied into the area.
const char* keep(const char* text) {
    const size_t length = strlen(text);
    char* result = AllocSimpleString(length);
    memcpy(result, text, length + 1);
    return result;
}

// text padded with blanks to |width| characters, on the right when left-justified (a negative
// width justifies to the left too), written straight into the area.
const char* padded(const char* text, int leftJustified, int width) {
    const size_t length = strlen(text);
    const size_t minimum = static_cast<size_t>(width < 0 ? -static_cast<long>(width) : width);
    const size_t total = length > minimum ? length : minimum;
    const size_t padding = total - length;
    char* result = AllocSimpleString(total);
    if (leftJustified != 0 || width < 0) {
        memcpy(result, text, length);
        memset(result + length, ' ', padding);
    } else {
        memset(result, ' ', padding);
        memcpy(result + padding, text, length);
    }
    result[total] = '\0';
    return result;
}

// ---------------------------------------------------------------------------------------------
// Formats of String(x, format)
// ---------------------------------------------------------------------------------------------

enum class Conversion { invalid, floating, signedInteger, unsignedInteger };

// A conversion rebuilt from its checked parts: '%', flags, width, precision, length modifier
// and conversion letter, at most 16 characters.
struct NumericFormat {
    char text[24];
    Conversion kind;
};

Conversion conversionOf(char letter) {
    if (letter != '\0' && strchr("eEfFgGaA", letter) != nullptr) return Conversion::floating;
    if (letter == 'd' || letter == 'i') return Conversion::signedInteger;
    if (letter != '\0' && strchr("ouxX", letter) != nullptr) return Conversion::unsignedInteger;
    return Conversion::invalid;
}

// In: the format with its leading '%'. Out: the rebuilt format, or kind invalid.
NumericFormat parseFormat(const char* format) {
    NumericFormat result{};
    result.kind = Conversion::invalid;
    const char* p = format;
    char* out = result.text;
    if (*p++ != '%') return result;
    *out++ = '%';

    bool alternate = false;
    for (size_t n = 0; *p != '\0' && strchr("-+ #0", *p) != nullptr; ++n, ++p) {
        if (n == kFormatFlagsLimit) return result;
        if (*p == '#') alternate = true;
        *out++ = *p;
    }
    for (size_t n = 0; *p >= '0' && *p <= '9'; ++n, ++p) {
        if (n == kFormatPartDigits) return result;
        *out++ = *p;
    }
    if (*p == '.') {
        *out++ = *p++;
        for (size_t n = 0; *p >= '0' && *p <= '9'; ++n, ++p) {
            if (n == kFormatPartDigits) return result;
            *out++ = *p;
        }
    }
    const bool longModifier = *p == 'l';
    if (longModifier) ++p;
    const char letter = *p;
    const Conversion kind = conversionOf(letter);
    if (kind == Conversion::invalid || p[1] != '\0') return result;
    if (longModifier && kind != Conversion::floating) return result;
    // '#' has no meaning for d, i and u: refuse it rather than rely on the C library's choice.
    if (alternate && (letter == 'd' || letter == 'i' || letter == 'u')) return result;
    if (kind != Conversion::floating) {
        *out++ = 'l';
        *out++ = 'l';
    }
    *out++ = letter;
    *out = '\0';
    result.kind = kind;
    return result;
}

// Whether an Integer conversion may take x: a whole number (NaN is not) that a long long holds.
// Reports the first reason that fails.
bool integerConvertible(double x, const char* format) {
    const bool integral = floor(x) == x;
    const bool inRange = x >= kIntegerLowest && x < kIntegerBeyond;
    if (integral && inRange) return true;
    char message[kMessageSize];
    if (!integral) {
        SnprintfC(message, sizeof(message), kIntegralMessage, format, x);
        RuntimeAssert(0, kIntegralCondition, message);
    } else {
        SnprintfC(message, sizeof(message), kRangeMessage, format, x);
        RuntimeAssert(0, kRangeCondition, message);
    }
    return false;
}

}  // namespace

// =============================================================================================
// Numbers
// =============================================================================================

const char* RealToStringPrecision(double x, int width, int precision) {
    if (!widthAndPrecisionAccepted(width, precision)) return kEmpty;
    char buffer[kNumberBufferSize];
    SnprintfC(buffer, sizeof(buffer), "%*.*g", width, precision, x);
    return keep(buffer);
}

const char* IntegerToStringPrecision(int i, int width, int precision) {
    if (!widthAndPrecisionAccepted(width, precision)) return kEmpty;
    char buffer[kNumberBufferSize];
    SnprintfC(buffer, sizeof(buffer), "%*.*d", width, precision, i);
    return keep(buffer);
}

const char* RealToString(double x, int leftJustified, int minimumLength, int significantDigits) {
    if (!widthAndPrecisionAccepted(minimumLength, significantDigits)) return kEmpty;
    char buffer[kNumberBufferSize];
    if (leftJustified != 0)
        SnprintfC(buffer, sizeof(buffer), "%-*.*g", minimumLength, significantDigits, x);
    else
        SnprintfC(buffer, sizeof(buffer), "%*.*g", minimumLength, significantDigits, x);
    return keep(buffer);
}

const char* RealToStringDefault(double x, int leftJustified, int minimumLength) {
    return RealToString(x, leftJustified, minimumLength, 6);
}

const char* IntegerToString(int i, int leftJustified, int minimumLength) {
    if (!widthAccepted(minimumLength)) return kEmpty;
    char buffer[kNumberBufferSize];
    if (leftJustified != 0)
        SnprintfC(buffer, sizeof(buffer), "%-*d", minimumLength, i);
    else
        SnprintfC(buffer, sizeof(buffer), "%*d", minimumLength, i);
    return keep(buffer);
}

// In: x, the format without '%'. The format text takes room in the area as "%" + format,
// then the result is formatted into 100 bytes and copied into the area.
const char* RealToStringFormat(double x, const char* format) {
    const char* full = StringConcat("%", format);
    const NumericFormat parsed = parseFormat(full);
    if (parsed.kind == Conversion::invalid) {
        char message[kMessageSize];
        SnprintfC(message, sizeof(message), kFormatMessage, full + 1);
        RuntimeAssert(0, kFormatCondition, message);
        return kEmpty;
    }
    char buffer[kFormatResultSize];
    int written = -1;
    if (parsed.kind == Conversion::floating) {
        written = SnprintfC(buffer, sizeof(buffer), parsed.text, x);
    } else if (!integerConvertible(x, full + 1)) {
        return kEmpty;
    } else if (parsed.kind == Conversion::signedInteger) {
        written = SnprintfC(buffer, sizeof(buffer), parsed.text, static_cast<long long>(x));
    } else {
        // Negative values wrap as C's unsigned conversions of a signed value do.
        const auto value = static_cast<unsigned long long>(static_cast<long long>(x));
        written = SnprintfC(buffer, sizeof(buffer), parsed.text, value);
    }
    if (written < 0) {
        RuntimeAssert(0, kFormatResultCondition, "");
        return kEmpty;
    }
    return keep(buffer);
}

// =============================================================================================
// Padded names
// =============================================================================================

const char* BooleanToString(int b, int leftJustified, int minimumLength) {
    if (!widthAccepted(minimumLength)) return kEmpty;
    return padded(b != 0 ? "true" : "false", leftJustified, minimumLength);
}

const char* EnumToString(int k, int leftJustified, int minimumLength, StringArray names) {
    if (!widthAccepted(minimumLength)) return kEmpty;
    const bool valid = names.ndims == 1 && names.dims != nullptr && k >= 1 && k <= names.dims[0];
    RuntimeAssert(valid, kEnumCondition, "");
    if (!valid) return kEmpty;
    const char* name = names.data != nullptr ? names.data[k - 1] : nullptr;
    return padded(name != nullptr ? name : kEmpty, leftJustified, minimumLength);
}
