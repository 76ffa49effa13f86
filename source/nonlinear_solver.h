// The nonlinear equation-system solver of generated code: a dogleg trust-region method with
// Broyden updates, driven in reverse communication. The solver never calls model code: each
// call of solveNonlinearSystem leaves a status word that names what the caller must evaluate
// at the point left in x (residual, or residual and Jacobian); the caller evaluates and calls
// again with the same word, until the word is 0 or negative and info tells the outcome.
//
// Status words set by the caller before a call:
//   -10          cold start, residual at x given
//   -11          cold start, residual and Jacobian at x given
//   -19 .. -12   as -11 with a fixed number of steps (-12 - j takes j + 1 steps)
//   -20, -30     warm start: reuses the scaling and factors of the previous solve of the system
//   -29 .. -21   as -20 with a fixed number of steps
//   -40 .. -31   as status + 10; for n > 1 three failed steps in a row end the solve
//   -1           the evaluation at the start point failed
//   last value   the caller evaluated what was asked
//   last + 100   that evaluation failed (model error or non-finite residual)
// Status words set by the solver (the caller evaluates at x):
//   1 residual; 2 residual and Jacobian; 3 residual (finite differences); 4 residual at a trial
//   point; 5 residual (diagnostic scan); 6 residual (sign-change search); 11..18 residual
//   (fixed-step trial point); 32 residual and Jacobian; 88 residual (singular-Jacobian retry);
//   0 or less: the solve has ended.
// info when the solve has ended: 1 converged; 0 improper input; -1 work area too short;
// 2 evaluation limit reached; 3 step bound at machine precision; 4 no progress.
//
// The solver allocates nothing: all state lives in the caller's arrays (x, residual, jacobian,
// work, iwork), which the caller keeps unchanged between the calls of a solve and between the
// solves of one system.
#pragma once

#include "option_bits.h"

// Option bits (intInfo[1]) the solver reads.
inline constexpr int kNonlinearPrintResults = 0x40;
inline constexpr int kNonlinearPrintIterations = 0x80;
inline constexpr int kNonlinearDebug = 0x100;
inline constexpr int kNonlinearQuiet = kOptionQuiet;
inline constexpr int kNonlinearRegisterTags = 0x20000;

// Texts of the caller's side of the protocol (the generated nonlinear-system block).
inline constexpr char kNonlinearCapacityMessage[] =
    "Internal error: The capacity for solving nonlinear systems of equations, QNLmax, needs to be increased";
inline constexpr char kCallerFirstEvaluationFailed[] = "First evaluation failed for non-linear solver.";
inline constexpr char kCallerAttemptToHandle[] = "Non-linear solver will attempt to handle this problem.";

// Length of the real work area for n iteration variables: n(n+15)/2 + 20.
long long nonlinearWorkLength(int n);
// Length of the integer work area: n + 20.
long long nonlinearIntegerWorkLength(int n);

// In: system number k (from 1), the model's number of systems, the caller's error flag.
// Returns 1 when k is a system the statistics tables hold; otherwise logs the capacity message
// (also when quiet), sets *errorFlag to 1 so that the evaluation fails, and returns 0.
int checkNonlinearCapacity(int k, int qnlMax, int* errorFlag);

// One step of the protocol (see above). mode: 1 the caller supplies the Jacobian; 2 the solver
// forms it by finite differences; 3 as 2, with the first Jacobian of a solve taken from the
// array as the caller filled it. work holds nonlinearWorkLength(n) reals (more by altRows when
// both alt arrays are given), iwork nonlinearIntegerWorkLength(n) ints. Counts go to entry k-1
// of the count arrays when 1 <= k <= QNLmax. names, nominal, tag and adviceGiven may be NULL.
void solveNonlinearSystem(int* status, int mode, int n, double* x, double* residual, double* jacobian,
                          double* altJacobian, double* altResidual, int altRows, double tolerance,
                          double strictTolerance, int* info, double* work, int workLength, int* iwork, int options,
                          int fullNewton, int k, double time, int* residualCounts, int* jacobianCounts, int QNLmax,
                          const char* const* names, const double* nominal, int* errorFlag, const char* tag, int phase,
                          int* adviceGiven, int strict);

// Argument checks, tolerances and limits, then one resumption of the core.
void nonlinearSolverSetup(int* status, int mode, int n, double* x, double* residual, double* jacobian,
                          double* altJacobian, double* altResidual, int altRows, double tolerance,
                          double strictTolerance, int* info, double* work, int workLength, int* iwork,
                          const double* nominal, const char* const* names, int* permutation, int options,
                          int fullNewton, int strict);

// One resumption of the iteration: returns with *status > 0 (evaluate) or 0 (ended, *info set).
// internalMode 1 uses the caller's Jacobian, 2 finite differences.
void nonlinearSolverCore(int* status, int internalMode, int n, double* x, double* residual, double* jacobian,
                         int ldJacobian, double* altJacobian, double* altResidual, int altRows, double looseTol,
                         double strictTol, int maxfev, int lower, int upper, const double* nominal, double* diag,
                         double* rowScale, double factor, int* info, int* nfev, int* njev, double* R, int lr,
                         double* qtf, double* p, double* trialX, double* scratch, double* trialF,
                         int firstJacobianFromCaller, double* savedReals, int* savedInts, const char* const* names,
                         int* permutation, int options, int fullNewton);

// ---------------------------------------------------------------------------------------------
// Kernels of the core
// ---------------------------------------------------------------------------------------------

// Euclidean norm by scaled sums of squares; 0 for n <= 0, |v[0]| for n = 1, and the largest
// double for n >= 2 when an element is not finite.
double safeNorm2(int n, const double* v);

// The dogleg step of the packed row-wise upper triangle R (lr elements) for the transformed
// residual qtf, scaling diag and step bound delta, into p (in the variables' order when perm
// gives the column permutation). takeNewton: the Gauss-Newton step however long it is.
void doglegStep(int n, const double* R, int lr, const double* diag, const double* qtf, double delta, double* p,
                double* scratch1, double* scratch2, const int* perm, int takeNewton);

// Rank-one update of the packed factor: rotations that keep (S + u v^T) lower trapezoidal
// (S = R^T); u is read through perm when given. The rotations are left in v and w; *singular
// is set when a diagonal element of the result is zero.
void updatePackedFactor(int m, int n, double* R, int lr, const double* u, double* v, double* w, int* singular,
                        const int* perm);

// Applies the n - 1 rotations stored in v (last column first) and then those in w to the
// columns of the m x n matrix a.
void applyGivensRotations(int m, int n, double* a, int lda, const double* v, const double* w);

// Forms the m x m orthogonal factor in place from the Householder vectors below the diagonal.
void accumulateOrthogonalFactor(int m, int n, double* q, int ldq, double* scratch);

// Finite-difference Jacobian, one column per call in reverse communication. *state: 0 at the
// start of a Jacobian, 1 after an evaluation, 2 after a failed one. Returns 1 when the residual
// at x must be evaluated, 0 when J is complete (x and residual back at the base point), 2 when
// it cannot be formed. savedReals: perturbed value, increment, base increment; savedInts:
// column (from 1), direction (0 forward, 1 backward half of a central difference, 2 backward
// after a failed forward evaluation).
int numericJacobian(int* state, int n, int m, double* x, double* residual, double* secondary, double* J, int ld,
                    int lower, int upper, const double* nominal, double* base, double* scratch, double* savedReals,
                    int* savedInts, int largeStep, int debug, const char* const* names, int compareAnalytic);

// Householder QR factorisation of the m x n matrix a with column pivoting: rdiag gets the
// diagonal of R, acnorm the column norms, ipvt the permutation (0-based, lipvt entries). With
// option 0x100 the variables with small pivots are named. Returns pivot.
int explainSingularSystem(int m, int n, double* a, int lda, int pivot, int* ipvt, int lipvt, double* rdiag,
                          double* acnorm, double* wa, const char* const* names, const double* x, int options);

// ---------------------------------------------------------------------------------------------
// Reports
// ---------------------------------------------------------------------------------------------

// One log line per variable "name = value" (indent blanks first, at most 100); without names
// the values as one vector.
void printIterationVariables(int n, const double* x, const char* const* names, int indent);

// The report after a failed solve (R: the packed factor, or NULL).
void reportNonlinearFailure(const double* time, const int* k, const int* info, const int* n, const int* mode,
                            const double* tolerance, const double* x, const double* residual,
                            const int* residualCounts, const int* jacobianCounts, const int* QNLmax,
                            const char* const* names, const double* R, const char* tag, int phase, int options,
                            int* adviceGiven);

// The summary after a successful solve.
void printNonlinearSolution(const int* k, const int* n, const double* x, const double* residual,
                            const int* residualCounts, const int* jacobianCounts, const int* QNLmax,
                            const char* const* names);
