// The default start values and the guess store of the infinite-bus models (see
// power_model_support.h).
#include "power_model_support.h"

// In: the arrays to fill (each may be null); the other arguments are not read. Out: the defaults
// in every array that is not null; X and U start at zero, the initial section sets the states.
void defaultStartValues(double* X, double* DP, double* U, char**, int*, int, int, int, int, int, int, int,
                        ResultGeneration*) {
    if (DP != nullptr)
        for (int k = 0; k < model_config::kParameters; ++k) DP[k] = power_model::kParameterDefaults[k];
    if (X != nullptr)
        for (int k = 0; k < model_config::kStates; ++k) X[k] = 0.0;
    if (U != nullptr)
        for (int k = 0; k < model_config::kInputs; ++k) U[k] = 0.0;
}

void saveRestoreGuessStore(double* X, double* W, const InstanceData* R, int flag, const GuessStore& store) {
    for (int j = 0; j < store.count; ++j) {
        const int place = store.places[j];
        double* v = place >= 0 ? &W[place] : &X[-1 - place];
        if (flag != 0) {
            store.snapshot[j] = *v;
        } else if (R->homotopyStepReduced != 0) {
            *v = store.saved[j];
        } else {
            store.saved[j] = *v;
        }
    }
}
