// Relations with event hysteresis: the truth value of a relation of generated code, its
// hysteresis offset and the event flags its change raises.
#pragma once

#include <stdint.h>

#include "option_bits.h"

// Option bits of intInfo[1] read here.
inline constexpr uint32_t kRelationLogChanges = kOptionEventLog;
inline constexpr uint32_t kRelationLogInitial = kOptionInitialEventLog;

// In: the relation and crossing texts, the crossing value x, eps (event epsilon x scale), the
// initialisation flag, the options, the direction (less: raw relation x < 0, else x > 0) and
// negation, whether the hysteresis is in use, the large band (1e-4 x scale) and whether the
// offset may grow. In/out: state (truth value), hysteresis (offset subtracted from x in the
// event indicators); out: candidate (+eps or -eps, away from the current side), eventFlag and
// eventFlag2 (may be NULL), set to 1 on a change outside the initialisation call.
void relationWithHysteresis(const char* relationText, const char* crossingText, int32_t* state, double* hysteresis,
                            double* candidate, double eps, double x, int initCall, uint32_t options, int32_t* eventFlag,
                            int32_t* eventFlag2, int less, int negate, int hysteresisActive, double largeBand,
                            int allowGrowth);

// The lines a relation sends with kOptionEventLog: the widened event epsilon, and a change of the
// relation's value (also written to the event log).
void logEventEpsilonGrowth(const char* relationText, double newEps);
void logRelationChange(const char* relationText, const char* crossingText, int value, double x);
