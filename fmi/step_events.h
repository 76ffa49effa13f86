// Events within one co-simulation step. A run of events at which time does not move on (a
// model that asks for an event at every integrator step, fixed steps below the resolution of
// the time) would hold the host for ever: past a bound the step fails.
#pragma once

struct ModelInstance;

// Starts the count for a new step.
void beginStepEvents(ModelInstance* instance);

// Called before each event update inside a step, at the instance time. False, after logging
// the time, when too many events in a row left time where it was.
bool stepEventMakesProgress(ModelInstance* instance);
