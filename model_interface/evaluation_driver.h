// The model entry and its evaluation driver: binds the instance to the thread, arms the error
// trap and runs the model's equations through the event, restart and homotopy iteration.
#pragma once

#include "instance_data.h"

// Demand levels of a model call.
enum Demand : int {
    kDemandInitialization = 0,
    kDemandOutputs = 1,
    kDemandDerivatives = 2,
    kDemandEventFirstPass = 3,
    kDemandIndicators = 4,
    kDemandEventIteration = 5,
    kDemandTerminal = 7,
};

// QiErr codes the driver produces besides the model's own.
inline constexpr int kQiErrTerminate = -999;
inline constexpr int kQiErrStop = -998;
inline constexpr int kQiErrHomotopyStart = -997;
inline constexpr int kQiErrHomotopyStep = -996;
inline constexpr int kQiErrConverged = -995;
inline constexpr int kQiErrConvergedWithCrossing = -994;

// Codes -995 to -990 report a converged event iteration and count as success.
inline bool informationalQiErr(int code) { return code >= -995 && code <= -990; }

int kvblock_inst(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP, int* IP,
                 int* LP, double* F, double* Y, double* W, double* Z, double* realInfo, int* intInfo,
                 char** stringValues, InstanceData* record, int* QiErr, int extra);

int kvblock_(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP, int* IP, int* LP,
             double* F, double* Y, double* W, double* Z, double* realInfo, int* intInfo, char** stringValues,
             int* QiErr);

struct ModelArguments;
// Runs the model's rebuildExternalObjects with the record bound and the error trap armed;
// returns 0, or 1 when a runtime error was raised.
int rebuildModelObjects(const ModelArguments& arguments);
