/*
 * Keeps, for each input the host sets, its value as the base of a linear ramp, and moves every
 * input along that ramp while the context in instance->cvode has input derivatives active; without
 * that context nothing is recorded or moved.
 */
#include "input_interpolation.h"

#include "cvode_context.h"
#include "model_instance.h"

void recordInputBase(ModelInstance* instance, unsigned index) {
    CvodeContext* context = instance->cvode;
    if (context == nullptr || context->inputBaseValues == nullptr || index >= instance->nu) return;
    context->inputBaseValues[index] = instance->u[index];
}

void interpolateInputs(ModelInstance* instance, double t) {
    CvodeContext* context = instance->cvode;
    if (context == nullptr || context->inputDerivativesActive == 0) return;
    for (size_t i = 0; i < instance->nu; ++i) {
        // For example, a base of 3, inputBaseTime 1.5, a derivative of 4 and t = 2 give 3 + 0.5 *
        // 4 = 5.
        instance->u[i] = context->inputBaseValues[i] + (t - context->inputBaseTime) * context->inputDerivatives[i];
    }
}
