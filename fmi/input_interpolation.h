// Inputs of a co-simulation step, interpolated linearly from their derivatives.
#pragma once

struct ModelInstance;

// Input index was set by the host: it becomes the base value of its interpolation.
void recordInputBase(ModelInstance* instance, unsigned index);
// Every input follows base + (t - t0) * derivative while input derivatives are active.
void interpolateInputs(ModelInstance* instance, double t);
