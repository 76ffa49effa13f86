// The integrator context of a co-simulation instance.
#pragma once

#include <nvector/nvector_serial.h>
#include <stdint.h>
#include <sundials/sundials_context.h>
#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>

// Integrator counters, added up over every (re)initialisation; the rejected ones count work
// undone by restoring an FMU state.
struct CvodeStatistics {
    int32_t externalSteps;
    int32_t internalSteps;
    int32_t rhsEvaluations;
    int32_t nonlinearIterations;
    int32_t nonlinearConvergenceFailures;
    int32_t rootEvaluations;
    int32_t jacobianEvaluations;
    double startClock;  // monotonic wall clock at creation, seconds
    int32_t rejectedExternalSteps;
    int32_t rejectedInternalSteps;
    int32_t rejectedRhsEvaluations;
    int32_t rejectedJacobianEvaluations;
};

struct CvodeContext {
    N_Vector states;
    void* memory;
    N_Vector absoluteTolerances;
    N_Vector relativeTolerances;
    N_Vector errorWeights;
    N_Vector perturbedDerivatives;
    N_Vector savedStates;
    int32_t* columnPointers;
    int32_t* nonzeroMap;
    int32_t nonzeroCount;
    int32_t groupCount;
    double inputBaseTime;
    // The host's input derivatives for the coming step (0 for inputs it gave none).
    double* inputDerivatives;
    double* inputBaseValues;
    int32_t inputDerivativesActive;
    // The input derivatives the integrator last integrated with: a step with others must
    // restart it, since its history beyond the last communication point followed those.
    double* stepInputDerivatives;
    // Output derivatives come from the last stretch of real integration: the outputs at its
    // start and at its end (the left limit when an event ended it).
    double* previousOutputs;
    double previousOutputsTime;
    double* stretchEndOutputs;
    double stretchEndTime;
    int32_t stretchOpen;
    // The end of the last step as the host computed it (tc + h), NaN before the first step: the
    // next step may start there even when the instance time ended on an event just past it.
    double hostStepEnd;
    CvodeStatistics statistics;
    // SUNDIALS objects that the context owns besides the integrator memory.
    SUNContext sundials;
    SUNMatrix jacobian;
    SUNLinearSolver linearSolver;
    // One-step integration: a root found beyond the target waits here for the next call.
    int32_t rootPending;
    double pendingRootTime;
    // A root held by a restored FMU state, at pendingRootTime. CVODE started again at the
    // restored time, which may already lie past the crossing, so it may never see it: the root
    // is reported when integration reaches its time, unless CVODE finds one first.
    int32_t restoredRootDue;
    // An evaluation failure inside an integrator callback: the instance is terminated only
    // after CVode has returned.
    int32_t integrating;
    int32_t callbackFailure;
    // Explicit initial step kept for every later re-initialisation (0 when none was needed).
    double initialStep;
    // The copy held by an FMU state: the values of absoluteTolerances, relativeTolerances,
    // errorWeights, perturbedDerivatives and savedStates as plain reals (vectorCopyLength each,
    // in that order), with all SUNDIALS members NULL. A state may outlive the SUNDIALS context of
    // its instance, so it must own no vector made with it. NULL in the context of an instance,
    // and in the copy of a state read from an image, which holds the integrator's course alone
    // (input derivatives, output record, host's step end and held root). In a state's copy,
    // rootPending tells that a root is held for the next step, of either kind.
    double* vectorCopies;
    int64_t vectorCopyLength;
};
