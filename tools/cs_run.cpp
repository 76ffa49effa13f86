// The co-simulation run: steps of --step, shortened to land on --at times and the stop time;
// --at values are set between steps; one row at every communication point, taken before the
// changes due there are set.
#include "cs_run.h"

#include <math.h>

#include "time_grid.h"

namespace {
// After a discarded step: the model ended the run, or the step failed.
RunEnd discarded(HostSession& session, double from, double to, RunCounters* counters) {
    fmi2Boolean terminated = fmi2False;
    double last = from;
    bool byModel = session.fmu.getBooleanStatus(session.instance, fmi2Terminated, &terminated) == fmi2OK &&
                   terminated != fmi2False;
    if (session.fmu.getRealStatus(session.instance, fmi2LastSuccessfulTime, &last) != fmi2OK) last = from;
    counters->time = last;
    if (byModel) {
        fprintf(stderr, "terminated by model at t = %.16g\n", last);
        return RunEnd::terminatedByModel;
    }
    fprintf(stderr, "error: fmi2DoStep from t = %.16g to %.16g returned Discard\n", from, to);
    return RunEnd::failed;
}
}  // namespace

RunEnd runCoSimulation(HostSession& session, RunCounters* counters) {
    const HostOptions& options = session.options;
    double t = options.startTime;
    counters->time = t;
    if (!session.instantiate(fmi2CoSimulation) || !session.initialize() || !session.writeRow(t)) {
        return RunEnd::failed;
    }
    TimeGrid grid(options);
    while (!grid.finished(t)) {
        if (grid.changeDue(t)) {
            while (const TimedSetting* change = grid.takeDueChange(t)) {
                if (!session.setReal(change->vr, change->value, t)) return RunEnd::failed;
            }
            ++counters->events;
        }
        const double target = grid.next(t, INFINITY);
        fmi2Status status = session.fmu.doStep(session.instance, t, target - t, fmi2True);
        if (status == fmi2Discard) return discarded(session, t, target, counters);
        if (!session.accept(status, "fmi2DoStep", t)) return RunEnd::failed;
        t = target;
        ++counters->steps;
        counters->time = t;
        if (!session.writeRow(t)) return RunEnd::failed;
    }
    return RunEnd::completed;
}
