// The result writer of internal result generation: a small protocol of steps (ResultWriterStep)
// that declares the result columns (through the model's declare step), opens the trajectory file
// with its first point and appends one row per sample. A failure never ends the process: the
// step returns 1 with its text, and the caller switches result generation off.
#include <stdlib.h>
#include <string.h>

#include "c_locale.h"
#include "host_memory.h"
#include "model_instance.h"
#include "result_generation_record.h"
#include "template.h"

namespace {

// Failure texts that failWith copies into writer.failure; kOpenFailed is a format that
// endFirstPoint fills with the file name, and kDefaultFileName is the name that startDeclaring
// installs before the declare step runs.
constexpr char kOutOfMemory[] = "Out of memory";
constexpr char kNoPath[] = "Result file path is NULL";
constexpr char kOpenFailed[] = "Failed to open result %s";
constexpr char kInternalError[] = "Internal error";
constexpr char kDefaultFileName[] = "kvres.mat";

// The data matrices hold single-precision values; "data_2" grows row by row.
constexpr int32_t kRowWisePrecision = 0;
// Passed to both atrajPutOpen and atrajPutClose, so the file is opened and finished in the same
// matrix layout.
constexpr int32_t kRowWiseMatrix = 1;
// rowCounter wraps once it passes this bound: after ten rows it holds 10, and the eleventh endRow
// turns 11 into 0, so it always stays within 0 to 10.
constexpr int32_t kMaxRowCounter = 10;

// Copies the text into writer.failure, truncated to fit, and returns 1 so that a step can end with
// `return failWith(...)`.
int failWith(ResultWriterState* w, const char* text) {
    SnprintfC(w->failure, sizeof(w->failure), "%s", text);
    return 1;
}

// Returns a copy that includes the terminator, allocated through the host and later freed with
// hostRelease, or null when the allocation fails.
char* hostCopy(ModelInstance* instance, const char* text) {
    const size_t length = strlen(text);
    auto* copy = hostAllocate<char>(instance, length + 1);
    if (copy != nullptr) memcpy(copy, text, length + 1);
    return copy;
}

// Asks for at least one element, so a model with zero variables of a kind still gets a non-null
// block and a null result always means out of memory.
size_t roomFor(size_t n) { return n > 0 ? n : 1; }

// Stores pointers, not copies, in the order p, x, xd, y, u, w, so the caller's arrays must stay
// valid while the point is being filled.
void recordSources(ResultWriterState* w, const double* p, const double* x, const double* xd, const double* y,
                   const double* u, const double* v) {
    const double* sources[kResultSources] = {p, x, xd, y, u, v};
    for (int k = 0; k < kResultSources; ++k) w->sources[k] = sources[k];
}

// kWriterClear: a cleared state and the per-variable marks.
int clearWriter(ModelInstance* instance, ResultWriterState* w) {
    *w = ResultWriterState{};
    // The counts follow the order of marks (w, x, xd, p); xd has one mark per state, like x. If an
    // allocation fails, the blocks made before it stay in w, and closeWriter frees them.
    const size_t counts[4] = {instance->nw, instance->nx, instance->nx, instance->np};
    for (int k = 0; k < 4; ++k) {
        w->marks[k] = static_cast<unsigned char*>(calloc(roomFor(counts[k]), 1));
        if (w->marks[k] == nullptr) return failWith(w, kOutOfMemory);
    }
    // These come from the host allocator, unlike the marks, and closeWriter releases them with
    // hostRelease.
    w->declareX = hostAllocate<double>(instance, roomFor(instance->nx));
    w->declareP = hostAllocate<double>(instance, roomFor(instance->np));
    if (w->declareX == nullptr || w->declareP == nullptr) return failWith(w, kOutOfMemory);
    return 0;
}

// kWriterStartDeclaring: the default file name, no declared variables, the column tables.
int startDeclaring(ModelInstance* instance, ResultWriterState* w) {
    // Any earlier name is released before the default is installed, so repeating this step does
    // not keep two names.
    hostRelease(instance, w->fileName);
    w->fileName = hostCopy(instance, kDefaultFileName);
    if (w->fileName == nullptr) return failWith(w, kOutOfMemory);
    // defineMatrices sizes the matrices from these counts as they stand after the declare step
    // that resultWriterSetup runs between the two steps.
    w->declaredCounts[0] = 0;
    w->declaredCounts[1] = 0;
    const size_t counts[kResultSources] = {instance->np, instance->nx, instance->nx,
                                           instance->ny, instance->nu, instance->nw};
    for (int k = 0; k < kResultSources; ++k) {
        w->columnTables[k] = static_cast<int32_t*>(calloc(roomFor(counts[k]), sizeof(int32_t)));
        if (w->columnTables[k] == nullptr) return failWith(w, kOutOfMemory);
    }
    return 0;
}

// kWriterDefineMatrices: the trajectory with its matrices "name", "description", "dataInfo",
// "data_1" and "data_2" (the row buffer).
int defineMatrices(ResultWriterState* w) {
    atrajObject* t = &w->trajectory;
    // matricesDefined is set right after a successful atrajInit, so closeWriter calls atrajFree
    // even when a later allocation in this step fails.
    if (atrajInit(t, 2, kRowWisePrecision) != 0) return failWith(w, kOutOfMemory);
    w->matricesDefined = 1;
    const int32_t n1 = w->declaredCounts[0];
    const int32_t n2 = w->declaredCounts[1];
    // One extra column holds the time. For example, with n1 = 3 and n2 = 5 there are 9 variables,
    // dataInfo gets 36 ints, firstPoint gets 2 x 4 floats and rowBuffer gets 1 x 6 floats.
    w->totalVariables = n1 + n2 + 1;
    const size_t total = static_cast<size_t>(w->totalVariables);
    void* names = calloc(total, sizeof(char*));
    void* descriptions = calloc(total, sizeof(char*));
    void* info = calloc(total * 4, sizeof(int32_t));
    w->firstPoint = static_cast<float*>(calloc(2 * static_cast<size_t>(n1 + 1), sizeof(float)));
    w->rowBuffer = static_cast<float*>(calloc(static_cast<size_t>(n2 + 1), sizeof(float)));
    // The descriptors own their storage from here on (atrajFree releases it).
    amatDefineMatrix(t->name.name, w->totalVariables, 0, charMatrix, names, &t->name);
    amatDefineMatrix(t->descriptionMatrix.name, w->totalVariables, 0, charMatrix, descriptions,
                     &t->descriptionMatrix);
    amatDefineMatrix(t->dataInfo.name, w->totalVariables, 4, integerMatrix, info, &t->dataInfo);
    amatDefineMatrix(t->data[0].name, 2, n1 + 1, realMatrix, w->firstPoint, &t->data[0]);
    amatDefineMatrix(t->data[1].name, 1, n2 + 1, realMatrix, w->rowBuffer, &t->data[1]);
    if (names == nullptr || descriptions == nullptr || info == nullptr || w->firstPoint == nullptr ||
        w->rowBuffer == nullptr) {
        return failWith(w, kOutOfMemory);
    }
    return 0;
}

// kWriterFirstVariable: the time column.
int firstVariable(ResultWriterState* w) {
    atrajObject* t = &w->trajectory;
    char** names = static_cast<char**>(t->name.data);
    char** descriptions = static_cast<char**>(t->descriptionMatrix.data);
    // Variable 0 is the time column. Its names are heap copies placed in the descriptor-owned
    // tables.
    names[0] = strdup("Time");
    descriptions[0] = strdup("Time in seconds");
    if (names[0] == nullptr || descriptions[0] == nullptr) return failWith(w, kOutOfMemory);
    int32_t* info = static_cast<int32_t*>(t->dataInfo.data);
    const int32_t row[4] = {0, 1, 0, -1};
    // dataInfo is laid out column by column, so entry k of variable 0 is at k * totalVariables.
    // With 9 variables, the row {0, 1, 0, -1} lands at indices 0, 9, 18 and 27.
    for (int k = 0; k < 4; ++k) info[k * w->totalVariables] = row[k];
    // Counts the time column. kWriterCheckCount then requires the declare step to have raised this
    // to totalVariables.
    w->declaredVariables = 1;
    return 0;
}

// kWriterEndFirstPoint: the second value, then the file with "data_1" whole and "data_2" open
// for rows.
int endFirstPoint(ResultWriterState* w, double second) {
    // currentRow is firstPoint here: index 0 already holds the time from kWriterStartFirstPoint,
    // and this adds the second value. Only resultWriterFirstPoint reaches this, and only after
    // that step has succeeded.
    w->currentRow[1] = static_cast<float>(second);
    if (w->fileName == nullptr) return failWith(w, kNoPath);
    if (atrajPutOpen(w->fileName, &w->trajectory, kRowWiseMatrix, kBinaryFormat, &w->handle) != 0) {
        // When opening fails, fileOpen stays 0, so later rows fail with kInternalError and
        // closeWriter skips atrajPutClose.
        SnprintfC(w->failure, sizeof(w->failure), kOpenFailed, w->fileName);
        return 1;
    }
    w->fileOpen = 1;
    w->rowCounter = 0;
    return 0;
}

// kWriterEndRow: the row buffer appended to the file.
int endRow(ResultWriterState* w) {
    // The counter advances even for a row that then fails.
    if (++w->rowCounter > kMaxRowCounter) w->rowCounter = 0;
    if (w->fileOpen == 0) return failWith(w, kInternalError);
    // The library leaves its own text in amatMessageBuffer, and that text becomes the failure.
    if (atrajPutRow(&w->handle, w->rowBuffer) != 0) return failWith(w, amatMessageBuffer);
    return 0;
}

// kWriterClose: the file finished and closed, everything released.
int closeWriter(ModelInstance* instance, ResultWriterState* w) {
    int result = 0;
    if (w->fileOpen != 0) {
        // A failed close is recorded, but the release below still runs in full.
        if (atrajPutClose(&w->handle, &w->trajectory, kRowWiseMatrix) != 0) result = failWith(w, amatMessageBuffer);
        w->fileOpen = 0;
    }
    amatPutClose(&w->handle);
    if (w->matricesDefined != 0) atrajFree(&w->trajectory);
    for (unsigned char*& marks : w->marks) free(marks);
    for (int32_t*& table : w->columnTables) free(table);
    hostRelease(instance, w->declareX);
    hostRelease(instance, w->declareP);
    hostRelease(instance, w->fileName);
    char failure[kResultFailureSize];
    // The failure text survives the reset, so a caller can still report why closing failed.
    memcpy(failure, w->failure, sizeof(failure));
    *w = ResultWriterState{};
    memcpy(w->failure, failure, sizeof(failure));
    return result;
}

}  // namespace

// One step of the result writer.
int resultWriter(int type, ModelInstance* instance, ResultGeneration* record, double time, double second,
                 const double* p, const double* x, const double* xd, const double* y, const double* u,
                 const double* w) {
    ResultWriterState* state = &record->writer;
    // Types that are not handled, kWriterNothing among them, do nothing and report success.
    switch (type) {
        case kWriterClear:
            return clearWriter(instance, state);
        case kWriterStartDeclaring:
            return startDeclaring(instance, state);
        case kWriterDefineMatrices:
            return defineMatrices(state);
        case kWriterFirstVariable:
            return firstVariable(state);
        case kWriterCheckCount:
            // Fails unless the declare step has declared exactly totalVariables columns, time
            // included.
            return state->declaredVariables == state->totalVariables ? 0 : failWith(state, kInternalError);
        case kWriterStartFirstPoint:
        case kWriterStartRow:
            // Both steps share this code and differ only in the target buffer. The null check
            // catches a call made before kWriterDefineMatrices or after its allocation failed.
            state->currentRow = type == kWriterStartFirstPoint ? state->firstPoint : state->rowBuffer;
            if (state->currentRow == nullptr) return failWith(state, kInternalError);
            // Stored as a float, so the time loses precision in the file.
            state->currentRow[0] = static_cast<float>(time);
            recordSources(state, p, x, xd, y, u, w);
            return 0;
        case kWriterEndFirstPoint:
            return endFirstPoint(state, second);
        case kWriterEndRow:
            return endRow(state);
        case kWriterClose:
            return closeWriter(instance, state);
        default:
            return 0;
    }
}

// The declare step of the model with the writer. It gets copies, so that a model whose
// start-value routine ignores the writer cannot change the instance or a buffered sample.
void callDeclareStep(ModelInstance* instance, ResultGeneration* record, const double* x, const double* p) {
    ResultWriterState* w = &record->writer;
    // Returns without calling the model when the clear step could not allocate the copies.
    if (w->declareX == nullptr || w->declareP == nullptr) return;
    // A null source leaves the previous copy in place. The error flag of the declare step is not
    // checked.
    if (x != nullptr && instance->nx > 0) memcpy(w->declareX, x, instance->nx * sizeof(double));
    if (p != nullptr && instance->np > 0) memcpy(w->declareP, p, instance->np * sizeof(double));
    int QiErr = 0;
    declareWithWriter(w->declareX, w->declareP, nullptr, nullptr, &QiErr, 0, record);
}

int resultWriterSetup(ModelInstance* instance, ResultGeneration* record) {
    // Clear, declare, start declaring, declare, define. The second declare step runs after
    // startDeclaring has reset the counts, and defineMatrices sizes everything from them.
    if (resultWriter(kWriterClear, instance, record, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
        return 1;
    }
    callDeclareStep(instance, record, instance->x, instance->p);
    if (resultWriter(kWriterStartDeclaring, instance, record, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr) != 0) {
        return 1;
    }
    callDeclareStep(instance, record, instance->x, instance->p);
    return resultWriter(kWriterDefineMatrices, instance, record, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
}

int resultWriterFirstPoint(ModelInstance* instance, ResultGeneration* record, double time, double second,
                           const double* p, const double* x, const double* xd, const double* y, const double* u,
                           const double* w) {
    // Stops at the first step that fails, so the file is open only when kWriterEndFirstPoint
    // itself succeeds.
    if (resultWriter(kWriterFirstVariable, instance, record, time, second, p, x, xd, y, u, w) != 0) return 1;
    callDeclareStep(instance, record, x, p);
    if (resultWriter(kWriterCheckCount, instance, record, time, second, p, x, xd, y, u, w) != 0) return 1;
    if (resultWriter(kWriterStartFirstPoint, instance, record, time, second, p, x, xd, y, u, w) != 0) return 1;
    callDeclareStep(instance, record, x, p);
    return resultWriter(kWriterEndFirstPoint, instance, record, time, second, p, x, xd, y, u, w);
}
