// Internal result generation: samples of the instance into a ring buffer and a result file.
// Callers check the instance's resultGenerationOn first.
#pragma once

struct ModelInstance;

void setupResultGeneration(ModelInstance* instance);
// Buffers a sample at the instance time; forced stores it even off the sample grid.
void storeResultSample(ModelInstance* instance, int forced);
void flushResultBuffer(ModelInstance* instance);
void finishResultGeneration(ModelInstance* instance);
