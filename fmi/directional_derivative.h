// Directional derivatives: the analytic way from the model's linearisation matrices, for a model
// that fills them (fmiGetDirectionalDerivative uses finite differences otherwise).
#pragma once

#include <stddef.h>

#include "fmi2_types.h"

struct ModelInstance;

// dvUnknown = J dvKnown from the linearisation matrices A, B, C, D, evaluated when stale. Knowns
// must be states or inputs, unknowns state derivatives or outputs; fmi2Error (with termination)
// otherwise. dvUnknown must have been cleared by the caller.
fmi2Status analyticDirectionalDerivative(ModelInstance* instance, const fmi2ValueReference vUnknown_ref[],
                                         size_t nUnknown, const fmi2ValueReference vKnown_ref[], size_t nKnown,
                                         const fmi2Real dvKnown[], fmi2Real dvUnknown[]);
