// Matrix files: named matrices in a line-oriented text form (first line "#1") or in the binary
// form of MAT version 4, with the class matrix "Aclass" in front. This header holds the matrix
// descriptor shared by the writer, the reader, the trajectory layer and their users, the two
// file handles, the process-wide message buffer and the operations of both halves.
//
// No function here reports by itself: each returns a code and leaves its text in
// amatMessageBuffer. Nothing here raises a model error, so callers may use these functions
// inside an armed error trap. Storage that descriptors own comes from the C library.
#pragma once

#include <stdint.h>
#include <stdio.h>

// ---------------------------------------------------------------------------------------------
// The matrix descriptor
// ---------------------------------------------------------------------------------------------

enum amatType : int32_t {
    voidMatrix = 0,       // type not set
    integerMatrix = 1,    // signed 32-bit integers, one block in column order
    realMatrix = 2,       // 32-bit floats, one block in column order
    doubleMatrix = 3,     // 64-bit floats, one block in column order
    charMatrix = 4,       // one text per row (an absent row is NULL)
    realRowMatrix = 5,    // 32-bit floats, an array of row pointers
    doubleRowMatrix = 6,  // 64-bit floats, an array of row pointers
};

struct amatrix {
    char* name;
    int32_t nrow;
    int32_t ncol;  // for a charMatrix the width (0 on writing: the longest row)
    int32_t type;  // an amatType
    void* data;
    int32_t rowCapacity;  // row matrices: row pointers the row array holds
    int32_t rowsRead;     // row matrices: rows read so far
};

// Storage orders of binary files.
inline constexpr int32_t kBinNormal = 0;
inline constexpr int32_t kBinTrans = 1;

// File forms.
inline constexpr int32_t kTextFormat = 0;
inline constexpr int32_t kBinaryFormat = 1;

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

inline constexpr int kAmatMessageSize = 1500;
// The text of the last failure of any function of the matrix-file library ("No message."
// until the first). One buffer for the whole process.
extern char amatMessageBuffer[kAmatMessageSize];
// Formats a new text into amatMessageBuffer (C locale, cut to the buffer).
void amatSetMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline constexpr char kAmatNullPointer[] = "Unexpected null-pointer";

// ---------------------------------------------------------------------------------------------
// Descriptor operations
// ---------------------------------------------------------------------------------------------

// Fills the descriptor (rowCapacity and rowsRead 0); a NULL descriptor is ignored. The
// descriptor refers to name and data, it does not copy them.
void amatDefineMatrix(const char* name, int32_t nrow, int32_t ncol, int32_t type, void* data, amatrix* matrix);
// Sets every field to zero; a NULL descriptor is ignored.
void amatClearMatrix(amatrix* matrix);
// Frees the name and the data (by type) with the C library, then clears the descriptor.
void amatFreeMatrix(amatrix* matrix);

// ---------------------------------------------------------------------------------------------
// Writer. Results: 0 success, 1 failure (text in amatMessageBuffer), 4 a NULL pointer.
// ---------------------------------------------------------------------------------------------

struct amatPutHandle {
    char* path;  // NULL when writing to standard output
    FILE* stream;  // NULL when closed
    int32_t format;
    int32_t bstruct;
    int32_t openedByPath;
    int32_t header[5];  // type, mrows, ncols, imagf, namlen of the last record header written
    char* rowName;      // name of the open row-wise matrix; NULL when none
    int64_t rowHeaderPosition;
    int32_t rowKind;    // realMatrix or doubleMatrix
    int32_t rowLength;
    int32_t rowsWritten;  // text form
};

// Opens fileName (NULL or empty: standard output) and writes "#1" (text) and "Aclass" (when
// className is not empty; version and description NULL give a blank).
int amatPutOpen(const char* fileName, int32_t format, int32_t bstruct, const char* className, const char* version,
                const char* description, amatPutHandle* handle);
// Writes one whole matrix; comments go to text files only. rowComments holds nrow texts (an
// entry may be NULL); commentColumn >= 1 puts them behind "# " in that column.
int amatPutMatrix(amatPutHandle* handle, const amatrix* matrix, const char* matrixComment,
                  const char* const* rowComments, int32_t commentColumn, char padChar);
int amatPutMatrixWithComments(amatPutHandle* handle, amatrix matrix, const char* matrixComment,
                              const char* const* rowComments, int32_t commentColumn);
int amatPutMatrixPlain(amatPutHandle* handle, amatrix matrix);
int amatPutMatrixPadded(amatPutHandle* handle, amatrix matrix, char padChar);
// A binary or text file holding only this matrix (no "Aclass"); 0 or 1.
int amatPutSingle(const char* fileName, int32_t format, amatrix matrix);

// Row-wise writing of one realMatrix or doubleMatrix in a "binTrans" file: the row count on
// file is brought up to date after every row.
int amatPutRinit(amatPutHandle* handle, const char* name, int32_t ncol, int32_t type);
// Appends one row of rowLength floats (a double matrix stores them widened to 64 bits).
int amatPutRrow(amatPutHandle* handle, const float* row);
int amatPutRclose(amatPutHandle* handle);

// Closes a file (standard output is only flushed) and frees the handle's copies.
void amatPutClose(amatPutHandle* handle);
// amatPutClose that also tells whether everything written reached the file: 0, or 1 with the
// write-failure text.
int amatPutFinish(amatPutHandle* handle);

// ---------------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------------

struct amatGetHandle {
    char* path;
    FILE* stream;
    int32_t format;
    int32_t transposed;   // the fourth row of "Aclass" is "binTrans"
    amatrix classMatrix;  // rows: class, version, description, storage word
    amatrix current;      // sizes and type of the matrix being read (name not kept)
};

// Opens a matrix file of either form and checks "Aclass" against className ("NoClass": no
// class matrix is read) and version (NULL: not compared). 0 success; 1 the first matrix is
// not a character matrix; 2 not "class"/"Aclass" or another class; 3 another version; 4 a NULL
// argument or an early end of file; 5 other failures. A failed open leaves the handle closed.
int amatGetOpen(const char* fileName, const char* className, const char* version, amatGetHandle* handle);
// Reads the next matrix into the descriptor, which is request and result (see amat_reader.cpp).
// 0 success; 2 the matrix does not fit the request; 3 end of file before a header; 4 any other
// failure. A failure leaves the descriptor as it was.
int amatGetMatrix(amatGetHandle* handle, amatrix* matrix, int32_t defaultPrecision, const int64_t* resumePosition,
                  int32_t trimBlanks);
// amatGetMatrix with no default precision, no resume position and trimBlanks 1.
int amatGetNextMatrix(amatGetHandle* handle, amatrix* matrix);
// Closes the file and frees the handle's storage; a NULL or closed handle is ignored.
void amatGetClose(amatGetHandle* handle);
