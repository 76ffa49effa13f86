// What every model supplies to the template and the evaluation driver. Each model folder
// holds a model_config.h with its constants and defines these functions.
#pragma once

#include "instance_data.h"

struct ResultGeneration;

// The arguments of one model call, as the body functions of generated code pass them on.
struct ModelArguments {
    int* demand;
    int* levelDone;
    double* time;
    double* X;
    double* XD;
    double* U;
    double* DP;
    int* IP;
    int* LP;
    double* F;
    double* Y;
    double* W;
    double* Z;
    double* realInfo;
    int* intInfo;
    char** stringValues;
    InstanceData* R;
    int* QiErr;
};

// Equation function: run once per pass of the driver's event, restart and homotopy iteration.
void modelEquations(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP,
                    int* IP, int* LP, double* F, double* Y, double* W, double* Z, double* realInfo, int* intInfo,
                    char** stringValues, InstanceData* record, int* QiErr, int unused);

// Saves (flag 1) or restores/saves (flag 0) the start guesses of the initial nonlinear systems.
void saveRestoreGuesses(double* time, double* X, double* XD, double* U, double* DP, int* IP, int* LP, double* F,
                        double* Y, double* W, double* Z, double* realInfo, int* intInfo, char** stringValues,
                        InstanceData* record, int flag);

// Writes the start values into every array that is not NULL; declares variables to a writer.
void defaultStartValues(double* X, double* DP, double* U, char** stringValues, int* QiErr, int mode, int zero1,
                        int zero2, int zero3, int zero4, int zero5, int zero6, ResultGeneration* writer);

// Keeps the model's stored left-limit values in the record.
void storeLeftLimits(double* time, double* X, double* XD, double* U, double* DP, int* IP, int* LP, double* F,
                     double* Y, double* W, double* Z, double* realInfo, int* intInfo, char** stringValues,
                     InstanceData* record, int mode, int flag);

// Builds again, from the instance's own arrays, the objects of the model that a restored FMU
// state refers to but cannot carry (table objects). Models without such objects leave it to the
// template's empty default. Raises runtime errors as the equations do.
void rebuildExternalObjects(const ModelArguments& arguments);
