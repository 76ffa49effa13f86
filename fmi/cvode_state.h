// Copies of the CVODE context that go into FMU states of co-simulation instances.
#pragma once

#include "fmi2_types.h"
#include "model_instance.h"

struct ModelInstance;

// Copies the integrator context of source into target. A target without a context gets a
// state copy (plain arrays, no SUNDIALS objects); an instance target must already have its
// integrator. Integrator memory and statistics are not copied. Returns 0, or 1 after a failed
// allocation (logged through instance, target's context released).
int copyCvodeContext(ModelInstance* target, const ModelInstance* source, ModelInstance* instance);
// Saves the instance's integrator context into the state, with the statistics up to now.
fmi2Status saveCvodeToFMUstate(ModelInstance* instance, ModelInstance* state);
// Brings the instance's integrator to the state's point: sets it up when the instance has none,
// copies the state's context into it, carries the statistics over, re-initialises CVODE and
// takes over what the state held for the next step.
fmi2Status restoreCvodeFromFMUstate(ModelInstance* state, ModelInstance* instance);
// What the instance's integrator holds for its next step (nothing without an integrator).
HeldIntegratorPoint heldIntegratorPoint(const ModelInstance* instance);
// Frees the integrator copy held by a state.
void freeFMUstateCvode(ModelInstance* state);
