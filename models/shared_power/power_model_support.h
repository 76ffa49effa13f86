// Model-support functions that both infinite-bus models define the same way from tables of their
// own: the default start values and the guess store of the initialisation system.
#pragma once

#include "model_contract.h"

// The model's parameter defaults, DP[0 .. kParameters - 1] in index order (defined by the model).
// defaultStartValues (shared) writes them, and starts the states and the input at zero.
namespace power_model {
extern const double kParameterDefaults[model_config::kParameters];
}

// The guess store: copies of the iteration variables of the initialisation system, so that the
// global homotopy can fall back to its last good point.
struct GuessStore {
    // The iteration variables in the system's order: W index, or -1 - i for X[i].
    const int* places;
    int count;
    double* snapshot;  // the start guesses (flag 1)
    double* saved;     // the guesses saved around homotopy steps
};

// flag 1 takes the snapshot of the start guesses; flag 0 saves the guesses (homotopyStepReduced
// 0) or puts the saved ones back (homotopyStepReduced 1).
void saveRestoreGuessStore(double* X, double* W, const InstanceData* R, int flag, const GuessStore& store);
