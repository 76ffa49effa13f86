// The guess store of the infinite-bus model without noise: copies of the 26 iteration variables
// of the initialisation system, so that the global homotopy can fall back to its last good point.
#include "power_model_support.h"

namespace {
// ---------------------------------------------------------------------------------------------
// The iteration variables of the initialisation system, in its order: W index, or -1 - i for X[i]
// ---------------------------------------------------------------------------------------------
constexpr int kGuessVariables[model_config::kInitSystemSize] = {
    112, 113, 59, 129, 133, 132, 131, 130, 128,  // line_4.n.ir .. line_5.p.ir
    86,  61,  88, 90,  91,  89,  87,  62,  60,   // line_3.p.ir .. line_2.p.ii
    36,  170, 171, 35,                            // transformer.n.ii .. transformer.n.ir
    -7,  260, 261, -8,                            // X[6] PSIkd, id, iq, X[7] PSIkq
};
}  // namespace

// In: X, W and the record; flag 1 takes the snapshot of the start guesses, flag 0 saves the
// guesses (homotopyStepReduced 0) or puts the saved ones back (homotopyStepReduced 1).
void saveRestoreGuesses(double*, double* X, double*, double*, double*, int*, int*, double*, double*, double* W,
                        double*, double*, int*, char**, InstanceData* R, int flag) {
    model_config::ModelData& data = R->modelData;
    const GuessStore store{kGuessVariables, model_config::kInitSystemSize, data.guessSnapshot, data.savedGuesses};
    saveRestoreGuessStore(X, W, R, flag, store);
}
