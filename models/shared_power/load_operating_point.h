// The operating point of the variable load of the infinite-bus models, a parameter section both
// models give alike: from the load's voltage, angle, base and power shares, its start power, start
// voltage and current, the shares of its characteristic, the power factor and the reactive step
// that keeps it. The model with noise keeps the same quantities at fixed distances from those of
// the model without noise, and calls a reactive power below 1e-15 in magnitude zero where the
// model without noise asks for exactly 0.
#pragma once

// A model's places, as distances from those of the model without noise.
struct LoadPlaces {
    int data;                // W[188..195]: V_0, the angle in degrees, ..., S_b, S_p
    int values;              // W[204..222]: the angle in radians, p0, q0, vr0, vi0, ..., PF, the reactive step
    int parameters;          // DP[58..72]: S_i, S_y, a, b, d_P
    bool reactiveTolerance;  // the power factor is 1 when |q0| < 1e-15 (else only when q0 == 0)
};

// May raise the division error of a zero base, voltage or power factor.
void loadOperatingPoint(const LoadPlaces& P, double* W, const double* DP);
