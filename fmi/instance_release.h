// Releases what an instance owns besides its arrays: the integrator context and the result
// writer (its FMU states go through state_ownership.h). Each handles a NULL member.
#pragma once

struct ModelInstance;

void releaseIntegrator(ModelInstance* instance);
void releaseResultGeneration(ModelInstance* instance);
