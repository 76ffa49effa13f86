// Interpolation of the table objects: one-dimensional columns (constant or linear segments,
// Akima splines for a continuous derivative) and two-dimensional maps (bilinear, or bicubic
// Hermite patches with Akima-estimated slopes). Outside the grid the tables extrapolate linearly
// from the last point with the slope there; a map beyond a corner also carries the cross term, so
// that bilinear data stay bilinear. Plain functions over caller-owned arrays; nothing here
// reports errors.
#pragma once

#include <stdint.h>

namespace gas_tables {

// A column of n points: abscissas x[k * xStride] (strictly increasing) and values y[k * stride].
struct Column {
    const double* x;
    int32_t xStride;
    const double* y;
    int32_t stride;
    int32_t n;
};

// Akima slopes d[k * dStride] of a column; n 1 gives slope 0, n 2 the chord slope.
void akimaSlopes(const Column& column, double* d, int32_t dStride);

// Value of a column at u (slopes d[k * stride] for a continuous derivative). smoothness: 1 linear
// segments, 2 continuous derivative, 3 constant segments.
double interpolate1D(const Column& column, const double* d, int smoothness, double u);

// A map z[i * zStride + j] over the grids x (n1, first input) and y (n2, second input), with
// slopes p = dz/du1, q = dz/du2 and cross slopes r = d2z/du1du2 in the same layout (used by the
// continuous-derivative kind only).
struct MapGrid {
    const double* x;
    const double* y;
    const double* z;
    const double* p;
    const double* q;
    const double* r;
    int32_t n1;
    int32_t n2;
    int32_t zStride;
};

// Fills p, q and r of a map (their storage given in the grid) from its values: p and q are the
// Akima slopes of the map's lines, r the Akima-weighted mean of the four cross differences around
// each node (the u1 weights of p, the u2 weights of q; the grid extended at its borders as the
// slopes extend it).
void mapSlopes(const MapGrid& grid, double* p, double* q, double* r);

// Value of the map at (u1, u2) and its derivative in the direction (du1, du2); smoothness 1
// bilinear, 2 bicubic.
double interpolate2D(const MapGrid& grid, int smoothness, double u1, double u2, double du1, double du2,
                     double* derivative);

}  // namespace gas_tables
