// The matrix descriptor operations and the message buffer of the matrix-file library.
#include <stdarg.h>
#include <stdlib.h>

#include "amat.h"
#include "c_locale.h"

char amatMessageBuffer[kAmatMessageSize] = "No message.";

// Formats a new text into the process-wide message buffer.
void amatSetMessage(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    VsnprintfC(amatMessageBuffer, sizeof(amatMessageBuffer), format, arguments);
    va_end(arguments);
}

// Fills a descriptor that refers to the caller's name and data.
void amatDefineMatrix(const char* name, int32_t nrow, int32_t ncol, int32_t type, void* data, amatrix* matrix) {
    if (matrix == nullptr) return;
    matrix->name = const_cast<char*>(name);
    matrix->nrow = nrow;
    matrix->ncol = ncol;
    matrix->type = type;
    matrix->data = data;
    matrix->rowCapacity = 0;
    matrix->rowsRead = 0;
}

// Sets every field to zero.
void amatClearMatrix(amatrix* matrix) {
    if (matrix == nullptr) return;
    *matrix = amatrix{nullptr, 0, 0, voidMatrix, nullptr, 0, 0};
}

// Frees what a descriptor holds: the name, then the rows and row array or the data block.
void amatFreeMatrix(amatrix* matrix) {
    if (matrix == nullptr) return;
    free(matrix->name);
    if (matrix->data != nullptr) {
        switch (matrix->type) {
            case charMatrix:
            case realRowMatrix:
            case doubleRowMatrix: {
                void** rows = static_cast<void**>(matrix->data);
                for (int32_t i = 0; i < matrix->nrow; ++i) free(rows[i]);
                break;
            }
            default:
                break;
        }
        free(matrix->data);
    }
    amatClearMatrix(matrix);
}
