// Reading and writing variables by value reference, with lazy evaluation of the model.
#include <math.h>
#include <string.h>

#include <limits>

#include "evaluate_model.h"
#include "fmi_bodies.h"
#include "host_logging.h"
#include "initialization_start.h"
#include "input_interpolation.h"
#include "model_instance.h"
#include "state_machine.h"
#include "state_rules.h"
#include "value_reference.h"
#include "wrapping_count.h"

namespace {
// accept stores the value; mayNotChange and cannotSet both refuse with fmi2Warning but log
// different texts.
enum class SetPermission { accept, mayNotChange, cannotSet };

// One member of the numeric setter or getter family.
struct NumericFamily {
    const char* name;       // the body name that starts every message
    // The tag holds only the letter; each message format puts the # around it.
    const char* tag;        // "#r", "#i" or "#b"
    bool integerValues;     // Integer or Boolean: truncated on reading
    bool discardOnFailure;  // QiErr 1 gives fmi2Discard instead of termination
};

constexpr NumericFamily kSetReal{"fmiSetReal", "r", false, false};
constexpr NumericFamily kSetInteger{"fmiSetInteger", "i", true, false};
constexpr NumericFamily kSetBoolean{"fmiSetBoolean", "b", true, false};
// Only the real getter discards on QiErr 1; every other family terminates on any failure.
constexpr NumericFamily kGetReal{"fmiGetReal", "r", false, true};
constexpr NumericFamily kGetInteger{"fmiGetInteger", "i", true, false};
constexpr NumericFamily kGetBoolean{"fmiGetBoolean", "b", true, false};

ModelInstance* asInstance(fmi2Component c) { return static_cast<ModelInstance*>(c); }

// Decides by category and instance state whether a setter may write; a category with no case, such
// as time or string, cannot be set.
SetPermission setPermission(const ModelInstance* instance, unsigned category) {
    int state = instance->instanceState;
    switch (category) {
        case kCategoryParameter:
        case kCategoryState:
        case kCategoryInput:
        case kCategoryBlockA:
        case kCategoryBlockA2:
            return SetPermission::accept;
        case kCategoryDerivative:
        case kCategoryOutput:
            // Derivatives and outputs can be set only before initialisation, in the instantiated
            // state.
            return state == kStateInstantiated ? SetPermission::accept : SetPermission::mayNotChange;
        case kCategoryAuxiliary:
            // Auxiliaries are writable before and during initialisation, and at any time while
            // intInfo[5] or auxiliarySettingAllowed is nonzero.
            return state == kStateInstantiated || state == kStateInitializationMode || instance->intInfo[5] != 0 ||
                           instance->auxiliarySettingAllowed != 0
                       ? SetPermission::accept
                       : SetPermission::mayNotChange;
        case kCategoryInputReadOnly:
        case kCategoryParameterReadOnly:
            return SetPermission::mayNotChange;
        default:
            return SetPermission::cannotSet;
    }
}

// Saturating truncation toward zero, so that no stored value can make the conversion undefined.
int truncateToInteger(double value) {
    // Examples: 3.9 gives 3, -3.9 gives -3, 1e12 gives INT_MAX, NaN gives 0.
    if (isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// After the accepted values of a setter call: whatever changed invalidates computed values.
// In co-simulation the change also waits for the next step, which must restart the integrator
// from it even when a reading has evaluated the model in between.
void markChanged(ModelInstance* instance) {
    // levelDone 0 makes the next read with a demand above 0 evaluate again, and inputsChanged does
    // the same in initialisation mode.
    instance->levelDone = 0;
    instance->inputsChanged = 1;
    instance->linearizationStale = 1;
    if (instance->fmuType == fmi2CoSimulation) instance->inputChangedInStep = 1;
}

template <typename T>
fmi2Status setNumeric(const NumericFamily& family, fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                      const T value[]) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    // An nvr of 0 returns fmi2OK before vr and value are checked, so NULL arrays are accepted for
    // an empty call.
    if (nvr == 0) return fmi2OK;
    if (vr == nullptr || value == nullptr) return refuseNullArgument(instance, family.name);
    bool changed = false;
    fmi2Status status = fmi2OK;
    // References are handled in order; the first refused one ends the loop with fmi2Warning,
    // leaving the earlier values written.
    for (size_t i = 0; i < nvr; ++i) {
        unsigned category = referenceCategory(vr[i]);
        unsigned index = referenceIndex(vr[i]);
        size_t count = 0;
        double* array = categoryArray(instance, category, &count);
        SetPermission permission = setPermission(instance, category);
        // A category that may be set but has no array, or an index at or past its count, is
        // treated as unknown.
        if (permission == SetPermission::accept && (array == nullptr || index >= count)) {
            permission = SetPermission::cannotSet;
        }
        if (permission == SetPermission::mayNotChange) {
            logToImporter(instance, instance->instanceName, fmi2Warning, "",
                          "%s: may not change #%s%u# at this stage, setting of variable ignored", family.name,
                          family.tag, vr[i]);
            status = fmi2Warning;
            break;
        }
        if (permission == SetPermission::cannotSet) {
            logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: cannot set #%s%u#  ", family.name,
                          family.tag, vr[i]);
            status = fmi2Warning;
            break;
        }
        // Every family stores into the same double arrays.
        double newValue = static_cast<double>(value[i]);
        // Booleans store 1.0 for any nonzero value, so 5 and 1 are stored as the same true.
        if (family.tag[0] == 'b') newValue = value[i] != 0 ? 1.0 : 0.0;
        // noteInitializationValue sees every accepted value, even one equal to what is stored.
        noteInitializationValue(instance, category, index, newValue);
        // Equal values change nothing and set no flags; a stored NaN never compares equal, so
        // writing over it always counts as a change.
        if (!(array[index] == newValue)) {
            array[index] = newValue;
            changed = true;
            // A changed parameter counts up intInfo[8]; a changed co-simulation input records its
            // base through recordInputBase.
            if (category == kCategoryParameter) instance->intInfo[8] = countUp(instance->intInfo[8]);
            if (category == kCategoryInput && instance->fmuType == fmi2CoSimulation) recordInputBase(instance, index);
        }
        // Every member logs the value as stored, with the format of fmiSetReal.
        logToImporter(instance, instance->instanceName, fmi2OK, "", "%s: #%s%u# = %g", family.name, family.tag, vr[i],
                      newValue);
    }
    // Values accepted before a refusal stay set, so their bookkeeping is done all the same.
    if (changed) markChanged(instance);
    return status;
}

// The result is the highest demand nibble among the references, or 0 for an empty call; the time
// reference counts as 15.
unsigned largestDemand(const fmi2ValueReference vr[], size_t nvr) {
    unsigned demand = 0;
    for (size_t i = 0; i < nvr; ++i) {
        unsigned d = vr[i] == kTimeReference ? 15u : referenceDemand(vr[i]);
        if (d > demand) demand = d;
    }
    return demand;
}

// A failed evaluation for a read: QiErr 1 discards where the family allows it, anything else
// terminates.
fmi2Status readFailure(ModelInstance* instance, const NumericFamily& family, int QiErr) {
    // QiErr 1 on fmiGetReal logs and returns fmi2Discard without terminating; any other QiErr or
    // family logs fmi2Error and terminates.
    if (QiErr == 1 && family.discardOnFailure) {
        logToImporter(instance, instance->instanceName, fmi2Discard, "", "%s: kvblock_ failed, QiErr = %d", family.name,
                      QiErr);
        return fmi2Discard;
    }
    logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: kvblock_ failed, QiErr = %d", family.name,
                  QiErr);
    return terminateOnError(instance);
}

// Evaluates the model when the references need more than is computed; returns the failure
// status, or fmi2OK.
fmi2Status evaluateForRead(ModelInstance* instance, const NumericFamily& family, unsigned demand) {
    int state = instance->instanceState;
    // A terminated instance never evaluates; its reads return the values last stored.
    if (state == kStateTerminated) return fmi2OK;
    // Values set in initialisation mode: the initialisation runs again with them, and that
    // computes all a read in initialisation mode returns.
    int QiErr = restartInitializationIfDue(instance);
    if (QiErr != 0) return readFailure(instance, family, QiErr);
    // Outside initialisation mode the levelDone check decides, inside it only inputsChanged does,
    // and an active perturbation forces evaluation in every state.
    bool due = (instance->levelDone < static_cast<int>(demand) && state != kStateInitializationMode) ||
               (state == kStateInitializationMode && instance->inputsChanged != 0) ||
               instance->perturbationActive != 0;
    if (!due) return fmi2OK;
    // Example: with a perturbation active and a demand of 0 the model is evaluated at level 3; a
    // demand of 2 stays 2.
    int evaluationDemand = instance->perturbationActive != 0 && demand < 1 ? 3 : static_cast<int>(demand);
    QiErr = evaluateModel(instance, evaluationDemand, nullptr, nullptr);
    if (QiErr == 0) return fmi2OK;
    return readFailure(instance, family, QiErr);
}

template <typename T>
fmi2Status getNumeric(const NumericFamily& family, fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                      T value[]) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (nvr > 0 && (vr == nullptr || value == nullptr)) return refuseNullArgument(instance, family.name);
    unsigned demand = largestDemand(vr, nvr);
    // The table refuses getValues only in state 0, before initialisation is entered.
    if (!callAllowed(instance, GuardedCall::getValues)) return refuseCall(instance, GuardedCall::getValues, family.name);
    fmi2Status status = evaluateForRead(instance, family, demand);
    if (status != fmi2OK) return status;
    for (size_t i = 0; i < nvr; ++i) {
        unsigned category = referenceCategory(vr[i]);
        unsigned index = referenceIndex(vr[i]);
        double read = 0.0;
        size_t count = 0;
        double* array = categoryArray(instance, category, &count);
        // The time reference is tested first because its category bits are also 15, so any other
        // reference in category 15 falls to the refusal branch.
        if (vr[i] == kTimeReference) {
            read = instance->time;
        } else if (category != kCategoryTime && array != nullptr && index < count) {
            read = array[index];
        } else {
            logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: cannot get #%s%u#", family.name,
                          family.tag, vr[i]);
            // Values read before an unknown reference stay in value; later entries are left
            // untouched.
            return fmi2Warning;
        }
        // Integer and Boolean families truncate toward zero and saturate, so 2.7 reads as 2 and a
        // stored 0.5 reads as a Boolean 0.
        if (family.integerValues) {
            int truncated = truncateToInteger(read);
            value[i] = static_cast<T>(truncated);
            logToImporter(instance, instance->instanceName, fmi2OK, "", "%s: #%s%u# = %g", family.name, family.tag,
                          vr[i], static_cast<double>(truncated));
        } else {
            // Reals are returned unchanged, NaN included.
            value[i] = static_cast<T>(read);
            logToImporter(instance, instance->instanceName, fmi2OK, "", "%s: #%s%u# = %g", family.name, family.tag,
                          vr[i], read);
        }
    }
    return fmi2OK;
}
}  // namespace

// Read-only categories share the arrays of their writable ones, so p and u serve both; strings and
// time have no array and report a count of 0.
double* categoryArray(ModelInstance* instance, unsigned category, size_t* count) {
    switch (category) {
        case kCategoryParameter:
        case kCategoryParameterReadOnly:
            *count = instance->np;
            return instance->p;
        case kCategoryState:
            *count = instance->nx;
            return instance->x;
        case kCategoryDerivative:
            *count = instance->nx;
            return instance->xd;
        case kCategoryOutput:
            *count = instance->ny;
            return instance->y;
        case kCategoryInput:
        case kCategoryInputReadOnly:
            *count = instance->nu;
            return instance->u;
        case kCategoryAuxiliary:
            *count = instance->nw;
            return instance->w;
        case kCategoryBlockA:
        case kCategoryBlockA2:
            *count = instance->nA;
            return instance->blockA;
        default:
            *count = 0;
            return nullptr;
    }
}

// Each public setter and getter binds its family to the shared template.
fmi2Status fmiSetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]) {
    return setNumeric(kSetReal, c, vr, nvr, value);
}
fmi2Status fmiSetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer value[]) {
    return setNumeric(kSetInteger, c, vr, nvr, value);
}
fmi2Status fmiSetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Boolean value[]) {
    return setNumeric(kSetBoolean, c, vr, nvr, value);
}
fmi2Status fmiGetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]) {
    return getNumeric(kGetReal, c, vr, nvr, value);
}
fmi2Status fmiGetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]) {
    return getNumeric(kGetInteger, c, vr, nvr, value);
}
fmi2Status fmiGetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]) {
    return getNumeric(kGetBoolean, c, vr, nvr, value);
}
