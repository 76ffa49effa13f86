// The model-callable matrix-file functions. Every path that raises a model error first closes
// the file and frees what the reader allocated: the raise unwinds past this code.
#include "matrix_file_functions.h"

#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "amat.h"
#include "array_family.h"
#include "array_family_shape.h"
#include "array_stacks.h"
#include "messages.h"
#include "simple_strings.h"

namespace {

constexpr char kNoClass[] = "NoClass";
constexpr char kReadFailed[] = "Read of matrix failed";
constexpr char kDimensionMessage[] = "Matrix dimension incorrect";
constexpr char kDimensionCondition[] = "rows==amatrix.nrow && cols==amatrix.ncol";
constexpr char kNumericMessage[] = "No string matrices allowed";
constexpr char kNumericCondition[] =
    "amatrix.type==doubleMatrix || amatrix.type==realMatrix || amatrix.type==integerMatrix";
constexpr char kRealDimsMessage[] = "Current version can only read scalars, vectors, and matrices";
constexpr char kRealDimsCondition[] = "(ndims<=2)&&(ndims>=1)";
constexpr char kIntegerMessage[] = "Integer matrix required";
constexpr char kIntegerCondition[] = "amatrix.type==integerMatrix";
constexpr char kStringDimsMessage[] = "Current version can only read scalars and vectors";
constexpr char kStringDimsCondition[] = "(ndims<=1)&&(ndims>=1)";
constexpr char kStringMessage[] = "Only string matrices allowed";
constexpr char kStringCondition[] = "amatrix.type==charMatrix";
constexpr char kMatricesOnlyMessage[] = "Only writing of matrices";
constexpr char kMatricesOnlyCondition[] = "mat.ndims==2";
constexpr char kOpenOutputMessage[] = "failed to open output file";
constexpr char kWriteDimsMessage[] = "Current version can only write scalars, vectors and matrices";
constexpr char kWriteDimsCondition[] = "ndims>=0 && ndims<=2";
constexpr char kWriteMessage[] = "Write of matrix must succeed";
constexpr char kStringColumnsMessage[] = "Current version can only write String scalars and vectors";
constexpr char kStringColumnsCondition[] = "ncol==1";
constexpr char kTooManyMatrices[] =
    "Not possible to append matrix \"%.400s\" to file \"%.400s\",\nbecause the file holds more than %d other "
    "matrices.\n";
constexpr char kUnreadable[] =
    "Not possible to append matrix \"%.400s\" to file \"%.400s\",\nbecause matrix %d of the file cannot be "
    "read:\n%.400s";
constexpr char kReplaceFailed[] = "Not possible to replace file \"%.400s\" by the new version:\n%.400s\n";

// Matrices of a file that RealWriteMatrix keeps besides the new one.
constexpr int kCarriedMatrices = 19;

enum ElementType : int { kInteger = 1, kReal = 3, kString = 4 };

// Releases the reader's storage and file, then raises: nothing of this call outlives it.
void failRead(amatGetHandle* handle, amatrix* m, const char* condition, const char* message) {
    // m is null when the failure comes before any matrix is held. Closing comes before
    // RuntimeAssert because, with an armed trap, the raise never returns here.
    if (m != nullptr) amatFreeMatrix(m);
    amatGetClose(handle);
    RuntimeAssert(0, condition, message);
}

// Opens a file without a class; a failure raises "ret==0" when asked to, else gives false.
bool openFile(const char* fileName, amatGetHandle* handle, bool raiseOnFailure) {
    // A zero return means the file is open. On failure the reader's own text in amatMessageBuffer
    // becomes the report's message.
    if (amatGetOpen(fileName, kNoClass, nullptr, handle) == 0) return true;
    if (raiseOnFailure) RuntimeAssert(0, "ret==0", amatMessageBuffer);
    return false;
}

// Reads matrices until the named one; true with it in *m (the caller frees it). A read that
// does not succeed ends the search: it raises "ret<=1" when asked to, else gives false.
bool findMatrix(amatGetHandle* handle, const char* matrixName, amatrix* m, bool raiseOnRead, int32_t trimBlanks) {
    // A null name matches only a matrix whose name is the empty string.
    const char* wanted = matrixName != nullptr ? matrixName : "";
    for (;;) {
        // Each read starts from a cleared matrix, and a non-matching one is freed before the next
        // read, so at most one matrix is held at a time.
        amatClearMatrix(m);
        // Any nonzero return ends the search, the end of the file included. With raiseOnRead the
        // reader's text is raised; without it the caller gets false and raises "found".
        if (amatGetMatrix(handle, m, 0, nullptr, trimBlanks) != 0) {
            if (raiseOnRead) failRead(handle, nullptr, "ret<=1", amatMessageBuffer);
            return false;
        }
        if (strcmp(m->name, wanted) == 0) return true;
        amatFreeMatrix(m);
    }
}

// The search of every reading function: the matrix found, or a raise.
void searchMatrix(const char* fileName, const char* matrixName, amatrix* m, bool raiseOnOpen, bool raiseOnRead,
                  int32_t trimBlanks) {
    // The handle is zero-initialised and closed on both paths at the close below, whether or not
    // the open succeeded.
    amatGetHandle handle{};
    amatClearMatrix(m);
    bool found = false;
    if (openFile(fileName, &handle, raiseOnOpen)) found = findMatrix(&handle, matrixName, m, raiseOnRead, trimBlanks);
    amatGetClose(&handle);
    // This is reached only when the open or read failure did not raise already. The report then
    // carries the generic read-failure text.
    if (!found) RuntimeAssert(0, "found", kReadFailed);
}

bool isNumeric(const amatrix& m) {
    return m.type == integerMatrix || m.type == realMatrix || m.type == doubleMatrix;
}

double elementOf(const amatrix& m, int64_t i, int64_t j) {
    // Storage is column-major: k = i + j*nrow, so in a 3 x 2 matrix row 2, column 1 is element 5.
    const int64_t k = i + j * m.nrow;
    switch (m.type) {
        case integerMatrix:
            // Integer and float elements are converted to double. Any other type is read as
            // double, so callers check isNumeric first.
            return static_cast<const int32_t*>(m.data)[k];
        case realMatrix:
            return static_cast<const float*>(m.data)[k];
        default:
            return static_cast<const double*>(m.data)[k];
    }
}

// A check on the matrix found; on failure its storage is freed before the raise.
void require(amatrix* m, bool condition, const char* conditionText, const char* message) {
    // On success the matrix stays with the caller, who frees it.
    if (condition) return;
    amatFreeMatrix(m);
    RuntimeAssert(0, conditionText, message);
}

// A copy of text for a result: in the simple-string area when it fits, else on the heap.
char* resultString(const char* text) {
    const size_t length = strlen(text);
    // Text too long for the simple-string area is copied with strdup, which can give null;
    // StringReadArray replaces a null copy with "".
    if (!SimpleStringFits(length)) return strdup(text);
    char* copy = AllocSimpleString(length);
    memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

RealArray RealReadMatrix(const char* fileName, const char* matrixName, int rows, int cols) {
    // The result is allocated on the array stacks before the search and is filled in row-major
    // order, while the file's data is column-major.
    RealArray result = array_family::newMatrix<RealArray>(rows, cols);
    amatrix m;
    searchMatrix(fileName, matrixName, &m, true, true, 1);
    // The size check comes before the type check. Each check frees the matrix found before it
    // raises, and after both pass the matrix is freed at the end.
    require(&m, rows == m.nrow && cols == m.ncol, kDimensionCondition, kDimensionMessage);
    require(&m, isNumeric(m), kNumericCondition, kNumericMessage);
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < cols; ++j) result.data[i * cols + j] = elementOf(m, i, j);
    amatFreeMatrix(&m);
    return result;
}

IntegerArray ReadMatrixSize(const char* fileName, const char* matrixName) {
    amatrix m;
    searchMatrix(fileName, matrixName, &m, true, true, 1);
    // The sizes are copied out before the matrix is freed.
    const int32_t nrow = m.nrow;
    const int32_t ncol = m.ncol;
    amatFreeMatrix(&m);
    IntegerArray result = array_family::newVector<IntegerArray>(2);
    result.data[0] = nrow;
    result.data[1] = ncol;
    return result;
}

StringArray ReadMatrixNames(const char* fileName) {
    amatGetHandle handle{};
    amatrix m;
    openFile(fileName, &handle, true);
    // The first pass only counts; each matrix is freed as soon as it is read. The count stops at
    // the first nonzero read return, so an unreadable matrix ends the list.
    int32_t count = 0;
    for (;;) {
        amatClearMatrix(&m);
        if (amatGetNextMatrix(&handle, &m) != 0) break;
        amatFreeMatrix(&m);
        ++count;
    }
    amatGetClose(&handle);
    StringArray result = array_family::newMatrix<StringArray>(count, 2);
    // Every entry starts as "" so the result is complete even when the second pass stops early.
    for (int32_t k = 0; k < 2 * count; ++k) result.data[k] = const_cast<char*>("");
    // A failed second open does not raise; the result keeps its empty entries.
    if (!openFile(fileName, &handle, false)) return result;
    for (int32_t k = 0; k < count; ++k) {
        amatClearMatrix(&m);
        if (amatGetNextMatrix(&handle, &m) != 0) break;
        const size_t length = strlen(m.name);
        if (!SimpleStringFits(length)) {
            amatFreeMatrix(&m);
            amatGetClose(&handle);
        }
        char* name = AllocSimpleString(length);
        memcpy(name, m.name, length + 1);
        result.data[2 * k] = name;
        // Character matrices and any other type get "Unknown". The words are string literals, not
        // copies.
        const char* word = "Unknown";
        if (m.type == integerMatrix) word = "Integer";
        if (m.type == realMatrix || m.type == doubleMatrix) word = "Real";
        result.data[2 * k + 1] = const_cast<char*>(word);
        amatFreeMatrix(&m);
    }
    amatGetClose(&handle);
    return result;
}

RealArray RealReadArray(const char* fileName, const char* matrixName, int ndims) {
    amatGetHandle handle{};
    amatrix m;
    openFile(fileName, &handle, true);
    // The ndims check comes after the open so that failRead can close the handle. Only 1 and 2
    // pass.
    if (!((ndims <= 2) && (ndims >= 1))) failRead(&handle, nullptr, kRealDimsCondition, kRealDimsMessage);
    const bool found = findMatrix(&handle, matrixName, &m, true, 1);
    // The handle is closed before any later check, so the checks below only need to free the
    // matrix.
    amatGetClose(&handle);
    if (!found) RuntimeAssert(0, "found", kReadFailed);
    require(&m, isNumeric(m), kNumericCondition, kNumericMessage);
    // The result takes its size from the file, then is transposed into row-major order as in
    // RealReadMatrix.
    RealArray result = array_family::newMatrix<RealArray>(m.nrow, m.ncol);
    for (int64_t i = 0; i < m.nrow; ++i)
        for (int64_t j = 0; j < m.ncol; ++j) result.data[i * m.ncol + j] = elementOf(m, i, j);
    amatFreeMatrix(&m);
    return ndims == 1 ? array_family::vector(result) : result;
}

double RealReadScalar(const char* fileName, const char* matrixName) {
    // The matrix is read as 2-dimensional, then reduced with array_family::scalar.
    return array_family::scalar(RealReadArray(fileName, matrixName, 2));
}

IntegerArray IntegerReadArray(const char* fileName, const char* matrixName, int ndims) {
    amatGetHandle handle{};
    amatrix m;
    // An open failure does not raise here; with the read failures, it surfaces as the generic
    // read-failure report.
    const bool opened = openFile(fileName, &handle, false);
    if (!((ndims <= 2) && (ndims >= 1))) failRead(&handle, nullptr, kRealDimsCondition, kRealDimsMessage);
    const bool found = opened && findMatrix(&handle, matrixName, &m, false, 1);
    amatGetClose(&handle);
    if (!found) RuntimeAssert(0, "found", kReadFailed);
    // Only integer-typed matrices pass; a real matrix is rejected even when its values are whole
    // numbers.
    require(&m, m.type == integerMatrix, kIntegerCondition, kIntegerMessage);
    IntegerArray result = array_family::newMatrix<IntegerArray>(m.nrow, m.ncol);
    const auto* values = static_cast<const int32_t*>(m.data);
    for (int64_t i = 0; i < m.nrow; ++i)
        for (int64_t j = 0; j < m.ncol; ++j) result.data[i * m.ncol + j] = values[i + j * m.nrow];
    amatFreeMatrix(&m);
    return ndims == 1 ? array_family::vector(result) : result;
}

int IntegerReadScalar(const char* fileName, const char* matrixName) {
    return array_family::scalar(IntegerReadArray(fileName, matrixName, 2));
}

StringArray StringReadArray(const char* fileName, const char* matrixName, int ndims) {
    amatGetHandle handle{};
    amatrix m;
    const bool opened = openFile(fileName, &handle, false);
    // Only ndims 1 passes, because a String result is one element per row.
    if (!((ndims <= 1) && (ndims >= 1))) failRead(&handle, nullptr, kStringDimsCondition, kStringDimsMessage);
    // Trailing blanks of binary rows stay: only NUL padding goes.
    const bool found = opened && findMatrix(&handle, matrixName, &m, true, 0);
    amatGetClose(&handle);
    if (!found) RuntimeAssert(0, "found", kReadFailed);
    require(&m, m.type == charMatrix, kStringCondition, kStringMessage);
    // The row texts are copied before any stack allocation that could raise.
    char** rows = static_cast<char**>(m.data);
    for (int32_t i = 0; i < m.nrow; ++i) {
        // Each row text is replaced in place by a result-area or heap copy, and a null row becomes
        // "". The reader's row is freed once its copy exists.
        char* copy = resultString(rows[i] != nullptr ? rows[i] : "");
        if (copy == nullptr) copy = const_cast<char*>("");
        free(rows[i]);
        rows[i] = copy;
    }
    const int32_t nrow = m.nrow;
    char** texts = rows;
    // The row array is detached from m, so the reader's free cannot take it. Only the name is then
    // freed by hand, and the array itself after its pointers are moved.
    m.data = nullptr;
    free(m.name);
    // This is the stack allocation that may raise; by this point only the plain row array is still
    // held.
    StringArray result = array_family::newVector<StringArray>(nrow);
    for (int32_t i = 0; i < nrow; ++i) result.data[i] = texts[i];
    free(texts);
    return result;
}

const char* StringReadScalar(const char* fileName, const char* matrixName) {
    // The matrix is read as a vector (ndims 1), then reduced to its single element.
    return array_family::scalar(StringReadArray(fileName, matrixName, 1));
}

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------

namespace {

// The matrices of an existing file that stay beside a new one: every matrix with another name.
// False (with the text in amatMessageBuffer) when the file cannot be read whole or holds too
// many of them: appending must not lose any.
bool carryOver(const char* fileName, const char* matrixName, amatrix* carried, int* count) {
    *count = 0;
    struct stat info;
    // A missing or empty file has nothing to keep. The result is true with count 0, and the
    // replacement writes just the new matrix.
    if (stat(fileName, &info) != 0 || info.st_size == 0) return true;  // nothing to keep
    amatGetHandle handle{};
    if (amatGetOpen(fileName, kNoClass, nullptr, &handle) != 0) return false;
    // index counts matrices from 1 for the message.
    for (int index = 1;; ++index) {
        amatrix m{};
        const int ret = amatGetNextMatrix(&handle, &m);
        // A return of 3 is the normal end of the file. Any other nonzero return means matrix index
        // cannot be read, and the append fails.
        if (ret == 3) break;
        if (ret != 0) {
            char cause[kAmatMessageSize];
            // The cause is copied first because amatSetMessage writes into the same buffer.
            memcpy(cause, amatMessageBuffer, sizeof(cause));
            amatSetMessage(kUnreadable, matrixName, fileName, index, cause);
            amatGetClose(&handle);
            return false;
        }
        // A matrix with the new one's name is dropped: the new one takes its place.
        if (strcmp(m.name, matrixName) == 0) {
            amatFreeMatrix(&m);
            continue;
        }
        // Meeting a matrix beyond kCarriedMatrices fails the whole append rather than dropping it.
        if (*count == kCarriedMatrices) {
            amatFreeMatrix(&m);
            amatSetMessage(kTooManyMatrices, matrixName, fileName, kCarriedMatrices);
            amatGetClose(&handle);
            return false;
        }
        // Ownership passes to carried. The caller frees the first *count entries, also after a
        // failure.
        carried[(*count)++] = m;
    }
    amatGetClose(&handle);
    return true;
}

// Writes the carried matrices and the new one to a new file beside fileName and puts it in
// place of fileName, so that a failure leaves the old file as it was.
bool writeReplacement(const char* fileName, const amatrix* carried, int count, const amatrix& matrix) {
    const size_t length = strlen(fileName);
    // The 8 extra bytes hold ".XXXXXX" and its NUL, which mkstemp turns into a unique name and
    // creates.
    char* temporary = static_cast<char*>(malloc(length + 8));
    if (temporary == nullptr) {
        amatSetMessage(kReplaceFailed, fileName, strerror(ENOMEM));
        return false;
    }
    memcpy(temporary, fileName, length);
    memcpy(temporary + length, ".XXXXXX", 8);
    const int descriptor = mkstemp(temporary);
    if (descriptor < 0) {
        amatSetMessage(kReplaceFailed, fileName, strerror(errno));
        free(temporary);
        return false;
    }
    // Only the name is needed: amatPutOpen opens the file again by name.
    close(descriptor);
    amatPutHandle handle;
    bool written = amatPutOpen(temporary, kBinaryFormat, kBinNormal, "", "", "", &handle) == 0;
    // Writing stops at the first failure, and the new matrix is always written last.
    for (int k = 0; written && k < count; ++k) written = amatPutMatrixPlain(&handle, carried[k]) == 0;
    if (written) written = amatPutMatrixPlain(&handle, matrix) == 0;
    // amatPutFinish ends a complete file; amatPutClose only closes after a failed write.
    if (written) {
        written = amatPutFinish(&handle) == 0;
    } else {
        amatPutClose(&handle);
    }
    // fileName is replaced only after a complete write. On any failure the temporary file is
    // removed, and the old file stays as it was.
    if (written && rename(temporary, fileName) != 0) {
        amatSetMessage(kReplaceFailed, fileName, strerror(errno));
        written = false;
    }
    if (!written) unlink(temporary);
    free(temporary);
    return written;
}

}  // namespace

int RealWriteMatrix(const char* fileName, const char* matrixName, RealArray mat, int append) {
    // RuntimeAssert raises for anything but 2 dimensions. The check that follows returns 0 when it
    // comes back, and for null names.
    RuntimeAssert(mat.ndims == 2, kMatricesOnlyCondition, kMatricesOnlyMessage);
    if (mat.ndims != 2 || fileName == nullptr || matrixName == nullptr) return 0;
    // Restoring the mark at the end frees the column-major copy made on the array stack; the write
    // must finish before that.
    const ArrayMark mark = GetMark();
    RealArray columns = array_family::swapMajorOrder(mat);
    amatrix matrix{};
    amatDefineMatrix(matrixName, mat.dims[0], mat.dims[1], doubleMatrix, columns.data, &matrix);
    int result;
    if (append == 0) {
        // Without append the file is rewritten holding only this matrix; a zero return from
        // amatPutSingle gives 1.
        result = amatPutSingle(fileName, kBinaryFormat, matrix) == 0 ? 1 : 0;
    } else {
        amatrix carried[kCarriedMatrices];
        int count = 0;
        // The replacement is written only when every other matrix could be kept. The carried
        // matrices are freed on both outcomes.
        result = carryOver(fileName, matrixName, carried, &count) &&
                         writeReplacement(fileName, carried, count, matrix)
                     ? 1
                     : 0;
        for (int k = 0; k < count; ++k) amatFreeMatrix(&carried[k]);
    }
    RestoreMark(mark);
    return result;
}

namespace {

// One entry of WriteMatrices; 0 written, else the failed check (1 dimensions, 2 String
// columns, 3 write or element type).
int writeEntry(amatPutHandle* handle, const char* name, int type, int ndims, va_list* values) {
    // The dimension count is checked before the element type, so an entry bad in both reports 1.
    if (ndims < 0 || ndims > 2) return 1;
    if (type != kInteger && type != kReal && type != kString) return 3;
    amatrix m{};
    if (ndims == 0) {
        if (type == kInteger) {
            // An int argument is read as int, since variadic arguments are promoted.
            int32_t value = va_arg(*values, int);
            amatDefineMatrix(name, 1, 1, integerMatrix, &value, &m);
            return amatPutMatrixPlain(handle, m) == 0 ? 0 : 3;
        }
        if (type == kReal) {
            double value = va_arg(*values, double);
            amatDefineMatrix(name, 1, 1, doubleMatrix, &value, &m);
            return amatPutMatrixPlain(handle, m) == 0 ? 0 : 3;
        }
        const char* text = va_arg(*values, const char*);
        const char* rows[1] = {text != nullptr ? text : ""};
        // A String scalar is one row with column count 0, and is written padded with NUL
        // characters.
        amatDefineMatrix(name, 1, 0, charMatrix, rows, &m);
        return amatPutMatrixPadded(handle, m, '\0') == 0 ? 0 : 3;
    }
    // From one dimension on, the value is a pointer to the array record, brought to matrix form
    // and transposed to column-major on a marked stack.
    void* record = va_arg(*values, void*);
    const ArrayMark mark = GetMark();
    int result = 0;
    if (type == kInteger) {
        IntegerArray a = array_family::matrix(*static_cast<IntegerArray*>(record));
        IntegerArray columns = array_family::swapMajorOrder(a);
        amatDefineMatrix(name, a.dims[0], a.dims[1], integerMatrix, columns.data, &m);
        result = amatPutMatrixPlain(handle, m) == 0 ? 0 : 3;
    } else if (type == kReal) {
        RealArray a = array_family::matrix(*static_cast<RealArray*>(record));
        RealArray columns = array_family::swapMajorOrder(a);
        amatDefineMatrix(name, a.dims[0], a.dims[1], doubleMatrix, columns.data, &m);
        result = amatPutMatrixPlain(handle, m) == 0 ? 0 : 3;
    } else {
        StringArray a = array_family::matrix(*static_cast<StringArray*>(record));
        // Only one-column String arrays are written; anything wider fails with 2 and no write.
        if (a.dims[1] != 1) {
            result = 2;
        } else {
            amatDefineMatrix(name, a.dims[0], 0, charMatrix, a.data, &m);
            result = amatPutMatrixPlain(handle, m) == 0 ? 0 : 3;
        }
    }
    RestoreMark(mark);
    return result;
}

}  // namespace

void WriteMatrices(const char* fileName, int n, ...) {
    amatPutHandle handle;
    if (amatPutOpen(fileName, kBinaryFormat, kBinNormal, "", "", "", &handle) != 0) {
        RuntimeAssert(0, "false", kOpenOutputMessage);
        return;
    }
    va_list values;
    va_start(values, n);
    int failure = 0;
    // The loop stops at the first failed entry, and the later arguments are never read.
    for (int k = 0; k < n && failure == 0; ++k) {
        const char* name = va_arg(values, const char*);
        const int type = va_arg(values, int);
        const int ndims = va_arg(values, int);
        failure = writeEntry(&handle, name, type, ndims, &values);
    }
    va_end(values);
    // The file is closed before any raise; entries written before a failure stay in it.
    amatPutClose(&handle);
    if (failure == 1) RuntimeAssert(0, kWriteDimsCondition, kWriteDimsMessage);
    if (failure == 2) RuntimeAssert(0, kStringColumnsCondition, kStringColumnsMessage);
    if (failure == 3) RuntimeAssert(0, "ret==0", kWriteMessage);
}

// ---------------------------------------------------------------------------------------------
// Array views
// ---------------------------------------------------------------------------------------------

namespace {
template <typename Array>
Array block(int a, int b, Array x) {
    // The view drops the first a sizes and shares x's size array. For x 4 x 3 x 2 with a = 1 and b
    // = 2, the view is 3 x 2, p = 6, and its data starts at element 12.
    Array view{x.ndims - a, x.dims + a, nullptr};
    const int64_t p = NrElementsOfDims(view.ndims, view.dims);
    view.data = x.data + static_cast<int64_t>(b) * p;
    return view;
}
}  // namespace

RealArray RealArrayBlock(int a, int b, RealArray x) { return block(a, b, x); }
IntegerArray IntegerArrayBlock(int a, int b, IntegerArray x) { return block(a, b, x); }
StringArray StringArrayBlock(int a, int b, StringArray x) { return block(a, b, x); }
