// The noise model's start values, its left-limit store (the latest solutions of the network
// loop, the previous noise-generator words, the when-clause and sample bookkeeping) and its guess
// store (the start guesses of the initialisation system).
#include <math.h>

#include "messages.h"
#include "model_contract.h"
#include "noise_model.h"
#include "shared_power_functions.h"

namespace {
// ------------------------------------------------------------------------------------------
// Start values
// ------------------------------------------------------------------------------------------
constexpr double kParameterDefaults[model_config::kParameters] = {
    10.0,    50.0,   1.0,     1.0,    67867967.0, 13.8,   1.0,   1.0,     13.8,    1.0,     // 0
    0.0,     1.0,    13.8,    1.0,    10.0,       13.8,   13.8,  1.0,     0.15,    0.0,     // 10
    0.001,   0.2,    0.0,     0.0,    0.0,        0.0003, 0.06,  0.0,     0.0,     0.0,     // 20
    13.8,    1.0,    0.0,     1.0,    0.00035,    0.07,   0.0,   0.0,     0.0,     13.8,    // 30
    1.0,     0.0,    1.0,     0.00035, 0.07,      0.0,    0.0,   0.0,     0.0,     0.00001, // 40
    0.0,     0.0,    0.0,     13.8,   1.0,        13.8,   1000.0, 0.0,    0.0,     0.2,     // 50
    0.0,     0.0005, 0.02,    1.0,    0.0,        1.0,    1.0,   1.0,     0.0,     0.05,    // 60
    0.02,    0.0,    0.0,     0.0,    13.8,       0.0,    0.0,   0.0,     0.0,     1.0,     // 70
    0.0,     0.0,    1.0,     1.502,  1.769,      0.4881, -0.4999, 0.1389, 3.964,  0.2,     // 80
    1.0,     0.01,   0.0,     1.0,    -1.0,       1.0,    1.0,   1.0,     0.01,    0.0,     // 90
    13.8,    1.0,    10.0,    10.0,   5.0,        0.05,   0.1,   4.0,     0.0,     1.41,    // 100
    1.35,    0.3,    0.2,     0.2,    0.12,       0.1,    0.5,   0.0,     0.6,     0.7,     // 110
    0.2,     1.0,    7.8465,  0.98968, 1.3194,    1.0,    0.0,   0.98566, -0.9222, 0.9928,  // 120
    -0.4578, 0.98566, -0.9222, 0.002, 1.563,      7.5,    1.116, 7.5,     1.5,     1.0,     // 130
    1.0,                                                                                     // 140
};

// ------------------------------------------------------------------------------------------
// Left-limit store
// ------------------------------------------------------------------------------------------
constexpr int kOptionEventLog = 0x2;
constexpr int kOptionInitialEventLog = 0x4;
constexpr char kRestartIterationMessage[] = "Iterating to find consistent restart conditions.";
constexpr const char* kNoiseWordNames[4] = {
    "sineNoiseInjection.noise_gen.state[1]", "sineNoiseInjection.noise_gen.state[2]",
    "sineNoiseInjection.noise_gen.state[3]", "sineNoiseInjection.noise_gen.state[4]"};

// The stored variables (W indices), in the order of the simulation system's iteration variables.
constexpr int kStoredVariables[model_config::kStoredLeftLimits] = {115, 172, 306, 307, 37, 38, 62,  130,
                                                                   135, 134, 132, 133, 131, 89, 64, 93,
                                                                   91,  92,  90,  88,  63,  61, 173, 114};

// The start expression of stored variable k (from 0), used while restartRequest is 1.
double storedStartValue(const double* W, int k) {
    using noise_model::radians;
    switch (k) {
        case 1: return W[187];
        case 2: return W[358];
        case 3: return W[357];
        case 8: return -W[230];
        case 9: return -W[229];
        case 10: return W[148] * cos(radians(W[149]));
        case 11: return W[148] * sin(radians(W[149]));
        case 14: return W[80] * sin(radians(W[81]));
        case 16: return W[106] * sin(radians(W[107]));
        case 18: return W[106] * cos(radians(W[107]));
        case 20: return W[80] * cos(radians(W[81]));
        case 22: return W[188];
        default: return 0.0;
    }
}

void storeNoiseWords(const double* W, const int* intInfo, InstanceData* R, int mode) {
    const int phase = R->modelPhase;
    double* held = R->modelData.heldNoiseWords;
    for (int k = 0; k < 4; ++k) {
        const double value = W[195 + k];
        if (R->initialCall != 0 && (phase == 0 || (mode == 0 && phase == 2))) {
            held[k] = 0.0;
        } else if (!(value == held[k]) && !(R->initialCall == 0 && phase == 5 && mode == 0)) {
            if ((intInfo[1] & kOptionEventLog) != 0 &&
                (R->initialCall == 0 || (intInfo[1] & kOptionInitialEventLog) != 0)) {
                logVariableChange(kNoiseWordNames[k], value, R->modelTime);
            }
            if (!(R->initialCall == 0 && mode == 1 && (phase == 2 || phase == 3 || phase == 5))) held[k] = value;
        }
    }
    if (mode == 0 && phase == 3 && (intInfo[1] & kOptionEventLog) != 0) LogMessage(kRestartIterationMessage);
}

void storePairs(double t, const double* W, const int* intInfo, InstanceData* R, int flag) {
    double* stamps = R->timeStamps;
    double* A = R->previousStoredValues;
    double* B = R->storedValues;
    const int request = intInfo[12];
    const int r = request >> 2;
    const bool notOne = request != 1;
    int count = R->storedCount;
    if (count < 0) count = 0;
    if (count > model_config::kStoredLeftLimits) count = model_config::kStoredLeftLimits;
    if (r == 0) {
        if (flag != 0 || (R->iterationActive != 0 && intInfo[4] != 0)) {
            if ((flag == 0 || notOne) && t > stamps[kStampStored]) {
                stamps[kStampPreviousStored] = stamps[kStampStored];
                for (int k = 0; k < count; ++k) A[k] = B[k];
            }
            if ((flag == 0 || request != 0) && (t > stamps[kStampOther] || R->iterationActive != 0)) {
                stamps[kStampPreviousOther] = stamps[kStampOther];
                for (int k = count; k < model_config::kStoredLeftLimits; ++k) A[k] = B[k];
            }
        }
        if (flag == 0 || notOne) stamps[kStampStored] = t;
        if (flag == 0 || request != 0) stamps[kStampOther] = t;
    } else {
        if (R->storedValid == 0) {
            R->storedValid = 1;
            stamps[kStampPending] = stamps[kStampStored];
            for (int k = 0; k < count; ++k) R->pendingStoredValues[k] = B[k];
        }
        if ((r & 2) != 0) {
            stamps[kStampStored] = t;
            stamps[kStampOther] = t;
        } else {
            stamps[kStampPreviousStored] = t;
            stamps[kStampPreviousOther] = t;
        }
    }
    for (int k = 0; k < model_config::kStoredLeftLimits; ++k) {
        const double value = W[kStoredVariables[k]];
        if (r == 0) {
            if (flag == 0 || (notOne && k < count) || (request != 0 && k >= count)) {
                B[k] = R->restartRequest == 1 ? storedStartValue(W, k) : value;
            }
        } else if ((r & 2) != 0) {
            B[k] = value;
        } else {
            A[k] = value;
        }
    }
}

// ------------------------------------------------------------------------------------------
// Guess store
// ------------------------------------------------------------------------------------------
// The iteration variables of the initialisation system, places 1..26: W index, or -1 - i for X[i].
constexpr int kGuessVariables[model_config::kInitSystemSize] = {114, 115, 61,  131, 135, 134, 133, 132, 130,
                                                                88,  63,  90,  92,  93,  91,  89,  64,  62,
                                                                38,  172, 173, 37,  -9,  306, 307, -10};

double* guessVariable(double* X, double* W, int j) {
    const int place = kGuessVariables[j];
    return place >= 0 ? &W[place] : &X[-1 - place];
}
}  // namespace

void defaultStartValues(double* X, double* DP, double* U, char**, int*, int, int, int, int, int, int, int,
                        ResultGeneration*) {
    if (DP != nullptr)
        for (int k = 0; k < model_config::kParameters; ++k) DP[k] = kParameterDefaults[k];
    if (X != nullptr)
        for (int k = 0; k < model_config::kStates; ++k) X[k] = 0.0;
    if (U != nullptr) U[0] = 0.0;
}

void storeLeftLimits(double* time, double*, double*, double*, double*, int*, int*, double*, double*, double* W,
                     double*, double*, int* intInfo, char**, InstanceData* R, int mode, int flag) {
    const int phase = R->modelPhase;
    // 1. The noise-generator words.
    if ((R->initialCall != 0 || R->iterationActive != 0 || phase == 5) && (mode != 2 || phase == 2 || phase == 0)) {
        storeNoiseWords(W, intInfo, R, mode);
    }
    // 2.
    if (R->initialCall != 0) R->storedCount = model_config::kStoredLeftLimits;
    // 3. The stored solutions.
    if (flag != 0 || R->initialCall != 0 || (R->iterationActive != 0 && mode != 0) ||
        (intInfo[4] == 0 && intInfo[3] == 0 && mode != 0)) {
        storePairs(*time, W, intInfo, R, flag);
    }
    // 4 to 6. The when-clauses and the sample.
    const bool commit = R->iterationActive != 0 && ((mode != 0 && (phase == 0 || phase == 4)) ||
                                                    (mode == 0 && (phase == 3 || phase == 4)));
    model_config::ModelData& data = R->modelData;
    if (commit) {
        for (int i = 0; i < 2; ++i) data.whenArmed[i] = data.whenArmedNext[i];
    }
    if (R->iterationActive != 0 && mode == 0) {
        for (int i = 0; i < 2; ++i) data.whenArmedNext[i] = data.whenArmed[i];
    }
    if (commit) {
        R->sampleCounters[0] = R->sampleCounters[1];
        R->sampleFlags[0] = R->sampleFlags[1];
    }
}

void saveRestoreGuesses(double*, double* X, double*, double*, double*, int*, int*, double*, double*, double* W,
                        double*, double*, int*, char**, InstanceData* R, int flag) {
    model_config::ModelData& data = R->modelData;
    for (int j = 0; j < model_config::kInitSystemSize; ++j) {
        double* v = guessVariable(X, W, j);
        if (flag != 0) {
            data.guessesSaved[j + 1] = *v;
        } else if (R->homotopyStepReduced != 0) {
            *v = data.guessesContinuation[j + 1];
        } else {
            data.guessesContinuation[j + 1] = *v;
        }
    }
}
