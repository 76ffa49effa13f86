// The procedure that generated equation code wraps around every algebraic system of the
// infinite-bus models: start guesses, an error trap of its own nested in the thread's trap, the
// reverse-communication loop of solveNonlinearSystem, the kept iterate of the directional
// derivatives and, for an initialisation system, a continuation of its own
// (F(x) - s F0 = 0 for s = 1, 0.9, ..., 0.1, 0) when the plain solve fails.
//
// The model describes a system once (NonlinearSystem: sizes, texts, its storage in the instance
// record, the iteration variables and two callbacks) and runs it with runNonlinearBlock at the
// place of the equation body where the system belongs. The callbacks may raise model errors:
// during the residual evaluation they unwind to the block's trap, which hands them to the solver
// as failed evaluations; the callbacks must therefore hold no object with a destructor.
#pragma once

#include <stdint.h>

#include "instance_data.h"

// Storage of one system. Everything here lives in the instance record and survives from one
// evaluation to the next; the caller sizes it for the system's n.
struct NonlinearStorage {
    double* x;             // n: the iteration vector
    double* residual;      // n
    double* jacobian;      // n x n, column-major (mode 1: filled by the residual callback)
    double* work;          // nonlinearWorkLength(n) reals of the solver
    int workLength;
    double* keptX;         // n: x kept while directional derivatives are evaluated
    double* keptResidual;  // n: the residual kept with it, or the start residual F0
    int32_t* iwork;        // nonlinearIntegerWorkLength(n) ints of the solver
    int32_t* keptXFlag;    // 1 while keptX holds an iterate
    int32_t* countCopy;    // the system's copy of initializationCount
};

// What the block calls back, with the context pointer of the system.
//
// applyStartValues(context, zeroStart, startCondition): sets the iteration variables to their
// start values (step "guesses"). zeroStart: the variables without a start expression are set to
// 0.0 (first solve after an initialisation). startCondition: the start expressions (or the
// predicted guesses) apply. Either may be 0; the callback then leaves those variables alone.
//
// evaluateResidual(context, residual, jacobianRequested): computes the residual vector at the
// current iteration variables, and the Jacobian into the system's storage when
// jacobianRequested (mode 1 only). A non-zero result ends the block at once (the chunk is
// left, errorCode unchanged).
typedef void (*NonlinearStartValues)(void* context, int zeroStart, int startCondition);
typedef int (*NonlinearResidual)(void* context, double* residual, int jacobianRequested);

struct NonlinearSystem {
    int n;
    int k;            // system number, from 1
    int mode;         // 1: the residual callback supplies the Jacobian; 2: finite differences
    int startStatus;  // -10 (mode 2) or -11 (mode 1)
    const char* tag;  // "Tag: ..."
    const char* const* names;  // n names of the iteration variables, solver order
    const double* nominal;     // n nominal values
    // 1: an initialisation system. The tolerance becomes the strict tolerance while s < 0, the
    // start residual F0 is kept, and a failed plain solve goes on with the own continuation (or
    // asks the driver for the global homotopy when the equations use homotopy).
    int ownContinuation;
    // 1: a failed solve is not an error of the block: QiErr moves into *mixedFailure (the
    // surrounding mixed-system loop decides), the status ends the loop and the block finishes
    // with one more residual evaluation at the final x.
    int failureToMixedWord;
    NonlinearStorage storage;
    double* const* variables;  // n addresses of the iteration variables, solver order
    void* context;
    NonlinearStartValues applyStartValues;
    NonlinearResidual evaluateResidual;
};

// The words of the evaluation the block runs in.
struct NonlinearCall {
    InstanceData* R;
    int* intInfo;
    int* QiErr;
    int demand;
    int levelDone;
    int32_t* mixedFailure;  // the mixed-failure word of the model (may be NULL)
    int32_t* adviceGiven;   // the instance's word: the solver's list of causes was shown
};

enum NonlinearBlockResult {
    kNonlinearBlockDone = 0,       // the system is solved (or handed on); go on with the chunk
    kNonlinearBlockLeaveChunk = 1  // leave the chunk: QiErr or errorCode tell why
};

// Messages of the block (exact texts).
inline constexpr char kNonlinearBlockFirstEvaluationFailed[] = "First evaluation failed for non-linear solver.\n";
inline constexpr char kNonlinearBlockAttemptToHandle[] = "Non-linear solver will attempt to handle this problem.\n";
inline constexpr char kNonlinearBlockTryingHomotopy[] = "Trying to solve non-linear system using global homotopy-method.";

// errorCode values the block leaves for the evaluation driver.
inline constexpr int32_t kErrorCodeStartGlobalHomotopy = -997;

// Runs the block for one system (see the file comment) with the model's number of systems
// (QNLmax). Returns a NonlinearBlockResult.
int runNonlinearBlock(const NonlinearSystem* system, const NonlinearCall* call);
// The same with the number of systems given: the per-system counts of the record hold qnlMax
// entries, and a system number above it fails the evaluation.
int runNonlinearBlockWithCapacity(const NonlinearSystem* system, const NonlinearCall* call, int qnlMax);

// Residual of a line section (pi-model) at one end, from the end voltage (pr, pi), the far-end
// voltage (nr, ni), the current (ir, ii) into the section at that end, the shunt conductance G and
// susceptance B and the series resistance R and reactance X; real and imaginary part.
inline double lineSectionResidualReal(double pr, double pi, double nr, double ir, double ii, double G, double B,
                                      double R, double X) {
    return (pr - nr) - R * (ir - pr * G + pi * B) + X * (ii - (pr * B + pi * G));
}
inline double lineSectionResidualImag(double pr, double pi, double ni, double ir, double ii, double G, double B,
                                      double R, double X) {
    return (pi - ni) - (R * (ii - (pr * B + pi * G)) + X * (ir - pr * G + pi * B));
}
