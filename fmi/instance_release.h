// Releases what an instance owns besides its arrays: the integrator context, the result
// writer and a saved FMU state. Each handles a NULL member.
#pragma once

struct ModelInstance;

void releaseIntegrator(ModelInstance* instance);
void releaseResultGeneration(ModelInstance* instance);
void releaseSavedState(ModelInstance* instance);
