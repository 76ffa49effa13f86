// fmi2GetDirectionalDerivative: central finite differences over the setters and getters, all
// knowns moved together along the seed, with one-sided quotients when one side fails; or the
// model's analytic linearisation matrices for a model that has them.
#include "directional_derivative.h"

#include <math.h>
#include <stdint.h>

#include "evaluate_model.h"
#include "fmi_bodies.h"
#include "host_logging.h"
#include "host_memory.h"
#include "initialization_start.h"
#include "instance_snapshot.h"
#include "model_instance.h"
#include "state_machine.h"
#include "template.h"
#include "value_reference.h"

namespace {
constexpr char kName[] = "fmi2GetDirectionalDerivative";
// None of the compiled models fills analytic linearisation matrices.
constexpr bool kAnalyticLinearizationAvailable = false;

fmi2Status worse(fmi2Status a, fmi2Status b) { return a > b ? a : b; }

double* allocateReals(ModelInstance* instance, size_t count) {
    return hostAllocate<double>(instance, count > 0 ? count : 1);
}

// Grows three work vectors of one capacity to hold needed reals each; false when one could not
// be allocated (all three are then released).
bool growVectors(ModelInstance* instance, double** vectors[3], int32_t* capacity, size_t needed) {
    bool present = *vectors[0] != nullptr && *vectors[1] != nullptr && *vectors[2] != nullptr;
    if (present && needed <= static_cast<size_t>(*capacity)) return true;
    for (int k = 0; k < 3; ++k) hostRelease(instance, *vectors[k]);
    *capacity = 0;
    if (needed > static_cast<size_t>(INT32_MAX)) return false;
    for (int k = 0; k < 3; ++k) *vectors[k] = allocateReals(instance, needed);
    if (*vectors[0] == nullptr || *vectors[1] == nullptr || *vectors[2] == nullptr) {
        for (int k = 0; k < 3; ++k) hostRelease(instance, *vectors[k]);
        return false;
    }
    *capacity = static_cast<int32_t>(needed);
    return true;
}

bool prepareWorkVectors(ModelInstance* instance, size_t nKnown, size_t nUnknown) {
    double** known[3] = {&instance->knownValues, &instance->knownPlus, &instance->knownMinus};
    double** unknown[3] = {&instance->unknownValues, &instance->unknownPlus, &instance->unknownMinus};
    return growVectors(instance, known, &instance->knownCount, nKnown) &&
           growVectors(instance, unknown, &instance->unknownCount, nUnknown);
}

// Puts the knowns back: the saved FMU state when perturbing through it, otherwise the values
// read before the perturbation.
fmi2Status restoreKnowns(ModelInstance* instance, const fmi2ValueReference vKnown_ref[], size_t nKnown) {
    if (instance->auxiliarySettingAllowed != 0) {
        fmi2Status status = fmiSetFMUstate(instance, instance->savedState);
        setJacobianMode(instance->instanceData, 0);
        return status;
    }
    return fmiSetReal(instance, vKnown_ref, nKnown, instance->knownValues);
}

// A side whose evaluation failed in a way that lets the other side stand in for it.
bool sideSucceeded(fmi2Status status) { return status == fmi2OK; }
bool sideMayFail(fmi2Status status) { return status <= fmi2Discard; }

// The perturbed half, after the unperturbed values were read: the knowns moved by h along the
// seed each way, the unknowns read on each side and their quotient. Every path that has moved a
// known puts the knowns back before it returns.
fmi2Status perturb(ModelInstance* instance, const fmi2ValueReference vUnknown_ref[], size_t nUnknown,
                   const fmi2ValueReference vKnown_ref[], size_t nKnown, const fmi2Real dvKnown[],
                   fmi2Real dvUnknown[]) {
    const bool viaState = instance->auxiliarySettingAllowed != 0;
    if (viaState) {
        fmi2FMUstate saved = instance->savedState;
        fmi2Status status = fmiGetFMUstate(instance, &saved);
        instance->savedState = static_cast<ModelInstance*>(saved);
        if (status != fmi2OK) return status;
        setJacobianMode(instance->instanceData, 1);
        instance->levelDone = 0;
    }
    const double* values = instance->knownValues;
    double h = 1e6;
    for (size_t j = 0; j < nKnown; ++j) {
        if (dvKnown[j] != 0.0) h = fmin(h, (fabs(values[j]) + 1.0) * 1e-5 / fabs(dvKnown[j]));
    }
    for (size_t j = 0; j < nKnown; ++j) {
        const double step = dvKnown[j] != 0.0 ? h * dvKnown[j] : 0.0;
        instance->knownPlus[j] = dvKnown[j] != 0.0 ? values[j] + step : values[j];
        instance->knownMinus[j] = dvKnown[j] != 0.0 ? values[j] - step : values[j];
    }

    fmi2Status status = fmiSetReal(instance, vKnown_ref, nKnown, instance->knownPlus);
    if (status != fmi2OK) return worse(status, restoreKnowns(instance, vKnown_ref, nKnown));
    instance->perturbationActive = 1;
    const fmi2Status plus = fmiGetReal(instance, vUnknown_ref, nUnknown, instance->unknownPlus);
    instance->perturbationActive = 0;
    if (!sideMayFail(plus)) return worse(plus, restoreKnowns(instance, vKnown_ref, nKnown));
    if (viaState) {
        status = fmiSetFMUstate(instance, instance->savedState);
        if (status != fmi2OK) {
            setJacobianMode(instance->instanceData, 0);
            return status;
        }
        setJacobianMode(instance->instanceData, 1);
    }

    status = fmiSetReal(instance, vKnown_ref, nKnown, instance->knownMinus);
    if (status != fmi2OK) return worse(status, restoreKnowns(instance, vKnown_ref, nKnown));
    instance->perturbationActive = 1;
    const fmi2Status minus = fmiGetReal(instance, vUnknown_ref, nUnknown, instance->unknownMinus);
    instance->perturbationActive = 0;
    if (!sideMayFail(minus)) return worse(minus, restoreKnowns(instance, vKnown_ref, nKnown));

    const double* base = instance->unknownValues;
    const double* up = instance->unknownPlus;
    const double* down = instance->unknownMinus;
    fmi2Status failure = fmi2OK;
    if (sideSucceeded(plus) && sideSucceeded(minus)) {
        for (size_t i = 0; i < nUnknown; ++i) dvUnknown[i] = (up[i] - down[i]) / (2.0 * h);
    } else if (sideSucceeded(plus)) {
        for (size_t i = 0; i < nUnknown; ++i) dvUnknown[i] = (up[i] - base[i]) / h;
    } else if (sideSucceeded(minus)) {
        for (size_t i = 0; i < nUnknown; ++i) dvUnknown[i] = (base[i] - down[i]) / h;
    } else {
        failure = minus;
    }
    return worse(failure, restoreKnowns(instance, vKnown_ref, nKnown));
}

// The call leaves no trace: whatever its evaluations changed in the instance (computed values,
// levelDone, the model's guesses and relations, the change flags) is put back as it was, so the
// next read and the rest of the run are those without the call.
fmi2Status finiteDifferences(ModelInstance* instance, const fmi2ValueReference vUnknown_ref[], size_t nUnknown,
                             const fmi2ValueReference vKnown_ref[], size_t nKnown, const fmi2Real dvKnown[],
                             fmi2Real dvUnknown[]) {
    // Values set in initialisation mode act before the perturbations, which are not such values.
    if (restartInitializationIfDue(instance) != 0) return terminateOnError(instance);
    InstanceSnapshot* before = nullptr;
    if (!prepareWorkVectors(instance, nKnown, nUnknown) || (before = takeInstanceSnapshot(instance)) == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: memory allocation failed", kName);
        return terminateOnError(instance);
    }
    instance->intInfo[3] = 1;
    fmi2Status result = fmiGetReal(instance, vKnown_ref, nKnown, instance->knownValues);
    if (result == fmi2OK) result = fmiGetReal(instance, vUnknown_ref, nUnknown, instance->unknownValues);
    if (result == fmi2OK) result = perturb(instance, vUnknown_ref, nUnknown, vKnown_ref, nKnown, dvKnown, dvUnknown);
    instance->intInfo[3] = 0;
    // An error has terminated the instance; anything less leaves it to go on from where it was.
    if (result < fmi2Error) restoreInstanceSnapshot(instance, before);
    releaseInstanceSnapshot(instance, before);
    if (result == fmi2Error) return terminateOnError(instance);
    return result;
}

// Makes sure a linearisation matrix holds at least needed elements (one more is allocated).
bool ensureMatrix(ModelInstance* instance, double*& matrix, int32_t& capacity, size_t needed) {
    if (matrix != nullptr && needed <= static_cast<size_t>(capacity)) return true;
    hostRelease(instance, matrix);
    capacity = 0;
    matrix = allocateReals(instance, needed + 1);
    if (matrix == nullptr) return false;
    capacity = static_cast<int32_t>(needed);
    return true;
}

// Category and index of a value reference that must be one of two categories, with the count
// of each; false when it is neither or its index lies outside its array.
bool referenceIn(fmi2ValueReference vr, unsigned first, int firstCount, unsigned second, int secondCount, bool* isFirst,
                 int* index) {
    const unsigned category = referenceCategory(vr);
    const int k = static_cast<int>(referenceIndex(vr));
    *index = k;
    if (category == first) {
        *isFirst = true;
        return k < firstCount;
    }
    *isFirst = false;
    return category == second && k < secondCount;
}
}  // namespace

fmi2Status analyticDirectionalDerivative(ModelInstance* instance, const fmi2ValueReference vUnknown_ref[],
                                         size_t nUnknown, const fmi2ValueReference vKnown_ref[], size_t nKnown,
                                         const fmi2Real dvKnown[], fmi2Real dvUnknown[]) {
    int nx = 0, second = 0, nu = 0, ny = 0, nw = 0, np = 0, nrel = 0, zero1 = 0, zero2 = 0;
    modelDimensions(&nx, &second, &nu, &ny, &nw, &np, &nrel, &zero1, &zero2);
    const size_t x = static_cast<size_t>(nx), u = static_cast<size_t>(nu), y = static_cast<size_t>(ny);
    fmi2Status result = fmi2OK;
    if (!ensureMatrix(instance, instance->jacobianA, instance->capacityA, x * x) ||
        !ensureMatrix(instance, instance->jacobianB, instance->capacityB, x * u) ||
        !ensureMatrix(instance, instance->jacobianC, instance->capacityC, x * y) ||
        !ensureMatrix(instance, instance->jacobianD, instance->capacityD, y * u)) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: memory allocation failed", kName);
        return terminateOnError(instance);
    }
    if (instance->levelDone <= 1 || instance->linearizationStale != 0) {
        setJacobianArrays(instance->instanceData, instance->jacobianA, instance->jacobianB, instance->jacobianC,
                          instance->jacobianD, nx, nu, ny, 0, 0, 0, 0);
        if (evaluateModel(instance, 2, kName, nullptr) != 0) {
            result = fmi2Error;
        } else {
            instance->linearizationStale = 0;
        }
    }
    for (size_t j = 0; j < nKnown && result == fmi2OK; ++j) {
        bool isState = false;
        int s = 0;
        if (dvKnown[j] == 0.0) continue;
        if (!referenceIn(vKnown_ref[j], kCategoryState, nx, kCategoryInput, nu, &isState, &s)) {
            logToImporter(instance, instance->instanceName, fmi2Error, "",
                          "%s: v_ref[%d] refers neither to state nor input", kName, static_cast<int>(j));
            result = fmi2Error;
            break;
        }
        for (size_t i = 0; i < nUnknown; ++i) {
            bool isDerivative = false;
            int r = 0;
            if (!referenceIn(vUnknown_ref[i], kCategoryDerivative, nx, kCategoryOutput, ny, &isDerivative, &r)) {
                logToImporter(instance, instance->instanceName, fmi2Error, "",
                              "%s: z_ref[%d] refers neither to state derivative nor output", kName,
                              static_cast<int>(i));
                result = fmi2Error;
                break;
            }
            const double* matrix = isDerivative ? (isState ? instance->jacobianA : instance->jacobianB)
                                                : (isState ? instance->jacobianC : instance->jacobianD);
            const int rows = isDerivative ? nx : ny;
            dvUnknown[i] +=
                matrix[static_cast<size_t>(rows) * static_cast<size_t>(s) + static_cast<size_t>(r)] * dvKnown[j];
        }
    }
    setJacobianArrays(instance->instanceData, nullptr, nullptr, nullptr, nullptr, nx, nu, ny, 0, 0, 0, 0);
    if (result == fmi2Error) return terminateOnError(instance);
    return result;
}

fmi2Status fmiGetDirectionalDerivative(fmi2Component c, const fmi2ValueReference vUnknown_ref[], size_t nUnknown,
                                       const fmi2ValueReference vKnown_ref[], size_t nKnown, const fmi2Real dvKnown[],
                                       fmi2Real dvUnknown[]) {
    auto* instance = static_cast<ModelInstance*>(c);
    if (instance == nullptr) return fmi2Error;
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s", kName);
    logToImporter(instance, instance->instanceName, fmi2OK, "", "%s", kName);
    if ((nUnknown > 0 && (vUnknown_ref == nullptr || dvUnknown == nullptr)) ||
        (nKnown > 0 && (vKnown_ref == nullptr || dvKnown == nullptr))) {
        return refuseNullArgument(instance, kName);
    }
    for (size_t i = 0; i < nUnknown; ++i) dvUnknown[i] = 0.0;
    // Nothing to differentiate, or nothing to differentiate by: the product is zero.
    if (nUnknown == 0 || nKnown == 0) return fmi2OK;
    return kAnalyticLinearizationAvailable && instance->auxiliarySettingAllowed == 0
               ? analyticDirectionalDerivative(instance, vUnknown_ref, nUnknown, vKnown_ref, nKnown, dvKnown, dvUnknown)
               : finiteDifferences(instance, vUnknown_ref, nUnknown, vKnown_ref, nKnown, dvKnown, dvUnknown);
}
