// The fixed-point loop of the load's mixed system (see load_mixed_system.h).
#include "load_mixed_system.h"

#include <math.h>

#include "messages.h"
#include "option_bits.h"
#include "power_relations.h"
#include "shared_power_functions.h"

namespace {
constexpr int kMaxPasses = 13;
constexpr double kMinimumAdvance = 0.001;
constexpr double kCrossingTolerance = 1e-12;
constexpr double kFullStep = 1.0;

constexpr const char* kDiscreteNames[2] = {"discreteexpr_0.", "discreteexpr_1."};

constexpr char kFixedPointRetry[] = "Fixed point iterating to handle problem.";
constexpr char kNoConvergence[] = "Fix point iteration did not converge at time :";
constexpr char kShorterAttempt[] = "Shorter attempt for mixed equation system";

// Relation `which` at the present load voltage into its Boolean; a change (not while the FMI
// layer evaluates a Jacobian) sets *changed and is logged.
void updateBoolean(const ModelArguments& b, const LoadMixedSystem& s, int which, int* changed) {
    double& discrete = s.discrete[which];
    const double value = s.relation(b, which) ? 1.0 : 0.0;
    if (b.intInfo[3] != 0 || discrete == value) return;
    *changed = 1;
    discrete = value;
    if (eventLoggingOn(b)) {
        s.relation(b, which);
        logVariableChange(kDiscreteNames[which], value, b.R->modelTime);
    }
}

// Inner pass -1 keeps the crossings of the two relations; a later pass finds the first fraction f
// of the step at which one of them changed sign, and the next one g beyond it.
void examineCrossings(const ModelArguments& b, const LoadMixedSystem& s, int pass, double* f, double* g) {
    InstanceData* R = b.R;
    double* previous = R->workArea + s.previousCrossings;
    for (int m = 0; m < 2; ++m) {
        const int j = s.firstRelation + m;
        double& p = previous[m];
        const double z = R->relationCrossing[j - 1];
        if (pass == -1) {
            p = R->crossingActive[j] != 0 ? z : 0.0;
        } else if (z * p < 0.0) {
            const double r = p / (p - z);
            if (r < *f) {
                if (r < *f - kCrossingTolerance) *g = *f;
                *f = r;
            } else if (r < *g - kCrossingTolerance && r > *f + kCrossingTolerance) {
                *g = r;
            }
        }
    }
}

// Moves the loop's variables to the fraction f of the way from their previous values (f < 1)
// and keeps them as the new previous values.
void interpolateStep(const ModelArguments& b, const LoadMixedSystem& s, double f) {
    double* previous = b.R->workArea + s.previousValues;
    for (int m = 0; m < s.loopVariableCount; ++m) {
        double& v = b.W[s.loopVariables[m]];
        if (f < kFullStep) v = previous[m] + (v - previous[m]) * f;
        previous[m] = v;
    }
}

// The inner passes -1, 0, 1, ... after one solve.
void innerPasses(const ModelArguments& b, const LoadMixedSystem& s, bool examine, int* changed) {
    int more = 1;
    for (int i = -1; more != 0; ++i) {
        double f = kFullStep;
        double g = kFullStep;
        if (i >= 0) {
            updateBoolean(b, s, 0, changed);
            updateBoolean(b, s, 1, changed);
        }
        if (examine) examineCrossings(b, s, i, &f, &g);
        if (i < 0) continue;
        if (more == 2) return;
        more = 2;
        if (f < kFullStep - kMinimumAdvance) {
            *changed = 1;
            f = fmin(f + kMinimumAdvance, (f + g) / 2.0);
            if ((b.intInfo[1] & kOptionEventLog) != 0) LogMessageValue(kShorterAttempt, f);
        } else {
            f = kFullStep;
            more = 0;
        }
        interpolateStep(b, s, f);
    }
}
}  // namespace

bool runLoadMixedSystem(const ModelArguments& b, const LoadMixedSystem& s) {
    InstanceData* R = b.R;
    int32_t& failure = *s.failure;
    int changed = 1;
    int passes = 0;
    for (;;) {
        if (failure != 0 && R->iterationActive != 0 && changed == 0) {
            // The solve failed without a change of the Booleans: ask for another event pass.
            R->eventDetected = 1;
            R->relationChanged = 1;
            failure = 0;
            R->keepParameterChanged = 1;
            return true;
        }
        if (changed == 0) return true;
        if (failure != 0 && passes > 0 && (b.intInfo[1] & kOptionQuiet) == 0) LogMessage(kFixedPointRetry);
        changed = 0;
        failure = 0;
        ++passes;
        if (passes > kMaxPasses) {
            if ((b.intInfo[1] & kOptionEventLog) != 0) LogMessageValue(kNoConvergence, R->modelTime);
            if (R->eventDetected == 0) failure = 1;
            return true;
        }
        if (!s.solveNetwork(b)) return false;
        innerPasses(b, s, R->iterationActive != 0 && passes >= 2, &changed);
    }
}
