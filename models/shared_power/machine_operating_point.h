// The start operating point of the round-rotor machine generator.gENROU, parameter sections both
// infinite-bus models give alike: its base, start power and terminal current (machineStartPower),
// and after the copies of its transient reactances its stator current, subtransient flux, rotor
// angle, start currents and field voltage (machineStartCurrents). The model with noise keeps the
// same quantities 46 places higher in W, and writes its flux equations with Zs.re where the model
// without noise writes R_a (the same value). Both may raise the runtime's model errors.
#pragma once

// A model's places, as distances from those of the model without noise.
struct MachinePlaces {
    int machine;     // W[223..316] of the model without noise
    int resistance;  // the resistance of the flux equations, in the numbering of the model without noise
};

void machineStartPower(const MachinePlaces& P, double* W);
void machineStartCurrents(const MachinePlaces& P, double* W);
