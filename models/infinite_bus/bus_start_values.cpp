// Default start values of the infinite-bus model without noise: what the declare step writes into
// the parameters, states and input before the host sets its own values.
#include "model_contract.h"

namespace {
// ---------------------------------------------------------------------------------------------
// Parameter defaults, DP[0..113] in index order
// ---------------------------------------------------------------------------------------------
constexpr double kParameterDefaults[model_config::kParameters] = {
    10.0, 50.0, 13.8, 1.0, 1.0, 13.8, 1.0, 0.0, 1.0, 13.8,  // 0
    1.0, 10.0, 13.8, 13.8, 1.0, 0.15, 0.0, 0.001, 0.2, 0.0,  // 10
    0.0, 0.0, 0.0003, 0.06, 0.0, 0.0, 0.0, 13.8, 1.0, 0.0,  // 20
    1.0, 0.00035, 0.07, 0.0, 0.0, 0.0, 13.8, 1.0, 0.0, 1.0,  // 30
    0.00035, 0.07, 0.0, 0.0, 0.0, 0.0, 1e-05, 0.0, 0.0, 0.0,  // 40
    13.8, 1.0, 13.8, 1000.0, 0.0, 0.0, 0.2, 13.8, 0.0, 0.0,  // 50
    0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.502, 1.769, 0.4881, -0.4999,  // 60
    0.1389, 3.964, 0.2, 13.8, 1.0, 10.0, 10.0, 5.0, 0.05, 0.1,  // 70
    4.0, 0.0, 1.41, 1.35, 0.3, 0.2, 0.2, 0.12, 0.1, 0.5,  // 80
    0.0, 0.6, 0.7, 0.2, 1.0, 7.8465, 0.98968, 1.3194, 1.0, 0.0,  // 90
    0.98566, -0.9222, 0.9928, -0.4578, 0.98566, -0.9222, 0.002, 1.563, 7.5, 1.116,  // 100
    7.5, 1.5, 1.0, 1.0,  // 110
};
}  // namespace

// In: the arrays to fill (each may be null); the other arguments are not read. Out: the defaults
// in every array that is not null; X and U start at zero, the initial section sets the states.
void defaultStartValues(double* X, double* DP, double* U, char**, int*, int, int, int, int, int, int, int,
                        ResultGeneration*) {
    if (DP != nullptr)
        for (int k = 0; k < model_config::kParameters; ++k) DP[k] = kParameterDefaults[k];
    if (X != nullptr)
        for (int k = 0; k < model_config::kStates; ++k) X[k] = 0.0;
    if (U != nullptr) U[0] = 0.0;
}
