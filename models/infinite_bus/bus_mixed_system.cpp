// The mixed system of the load of the infinite-bus model without noise.
//
// The load's characteristic changes when its voltage falls below 0.7 and below 0.5, and the load
// voltage is itself a result of the network loop. The output section therefore solves the network
// and the two Booleans together by a fixed-point loop: each pass solves the network with the
// Booleans fixed, re-evaluates the two relations at the solution and repeats while a Boolean
// changed. In event iteration, from the second pass on, a relation that crossed its threshold
// between two passes pulls the loop's variables back to just beyond the first crossing, so that
// the Booleans change one crossing at a time.
#include <math.h>

#include "bus_simulation_system.h"
#include "messages.h"
#include "shared_power_functions.h"

namespace infinite_bus {
namespace {
using bus_simulation::kPreviousCrossings;
using bus_simulation::kPreviousSolution;

constexpr int kOptionEventLog = 0x2;
constexpr int kOptionInitialEventLog = 0x4;
constexpr int kOptionQuiet = 0x400;

constexpr int kMaxPasses = 13;
constexpr double kMinimumAdvance = 0.001;
constexpr double kCrossingTolerance = 1e-12;
constexpr double kFullStep = 1.0;

// The loop's variables in the order of their previous values: the 24 iteration variables and the
// 25 intermediates of the residual function.
constexpr int kLoopVariables[] = {112, 113, 260, 276, 263, 6,   35,  36,  128, 133, 132, 217, 130,
                                  201, 218, 131, 129, 91,  89,  87,  64,  62,  60,  44,  16,  46,
                                  163, 170, 169, 28,  45,  162, 171, 168, 27,  90,  88,  86,  63,
                                  61,  59,  43,  15,  33,  34,  261, 277, 262, 5};
constexpr int kLoopVariableCount = sizeof(kLoopVariables) / sizeof(kLoopVariables[0]);
static_assert(kLoopVariableCount == 49, "the mixed system has 49 variables");

constexpr const char* kDiscreteNames[2] = {"discreteexpr_0.", "discreteexpr_1."};

constexpr char kFixedPointRetry[] = "Fixed point iterating to handle problem.";
constexpr char kNoConvergence[] = "Fix point iteration did not converge at time :";
constexpr char kShorterAttempt[] = "Shorter attempt for mixed equation system";

bool eventLogging(const BusBody& b) {
    const int options = b.intInfo[1];
    return (options & kOptionEventLog) != 0 &&
           (b.R->initialCall == 0 || (options & kOptionInitialEventLog) != 0);
}

// Relation j (2 or 3) at the present load voltage into discrete value j - 2; a change (not while
// the FMI layer evaluates a Jacobian) sets *changed and is logged.
void updateBoolean(const BusBody& b, int j, int* changed) {
    InstanceData* R = b.R;
    double& discrete = R->modelData.discreteExpressions[j - 2];
    const double value = loadVoltageRelation(b, j) ? 1.0 : 0.0;
    if (b.intInfo[3] != 0 || discrete == value) return;
    *changed = 1;
    discrete = value;
    if (eventLogging(b)) {
        loadVoltageRelation(b, j);
        logVariableChange(kDiscreteNames[j - 2], value, R->modelTime);
    }
}

// Inner pass -1 keeps the crossings of relations 2 and 3; a later pass finds the first fraction f
// of the step at which one of them changed sign, and the next one g beyond it.
void examineCrossings(const BusBody& b, int pass, double* f, double* g) {
    InstanceData* R = b.R;
    double* previous = R->workArea + kPreviousCrossings;
    for (int j = 2; j <= 3; ++j) {
        double& p = previous[j - 2];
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
void interpolateStep(const BusBody& b, double f) {
    double* previous = b.R->workArea + kPreviousSolution;
    for (int m = 0; m < kLoopVariableCount; ++m) {
        double& v = b.W[kLoopVariables[m]];
        if (f < kFullStep) v = previous[m] + (v - previous[m]) * f;
        previous[m] = v;
    }
}

// The inner passes -1, 0, 1, ... after one solve.
void innerPasses(const BusBody& b, bool examine, int* changed) {
    int more = 1;
    for (int i = -1; more != 0; ++i) {
        double f = kFullStep;
        double g = kFullStep;
        if (i >= 0) {
            updateBoolean(b, 2, changed);
            updateBoolean(b, 3, changed);
        }
        if (examine) examineCrossings(b, i, &f, &g);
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
        interpolateStep(b, f);
    }
}
}  // namespace

bool solveLoadMixedSystem(const BusBody& b) {
    InstanceData* R = b.R;
    int32_t& failure = R->modelData.solverFailureCode;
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
        if (!bus_simulation::solveSimulationSystem(b)) return false;
        innerPasses(b, R->iterationActive != 0 && passes >= 2, &changed);
    }
}

}  // namespace infinite_bus
