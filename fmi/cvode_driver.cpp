// The CVODE integration driver: set-up, integration to a target with state and step events,
// re-initialisation, statistics, and the functions CVODE calls back.
#include "cvode_driver.h"

#include <cvode/cvode.h>
#include <math.h>
#include <nvector/nvector_serial.h>
#include <stdlib.h>
#include <string.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <time.h>

#include <atomic>
#include <initializer_list>
#include <mutex>

#include "cvode_context.h"
#include "evaluate_model.h"
#include "fmi_bodies.h"
#include "host_logging.h"
#include "host_memory.h"
#include "instance_release.h"
#include "input_interpolation.h"
#include "model_config.h"
#include "model_exchange.h"
#include "model_instance.h"
#include "result_generation.h"
#include "step_events.h"

namespace {
constexpr double kTwoPow50 = 8.881784197001252e-16;  // 2^-50
constexpr double kTwoPow51 = 4.440892098500626e-16;  // 2^-51
// 2^-52 is the double machine epsilon. Its square root, about 1.49e-8, scales the
// finite-difference increments.
constexpr double kTwoPow52 = 2.220446049250313e-16;  // 2^-52
constexpr double kTwoPow47 = 7.105427357601002e-15;  // 2^-47, some 30 ulps of the time
// After this many CV_TOO_CLOSE retries the flag falls through to the error path of integrateTo.
constexpr int kMaxTooCloseRetries = 3;
// This is the same count that buildIntegrator gives CVodeSetMaxNumSteps. stepTo applies it to its
// whole one-step loop.
constexpr long kMaxInternalSteps = 100000;

// The library's column groups, set once when the process builds its first integrator (0
// before), and only read afterwards.
std::once_flag columnGroupsOnce;
// Read by cvodeDenseJac to choose the coloured path, and by the statistics. It stays 0 when the
// table has no groups.
std::atomic<int64_t> processColumnGroups{0};

// A monotonic clock, so wall-clock adjustments do not distort the elapsed simulation time in the
// statistics.
double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// CVODE hands back the user data set in buildIntegrator, which is the instance.
ModelInstance* fromUserData(void* data) { return static_cast<ModelInstance*>(data); }

// The model evaluated at (t, y) for the integrator; the instance's own state pointer, time
// and inputs are put back afterwards. Returns the QiErr of the evaluation.
template <typename Evaluate>
int evaluateAt(ModelInstance* instance, double t, double* y, Evaluate evaluate) {
    // The instance's own state pointer and time are saved because the evaluation runs on CVODE's
    // vector and time, and both are swapped back after it.
    double* ownStates = instance->x;
    const double ownTime = instance->time;
    // Inputs are interpolated to t before the swap, and are interpolated back to the own time
    // afterwards.
    interpolateInputs(instance, t);
    instance->x = y;
    instance->time = t;
    // Setting levelDone to 0 makes the evaluation recompute everything for (t, y). It is not
    // restored, so the next evaluation at the instance's own time also starts from level 0.
    instance->levelDone = 0;
    int status = evaluate();
    interpolateInputs(instance, ownTime);
    instance->x = ownStates;
    instance->time = ownTime;
    return status;
}

// A failed evaluation inside a callback: QiErr 1 lets CVODE retry with a smaller step, any
// other failure stops the integration; the instance is terminated after CVode returns.
int callbackFailure(ModelInstance* instance, fmi2Status status, int recoverable) {
    // Warnings count as success. fmi2Discard returns the caller's recoverable code, and any other
    // status is an unrecoverable -1.
    if (status == fmi2OK || status == fmi2Warning) return 0;
    if (status == fmi2Discard) return recoverable;
    // This flag makes integrateTo return 1 once CVode returns, whatever flag CVODE reports.
    instance->cvode->callbackFailure = 1;
    return -1;
}

int cvodeRhs(realtype t, N_Vector y, N_Vector ydot, void* data) {
    ModelInstance* instance = fromUserData(data);
    // A time that is not a number (states or parameters set to NaN by the host) never lets
    // the integrator converge nor give up: the integration stops here.
    if (!isfinite(t)) {
        instance->cvode->callbackFailure = 1;
        return -1;
    }
    fmi2Status status = static_cast<fmi2Status>(evaluateAt(instance, t, NV_DATA_S(y), [&] {
        return static_cast<int>(fmiGetDerivatives(instance, NV_DATA_S(ydot), instance->nx));
    }));
    // A positive 1 asks CVODE to retry with a smaller step.
    return callbackFailure(instance, status, 1);
}

int cvodeRootFn(realtype t, N_Vector y, realtype* gout, void* data) {
    ModelInstance* instance = fromUserData(data);
    // Event indicators of opposite infinite signs (a state or parameter blown up by the host)
    // give the root search a time that is not a number, and the search never narrows down: the
    // integration stops here.
    if (!isfinite(t)) {
        instance->cvode->callbackFailure = 1;
        return -1;
    }
    fmi2Status status = static_cast<fmi2Status>(evaluateAt(
        instance, t, NV_DATA_S(y), [&] { return static_cast<int>(fmiGetEventIndicators(instance, gout, instance->ni)); }));
    // The root function is given -1 even for fmi2Discard: a failing root function stops CVODE.
    return callbackFailure(instance, status, -1);
}

// intInfo[6] is the flag that fmiDoStep also reads as a step event. Here it is checked after every
// internal step.
int stepEventCheck(ModelInstance* instance) { return instance->intInfo[6] != 0 ? 1 : 0; }

// Each weight is w_i = 1/(rtol_i·|y_i| + atol_i). For example, with nominal 2 and tolerance 1e-5,
// atol is 2e-5 and rtol is 1e-5, so y = 10 gives a sum of 1.2e-4 and w ≈ 8333.
int cvodeErrorWeights(N_Vector y, N_Vector ewt, void* data) {
    CvodeContext* context = fromUserData(data)->cvode;
    // -1 tells CVODE that the weights could not be formed, for example before the tolerance
    // vectors exist or when their lengths differ from y.
    if (context == nullptr || context->absoluteTolerances == nullptr || context->relativeTolerances == nullptr) return -1;
    sunindextype n = NV_LENGTH_S(y);
    if (NV_LENGTH_S(ewt) != n || NV_LENGTH_S(context->absoluteTolerances) != n ||
        NV_LENGTH_S(context->relativeTolerances) != n) {
        return -1;
    }
    const double* yv = NV_DATA_S(y);
    const double* atol = NV_DATA_S(context->absoluteTolerances);
    const double* rtol = NV_DATA_S(context->relativeTolerances);
    double* w = NV_DATA_S(ewt);
    double smallest = INFINITY;
    for (sunindextype i = 0; i < n; ++i) {
        double sum = rtol[i] * fabs(yv[i]) + atol[i];
        if (sum < smallest) smallest = sum;
        w[i] = 1.0 / sum;
    }
    // A zero or negative sum, such as y = 0 with a zero nominal, would give an infinite or
    // negative weight, so the whole call returns -1. With no states it returns 0.
    return n > 0 && !(smallest > 0.0) ? -1 : 0;
}

void cvodeErrorHandler(int errorCode, const char* module, const char* function, char* message, void* data) {
    ModelInstance* instance = fromUserData(data);
    // CVodeGetReturnFlagName returns an allocated string, which is freed after logging.
    char* flagName = CVodeGetReturnFlagName(errorCode);
    // CVODE's messages reach the host as warnings. The failure itself is judged by the flag that
    // the caller checks.
    logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: %s failed with %s:\n %s",
                  module != nullptr ? module : "", function != nullptr ? function : "",
                  flagName != nullptr ? flagName : "", message != nullptr ? message : "");
    free(flagName);
}

// Increments of the finite-difference Jacobian follow the error weights and the step size.
int jacobianIncrement(ModelInstance* instance, N_Vector fy, double* minIncrement) {
    CvodeContext* context = instance->cvode;
    // The error weights are fetched into errorWeights so the increments below can divide by them.
    if (checkSundialsFlag(instance, CVodeGetErrWeights(context->memory, context->errorWeights), "CVodeGetErrWeights"))
        return 1;
    double fnorm = N_VWrmsNorm(fy, context->errorWeights);
    realtype h = 0.0;
    if (checkSundialsFlag(instance, CVodeGetCurrentStep(context->memory, &h), "CVodeGetCurrentStep")) return 1;
    *minIncrement = fnorm != 0.0 ? 1000.0 * fabs(h) * kTwoPow52 * static_cast<double>(instance->nx) * fnorm : 1.0;
    return 0;
}

double columnIncrement(double yj, double minIncrement, double weight) {
    // The increment is the larger of sqrt(eps)·|y_j| and minIncrement/w_j: y_j = 100 gives about
    // 1.49e-6. Its sign follows y_j, so the perturbation moves away from zero, and y_j = 0 is
    // perturbed upwards.
    double increment = fmax(sqrt(kTwoPow52) * fabs(yj), minIncrement / weight);
    return yj < 0.0 ? -increment : increment;
}

// One right-hand-side evaluation per column group; false when an evaluation failed.
bool colouredJacobian(ModelInstance* instance, realtype t, N_Vector y, N_Vector fy, SUNMatrix J, double minIncrement) {
    CvodeContext* context = instance->cvode;
    const int nx = static_cast<int>(instance->nx);
    double* yv = NV_DATA_S(y);
    const double* fv = NV_DATA_S(fy);
    const double* weights = NV_DATA_S(context->errorWeights);
    double* saved = NV_DATA_S(context->savedStates);
    double* perturbed = NV_DATA_S(context->perturbedDerivatives);
    // The array is indexed by state number, with at least one element, so a model without states
    // still has a valid array.
    double increments[model_config::kStates > 0 ? model_config::kStates : 1];
    SUNMatZero(J);
    // Layout: table[0] is the group count, then each group gives its size followed by its 1-based
    // columns. For example, {2, 2,1,3, 1,2} is columns 1 and 3, then column 2.
    const int* table = model_config::kColumnGroups;
    int cursor = 1;
    for (int g = 0; g < table[0]; ++g) {
        const int size = table[cursor];
        const int* columns = &table[cursor + 1];
        cursor += 1 + size;
        for (int k = 0; k < size; ++k) {
            int j = columns[k] - 1;
            saved[j] = yv[j];
            double increment = columnIncrement(yv[j], minIncrement, weights[j]);
            yv[j] = saved[j] + increment;
            // The divisor is the increment as actually represented after rounding y_j + increment,
            // not the requested one.
            increments[j] = yv[j] - saved[j];
        }
        // One evaluation perturbs every column of the group at once.
        int status = cvodeRhs(t, y, context->perturbedDerivatives, instance);
        // The states are put back before the status is checked, so a failed evaluation leaves y
        // unchanged for the fallback.
        for (int k = 0; k < size; ++k) yv[columns[k] - 1] = saved[columns[k] - 1];
        if (status != 0) return false;
        for (int row = 0; row < nx; ++row) {
            // kRowTable holds nx entries per group. Each entry names the 1-based column that the
            // row's difference belongs to, or a value of 0 or less when the group touches no
            // column in that row.
            int column = model_config::kRowTable[g * nx + row];
            if (column <= 0) continue;
            SM_ELEMENT_D(J, row, column - 1) = (perturbed[row] - fv[row]) / increments[column - 1];
        }
    }
    return true;
}

// Column by column, with up to five tries of shrinking, sign-alternating increments.
int columnJacobian(ModelInstance* instance, realtype t, N_Vector y, N_Vector fy, SUNMatrix J, double minIncrement) {
    CvodeContext* context = instance->cvode;
    const sunindextype nx = static_cast<sunindextype>(instance->nx);
    double* yv = NV_DATA_S(y);
    const double* fv = NV_DATA_S(fy);
    const double* weights = NV_DATA_S(context->errorWeights);
    const double* perturbed = NV_DATA_S(context->perturbedDerivatives);
    for (sunindextype j = 0; j < nx; ++j) {
        const double saved = yv[j];
        double increment = columnIncrement(saved, minIncrement, weights[j]);
        bool evaluated = false;
        // Up to five tries, each after a failure dividing the increment by -5: 1e-6, then -2e-7,
        // then 4e-8.
        for (int attempt = 0; attempt < 5 && !evaluated; ++attempt) {
            yv[j] = saved + increment;
            increment = yv[j] - saved;
            evaluated = cvodeRhs(t, y, context->perturbedDerivatives, instance) == 0;
            if (!evaluated) increment /= -5.0;
        }
        // The state is restored before a failure return, so CVODE's y is never left perturbed.
        yv[j] = saved;
        if (!evaluated) return 1;
        // Column j of J is (f(y + δe_j) − f(y))/δ for every row.
        for (sunindextype row = 0; row < nx; ++row) SM_ELEMENT_D(J, row, j) = (perturbed[row] - fv[row]) / increment;
    }
    return 0;
}

int cvodeDenseJac(realtype t, N_Vector y, N_Vector fy, SUNMatrix J, void* data, N_Vector, N_Vector, N_Vector) {
    ModelInstance* instance = fromUserData(data);
    double minIncrement = 1.0;
    if (jacobianIncrement(instance, fy, &minIncrement) != 0) return 1;
    // intInfo[3] is 1 exactly while the Jacobian's evaluations run, and is cleared on every path
    // out.
    instance->intInfo[3] = 1;
    int status = 0;
    // The coloured path is taken only when the process has groups. If it fails, every column is
    // recomputed one by one, overwriting whatever it had filled.
    if (processColumnGroups <= 0 || !colouredJacobian(instance, t, y, fy, J, minIncrement)) {
        status = columnJacobian(instance, t, y, fy, J, minIncrement);
    }
    instance->intInfo[3] = 0;
    return status;
}

// The sparse direct solver is not part of these libraries: selecting it makes the set-up fail.
int CVSuperLUMT(void*, int, int, int) { return -1; }
// Both return -1, which checkSundialsFlag logs as a failure, so buildIntegrator returns false
// whenever nonzeroCount is positive.
int CVSlsSetSparseJacFn(void*, void*) { return -1; }

// Non-zero entries of the Jacobian pattern when the model asks for the sparse solver.
int sparseNonzeroCount(const ModelInstance* instance) {
    // Zero means the sparse solver is not asked for, and buildIntegrator takes the dense path.
    if (model_config::kSparseSolverThreads == 0) return 0;
    int count = 0;
    // Counts the group-row pairs of kRowTable that name a column.
    const int entries = model_config::kColumnGroups[0] * static_cast<int>(instance->nx);
    for (int k = 0; k < entries; ++k)
        if (model_config::kRowTable[k] > 0) ++count;
    return count;
}

// value is taken by reference: it is read here, after the query among the arguments has filled it.
int addCounter(ModelInstance* instance, int flag, const long& value, const char* name, int32_t* target) {
    if (checkSundialsFlag(instance, flag, name) != 0) {
        *target += -1;
        return 1;
    }
    *target += static_cast<int32_t>(value);
    return 0;
}

N_Vector newVector(ModelInstance* instance, sunindextype n, const char* name) {
    N_Vector v = N_VNew_Serial(n, instance->cvode->sundials);
    if (checkSundialsPointer(instance, v, name) != 0) return nullptr;
    // New vectors start at zero. The context owns them and freeCvodeContext destroys them.
    N_VConst(0.0, v);
    return v;
}

// An allocation of the set-up failed: said once, false for the caller to pass on.
bool integratorOutOfMemory(ModelInstance* instance) {
    logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: memory allocation failed", "setupCvode");
    return false;
}

// Every step of the set-up; false at the first failure.
// The first output-derivative estimate sees no elapsed time.
void startOutputRecord(ModelInstance* instance) {
    CvodeContext* context = instance->cvode;
    // Both records get the current outputs at the current time, so a derivative estimate made from
    // them sees no elapsed time. hostStepEnd becomes NaN, so the next fmiDoStep is checked against
    // the instance time alone.
    memcpy(context->previousOutputs, instance->y, instance->ny * sizeof(double));
    memcpy(context->stretchEndOutputs, instance->y, instance->ny * sizeof(double));
    context->previousOutputsTime = instance->time;
    context->stretchEndTime = instance->time;
    context->stretchOpen = 0;
    context->hostStepEnd = NAN;
}

// Steps run in the order CVODE needs: creation, error handler, CVodeInit, then tolerances, roots
// and the linear solver. Objects made before a failure stay in the context for freeCvodeContext to
// release.
bool buildIntegrator(ModelInstance* instance, double tolerance) {
    CvodeContext* context = instance->cvode;
    const sunindextype nx = static_cast<sunindextype>(instance->nx);
    if (SUNContext_Create(nullptr, &context->sundials) != 0) {
        // checkSundialsPointer always logs and returns 1 for nullptr, so this returns false.
        return checkSundialsPointer(instance, nullptr, "SUNContext_Create") == 0;
    }
    // N_VMake_Serial wraps instance->x without copying, so CVODE integrates directly in the
    // instance's state array.
    context->states = N_VMake_Serial(nx, instance->x, context->sundials);
    if (checkSundialsPointer(instance, context->states, "N_VMake_Serial")) return false;
    context->memory = CVodeCreate(CV_BDF, context->sundials);
    if (checkSundialsPointer(instance, context->memory, "CVodeCreate")) return false;
    // Installed first, so that SUNDIALS never writes to the host's standard error.
    if (checkSundialsFlag(instance, CVodeSetErrHandlerFn(context->memory, cvodeErrorHandler, instance),
                          "CVodeSetErrHandlerFn"))
        return false;
    // Integration starts from the instance's current time and states.
    if (checkSundialsFlag(instance, CVodeInit(context->memory, cvodeRhs, instance->time, context->states), "CVodeInit"))
        return false;
    if (checkSundialsFlag(instance, CVodeSetUserData(context->memory, instance), "CVodeSetUserData")) return false;

    context->absoluteTolerances = newVector(instance, nx, "N_VNew_Serial");
    context->relativeTolerances = newVector(instance, nx, "N_VNew_Serial");
    if (context->absoluteTolerances == nullptr || context->relativeTolerances == nullptr) return false;
    for (sunindextype i = 0; i < nx; ++i) {
        double nominal = instance->nominals[i];
        NV_Ith_S(context->absoluteTolerances, i) = fabs(nominal) * tolerance;
        // atol = |nominal|·tol, and rtol = tol only for a non-negative nominal. For example,
        // nominal −3 with tol 1e-4 gives atol 3e-4 and rtol 0, a purely absolute tolerance.
        NV_Ith_S(context->relativeTolerances, i) = nominal >= 0.0 ? tolerance : 0.0;
    }
    // The weights come from cvodeErrorWeights, which reads the two vectors above.
    if (checkSundialsFlag(instance, CVodeWFtolerances(context->memory, cvodeErrorWeights), "CVodeWFtolerances"))
        return false;
    if (checkSundialsFlag(instance, CVodeSetNonlinConvCoef(context->memory, 0.1), "CVodeSetNonlinConvCoef"))
        return false;
    // One root function per event indicator. cvodeRootFn fills all ni of them.
    if (checkSundialsFlag(instance, CVodeRootInit(context->memory, static_cast<int>(instance->ni), cvodeRootFn),
                          "CVodeRootInit"))
        return false;

    // Process-wide and once only: the group count is stored by the first integrator built and only
    // read after that.
    std::call_once(columnGroupsOnce, [] { processColumnGroups.store(model_config::kColumnGroups[0]); });
    context->groupCount = model_config::kColumnGroups[0];
    context->nonzeroCount = sparseNonzeroCount(instance);
    if (context->nonzeroCount > 0) {
        const int threads = model_config::kSparseSolverThreads > 1 ? model_config::kSparseSolverThreads : 1;
        logToImporter(instance, instance->instanceName, fmi2OK, "", "Using SuperLU sparse solver on %d core%s.",
                      threads, threads > 1 ? "s" : "");
        if (checkSundialsFlag(instance, CVSuperLUMT(context->memory, threads, static_cast<int>(nx),
                                                    context->nonzeroCount),
                              "CVSuperLUMT"))
            return false;
        // The sparse path returns here, with no dense matrix or solver installed.
        return checkSundialsFlag(instance, CVSlsSetSparseJacFn(context->memory, nullptr), "CVSlsSetSparseJacFn") == 0;
    }
    context->jacobian = SUNDenseMatrix(nx, nx, context->sundials);
    if (checkSundialsPointer(instance, context->jacobian, "CVDense")) return false;
    context->linearSolver = SUNLinSol_Dense(context->states, context->jacobian, context->sundials);
    if (checkSundialsPointer(instance, context->linearSolver, "CVDense")) return false;
    if (checkSundialsFlag(instance, CVodeSetLinearSolver(context->memory, context->linearSolver, context->jacobian),
                          "CVDense"))
        return false;
    if (checkSundialsFlag(instance, CVodeSetJacFn(context->memory, cvodeDenseJac), "CVDlsSetDenseJacFn")) return false;

    if (checkSundialsFlag(instance, CVodeSetMaxNumSteps(context->memory, 100000), "CVodeSetMaxNumSteps")) return false;
    if (checkSundialsFlag(instance, CVodeSetMaxNonlinIters(context->memory, 3), "CVodeSetMaxNonlinIters"))
        return false;
    if (checkSundialsFlag(instance, CVodeSetMaxErrTestFails(context->memory, 15), "CVodeSetMaxErrTestFails"))
        return false;

    context->perturbedDerivatives = newVector(instance, nx, "N_VNew_Serial");
    context->savedStates = newVector(instance, nx, "N_VNew_Serial");
    context->errorWeights = newVector(instance, nx, "N_VNew_Serial");
    if (context->perturbedDerivatives == nullptr || context->savedStates == nullptr || context->errorWeights == nullptr)
        return false;

    instance->intInfo[4] = 0;
    // Each array gets one extra element, so the allocation is never of size zero when nu or ny is
    // 0.
    context->inputDerivatives = hostAllocate<double>(instance, instance->nu + 1);
    context->inputBaseValues = hostAllocate<double>(instance, instance->nu + 1);
    context->stepInputDerivatives = hostAllocate<double>(instance, instance->nu + 1);
    context->previousOutputs = hostAllocate<double>(instance, instance->ny + 1);
    context->stretchEndOutputs = hostAllocate<double>(instance, instance->ny + 1);
    if (context->inputDerivatives == nullptr || context->inputBaseValues == nullptr ||
        context->stepInputDerivatives == nullptr || context->previousOutputs == nullptr ||
        context->stretchEndOutputs == nullptr)
        return integratorOutOfMemory(instance);
    // Input derivatives are cleared, the input bases taken from the current inputs, and the output
    // record started.
    forgetIntegratorHistory(instance);
    context->statistics = CvodeStatistics{};
    // Elapsed time in the statistics is measured from here.
    context->statistics.startClock = monotonicSeconds();
    return true;
}

void logStatisticLine(ModelInstance* instance, const char* label, const char* value) {
    logToImporter(instance, instance->instanceName, fmi2OK, "", "    %-41s: %s", label, value);
}

void logCount(ModelInstance* instance, const char* label, int32_t count) {
    char value[32];
    snprintf(value, sizeof(value), "%d", count);
    logStatisticLine(instance, label, value);
}

// The root a restored state held, once integration has passed its time: reported now when it
// lies within the target, else held as one found beyond it.
int reportRestoredRoot(ModelInstance* instance, double target, double* tret) {
    CvodeContext* context = instance->cvode;
    const double rootTime = context->pendingRootTime;
    const double until = rootTime <= target ? rootTime : target;
    // With derivative order 0, CVodeGetDky writes the interpolated solution at until into states,
    // that is, into instance->x.
    int flag = CVodeGetDky(context->memory, until, 0, context->states);
    if (flag < 0) return flag;
    *tret = until;
    // For example, a root at 2.5 with target 2.0 interpolates to 2.0, keeps the root pending and
    // returns success. A later call with a target of 2.5 or more reports it.
    if (rootTime <= target) return CV_ROOT_RETURN;
    context->rootPending = 1;
    return CV_SUCCESS;
}

// CVode in one-step mode up to target, with the step-event check after every internal step.
// A root found beyond the target is kept and reported when a later call reaches it.
int stepTo(ModelInstance* instance, double target, double* tret) {
    CvodeContext* context = instance->cvode;
    void* memory = context->memory;
    // A root held from an earlier call is reported by interpolation alone, since CVODE's internal
    // time already lies past it.
    if (context->rootPending != 0) {
        if (context->pendingRootTime <= target) {
            int flag = CVodeGetDky(memory, context->pendingRootTime, 0, context->states);
            if (flag < 0) return flag;
            *tret = context->pendingRootTime;
            context->rootPending = 0;
            return CV_ROOT_RETURN;
        }
        // A target before the held root is reached by interpolation, without stepping.
        int flag = CVodeGetDky(memory, target, 0, context->states);
        if (flag < 0) return flag;
        *tret = target;
        return CV_SUCCESS;
    }
    // The work limit of one CVode call in normal mode holds for the one-step loop as a whole.
    long internalSteps = 0;
    for (;;) {
        if (++internalSteps > kMaxInternalSteps) return CV_TOO_MUCH_WORK;
        long steps = 0;
        CVodeGetNumSteps(memory, &steps);
        realtype current = 0.0;
        CVodeGetCurrentTime(memory, &current);
        // One-step mode may already have carried CVODE past the target in an earlier call, so
        // interpolation suffices. Before the first step there is nothing to interpolate from.
        if (steps > 0 && current >= target) {
            int flag = CVodeGetDky(memory, target, 0, context->states);
            if (flag < 0) return flag;
            *tret = target;
            return CV_SUCCESS;
        }
        realtype reached = 0.0;
        // CV_ONE_STEP takes a single internal step, which may end beyond target.
        int flag = CVode(memory, target, context->states, &reached, CV_ONE_STEP);
        if (flag < 0) return flag;
        // The root a restored state held comes first once integration has passed its time.
        if (context->restoredRootDue != 0 && reached >= context->pendingRootTime) {
            context->restoredRootDue = 0;
            return reportRestoredRoot(instance, target, tret);
        }
        if (flag == CV_ROOT_RETURN) {
            // CVODE found a root before the held one: the held one was that crossing, or the
            // event restarts the integrator before it, as in the run.
            context->restoredRootDue = 0;
            // A root beyond the target is held for a later call, and the states are set to the
            // target instead.
            if (reached > target) {
                context->rootPending = 1;
                context->pendingRootTime = reached;
                int dky = CVodeGetDky(memory, target, 0, context->states);
                if (dky < 0) return dky;
                *tret = target;
                return CV_SUCCESS;
            }
            *tret = reached;
            return CV_ROOT_RETURN;
        }
        if (stepEventCheck(instance) != 0) {
            // A step event stops the loop at the step's end, clamped to target, and is returned as
            // a root so that integrateTo handles the event.
            if (reached > target) {
                int dky = CVodeGetDky(memory, target, 0, context->states);
                if (dky < 0) return dky;
                reached = target;
            }
            *tret = reached;
            return CV_ROOT_RETURN;
        }
        // The step passed the target, so the states are interpolated back to it.
        if (reached >= target) {
            int dky = CVodeGetDky(memory, target, 0, context->states);
            if (dky < 0) return dky;
            *tret = target;
            return CV_SUCCESS;
        }
    }
}
}  // namespace

// Stays 0 until the process has built its first integrator.
int64_t columnGroupCount() { return processColumnGroups; }

void releaseIntegrator(ModelInstance* instance) { freeCvodeContext(instance); }

int checkSundialsFlag(ModelInstance* instance, int flag, const char* functionName) {
    // Non-negative flags, CV_ROOT_RETURN among them, pass without a log.
    if (flag >= 0) return 0;
    char* flagName = CVodeGetReturnFlagName(flag);
    logToImporter(instance, instance->instanceName, fmi2Error, "", "SUNDIALS_ERROR: %s() failed with flag = %s",
                  functionName, flagName != nullptr ? flagName : "");
    free(flagName);
    return 1;
}

int checkSundialsPointer(ModelInstance* instance, const void* pointer, const char* functionName) {
    if (pointer != nullptr) return 0;
    logToImporter(instance, instance->instanceName, fmi2Error, "", "SUNDIALS_ERROR: %s() failed - returned NULL pointer",
                  functionName);
    return 1;
}

int setupCvode(ModelInstance* instance, double tolerance) {
    // A model without states gets one state of value 0, derivative 0 and nominal 1, so CVODE
    // always has a vector of length at least one. nx stays 1 afterwards.
    if (instance->nx == 0) {
        instance->nx = 1;
        instance->x[0] = 0.0;
        instance->xd[0] = 0.0;
        instance->nominals[0] = 1.0;
    }
    // A tolerance of zero or below falls back to 1e-5.
    if (tolerance <= 0.0) tolerance = 1e-5;
    instance->cvode = hostAllocate<CvodeContext>(instance, 1);
    if (instance->cvode == nullptr) {
        integratorOutOfMemory(instance);
        return 1;
    }
    // Zeroing makes every pointer null, so freeCvodeContext can release a context that was only
    // partly built.
    memset(static_cast<void*>(instance->cvode), 0, sizeof(CvodeContext));
    if (!buildIntegrator(instance, tolerance)) {
        printCvodeStatistics(instance);
        // A half-made integrator is never used: the instance goes on as one without.
        freeCvodeContext(instance);
        return 1;
    }
    return 0;
}

void freeCvodeContext(ModelInstance* owner) {
    CvodeContext* context = owner->cvode;
    if (context == nullptr) return;
    // The integrator memory is freed first, then the solver and matrix that it uses, then the
    // vectors, and the SUNDIALS context last, since every object was made with it.
    if (context->memory != nullptr) CVodeFree(&context->memory);
    if (context->linearSolver != nullptr) SUNLinSolFree(context->linearSolver);
    if (context->jacobian != nullptr) SUNMatDestroy(context->jacobian);
    for (N_Vector* v : {&context->absoluteTolerances, &context->relativeTolerances, &context->errorWeights,
                        &context->perturbedDerivatives, &context->savedStates, &context->states}) {
        // Destroying states releases only the wrapper: its data is instance->x, which
        // N_VMake_Serial never took over.
        if (*v != nullptr) N_VDestroy(*v);
        *v = nullptr;
    }
    for (double** array : {&context->inputDerivatives, &context->inputBaseValues, &context->stepInputDerivatives,
                           &context->previousOutputs, &context->stretchEndOutputs}) {
        hostRelease(owner, *array);
    }
    if (context->sundials != nullptr) SUNContext_Free(&context->sundials);
    hostRelease(owner, owner->cvode);
}

void collectCvodeStatistics(ModelInstance* instance, CvodeStatistics* block) {
    CvodeContext* context = instance->cvode;
    // Adds CVODE's current counters to block. reinitCvode calls this before CVodeReInit, which
    // restarts those counters, so the totals span every re-initialisation.
    if (context == nullptr || context->memory == nullptr) return;
    void* memory = context->memory;
    // One variable serves every query. addCounter reads it by reference after the query has filled
    // it.
    long value = 0;
    addCounter(instance, CVodeGetNumRhsEvals(memory, &value), value, "CVodeGetNumRhsEvals", &block->rhsEvaluations);
    addCounter(instance, CVodeGetNumNonlinSolvIters(memory, &value), value, "CVodeGetNumNonlinSolvIters",
               &block->nonlinearIterations);
    addCounter(instance, CVodeGetNumNonlinSolvConvFails(memory, &value), value, "CVodeGetNumNonlinSolvConvFails",
               &block->nonlinearConvergenceFailures);
    addCounter(instance, CVodeGetNumGEvals(memory, &value), value, "CVodeGetNumGEvals", &block->rootEvaluations);
    addCounter(instance, CVodeGetNumJacEvals(memory, &value), value, "CVDlsGetNumJacEvals",
               &block->jacobianEvaluations);
    addCounter(instance, CVodeGetNumSteps(memory, &value), value, "CVodeGetNumSteps", &block->internalSteps);
}

void printCvodeStatistics(ModelInstance* instance) {
    CvodeContext* context = instance->cvode;
    if (context == nullptr) return;
    if (context->memory != nullptr) {
        CvodeStatistics& s = context->statistics;
        const double elapsed = monotonicSeconds() - s.startClock;
        collectCvodeStatistics(instance, &s);
        realtype scale = -1.0;
        // -1.0 is printed when CVODE cannot give the factor.
        if (CVodeGetTolScaleFactor(context->memory, &scale) < 0) scale = -1.0;
        char value[64];
        logToImporter(instance, instance->instanceName, fmi2OK, "", "Sundials CVode Statistics");
        snprintf(value, sizeof(value), "%.2f s", instance->time);
        logStatisticLine(instance, "Stop time", value);
        snprintf(value, sizeof(value), "%.2f s", elapsed);
        logStatisticLine(instance, "Simulation time", value);
        logCount(instance, "Number of external steps", s.externalSteps);
        logCount(instance, "Number of internal steps", s.internalSteps);
        logCount(instance, "Number of non-linear iterations", s.nonlinearIterations);
        logCount(instance, "Number of non-linear convergence failures", s.nonlinearConvergenceFailures);
        logCount(instance, "Number of f function evaluations", s.rhsEvaluations);
        logCount(instance, "Number of g function evaluations", s.rootEvaluations);
        logCount(instance, "Number of Jacobian-evaluations (direct)", s.jacobianEvaluations);
        snprintf(value, sizeof(value), "%.1f", scale);
        logStatisticLine(instance, "Suggested tolerance scale factor", value);
        // Tells whether the process has column groups, not whether this instance used them.
        logStatisticLine(instance, "Grouping used", processColumnGroups > 0 ? "yes" : "no");
        logToImporter(instance, instance->instanceName, fmi2OK, "", "Rejected count");
        logCount(instance, "Number of external steps", s.rejectedExternalSteps);
        logCount(instance, "Number of internal steps", s.rejectedInternalSteps);
        logCount(instance, "Number of f function evaluations", s.rejectedRhsEvaluations);
        logCount(instance, "Number of Jacobian-evaluations (direct)", s.rejectedJacobianEvaluations);
    }
    // Also releases the integrator: after this call the instance has no context.
    freeCvodeContext(instance);
}

int reinitCvode(ModelInstance* instance, int withStatistics) {
    CvodeContext* context = instance->cvode;
    if (context == nullptr || context->memory == nullptr) return 1;
    if (withStatistics != 0) collectCvodeStatistics(instance, &context->statistics);
    // Held roots are dropped, since integration restarts from the current time and states.
    context->rootPending = 0;
    context->restoredRootDue = 0;
    if (checkSundialsFlag(instance, CVodeReInit(context->memory, instance->time, context->states), "CVodeReInit"))
        return 1;
    // An initial step forced by an earlier CV_TOO_CLOSE is applied again to every restart.
    if (context->initialStep > 0.0) CVodeSetInitStep(context->memory, context->initialStep);
    return 0;
}

int restartCvodeAfterInitialization(ModelInstance* instance) {
    CvodeContext* context = instance->cvode;
    if (context == nullptr || context->memory == nullptr) return 1;
    // The output record and input bases restart from the values that the exit evaluation left.
    // Counters are not added, since withStatistics is 0.
    startOutputRecord(instance);
    memcpy(context->inputBaseValues, instance->u, instance->nu * sizeof(double));
    return reinitCvode(instance, 0);
}

void forgetIntegratorHistory(ModelInstance* instance) {
    CvodeContext* context = instance->cvode;
    context->inputDerivativesActive = 0;
    // Only nu values are cleared: the extra element of each array stays untouched.
    memset(context->inputDerivatives, 0, instance->nu * sizeof(double));
    memset(context->stepInputDerivatives, 0, instance->nu * sizeof(double));
    memcpy(context->inputBaseValues, instance->u, instance->nu * sizeof(double));
    startOutputRecord(instance);
}

void closeOutputStretch(ModelInstance* instance) {
    CvodeContext* context = instance->cvode;
    // Closes the stretch at most once. A failed evaluation still closes it but keeps the previous
    // end record.
    if (context == nullptr || context->stretchOpen == 0) return;
    context->stretchOpen = 0;
    if (evaluateModel(instance, 1, "fetching current output", nullptr) != 0) return;
    memcpy(context->stretchEndOutputs, instance->y, instance->ny * sizeof(double));
    context->stretchEndTime = instance->time;
}

void closeOutputStretchBeforeEvent(ModelInstance* instance) {
    // The event update evaluates as if this reading had not been made.
    const int32_t levelDone = instance->levelDone;
    closeOutputStretch(instance);
    // Restores the evaluation level that the output reading changed.
    instance->levelDone = levelDone;
}

bool inputCourseChanged(ModelInstance* instance) {
    CvodeContext* context = instance->cvode;
    if (context == nullptr || context->stepInputDerivatives == nullptr || context->inputDerivatives == nullptr)
        return false;
    bool changed = false;
    // The derivatives of the coming step are compared with those last integrated and stored in
    // their place, so each call commits them. For example, 0 then 0.5 is a change, while 0.5 again
    // is not. A NaN always counts as changed.
    for (size_t i = 0; i < instance->nu; ++i) {
        const double next = context->inputDerivativesActive != 0 ? context->inputDerivatives[i] : 0.0;
        if (!(next == context->stepInputDerivatives[i])) changed = true;
        context->stepInputDerivatives[i] = next;
    }
    return changed;
}

void endInputCourse(ModelInstance* instance) {
    CvodeContext* context = instance->cvode;
    if (context == nullptr) return;
    context->inputDerivativesActive = 0;
    // Host input derivatives hold for one step only. The next step sees zeros unless the host sets
    // them again.
    if (context->inputDerivatives != nullptr) memset(context->inputDerivatives, 0, instance->nu * sizeof(double));
}

bool withinIntegratorRounding(double time, double target) {
    // For time 100 the margin is 101·2^-47, about 7.2e-13. Any target at or before time also
    // counts as reached.
    return target - time <= (fabs(time) + 1.0) * kTwoPow47;
}

// Returns 0 when target is reached, 1 on failure, including a callback failure, and 2 when the
// model terminated at an event.
int integrateTo(ModelInstance* instance, double target) {
    CvodeContext* context = instance->cvode;
    if (context == nullptr || context->memory == nullptr) return 1;
    int tooCloseRetries = 0;
    for (;;) {
        // A target a few ulps ahead (a step that ended just before a time event, or an event
        // found just before the target) is reached as it is: CVODE would only warn. Such a
        // stretch is none for the output derivatives either.
        if (withinIntegratorRounding(instance->time, target)) {
            // Counted as an external step, although CVODE is not called.
            context->statistics.externalSteps += 1;
            return 0;
        }
        // The outputs at the stretch's start are recorded. If the evaluation fails, the record and
        // the stretch are left as they were.
        if (evaluateModel(instance, 1, "fetching current output", nullptr) == 0) {
            memcpy(context->previousOutputs, instance->y, instance->ny * sizeof(double));
            context->previousOutputsTime = instance->time;
            context->stretchOpen = 1;
        }
        double reached = instance->time;
        // integrating lets fmiTerminateCS defer while callbacks run. callbackFailure is cleared,
        // so only this call's failures count.
        context->integrating = 1;
        context->callbackFailure = 0;
        int flag = stepTo(instance, target, &reached);
        context->integrating = 0;
        if (context->callbackFailure != 0) return 1;

        if (flag == CV_TOO_CLOSE && tooCloseRetries < kMaxTooCloseRetries) {
            ++tooCloseRetries;
            realtype step = 0.0;
            CVodeGetCurrentStep(context->memory, &step);
            // CVODE's current step is used, else (max(|target|, |time|) + 1)·2^-51. For example,
            // time 10 and target 10.001 give about 4.9e-15 s.
            double h0 = step != 0.0 ? step : (fmax(fabs(target), fabs(instance->time)) + 1.0) * kTwoPow51;
            logToImporter(instance, instance->instanceName, fmi2OK, "",
                          "Internal step too small at t = %f, setting initial step size explicitly to %.16e",
                          instance->time, h0);
            // Kept so that reinitCvode applies it to every later restart.
            context->initialStep = h0;
            if (checkSundialsFlag(instance, CVodeSetInitStep(context->memory, h0), "CVodeSetInitStep")) return 1;
            continue;
        }
        if (flag == CV_ROOT_RETURN) {
            // The host's input course holds for the whole step, events included.
            fmiSetTime(instance, reached);
            interpolateInputs(instance, reached);
            if (!stepEventMakesProgress(instance)) return 1;
            closeOutputStretchBeforeEvent(instance);
            if (instance->resultGenerationOn == 1) storeResultSample(instance, 1);
            int terminated = 0;
            if (eventIteration(instance, &terminated) != fmi2OK) return 1;
            if (instance->resultGenerationOn == 1) storeResultSample(instance, 1);
            if (terminated != 0) return 2;
            if (reinitCvode(instance, 1) != 0) return 1;
            continue;
        }
        if (flag == CV_SUCCESS) {
            // Success must land within (|t| + 1)·2^-50 of the target, with t still the stretch's
            // start time. For t = 0 that is about 8.9e-16.
            if (fabs(reached - target) > (fabs(instance->time) + 1.0) * kTwoPow50) {
                logToImporter(instance, instance->instanceName, fmi2Error, "",
                              "Internal step error: tret = %.16e  !=  tout = %.16e", reached, target);
                return 1;
            }
            context->statistics.externalSteps += 1;
            return 0;
        }
        // Any other flag is an error. A positive one is logged as -1, so that checkSundialsFlag
        // reports it. A fourth CV_TOO_CLOSE also ends here.
        checkSundialsFlag(instance, flag < 0 ? flag : -1, "CVode");
        return 1;
    }
}
