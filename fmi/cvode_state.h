// Copies of the CVODE context that go into FMU states of co-simulation instances.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fmi2_types.h"

struct ModelInstance;

// Copies the integrator context of source into target. A target without a context gets a
// state copy (plain arrays, no SUNDIALS objects); an instance target must already have its
// integrator. Integrator memory and statistics are not copied. Returns 0, or 1 after a failed
// allocation (logged through instance, target's context released).
int copyCvodeContext(ModelInstance* target, const ModelInstance* source, ModelInstance* instance);
// Saves the instance's integrator context into the state, with the statistics up to now.
fmi2Status saveCvodeToFMUstate(ModelInstance* instance, ModelInstance* state);
// Brings the instance's integrator to the state's point: sets it up when the instance has none,
// copies the state's context into it (or the course alone, from an image), carries the
// statistics over, re-initialises CVODE and takes over a root the state held for the next step.
fmi2Status restoreCvodeFromFMUstate(ModelInstance* state, ModelInstance* instance);

// What an integrator holds for its next step beyond the instance's values, as an image carries
// it: a root found past the end of the last step, the host's end of that step, the input
// derivatives set for the next step and those of the last one, and the output record of the last
// stretch of integration.
struct IntegratorCourseFlags {
    int32_t rootHeld;
    int32_t inputDerivativesActive;
    int32_t stretchOpen;
};
// How many reals the course of a state of this shape has: five times (the held root, the host's
// step end, the input base time, the start and the end of the output stretch), the input
// derivatives, input base values and step input derivatives (nu each), the outputs at the start
// and at the end of the stretch (ny each).
size_t integratorCourseLength(const ModelInstance* shape);
// Writes the course of a state's integrator copy (the state must have one).
void integratorCourseOf(const ModelInstance* state, IntegratorCourseFlags* flags, double* values);
// Gives a state read from an image the course it carried (an integrator copy holding only that);
// false on a failed allocation.
bool adoptIntegratorCourse(ModelInstance* state, const IntegratorCourseFlags& flags, const double* values);
// Frees the integrator copy held by a state.
void freeFMUstateCvode(ModelInstance* state);
