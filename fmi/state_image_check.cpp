// The values an FMU-state image may hold, field by field. Each range is what the code that
// writes the field can produce (the FMI layer, the evaluation driver, the model code, reset and
// the default record), with room to spare where a bound is only a matter of counting; values
// the host hands in unchecked (loggingOn, toleranceDefined) are not checked.
#include "state_image_check.h"

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include "c_locale.h"
#include "cvode_context.h"
#include "host_logging.h"
#include "model_instance.h"
#include "template.h"

namespace {
constexpr char kDeserializeName[] = "fmi2DeSerializeFMUstate";
constexpr char kNeverWrittenFormat[] = "%s: the image holds a value this library never writes: %s%s";
constexpr char kInStart[] = " in the start of initialization";

struct IntRange {
    int32_t low;
    int32_t high;
};
constexpr IntRange kFlag{0, 1};
// Counts go on modulo 2^32, so any value is one a long enough run writes.
constexpr IntRange kCounter{INT32_MIN, INT32_MAX};
// A switch or word this library only ever clears.
constexpr IntRange kCleared{0, 0};

template <typename Owner>
struct IntField {
    const char* name;
    int32_t Owner::*field;
    IntRange range;
};

template <typename Owner>
struct RealField {
    const char* name;
    double Owner::*field;
    double low;
    double high;
};

// The demand bits of a value reference (bits 28-31) can ask for any level up to 15.
constexpr IntRange kLevelDone{-1, 15};

// The driver sets 25 restart passes at every initialisation call; the default record has 0.
constexpr int32_t kMaxRestartPasses = 25;
// The passes of an event iteration: 0 at the start of a call below event mode, counted up to the
// end of the range by calls in event mode that keep failing (a model asking for re-evaluations
// without end adds 1000 a call), never below 0.
constexpr IntRange kPassCount{0, INT32_MAX};
// The continuation starts at the default step 0.1, doubles it only below 0.08 and halves it only
// above 1e-4, so a step stays inside (5e-5, 0.16).
constexpr double kMinHomotopyStep = 5e-5;
constexpr double kMaxHomotopyStep = 0.16;

// Instance fields of an image. instanceState, fixedStepCounter and the times are checked apart.
constexpr IntField<ModelInstance> kInstanceFields[] = {
    // -1 at the initialisation call, otherwise a section (1 to 3) or the demand of the last
    // evaluation: a read evaluates with the demand its value references carry (0 to 15; the
    // time is read with 15).
    {"levelDone", &ModelInstance::levelDone, kLevelDone},
    {"terminatedByModel", &ModelInstance::terminatedByModel, kFlag},
    {"resultGenerationOn", &ModelInstance::resultGenerationOn, kFlag},
    {"inputsChanged", &ModelInstance::inputsChanged, kFlag},
    {"newDiscreteStatesNeeded", &ModelInstance::newDiscreteStatesNeeded, kFlag},
    {"linearizationStale", &ModelInstance::linearizationStale, kFlag},
    {"perturbationActive", &ModelInstance::perturbationActive, kFlag},
    {"inputChangedInStep", &ModelInstance::inputChangedInStep, kFlag},
    {"firstEvent", &ModelInstance::firstEvent, kFlag},
    // Only reset writes it.
    {"eventPhaseFlag", &ModelInstance::eventPhaseFlag, kCleared},
    {"auxiliarySettingAllowed", &ModelInstance::auxiliarySettingAllowed, kFlag},
    {"initializationRestartDue", &ModelInstance::initializationRestartDue, kFlag},
};

// Option bits of intInfo[1]: event logging and its details, nonlinear results, iterations and
// debug output, quiet, minimum-norm reports, dominating components, nonlinear statistics.
constexpr uint32_t kOptionBits = 0x2 | 0x4 | 0x40 | 0x80 | 0x100 | 0x400 | 0x1000 | 0x8000 | 0x20000;
// intInfo[2]: "allow inconsistent singular systems".
constexpr uint32_t kSingularSystemBits = 0x1;

struct WordRule {
    IntRange range;
    uint32_t bits;  // when not 0: the word is a set of these bits, and range is not used
};

// The 13 intInfo words. Crossing prediction [0], inline integration [5] and the words [7], [10],
// [11] and [12] are never set by these libraries; [6] is the model's step-event request.
constexpr WordRule kIntInfoRules[kIntInfoCount] = {
    {kCleared, 0}, {kCleared, kOptionBits}, {kCleared, kSingularSystemBits}, {kFlag, 0}, {kFlag, 0},
    {kCleared, 0}, {kFlag, 0},              {kCleared, 0},                   {kCounter, 0}, {kFlag, 0},
    {kCleared, 0}, {kCleared, 0},           {kCleared, 0},
};

// realInfo: the inline step stays 0 (inline integration is never on); the time scale and the
// output interval are not negative, and the time scale is infinite after a sample that starts
// at an infinite time (a parameter the host set so); the rest are numbers.
constexpr double kRealInfoLow[kRealInfoCount] = {0.0, -DBL_MAX, -DBL_MAX, 0.0, 0.0};
constexpr double kRealInfoHigh[kRealInfoCount] = {0.0, DBL_MAX, DBL_MAX, INFINITY, DBL_MAX};

// Driver-owned and model-written fields of the record. errorCode and modelPhase are checked
// apart; homotopyTriedAt, a past value of the initialisation count, is only compared with it.
constexpr IntField<InstanceData> kRecordFields[] = {
    {"eventFlag", &InstanceData::eventFlag, kFlag},
    // Set from intInfo[5], which is never on.
    {"inlineIntegration", &InstanceData::inlineIntegration, kCleared},
    {"iterationActive", &InstanceData::iterationActive, kFlag},
    // No model asks for a restart; the driver turns a request of 1 into 2 and then clears it.
    {"restartRequest", &InstanceData::restartRequest, {0, 2}},
    {"iterationCount", &InstanceData::iterationCount, kPassCount},
    {"maxIterations", &InstanceData::maxIterations, {0, kMaxRestartPasses}},
    {"firstCallPending", &InstanceData::firstCallPending, kFlag},
    {"initializationCount", &InstanceData::initializationCount, kCounter},
    {"homotopyStepReduced", &InstanceData::homotopyStepReduced, kFlag},
    {"reiterateRequest", &InstanceData::reiterateRequest, kFlag},
    {"homotopyUsed", &InstanceData::homotopyUsed, kFlag},
    {"homotopyActive", &InstanceData::homotopyActive, kFlag},
    {"initialCall", &InstanceData::initialCall, kFlag},
    {"eventDetected", &InstanceData::eventDetected, kFlag},
    {"relationChanged", &InstanceData::relationChanged, kFlag},
    {"crossingEventFlag", &InstanceData::crossingEventFlag, kFlag},
    {"furtherChangeFlag", &InstanceData::furtherChangeFlag, kFlag},
    {"keepParameterChanged", &InstanceData::keepParameterChanged, kFlag},
    {"parameterChanged", &InstanceData::parameterChanged, kFlag},
    {"parameterCounter", &InstanceData::parameterCounter, kCounter},
    {"jacobianMode", &InstanceData::jacobianMode, kFlag},
    {"storedCount", &InstanceData::storedCount,
     {0, static_cast<int32_t>(sizeof(InstanceData::storedValues) / sizeof(double))}},
    {"storedValid", &InstanceData::storedValid, kFlag},
    {"sectionActive", &InstanceData::sectionActive, kFlag},
};

constexpr RealField<InstanceData> kRecordReals[] = {
    {"modelTime", &InstanceData::modelTime, -DBL_MAX, DBL_MAX},
    {"initializationTime", &InstanceData::initializationTime, -DBL_MAX, DBL_MAX},
    // 0 in the default record, 1e-10 from the first initialisation call on.
    {"eventEpsilon", &InstanceData::eventEpsilon, 0.0, 1e-10},
    {"homotopyLambda", &InstanceData::homotopyLambda, 0.0, 1.0},
    {"homotopyLastLambda", &InstanceData::homotopyLastLambda, 0.0, 1.0},
    {"homotopyStep", &InstanceData::homotopyStep, kMinHomotopyStep, kMaxHomotopyStep},
    {"earliestTimeEvent", &InstanceData::earliestTimeEvent, -DBL_MAX, DBL_MAX},
};

// Walks the fields of one image and keeps the text of the first value refused.
class ImageValues {
public:
    explicit ImageValues(const char* where) : where_(where) {}

    const char* where() const { return where_; }
    const char* refused() const { return refused_; }

    bool integer(const char* name, int index, int32_t value, IntRange range) {
        if (value >= range.low && value <= range.high) return true;
        return refuseInteger(name, index, value);
    }
    // A range with one value missing from it.
    bool integerBut(const char* name, int32_t value, IntRange range, int32_t missing) {
        if (value != missing && value >= range.low && value <= range.high) return true;
        return refuseInteger(name, -1, value);
    }
    bool bits(const char* name, int index, int32_t value, uint32_t allowed) {
        if ((static_cast<uint32_t>(value) & ~allowed) == 0) return true;
        return refuseInteger(name, index, value);
    }
    // NaN fails both comparisons.
    bool real(const char* name, int index, double value, double low, double high) {
        if (value >= low && value <= high) return true;
        char number[48];
        SnprintfC(number, sizeof number, "%g", value);
        return refuse(name, index, number);
    }
    bool counter(const char* name, uint64_t value, uint64_t high) {
        if (value <= high) return true;
        char number[48];
        snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(value));
        return refuse(name, -1, number);
    }

private:
    bool refuseInteger(const char* name, int index, int32_t value) {
        char number[48];
        snprintf(number, sizeof number, "%d", value);
        return refuse(name, index, number);
    }
    bool refuse(const char* name, int index, const char* number) {
        if (index < 0) {
            snprintf(refused_, sizeof refused_, "%s = %s", name, number);
        } else {
            snprintf(refused_, sizeof refused_, "%s[%d] = %s", name, index, number);
        }
        return false;
    }

    const char* where_;
    char refused_[128] = "";
};

bool statusArraysWritable(ImageValues& values, const ModelInstance* owner, size_t intWords) {
    for (size_t k = 0; k < kRealInfoCount; ++k) {
        if (!values.real("realInfo", static_cast<int>(k), owner->realInfo[k], kRealInfoLow[k], kRealInfoHigh[k])) {
            return false;
        }
    }
    for (size_t k = 0; k < intWords; ++k) {
        const WordRule& rule = kIntInfoRules[k];
        const int32_t word = owner->intInfo[k];
        const bool ok = rule.bits != 0 ? values.bits("intInfo", static_cast<int>(k), word, rule.bits)
                                       : values.integer("intInfo", static_cast<int>(k), word, rule.range);
        if (!ok) return false;
    }
    return true;
}

bool recordWritable(ImageValues& values, const InstanceData* record) {
    if (record == nullptr) return true;
    // Phases the FMI layer and the driver set: 0, 2 to 5, and -1 from a model stopping its sections.
    if (!values.integerBut("modelPhase", record->modelPhase, {-1, 5}, 1)) return false;
    for (const IntField<InstanceData>& f : kRecordFields) {
        if (!values.integer(f.name, -1, record->*f.field, f.range)) return false;
    }
    // The driver's 0 and 1, a model's terminate and stop requests and its homotopy requests.
    const int32_t errorCode = record->errorCode;
    if (!(errorCode >= -999 && errorCode <= -996) && !values.integer("errorCode", -1, errorCode, {0, 1})) return false;
    for (const RealField<InstanceData>& f : kRecordReals) {
        if (!values.real(f.name, -1, record->*f.field, f.low, f.high)) return false;
    }
    for (size_t k = 0; k < sizeof(record->timeStamps) / sizeof(double); ++k) {
        if (!values.real("timeStamps", static_cast<int>(k), record->timeStamps[k], -DBL_MAX, DBL_MAX)) return false;
    }
    return true;
}

// The integrator's course a co-simulation image carries: its flags, and a held root beyond the
// time the step ended at. The times a step leaves are numbers; the host's step end is whatever
// the host computed (NaN before the first step), and the arrays are values of the model.
bool courseWritable(ImageValues& values, const ModelInstance* state) {
    const CvodeContext* course = state->cvode;
    if (course == nullptr) return true;
    if (!values.integer("rootPending", -1, course->rootPending, kFlag) ||
        !values.integer("inputDerivativesActive", -1, course->inputDerivativesActive, kFlag) ||
        !values.integer("stretchOpen", -1, course->stretchOpen, kFlag) ||
        !values.real("inputBaseTime", -1, course->inputBaseTime, -DBL_MAX, DBL_MAX) ||
        !values.real("previousOutputsTime", -1, course->previousOutputsTime, -DBL_MAX, DBL_MAX) ||
        !values.real("stretchEndTime", -1, course->stretchEndTime, -DBL_MAX, DBL_MAX)) {
        return false;
    }
    return course->rootPending == 0 || values.real("pendingRootTime", -1, course->pendingRootTime, state->time, DBL_MAX);
}

bool stateWritable(ImageValues& values, const ModelInstance* state) {
    // There is no instance state 2.
    if (!values.integerBut("instanceState", state->instanceState, {kStateInstantiated, kStateTerminated}, 2)) {
        return false;
    }
    for (const IntField<ModelInstance>& f : kInstanceFields) {
        if (!values.integer(f.name, -1, state->*f.field, f.range)) return false;
    }
    // Counts inline steps only, and inline integration is never on.
    if (!values.counter("fixedStepCounter", state->fixedStepCounter, 0)) return false;
    // An image holds the first 11 intInfo words.
    return statusArraysWritable(values, state, 11) && recordWritable(values, state->instanceData) &&
           courseWritable(values, state);
}

bool startWritable(ImageValues& values, const ModelInstance* start) {
    return values.integer("levelDone", -1, start->levelDone, kLevelDone) &&
           statusArraysWritable(values, start, kIntInfoCount) && recordWritable(values, start->instanceData);
}
}  // namespace

bool stateImageValuesWritable(ModelInstance* instance, const ModelInstance* state) {
    ImageValues own("");
    ImageValues start(kInStart);
    ImageValues* refused = nullptr;
    if (!stateWritable(own, state)) {
        refused = &own;
    } else if (state->initializationStart != nullptr && !startWritable(start, state->initializationStart)) {
        refused = &start;
    }
    if (refused == nullptr) return true;
    logToImporter(instance, instance->instanceName, fmi2Error, "", kNeverWrittenFormat, kDeserializeName,
                  refused->refused(), refused->where());
    return false;
}
