// Events within one co-simulation step: the count of events in a row without progress in time.
#include "step_events.h"

#include <math.h>

#include "host_logging.h"
#include "model_instance.h"

namespace {
// Events at one instant follow each other when a time event, a state event and a step event
// meet; far fewer than this.
constexpr int kMaxEventsWithoutProgress = 100;
constexpr double kTwoPow47 = 7.105427357601002e-15;  // 2^-47, some 30 ulps of the time

// Time moved on beyond rounding since the last event.
bool timeMovedOn(double last, double now) { return !(fabs(now - last) <= (fabs(now) + 1.0) * kTwoPow47); }
}  // namespace

void beginStepEvents(ModelInstance* instance) {
    instance->eventsWithoutProgress = 0;
    instance->lastStepEventTime = NAN;
}

bool stepEventMakesProgress(ModelInstance* instance) {
    const double now = instance->time;
    if (timeMovedOn(instance->lastStepEventTime, now)) {
        instance->eventsWithoutProgress = 0;
    } else if (++instance->eventsWithoutProgress >= kMaxEventsWithoutProgress) {
        logToImporter(instance, instance->instanceName, fmi2Error, "",
                      "fmi2DoStep: %d events in a row without progress in time at t = %.16g", kMaxEventsWithoutProgress,
                      now);
        return false;
    }
    instance->lastStepEventTime = now;
    return true;
}
