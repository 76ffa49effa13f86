// Relations of the gas-turbine model: the 82 comparisons inside its assertions, each with a
// crossing function whose sign change the host sees as the event-indicator pair Z[2j-2], Z[2j-1].
// The Boolean value of a relation is decided with hysteresis by the runtime's relation routine,
// and changes only in passes with iterationActive set.
//
// How to use: a section that evaluates relation j (1..82) calls
//       const bool holds = relationHolds(b, j);
// which reads the relation's crossing argument (W[..], X[..] or -W[..], from the table in
// gas_relations.cpp), runs the relation pattern and returns the value. Assertions on relations
// go through gas_conventions.h (assertPressureRelation, assertRelationConstant, ...), which call
// relationHolds themselves. relationPattern is the same pattern with everything given.
//
// Record slots of relation j (our names for the arrays of the generated code):
//   crossing value x - bound       relationCrossing[j - 1]
//   scale max(|x|, 1)              relationScale[j - 1]
//   hysteresis offset              relationHysteresis[j - 1]   (written by the relation routine)
//   signed epsilon                 relationIndicator[j - 1]    (the relation routine's own)
//   crossing computed in the pass  crossingActive[j]
//   value (non-zero: true)         relationState[j]
#pragma once

#include "gas_sections.h"

namespace gas_turbine {

inline constexpr int kRelationCount = 82;

// Where the crossing argument of a relation is read.
enum class CrossingSource { auxiliary, state, negatedAuxiliary };

// One relation of the model: texts, crossing argument, bound and operator flags.
struct GasRelation {
    const char* relation;  // R, such as "gtDyns.SensT1.T <= 6000"
    const char* crossing;  // C, such as "(gtDyns.SensT1.T)-(6000)"
    CrossingSource source;
    int index;  // W or X index of the crossing argument
    double bound;
    int less;   // 1 for ">=" (and "<")
    int equal;  // 1 for ">=" and "<="
};

// Relation j (1..82); the table entry 0 is unused.
const GasRelation& gasRelation(int j);
// The crossing argument x of relation j at the current values of X and W.
double crossingArgument(const GasBody& b, int j);

// Stores max(x, -x, c) (tested in that order; a NaN x gives c) into *scale; returns x - bound.
double crossingValue(double x, double bound, double c, double* scale);

// The relation pattern: crossing value and scale, evaluateModelRelation while iterationActive,
// the indicator pair Z[2j-2] = Z[2j-1] = crossing - hysteresis offset, crossingActive[j] := 1.
// Returns the relation's value. j outside 1..82 raises a model error.
bool relationPattern(const GasBody& b, int j, double x, double bound, const char* relationText,
                     const char* crossingText, int less, int equal);
// relationPattern for relation j of the table.
bool relationHolds(const GasBody& b, int j);

}  // namespace gas_turbine
