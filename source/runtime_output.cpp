// The runtime's own output channel: typed lines to the streams or the callback of the runtime
// globals, the numbered error texts of kverru_, and the print routines of the solvers.
#include "runtime_output.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <iterator>

#include "c_locale.h"
#include "messages.h"
#include "runtime_globals.h"

namespace {
// Message types: 0 is plain output to the output stream, or to the host logger in the print
// routines; 1 (warning) and 2 (error) go to the log stream and get a banner.
constexpr int kTypeOutput = 0;
constexpr int kTypeWarning = 1;
constexpr int kTypeError = 2;

// Follows the model name at the start of each line while namePrefix is set.
constexpr char kLinePrefixSeparator[] = " | ";
constexpr char kWarningBanner[] = "\n... Warning message from %s\n";
constexpr char kErrorBanner[] = "\n... Error message from %s\n";
// closeRuntimeLog leaves a log stream under this name open.
constexpr char kNoLogName[] = "nolog";
// The closeRuntimeLog mode that skips the final fflush of every open C output stream.
constexpr int kKeepStreamsUnflushed = 2;

// The warning or error banner, with the model name, is formatted into this many bytes.
constexpr size_t kBannerSize = 512;
// With the newline and the terminator, the line of messageWithBanner takes exactly 1000 bytes.
constexpr int kBannerTextLimit = 998;    // messageWithBanner: text characters
constexpr size_t kErrorTextSize = 2000;  // formatErrorText: at most 1999 characters
// Each print line holds 200 characters and the terminator.
constexpr size_t kPrintLineSize = 201;   // print routines: at most 200 characters per line
constexpr size_t kPrintTextLimit = 198;  // printText, printVector names
// These smaller limits leave room on a 200-character line for a blank and the value. %G of a
// double takes at most 13 characters (178+1+13 = 192), and %d of an int at most 11 (183+1+11 =
// 195).
constexpr size_t kPrintValueTextLimit = 178;
constexpr size_t kPrintIntegerTextLimit = 183;
// printVectorIndented clamps the indentation to 0..100.
constexpr int kIndentationLimit = 100;
constexpr int kVectorValuesPerLine = 5;
// A value adds at most 14 characters with its blank. Checking this before each value therefore
// keeps a vector line, with its comma and closing " }", within 196 characters.
constexpr size_t kVectorValuesEnd = 180;  // no value is added to a line this long

// A NULL text counts as empty wherever a text is optional.
const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

bool isLogType(int type) { return type == kTypeWarning || type == kTypeError; }

// The same six characters isspace accepts in the C locale, tested by plain comparison.
bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A line under construction in a fixed buffer; whatever does not fit is cut.
struct LineBuffer {
    // data holds size bytes, with size at least 1. used counts the characters before the
    // terminator, which clear and write keep at data[used].
    char* data;
    size_t size;
    size_t used;

    void clear() {
        used = 0;
        data[0] = '\0';
    }
    // Copies at most the room left before the last byte, so a full line takes nothing more.
    // Example: size 201 and used 199 leave room for 1 character, so a 5-character text adds only
    // its first.
    void write(const char* text, size_t length) {
        size_t room = size - 1 - used;
        if (length > room) length = room;
        memcpy(data + used, text, length);
        used += length;
        data[used] = '\0';
    }
    void put(char c) { write(&c, 1); }
    void append(const char* text) { write(text, strlen(text)); }
    void blanks(int count) {
        for (int k = 0; k < count; ++k) put(' ');
    }
    // Formats in place after the current text, and returns at once when only the terminator's byte
    // is left. A negative result from VsnprintfC marks the line as full.
    void format(const char* pattern, ...) __attribute__((format(printf, 2, 3))) {
        if (used + 1 >= size) return;
        va_list arguments;
        va_start(arguments, pattern);
        int written = VsnprintfC(data + used, size - used, pattern, arguments);
        va_end(arguments);
        used = written < 0 ? size - 1 : used + static_cast<size_t>(written);
    }
};

// Characters taken from a fixed-length text field for the print routines: at most the field
// length and the limit, fewer when a NUL comes first; trailing blanks go, one character stays.
size_t printFieldLength(const char* text, int length, size_t limit) {
    // A NULL text or a length of 0 or less gives 0 characters, so the line gets an empty text.
    if (text == nullptr || length <= 0) return 0;
    // Bounded by the smaller of field length and limit. Example: "Name    " of length 8 gives 4,
    // and a field of only blanks keeps one blank.
    size_t n = strnlen(text, static_cast<size_t>(length) < limit ? static_cast<size_t>(length) : limit);
    while (n > 1 && text[n - 1] == ' ') --n;
    return n;
}

// Characters taken from a string field of kverru_: trailing white space goes, a NUL at the end
// goes and ends the trimming, one character stays; an inner NUL ends the field.
size_t errorFieldLength(const char* field, size_t length) {
    // Example: "ab  " of length 4 gives "ab". "ab \0" of length 4 drops the NUL and stops
    // trimming, giving "ab " with its blank.
    size_t n = length;
    while (n > 1) {
        char c = field[n - 1];
        if (c == '\0') {
            --n;
            break;
        }
        if (!isWhiteSpace(c)) break;
        --n;
    }
    // An inner NUL cuts the field short: "a\0bc" of length 4 gives 1.
    return strnlen(field, n);
}

// Type 0 reaches the host logger; other types go to the runtime's channel, line and newline.
void sendLine(int type, const char* line) {
    // Type 0 lines go to LogMessage as they are, with no newline added. No type gets a banner
    // here.
    if (type == kTypeOutput) {
        LogMessage(line);
        return;
    }
    // Text and newline are two separate calls, so a callback receives them separately.
    runtimeOutput(type, line);
    runtimeOutput(type, "\n");
}

// Puts name and separator at the start and after each newline that is not the last character.
// Example: model M and text "a\nb\n" give "M | a" and "M | b", each ending in a newline, with no
// prefix after the final newline.
void writePrefixed(FILE* stream, const char* modelName, const char* text) {
    fputs(modelName, stream);
    fputs(kLinePrefixSeparator, stream);
    for (const char* c = text; *c != '\0'; ++c) {
        fputc(*c, stream);
        if (*c == '\n' && c[1] != '\0') {
            fputs(modelName, stream);
            fputs(kLinePrefixSeparator, stream);
        }
    }
}

// Templates of kverru_, indexed by error number - 1000; entry 0 serves every other number.
constexpr const char* kErrorTexts[] = {
    // any other number
    "No error text available (wrong error number %d).\n",
    // 1001
    "Error in KVblock %s, when calling subroutine blockB\n"
    "with iopt=2: Argument INFO(1) (= %d) has to be\n"
    "in the range 0 <= INFO(1) <= 3.\n",
    // 1002
    "Error in KVblock %s, when calling subroutine blockB\n"
    "with iopt=2: Argument INFO(2) (= %d) has to be 0 or 1.\n",
    // 1003
    "Error in KVblock %s, when calling subroutine blockB\n"
    "with iopt=2: Argument SIG(%d) = %d.\n"
    "Must be greater than or equal to zero.\n",
    // 1004
    "Error in KVblock %s, when calling subroutine blockB\n"
    "with iopt=2: Argument DIM(%d) = %d.\n"
    "Must be greater than or equal to zero.\n",
    // 1005
    "Error in KVblock %s, when calling subroutine blockB\n"
    "with iopt=2: Arguments DIM(1) (=%d), DIM(12) (=%d),\n"
    "DIM(13) (=%d) and DIM(14) (=%d) are not compatible\n"
    "to each other\n"
    "(if DIM(14) > 0, DIM(12)+DIM(13)+DIM(14) = DIM(1) required).\n",
    // 1006
    "Error in KVblock %s, when calling subroutine blockB\n"
    "with iopt=2: Arguments DIM(1) (=%d), DIM(12) (=%d),\n"
    "DIM(13) (=%d) and DIM(15) (=%d) are not compatible\n"
    "to each other\n"
    "(if DIM(15) > 0, DIM(12)+DIM(13)+DIM(15) = DIM(1) required).\n",
    // 1007
    "Error in KVblock %s, when calling subroutine blockB\n"
    "with iopt=2: Arguments DIM(1) (=%d), DIM(12) (=%d)\n"
    "and DIM(13) (=%d) are not compatible to each other\n"
    "(if DIM(14)=0 and DIM(15)=0, DIM(12)+DIM(13) = DIM(1) required).\n",
    // 1008
    " Error in KVblock %s, when calling subroutine blockB\n"
    "with iopt=2: Argument INFO(3) (= %d) has to be 0 or 1.\n",
    // 1009
    "Vector SUBNAM too short to hold all subroutine names of a KVblock.\n"
    "(dim(SUBNAM) = %d; required dimensions = %d).\n",
    // 1010
    "Error should never occur:\n"
    "Block identifier IDBLO (= %d) is not in the range\n"
    "1 <= IDBLO <= %d.\n",
    // 1011
    "KVblock %s is not defined.\n",
    // 1012
    "No error text available (wrong error number 12).\n",
    // 1013
    "No error text available (wrong error number 13).\n",
    // 1014
    "No error text available (wrong error number 14).\n",
    // 1015
    "Warning in KVblock utility subroutine BLO3DD:\n"
    "Argument TYPE (=%d) out of range.\n"
    "1 <= TYPE <= %d required. Call of BLO3DD is ignored.\n",
    // 1016
    "Warning in KVblock utility subroutine BLO3DD:\n"
    "Argument DVAL (=%e) must be greater than 0.0D0\n"
    "for TYPE = %d. Call of BLO3DD is ignored.\n",
    // 1017
    "Warning in KVblock utility subroutine BLO3DE:\n"
    "BLO3DE has to be called in blockB subroutine, if IOPT=3.\n"
    "Call of BLO3DE is ignored.\n",
    // 1018
    "Warning in KVblock utility subroutine BLO3DE:\n"
    "Length of x-scaling vector (=%d) is wrong.\n"
    "Has to be %d. Call of BLO3DE is ignored.\n",
    // 1019
    "Warning in KVblock utility subroutine BLO3DE:\n"
    "Argument TYPE (=%d) must be 1.\n"
    "Call of BLO3DE is ignored.\n",
    // 1020
    "No error text available (wrong error number 20).\n",
    // 1021
    "Warning in KVblock utility subroutine BLO3DI:\n"
    "Argument TYPE (=%d) has to be in the range\n"
    "1 <= TYPE <= 6 (other argument IVAL=%d).\n"
    "Call of BLO3DI is ignored.\n",
    // 1022
    "Warning in KVblock utility subroutine BLO3DI:\n"
    "(TYPE = %d) Argument IVAL (=%d) > 0 required.\n"
    "Call of BLO3DI is ignored.\n",
    // 1023
    "Warning in KVblock utility subroutine BLO3DI:\n"
    "(TYPE = %d) Argument IVAL (=%d) >= 0 required.\n"
    "Call of BLO3DI is ignored.\n",
    // 1024
    "Warning in KVblock utility subroutine BLO3DI:\n"
    "(TYPE = %d) Argument IVAL (=%d) has to be 0 or 1.\n"
    "Call of BLO3DI is ignored.\n",
    // 1025
    "Warning in KVblock utility subroutine BLO3DI:\n"
    "(TYPE = %d) Argument IVAL (=%d) has to be 1, 2 or 3.\n"
    "Call of BLO3DI is ignored.\n",
    // 1026
    "Warning in KVblock utility subroutine BLO3DI:\n"
    "(TYPE = %d) Argument IVAL (=%d) has to be 2 or 3.\n"
    "Call of BLO3DI is ignored.\n",
    // 1027
    "Warning in KVblock utility subroutine BLO3DI:\n"
    "(TYPE = %d) Argument IVAL (=%d) has to be >= 0.\n"
    "Call of BLO3DI is ignored.\n",
    // 1028
    "No error text available (wrong error number 28).\n",
    // 1029
    "No error text available (wrong error number 29).\n",
    // 1030
    "No error text available (wrong error number 30).\n",
    // 1031
    "Warning in KVblock utility subroutine BLO3UX:\n"
    "Argument GU (=%d) has to be 0, 1 or 2. GU = 1 assumed.\n",
    // 1032
    "Warning in KVblock utility subroutine BLO3UX:\n"
    "Argument GXD (=%d) has to be 0 or 1. GXD = 1 assumed.\n",
    // 1033
    "Warning in KVblock utility subroutine BLO3UX:\n"
    "Argument KXD (=%d) has to be 0 or 1. KXD = 1 assumed.\n",
    // 1034
    "Warning in KVblock utility subroutine BLO3SID:\n"
    "Input argument TYPE (=%d) has to be 0, 1, 2, 3 or 4.\n"
    "Output arguments are set according to: DVAL=0.0D0, IERR=1.\n",
    // 1035
    "Warning in KVblock utility subroutine BLO3SII:\n"
    "Input argument TYPE (=%d) has to be 1, 2 or 3.\n"
    "Output arguments are set according to: IVAL=0, IERR=1.\n",
    // 1036
    "Warning in KVblock utility subroutine BLO3MD:\n"
    "Subroutine called at wrong place\n"
    "(number of already defined parameters: %d\n"
    " maximum number of parameters        : %d\n"
    " Type of parameter (must be 3)       : %d )\n"
    "Call of BLO3MD is ignored.\n",
    // 1037
    "Warning in KVblock utility subroutine BLO3MI:\n"
    "Subroutine called at wrong place\n"
    "(number of already defined parameters: %d\n"
    " maximum number of parameters        : %d\n"
    " Type of parameter (must be 1)       : %d )\n"
    "Call of BLO3MI is ignored.\n",
    // 1038
    "Error in KVblock utility subroutine BLO3Rx:\n"
    "Argument NDIM (= %d) of %s parameter %s is wrong.\n"
    "Must be in the range 1 <= NDIM <= 6.\n"
    "You have to modify your blockB subroutine correspondingly.\n",
    // 1039
    "Error in KVblock utility subroutine BLO3Rx:\n"
    "Argument DIM(%d) = %d of %s parameter %s is wrong.\n"
    "Must be greater than zero.\n"
    "You have to modify your blockB subroutine correspondingly.\n",
    // 1040
    "Error in KVblock utility subroutine BLO3Px/BLO3Rx:\n"
    "Definition of %s parameter %s is rejected, since all\n"
    "required %d parameters are already defined.\n"
    "You have to modify your blockB subroutine correspondingly.\n",
    // 1041
    "Error in KVblock utility subroutine BLO3Rx:\n"
    "Definition of %s parameter %s with its\n"
    "%d array elements is rejected, since more\n"
    "parameter elements defined as required\n"
    "(number of already defined parameter elements: %d,\n"
    " maximum number of parameter elements        : %d).\n"
    "You have to modify your blockB subroutine correspondingly.\n",
    // 1042
    "Error in KVblock, after subroutine blockB has been called\n"
    "with iopt=2: Not enough parameters defined\n"
    "(number of defined parameters          : %d,\n"
    " number of required parameters (SIG(6)): %d)\n",
    // 1043
    "Error in KVblock, after subroutine blockB has been called\n"
    "with iopt=2: Not enough parameter elements defined\n"
    "(number of defined parameter elements : %d,\n"
    " number of required parameter elements: %d)\n",
    // 1044
    "No error text available (wrong error number 44).\n",
    // 1045
    "Error in KVblock utility subroutine BLO3Tx:\n"
    "Argument NDIM (= %d) of %s-signal %s is wrong.\n"
    "Must be in the range 1 <= NDIM <= 6.\n"
    "You have to modify your blockB subroutine correspondingly.\n",
    // 1046
    "Error in KVblock utility subroutine BLO3Tx:\n"
    "Argument DIM(%d) = %d of %s-signal %s is wrong.\n"
    "Must be greater than zero.\n"
    "You have to modify your blockB subroutine correspondingly.\n",
    // 1047
    "Error in KVblock utility subroutine BLO3Sx/BLO3Tx:\n"
    "Definition of %s-signal %s is rejected, since all\n"
    "required %d signals are already defined.\n"
    "You have to modify your blockB subroutine correspondingly.\n",
    // 1048
    "Error in KVblock utility subroutine BLO3Sx:\n"
    "Definition of signal \"%s\" is rejected since for this signal\n"
    "category already %d elements defined, which is the maximum.\n"
    "You have to modify your blockB subroutine correspondingly.\n",
    // 1049
    "No error text available (wrong error number 49).\n",
    // 1050
    "No error text available (wrong error number 50).\n",
    // 1051
    "Error in KVblock, after subroutine blockB has been called\n"
    "with iopt=2: Not enough %s-signals defined\n"
    "(number of defined signals : %d,\n"
    " number of required signals: %d)\n",
    // 1052
    "Error in KVblock, after subroutine blockB has been called\n"
    "with iopt=2: Not enough %s-signal elements defined\n"
    "(number of defined signal elements : %d,\n"
    " number of required signal elements: %d)\n",
    // 1053
    "Error in KVblock auxiliary subroutine BLOLUB:\n"
    "No more logical unit numbers available\n"
    "(maximum number of unit numbers: %d).\n",
};
// The size check lets number - 1000 index the table for 1001..1053. The entries of 1012-1014,
// 1020, 1028-1030, 1044, 1049 and 1050 are fixed texts without conversions.
static_assert(std::size(kErrorTexts) == 54, "one template per number 1001 to 1053 and one for the rest");
constexpr int kFirstErrorNumber = 1001;
constexpr int kLastErrorNumber = 1053;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Output channel
// ---------------------------------------------------------------------------------------------

// In: type (0 output, 1 warning, 2 error), text. To the callback when one is set, else to the
// type's stream (and its standard stream), unless output is quiet.
void runtimeOutput(int type, const char* text) {
    // A NULL text sends nothing, not even to the callback.
    if (text == nullptr) return;
    RuntimeGlobals* globals = runtimeGlobals();
    // The callback takes every message, even while quietOutput is set, and no stream is written
    // then. Its third argument is always NULL here.
    if (globals->messageCallback != nullptr) {
        globals->messageCallback(type, text, nullptr);
        return;
    }
    if (globals->quietOutput != 0) return;
    // Warnings and errors use logStream; every other type, 0 or any other number, uses
    // outputStream. A missing stream drops the text.
    FILE* stream = isLogType(type) ? globals->logStream : globals->outputStream;
    if (stream == nullptr) return;
    // With namePrefix the text goes to the chosen stream alone, each line prefixed. It is not
    // copied to stdout or stderr.
    if (globals->namePrefix != 0) {
        writePrefixed(stream, orEmpty(globals->modelName), text);
        return;
    }
    fputs(text, stream);
    // The echo goes to stderr for types 1 and 2 and to stdout otherwise. It is skipped when the
    // chosen stream already is that standard stream, so the text never appears there twice.
    FILE* standard = isLogType(type) ? stderr : stdout;
    if (stream != standard) fputs(text, standard);
}

// In: type, text. The banner of warnings and errors, the text, and an empty line after all
// but plain output.
void writeTypedMessage(int type, const char* text) {
    // The banner is its own runtimeOutput call before the text, with an empty name when none is
    // set. Example for type 2 and model M: "\n... Error message from M\n".
    if (isLogType(type)) {
        char banner[kBannerSize];
        SnprintfC(banner, sizeof(banner), type == kTypeWarning ? kWarningBanner : kErrorBanner,
                  orEmpty(runtimeModelName()));
        runtimeOutput(type, banner);
    }
    runtimeOutput(type, text);
    // Every type but 0 gets this closing newline. A type such as 3 gets it without a banner.
    if (type != kTypeOutput) runtimeOutput(type, "\n");
}

// In: type, text, length. The first 998 characters at most, as one line with its banner.
void messageWithBanner(const int* type, const char* text, int length) {
    // Example: length 1500 keeps the first 998 characters, and an earlier NUL ends the text there.
    char line[kBannerTextLimit + 2];
    LineBuffer buffer{line, sizeof(line), 0};
    buffer.clear();
    // A NULL text or a length of 0 or less still sends a line holding only the newline.
    int limit = length < kBannerTextLimit ? length : kBannerTextLimit;
    if (text != nullptr && limit > 0) buffer.write(text, strnlen(text, static_cast<size_t>(limit)));
    buffer.put('\n');
    // A NULL type counts as plain output: no banner and no closing newline, since the line already
    // ends in one.
    writeTypedMessage(type != nullptr ? *type : kTypeOutput, line);
}

// Plain output through messageWithBanner; the result is always 0.
int writeMessage(const char* text, int length) {
    const int type = kTypeOutput;
    messageWithBanner(&type, text, length);
    return 0;
}

// In: mode. Closes the log stream unless it is named "nolog"; mode 2 leaves the C streams
// unflushed.
void closeRuntimeLog(int mode) {
    // The stream is closed only when its name is set and differs from "nolog". It is then set to
    // NULL, so later warnings and errors without a callback are dropped.
    RuntimeGlobals* globals = runtimeGlobals();
    if (globals->logStream != nullptr && globals->logName != nullptr && strcmp(globals->logName, kNoLogName) != 0) {
        fclose(globals->logStream);
        globals->logStream = nullptr;
    }
    // Any other mode ends with fflush(NULL), which flushes every open C output stream.
    if (mode != kKeepStreamsUnflushed) fflush(nullptr);
}

// May be NULL; writeTypedMessage prints an empty name then.
const char* runtimeModelName() { return runtimeGlobals()->modelName; }

// ---------------------------------------------------------------------------------------------
// Numbered error texts
// ---------------------------------------------------------------------------------------------

// In: type, error number, reals, integers, strings (fields of stringLength characters, or
// NUL-terminated when it is 0). Writes the number's text; always 0.
int kverru_(int* type, int* number, double* reals, int* integers, char* strings, int stringLength) {
    // A NULL number counts as 0 and selects the fallback text.
    int value = number != nullptr ? *number : 0;
    bool known = value >= kFirstErrorNumber && value <= kLastErrorNumber;
    // Known numbers pick their template by number - 1000: 1011 takes "KVblock %s is not defined."
    // and the name from strings. Any other number, say 5, uses entry 0 and serves as its only
    // integer, giving "... (wrong error number 5).". A NULL type means plain output, without a
    // banner.
    const char* text = kErrorTexts[known ? value - 1000 : 0];
    formatErrorText(type != nullptr ? *type : kTypeOutput, "kverru_", text, reals, known ? integers : &value, strings,
                    stringLength);
    return 0;
}

// In: type, routine, template, argument lists. Expands %d, %e and %s from the lists in turn
// (every other '%' pair is copied) into at most 1999 characters and writes the text.
void formatErrorText(int type, const char* routine, const char* text, const double* reals, const int* integers,
                     const char* strings, int stringLength) {
    (void)routine;
    char message[kErrorTextSize];
    LineBuffer out{message, sizeof(message), 0};
    out.clear();
    // Each list has its own cursor, so conversions of one kind consume their list in template
    // order. 1038 takes one integer and then two strings.
    const double* real = reals;
    const int* integer = integers;
    const char* string = strings;
    for (const char* c = orEmpty(text); *c != '\0'; ++c) {
        if (*c != '%') {
            out.put(*c);
            continue;
        }
        const char conversion = c[1];
        // A '%' at the very end is kept as it stands.
        if (conversion == '\0') {
            out.put('%');
            break;
        }
        ++c;
        if (conversion == 'd') {
            // A NULL list gives 0 for each of its conversions without reading.
            out.format("%d", integer != nullptr ? *integer++ : 0);
        } else if (conversion == 'e') {
            out.format("%e", real != nullptr ? *real++ : 0.0);
        } else if (conversion == 's') {
            // Without strings, %s writes nothing and takes nothing.
            if (string == nullptr) continue;
            // With stringLength 0 or less, strings holds NUL-terminated texts one after another,
            // and each %s steps past a terminator to the next. Otherwise each %s takes the next
            // fixed field of stringLength characters, trimmed by errorFieldLength.
            if (stringLength <= 0) {
                out.append(string);
                string += strlen(string) + 1;
            } else {
                out.write(string, errorFieldLength(string, static_cast<size_t>(stringLength)));
                string += stringLength;
            }
        } else {
            // Any other pair, "%%" included, is copied as both characters.
            out.put('%');
            out.put(conversion);
        }
    }
    // The text goes out through writeTypedMessage, so types 1 and 2 get the banner and every type
    // but 0 a closing newline.
    writeTypedMessage(type, message);
}

// ---------------------------------------------------------------------------------------------
// Print routines of the solvers
// ---------------------------------------------------------------------------------------------

void printLine(int type, const char* text) { sendLine(type, orEmpty(text)); }

// In: type, text field, length. The text (at most 198 characters) as one line.
void printText(int type, const char* text, int length) {
    // A NULL text or a length of 0 or less prints an empty line.
    char line[kPrintLineSize];
    LineBuffer buffer{line, sizeof(line), 0};
    buffer.clear();
    buffer.write(orEmpty(text), printFieldLength(text, length, kPrintTextLimit));
    sendLine(type, line);
}

// The Log variants print as type 0, which sendLine hands to LogMessage.
void printTextLog(const char* text, int length) { printText(kTypeOutput, text, length); }

// In: type, text field, value, length. The text (at most 178 characters), a blank and the value.
void printValue(int type, const char* text, const double* value, int length) {
    char line[kPrintLineSize];
    LineBuffer buffer{line, sizeof(line), 0};
    buffer.clear();
    buffer.write(orEmpty(text), printFieldLength(text, length, kPrintValueTextLimit));
    // %G gives up to six significant digits: 0.0001 prints as 0.0001, and 1234567 as 1.23457E+06.
    // A NULL value prints the text alone.
    if (value != nullptr) buffer.format(" %G", *value);
    sendLine(type, line);
}

void printValueLog(const char* text, const double* value, int length) { printValue(kTypeOutput, text, value, length); }

// In: type, text field, value, length. The text (at most 183 characters), a blank and the value.
void printInteger(int type, const char* text, const int* value, int length) {
    char line[kPrintLineSize];
    LineBuffer buffer{line, sizeof(line), 0};
    buffer.clear();
    buffer.write(orEmpty(text), printFieldLength(text, length, kPrintIntegerTextLimit));
    // A NULL value prints the text alone.
    if (value != nullptr) buffer.format(" %d", *value);
    sendLine(type, line);
}

void printIntegerLog(const char* text, const int* value, int length) { printInteger(kTypeOutput, text, value, length); }

// printVector and printVectorLog print without indentation.
void printVector(int type, const char* name, const double* values, const int* n, int nameLength) {
    printVectorIndented(type, name, values, n, nameLength, 0);
}

void printVectorLog(const char* name, const double* values, const int* n, int nameLength) {
    printVectorIndented(kTypeOutput, name, values, n, nameLength, 0);
}

// In: type, name field, n values, name length, indentation. "name{ v1, ..., v5," then lines of
// five more values each, every line indented; no value is added once a line holds 180
// characters, and no line exceeds 200.
void printVectorIndented(int type, const char* name, const double* values, const int* n, int nameLength,
                         int indentation) {
    // Example: -3 gives 0 and 150 gives 100.
    int indent = indentation < 0 ? 0 : indentation > kIndentationLimit ? kIndentationLimit : indentation;
    char line[kPrintLineSize];
    LineBuffer buffer{line, sizeof(line), 0};
    buffer.clear();
    buffer.blanks(indent);
    buffer.write(orEmpty(name), printFieldLength(name, nameLength, kPrintTextLimit));
    buffer.put('{');
    // A NULL count, NULL values or a count of 0 or less prints the name with empty braces, "name{
    // }".
    int count = n != nullptr && values != nullptr ? *n : 0;
    int onLine = 0;
    // Example with seven values and indentation 0: the first line is "name{ v1, v2, v3, v4, v5,",
    // then "  v6, v7 }". Continuation lines thus sit one blank further in than the first.
    for (int k = 0; k < count; ++k) {
        // The comma follows the previous value before any line break, so each full line ends with
        // a comma.
        if (k > 0) buffer.put(',');
        if (onLine == kVectorValuesPerLine) {
            sendLine(type, line);
            buffer.clear();
            buffer.blanks(indent + 1);
            onLine = 0;
        }
        // Once a line holds 180 characters, the remaining values are dropped, and the braces are
        // still closed.
        if (buffer.used >= kVectorValuesEnd) break;
        buffer.format(" %G", values[k]);
        ++onLine;
    }
    buffer.append(" }");
    sendLine(type, line);
}
