// The store of left-limit values of the infinite-bus models: the iteration variables of the
// network loop at the two latest time points at which they were stored, each group with its time
// stamps, from which the network loop extrapolates its start guesses.
#pragma once

#include "model_contract.h"

// What stands in for a stored value in the first pass of a restart initialisation.
enum class RestartSource { zero, copy, negated, realPart, imaginaryPart };

// Stored value k: its normal source W[normal] and its restart source built from W[a] (and, for
// the voltage parts, the angle in degrees W[b]).
struct StoredVariable {
    int normal;
    RestartSource restart;
    int a;
    int b;
};

// The stored pairs with the model-block arguments: at the initialisation call every value is in
// group A; then, when the call stores (flag 1, the initialisation call, event iteration at the end
// of a pass, or the end of a pass outside a Jacobian evaluation without the integrator's two
// solutions), moves the current values to the previous ones when time has moved on (or takes the
// snapshot of the copy mode in intInfo[12]) and stores the kStoredLeftLimits variables of the
// table.
void storeLeftLimitPairs(double t, const double* W, const int* intInfo, InstanceData* R, int mode, int flag,
                         const StoredVariable* table);
