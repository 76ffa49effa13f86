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

bool hasIntegrator(const ModelInstance* instance) {
    return instance->cvode != nullptr && instance->cvode->memory != nullptr;
}

// An integrator exists from the entry into initialisation mode until termination.
bool integratorExpected(const ModelInstance* instance) {
    return instance->instanceState != kStateInstantiated && instance->instanceState != kStateTerminated;
}

// Takes over what a restored state held for the next step, after CVODE started again.
void takeOverHeldPoint(ModelInstance* instance, const HeldIntegratorPoint& held) {
    CvodeContext* context = instance->cvode;
    context->hostStepEnd = held.hostStepEnd;
    context->rootPending = 0;
    context->restoredRootDue = held.rootHeld != 0 ? 1 : 0;
    if (held.rootHeld != 0) context->pendingRootTime = held.rootTime;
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
    if (state->cvode != nullptr) {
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
        // A state read from an image holds no integrator values: the instance goes on from the
        // restored values alone, as after initialisation.
        forgetIntegratorHistory(instance);
    }
    if (reinitCvode(instance, 0) != 0) return terminateOnError(instance);
    takeOverHeldPoint(instance, state->heldPoint);
    return fmi2OK;
}

HeldIntegratorPoint heldIntegratorPoint(const ModelInstance* instance) {
    HeldIntegratorPoint held{0, 0.0, NAN};
    const CvodeContext* context = instance->cvode;
    if (context == nullptr || !hasIntegrator(instance)) return held;
    if (context->rootPending != 0 || context->restoredRootDue != 0) {
        held.rootHeld = 1;
        held.rootTime = context->pendingRootTime;
    }
    held.hostStepEnd = context->hostStepEnd;
    return held;
}

void freeFMUstateCvode(ModelInstance* state) { releaseContext(state); }
