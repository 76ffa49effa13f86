// The entry of the runtime's dense linear equation-system solver A x = b, as the array runtime
// calls it for the matrix inverse. All arguments by pointer: system number (messages), mode
// (bit 0x1 rank-revealing QR at once, bit 0x2 equilibrate first), A column-major, its leading
// dimension, the order n, the right-hand side b (the solution on return), time (messages),
// print flag, print level, work (n(n+6)+4 reals) and iwork (2n+1 ints) kept between calls while
// the factors are reused, the factorisation state word (0: factor on this call) and the error
// word (1 when the solution is not accepted).
#pragma once

void solveLinearSystemEntry(int* system, int* mode, double* A, int* lda, int* n, double* b, double* time,
                            int* printFlag, int* printLevel, double* work, int* iwork, int* factorisationState,
                            int* error);

using LinearSystemSolver = void (*)(int* system, int* mode, double* A, int* lda, int* n, double* b, double* time,
                                    int* printFlag, int* printLevel, double* work, int* iwork,
                                    int* factorisationState, int* error);
