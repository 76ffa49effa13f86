// The governor's start values, left-limit store and (empty) guess store.
#include "model_contract.h"

namespace {
// ------------------------------------------------------------------------------------------
// Start values
// ------------------------------------------------------------------------------------------
constexpr double kParameterDefaults[30] = {
    0.04, 1, 0.05, -0.05, 10, 5, 1, 1.5, 0, 0,  //
    0, 1, 0.1, 0.149458, 0.75, 1, 0, 0, 1, 1,   //
    1, -1, 1, -1, 1, 1, 1, -1, 1, 0,            //
};
}  // namespace

// Each of the three arrays is filled only when its pointer is non-null: 30 parameter start values
// from kParameterDefaults, then 4 states and 2 inputs set to zero.
void defaultStartValues(double* X, double* DP, double* U, char**, int*, int, int, int, int, int, int, int,
                        ResultGeneration*) {
    if (DP != nullptr)
        for (int k = 0; k < 30; ++k) DP[k] = kParameterDefaults[k];
    if (X != nullptr)
        for (int k = 0; k < 4; ++k) X[k] = 0.0;
    if (U != nullptr)
        for (int k = 0; k < 2; ++k) U[k] = 0.0;
}

// The model has no algebraic loop: there are no guesses to keep.
void saveRestoreGuesses(double*, double*, double*, double*, double*, int*, int*, double*, double*, double*, double*,
                        double*, int*, char**, InstanceData*, int) {}

// Keeps V = der(governor.s0.state) with two time-stamp pairs: the counted values follow the A
// pair (kStampStored, kStampPreviousStored), the others the B pair (kStampOther,
// kStampPreviousOther); with one value the stored count decides which pair it follows.
void storeLeftLimits(double* time, double*, double*, double*, double*, int*, int*, double* F, double*, double*,
                     double*, double*, int* intInfo, char**, InstanceData* R, int mode, int flag) {
    const double t = *time;
    double* stamps = R->timeStamps;
    // On an initial call the stored count is forced to 1, so from then on the single value follows
    // the A pair rather than the B pair.
    if (R->initialCall != 0) R->storedCount = 1;
    // Nothing is stored unless one of these holds: flag is set, it is an initial call, an
    // iteration is active with mode non-zero, or intInfo[3] and intInfo[4] are both zero with mode
    // non-zero.
    const bool acts = flag != 0 || R->initialCall != 0 || (R->iterationActive != 0 && mode != 0) ||
                      (intInfo[4] == 0 && intInfo[3] == 0 && mode != 0);
    if (!acts) return;
    const int request = intInfo[12];
    const int count = R->storedCount;
    // Requests 0 to 3 take the ordinary store path. Requests of 4 or more write either the current
    // or the previous pair directly.
    if (request < 4) {
        if (flag != 0 || (R->iterationActive != 0 && intInfo[4] != 0)) {
            // The A pair is shifted only when time has advanced strictly past its stamp. A second
            // call at the same t therefore keeps the previous value from the earlier time. With
            // flag set, request 1 leaves the A pair alone.
            if ((flag == 0 || request != 1) && stamps[kStampStored] < t) {
                stamps[kStampPreviousStored] = stamps[kStampStored];
                // The copy is bounded by kStoredLeftLimits (1), so at most one value moves,
                // whatever the stored count is.
                for (int k = 0; k < count && k < model_config::kStoredLeftLimits; ++k)
                    R->previousStoredValues[k] = R->storedValues[k];
            }
            // Unlike the A pair, the B pair also shifts during an active iteration when time has
            // not advanced. With flag set, request 0 leaves it alone.
            if ((flag == 0 || request != 0) && (stamps[kStampOther] < t || R->iterationActive != 0)) {
                stamps[kStampPreviousOther] = stamps[kStampOther];
                // With count 0 the value follows the B pair, so its previous copy is taken here
                // instead of in the loop above.
                if (count == 0) R->previousStoredValues[0] = R->storedValues[0];
            }
        }
        if (flag == 0 || request != 1) stamps[kStampStored] = t;
        if (flag == 0 || request != 0) stamps[kStampOther] = t;
        // The value is rewritten only when its own pair was just stamped. For example, flag=1,
        // request=1 and count=1 leave the A pair unstamped, so the old value stays.
        if (flag == 0 || (request != 1 && count != 0) || (request != 0 && count == 0)) {
            // A restart request of 1 stores 0 instead of the derivative F[3].
            R->storedValues[0] = R->restartRequest == 1 ? 0.0 : F[3];
        }
        return;
    }
    // On the first request of 4 or more, the current stamp and value are snapshotted into the
    // pending slot. Because storedValid is then 1, later calls here leave the snapshot alone.
    if (R->storedValid == 0) {
        R->storedValid = 1;
        stamps[kStampPending] = stamps[kStampStored];
        R->pendingStoredValues[0] = R->storedValues[0];
    }
    // Bit 8 of the request picks the target. For example, request 4 writes t and F[3] to the
    // previous pair, and request 12 writes them to the current pair.
    if ((request & 8) == 0) {
        stamps[kStampPreviousStored] = t;
        stamps[kStampPreviousOther] = t;
        R->previousStoredValues[0] = F[3];
    } else {
        stamps[kStampStored] = t;
        stamps[kStampOther] = t;
        R->storedValues[0] = F[3];
    }
}
