// The integrator part of co-simulation FMU states: a state keeps the values of the context's
// vectors, the input interpolation and the previous outputs as plain arrays; restoring puts
// them back into the instance's integrator and re-initialises CVODE at the restored time.
#include "cvode_state.h"

#include <math.h>
#include <nvector/nvector_serial.h>
#include <string.h>

#include "cvode_context.h"
#include "cvode_driver.h"
#include "host_logging.h"
#include "host_memory.h"
#include "model_instance.h"
#include "state_machine.h"

namespace {
constexpr int kCopiedVectors = 5;

// Vector k of the copied ones (absolute and relative tolerances, error weights, perturbed
// derivatives, saved states) of a live context; NULL when it does not exist.
N_Vector liveVector(const CvodeContext* context, int k) {
    switch (k) {
        case 0:
            return context->absoluteTolerances;
        case 1:
            return context->relativeTolerances;
        case 2:
            return context->errorWeights;
        case 3:
            return context->perturbedDerivatives;
        default:
            return context->savedStates;
    }
}

// Values of copied vector k, in either kind of context; NULL (length 0) when there are none.
double* vectorValues(const CvodeContext* context, int k, int64_t* length) {
    if (context->vectorCopies != nullptr) {
        *length = context->vectorCopyLength;
        return context->vectorCopies + k * context->vectorCopyLength;
    }
    N_Vector vector = liveVector(context, k);
    if (vector == nullptr) {
        *length = 0;
        return nullptr;
    }
    *length = NV_LENGTH_S(vector);
    return NV_DATA_S(vector);
}

// Length of the source's vectors: the longest of them (they all have nx elements).
int64_t vectorLength(const CvodeContext* context) {
    int64_t longest = 0;
    for (int k = 0; k < kCopiedVectors; ++k) {
        int64_t length = 0;
        vectorValues(context, k, &length);
        if (length > longest) longest = length;
    }
    return longest;
}

bool isLiveContext(const CvodeContext* context) {
    return context->memory != nullptr || context->sundials != nullptr || context->states != nullptr;
}

// The copy held by a state, with everything it owns.
void freeStateCopy(ModelInstance* state) {
    CvodeContext* context = state->cvode;
    if (context == nullptr) return;
    hostRelease(state, context->vectorCopies);
    hostRelease(state, context->inputDerivatives);
    hostRelease(state, context->inputBaseValues);
    hostRelease(state, context->stepInputDerivatives);
    hostRelease(state, context->previousOutputs);
    hostRelease(state, context->stretchEndOutputs);
    hostRelease(state, context->columnPointers);
    hostRelease(state, context->nonzeroMap);
    hostRelease(state, state->cvode);
}

void releaseContext(ModelInstance* owner) {
    if (owner->cvode == nullptr) return;
    if (isLiveContext(owner->cvode)) {
        freeCvodeContext(owner);
    } else {
        freeStateCopy(owner);
    }
}

// Makes sure the state copy has room for vectors of the given length.
bool prepareVectorCopies(ModelInstance* target, int64_t length) {
    CvodeContext* context = target->cvode;
    if (context->vectorCopies != nullptr && context->vectorCopyLength == length) return true;
    hostRelease(target, context->vectorCopies);
    context->vectorCopyLength = 0;
    context->vectorCopies =
        hostAllocate<double>(target, static_cast<size_t>(kCopiedVectors * (length > 0 ? length : 1)));
    if (context->vectorCopies == nullptr) return false;
    context->vectorCopyLength = length;
    return true;
}

// Copies count + 1 reals into *target, allocating targetCount + 1 when it is missing.
bool copyArray(ModelInstance* owner, double*& target, size_t targetCount, const double* source, size_t sourceCount) {
    if (source == nullptr) return true;
    if (target == nullptr) target = hostAllocate<double>(owner, targetCount + 1);
    if (target == nullptr) return false;
    size_t count = (targetCount < sourceCount ? targetCount : sourceCount) + 1;
    memcpy(target, source, count * sizeof(double));
    return true;
}

// The integrator's course: the input derivatives for the next step and those of the last one,
// the output record of the last stretch and the host's end of the last step.
bool copyCourse(ModelInstance* target, const ModelInstance* source) {
    const CvodeContext* from = source->cvode;
    CvodeContext* to = target->cvode;
    to->inputDerivativesActive = from->inputDerivativesActive;
    if (from->inputDerivativesActive != 0) {
        if (!copyArray(target, to->inputDerivatives, target->nu, from->inputDerivatives, source->nu) ||
            !copyArray(target, to->inputBaseValues, target->nu, from->inputBaseValues, source->nu)) {
            return false;
        }
        to->inputBaseTime = from->inputBaseTime;
    }
    if (!copyArray(target, to->stepInputDerivatives, target->nu, from->stepInputDerivatives, source->nu) ||
        !copyArray(target, to->previousOutputs, target->ny, from->previousOutputs, source->ny) ||
        !copyArray(target, to->stretchEndOutputs, target->ny, from->stretchEndOutputs, source->ny)) {
        return false;
    }
    to->previousOutputsTime = from->previousOutputsTime;
    to->stretchEndTime = from->stretchEndTime;
    to->stretchOpen = from->stretchOpen;
    to->hostStepEnd = from->hostStepEnd;
    return true;
}

bool copyContextValues(ModelInstance* target, const ModelInstance* source) {
    const CvodeContext* from = source->cvode;
    CvodeContext* to = target->cvode;
    if (!isLiveContext(to) && !prepareVectorCopies(target, vectorLength(from))) return false;
    for (int k = 0; k < kCopiedVectors; ++k) {
        int64_t fromLength = 0;
        int64_t toLength = 0;
        const double* values = vectorValues(from, k, &fromLength);
        double* destination = vectorValues(to, k, &toLength);
        if (values == nullptr || destination == nullptr) continue;
        int64_t count = fromLength < toLength ? fromLength : toLength;
        if (count > 0) memcpy(destination, values, static_cast<size_t>(count) * sizeof(double));
    }
    to->nonzeroCount = from->nonzeroCount;
    to->groupCount = from->groupCount;
    return copyCourse(target, source);
}

bool hasIntegrator(const ModelInstance* instance) {
    return instance->cvode != nullptr && instance->cvode->memory != nullptr;
}

// An integrator exists from the entry into initialisation mode until termination.
bool integratorExpected(const ModelInstance* instance) {
    return instance->instanceState != kStateInstantiated && instance->instanceState != kStateTerminated;
}

// A copy read from an image holds the course alone.
bool holdsCourseOnly(const CvodeContext* copy) { return copy->vectorCopies == nullptr; }

// Takes over a root the restored state held for the next step, once CVODE started again.
void takeOverHeldRoot(ModelInstance* instance, const CvodeContext* saved) {
    CvodeContext* context = instance->cvode;
    context->rootPending = 0;
    context->restoredRootDue = saved != nullptr && saved->rootPending != 0 ? 1 : 0;
    if (context->restoredRootDue != 0) context->pendingRootTime = saved->pendingRootTime;
}

// Reals of the course of an image, after the five times.
constexpr size_t kCourseTimes = 5;

// The course's arrays in image order, with their lengths.
template <typename Context, typename Visit>
void forEachCourseArray(Context* context, size_t nu, size_t ny, Visit visit) {
    visit(context->inputDerivatives, nu);
    visit(context->inputBaseValues, nu);
    visit(context->stepInputDerivatives, nu);
    visit(context->previousOutputs, ny);
    visit(context->stretchEndOutputs, ny);
}

// Statistics of the instance's integrator including the work since its last re-initialisation.
CvodeStatistics statisticsUpToNow(ModelInstance* instance) {
    CvodeStatistics statistics = instance->cvode->statistics;
    collectCvodeStatistics(instance, &statistics);
    return statistics;
}
}  // namespace

int copyCvodeContext(ModelInstance* target, const ModelInstance* source, ModelInstance* instance) {
    if (source->cvode == nullptr) return 0;
    bool copied = false;
    if (target->cvode == nullptr) {
        target->cvode = hostAllocate<CvodeContext>(target, 1);
        if (target->cvode != nullptr) memset(static_cast<void*>(target->cvode), 0, sizeof(CvodeContext));
    }
    if (target->cvode != nullptr) copied = copyContextValues(target, source);
    if (copied) return 0;
    logToImporter(instance, instance->instanceName, fmi2Error, "", "memory allocation failed");
    releaseContext(target);
    return 1;
}

fmi2Status saveCvodeToFMUstate(ModelInstance* instance, ModelInstance* state) {
    if (instance->nx == 0) return fmi2OK;
    if (!hasIntegrator(instance)) {
        freeFMUstateCvode(state);
        return fmi2OK;
    }
    if (state->cvode != nullptr && isLiveContext(state->cvode)) releaseContext(state);
    if (copyCvodeContext(state, instance, instance) != 0) return terminateOnError(instance);
    state->cvode->statistics = statisticsUpToNow(instance);
    // A root found past the end of the last step, or one a restore handed on and not yet reached.
    const CvodeContext* context = instance->cvode;
    state->cvode->rootPending = context->rootPending != 0 || context->restoredRootDue != 0 ? 1 : 0;
    state->cvode->pendingRootTime = context->pendingRootTime;
    return fmi2OK;
}

fmi2Status restoreCvodeFromFMUstate(ModelInstance* state, ModelInstance* instance) {
    if (instance->nx == 0) return fmi2OK;
    // In the restored mode there is no integrator: one left from the later mode would be
    // created a second time by the next initialisation.
    if (!integratorExpected(instance)) {
        releaseContext(instance);
        return fmi2OK;
    }
    const bool wasIntegrating = hasIntegrator(instance);
    CvodeStatistics current{};
    if (wasIntegrating) current = statisticsUpToNow(instance);
    if (!wasIntegrating) {
        releaseContext(instance);
        const double tolerance = instance->toleranceDefined != 0 ? instance->tolerance : 1e-5;
        if (setupCvode(instance, tolerance) != 0) return terminateOnError(instance);
    }
    const CvodeContext* saved = state->cvode;
    if (saved != nullptr && !holdsCourseOnly(saved)) {
        if (copyCvodeContext(instance, state, instance) != 0) return terminateOnError(instance);
        CvodeStatistics restored = state->cvode->statistics;
        if (wasIntegrating) {
            // Work done since the state was saved is undone: it moves to the rejected counters.
            restored.rejectedExternalSteps =
                current.rejectedExternalSteps + (current.externalSteps - restored.externalSteps);
            restored.rejectedInternalSteps =
                current.rejectedInternalSteps + (current.internalSteps - restored.internalSteps);
            restored.rejectedRhsEvaluations =
                current.rejectedRhsEvaluations + (current.rhsEvaluations - restored.rhsEvaluations);
            restored.rejectedJacobianEvaluations = current.rejectedJacobianEvaluations;
        }
        restored.startClock = instance->cvode->statistics.startClock;
        instance->cvode->statistics = restored;
    } else {
        // A state read from an image holds no integrator values but its course (older images
        // not even that): the instance goes on from the restored values, as after
        // initialisation, with the course the image carried.
        forgetIntegratorHistory(instance);
        if (saved != nullptr && !copyCourse(instance, state)) {
            logToImporter(instance, instance->instanceName, fmi2Error, "", "memory allocation failed");
            return terminateOnError(instance);
        }
    }
    if (reinitCvode(instance, 0) != 0) return terminateOnError(instance);
    takeOverHeldRoot(instance, saved);
    return fmi2OK;
}

size_t integratorCourseLength(const ModelInstance* shape) { return kCourseTimes + 3 * shape->nu + 2 * shape->ny; }

void integratorCourseOf(const ModelInstance* state, IntegratorCourseFlags* flags, double* values) {
    const CvodeContext* copy = state->cvode;
    *flags = IntegratorCourseFlags{copy->rootPending != 0 ? 1 : 0, copy->inputDerivativesActive, copy->stretchOpen};
    const double times[kCourseTimes] = {copy->rootPending != 0 ? copy->pendingRootTime : 0.0, copy->hostStepEnd,
                                        copy->inputBaseTime, copy->previousOutputsTime, copy->stretchEndTime};
    memcpy(values, times, sizeof times);
    double* at = values + kCourseTimes;
    // Arrays a copy never needed (input derivatives while none were set) are written as 0.
    forEachCourseArray(copy, state->nu, state->ny, [&](const double* array, size_t count) {
        if (array != nullptr) {
            memcpy(at, array, count * sizeof(double));
        } else {
            memset(at, 0, count * sizeof(double));
        }
        at += count;
    });
}

bool adoptIntegratorCourse(ModelInstance* state, const IntegratorCourseFlags& flags, const double* values) {
    releaseContext(state);
    state->cvode = hostAllocate<CvodeContext>(state, 1);
    if (state->cvode == nullptr) return false;
    CvodeContext* copy = state->cvode;
    memset(static_cast<void*>(copy), 0, sizeof(CvodeContext));
    copy->rootPending = flags.rootHeld;
    copy->inputDerivativesActive = flags.inputDerivativesActive;
    copy->stretchOpen = flags.stretchOpen;
    copy->pendingRootTime = values[0];
    copy->hostStepEnd = values[1];
    copy->inputBaseTime = values[2];
    copy->previousOutputsTime = values[3];
    copy->stretchEndTime = values[4];
    const double* at = values + kCourseTimes;
    bool complete = true;
    forEachCourseArray(copy, state->nu, state->ny, [&](double*& array, size_t count) {
        array = hostAllocate<double>(state, count + 1);
        if (array == nullptr) {
            complete = false;
        } else {
            memcpy(array, at, count * sizeof(double));
        }
        at += count;
    });
    if (!complete) releaseContext(state);
    return complete;
}

void freeFMUstateCvode(ModelInstance* state) { releaseContext(state); }
