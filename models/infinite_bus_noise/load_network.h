// The level sections of the noise model's last chunk: the load with its two discrete values
// and the mixed loop around the network solve, the machine equations, and the parts that the
// noise sampling file provides (noise injection, measurement unit, auxiliaries).
#pragma once

#include "noise_body.h"

namespace load_network {
// Solves the network and stator loop once with the discrete values held fixed. False when the
// chunk must be left (the block could not run); a failed solve only sets the mixed-failure word.
bool solveSimulationSystem(const NoiseBody& b);

// Level 1: outputs, noise, relations, the mixed loop and the machine's electrical power. False
// when the chunk must be left (QiErr tells why).
bool outputsAndRelations(const NoiseBody& b);
// Level 2, machine part: F[0], F[1], F[4] to F[9].
void machineDerivatives(const NoiseBody& b);
// The initial section after the level sections: the discrete values from the load voltage.
void initialDiscreteValues(const NoiseBody& b);
}  // namespace load_network

namespace noise_sampling {
// Level 1, noise part: the sample trigger, the two when-clauses (draw, normal sample) and the
// injected load power W[190], W[209], W[203].
void noiseInjection(const NoiseBody& b);
// Level 2, measurement part: F[2], F[3].
void measurementDerivatives(const NoiseBody& b);
// Level 3: magnitudes, angles, branch powers, measurement unit and machine terminal values.
void auxiliaries(const NoiseBody& b);
}  // namespace noise_sampling
