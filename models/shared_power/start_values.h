// The start values both infinite-bus models give alike, after their bus voltages: the currents and
// powers of the infinite generator, the load voltage, and the machine's start currents, fluxes and
// angles copied to the variables the network loop and the machine equations start from. The model
// with noise keeps the same quantities at fixed distances from those of the model without noise.
#pragma once

// A model's places, as distances from those of the model without noise.
struct StartPlaces {
    int network;     // W[..187]: buses, lines and infinite generator
    int loadData;    // W[188..195]: the load's voltage and data
    int loadValues;  // W[198..222]: the load's values
    int machine;     // W[223..]: the machine
};

// May raise the division error of a zero base and the square-root error.
void sharedStartValues(const StartPlaces& P, double* W);
