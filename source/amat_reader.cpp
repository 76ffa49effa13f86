// The reader half of the matrix-file library. A matrix file is outside input: every size,
// length and code read from it is checked before anything is allocated or read, and sizes are
// computed in 64 bits and bounded by the bytes the file still holds, so that a damaged or
// hostile file gives a result code and a message, never a crash or an unbounded allocation.
//
// The descriptor passed to amatGetMatrix is request and result:
//   name   NULL: any name; else the name the matrix must have (on success: the name found,
//          allocated by the reader when the request had none)
//   nrow   0 any; n >= 1 exactly n rows; -n at most n rows (on success: rows read)
//   ncol   the same rule for columns (a character matrix: its width)
//   type   voidMatrix: any; else the wanted type (on success: the type delivered)
//   data   NULL: the reader allocates; else storage of the caller, who must then request the
//          exact sizes and the type
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "amat.h"
#include "amat_internal.h"
#include "c_locale.h"

namespace {
using namespace amat_detail;

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

constexpr char kNotOpened[] = "Not possible to open file \"%.400s\": %.400s\n";
constexpr char kFirstCharacter[] = "Error reading first character from file \"%.400s\":\n%.400s\n";
constexpr char kHeaderRead[] = "Error reading matrix header from file \"%.400s\":\n%.400s\n";
constexpr char kVersionLine[] =
    "Error reading format and version information in first line of \nfile \"%.400s\": \"#%.400s\" expected, but "
    "\"#%c\" found.\n";
constexpr char kPathStorage[] =
    "Not possible to allocate enough storage in order to open\nfile \"%.400s\" for reading of matrices:\n%.400s\n";
constexpr char kNotClassMatrix[] =
    "Not possible to read matrices from file \"%.400s\",\nbecause the first matrix on file (=\"%.400s\")\nhas not "
    "the name \"class\" or \"Aclass\".\n";
constexpr char kFewClassRows[] =
    "Not possible to read matrices from file \"%.400s\",\nbecause matrix \"Aclass\" has less than 3 rows.\n(in the "
    "first row the class-name, in the second row\nthe version-number and in the third row the description "
    "text\nmust be stored)\n";
constexpr char kWrongClass[] =
    "Not possible to read matrices from file \"%.400s\",\nbecause the class name (= \"%.400s\") does not correspond "
    "to\nthe required class name (= \"%.400s\").\nNote, that the class name is stored in the first row\nof the "
    "first matrix \"Aclass\" on file.\n";
constexpr char kWrongVersion[] =
    "Not possible to read matrices from file \"%.400s\",\nbecause the version number  (= \"%.400s\") does not "
    "correspond to\nthe required version number (= \"%.400s\").\nNote, that the version number is stored in the "
    "second row\nof the first matrix \"Aclass\" on file.\n";
// kEndOfFile marks an end met while reading a line or a record; kEndOfFileSkipping marks an end
// met while skipping white space and comments.
constexpr char kEndOfFile[] = "End-Of-File reached.";
constexpr char kEndOfFileSkipping[] = "End-of-File reached";
constexpr char kScanFailed[] =
    "Error scanning the following declaration on file \"%.400s\":\n%.400sExpected is: <type> <name> "
    "(<row_dimension>, <column_dimension>)\nwhere <type> is \"integer\", \"real\", \"double\" or \"char\" "
    "and\n<name> is the name of the matrix.\n";
constexpr char kNotVersion4[] =
    "Cannot read matrix from file \"%.400s\".\nThe file has incorrect format (note that binary files must be saved "
    "with '-v4' in MATLAB).\n";
constexpr char kTypeFlag[] =
    "Wrong type flag (= %d) of matrix \"%.400s\" on file \"%.400s\".\nThe type flag must be 0 (= numeric matrix) "
    "or 1 (= character matrix).\n";
constexpr char kPrecisionFlag[] =
    "Wrong precision flag (= %d) of numeric matrix \"%.400s\" on file \"%.400s\"\nFlag must be 0 (= 64-bit) or 1 "
    "(32-bit).\n";
constexpr char kTextNameWrong[] =
    "Error scanning the following declaration on file \"%.400s\":\n%.400sName of matrix is wrong, should be "
    "\"%.400s\".\n";
constexpr char kBinaryNameWrong[] =
    "Error when reading matrix \"%.400s\" from file \"%.400s\",\nbecause matrix-name = \"%.400s\" required.\n";
constexpr char kNameStorage[] =
    "Error when reading matrix from file \"%.400s\",\nbecause it is not possible to allocate storage for\nthe matrix "
    "name (length = %d)\n:%.400s\n";
constexpr char kWantNumeric[] =
    "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause matrix should be of type "
    "\"integer\", \"real\" or \"double\"\nand not of type \"%.400s\".\n";
constexpr char kWantCharacters[] =
    "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause matrix should be of type \"char\" "
    "and not of type \"%.400s\".\n";
constexpr char kNegativeRows[] =
    "Wrong row dimension (= %d) of matrix \"%.400s\" on file \"%.400s\".\nDimension must be >= 0.\n";
constexpr char kNegativeColumns[] =
    "Wrong column dimension (= %d) of matrix \"%.400s\" on file \"%.400s\".\nDimension must be >= 0.\n";
constexpr char kNoElements[] =
    "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause number of matrix elements is "
    "zero.\n";
constexpr char kRowsRequired[] =
    "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause row dimension = %d required.\n";
constexpr char kColumnsRequired[] =
    "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause column dimension = %d required.\n";
constexpr char kRowsAtMost[] =
    "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause row dimension <= %d required.\n";
constexpr char kColumnsAtMost[] =
    "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause column dimension <= %d "
    "required.\n";
constexpr char kNeverType[] =
    "Error should never occur when reading matrix \"%.400s(%d,%d)\"\nfrom file \"%.400s\" (matrix->type = %d)\n";
constexpr char kNumericStorage[] =
    "Error when reading numeric matrix \"%.400s(%d,%d)\" from file\n\"%.400s\", since it is not possible to allocate "
    "storage for\n%d numeric elements.\n";
constexpr char kCharacterPrecision[] =
    "Wrong precision flag (= %d) of character matrix \"%.400s(%d,%d)\"\non file \"%.400s\".\nFlag must be 0 (= "
    "64-bit) or 5 (= 8-bit unsigned integer).\n";
constexpr char kNumericData[] =
    "Error when reading numeric data of matrix \"%.400s(%d,%d)\" from file\n\"%.400s\"\n";
// Unlike the other texts, this one cuts the matrix name at 40 characters.
constexpr char kTextData[] = "Error reading data of text matrix \"%.40s(%d,%d)\" from file \"%.400s\":\n%.400s\n";
constexpr char kTextStorage[] =
    "Error when reading text matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nsince it is not possible to allocate "
    "storage for\n%d characters.\n";
constexpr char kNeverFormat[] = "Error should never occur when reading file \"%.400s\"\n(FileFormat = %d).\n";
constexpr char kProgrammingError[] =
    "Programming error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\".\nFunction amatGetMatrix is "
    "called with storage supplied for the\nmatrix data (matrix.data != NULL), but row dimension, column "
    "dimension\nand matrix type are not all predefined\n(matrix.nrow = %d, matrix.ncol = %d, matrix.type = "
    "%.400s)\n";
// Refusals of malformed binary records.
constexpr char kImaginaryPart[] =
    "Cannot read matrix \"%.400s\" from file \"%.400s\":\nthe matrix has an imaginary part (imagf = %d), which is "
    "not supported.\n";
// These two fill the cause part of the header-read text.
constexpr char kNameLength[] = "Length of the matrix name (= %d) out of range.";
constexpr char kNameUnterminated[] = "Matrix name not terminated by a NUL character.";

// Indexed by amatType value, so the order must follow the enumeration.
constexpr const char* kTypeNames[] = {"voidMatrix",   "integerMatrix", "realMatrix",     "doubleMatrix",
                                      "charMatrix",   "realRowMatrix", "doubleRowMatrix"};

// Longest text declaration line read, and longest matrix name in a text declaration.
constexpr int kDeclarationLength = 199;
// readTextHeader sizes its name buffer from this value, plus one byte for the NUL.
constexpr int kTextNameLength = 100;
// Binary names are compared on at most this many characters.
constexpr size_t kComparedNameLength = 100;
// Longest binary matrix name accepted.
constexpr int32_t kLongestBinaryName = 65536;
// Bytes assumed left in a stream whose size cannot be known (not a regular file).
constexpr int64_t kUnknownSizeLimit = int64_t{1} << 28;
// Row-pointer arrays may exceed the bytes left by this much (rows without data).
constexpr int64_t kRowSlack = 65536;

// ---------------------------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------------------------

bool isRowType(int32_t type) { return type == realRowMatrix || type == doubleRowMatrix; }
// Row types count as numeric, so a stored character matrix refuses them as well.
bool isNumericType(int32_t type) {
    return type == integerMatrix || type == realMatrix || type == doubleMatrix || isRowType(type);
}

const char* typeName(int32_t type) {
    // Values outside the enumeration give "unknown" instead of indexing past the table.
    return type >= voidMatrix && type <= doubleRowMatrix ? kTypeNames[type] : "unknown";
}

// Names a stored type in messages; any type other than the three numeric ones gives "char".
const char* storedTypeWord(int32_t type) {
    switch (type) {
        case integerMatrix:
            return "integer";
        case realMatrix:
            return "real";
        case doubleMatrix:
            return "double";
        default:
            return "char";
    }
}

// Lets 64-bit counts be printed with %d; only values above INT_MAX are changed.
int32_t clampToInt(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int32_t>(v); }

// Truncation toward zero; NaN and values outside the 32-bit range give INT32_MIN.
int32_t truncated(double v) {
    // The negated test also catches NaN; for example, 2147483648.0 gives INT32_MIN, while
    // -2147483648.0 is kept.
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Bytes between the stream's position and the end of its file.
int64_t bytesLeft(FILE* stream) {
    struct stat info;
    const off_t position = ftello(stream);
    // Pipes, terminals and failing calls count as 1 << 28 bytes left, so the size bounds still
    // apply to them.
    if (position < 0 || fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return kUnknownSizeLimit;
    const int64_t left = static_cast<int64_t>(info.st_size) - static_cast<int64_t>(position);
    // A position past the end counts as 0 bytes left.
    return left > 0 ? left : 0;
}

// Skips white space and comment lines (from '#' to the end of the line); false at the end of
// the stream or on a read error.
bool skipToToken(FILE* stream) {
    for (;;) {
        int c = fgetc(stream);
        if (c == EOF) return false;
        // A '#' seen where a token could start opens a comment, also between the numbers of a data
        // block.
        if (c == '#') {
            while ((c = fgetc(stream)) != EOF && c != '\n') {
            }
            // A comment that runs to the end of the stream counts as the end.
            if (c == EOF) return false;
            continue;
        }
        if (IsSpaceC(c)) continue;
        // The first token character is pushed back for the scanner that follows.
        ungetc(c, stream);
        return true;
    }
}

// Parses a decimal int as "%d" does after optional white space; false on anything else,
// a value outside the int range included.
bool parseInt(const char*& p, int32_t* value) {
    while (IsSpaceC(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!IsDigitC(static_cast<unsigned char>(*p))) return false;
    int64_t v = 0;
    for (; IsDigitC(static_cast<unsigned char>(*p)); ++p) {
        v = v * 10 + (*p - '0');
        // Stopping once the value passes 2^31 keeps the 64-bit sum from overflowing; 2^31 itself
        // is let through so that "-2147483648" parses.
        if (v > int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) v = -v;
    // "+2147483648" is refused here.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// A text declaration "<type> <name>(<rows>,<columns>" (the rest of the line is not examined).
bool parseDeclaration(const char* line, int32_t* type, char* name, int32_t* nrow, int32_t* ncol) {
    const char* p = line;
    while (IsSpaceC(static_cast<unsigned char>(*p))) ++p;
    const char* word = p;
    while (*p != '\0' && !IsSpaceC(static_cast<unsigned char>(*p))) ++p;
    const size_t wordLength = static_cast<size_t>(p - word);
    struct WordType {
        const char* word;
        int32_t type;
    };
    // Exactly these four type words are accepted.
    static constexpr WordType kWords[] = {
        {"int", integerMatrix}, {"float", realMatrix}, {"double", doubleMatrix}, {"char", charMatrix}};
    *type = voidMatrix;
    for (const WordType& entry : kWords) {
        // The length test keeps a word from matching by prefix, so "integer" or "doubles" matches
        // none.
        if (wordLength == strlen(entry.word) && strncmp(word, entry.word, wordLength) == 0) *type = entry.type;
    }
    if (*type == voidMatrix) return false;
    while (IsSpaceC(static_cast<unsigned char>(*p))) ++p;
    size_t nameLength = 0;
    // The name ends at a blank, a tab, '(' or the end of the line; a name longer than 100
    // characters is refused.
    while (p[nameLength] != '\0' && p[nameLength] != ' ' && p[nameLength] != '\t' && p[nameLength] != '(') {
        if (++nameLength > static_cast<size_t>(kTextNameLength)) return false;
    }
    // '(' must follow the name directly: "double x (2,3)" fails, because the name stops at the
    // blank.
    if (nameLength == 0 || p[nameLength] != '(') return false;
    memcpy(name, p, nameLength);
    name[nameLength] = '\0';
    p += nameLength + 1;
    // The comma must follow the row count directly, so "(2 ,3)" fails; blanks before each count
    // are skipped.
    if (!parseInt(p, nrow) || *p != ',') return false;
    ++p;
    // Nothing after the column count is checked, including the closing parenthesis.
    return parseInt(p, ncol);
}

// ---------------------------------------------------------------------------------------------
// The header of one matrix
// ---------------------------------------------------------------------------------------------

struct Header {
    char* name = nullptr;  // the name found, allocated
    // Holds up to 199 characters; readTextHeader cuts longer lines and discards their rest.
    char line[kDeclarationLength + 1] = {0};  // text form: the declaration line
    int32_t nrow = 0;
    int32_t ncol = 0;
    int32_t storedType = voidMatrix;  // integerMatrix, realMatrix, doubleMatrix or charMatrix
    int32_t precision = 0;            // binary: the precision digit
    // Stays 0 for a character record whose precision is neither 0 nor 5, which readCharacterMatrix
    // then refuses before reading.
    int64_t storedSize = 0;           // binary: bytes per stored element (0: not known yet)
};

int headerFailure(const amatGetHandle* handle, const char* cause, int result) {
    amatSetMessage(kHeaderRead, handle->path, cause);
    return result;
}

// The result of a failed read: end of file (cause and endResult) or a read error (4).
int readFailure(const amatGetHandle* handle, const char* endCause, int endResult) {
    // A read error gives 4 whatever endResult is; only a plain end of file gets endResult.
    if (ferror(handle->stream) != 0) return headerFailure(handle, systemErrorText(), 4);
    return headerFailure(handle, endCause, endResult);
}

// Copies the found name for the header; 0 or 4.
int keepName(const amatGetHandle* handle, Header* header, const char* found) {
    const size_t length = strlen(found);
    errno = 0;
    header->name = static_cast<char*>(malloc(length + 1));
    if (header->name == nullptr) {
        // The length goes through clampToInt because %d needs an int.
        amatSetMessage(kNameStorage, handle->path, clampToInt(static_cast<int64_t>(length)), systemErrorText());
        return 4;
    }
    memcpy(header->name, found, length + 1);
    return 0;
}

int readTextHeader(amatGetHandle* handle, const char* wanted, Header* header) {
    FILE* stream = handle->stream;
    // Running out before any token is an end of file before a header, result 3.
    if (!skipToToken(stream)) return readFailure(handle, kEndOfFileSkipping, 3);
    if (fgets(header->line, sizeof(header->line), stream) == nullptr) return readFailure(handle, kEndOfFile, 3);
    // A longer line: the rest of it is not part of the declaration.
    if (strchr(header->line, '\n') == nullptr) {
        int c;
        while ((c = fgetc(stream)) != EOF && c != '\n') {
        }
    }
    char name[kTextNameLength + 1];
    // The whole declaration line goes into the message.
    if (!parseDeclaration(header->line, &header->storedType, name, &header->nrow, &header->ncol)) {
        amatSetMessage(kScanFailed, handle->path, header->line);
        return 4;
    }
    // Text names are compared in full; binary names are compared on their first 100 characters.
    if (wanted != nullptr && strcmp(name, wanted) != 0) {
        amatSetMessage(kTextNameWrong, handle->path, header->line, wanted);
        return 2;
    }
    // The name is copied only once it has matched, so a refusal leaves header->name NULL.
    return keepName(handle, header, name);
}

int readBinaryHeader(amatGetHandle* handle, const char* wanted, Header* header) {
    FILE* stream = handle->stream;
    unsigned char bytes[kHeaderBytes];
    const size_t got = fread(bytes, 1, sizeof(bytes), stream);
    // Reading no byte at all is a plain end between matrices (3); a partial header is damage (4).
    if (got == 0) return readFailure(handle, kEndOfFile, 3);
    if (got < sizeof(bytes)) return readFailure(handle, kEndOfFile, 4);
    const int32_t code = getInt32(bytes);
    const int32_t mrows = getInt32(bytes + 4);
    const int32_t ncols = getInt32(bytes + 8);
    const int32_t imagf = getInt32(bytes + 12);
    const int32_t namlen = getInt32(bytes + 16);
    // The code is read as decimal digits, the units giving the kind and the tens the precision;
    // codes of 1000 and above are refused, and the hundreds digit is not examined.
    if (code < 0 || code >= 1000) {
        amatSetMessage(kNotVersion4, handle->path);
        return 4;
    }
    // namlen is bounded by 65536 and by the bytes left before anything is allocated, so a damaged
    // length cannot ask for huge storage.
    if (namlen < 1 || namlen > kLongestBinaryName || namlen > bytesLeft(stream)) {
        char cause[64];
        SnprintfC(cause, sizeof(cause), kNameLength, namlen);
        return headerFailure(handle, cause, 4);
    }
    errno = 0;
    char* found = static_cast<char*>(malloc(static_cast<size_t>(namlen)));
    if (found == nullptr) {
        amatSetMessage(kNameStorage, handle->path, namlen, systemErrorText());
        return 4;
    }
    if (fread(found, 1, static_cast<size_t>(namlen), stream) != static_cast<size_t>(namlen)) {
        free(found);
        return readFailure(handle, kEndOfFile, 4);
    }
    // The name must fill exactly namlen - 1 characters before its NUL: namlen 4 holding "ab" and
    // two NULs has strlen 2, not 3, and is refused.
    if (found[namlen - 1] != '\0' || strlen(found) != static_cast<size_t>(namlen - 1)) {
        free(found);
        return headerFailure(handle, kNameUnterminated, 4);
    }
    // The name goes to the header before the comparison, so readMatrix frees it after result 2 as
    // well.
    header->name = found;
    if (wanted != nullptr && strncmp(found, wanted, kComparedNameLength) != 0) {
        amatSetMessage(kBinaryNameWrong, found, handle->path, wanted);
        return 2;
    }
    // A wanted name longer than 100 characters is always refused, even when its first 100
    // characters match.
    if (wanted != nullptr && strlen(wanted) > kComparedNameLength) {
        amatSetMessage(kBinaryNameWrong, found, handle->path, wanted);
        return 2;
    }
    // Examples: code 0 gives a double matrix, 10 a float, 20 an integer, 51 a character record of
    // 1-byte codes, and 1 a character record stored as doubles.
    const int32_t kind = code % 10;
    const int32_t precision = (code / 10) % 10;
    if (kind != 0 && kind != 1) {
        amatSetMessage(kTypeFlag, kind, found, handle->path);
        return 4;
    }
    // Numeric precisions above 2 are refused, which keeps the index into the two tables below
    // within 0..2; code >= 0 already rules out negatives.
    if (kind == 0 && precision > 2) {
        amatSetMessage(kPrecisionFlag, precision, found, handle->path);
        return 4;
    }
    if (imagf != 0) {
        amatSetMessage(kImaginaryPart, found, handle->path, imagf);
        return 4;
    }
    header->precision = precision;
    if (kind == 1) {
        header->storedType = charMatrix;
        // Character records take 8 bytes per element for precision 0 and 1 byte for precision 5.
        header->storedSize = precision == 0 ? 8 : (precision == 5 ? 1 : 0);
    } else {
        static constexpr int32_t kNumericTypes[3] = {doubleMatrix, realMatrix, integerMatrix};
        static constexpr int64_t kNumericSizes[3] = {8, 4, 4};
        header->storedType = kNumericTypes[precision];
        header->storedSize = kNumericSizes[precision];
    }
    // In a binTrans file the stored rows and columns are swapped, so the sizes are turned back
    // here.
    header->nrow = handle->transposed != 0 ? ncols : mrows;
    header->ncol = handle->transposed != 0 ? mrows : ncols;
    return 0;
}

int readHeader(amatGetHandle* handle, const char* wanted, Header* header) {
    // Any format other than text is read as binary; amatGetMatrix has already refused other
    // values.
    if (handle->format == kTextFormat) return readTextHeader(handle, wanted, header);
    return readBinaryHeader(handle, wanted, header);
}

// ---------------------------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------------------------

// The step-4 checks of a request against the header: 0, 2 or 4.
int checkRequest(const amatGetHandle* handle, const amatrix* request, const Header& h) {
    const char* path = handle->path;
    // A numeric or row request against a stored character matrix is a mismatch (2), not damage.
    if (isNumericType(request->type) && h.storedType == charMatrix) {
        amatSetMessage(kWantNumeric, h.name, h.nrow, h.ncol, path, "char");
        return 2;
    }
    if (request->type == charMatrix && h.storedType != charMatrix) {
        amatSetMessage(kWantCharacters, h.name, h.nrow, h.ncol, path, storedTypeWord(h.storedType));
        return 2;
    }
    // Negative sizes can only come from a text declaration, and they count as damage (4).
    if (h.nrow < 0) {
        amatSetMessage(kNegativeRows, h.nrow, h.name, path);
        return 4;
    }
    if (h.ncol < 0) {
        amatSetMessage(kNegativeColumns, h.ncol, h.name, path);
        return 4;
    }
    // Zero elements leave a message but give 0, so the read goes on and delivers an empty matrix,
    // with the text left in the buffer.
    if (h.nrow == 0 || h.ncol == 0) {
        amatSetMessage(kNoElements, h.name, h.nrow, h.ncol, path);
        return 0;
    }
    struct SizeRule {
        int32_t wanted;
        int32_t found;
        const char* exact;
        const char* atMost;
    };
    const SizeRule rules[2] = {{request->nrow, h.nrow, kRowsRequired, kRowsAtMost},
                               {request->ncol, h.ncol, kColumnsRequired, kColumnsAtMost}};
    for (const SizeRule& rule : rules) {
        // A size of 1 or more must match exactly; 0 accepts any size.
        if (rule.wanted >= 1 && rule.found != rule.wanted) {
            amatSetMessage(rule.exact, h.name, h.nrow, h.ncol, path, rule.wanted);
            return 2;
        }
        // A negative request is a bound negated in 64 bits, so INT32_MIN works: for nrow -5, 7
        // rows give 2 and 3 rows pass.
        if (rule.wanted < 0 && static_cast<int64_t>(rule.found) > -static_cast<int64_t>(rule.wanted)) {
            amatSetMessage(rule.atMost, h.name, h.nrow, h.ncol, path, clampToInt(-static_cast<int64_t>(rule.wanted)));
            return 2;
        }
    }
    return 0;
}

// The type delivered for a request; voidMatrix for a request type out of range.
int32_t deliveredType(int32_t wanted, int32_t stored, int32_t defaultPrecision, bool callerStorage) {
    switch (wanted) {
        case voidMatrix:
            // With no type requested, float and double data take a real or double default
            // precision, while integers and characters stay as stored; for example, a stored float
            // with default doubleMatrix delivers doubleMatrix.
            if ((stored == realMatrix || stored == doubleMatrix) &&
                (defaultPrecision == realMatrix || defaultPrecision == doubleMatrix)) {
                return defaultPrecision;
            }
            return stored;
        case integerMatrix:
        case realMatrix:
        case charMatrix:
        case realRowMatrix:
            // These types are delivered as asked, whatever is stored; a stored double read as
            // integerMatrix is truncated in storeValue.
            return wanted;
        case doubleMatrix:
            // Storage of the caller holds what it asked for.
            return stored == realMatrix && !callerStorage ? realMatrix : doubleMatrix;
        case doubleRowMatrix:
            // The same choice for row matrices.
            return stored == realMatrix && !callerStorage ? realRowMatrix : doubleRowMatrix;
        default:
            // This result makes readMatrix report kNeverType.
            return voidMatrix;
    }
}

// Reports a request that breaks the caller-storage or resume rules, printing the request's sizes
// and type next to those found.
int programmingError(const amatGetHandle* handle, const amatrix* request, const Header& h) {
    amatSetMessage(kProgrammingError, h.name, h.nrow, h.ncol, handle->path, request->nrow, request->ncol,
                   typeName(request->type));
    return 4;
}

// ---------------------------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------------------------

size_t deliveredSize(int32_t type) {
    // Every delivered type other than the two double types takes sizeof(float) per element.
    return type == doubleMatrix || type == doubleRowMatrix ? sizeof(double) : sizeof(float);
}

// Frees rows [from, to) of a row array and, when owned, the array.
void freeRows(void** rows, int64_t from, int64_t to) {
    for (int64_t i = from; i < to; ++i) {
        // Entries are set to NULL so that a later free of the whole descriptor does not free them
        // again.
        free(rows[i]);
        rows[i] = nullptr;
    }
}

// Storage for r x c elements of a delivered numeric type; NULL when it cannot be allocated.
// rowCapacity receives the row-array length of row types.
void* allocateNumeric(int32_t type, int32_t r, int32_t c, int32_t* rowCapacity) {
    const size_t size = deliveredSize(type);
    if (!isRowType(type)) {
        const uint64_t count = static_cast<uint64_t>(r) * static_cast<uint64_t>(c);
        // An empty matrix still gets one element, so a NULL from malloc always means failure.
        const uint64_t elements = count > 0 ? count : 1;
        // Refuses a byte count that would overflow size_t.
        if (elements > SIZE_MAX / size) return nullptr;
        return malloc(static_cast<size_t>(elements) * size);
    }
    // The row array holds at least 10 pointers, the unused ones set to NULL by calloc, so
    // readRowsOn can append rows before growing it; r = 3 gives capacity 10 with 3 rows allocated.
    const int32_t capacity = r > 10 ? r : 10;
    void** rows = static_cast<void**>(calloc(static_cast<size_t>(capacity), sizeof(void*)));
    if (rows == nullptr) return nullptr;
    // Each row gets room for at least one element.
    const size_t rowBytes = size * static_cast<size_t>(c > 0 ? c : 1);
    for (int32_t i = 0; i < r; ++i) {
        rows[i] = malloc(rowBytes);
        if (rows[i] == nullptr) {
            // When a row cannot be allocated, everything allocated so far is freed and NULL is
            // returned.
            freeRows(rows, 0, i);
            free(rows);
            return nullptr;
        }
    }
    *rowCapacity = capacity;
    return rows;
}

void releaseNumeric(int32_t type, void* data, int32_t r) {
    if (data == nullptr) return;
    // Row types free their r rows before the array.
    if (isRowType(type)) freeRows(static_cast<void**>(data), 0, r);
    free(data);
}

void storeValue(void* data, int32_t type, int32_t nrow, int64_t i, int64_t j, double value) {
    // Block types use column order: with nrow 3, element (1, 2) lands at k = 7; row types ignore k
    // and index data[i][j].
    const int64_t k = i + j * nrow;
    switch (type) {
        case integerMatrix:
            static_cast<int32_t*>(data)[k] = truncated(value);
            break;
        case realMatrix:
            static_cast<float*>(data)[k] = static_cast<float>(value);
            break;
        case doubleMatrix:
            static_cast<double*>(data)[k] = value;
            break;
        case realRowMatrix:
            static_cast<float**>(data)[i][j] = static_cast<float>(value);
            break;
        case doubleRowMatrix:
            static_cast<double**>(data)[i][j] = value;
            break;
        default:
            // Character and void types store nothing here.
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Numeric data
// ---------------------------------------------------------------------------------------------

int numericDataFailure(const amatGetHandle* handle, const Header& h) {
    amatSetMessage(kNumericData, h.name, h.nrow, h.ncol, handle->path);
    return 4;
}

// Reads rows [firstRow, h.nrow) in text form; 0 or 4.
int readTextNumbers(amatGetHandle* handle, const Header& h, void* data, int32_t type, int32_t firstRow) {
    FILE* stream = handle->stream;
    // firstRow lets readRowsOn start at the first row it does not hold yet; the stream must
    // already stand at that row's data.
    for (int64_t i = firstRow; i < h.nrow; ++i) {
        for (int64_t j = 0; j < h.ncol; ++j) {
            // White space and '#' comments may stand before every number.
            if (!skipToToken(stream)) return readFailure(handle, kEndOfFileSkipping, 4);
            double value;
            int assigned;
            // Real types are scanned as float and widened for storeValue, which narrows them back.
            if (type == realMatrix || type == realRowMatrix) {
                float single;
                assigned = ScanStreamCFloat(stream, &single);
                value = single;
            } else {
                assigned = ScanStreamCDouble(stream, &value);
            }
            // A token that is not a number gives 4 with the numeric-data text.
            if (assigned != 1) return numericDataFailure(handle, h);
            storeValue(data, type, h.nrow, i, j, value);
        }
    }
    return 0;
}

// Precision 0 is a double, 1 a float, and any other a little-endian 32-bit integer; memcpy avoids
// unaligned loads from the chunk.
double storedValue(const unsigned char* bytes, int32_t precision) {
    switch (precision) {
        case 0: {
            double v;
            memcpy(&v, bytes, sizeof(v));
            return v;
        }
        case 1: {
            float v;
            memcpy(&v, bytes, sizeof(v));
            return v;
        }
        default:
            return getInt32(bytes);
    }
}

// Reads stored elements [first, last) of a binary numeric record (stored order) into data.
int readBinaryNumbers(amatGetHandle* handle, const Header& h, void* data, int32_t type, int64_t first,
                      int64_t last) {
    const bool byRows = handle->transposed != 0;
    const size_t size = static_cast<size_t>(h.storedSize);
    unsigned char chunk[4096];
    // The chunk holds 512 doubles or 1024 four-byte elements; first and last index stored
    // elements, so readRowsOn can read only the new ones.
    const int64_t perChunk = static_cast<int64_t>(sizeof(chunk) / size);
    for (int64_t k = first; k < last;) {
        const int64_t n = last - k < perChunk ? last - k : perChunk;
        // A short read is damage (4); for regular files, dataFits has already checked that the
        // bytes are there.
        if (fread(chunk, size, static_cast<size_t>(n), handle->stream) != static_cast<size_t>(n)) {
            return numericDataFailure(handle, h);
        }
        for (int64_t e = 0; e < n; ++e, ++k) {
            // A binTrans file stores row by row, others column by column: with nrow 2 and ncol 3,
            // k = 4 is (1, 1) by rows and (0, 2) by columns.
            const int64_t i = byRows ? k / h.ncol : k % h.nrow;
            const int64_t j = byRows ? k % h.ncol : k / h.nrow;
            storeValue(data, type, h.nrow, i, j, storedValue(chunk + static_cast<size_t>(e) * size, h.precision));
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Character data
// ---------------------------------------------------------------------------------------------

int textDataFailure(const amatGetHandle* handle, const Header& h, const char* cause) {
    amatSetMessage(kTextData, h.name, h.nrow, h.ncol, handle->path, cause);
    return 4;
}

// Reads one line as a text row: at most limit characters are kept, the rest of the line is
// discarded, and the escapes \n and \\ are undone. NULL at the end of the stream (cause set)
// or when no storage is left (*noStorage set).
char* readTextRow(FILE* stream, int64_t limit, bool* noStorage, int64_t* wanted) {
    size_t capacity = 64;
    size_t length = 0;
    char* row = static_cast<char*>(malloc(capacity));
    if (row == nullptr) {
        *noStorage = true;
        return nullptr;
    }
    int c = fgetc(stream);
    // An end before the first character returns NULL with *noStorage false, which the caller
    // reports as end of file.
    if (c == EOF) {
        free(row);
        return nullptr;
    }
    // A line ended by the end of the stream instead of a newline is kept as a row.
    for (; c != EOF && c != '\n'; c = fgetc(stream)) {
        // Characters past limit are still read, so the whole line is consumed, but they are
        // dropped.
        if (static_cast<int64_t>(length) >= limit) continue;
        // Growth keeps one byte free for the NUL written at the end.
        if (length + 1 >= capacity) {
            char* grown = static_cast<char*>(realloc(row, capacity * 2));
            if (grown == nullptr) {
                *noStorage = true;
                *wanted = static_cast<int64_t>(capacity * 2);
                free(row);
                return nullptr;
            }
            row = grown;
            capacity *= 2;
        }
        row[length++] = static_cast<char>(c);
    }
    size_t out = 0;
    for (size_t in = 0; in < length; ++in) {
        // Escapes are undone after the cut: a backslash followed by n becomes a newline, two
        // backslashes become one, and any other backslash stays as it is.
        if (row[in] == '\\' && in + 1 < length && (row[in + 1] == 'n' || row[in + 1] == '\\')) {
            row[out++] = row[in + 1] == 'n' ? '\n' : '\\';
            ++in;
        } else {
            row[out++] = row[in];
        }
    }
    // out never exceeds length, which is below capacity, so the NUL fits.
    row[out] = '\0';
    return row;
}

// Reads the rows of a text character matrix into rows; the longest row length in *width.
int readTextCharacters(amatGetHandle* handle, const Header& h, char** rows, int32_t* width) {
    // Twice the width plus one keeps rows in which every character is escaped; with ncol 3, up to
    // 7 characters are kept.
    const int64_t limit = 2 * static_cast<int64_t>(h.ncol) + 1;
    size_t longest = 0;
    for (int32_t i = 0; i < h.nrow; ++i) {
        bool noStorage = false;
        int64_t wanted = 64;
        rows[i] = readTextRow(handle->stream, limit, &noStorage, &wanted);
        // On failure the rows before i stay allocated; readCharacterMatrix frees all of them.
        if (rows[i] == nullptr) {
            if (noStorage) {
                amatSetMessage(kTextStorage, h.name, h.nrow, h.ncol, handle->path, clampToInt(wanted));
                return 4;
            }
            return textDataFailure(handle, h, ferror(handle->stream) != 0 ? systemErrorText() : kEndOfFile);
        }
        const size_t length = strlen(rows[i]);
        // The width is measured after escapes are undone, so it can differ from the declared
        // column count.
        if (length > longest) longest = length;
    }
    *width = clampToInt(static_cast<int64_t>(longest));
    return 0;
}

// Reads a binary character record into rows (trailing padding removed as trimBlanks says; a
// row left empty is absent); the longest row length in *width.
int readBinaryCharacters(amatGetHandle* handle, const Header& h, char** rows, int32_t trimBlanks,
                         int32_t* width) {
    const int64_t rowWidth = h.ncol;
    for (int32_t i = 0; i < h.nrow; ++i) {
        // calloc leaves every row NUL-terminated, one byte beyond the width.
        rows[i] = static_cast<char*>(calloc(static_cast<size_t>(rowWidth) + 1, 1));
        if (rows[i] == nullptr) {
            amatSetMessage(kTextStorage, h.name, h.nrow, h.ncol, handle->path, clampToInt(rowWidth + 1));
            return 4;
        }
    }
    const bool byRows = handle->transposed != 0;
    const size_t size = static_cast<size_t>(h.storedSize);
    const int64_t total = static_cast<int64_t>(h.nrow) * rowWidth;
    unsigned char chunk[4096];
    const int64_t perChunk = static_cast<int64_t>(sizeof(chunk) / size);
    for (int64_t k = 0; k < total;) {
        const int64_t n = total - k < perChunk ? total - k : perChunk;
        if (fread(chunk, size, static_cast<size_t>(n), handle->stream) != static_cast<size_t>(n)) {
            return textDataFailure(handle, h, ferror(handle->stream) != 0 ? systemErrorText() : kEndOfFile);
        }
        for (int64_t e = 0; e < n; ++e, ++k) {
            const int64_t i = byRows ? k / rowWidth : k % h.nrow;
            const int64_t j = byRows ? k % rowWidth : k / h.nrow;
            const unsigned char* at = chunk + static_cast<size_t>(e) * size;
            // 1-byte codes are taken as they are; codes stored as doubles are truncated and keep
            // their low byte, so 65.0 gives 65, and a NaN or out-of-range value becomes INT32_MIN,
            // whose low byte is 0.
            const int code = size == 1 ? *at : static_cast<unsigned char>(truncated(storedValue(at, 0)));
            rows[i][j] = static_cast<char>(code);
        }
    }
    size_t longest = 0;
    for (int32_t i = 0; i < h.nrow; ++i) {
        // strlen stops at the first zero byte, so a zero code ends the row's text.
        size_t length = strlen(rows[i]);
        if (trimBlanks != 0) {
            while (length > 0 && IsSpaceC(static_cast<unsigned char>(rows[i][length - 1]))) --length;
        }
        rows[i][length] = '\0';
        // A row left empty is freed and stored as NULL, the absent row of a charMatrix.
        if (length == 0) {
            free(rows[i]);
            rows[i] = nullptr;
        }
        // The width counts rows after trimming.
        if (length > longest) longest = length;
    }
    *width = clampToInt(static_cast<int64_t>(longest));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// One matrix
// ---------------------------------------------------------------------------------------------

// Whether the file holds the data the header announces (binary: exactly; text: at least one
// byte per number or row), so that nothing is allocated for data that is not there.
// Arrays of row pointers (character and row matrices) are bounded as well.
bool dataFits(const amatGetHandle* handle, const Header& h, int64_t rows, bool rowPointers) {
    const int64_t left = bytesLeft(handle->stream);
    const int64_t columns = h.ncol;
    // The row count may exceed the bytes left by up to 65536 rows.
    if (rowPointers && rows > left + kRowSlack) return false;
    if (handle->format == kTextFormat) {
        // Text rows need at least one byte each.
        if (h.storedType == charMatrix) return rows <= left;
        // Text numbers need at least one byte each; the division avoids overflowing rows *
        // columns.
        return columns == 0 || rows <= left / columns;
    }
    const int64_t perRow = columns * h.storedSize;
    // Binary data may take no more than the bytes left: 2 rows of 3 doubles need 48 bytes; a
    // zero-width row always fits.
    return perRow == 0 || rows <= left / perRow;
}

int readCharacterMatrix(amatGetHandle* handle, amatrix* matrix, const Header& h, int32_t trimBlanks,
                        bool callerStorage) {
    // The precision is checked before any storage is allocated or any data read.
    if (handle->format == kBinaryFormat && h.precision != 0 && h.precision != 5) {
        amatSetMessage(kCharacterPrecision, h.precision, h.name, h.nrow, h.ncol, handle->path);
        return 4;
    }
    if (!dataFits(handle, h, h.nrow, true)) {
        return textDataFailure(handle, h, kEndOfFile);
    }
    // Reader storage comes from calloc, so every row pointer starts as NULL.
    char** rows = callerStorage ? static_cast<char**>(matrix->data)
                                : static_cast<char**>(calloc(h.nrow > 0 ? static_cast<size_t>(h.nrow) : 1,
                                                             sizeof(char*)));
    if (rows == nullptr) {
        amatSetMessage(kTextStorage, h.name, h.nrow, h.ncol, handle->path, h.nrow);
        return 4;
    }
    // Caller rows are set to NULL so that a failure frees only rows read in this call.
    for (int32_t i = 0; callerStorage && i < h.nrow; ++i) rows[i] = nullptr;
    int32_t width = 0;
    const int result = handle->format == kTextFormat ? readTextCharacters(handle, h, rows, &width)
                                                     : readBinaryCharacters(handle, h, rows, trimBlanks, &width);
    if (result != 0) {
        // On failure the rows are freed; the caller's array itself stays allocated.
        freeRows(reinterpret_cast<void**>(rows), 0, h.nrow);
        if (!callerStorage) free(rows);
        return result;
    }
    matrix->nrow = h.nrow;
    // ncol becomes the length of the longest row found, not the width on file.
    matrix->ncol = width;
    matrix->type = charMatrix;
    matrix->data = rows;
    matrix->rowCapacity = 0;
    matrix->rowsRead = 0;
    return 0;
}

int readNumericMatrix(amatGetHandle* handle, amatrix* matrix, const Header& h, int32_t type, bool callerStorage) {
    // The size is checked against the file before anything is allocated.
    if (!dataFits(handle, h, h.nrow, isRowType(type))) return numericDataFailure(handle, h);
    int32_t capacity = 0;
    void* data = matrix->data;
    if (!callerStorage) {
        data = allocateNumeric(type, h.nrow, h.ncol, &capacity);
        if (data == nullptr) {
            // The message counts at least one row.
            const int64_t count = static_cast<int64_t>(h.nrow > 0 ? h.nrow : 1) * h.ncol;
            amatSetMessage(kNumericStorage, h.name, h.nrow, h.ncol, handle->path, clampToInt(count));
            return 4;
        }
    } else {
        // Caller storage keeps the row capacity it came with.
        capacity = matrix->rowCapacity;
    }
    const int result = handle->format == kTextFormat
                           ? readTextNumbers(handle, h, data, type, 0)
                           : readBinaryNumbers(handle, h, data, type, 0, static_cast<int64_t>(h.nrow) * h.ncol);
    if (result != 0) {
        // Only storage allocated here is released on failure.
        if (!callerStorage) releaseNumeric(type, data, h.nrow);
        return result;
    }
    matrix->nrow = h.nrow;
    matrix->ncol = h.ncol;
    matrix->type = type;
    matrix->data = data;
    matrix->rowCapacity = isRowType(type) ? capacity : 0;
    // rowsRead records the rows held, for a later resumed read.
    matrix->rowsRead = isRowType(type) ? h.nrow : 0;
    return 0;
}

// Reads the rows appended to a row matrix since an earlier read (see amatGetMatrix).
int readRowsOn(amatGetHandle* handle, amatrix* matrix, const Header& h, int32_t type, int64_t resumePosition) {
    const int32_t known = matrix->nrow;
    // A resumed read needs a descriptor from an earlier read of the same type with consistent
    // counts; in binary form only a binTrans file stores rows one after another, which appending
    // requires.
    if (matrix->type != type || matrix->rowCapacity <= 0 || matrix->rowsRead < 0 || matrix->rowsRead > known ||
        known > matrix->rowCapacity || (handle->format == kBinaryFormat && handle->transposed == 0)) {
        return programmingError(handle, matrix, h);
    }
    if (h.nrow < 0) {
        amatSetMessage(kNegativeRows, h.nrow, h.name, handle->path);
        return 4;
    }
    // The column count must stay as before; a different one is a mismatch (2).
    if (h.ncol != matrix->ncol) {
        amatSetMessage(kColumnsRequired, h.name, h.nrow, h.ncol, handle->path, matrix->ncol);
        return 2;
    }
    // Fewer rows than already held is damage.
    if (h.nrow < known) return numericDataFailure(handle, h);
    const int64_t rows = h.nrow;
    // Everything from the resume position on must be in the file.
    const off_t here = ftello(handle->stream);
    // The stream jumps to the resume position, where the rows not yet read begin.
    if (here < 0 || fseeko(handle->stream, static_cast<off_t>(resumePosition), SEEK_SET) != 0) {
        return numericDataFailure(handle, h);
    }
    // Only the rows not yet read must fit in what is left after that position.
    const bool fits = dataFits(handle, h, rows - matrix->rowsRead, true);
    if (!fits) return numericDataFailure(handle, h);
    if (rows > matrix->rowCapacity) {
        const int64_t doubled = 2 * static_cast<int64_t>(matrix->rowCapacity);
        // Capacity doubles, or becomes rows when doubling is too little or passes INT32_MAX: 10
        // slots and 15 rows give 20, and 25 rows give 25.
        const int64_t capacity = doubled > rows ? (doubled > INT32_MAX ? rows : doubled) : rows;
        void** grown = static_cast<void**>(realloc(matrix->data, static_cast<size_t>(capacity) * sizeof(void*)));
        if (grown == nullptr) {
            amatSetMessage(kNumericStorage, h.name, h.nrow, h.ncol, handle->path, clampToInt(rows * h.ncol));
            return 4;
        }
        // Slots from known on are set to NULL.
        for (int64_t i = known; i < capacity; ++i) grown[i] = nullptr;
        matrix->data = grown;
        matrix->rowCapacity = static_cast<int32_t>(capacity);
    }
    void** rowArray = static_cast<void**>(matrix->data);
    const size_t rowBytes = deliveredSize(type) * static_cast<size_t>(h.ncol > 0 ? h.ncol : 1);
    // Rows from known on get storage here; rows before known already have it.
    for (int64_t i = known; i < rows; ++i) {
        rowArray[i] = malloc(rowBytes);
        if (rowArray[i] == nullptr) {
            freeRows(rowArray, known, i);
            amatSetMessage(kNumericStorage, h.name, h.nrow, h.ncol, handle->path, clampToInt(rows * h.ncol));
            return 4;
        }
    }
    const int result = handle->format == kTextFormat
                           ? readTextNumbers(handle, h, rowArray, type, matrix->rowsRead)
                           : readBinaryNumbers(handle, h, rowArray, type,
                                               static_cast<int64_t>(matrix->rowsRead) * h.ncol, rows * h.ncol);
    if (result != 0) {
        // On failure the new rows are freed, while the grown array stays in the descriptor with
        // nrow and rowsRead unchanged.
        freeRows(rowArray, known, rows);
        return result;
    }
    matrix->nrow = h.nrow;
    matrix->rowsRead = h.nrow;
    return 0;
}

int readMatrix(amatGetHandle* handle, amatrix* matrix, int32_t defaultPrecision, const int64_t* resumePosition,
               int32_t trimBlanks) {
    Header h;
    // The requested name is the one the header must carry; NULL accepts any name.
    int result = readHeader(handle, matrix->name, &h);
    if (result != 0) {
        // The header may have allocated a name before failing, for example on a name mismatch.
        free(h.name);
        return result;
    }
    // current records what was found, even when the request is refused later.
    handle->current.nrow = h.nrow;
    handle->current.ncol = h.ncol;
    handle->current.type = h.storedType;
    const bool callerStorage = matrix->data != nullptr;
    const int32_t type = deliveredType(matrix->type, h.storedType, defaultPrecision, callerStorage);
    // The resumed path is taken only with caller storage and a row type; a resume position in any
    // other case is handled below.
    if (resumePosition != nullptr && callerStorage && isRowType(type)) {
        result = readRowsOn(handle, matrix, h, type, *resumePosition);
        free(h.name);
        return result;
    }
    if (callerStorage) {
        // The caller's storage must be known to fit: exact sizes and the type requested.
        const bool exact = matrix->nrow >= 1 && (matrix->ncol >= 1 || matrix->type == charMatrix) &&
                           matrix->type != voidMatrix && resumePosition == nullptr;
        if (!exact) {
            result = programmingError(handle, matrix, h);
            free(h.name);
            return result;
        }
    }
    // With a resume position outside the resumed path, the request checks are skipped, so the
    // signs of the sizes are tested below.
    result = resumePosition == nullptr ? checkRequest(handle, matrix, h) : 0;
    if (result == 0 && type == voidMatrix) {
        amatSetMessage(kNeverType, h.name, h.nrow, h.ncol, handle->path, matrix->type);
        result = 4;
    }
    if (result == 0 && (h.nrow < 0 || h.ncol < 0)) {
        amatSetMessage(h.nrow < 0 ? kNegativeRows : kNegativeColumns, h.nrow < 0 ? h.nrow : h.ncol, h.name,
                       handle->path);
        result = 4;
    }
    if (result != 0) {
        free(h.name);
        return result;
    }
    // The read goes into a copy so that a failure leaves the caller's descriptor as it was.
    amatrix delivered = *matrix;
    if (type == charMatrix) {
        result = readCharacterMatrix(handle, &delivered, h, trimBlanks, callerStorage);
    } else {
        result = readNumericMatrix(handle, &delivered, h, type, callerStorage);
    }
    if (result != 0) {
        free(h.name);
        return result;
    }
    // A found name is handed over only when the request had none; otherwise the descriptor keeps
    // the caller's pointer and the copy is freed.
    if (matrix->name == nullptr) {
        delivered.name = h.name;
    } else {
        free(h.name);
    }
    *matrix = delivered;
    return 0;
}

// The stream pointer is cleared so later calls see a closed handle.
void closeStream(amatGetHandle* handle) {
    if (handle->stream != nullptr) fclose(handle->stream);
    handle->stream = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------------------------

// Opens a matrix file for reading and checks its class matrix.
int amatGetOpen(const char* fileName, const char* className, const char* version, amatGetHandle* handle) {
    if (handle == nullptr || fileName == nullptr) {
        amatSetMessage("%s", kAmatNullPointer);
        return 4;
    }
    *handle = amatGetHandle{};
    errno = 0;
    // Opened in text mode first, only to look at the first character.
    handle->stream = fopen(fileName, "r");
    if (handle->stream == nullptr) {
        amatSetMessage(kNotOpened, fileName, systemErrorText());
        return 5;
    }
    errno = 0;
    int first = fgetc(handle->stream);
    if (first == 0xEF) {
        // A UTF-8 byte-order mark is skipped: the byte after it is the first one, and a file
        // that ends there has no first character. EF without BB BF makes a binary file, read
        // again from its start below.
        const int second = fgetc(handle->stream);
        // The third byte is read only after BB, so EF followed by anything else keeps first at EF
        // and takes the binary branch.
        const int third = second == 0xBB ? fgetc(handle->stream) : EOF;
        if (second == 0xBB && third == 0xBF) {
            errno = 0;
            first = fgetc(handle->stream);
        }
    }
    if (first == EOF) {
        amatSetMessage(kFirstCharacter, fileName, ferror(handle->stream) != 0 ? systemErrorText() : kEndOfFile);
        closeStream(handle);
        return 5;
    }
    // A text file must start with "#1".
    if (first == '#') {
        handle->format = kTextFormat;
        errno = 0;
        const int version1 = fgetc(handle->stream);
        if (version1 == EOF) {
            const bool readError = ferror(handle->stream) != 0;
            amatSetMessage(kHeaderRead, fileName, readError ? systemErrorText() : kEndOfFile);
            closeStream(handle);
            // An end right after '#' gives 4; a read error gives 5.
            return readError ? 5 : 4;
        }
        if (version1 != '1') {
            amatSetMessage(kVersionLine, fileName, "1", version1);
            closeStream(handle);
            return 5;
        }
    } else {
        handle->format = kBinaryFormat;
        // Binary files are reopened in binary mode from their start, so the bytes already looked
        // at are read again.
        closeStream(handle);
        errno = 0;
        handle->stream = fopen(fileName, "rb");
        if (handle->stream == nullptr) {
            amatSetMessage(kNotOpened, fileName, systemErrorText());
            return 5;
        }
    }
    errno = 0;
    // The path copy is required because amatGetMatrix refuses a handle without one.
    handle->path = strdup(fileName);
    if (handle->path == nullptr) {
        amatSetMessage(kPathStorage, fileName, systemErrorText());
        closeStream(handle);
        return 5;
    }
    // "NoClass" skips the class matrix: nothing is checked and transposed stays 0.
    if (className != nullptr && strcmp(className, "NoClass") == 0) return 0;

    amatrix aclass{};
    aclass.type = charMatrix;
    // The first matrix is requested as a character matrix of any name and size, with trailing
    // blanks trimmed.
    const int read = amatGetMatrix(handle, &aclass, 0, nullptr, 1);
    if (read != 0) {
        amatGetClose(handle);
        // Reader results map to open results: 2 (for example, a numeric first matrix) becomes 1, 3
        // (no matrix at all) becomes 4, and anything else becomes 5.
        return read == 2 ? 1 : (read == 3 ? 4 : 5);
    }
    handle->classMatrix = aclass;
    char** rows = static_cast<char**>(aclass.data);
    // Absent rows, which include trimmed empty rows, read as empty text.
    auto row = [&](int32_t i) -> const char* {
        return i < aclass.nrow && rows[i] != nullptr ? rows[i] : "";
    };
    int result = 0;
    if (strcmp(aclass.name, "class") != 0 && strcmp(aclass.name, "Aclass") != 0) {
        amatSetMessage(kNotClassMatrix, fileName, aclass.name);
        result = 2;
    } else if (aclass.nrow < 3) {
        amatSetMessage(kFewClassRows, fileName);
        result = 5;
    } else if (strcmp(row(0), className != nullptr ? className : "") != 0 || className == nullptr) {
        amatSetMessage(kWrongClass, fileName, row(0), className != nullptr ? className : "");
        result = 2;
    } else if (version != nullptr && strcmp(row(1), version) != 0) {
        amatSetMessage(kWrongVersion, fileName, row(1), version);
        result = 3;
    }
    if (result != 0) {
        amatGetClose(handle);
        return result;
    }
    // A fourth row "binTrans" makes all later binary reads swap the sizes and read in row order.
    handle->transposed = aclass.nrow >= 4 && strcmp(row(3), "binTrans") == 0 ? 1 : 0;
    return 0;
}

// Closes the file and frees the path copy and the class matrix.
void amatGetClose(amatGetHandle* handle) {
    if (handle == nullptr) return;
    closeStream(handle);
    free(handle->path);
    handle->path = nullptr;
    // The class matrix is freed; current holds no storage and is only cleared.
    amatFreeMatrix(&handle->classMatrix);
    amatClearMatrix(&handle->current);
}

// ---------------------------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------------------------

// Reads the next matrix of the file into the descriptor.
int amatGetMatrix(amatGetHandle* handle, amatrix* matrix, int32_t defaultPrecision, const int64_t* resumePosition,
                  int32_t trimBlanks) {
    // A closed handle, or one whose path has been freed, gives 4.
    if (handle == nullptr || matrix == nullptr || handle->stream == nullptr || handle->path == nullptr) {
        amatSetMessage("%s", kAmatNullPointer);
        return 4;
    }
    if (handle->format != kTextFormat && handle->format != kBinaryFormat) {
        amatSetMessage(kNeverFormat, handle->path, handle->format);
        return 4;
    }
    return readMatrix(handle, matrix, defaultPrecision, resumePosition, trimBlanks);
}

// defaultPrecision 0 is voidMatrix, so stored types are delivered unchanged.
int amatGetNextMatrix(amatGetHandle* handle, amatrix* matrix) { return amatGetMatrix(handle, matrix, 0, nullptr, 1); }
