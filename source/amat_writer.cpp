// The writer half of the matrix-file library: opening a file with its class matrix, whole
// matrices of every type in the text form and in MAT version 4, row-wise growing matrices
// whose row count on file is correct after every row, and closing.
#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include "amat.h"
#include "amat_internal.h"
#include "c_locale.h"

namespace {
using namespace amat_detail;

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

constexpr char kOpenFailed[] =
    "Error opening file \"%.400s\": %.400s, please make sure it is a valid file name and the running process have "
    "write access to the current working directory\n";
// Each %.400s caps an inserted string at 400 characters, so a long path or system text cannot
// stretch one message without bound.
constexpr char kPathStorage[] =
    "Not possible to allocate enough storage in order to open\nfile \"%.400s\" for writing of matrices:\n%.400s\n";
constexpr char kClassFailed[] = "Error writing class description of class \"%.400s\" to\nfile \"%.400s\":\n%.400s\n";
constexpr char kVoidType[] =
    "Error when writing matrix \"%.400s(%d,%d)\" to file \"%.400s\":\nThe datatype of the matrix is not specified "
    "(matrix.type = voidMatrix).\n";
constexpr char kBadType[] =
    "Error should never occur when writing matrix \"%.400s(%d,%d)\" to\nfile \"%.400s\" (matrix.type = %d)\n";
constexpr char kWriteFailed[] = "Error when writing matrix \"%.400s(%d,%d)\" to file \"%.400s\":\n%.400s\n";
constexpr char kRowStdout[] =
    "Not possible to use functions amatPutRxxx, in order to write\nmatrix \"%.400s\" row-wise, because output "
    "stream is no file, but stdout.\n";
constexpr char kRowType[] =
    "Wrong argument \"type\" (= %d) in function amatPutRinit,\nwhen initializing writing of matrix \"%.400s\" to "
    "file \"%.400s\".\n(type = realMatrix or doubleMatrix required).\n";
constexpr char kRowOrder[] =
    "In order to write matrix \"%.400s\" row-wise to file \"%.400s\",\nthe file has to be opened with \"bstruct = "
    "binTrans\" and not\nwith \"bstruct = binNormal\" (function amatPutOpen).\n";
constexpr char kRowNameStorage[] =
    "Not possible to allocate enough storage in order to open\nfile \"%.400s\" for writing of matrix "
    "\"%.400s\":\n%.400s\n";
constexpr char kRowFormat[] =
    "Error should never occur when writing matrix \"%.400s\" to\nfile \"%.400s\" (file.format = %d)\n";
constexpr char kRowWriteFailed[] = "Error when writing matrix \"%.400s\" row-wise to file \"%.400s\":\n%.400s\n";
constexpr char kRowRowFailed[] =
    "Error when writing row %d of matrix \"%.400s\" row-wise\nto file \"%.400s\": %.400s\n";
constexpr char kCloseFailed[] = "Error when closing file \"%.400s\":\n%.400s\n";

// Causes of kWriteFailed besides the system's texts.
constexpr char kNoMemory[] = "not enough memory\n";
constexpr char kNegativeSizes[] = "the dimensions must be >= 0\n";
constexpr char kNoData[] = "the matrix has no data\n";
constexpr char kTooLarge[] = "the matrix is too large for the file format\n";
constexpr char kRowMatrixOpen[] = "a matrix written row-wise is still open (function amatPutRclose)\n";
constexpr char kTooManyRows[] = "the row count exceeds the range of the file format";

// Indexed by bstruct != 0, so 0 gives "binNormal" and any other value gives "binTrans";
// amatPutOpen writes the chosen word as the class matrix's fourth row.
constexpr char kStorageWords[2][10] = {"binNormal", "binTrans"};
// Taken in place of a null version or description, so every row of the class matrix points to some
// text.
constexpr char kBlank[] = " ";

// Largest finite values of the two precisions, to which text output clips.
constexpr double kFloatLimit = 3.4028234663852886e38;
// clip() maps values beyond these limits, infinities included, to plus or minus the limit before
// printing; NaN fails both comparisons in clip() and passes through unchanged.
constexpr double kDoubleLimit = 1.7976931348623157e308;

// ---------------------------------------------------------------------------------------------
// Output with failure tracking: the first failure keeps its error number for the message.
// ---------------------------------------------------------------------------------------------

struct Output {
    // The stream belongs to the handle; Output only writes to it and never closes it.
    FILE* stream;
    // Once set, failed stays set and every later write call returns at once, so callers issue a
    // whole sequence of writes and test good() a single time.
    bool failed = false;
    // The errno value from the first failure, kept for errorText(); 0 until something fails.
    int error = 0;

    // Only the first failure records its error; EIO is used when the failing call left errno at 0,
    // which each write method makes likely by clearing errno first.
    void fail() {
        if (!failed) error = errno != 0 ? errno : EIO;
        failed = true;
    }
    // Formats through VfprintfC; a negative result marks the failure.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (failed) return;
        va_list arguments;
        va_start(arguments, format);
        // errno is cleared so that fail() sees only this call's error and not one left by earlier
        // code.
        errno = 0;
        if (VfprintfC(stream, format, arguments) < 0) fail();
        va_end(arguments);
    }
    void text(const char* s) {
        if (failed) return;
        errno = 0;
        if (fputs(s, stream) == EOF) fail();
    }
    void byte(char c) {
        if (failed) return;
        errno = 0;
        if (fputc(static_cast<unsigned char>(c), stream) == EOF) fail();
    }
    void bytes(const void* data, size_t size, size_t count) {
        // A zero size or count writes nothing and is not a failure; this also keeps empty matrices
        // and empty rows from reaching fwrite.
        if (failed || count == 0 || size == 0) return;
        errno = 0;
        if (fwrite(data, size, count, stream) != count) fail();
    }
    // The four bytes come from putInt32, so their order on file is whatever putInt32 lays down.
    void int32(int32_t value) {
        unsigned char b[4];
        putInt32(b, value);
        bytes(b, 1, 4);
    }
    // True when nothing failed so far, the stream's error flag included.
    bool good() {
        // ferror also catches errors that buffered output hit in earlier calls on the same stream,
        // so a failure not seen at write time still reaches the caller.
        if (!failed && ferror(stream) != 0) fail();
        return !failed;
    }
    // Meaningful only after a failure; before that, error is 0.
    const char* errorText() const { return strerror(error); }
};

// ---------------------------------------------------------------------------------------------
// Element access
// ---------------------------------------------------------------------------------------------

bool isRowType(int32_t type) { return type == realRowMatrix || type == doubleRowMatrix; }

// Element (i, j) of a numeric matrix as a double.
double elementAt(const amatrix& m, int64_t i, int64_t j) {
    // Block types are column-major: in a 3 x 2 matrix, element (1, 1) sits at 1 + 1 * 3 = 4.
    const int64_t k = i + j * m.nrow;
    switch (m.type) {
        case integerMatrix:
            return static_cast<const int32_t*>(m.data)[k];
        case realMatrix:
            return static_cast<const float*>(m.data)[k];
        case doubleMatrix:
            return static_cast<const double*>(m.data)[k];
        case realRowMatrix:
            // Row types hold an array of row pointers, so (i, j) is element j of row i and nrow
            // plays no part.
            return static_cast<float* const*>(m.data)[i][j];
        case doubleRowMatrix:
            return static_cast<double* const*>(m.data)[i][j];
        // charMatrix and any other type give 0.0; the text writers call this only for numeric
        // types.
        default:
            return 0.0;
    }
}

// Valid only for integerMatrix, whose data is one column-major block of int32_t.
int32_t integerAt(const amatrix& m, int64_t i, int64_t j) {
    return static_cast<const int32_t*>(m.data)[i + j * m.nrow];
}

// 4 bytes for int32 and float types; doubles and every other type give 8.
size_t elementSize(int32_t type) {
    switch (type) {
        case integerMatrix:
        case realMatrix:
        case realRowMatrix:
            return 4;
        default:
            return 8;
    }
}

// Row types share the code of their block type, since the file holds the same numbers in either
// case.
int32_t typeCode(int32_t type) {
    switch (type) {
        case integerMatrix:
            return kCodeInteger;
        case realMatrix:
        case realRowMatrix:
            return kCodeFloat;
        case charMatrix:
            return kCodeChar;
        default:
            return kCodeDouble;
    }
}

// The keyword that opens a matrix's header line in the text form.
const char* typeWord(int32_t type) {
    switch (type) {
        case integerMatrix:
            return "int";
        case realMatrix:
        case realRowMatrix:
            return "float";
        case charMatrix:
            return "char";
        default:
            return "double";
    }
}

// A null row pointer reads as an empty row, so character matrices may leave rows absent.
const char* rowText(const amatrix& m, int32_t i) {
    const char* row = static_cast<char* const*>(m.data)[i];
    return row != nullptr ? row : "";
}

// Length of the longest row of a character matrix (absent rows count 0).
size_t longestRow(const amatrix& m) {
    // Walks every row with strlen, so the cost grows with the total text of the matrix.
    size_t longest = 0;
    for (int32_t i = 0; i < m.nrow; ++i) {
        const size_t length = strlen(rowText(m, i));
        if (length > longest) longest = length;
    }
    return longest;
}

// Number of decimal digits of v >= 0 (0 has one).
int digitsOf(int64_t v) {
    // Repeated division by 10: 12345 gives 5, and 0 through 9 give 1.
    int digits = 1;
    while (v >= 10) {
        v /= 10;
        ++digits;
    }
    return digits;
}

// NaN fails both comparisons and comes back as NaN.
double clip(double v, double limit) {
    if (v > limit) return limit;
    if (v < -limit) return -limit;
    return v;
}

// True when v has no fractional part and lies in [-100000, 100000].
bool smallIntegral(double v) { return floor(v) == v && v >= -100000.0 && v <= 100000.0; }

// Writes text with newline and backslash escaped as the character rows of text files hold them.
void escaped(Output& out, const char* s) {
    // A newline becomes the two characters backslash and n, and a backslash is doubled; "a\nb" is
    // written as 4 characters.
    for (; *s != '\0'; ++s) {
        if (*s == '\n') {
            out.text("\\n");
        } else if (*s == '\\') {
            out.text("\\\\");
        } else {
            out.byte(*s);
        }
    }
}

// Length of a text once escaped.
size_t escapedLength(const char* s) {
    size_t length = 0;
    // Counts 2 for each newline or backslash and 1 for every other character, matching what
    // escaped() writes.
    for (; *s != '\0'; ++s) length += (*s == '\n' || *s == '\\') ? 2 : 1;
    return length;
}

// ---------------------------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------------------------

void rowComment(Output& out, const char* const* rowComments, int32_t i, int32_t commentColumn) {
    // Nothing is written when there are no row comments or when this row's comment is null.
    if (rowComments == nullptr || rowComments[i] == nullptr) return;
    // With commentColumn >= 1 the comment follows commentColumn - 1 blanks and "# ", escaped; with
    // 3 the row ends in "  # text". Below 1 the comment text is appended as it stands, with no "#"
    // and no escaping.
    if (commentColumn >= 1) {
        out.print("%*s# ", static_cast<int>(commentColumn - 1), "");
        escaped(out, rowComments[i]);
    } else {
        out.text(rowComments[i]);
    }
}

// Prints integer matrices row by row, every value in one common width so the columns line up.
void textIntegers(Output& out, const amatrix& m, const char* const* rowComments, int32_t commentColumn) {
    // The largest magnitude is kept as int64_t so that negating INT32_MIN does not overflow.
    int64_t largest = 0;
    bool negative = false;
    for (int64_t j = 0; j < m.ncol; ++j) {
        for (int64_t i = 0; i < m.nrow; ++i) {
            int64_t v = integerAt(m, i, j);
            if (v < 0) {
                negative = true;
                v = -v;
            }
            if (v > largest) largest = v;
        }
    }
    // The width is the digit count of the largest magnitude plus one when any value is negative;
    // values {5, -120} give 3 + 1 = 4, so each prints as " %4d".
    const int width = digitsOf(largest) + (negative ? 1 : 0);
    for (int32_t i = 0; i < m.nrow; ++i) {
        for (int32_t j = 0; j < m.ncol; ++j) {
            out.print(" %*d", width, integerAt(m, i, j));
            // After every seventh value a continuation line indented by four blanks begins, but
            // never after the row's last value.
            if ((j + 1) % 7 == 0 && j + 1 < m.ncol) out.text("\n    ");
        }
        rowComment(out, rowComments, i, commentColumn);
        out.text("\n");
    }
}

// Every value fills 15 characters after its blank: " %7d" plus 7 blanks matches the width of "
// %14.7E", so small whole numbers and exponent forms line up, five to a line.
void textFloats(Output& out, const amatrix& m, const char* const* rowComments, int32_t commentColumn) {
    for (int32_t i = 0; i < m.nrow; ++i) {
        for (int32_t j = 0; j < m.ncol; ++j) {
            const double v = clip(elementAt(m, i, j), kFloatLimit);
            // A value such as 3.0 prints as a plain 3 instead of 3.0000000E+00.
            if (smallIntegral(v)) {
                out.print(" %7d       ", static_cast<int>(v));
            } else {
                out.print(" %14.7E", v);
            }
            if ((j + 1) % 5 == 0 && j + 1 < m.ncol) out.text("\n    ");
        }
        rowComment(out, rowComments, i, commentColumn);
        out.text("\n");
    }
}

// Returns false when the column widths cannot be allocated.
bool textDoubles(Output& out, const amatrix& m, const char* const* rowComments, int32_t commentColumn) {
    // widths[j]: digits of an integer column, 0 for any other column.
    int* widths = static_cast<int*>(malloc(sizeof(int) * (m.ncol > 0 ? static_cast<size_t>(m.ncol) : 1)));
    // Returning false before anything is written leaves the stream untouched; writeMatrix then
    // reports kNoMemory.
    if (widths == nullptr) return false;
    // A column is an integer column, with width 1 to 7, only when every element is finite, whole
    // and below 1e7 in magnitude; the first other element sets width 0 and ends the scan early.
    for (int32_t j = 0; j < m.ncol; ++j) {
        int width = 1;
        for (int32_t i = 0; i < m.nrow && width > 0; ++i) {
            const double v = elementAt(m, i, j);
            // The column {2, -15, 300} gives width 3, the digits of 300.
            if (isfinite(v) && floor(v) == v && fabs(v) < 1e7) {
                const int digits = digitsOf(static_cast<int64_t>(fabs(v)));
                if (digits > width) width = digits;
            } else {
                width = 0;
            }
        }
        widths[j] = width;
    }
    for (int32_t i = 0; i < m.nrow; ++i) {
        int count = 0;
        for (int32_t j = 0; j < m.ncol; ++j) {
            const double raw = elementAt(m, i, j);
            if (widths[j] > 0) {
                // The field is one wider than the digit count to leave room for a minus sign;
                // count adds that field plus its leading blank.
                out.print(" %*d", widths[j] + 1, static_cast<int>(raw));
                count += widths[j] + 2;
            } else {
                const double v = clip(raw, kDoubleLimit);
                if (smallIntegral(v)) {
                    // " %7d" plus 16 blanks is 24 characters, the same as " %23.16E", so both
                    // forms take 24 in count.
                    out.print(" %7d%16s", static_cast<int>(v), "");
                } else {
                    out.print(" %23.16E", v);
                }
                count += 24;
            }
            // A new line starts once the current line passes 70 characters, unless this was the
            // last column; three non-integer columns reach 24, 48 and then 72, so the break comes
            // after the third.
            if (count > 70 && j + 1 < m.ncol) {
                out.text("\n");
                count = 0;
            }
        }
        rowComment(out, rowComments, i, commentColumn);
        out.text("\n");
    }
    free(widths);
    return true;
}

// The declared width of a character matrix: its ncol when it has rows and a width, else the
// longest row. A declared width too small for a row to be read back whole (the reader takes
// 2 x width + 1 characters of a line) gives way to the longest row.
int64_t declaredWidth(const amatrix& m) {
    // ncol 3 with the row "abcdefgh" gives 8 escaped characters > 2 * 3 + 1 = 7, so 8, the longest
    // row, is declared.
    const size_t longest = longestRow(m);
    if (m.nrow < 1 || m.ncol == 0) return static_cast<int64_t>(longest);
    for (int32_t i = 0; i < m.nrow; ++i) {
        if (escapedLength(rowText(m, i)) > 2 * static_cast<size_t>(m.ncol) + 1) return static_cast<int64_t>(longest);
    }
    return m.ncol;
}

// ---------------------------------------------------------------------------------------------
// Binary form
// ---------------------------------------------------------------------------------------------

void header(amatPutHandle* handle, Output& out, int32_t code, int32_t mrows, int32_t ncols, int32_t namlen) {
    // The five header fields are also kept in handle->header, so rewriteRowCount can write them
    // again later; field 3 is always 0.
    handle->header[0] = code;
    handle->header[1] = mrows;
    handle->header[2] = ncols;
    handle->header[3] = 0;
    handle->header[4] = namlen;
    // The fields go out in index order, each as four bytes through Output::int32.
    for (int32_t field : handle->header) out.int32(field);
}

// Copies the element's bytes as held in memory, so the file holds the host's representation of
// each number.
void binaryElement(Output& out, const amatrix& m, int64_t i, int64_t j) {
    const size_t size = elementSize(m.type);
    if (isRowType(m.type)) {
        const char* row = static_cast<char* const*>(m.data)[i];
        out.bytes(row + static_cast<size_t>(j) * size, size, 1);
    } else {
        const char* block = static_cast<const char*>(m.data);
        out.bytes(block + static_cast<size_t>(i + j * m.nrow) * size, size, 1);
    }
}

// bstruct != 0 stores row after row (the transpose in column order) and 0 stores column after
// column; each case picks the cheapest copy for its source layout.
void binaryNumeric(Output& out, const amatrix& m, int32_t bstruct) {
    const size_t size = elementSize(m.type);
    if (isRowType(m.type)) {
        if (bstruct != 0) {
            // Each row of a row type is contiguous, so transposed order needs one write per row.
            for (int32_t i = 0; i < m.nrow; ++i)
                out.bytes(static_cast<char* const*>(m.data)[i], size, static_cast<size_t>(m.ncol));
        } else {
            for (int32_t j = 0; j < m.ncol; ++j)
                for (int32_t i = 0; i < m.nrow; ++i) binaryElement(out, m, i, j);
        }
    } else if (bstruct != 0) {
        // A column-major block in transposed order has to be gathered element by element.
        for (int32_t i = 0; i < m.nrow; ++i)
            for (int32_t j = 0; j < m.ncol; ++j) binaryElement(out, m, i, j);
    } else {
        // A column-major block in normal order already matches the file, so it goes out in one
        // write.
        out.bytes(m.data, size, static_cast<size_t>(m.nrow) * static_cast<size_t>(m.ncol));
    }
}

// Pads each row to width with padChar; width is the longest row, so no row is cut.
void binaryCharacters(Output& out, const amatrix& m, int32_t bstruct, int32_t width, char padChar) {
    if (bstruct != 0) {
        for (int32_t i = 0; i < m.nrow; ++i) {
            const char* row = rowText(m, i);
            const size_t length = strlen(row);
            out.bytes(row, 1, length);
            for (size_t j = length; j < static_cast<size_t>(width); ++j) out.byte(padChar);
        }
        return;
    }
    // Column after column: the j-th character of every row in turn.
    size_t* lengths = static_cast<size_t*>(malloc(sizeof(size_t) * (m.nrow > 0 ? static_cast<size_t>(m.nrow) : 1)));
    // Row lengths are measured once, in column 0, and reused for the other columns.
    for (int32_t j = 0; j < width; ++j) {
        for (int32_t i = 0; i < m.nrow; ++i) {
            const char* row = rowText(m, i);
            size_t length;
            if (lengths != nullptr) {
                if (j == 0) lengths[i] = strlen(row);
                length = lengths[i];
            } else {
                // If the lengths array could not be allocated, strnlen bounded to j + 1 tells
                // whether row[j] exists without scanning the whole row.
                length = strnlen(row, static_cast<size_t>(j) + 1);
            }
            out.byte(static_cast<size_t>(j) < length ? row[j] : padChar);
        }
    }
    // free accepts the null pointer left by a failed allocation.
    free(lengths);
}

// ---------------------------------------------------------------------------------------------
// Checks before a whole matrix is written. Returns 0 when it may be written, else the result.
// ---------------------------------------------------------------------------------------------

int refuseMatrix(const amatPutHandle* handle, const amatrix& m, const char* cause) {
    // Always returns 1, the result for a refused matrix.
    amatSetMessage(kWriteFailed, m.name, m.nrow, m.ncol, shownPath(handle->path), cause);
    return 1;
}

// The checks run in a fixed order, and only the first that fails sets the message.
int checkMatrix(const amatPutHandle* handle, const amatrix& m) {
    const char* path = shownPath(handle->path);
    if (m.type == voidMatrix) {
        amatSetMessage(kVoidType, m.name, m.nrow, m.ncol, path);
        return 1;
    }
    // Types outside voidMatrix to doubleRowMatrix are refused.
    if (m.type < voidMatrix || m.type > doubleRowMatrix) {
        amatSetMessage(kBadType, m.name, m.nrow, m.ncol, path, m.type);
        return 1;
    }
    if (handle->format != kTextFormat && handle->format != kBinaryFormat) {
        amatSetMessage(kRowFormat, m.name, path, handle->format);
        return 1;
    }
    // While a row-wise matrix is open its rows are still being appended at the end of the file, so
    // a whole matrix written now would land inside its data.
    if (handle->rowName != nullptr) return refuseMatrix(handle, m, kRowMatrixOpen);
    if (m.nrow < 0 || m.ncol < 0) return refuseMatrix(handle, m, kNegativeSizes);
    // A character matrix reads its rows whatever its ncol, so it needs data as soon as it has
    // rows; a numeric one needs data only when both dimensions are positive.
    const bool hasElements = m.type == charMatrix ? m.nrow > 0 : (m.nrow > 0 && m.ncol > 0);
    if (hasElements && m.data == nullptr) return refuseMatrix(handle, m, kNoData);
    // Row types need every row pointer when rows have columns, since each is dereferenced.
    if (isRowType(m.type) && m.ncol > 0) {
        for (int32_t i = 0; i < m.nrow; ++i)
            if (static_cast<void* const*>(m.data)[i] == nullptr) return refuseMatrix(handle, m, kNoData);
    }
    // The name is stored with its terminating NUL, and that length must fit the int32 namlen
    // field.
    if (strlen(m.name) >= static_cast<size_t>(INT32_MAX)) return refuseMatrix(handle, m, kTooLarge);
    if (m.type == charMatrix && longestRow(m) > static_cast<size_t>(INT32_MAX)) {
        return refuseMatrix(handle, m, kTooLarge);
    }
    // Keeps nrow * ncol elements of up to 8 bytes within size_t, the range that fwrite's size and
    // count arguments can express.
    if (static_cast<uint64_t>(m.nrow) * static_cast<uint64_t>(m.ncol) > SIZE_MAX / 8) {
        return refuseMatrix(handle, m, kTooLarge);
    }
    return 0;
}

// Writes a whole matrix in the handle's form.
int writeMatrix(amatPutHandle* handle, const amatrix& m, const char* matrixComment, const char* const* rowComments,
                int32_t commentColumn, char padChar) {
    // Errors found while writing are collected in out and reported once at the end.
    Output out{handle->stream};
    if (handle->format == kTextFormat) {
        // A null or empty matrix comment writes nothing.
        if (matrixComment != nullptr && matrixComment[0] != '\0') {
            out.text(matrixComment);
            out.text("\n");
        }
        if (m.type == charMatrix) {
            // Character matrices declare declaredWidth() rather than their ncol, and they take no
            // row comments.
            out.print("char %s(%d,%lld)\n", m.name, m.nrow, static_cast<long long>(declaredWidth(m)));
            for (int32_t i = 0; i < m.nrow; ++i) {
                escaped(out, rowText(m, i));
                out.text("\n");
            }
        } else {
            out.print("%s %s(%d,%d)\n", typeWord(m.type), m.name, m.nrow, m.ncol);
            if (m.type == integerMatrix) {
                textIntegers(out, m, rowComments, commentColumn);
            } else if (m.type == realMatrix || m.type == realRowMatrix) {
                textFloats(out, m, rowComments, commentColumn);
            } else if (!textDoubles(out, m, rowComments, commentColumn)) {
                return refuseMatrix(handle, m, kNoMemory);
            }
        }
        // A blank line ends every matrix in the text form.
        out.text("\n");
    } else {
        // namlen counts the terminating NUL, which is written with the name just below.
        const int32_t namlen = static_cast<int32_t>(strlen(m.name) + 1);
        if (m.type == charMatrix) {
            // In binary the width is always the longest row; ncol plays no part.
            const int32_t width = static_cast<int32_t>(longestRow(m));
            if (handle->bstruct != 0) {
                // Transposed storage swaps the dimensions in the header, recording width as the
                // row count and nrow as the column count.
                header(handle, out, kCodeChar, width, m.nrow, namlen);
            } else {
                header(handle, out, kCodeChar, m.nrow, width, namlen);
            }
            out.bytes(m.name, 1, static_cast<size_t>(namlen));
            binaryCharacters(out, m, handle->bstruct, width, padChar);
        } else {
            if (handle->bstruct != 0) {
                // A 2 x 3 matrix in transposed storage gets a 3 x 2 header, and its row-by-row
                // data is exactly that 3 x 2 matrix in column order.
                header(handle, out, typeCode(m.type), m.ncol, m.nrow, namlen);
            } else {
                header(handle, out, typeCode(m.type), m.nrow, m.ncol, namlen);
            }
            out.bytes(m.name, 1, static_cast<size_t>(namlen));
            binaryNumeric(out, m, handle->bstruct);
        }
    }
    // good() also folds in the stream's error flag, so a failure at any step above is reported
    // here.
    if (!out.good()) {
        amatSetMessage(kWriteFailed, m.name, m.nrow, m.ncol, shownPath(handle->path), out.errorText());
        return 1;
    }
    return 0;
}

// Moves the stream to position, runs write there, and returns to where it was; false on any
// failure, with errno set.
template <typename Write>
bool rewriteAt(FILE* stream, int64_t position, Write write) {
    // back is taken before the seek so that, when done, the stream returns to the end and later
    // rows append after the data.
    errno = 0;
    const off_t back = ftello(stream);
    if (back < 0) return false;
    if (fseeko(stream, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    const bool written = write();
    if (fseeko(stream, back, SEEK_SET) != 0) return false;
    // The seek back happens even when write() failed, leaving the position as it was; the flush
    // puts the rewritten count on file at once.
    return written && fflush(stream) == 0;
}

// Brings the row count of the open row-wise matrix on file up to date.
bool rewriteRowCount(amatPutHandle* handle) {
    FILE* stream = handle->stream;
    if (handle->format == kTextFormat) {
        // Overwrites the " (0,ncol)" written by amatPutRinit, starting at its leading blank;
        // "float x (0,5)" plus 29 blanks becomes "float x(12,5) " after 12 rows, and the reserved
        // blanks absorb the longer count.
        return rewriteAt(stream, handle->rowHeaderPosition, [&] {
            return FprintfC(stream, "(%d,%d) ", handle->rowsWritten, handle->rowLength) > 0;
        });
    }
    // Rewrites the whole header from handle->header, where amatPutRrow has raised field 2, the row
    // count.
    return rewriteAt(stream, handle->rowHeaderPosition, [&] {
        unsigned char bytes[kHeaderBytes];
        for (int k = 0; k < 5; ++k) putInt32(bytes + 4 * k, handle->header[k]);
        return fwrite(bytes, 1, kHeaderBytes, stream) == static_cast<size_t>(kHeaderBytes);
    });
}

// Clearing rowName is what marks the handle as having no open row-wise matrix.
void releaseRowName(amatPutHandle* handle) {
    free(handle->rowName);
    handle->rowName = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------------------------

// Opens a matrix file and writes its first line and class matrix.
int amatPutOpen(const char* fileName, int32_t format, int32_t bstruct, const char* className, const char* version,
                const char* description, amatPutHandle* handle) {
    // Result 4 marks a null pointer argument; 1 marks every other failure.
    if (handle == nullptr) {
        amatSetMessage("%s", kAmatNullPointer);
        return 4;
    }
    *handle = amatPutHandle{};
    // The handle was reset just above, so bstruct is still 0 while the class matrix is written.
    handle->format = format;
    // A null or empty file name writes to stdout, which is never closed and cannot be used for
    // row-wise matrices.
    const bool toFile = fileName != nullptr && fileName[0] != '\0';
    if (toFile) {
        errno = 0;
        // Binary files open in "wb" so that no byte is translated on the way out.
        handle->stream = fopen(fileName, format == kBinaryFormat ? "wb" : "w");
        if (handle->stream == nullptr) {
            amatSetMessage(kOpenFailed, fileName, systemErrorText());
            return 1;
        }
        // Set before strdup, so that amatPutClose on a strdup failure closes the stream that was
        // just opened.
        handle->openedByPath = 1;
        handle->path = strdup(fileName);
        if (handle->path == nullptr) {
            amatSetMessage(kPathStorage, fileName, systemErrorText());
            amatPutClose(handle);
            return 1;
        }
    } else {
        handle->stream = stdout;
    }
    const char* path = shownPath(handle->path);
    // Text files begin with the line "#1"; binary files begin directly with a matrix.
    if (format == kTextFormat) {
        errno = 0;
        if (fputs("#1\n", handle->stream) == EOF) {
            amatSetMessage(kClassFailed, className != nullptr ? className : "", path, systemErrorText());
            amatPutClose(handle);
            return 1;
        }
    }
    // Without a class name no class matrix is written and the file holds only the caller's
    // matrices.
    if (className == nullptr || className[0] == '\0') {
        handle->bstruct = bstruct;
        return 0;
    }
    // The storage word is the fourth row, and only binary files include it, because
    // amatDefineMatrix is given 4 rows for binary and 3 for text.
    const char* rows[4] = {className, version != nullptr ? version : kBlank,
                           description != nullptr ? description : kBlank, kStorageWords[bstruct != 0 ? 1 : 0]};
    amatrix aclass{};
    // ncol 0 makes declaredWidth use the longest of the rows.
    amatDefineMatrix("Aclass", format == kBinaryFormat ? 4 : 3, 0, charMatrix, rows, &aclass);
    // Still in normal order, so that "Aclass" is always stored that way.
    if (amatPutMatrix(handle, &aclass, nullptr, nullptr, 0, ' ') != 0) {
        // The class text names the class; the error comes from errno, with EIO when errno is 0.
        const int error = errno != 0 ? errno : EIO;
        amatSetMessage(kClassFailed, className, path, strerror(error));
        amatPutClose(handle);
        return 1;
    }
    // bstruct applies only to the matrices written after the class matrix.
    handle->bstruct = bstruct;
    return 0;
}

// Closes the file and reports whether everything written reached it.
int amatPutFinish(amatPutHandle* handle) {
    // A null handle has nothing to close and counts as success.
    if (handle == nullptr) return 0;
    int result = 0;
    if (handle->stream != nullptr) {
        errno = 0;
        // An error flag left on the stream by earlier writes counts as a failure even if the close
        // or flush succeeds.
        bool failed = ferror(handle->stream) != 0;
        const int error = errno;
        // A stream this handle opened is closed; stdout is only flushed.
        if (handle->openedByPath != 0) {
            if (fclose(handle->stream) != 0) failed = true;
        } else if (fflush(handle->stream) != 0) {
            failed = true;
        }
        if (failed) {
            // errno is filled in for systemErrorText when fclose or fflush left it at 0.
            if (errno == 0) errno = error != 0 ? error : EIO;
            amatSetMessage(kCloseFailed, shownPath(handle->path), systemErrorText());
            result = 1;
        }
    }
    // All storage is freed and the pointers are cleared, so finishing the same handle again does
    // nothing and returns 0.
    free(handle->path);
    releaseRowName(handle);
    handle->path = nullptr;
    handle->stream = nullptr;
    return result;
}

// Used on failure paths: when closing also fails, the earlier message, which names the first
// failure, is put back over the close message.
void amatPutClose(amatPutHandle* handle) {
    char kept[kAmatMessageSize];
    memcpy(kept, amatMessageBuffer, sizeof(kept));
    if (amatPutFinish(handle) != 0) memcpy(amatMessageBuffer, kept, sizeof(kept));
}

// ---------------------------------------------------------------------------------------------
// Whole matrices
// ---------------------------------------------------------------------------------------------

// Writes one whole matrix of any type.
int amatPutMatrix(amatPutHandle* handle, const amatrix* matrix, const char* matrixComment,
                  const char* const* rowComments, int32_t commentColumn, char padChar) {
    // A matrix without a name is refused along with null pointers, since the name is written in
    // both forms.
    if (handle == nullptr || handle->stream == nullptr || matrix == nullptr || matrix->name == nullptr) {
        amatSetMessage("%s", kAmatNullPointer);
        return 4;
    }
    // Nothing is written unless every check passes, so a refused matrix leaves the file unchanged.
    const int refused = checkMatrix(handle, *matrix);
    if (refused != 0) return refused;
    return writeMatrix(handle, *matrix, matrixComment, rowComments, commentColumn, padChar);
}

// The matrix arrives by value, and its local copy's address is passed on; the three wrappers
// differ only in the comments and pad character they pass.
int amatPutMatrixWithComments(amatPutHandle* handle, amatrix matrix, const char* matrixComment,
                              const char* const* rowComments, int32_t commentColumn) {
    return amatPutMatrix(handle, &matrix, matrixComment, rowComments, commentColumn, ' ');
}

int amatPutMatrixPlain(amatPutHandle* handle, amatrix matrix) {
    return amatPutMatrix(handle, &matrix, nullptr, nullptr, 0, ' ');
}

int amatPutMatrixPadded(amatPutHandle* handle, amatrix matrix, char padChar) {
    return amatPutMatrix(handle, &matrix, nullptr, nullptr, 0, padChar);
}

// A file of one matrix without a class matrix.
int amatPutSingle(const char* fileName, int32_t format, amatrix matrix) {
    // amatPutOpen resets the handle itself, so it needs no setup here.
    amatPutHandle handle;
    // An empty class name skips the class matrix, and kBinNormal stores the matrix in normal
    // order.
    if (amatPutOpen(fileName, format, kBinNormal, "", "", "", &handle) != 0) return 1;
    // amatPutClose keeps the message of the failed write rather than any close error.
    if (amatPutMatrixPlain(&handle, matrix) != 0) {
        amatPutClose(&handle);
        return 1;
    }
    // The result of finishing is returned so that a failure to flush or close is reported too.
    return amatPutFinish(&handle) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Row-wise matrices
// ---------------------------------------------------------------------------------------------

// Starts a matrix whose rows follow one call at a time.
int amatPutRinit(amatPutHandle* handle, const char* name, int32_t ncol, int32_t type) {
    // Result 4 marks a null handle, stream or name, matching amatPutMatrix.
    if (handle == nullptr || handle->stream == nullptr || name == nullptr) {
        amatSetMessage("%s", kAmatNullPointer);
        return 4;
    }
    const char* path = shownPath(handle->path);
    // The row count is rewritten by seeking back in the file, so only a stream opened from a path
    // is accepted.
    if (handle->openedByPath == 0) {
        amatSetMessage(kRowStdout, name);
        return 1;
    }
    int32_t kind;
    // Row types are accepted and mapped to their block kind; kind only decides whether rows go to
    // file as float or as double.
    if (type == realMatrix || type == realRowMatrix) {
        kind = realMatrix;
    } else if (type == doubleMatrix || type == doubleRowMatrix) {
        kind = doubleMatrix;
    } else {
        amatSetMessage(kRowType, type, name, path);
        return 1;
    }
    // Only transposed storage keeps each row contiguous on file, so appending a row extends the
    // data; in normal order the rows are spread across columns.
    if (handle->bstruct != kBinTrans) {
        amatSetMessage(kRowOrder, name, path);
        return 1;
    }
    if (handle->format != kTextFormat && handle->format != kBinaryFormat) {
        amatSetMessage(kRowFormat, name, path, handle->format);
        return 1;
    }
    // Only one row-wise matrix may be open on a handle at a time.
    if (handle->rowName != nullptr) {
        amatSetMessage(kRowWriteFailed, name, path, kRowMatrixOpen);
        return 1;
    }
    // A negative column count and a name whose length would not fit namlen are refused before
    // anything is written.
    if (ncol < 0 || strlen(name) >= static_cast<size_t>(INT32_MAX)) {
        amatSetMessage(kRowWriteFailed, name, path, ncol < 0 ? kNegativeSizes : kTooLarge);
        return 1;
    }
    errno = 0;
    // A non-null rowName marks the matrix as open; amatPutRrow and amatPutRclose require it.
    handle->rowName = strdup(name);
    if (handle->rowName == nullptr) {
        amatSetMessage(kRowNameStorage, path, name, systemErrorText());
        return 1;
    }
    handle->rowKind = kind;
    handle->rowLength = ncol;
    handle->rowsWritten = 0;
    Output out{handle->stream};
    errno = 0;
    if (handle->format == kTextFormat) {
        out.print("%s %s", typeWord(kind), name);
        // The recorded position lies just after the type and name, where rewriteRowCount writes
        // "(rows,ncol) ".
        const off_t position = out.good() ? ftello(handle->stream) : -1;
        if (position < 0) out.fail();
        handle->rowHeaderPosition = position;
        // The 29 blanks reserve room for row counts with more digits than the initial 0.
        out.print(" (0,%d)%29s\n", ncol, "");
    } else {
        // In binary the whole header is rewritten, so its start is recorded.
        const off_t position = ftello(handle->stream);
        if (position < 0) out.fail();
        handle->rowHeaderPosition = position;
        const int32_t namlen = static_cast<int32_t>(strlen(name) + 1);
        // Transposed storage records ncol as the header's row count, and field 2 starts at 0 and
        // counts the rows written.
        header(handle, out, kind == doubleMatrix ? kCodeDouble : kCodeFloat, ncol, 0, namlen);
        out.bytes(name, 1, static_cast<size_t>(namlen));
    }
    // Flushing puts the header on file before any row arrives.
    if (out.good() && fflush(handle->stream) != 0) out.fail();
    if (!out.good()) {
        amatSetMessage(kRowWriteFailed, name, path, out.errorText());
        // On failure the handle leaves the row-wise state, so a new amatPutRinit may follow.
        releaseRowName(handle);
        return 1;
    }
    return 0;
}

// Appends one row and brings the row count on file up to date.
int amatPutRrow(amatPutHandle* handle, const float* row) {
    // row may be null only when rows have no elements.
    if (handle == nullptr || handle->stream == nullptr || handle->rowName == nullptr ||
        (row == nullptr && handle->rowLength > 0)) {
        amatSetMessage("%s", kAmatNullPointer);
        return 4;
    }
    const char* path = shownPath(handle->path);
    // The text form counts in rowsWritten; the binary form counts directly in header field 2,
    // which is what gets rewritten.
    const int32_t rowsBefore = handle->format == kTextFormat ? handle->rowsWritten : handle->header[2];
    // At INT32_MAX another row would overflow the count, so the row is refused before anything is
    // written.
    if (rowsBefore == INT32_MAX) {
        amatSetMessage(kRowRowFailed, rowsBefore, handle->rowName, path, kTooManyRows);
        return 1;
    }
    Output out{handle->stream};
    if (handle->format == kTextFormat) {
        for (int32_t j = 0; j < handle->rowLength; ++j) {
            // Text rows always use " %14.7E", five values to a line, for float and double kinds
            // alike.
            out.print(" %14.7E", static_cast<double>(row[j]));
            if ((j + 1) % 5 == 0 && j + 1 < handle->rowLength) out.text("\n    ");
        }
        out.text("\n");
    } else if (handle->format == kBinaryFormat) {
        // For the double kind each float is widened and written as 8 bytes.
        if (handle->rowKind == doubleMatrix) {
            for (int32_t j = 0; j < handle->rowLength; ++j) {
                const double widened = row[j];
                out.bytes(&widened, sizeof(widened), 1);
            }
        } else {
            out.bytes(row, sizeof(float), static_cast<size_t>(handle->rowLength));
        }
    } else {
        amatSetMessage(kRowFormat, handle->rowName, path, handle->format);
        return 1;
    }
    // On a failed write the count is not raised, so the file's count still covers only the
    // complete rows.
    if (!out.good()) {
        amatSetMessage(kRowRowFailed, rowsBefore + 1, handle->rowName, path, out.errorText());
        return 1;
    }
    if (handle->format == kTextFormat) {
        ++handle->rowsWritten;
    } else {
        ++handle->header[2];
    }
    // The row is on file; a failed count update only leaves its message (amatPutRclose retries).
    if (!rewriteRowCount(handle)) amatSetMessage(kRowWriteFailed, handle->rowName, path, systemErrorText());
    // Returns 0 once the row itself is on file, even when only the count update failed.
    return 0;
}

// Finishes the row-wise matrix: its closing line (text) and its final row count.
int amatPutRclose(amatPutHandle* handle) {
    // With no open row-wise matrix there is nothing to finish, and the result is 0.
    if (handle == nullptr || handle->stream == nullptr || handle->rowName == nullptr) return 0;
    const char* path = shownPath(handle->path);
    int result = 0;
    if (handle->format == kTextFormat) {
        errno = 0;
        // The blank line ends the matrix in the text form, as in writeMatrix.
        if (fputs("\n", handle->stream) == EOF) {
            amatSetMessage(kRowWriteFailed, handle->rowName, path, systemErrorText());
            releaseRowName(handle);
            return 1;
        }
    } else if (handle->format != kBinaryFormat) {
        amatSetMessage(kRowFormat, handle->rowName, path, handle->format);
        releaseRowName(handle);
        return 1;
    }
    // The count is written again here, which covers a rewrite that failed after the last row.
    if (!rewriteRowCount(handle)) {
        amatSetMessage(kRowWriteFailed, handle->rowName, path, systemErrorText());
        result = 1;
    }
    // The handle leaves the row-wise state whether or not the final count was written.
    releaseRowName(handle);
    return result;
}
