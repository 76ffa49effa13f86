// The argument list every body function of the noise model works on.
#pragma once

#include "instance_data.h"

struct NoiseBody {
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
