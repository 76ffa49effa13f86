// Trajectory files: a set of named signals sampled over a common abscissa, written as a
// matrix file of class "Atrajectory", version "1.1": the signal names, their descriptions,
// the table "dataInfo" that says where each signal's values are stored, and the data matrices
// "data_1" to "data_n", one of which may grow row by row while a simulation runs.
//
// Failures return 1 with the text in amatMessageBuffer.
#pragma once

#include <stdint.h>

#include "amat.h"

struct atrajObject {
    char* description;  // third row of "Aclass" (NULL writes a blank); freed by atrajFree
    int32_t nData;
    amatrix name;               // "name": one row per signal
    amatrix descriptionMatrix;  // "description": one row per signal
    amatrix dataInfo;           // "dataInfo": 4 integers per signal
    amatrix* data;              // "data_1" ... "data_<nData>"
};

// Element types of the data matrices by precision index.
inline constexpr int32_t kTrajectoryPrecisions[4] = {realMatrix, doubleMatrix, realRowMatrix, doubleRowMatrix};

// Clears the record, names its fixed descriptors and creates nData data descriptors.
int atrajInit(atrajObject* traj, int32_t nData, int32_t precision);
// Creates the data descriptors of a record that has none.
int atrajResize(atrajObject* traj, int32_t nDataNew, int32_t precision);
// Frees everything the record holds (names, data, the description) with the C library.
void atrajFree(atrajObject* traj);
// Writes "Aclass", "name", "description", "dataInfo" and the data matrices before data matrix
// k (0-based), then starts k row by row; k negative or >= nData writes every data matrix whole
// and closes the file. format: 0 text, 1 binary.
int atrajPutOpen(const char* fileName, atrajObject* traj, int32_t k, int32_t format, amatPutHandle* handle);
// Appends one row (the row-wise data matrix's ncol floats).
int atrajPutRow(amatPutHandle* handle, const float* row);
// Finishes data matrix k, writes the data matrices after it and closes the file; the data
// storage of data matrices 0 to k is freed (their names stay).
int atrajPutClose(amatPutHandle* handle, atrajObject* traj, int32_t k);
