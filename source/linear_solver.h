// The runtime's dense linear equation-system solver A x = b for a square A. It factorises once
// and solves many right-hand sides with the stored factors: an LU factorisation when A is well
// conditioned, otherwise a rank-revealing QR factorisation that gives the minimum-norm solution
// of a singular system, flags the variables that cannot be uniquely computed and rejects the
// solution when the residual shows the system to be inconsistent. The kernels are LAPACK's and
// BLAS's; all storage is the caller's.
//
// work (n(n+6)+4 reals), from element 0: the factors of the (scaled) matrix, n x n column-major;
// n Householder scalars of the QR factorisation; 3n scratch (the scalars of the trapezoidal
// reduction first, kept with the factors); n row and n column scale factors; then the stopping
// column count of the rank decision, kept for later solves with the same factors.
// iwork (2n+1 ints): the LU pivots or the QR column permutation (from 1); the rank; one flag per
// variable, 1 when it cannot be uniquely computed. The caller sizes both; the solver cannot
// check their lengths.
#pragma once

// Factorisation state word.
inline constexpr int kLinearLuFactors = 0x1;
inline constexpr int kLinearQrFactors = 0x2;
inline constexpr int kLinearRowsScaled = 0x100;
inline constexpr int kLinearColumnsScaled = 0x200;

// Mode bits.
inline constexpr int kLinearModeQr = 0x1;
inline constexpr int kLinearModeEquilibrate = 0x2;

// Results of solveLinearSystem.
inline constexpr int kLinearSolved = 0;
inline constexpr int kLinearMinimumNorm = 1;
inline constexpr int kLinearRejected = 2;

// The rank and residual tolerance: 1e7 x 2^-52, or 1e11 x 2^-52 with the looser option.
inline constexpr double kLinearTolerance = 1e7 * 2.220446049250313e-16;
inline constexpr double kLinearLooseTolerance = 1e11 * 2.220446049250313e-16;

// Reals and ints the work arrays need for order n.
long long linearWorkLength(int n);
long long linearIntegerWorkLength(int n);

// All arguments by pointer: system number k (messages), mode (bit 0x1 rank-revealing QR at
// once, bit 0x2 equilibrate rows and columns first), A column-major with leading dimension lda,
// order n, b (right-hand side in, solution out), time (messages), print flag and level, work,
// iwork, the factorisation state word (0: factorise on this call; the caller clears it when A
// changes), and the error flag (1 when the solution is not accepted).
void solveLinearSystemEntry(int* system, int* mode, double* A, int* lda, int* n, double* b, double* time,
                            int* printFlag, int* printLevel, double* work, int* iwork, int* factorisationState,
                            int* error);

// As solveLinearSystemEntry, with a start vector x0 (or NULL: the minimum-norm solution is taken
// relative to x0), the variable names (or NULL) and an options array (or NULL: element 0 selects
// the looser tolerance, element 2 accepts an inconsistent or non-finite solution).
void solveLinearSystemReport(int* system, int* mode, double* A, int* lda, int* n, double* b, double* x0, double* time,
                             int* printFlag, int* printLevel, double* work, int* iwork, int* factorisationState,
                             const char* const* names, int* error, const int* options);

// The solve itself; *result is one of the results above.
void solveLinearSystem(int mode, double* A, int lda, int n, double* b, const double* x0, double tol, int* pivots,
                       double* work, int* flags, int* state, int* result, int k, const char* const* names,
                       const int* options);
