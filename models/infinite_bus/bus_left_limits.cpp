// The left-limit store of the infinite-bus model without noise: the 24 iteration variables of the
// simulation system at the two latest time points at which they were stored, each group with its
// time stamps, from which the simulation system extrapolates its start guesses.
#include <math.h>

#include "bus_sections.h"
#include "model_contract.h"

namespace {
using model_config::kStoredLeftLimits;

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

// ---------------------------------------------------------------------------------------------
// The stored variables, in the order of the simulation system's iteration variables
// ---------------------------------------------------------------------------------------------
constexpr StoredVariable kStored[kStoredLeftLimits] = {
    {113, RestartSource::zero, 0, 0},              // 0  line_4.n.ii
    {170, RestartSource::copy, 185, 0},            // 1  infiniteGen.id
    {260, RestartSource::copy, 312, 0},            // 2  generator.gENROU.id
    {261, RestartSource::copy, 311, 0},            // 3  generator.gENROU.iq
    {35, RestartSource::zero, 0, 0},               // 4  transformer.n.ir
    {36, RestartSource::zero, 0, 0},               // 5  transformer.n.ii
    {60, RestartSource::zero, 0, 0},               // 6  line_2.p.ii
    {128, RestartSource::zero, 0, 0},              // 7  line_5.p.ir
    {133, RestartSource::negated, 210, 0},         // 8  line_5.n.ii
    {132, RestartSource::negated, 209, 0},         // 9  line_5.n.ir
    {130, RestartSource::realPart, 146, 147},      // 10 line_5.n.vr
    {131, RestartSource::imaginaryPart, 146, 147}, // 11 line_5.n.vi
    {129, RestartSource::zero, 0, 0},              // 12 line_5.p.ii
    {87, RestartSource::zero, 0, 0},               // 13 line_3.p.ii
    {62, RestartSource::imaginaryPart, 78, 79},    // 14 line_2.n.vi
    {91, RestartSource::zero, 0, 0},               // 15 line_3.n.ii
    {89, RestartSource::imaginaryPart, 104, 105},  // 16 line_3.n.vi
    {90, RestartSource::zero, 0, 0},               // 17 line_3.n.ir
    {88, RestartSource::realPart, 104, 105},       // 18 line_3.n.vr
    {86, RestartSource::zero, 0, 0},               // 19 line_3.p.ir
    {61, RestartSource::realPart, 78, 79},         // 20 line_2.n.vr
    {59, RestartSource::zero, 0, 0},               // 21 line_2.p.ir
    {171, RestartSource::copy, 186, 0},            // 22 infiniteGen.iq
    {112, RestartSource::zero, 0, 0},              // 23 line_4.n.ir
};

double restartValue(const double* W, const StoredVariable& v) {
    switch (v.restart) {
        case RestartSource::copy: return W[v.a];
        case RestartSource::negated: return -W[v.a];
        case RestartSource::realPart: return W[v.a] * cos(infinite_bus::radians(W[v.b]));
        case RestartSource::imaginaryPart: return W[v.a] * sin(infinite_bus::radians(W[v.b]));
        case RestartSource::zero: break;
    }
    return 0.0;
}

// The number of group-A values, kept inside 0..24 whatever the record holds.
int groupASize(const InstanceData* R) {
    const int32_t n = R->storedCount;
    if (n < 0) return 0;
    return n > kStoredLeftLimits ? kStoredLeftLimits : n;
}

void copyValues(double* to, const double* from, int begin, int end) {
    for (int k = begin; k < end; ++k) to[k] = from[k];
}
}  // namespace

// In: time, W, intInfo ([3], [4], [12]) and the record; mode 0 (head), 1 (end of a pass) or 2
// (end of the initial phase); flag 1 under inline integration at demand 4. Out: the stored
// values, their time stamps and the snapshot of the copy mode in the record.
void storeLeftLimits(double* time, double*, double*, double*, double*, int*, int*, double*, double*, double* W,
                     double*, double*, int* intInfo, char**, InstanceData* R, int mode, int flag) {
    if (R->initialCall != 0) R->storedCount = kStoredLeftLimits;
    const bool acts = flag != 0 || R->initialCall != 0 || (R->iterationActive != 0 && mode != 0) ||
                      (intInfo[4] == 0 && intInfo[3] == 0 && mode != 0);
    if (!acts) return;

    const double t = *time;
    const int copyMode = intInfo[12];
    const int g = copyMode >> 2;
    const bool groupAOn = copyMode != 1;   // b
    const bool groupBOn = copyMode != 0;
    const int nA = groupASize(R);
    double* stamps = R->timeStamps;
    double* current = R->storedValues;
    double* previous = R->previousStoredValues;

    if (g == 0) {
        // A new time point: the current values become the previous ones when time has moved on.
        if (flag != 0 || (R->iterationActive != 0 && intInfo[4] != 0)) {
            if ((flag == 0 || groupAOn) && t > stamps[kStampStored]) {
                stamps[kStampPreviousStored] = stamps[kStampStored];
                copyValues(previous, current, 0, nA);
            }
            if ((flag == 0 || groupBOn) && (t > stamps[kStampOther] || R->iterationActive != 0)) {
                stamps[kStampPreviousOther] = stamps[kStampOther];
                copyValues(previous, current, nA, kStoredLeftLimits);
            }
        }
        if (flag == 0 || groupAOn) stamps[kStampStored] = t;
        if (flag == 0 || groupBOn) stamps[kStampOther] = t;
    } else {
        // Copy mode: one snapshot per episode, then the stamps of the side being written.
        if (R->storedValid == 0) {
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

    const bool restart = R->restartRequest == 1;
    for (int k = 0; k < kStoredLeftLimits; ++k) {
        const StoredVariable& v = kStored[k];
        if (g == 0) {
            const bool inA = k < nA;
            if (flag == 0 || (groupAOn && inA) || (groupBOn && !inA)) {
                current[k] = restart ? restartValue(W, v) : W[v.normal];
            }
        } else if ((g & 2) != 0) {
            current[k] = W[v.normal];
        } else {
            previous[k] = W[v.normal];
        }
    }
}
