// The relation blocks of the infinite-bus models: the state-event relations that give the host
// its event indicators, and the time-event relations "time >= t".
//
// Relation j keeps its slots in the record: the crossing value, scale and offset at j - 1, the
// evaluated mark and the Boolean at j; it owns the event indicators Z[2j-2] and Z[2j-1].
#pragma once

#include <stdint.h>

#include "model_contract.h"

// One state-event relation: its texts, the bound it compares with and the flags handed to the
// relation routine.
struct StateRelation {
    const char* relation;
    const char* crossing;
    double bound;
    int less;
    int negate;
};

// The relation block of relation j at left operand a: crossing value a - bound, scale, the
// relation routine while event iteration is active, the two indicators and the evaluated mark.
// The relation's Boolean is left in relationState[j].
void runRelationBlock(const ModelArguments& b, int j, const StateRelation& relation, double a);

// The time-event relation "time >= t" on the state word *state: evaluated at the initialisation
// call and in event iteration, otherwise the state keeps its last value. `second` is the second
// argument of the time-event routine. Returns the state.
bool timeEventState(const ModelArguments& b, double t, int second, int32_t* state);

// True when the option bits ask for event logging in this call (at the initialisation call only
// with the initial-event bit as well).
bool eventLoggingOn(const ModelArguments& b);
