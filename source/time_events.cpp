// Time events, sample events and the small event built-ins of generated code.
//
// The services here run inside model evaluations and may raise: they hold no object with a
// destructor.
#include "time_events.h"

#include <math.h>
#include <time.h>

#include "c_locale.h"
#include "instance_data.h"
#include "messages.h"
#include "option_bits.h"
#include "runtime_status.h"
#include "template.h"
#include "thread_context.h"

namespace {
constexpr double kMergeTolerance = 1.3322676295501878e-15;  // 3 x 2^-51
constexpr double kTimeEventTolerance = 4e-14;
constexpr double kSampleTolerance = 5e-14;
constexpr double kNoTimeEvent = 1e30;
constexpr int kInitialCallWithoutSamples = 2;
constexpr int kCounterAdjustSteps = 4;
constexpr size_t kSampleTextSize = 64;
constexpr size_t kSampleTitleSize = 128;

constexpr char kNotPositive[] = "Sample did not have positive sample interval";
constexpr char kTimeEventText[] = "Time event at time:";

InstanceData* orDefault(InstanceData* record) { return record != nullptr ? record : defaultInstanceRecord(); }

int32_t optionBits(const InstanceData* record) {
    return record->intInfo != nullptr ? record->intInfo[1] : runtimeIntInfo()[1];
}

// Slot i holds a sample in the words i and i + 1.
bool validSlot(int slot) { return slot >= 0 && slot + 1 < model_layout::kSampleWords; }

void raiseBadSlot(int slot) {
    char text[kSampleTitleSize];
    SnprintfC(text, sizeof(text), "Sample slot %d is outside the sample words of the model.", slot);
    RaiseError(text);
}

// "Sample event (sample(start,interval)) at time:" with the time, when events are logged.
void logSampleEvent(const InstanceData* record, double t, double start, double interval, int initCall) {
    const int32_t options = optionBits(record);
    if ((options & kOptionEventLog) == 0 || (initCall != 0 && (options & kOptionInitialEventLog) == 0)) return;
    char sample[kSampleTextSize];
    char title[kSampleTitleSize];
    SnprintfC(sample, sizeof(sample), "sample(%g,%g)", start, interval);
    SnprintfC(title, sizeof(title), "Sample event (%.60s) at time:", sample);
    LogMessageValue(title, t);
}

// The start shared by SampleEvent and SampleEventShifted: refuses a non-positive interval or a
// bad slot; at the initial call (or when the sample has no counter yet) sets the counter to the
// first instant at or after max(t, start). False when the sample must return 0 at once.
bool prepareSample(InstanceData* R, double t, double start, double interval, int slot, int initCall, int evaluate) {
    if (!(interval > 0.0)) {
        RaiseError(kNotPositive);
        return false;
    }
    if (!validSlot(slot)) {
        raiseBadSlot(slot);
        return false;
    }
    double& counter = R->sampleCounters[slot];
    if (initCall != 0 || (evaluate != 0 && counter == 0.0)) {
        if (initCall == kInitialCallWithoutSamples) return false;
        double* realInfo = instanceRealInfo(R);
        realInfo[3] = fmax(realInfo[3], fabs(start));
        const double k = NextSampleIndex(fmax(t, start), start, interval);
        if (initCall != 0 || k > counter) counter = k;
    }
    return true;
}
}  // namespace

// In: the current counter, a limit time, the sample. The smallest counter n >= counter whose
// instant start + (n - 1) x interval lies after limit. Computed directly from the limit and
// corrected by a few single steps, so a large time jump costs no more than a small one.
double sampleCounterAfter(double counter, double limit, double start, double interval) {
    auto instant = [start, interval](double n) { return start + (n - 1.0) * interval; };
    if (!(instant(counter) <= limit)) return counter;
    double n = NextSampleIndex(limit, start, interval);
    if (!(n > counter)) n = counter + 1.0;
    for (int k = 0; k < kCounterAdjustSteps && n - 1.0 > counter && instant(n - 1.0) > limit; ++k) n -= 1.0;
    for (int k = 0; k < kCounterAdjustSteps && instant(n) <= limit; ++k) n += 1.0;
    return n;
}

void RegisterTimeEvent(double t, InstanceData* record) {
    InstanceData* R = orDefault(record);
    double* realInfo = instanceRealInfo(R);
    const double next = realInfo[2];
    const double tol = kMergeTolerance * (fabs(t) + realInfo[3]);
    if (next >= kNoTimeEvent) R->earliestTimeEvent = next;
    if (t >= next + tol) return;
    if (t < R->earliestTimeEvent) {
        R->earliestTimeEvent = t;
        if (next > t + tol) realInfo[2] = t;
    } else if (t <= R->earliestTimeEvent + tol) {
        if (t > next) realInfo[2] = t;
    }
}

void RegisterTimeEventGlobal(double t) { RegisterTimeEvent(t, defaultInstanceRecord()); }

double NextSampleIndex(double a, double start, double interval) { return ceil((a - start) / interval) + 1.0; }

int TimeEventRelation(double te, int, InstanceData* record, double t, double scale, int32_t* eventFlag,
                      int32_t* eventFlag2, int logFlag, int setEventFlag, int32_t* state) {
    if (eventFlag == nullptr || state == nullptr) return 0;
    const double tol = kTimeEventTolerance * (fabs(t) + scale);
    if (te - tol > t) {
        RegisterTimeEvent(te, record);
        if (*state == 1) {
            if (eventFlag2 != nullptr) *eventFlag2 = 1;
            *state = 0;
            if (setEventFlag != 0) *eventFlag = 1;
        }
    } else if (*state == 0) {
        if (eventFlag2 != nullptr) *eventFlag2 = 1;
        *state = 1;
        if (logFlag != 0) LogMessageValue(kTimeEventText, t);
        if (setEventFlag != 0) *eventFlag = 1;
    }
    return 0;
}

int SampleEvent(InstanceData* record, double t, double start, double interval, int slot, int initCall, int evaluate) {
    InstanceData* R = orDefault(record);
    if (!prepareSample(R, t, start, interval, slot, initCall, evaluate) || evaluate == 0) return 0;
    const double counter = R->sampleCounters[slot];
    const double tol = kSampleTolerance * (fabs(t) + instanceRealInfo(R)[3]);
    const double next = sampleCounterAfter(counter, t + tol, start, interval);
    R->sampleCounters[slot + 1] = next;
    R->sampleFlags[slot + 1] = 1;
    RegisterTimeEvent(start + (next - 1.0) * interval, R);
    const int fired = next > counter && R->iterationCount == 1 ? 1 : 0;
    if (fired != 0) logSampleEvent(R, t, start, interval, initCall);
    return fired;
}

int SampleEventShifted(InstanceData* record, double t, double start, double interval, int d, int e, int slot,
                       int initCall, int evaluate) {
    InstanceData* R = orDefault(record);
    if (e <= 0) {
        RaiseError(kNotPositive);
        return 0;
    }
    if (!prepareSample(R, t, start, interval, slot, initCall, evaluate) || evaluate == 0) return 0;
    const double counter = R->sampleCounters[slot];
    const double tol = kSampleTolerance * (fabs(t) + instanceRealInfo(R)[3]);
    const double next = sampleCounterAfter(counter, t + tol, start, interval);
    R->sampleCounters[slot + 1] = next;
    R->sampleFlags[slot + 1] = 1;
    const double period = e;
    const double offset = static_cast<double>(e) - d - 1;
    const double n = floor((0.1 + next - 2.0 - offset) / period);
    const double l = n * period + offset;
    RegisterTimeEvent(start + (l + period) * interval, R);
    const int fired = next > counter && l == next - 2.0 && n >= 0.0 && R->iterationCount == 1 ? 1 : 0;
    if (fired != 0) logSampleEvent(R, t, start, interval, initCall);
    return fired;
}

double HomotopyBlend(double actual, double simplified, InstanceData* record) {
    InstanceData* R = record != nullptr ? record : BoundInstanceOrDefault();
    R->homotopyUsed = 1;
    return simplified * (1.0 - R->homotopyLambda) + actual * R->homotopyLambda;
}

// The processor clock in milliseconds.
double ElapsedTime(double* start, int mode) {
    const double now = clockTicks() * (1000.0 / CLOCKS_PER_SEC);
    if (mode == 0) {
        if (start != nullptr) *start = now;
        return now;
    }
    return start != nullptr ? 0.001 * (now - *start) : 0.0;
}

double ElapsedTimeSinceFirstCall() {
    static double firstCall = 0.0;
    static bool started = false;
    if (!started) {
        started = true;
        return ElapsedTime(&firstCall, 0);
    }
    return ElapsedTime(&firstCall, 1);
}

int EnumCheck(int value, int maxEnumValue, const char* text) {
    RuntimeAssert(value >= 1 && value <= maxEnumValue, "toConvert >= 1 && toConvert <= maxEnumValue", text);
    return value;
}

int EventIterationActive() { return BoundInstanceOrDefault()->iterationActive; }

const char* DefaultResourcesDirectory() { return resourcesDirectory(nullptr); }
