// Relations and time events of the infinite-bus model without noise: the two load-voltage
// relations that select the load characteristic, the end of the load step "time <= 50", and the
// time events that open the lines (never, at 1e60) and start the load step (at 30). The blocks
// themselves are shared with the model with noise (power_relations.h).
// Relation 1 of the model is never evaluated, so Z[0] and Z[1] are left to the FMI layer.
#include "bus_sections.h"
#include "power_relations.h"

namespace infinite_bus {
namespace {
// Relations 1 to 4 (entry 0 unused, relation 1 has no equation).
constexpr StateRelation kRelationTable[5] = {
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

// The relation block of relation j at left operand a. Returns the relation's Boolean.
bool relationBlock(const BusBody& b, int j, double a) {
    runRelationBlock(b, j, kRelationTable[j], a);
    return b.R->relationState[j] != 0;
}

// Time event e (0 = A, 1 = B, 2 = C) on its state word. Returns the state.
bool timeEvent(const BusBody& b, int e) {
    return timeEventState(b, kTimeEvents[e].time, kTimeEvents[e].second, &b.R->modelData.timeEventStates[e]);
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
