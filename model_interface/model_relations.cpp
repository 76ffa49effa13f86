// The template's relation and sample operators that generated code calls: each hands the
// record's slots to the runtime services of relations and time events.
//
// Both run inside model evaluations: they hold no object with a destructor.
#include <math.h>

#include "c_locale.h"
#include "messages.h"
#include "option_bits.h"
#include "relations.h"
#include "runtime_status.h"
#include "template.h"
#include "time_events.h"

namespace {
constexpr double kSampleTolerance = 5e-14;
constexpr double kLargeBandScale = 1e-4;
constexpr int kGrowthAfterPasses = 5;
constexpr size_t kTextSize = 128;
constexpr char kNotPositive[] = "Sample did not have positive sample interval";

InstanceData* orDefault(InstanceData* record) { return record != nullptr ? record : defaultInstanceRecord(); }

int32_t optionBits(const InstanceData* record) {
    return record->intInfo != nullptr ? record->intInfo[1] : runtimeIntInfo()[1];
}
}  // namespace

// In: relation i (from 1) of the record with its texts, the option bits, the direction (less)
// and the negation. Updates relationState[i] and the hysteresis slots of relation i.
void evaluateModelRelation(InstanceData* record, const char* relationText, const char* crossingText, int i,
                           uint32_t flags, int less, int negate) {
    InstanceData* R = orDefault(record);
    if (i < 1 || i > model_config::kRelations) return;
    const double scale = R->relationScale[i - 1];
    relationWithHysteresis(relationText, crossingText, &R->relationState[i], &R->relationHysteresis[i - 1],
                           &R->relationIndicator[i - 1], R->eventEpsilon * scale, R->relationCrossing[i - 1],
                           R->initialCall, flags, &R->eventDetected, &R->relationChanged, less, negate,
                           R->crossingActive[i], kLargeBandScale * scale,
                           R->iterationCount > kGrowthAfterPasses ? 1 : 0);
}

// In: the time and the sample (start, interval) kept in sample word index, the initial flag and
// whether the sample is checked. 1 when an instant fires in the first pass of an event
// iteration, else 0.
int instanceSampleEvent(InstanceData* record, double time, double start, double interval, int index, int initial,
                        int check) {
    InstanceData* R = orDefault(record);
    if (!(interval > 0.0)) {
        RaiseError(kNotPositive);
        return 0;
    }
    if (index < 0 || index >= model_layout::kSampleWords) {
        char text[kTextSize];
        SnprintfC(text, sizeof(text), "Sample slot %d is outside the sample words of the model.", index);
        RaiseError(text);
        return 0;
    }
    double& counter = R->sampleCounters[index];
    int32_t& active = R->sampleFlags[index];
    double* realInfo = instanceRealInfo(R);
    if (initial != 0 || (check != 0 && active == 0)) {
        realInfo[3] = fmax(realInfo[3], fabs(start));
        const double n = NextSampleIndex(fmax(time, start), start, interval);
        if (initial != 0 || n > counter) counter = n;
    }
    if (check == 0) return 0;
    const double next =
        sampleCounterAfter(counter, time + kSampleTolerance * (fabs(time) + realInfo[3]), start, interval);
    const bool fired = next > counter;
    counter = next;
    active = 1;
    RegisterTimeEvent(start + (counter - 1.0) * interval, R);
    if (!fired || R->iterationCount != 1) return 0;
    const int32_t options = optionBits(R);
    if ((options & kOptionEventLog) != 0 && (initial == 0 || (options & kOptionInitialEventLog) != 0)) {
        char sample[kTextSize];
        char title[kTextSize];
        SnprintfC(sample, sizeof(sample), "sample(%g,%g)", start, interval);
        SnprintfC(title, sizeof(title), "Sample event (%.60s) at time:", sample);
        LogMessageValue(title, time);
    }
    return 1;
}
