// The sections of the last equation chunk that follow the initialisation system: the simulation
// system with the mixed load loop, the level sections (outputs, relations, derivatives,
// auxiliaries), the closing initial section and the left-limit store at the end of every
// evaluation. equationChunk3 calls simulationSections once, after its initial and start sections;
// the chunk end (errorCode into QiErr) follows it, so a section that must leave the chunk returns.
#pragma once

#include "noise_body.h"

void simulationSections(const NoiseBody& b);
