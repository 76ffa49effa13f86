// Relations and time events of the infinite-bus model without noise: the two load-voltage
// relations that select the load characteristic, the end of the load step "time <= 50", and the
// time events that open the lines (never, at 1e60) and start the load step (at 30).
//
// Relation j keeps its slots in the record: the crossing value, scale and offset at j - 1, the
// evaluated mark and the Boolean at j; it owns the event indicators Z[2j-2] and Z[2j-1].
// Relation 1 of the model is never evaluated, so Z[0] and Z[1] are left to the FMI layer.
#include "bus_sections.h"
#include "template.h"
#include "time_events.h"

namespace infinite_bus {
namespace {
constexpr int kOptionEventLog = 0x2;
constexpr int kOptionInitialEventLog = 0x4;

// One state-event relation: its texts, the bound it compares with and the flags handed to the
// relation routine.
struct RelationEntry {
    const char* relation;
    const char* crossing;
    double bound;
    int less;
    int negate;
};

// Relations 1 to 4 (entry 0 unused, relation 1 has no equation).
constexpr RelationEntry kRelationTable[5] = {
    {nullptr, nullptr, 0.0, 0, 0},
    {nullptr, nullptr, 0.0, 0, 0},
    {"variableLoad.v < 0.7", "(variableLoad.v)-(0.7)", 0.7, 1, 0},
    {"variableLoad.v < 0.5", "(variableLoad.v)-(0.5)", 0.5, 1, 0},
    {"time <= 50", "(time)-(50)", 50.0, 0, 1},
};

// The time events: event time and the second argument of the time-event routine.
struct TimeEventEntry {
    double time;
    int second;
};
constexpr TimeEventEntry kTimeEvents[3] = {
    {1e60, 0},  // A: the lines open
    {1e60, 1},  // B: the lines close again
    {30.0, 0},  // C: the load step starts
};

// |a| when it exceeds 1, else 1, tested in this order.
double crossingScaleOf(double a) {
    if (a > 1.0) return a;
    if (-a > 1.0) return -a;
    return 1.0;
}

// The relation block of relation j at left operand a. Returns the relation's Boolean.
bool relationBlock(const BusBody& b, int j, double a) {
    InstanceData* R = b.R;
    const RelationEntry& e = kRelationTable[j];
    R->relationCrossing[j - 1] = a - e.bound;
    R->relationScale[j - 1] = crossingScaleOf(a);
    if (R->iterationActive != 0) {
        evaluateModelRelation(R, e.relation, e.crossing, j, static_cast<uint32_t>(b.intInfo[1]), e.less, e.negate);
    }
    b.Z[2 * j - 2] = R->relationCrossing[j - 1] - R->relationHysteresis[j - 1];
    b.Z[2 * j - 1] = b.Z[2 * j - 2];
    R->crossingActive[j] = 1;
    return R->relationState[j] != 0;
}

// Time event e (0 = A, 1 = B, 2 = C): evaluated at the initialisation call and in event
// iteration; otherwise the state keeps its last value. Returns the state.
bool timeEvent(const BusBody& b, int e) {
    InstanceData* R = b.R;
    int32_t* state = &R->modelData.timeEventStates[e];
    if (R->initialCall != 0 || R->iterationActive != 0) {
        const int options = b.intInfo[1];
        const int logFlag = (options & kOptionEventLog) != 0 &&
                                    (R->initialCall == 0 || (options & kOptionInitialEventLog) != 0)
                                ? 1
                                : 0;
        TimeEventRelation(kTimeEvents[e].time, kTimeEvents[e].second, R, R->modelTime, b.realInfo[3],
                          &R->eventDetected, &R->relationChanged, logFlag, R->modelPhase, state);
    }
    return *state != 0;
}
}  // namespace

bool loadVoltageRelation(const BusBody& b, int j) {
    if (j != 2 && j != 3) return false;
    return relationBlock(b, j, b.W[201]);
}

bool loadStepEndRelation(const BusBody& b) { return relationBlock(b, 4, b.R->modelTime); }

bool timeEventA(const BusBody& b) { return timeEvent(b, 0); }
bool timeEventB(const BusBody& b) { return timeEvent(b, 1); }
bool timeEventC(const BusBody& b) { return timeEvent(b, 2); }
}  // namespace infinite_bus
