// The mixed system of the variable load of the infinite-bus models.
//
// The load's characteristic changes when its voltage falls below 0.7 and below 0.5, and the load
// voltage is itself a result of the network loop. The output section therefore solves the network
// and the two Booleans together by a fixed-point loop: each pass solves the network with the
// Booleans fixed, re-evaluates the two relations at the solution and repeats while a Boolean
// changed. In event iteration, from the second pass on, a relation that crossed its threshold
// between two passes pulls the loop's variables back to just beyond the first crossing, so that
// the Booleans change one crossing at a time.
//
// The model describes its loop once (LoadMixedSystem) and runs it with runLoadMixedSystem. The
// callbacks may raise model errors and must hold no object with a destructor.
#pragma once

#include <stdint.h>

#include "model_contract.h"

struct LoadMixedSystem {
    // The loop's variables (W indices) in the order of their previous values.
    const int* loopVariables;
    int loopVariableCount;
    // Work reals: the previous values of the loop's variables, and the crossings of the two
    // relations before a pass.
    int previousValues;
    int previousCrossings;
    // The relation number of "variableLoad.v < 0.7"; "variableLoad.v < 0.5" is the next one.
    int firstRelation;
    // The two Booleans as the network sees them (1.0 or 0.0), and the model's mixed-failure word.
    double* discrete;
    int32_t* failure;
    // Relation 0 ("< 0.7") or 1 ("< 0.5") at the present load voltage; returns its Boolean.
    bool (*relation)(const ModelArguments& b, int which);
    // Solves the network once with the Booleans fixed. A failed solve only sets the failure word;
    // false when the chunk must end at once.
    bool (*solveNetwork)(const ModelArguments& b);
};

// Runs the fixed-point loop. Leaves *failure != 0 when it failed; false when the chunk must end
// at once.
bool runLoadMixedSystem(const ModelArguments& b, const LoadMixedSystem& system);
