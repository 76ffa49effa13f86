// The inverse of a Real matrix through the linear equation-system solver.
#include <stdint.h>

#include "array_family.h"
#include "array_helpers.h"
#include "array_stacks.h"

namespace family = array_family;

namespace {

constexpr char kMatrixMessage[] = "Can only invert matrices";
constexpr char kMatrixCondition[] = "A.ndims==2";
constexpr char kSquareMessage[] = "Can only invert square matrices";
constexpr char kSquareCondition[] = "A.dims[0]==A.dims[1]";
constexpr char kFailedMessage[] = "Inverse failed";
constexpr char kFailedCondition[] = "IError==0";

// How the inverse asks the solver: system 0, equilibrate and then rank-revealing QR at once
// (mode 3), no messages.
constexpr int kSystemNumber = 0;
constexpr int kMode = 3;

}  // namespace

// The solver reads A column by column, so each call solves the transposed system A^T x = e_i,
// whose solution is row i of the inverse. The factorisation-state word is 0 for the first row
// only, so that A is factored once.
RealArray RealMatrixInverseWith(RealArray A, LinearSystemSolver solve) {
    if (!family::holds(A.ndims == 2, kMatrixCondition, kMatrixMessage) ||
        !family::holds(A.dims[0] == A.dims[1], kSquareCondition, kSquareMessage))
        return family::emptyResult<RealArray>();
    RealArray X = RealSimilar(A);
    const ArrayMark mark = GetMark();
    const int64_t n = A.dims[0];
    double* work = AllocReals(family::stackCount(n * (n + 6) + 4));
    int* iwork = AllocIntegers(family::stackCount(2 * n + 1));

    int system = kSystemNumber;
    int mode = kMode;
    int lda = A.dims[0];
    int order = A.dims[1];
    double time = 0.0;
    int printFlag = 0;
    int printLevel = 0;
    int factorisationState = 0;
    int IError = 0;
    for (int64_t i = 0; i < n; ++i) {
        double* row = X.data + i * n;
        for (int64_t j = 0; j < n; ++j) row[j] = i == j ? 1.0 : 0.0;
        solve(&system, &mode, A.data, &lda, &order, row, &time, &printFlag, &printLevel, work, iwork,
              &factorisationState, &IError);
        if (IError == 0) continue;
        if (n == 1) {  // a singular 1 x 1 matrix inverts to 0
            row[0] = 0.0;
            IError = 0;
            continue;
        }
        RestoreMark(mark);
        family::holds(false, kFailedCondition, kFailedMessage);
        return X;
    }
    RestoreMark(mark);
    return X;
}

RealArray RealMatrixInverse(RealArray A) { return RealMatrixInverseWith(A, solveLinearSystemEntry); }
