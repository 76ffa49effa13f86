// The relation blocks of the infinite-bus models (see power_relations.h).
#include "power_relations.h"

#include "option_bits.h"
#include "template.h"
#include "time_events.h"

namespace {
// |a| when it exceeds 1, else 1, tested in this order.
double crossingScaleOf(double a) {
    if (a > 1.0) return a;
    // A NaN a fails both tests and gets the scale 1.
    if (-a > 1.0) return -a;
    return 1.0;
}
}  // namespace

bool eventLoggingOn(const ModelArguments& b) {
    const int options = b.intInfo[1];
    // At the initialisation call both the event-log bit and the initial-event bit must be set; in
    // later calls the event-log bit alone decides.
    return (options & kOptionEventLog) != 0 && (b.R->initialCall == 0 || (options & kOptionInitialEventLog) != 0);
}

void runRelationBlock(const ModelArguments& b, int j, const StateRelation& e, double a) {
    InstanceData* R = b.R;
    // The crossing value and the scale are stored on every call; only the relation routine waits
    // for event iteration.
    R->relationCrossing[j - 1] = a - e.bound;
    R->relationScale[j - 1] = crossingScaleOf(a);
    if (R->iterationActive != 0) {
        evaluateModelRelation(R, e.relation, e.crossing, j, static_cast<uint32_t>(b.intInfo[1]), e.less, e.negate);
    }
    // Both indicators carry the crossing value minus the hysteresis offset the record holds for j;
    // for a = 5, bound 2 and offset 0, each is 3.
    b.Z[2 * j - 2] = R->relationCrossing[j - 1] - R->relationHysteresis[j - 1];
    b.Z[2 * j - 1] = b.Z[2 * j - 2];
    R->crossingActive[j] = 1;
}

bool timeEventState(const ModelArguments& b, double t, int second, int32_t* state) {
    InstanceData* R = b.R;
    if (R->initialCall != 0 || R->iterationActive != 0) {
        TimeEventRelation(t, second, R, R->modelTime, b.realInfo[3], &R->eventDetected, &R->relationChanged,
                          eventLoggingOn(b) ? 1 : 0, R->modelPhase, state);
    }
    return *state != 0;
}
