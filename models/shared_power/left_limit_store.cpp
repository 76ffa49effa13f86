// The store of left-limit values of the infinite-bus models (see left_limit_store.h).
#include "left_limit_store.h"

#include <math.h>

#include "power_angles.h"

namespace {
using model_config::kStoredLeftLimits;

double restartValue(const double* W, const StoredVariable& v) {
    switch (v.restart) {
        case RestartSource::copy: return W[v.a];
        case RestartSource::negated: return -W[v.a];
        case RestartSource::realPart: return W[v.a] * cos(radians(W[v.b]));
        case RestartSource::imaginaryPart: return W[v.a] * sin(radians(W[v.b]));
        case RestartSource::zero: break;
    }
    return 0.0;
}

// The number of group-A values, kept inside 0..kStoredLeftLimits whatever the record holds.
int groupASize(const InstanceData* R) {
    const int32_t n = R->storedCount;
    if (n < 0) return 0;
    return n > kStoredLeftLimits ? kStoredLeftLimits : n;
}

// The range is half-open, so indices begin..end-1 are copied, and nothing is copied when begin >=
// end.
void copyValues(double* to, const double* from, int begin, int end) {
    for (int k = begin; k < end; ++k) to[k] = from[k];
}
}  // namespace

void storeLeftLimitPairs(double t, const double* W, const int* intInfo, InstanceData* R, int mode, int flag,
                         const StoredVariable* table) {
    // The initialisation call puts every value into group A before groupASize reads the count
    // below.
    if (R->initialCall != 0) R->storedCount = kStoredLeftLimits;
    const bool acts = flag != 0 || R->initialCall != 0 || (R->iterationActive != 0 && mode != 0) ||
                      (intInfo[4] == 0 && intInfo[3] == 0 && mode != 0);
    // A call that does not store returns here, leaving every stamp and value untouched.
    if (!acts) return;

    // intInfo[12] chooses the mode. Values 0 to 3 give g = 0, the normal mode: 0 limits a flagged
    // call to group A, 1 limits it to group B, and 2 or 3 allow both. From 4 on, the copy mode is
    // active: 4 gives g = 1 and writes the previous side, while 8 gives g = 2 and writes the
    // current side.
    const int copyMode = intInfo[12];
    const int g = copyMode >> 2;
    const bool groupAOn = copyMode != 1;
    const bool groupBOn = copyMode != 0;
    const int nA = groupASize(R);
    double* stamps = R->timeStamps;
    double* current = R->storedValues;
    double* previous = R->previousStoredValues;

    if (g == 0) {
        // A new time point: the current values become the previous ones when time has moved on.
        if (flag != 0 || (R->iterationActive != 0 && intInfo[4] != 0)) {
            // Group A shifts only when t has passed its stamp, so a repeated call at the same time
            // keeps the older pair. Group B also shifts during event iteration at an unchanged
            // time.
            if ((flag == 0 || groupAOn) && t > stamps[kStampStored]) {
                stamps[kStampPreviousStored] = stamps[kStampStored];
                copyValues(previous, current, 0, nA);
            }
            if ((flag == 0 || groupBOn) && (t > stamps[kStampOther] || R->iterationActive != 0)) {
                stamps[kStampPreviousOther] = stamps[kStampOther];
                copyValues(previous, current, nA, kStoredLeftLimits);
            }
        }
        // The stamps are set after the shifts, so the comparisons above see the time of the last
        // store.
        if (flag == 0 || groupAOn) stamps[kStampStored] = t;
        if (flag == 0 || groupBOn) stamps[kStampOther] = t;
    } else {
        // Copy mode: one snapshot per episode, then the stamps of the side being written.
        if (R->storedValid == 0) {
            // Because storedValid is never cleared in this function, the pending snapshot is taken
            // only once per episode.
            R->storedValid = 1;
            stamps[kStampPending] = stamps[kStampStored];
            copyValues(R->pendingStoredValues, current, 0, nA);
        }
        if ((g & 2) != 0) {
            stamps[kStampStored] = t;
            stamps[kStampOther] = t;
        } else {
            stamps[kStampPreviousStored] = t;
            stamps[kStampPreviousOther] = t;
        }
    }

    // The restart sources are used only when restartRequest is exactly 1, and only in the normal
    // mode.
    const bool restart = R->restartRequest == 1;
    for (int k = 0; k < kStoredLeftLimits; ++k) {
        const StoredVariable& v = table[k];
        if (g == 0) {
            const bool inA = k < nA;
            // An unflagged call writes every value, while a flagged call writes only the enabled
            // group, split at nA.
            if (flag == 0 || (groupAOn && inA) || (groupBOn && !inA)) {
                current[k] = restart ? restartValue(W, v) : W[v.normal];
            }
        } else if ((g & 2) != 0) {
            current[k] = W[v.normal];
        } else {
            // When bit 1 of g is clear, the normal sources go into the previous values, matching
            // the previous stamps set above.
            previous[k] = W[v.normal];
        }
    }
}
