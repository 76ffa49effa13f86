// The solver block of the network loop of the infinite-bus models ("Tag: simulation.nonlinear[1]",
// system 2): 24 currents and voltages with an analytic Jacobian, solved in the load's mixed loop
// with the states, the parameters and the load's Booleans held fixed. The guesses are the stored
// left-limit values, extrapolated linearly in time while the integrator keeps two stored
// solutions; a failed solve is handed to the mixed loop through its failure word.
//
// The model gives the places of the system (NetworkSystem) and its residual function; the
// residual function may raise model errors and must hold no object with a destructor.
#pragma once

#include <stdint.h>

#include "model_contract.h"

inline constexpr int kNetworkSystemSize = 24;

struct NetworkSystem {
    const int* variables;      // the iteration variables in solver order (W indices)
    const char* const* names;  // their names
    // Work reals: the iteration vector, the residual, the Jacobian (column-major) and the
    // solver's work, the iterate and residual kept during a host Jacobian evaluation.
    int iterate;
    int residual;
    int jacobian;
    int solverWork;
    int solverWorkLength;
    int keptIterate;
    int keptResidual;
    // The solver's integer state, the kept-iterate flag and the system's copy of the
    // initialisation counter.
    int32_t* integerWork;
    int32_t* keptIterateFlag;
    int32_t* countCopy;
    int32_t* mixedFailure;  // the mixed loop's failure word
    int32_t* adviceGiven;   // the instance's word: the solver's list of causes was shown
    // The residuals at the present iteration variables (in W), and the Jacobian into the work
    // reals when jacobianRequested. A non-zero result ends the block at once.
    int (*evaluate)(const ModelArguments& b, double* residual, int jacobianRequested);
};

// Solves the loop once. False when the chunk must end at once.
bool solveNetworkSystem(const ModelArguments& b, const NetworkSystem& system);

// The guess of each of the n variables: its latest stored value, extrapolated linearly in time
// from the two stored solutions while the integrator keeps them (intInfo[4]), at most four
// intervals beyond the latest one.
void extrapolatedStoredGuesses(const ModelArguments& b, double* const* variables, int n);
