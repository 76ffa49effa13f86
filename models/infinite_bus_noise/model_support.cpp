// The noise model's start values, its left-limit store (the latest solutions of the network
// loop, the previous noise-generator words, the when-clause and sample bookkeeping) and its guess
// store (the start guesses of the initialisation system).
#include "left_limit_store.h"
#include "messages.h"
#include "model_contract.h"
#include "noise_model.h"
#include "option_bits.h"
#include "power_model_support.h"
#include "shared_power_functions.h"

// ------------------------------------------------------------------------------------------
// Start values (defaultStartValues is shared, power_model_support.h)
// ------------------------------------------------------------------------------------------
const double power_model::kParameterDefaults[model_config::kParameters] = {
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

namespace {
// ------------------------------------------------------------------------------------------
// Left-limit store
// ------------------------------------------------------------------------------------------
constexpr char kRestartIterationMessage[] = "Iterating to find consistent restart conditions.";
// Listed in the same order as W[195..198] and heldNoiseWords[0..3]; these names are used only in
// event-log entries.
constexpr const char* kNoiseWordNames[4] = {
    "sineNoiseInjection.noise_gen.state[1]", "sineNoiseInjection.noise_gen.state[2]",
    "sineNoiseInjection.noise_gen.state[3]", "sineNoiseInjection.noise_gen.state[4]"};

// The stored variables, in the order of the simulation system's iteration variables, with the
// start expressions used while restartRequest is 1.
constexpr StoredVariable kStored[model_config::kStoredLeftLimits] = {
    {115, RestartSource::zero, 0, 0},              // 0
    {172, RestartSource::copy, 187, 0},            // 1
    {306, RestartSource::copy, 358, 0},            // 2
    {307, RestartSource::copy, 357, 0},            // 3
    {37, RestartSource::zero, 0, 0},               // 4
    {38, RestartSource::zero, 0, 0},               // 5
    {62, RestartSource::zero, 0, 0},               // 6
    {130, RestartSource::zero, 0, 0},              // 7
    {135, RestartSource::negated, 230, 0},         // 8
    {134, RestartSource::negated, 229, 0},         // 9
    {132, RestartSource::realPart, 148, 149},      // 10
    {133, RestartSource::imaginaryPart, 148, 149}, // 11
    {131, RestartSource::zero, 0, 0},              // 12
    {89, RestartSource::zero, 0, 0},               // 13
    {64, RestartSource::imaginaryPart, 80, 81},    // 14
    {93, RestartSource::zero, 0, 0},               // 15
    {91, RestartSource::imaginaryPart, 106, 107},  // 16
    {92, RestartSource::zero, 0, 0},               // 17
    {90, RestartSource::realPart, 106, 107},       // 18
    {88, RestartSource::zero, 0, 0},               // 19
    {63, RestartSource::realPart, 80, 81},         // 20
    {61, RestartSource::zero, 0, 0},               // 21
    {173, RestartSource::copy, 188, 0},            // 22
    {114, RestartSource::zero, 0, 0},              // 23
};

// For each of the four noise-generator words, compares the current value W[195+k] with its held
// copy. The held copy is cleared on initial calls in phase 0, or in phase 2 when mode is 0;
// otherwise a change is logged and may be committed.
void storeNoiseWords(const double* W, const int* intInfo, InstanceData* R, int mode) {
    const int phase = R->modelPhase;
    double* held = R->modelData.heldNoiseWords;
    for (int k = 0; k < 4; ++k) {
        const double value = W[195 + k];
        // The reset case skips logging entirely, so initialization does not report a jump from the
        // old value to 0.
        if (R->initialCall != 0 && (phase == 0 || (mode == 0 && phase == 2))) {
            held[k] = 0.0;
        } else if (!(value == held[k]) && !(R->initialCall == 0 && phase == 5 && mode == 0)) {
            // Reached only when the word differs from its held copy, where a NaN always counts as
            // differing because the comparison is negated, and never in phase 5 of mode 0 once
            // past the initial call. On initial calls, logging also needs the initial-event-log
            // bit.
            if ((intInfo[1] & kOptionEventLog) != 0 &&
                (R->initialCall == 0 || (intInfo[1] & kOptionInitialEventLog) != 0)) {
                logVariableChange(kNoiseWordNames[k], value, R->modelTime);
            }
            // After the initial call, mode 1 in phases 2, 3 and 5 logs the change but leaves the
            // held copy as it was, so the same change is seen again on a later pass.
            if (!(R->initialCall == 0 && mode == 1 && (phase == 2 || phase == 3 || phase == 5))) held[k] = value;
        }
    }
    // Printed once per call, after the loop over the words, whether or not any word changed.
    if (mode == 0 && phase == 3 && (intInfo[1] & kOptionEventLog) != 0) LogMessage(kRestartIterationMessage);
}

// ------------------------------------------------------------------------------------------
// Guess store
// ------------------------------------------------------------------------------------------
// The iteration variables of the initialisation system, places 1..26: W index, or -1 - i for X[i].
constexpr int kGuessVariables[model_config::kInitSystemSize] = {114, 115, 61,  131, 135, 134, 133, 132, 130,
                                                                88,  63,  90,  92,  93,  91,  89,  64,  62,
                                                                38,  172, 173, 37,  -9,  306, 307, -10};
}  // namespace

// Runs in three steps (noise words, stored network solutions, when-clause and sample bookkeeping);
// the unnamed pointer arguments are not used.
void storeLeftLimits(double* time, double*, double*, double*, double*, int*, int*, double*, double*, double* W,
                     double*, double*, int* intInfo, char**, InstanceData* R, int mode, int flag) {
    const int phase = R->modelPhase;
    // The noise-generator words.
    if ((R->initialCall != 0 || R->iterationActive != 0 || phase == 5) && (mode != 2 || phase == 2 || phase == 0)) {
        storeNoiseWords(W, intInfo, R, mode);
    }
    // The stored solutions.
    storeLeftLimitPairs(*time, W, intInfo, R, mode, flag, kStored);
    // The when-clauses and the sample.
    const bool commit = R->iterationActive != 0 && ((mode != 0 && (phase == 0 || phase == 4)) ||
                                                    (mode == 0 && (phase == 3 || phase == 4)));
    model_config::ModelData& data = R->modelData;
    // Pending values (whenArmedNext, index 1 of the sample arrays) are made current only while
    // iterationActive is set, either in mode 0 with phase 3 or 4, or in another mode with phase 0
    // or 4.
    if (commit) {
        for (int i = 0; i < 2; ++i) data.whenArmed[i] = data.whenArmedNext[i];
    }
    // Runs after the commit. For example, mode 0 in phase 3 first copies next into armed, and this
    // copy then leaves both equal; in mode 0 phase 1, with no commit, it resets next to armed and
    // drops the pending change.
    if (R->iterationActive != 0 && mode == 0) {
        for (int i = 0; i < 2; ++i) data.whenArmedNext[i] = data.whenArmed[i];
    }
    if (commit) {
        // Index 1 holds the pending sample counter and flag, and index 0 the committed ones,
        // following the same commit rule as the when-clauses.
        R->sampleCounters[0] = R->sampleCounters[1];
        R->sampleFlags[0] = R->sampleFlags[1];
    }
}

// The unnamed pointer arguments are not used; only X, W, R and flag reach the guess store.
void saveRestoreGuesses(double*, double* X, double*, double*, double*, int*, int*, double*, double*, double* W,
                        double*, double*, int*, char**, InstanceData* R, int flag) {
    // Guess places run from 1 to 26, so the +1 offsets map place i to guessesSaved[i] and
    // guessesContinuation[i], and index 0 of each array is not part of this store. Negative
    // entries in kGuessVariables select states: -9 is X[8] and -10 is X[9].
    model_config::ModelData& data = R->modelData;
    // Places 1..26 of the two stores.
    const GuessStore store{kGuessVariables, model_config::kInitSystemSize, data.guessesSaved + 1,
                           data.guessesContinuation + 1};
    saveRestoreGuessStore(X, W, R, flag, store);
}
