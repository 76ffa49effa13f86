// The trajectory layer over the matrix-file writer.
#include "atraj.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "c_locale.h"

namespace {

constexpr char kNegativeArgument[] = "Input argument %.400s=%d of function %.400s must be >= 0.\n";
constexpr char kHasData[] = "traj->nData (=%d) of function %.400s must be zero.\n";
constexpr char kNoStorage[] = "Not possible to allocate enough storage for a trajectory:\n%.400s\n";
constexpr char kBadPrecision[] = "Input argument %.400s=%d of function %.400s must be in the range 0..3.\n";

constexpr char kDataInfoComment[] =
    "\n# Matrix with 4 columns defining the data of the signals:\n#\n# dataInfo(i,1)=    j: name i data is stored "
    "in matrix \"data_j\".\n#                      (1,1)=0, means that name(1) is used as abscissa\n#           "
    "           for ALL data matrices!\n#\n# dataInfo(i,2)=    k: name i data is stored in column abs(k) of "
    "matrix\n#                      data_j with sign(k) used as sign.\n#\n# dataInfo(i,3)=    0: Linear "
    "interpolation of the column data\n#              = 1..4: Piecewise convex hermite spline interpolation\n#  "
    "                    of the column data. Curve is differentiable upto\n#                      order 1..4. The "
    "spline is defined by a polygon.\n#                      It touches the polygon in the middle of every "
    "segment\n#                      and at the beginning and final point. Between such\n#                      "
    "points the spline is convex. The polygon is also the\n#                      convex envelope of the "
    "spline.\n#\n# dataInfo(i,4)=   -1: name i is not defined outside of the defined time range\n#              = "
    "   0: Keep first/last value outside of time range\n#              =    1: Linear interpolation through "
    "first/last two points outside\n#                      of time range.\n#";
// Row comments of "dataInfo" start in this column.
constexpr int32_t kCommentColumn = 4;

// errno is cleared first so that noStorage can tell whether strdup set it; the result is NULL on
// failure.
char* copyOf(const char* text) {
    errno = 0;
    return strdup(text);
}

// Reports errno's text, or ENOMEM's when errno is 0, and always returns 1 so callers can return
// its result directly.
int noStorage() {
    amatSetMessage(kNoStorage, strerror(errno != 0 ? errno : ENOMEM));
    return 1;
}

// Frees the data storage of a data descriptor and clears its sizes and type; its name stays.
void releaseData(amatrix* matrix) {
    // The name is detached while amatFreeMatrix runs, since atrajFree relies on that call freeing
    // names; afterwards the name is put back.
    char* name = matrix->name;
    matrix->name = nullptr;
    amatFreeMatrix(matrix);
    matrix->name = name;
}

}  // namespace

// Clears the record and sets up its fixed descriptors and nData data descriptors.
int atrajInit(atrajObject* traj, int32_t nData, int32_t precision) {
    // A NULL record is accepted silently with 0, unlike atrajResize, which reports it. The fields
    // are cleared before nData is checked, so even a refused call leaves a record that atrajFree
    // can handle.
    if (traj == nullptr) return 0;
    traj->description = nullptr;
    traj->nData = 0;
    traj->data = nullptr;
    amatClearMatrix(&traj->name);
    amatClearMatrix(&traj->descriptionMatrix);
    amatClearMatrix(&traj->dataInfo);
    if (nData < 0) {
        amatSetMessage(kNegativeArgument, "nData", nData, "atrajInit");
        return 1;
    }
    // Each name is copied only when the one before it succeeded, so checking the last one covers
    // all three. atrajFree then frees whichever copies were made.
    traj->name.name = copyOf("name");
    traj->descriptionMatrix.name = traj->name.name != nullptr ? copyOf("description") : nullptr;
    traj->dataInfo.name = traj->descriptionMatrix.name != nullptr ? copyOf("dataInfo") : nullptr;
    if (traj->dataInfo.name == nullptr) {
        noStorage();
        atrajFree(traj);
        return 1;
    }
    traj->name.type = charMatrix;
    traj->descriptionMatrix.type = charMatrix;
    traj->dataInfo.type = integerMatrix;
    traj->dataInfo.ncol = 4;
    // With nData 0 this returns 0 at once, so precision is left unchecked. Otherwise it relies on
    // traj->nData being 0, which the clearing above guarantees.
    if (atrajResize(traj, nData, precision) != 0) {
        atrajFree(traj);
        return 1;
    }
    return 0;
}

// Creates the data descriptors "data_1" to "data_<nDataNew>".
int atrajResize(atrajObject* traj, int32_t nDataNew, int32_t precision) {
    if (traj == nullptr) {
        amatSetMessage("%s", kAmatNullPointer);
        return 1;
    }
    // Zero is accepted before any other check, even for a record that already has data descriptors
    // or an out-of-range precision.
    if (nDataNew == 0) return 0;
    if (nDataNew < 0) {
        amatSetMessage(kNegativeArgument, "nDataNew", nDataNew, "atrajResize");
        return 1;
    }
    // Descriptors are created only for a record that has none; an existing set is never grown or
    // replaced.
    if (traj->nData != 0) {
        amatSetMessage(kHasData, traj->nData, "atrajResize");
        return 1;
    }
    // precision indexes the four entries of kTrajectoryPrecisions, giving the element type of
    // every data matrix.
    if (precision < 0 || precision > 3) {
        amatSetMessage(kBadPrecision, "precision", precision, "atrajResize");
        return 1;
    }
    // errno is cleared so that noStorage reports calloc's own failure rather than a leftover code.
    errno = 0;
    auto* data = static_cast<amatrix*>(calloc(static_cast<size_t>(nDataNew), sizeof(amatrix)));
    if (data == nullptr) return noStorage();
    for (int32_t k = 0; k < nDataNew; ++k) {
        amatClearMatrix(&data[k]);
        data[k].type = kTrajectoryPrecisions[precision];
        char name[32];
        // 32 bytes hold "data_" followed by any int32 value and the terminator.
        SnprintfC(name, sizeof(name), "data_%d", k + 1);
        data[k].name = copyOf(name);
        // On failure the names made so far and the array are freed, and the record keeps nData 0.
        // errno is saved across free so the message names the strdup failure.
        if (data[k].name == nullptr) {
            const int error = errno;
            for (int32_t i = 0; i < k; ++i) free(data[i].name);
            free(data);
            errno = error;
            return noStorage();
        }
    }
    // The record is updated only after every descriptor has its name.
    traj->data = data;
    traj->nData = nDataNew;
    return 0;
}

// Frees everything the record holds.
void atrajFree(atrajObject* traj) {
    if (traj == nullptr) return;
    free(traj->description);
    traj->description = nullptr;
    amatFreeMatrix(&traj->name);
    amatFreeMatrix(&traj->descriptionMatrix);
    amatFreeMatrix(&traj->dataInfo);
    for (int32_t k = 0; k < traj->nData && traj->data != nullptr; ++k) amatFreeMatrix(&traj->data[k]);
    free(traj->data);
    traj->data = nullptr;
    traj->nData = 0;
}

// Opens a trajectory file and writes everything up to the row-wise data matrix k.
int atrajPutOpen(const char* fileName, atrajObject* traj, int32_t k, int32_t format, amatPutHandle* handle) {
    if (traj == nullptr || handle == nullptr) {
        amatSetMessage("%s", kAmatNullPointer);
        return 1;
    }
    // Example with nData 3: k 1 writes data_1 whole and then starts data_2 row by row, leaving
    // data_3 for atrajPutClose; k -1 writes all three whole. Any k >= 0 still opens in kBinTrans
    // mode.
    const bool rowWise = k >= 0 && k < traj->nData;
    if (amatPutOpen(fileName, format, k >= 0 ? kBinTrans : kBinNormal, "Atrajectory", "1.1", traj->description,
                    handle) != 0) {
        return 1;
    }
    // The signal names comment the rows of "dataInfo" when there is one name per row.
    const char* const* rowComments = nullptr;
    // The name matrix's data is read as an array of strings and used only when it has at least one
    // row for every row of dataInfo.
    if (traj->name.data != nullptr && traj->name.nrow >= traj->dataInfo.nrow) {
        rowComments = static_cast<const char* const*>(traj->name.data);
    }
    // The && chain stops at the first matrix that fails to write.
    bool written = amatPutMatrixPlain(handle, traj->name) == 0 &&
                   amatPutMatrixPlain(handle, traj->descriptionMatrix) == 0 &&
                   amatPutMatrixWithComments(handle, traj->dataInfo, kDataInfoComment, rowComments, kCommentColumn) == 0;
    const int32_t whole = rowWise ? k : traj->nData;
    for (int32_t i = 0; written && i < whole; ++i) written = amatPutMatrixPlain(handle, traj->data[i]) == 0;
    if (written && rowWise) written = amatPutRinit(handle, traj->data[k].name, traj->data[k].ncol, traj->data[k].type) == 0;
    // On any failure the handle is closed before 1 is returned.
    if (!written) {
        amatPutClose(handle);
        return 1;
    }
    // The whole-matrix case finishes the file here, so a later atrajPutClose with the same k
    // returns 0.
    if (!rowWise) return amatPutFinish(handle);
    return 0;
}

int atrajPutRow(amatPutHandle* handle, const float* row) { return amatPutRrow(handle, row); }

// Finishes the row-wise data matrix k, writes the data matrices after it and closes the file.
int atrajPutClose(amatPutHandle* handle, atrajObject* traj, int32_t k) {
    // Even with a NULL record the handle is closed, so the file is not left open.
    if (traj == nullptr) {
        amatSetMessage("%s", kAmatNullPointer);
        amatPutClose(handle);
        return 1;
    }
    // With no row-wise data matrix, atrajPutOpen wrote and closed the file.
    if (k < 0 || k >= traj->nData) return 0;
    // The data matrices 0 to k are released even when writing fails; the ones after k keep their
    // storage.
    bool written = amatPutRclose(handle) == 0;
    for (int32_t i = k + 1; written && i < traj->nData; ++i) written = amatPutMatrixPlain(handle, traj->data[i]) == 0;
    for (int32_t i = 0; i <= k; ++i) releaseData(&traj->data[i]);
    if (!written) {
        amatPutClose(handle);
        return 1;
    }
    return amatPutFinish(handle);
}
