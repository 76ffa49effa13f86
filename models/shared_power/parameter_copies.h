// The copies of power-flow data into the components of the infinite-bus models.
#pragma once

#include <initializer_list>

// Copies DP[from[k]] into W[to + k] for every k, in order.
inline void copyParameters(double* W, const double* DP, int to, std::initializer_list<int> from) {
    for (int index : from) W[to++] = DP[index];
}
