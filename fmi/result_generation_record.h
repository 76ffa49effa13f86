// The record of an instance's internal result generation: the state of the result writer
// (a trajectory file of class "Atrajectory" written row by row) and the ring buffer of sample
// points that a host may still roll back.
#pragma once

#include <stdint.h>

#include "amat.h"
#include "atraj.h"

struct ModelInstance;

inline constexpr int32_t kResultSlots = 384;
inline constexpr int32_t kResultBlock = 64;
inline constexpr int kResultFileNameSize = 256;
inline constexpr int kResultFailureSize = 600;

// One buffered sample point: the time and copies of the instance's value arrays.
struct ResultSample {
    double time;
    double* p;
    double* x;
    double* xd;
    double* y;
    double* u;
    double* w;
};

// Value sources of the point being written, in the order p, x, xd, y, u, w.
inline constexpr int kResultSources = 6;

// The result writer. Its matrices and tables come from the C library (the trajectory layer
// frees them); its file name and the declare-step copies come from the host.
struct ResultWriterState {
    atrajObject trajectory;
    amatPutHandle handle;
    char* fileName;
    int32_t declaredCounts[2];  // variables declared to "data_1" and "data_2"
    int32_t totalVariables;     // declared counts + 1 (the time column)
    int32_t declaredVariables;
    float* firstPoint;  // "data_1": 2 x (declaredCounts[0] + 1)
    float* rowBuffer;   // "data_2": 1 x (declaredCounts[1] + 1)
    float* currentRow;
    unsigned char* marks[4];                  // per variable of w, x, xd and p
    int32_t* columnTables[kResultSources];    // per variable of p, x, xd, y, u and w
    const double* sources[kResultSources];
    double* declareX;  // copies handed to the declare step
    double* declareP;
    int32_t rowCounter;
    int32_t fileOpen;
    int32_t matricesDefined;
    char failure[kResultFailureSize];  // text of the last failure
};

struct ResultGeneration {
    ResultWriterState writer;
    double lastStoredTime;    // newest buffered sample
    double lastWrittenTime;   // newest sample on file
    double lastReportedTime;  // lastWrittenTime when a duplicate was last reported
    ResultSample** slots;     // kResultSlots records
    int32_t allocatedSlots;   // slots whose value arrays exist
    int32_t ringStart;        // oldest buffered sample
    int32_t ringNext;         // next free slot
    int32_t bufferedCount;
    int32_t bufferFullWarned;
    uint64_t sampleCounter;   // k of the co-simulation sample grid
    int32_t writerFailed;     // the file cannot be written any more
};

// Steps of the result writer's protocol.
enum ResultWriterStep : int {
    kWriterStartDeclaring = 1,
    kWriterDefineMatrices = 2,
    kWriterFirstVariable = 3,
    kWriterCheckCount = 4,
    kWriterStartFirstPoint = 5,
    kWriterEndFirstPoint = 6,
    kWriterStartRow = 7,
    kWriterEndRow = 8,
    kWriterClose = 9,
    kWriterNothing = 10,
    kWriterClear = 11,
};

// One step of the writer; p to w are the value sources of the point (kWriterStartFirstPoint and
// kWriterStartRow). Returns 0, or 1 with the text in writer.failure.
int resultWriter(int type, ModelInstance* instance, ResultGeneration* record, double time, double second,
                 const double* p, const double* x, const double* xd, const double* y, const double* u,
                 const double* w);
// kWriterClear, kWriterStartDeclaring and kWriterDefineMatrices, with the declare step after each
// of the first two.
int resultWriterSetup(ModelInstance* instance, ResultGeneration* record);
// kWriterFirstVariable, kWriterCheckCount, kWriterStartFirstPoint and kWriterEndFirstPoint, with
// the declare step after kWriterFirstVariable and after kWriterStartFirstPoint: the file is open
// afterwards.
int resultWriterFirstPoint(ModelInstance* instance, ResultGeneration* record, double time, double second,
                           const double* p, const double* x, const double* xd, const double* y, const double* u,
                           const double* w);
// The model's declare step with the writer, on copies of x and p.
void callDeclareStep(ModelInstance* instance, ResultGeneration* record, const double* x, const double* p);

// Number of set-ups of result generation in this process so far.
int resultGenerationSetupCount();
// The result file name for an instance name and set-up number c (the file name rules);
// false when it does not fit into size characters.
bool resultFileName(const char* instanceName, int c, bool hasInstanceData, char* name, int size);
