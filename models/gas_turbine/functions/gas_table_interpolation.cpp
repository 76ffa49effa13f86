// Interpolation of the table objects (see gas_table_interpolation.h).
#include "gas_table_interpolation.h"

#include <math.h>

namespace gas_tables {
namespace {

// The cell index i with x[i] <= u < x[i + 1], limited to 0..n-2 (0 for n below 2).
int32_t cellOf(const double* x, int32_t xStride, int32_t n, double u) {
    if (n < 2) return 0;
    int32_t lo = 0;
    int32_t hi = n - 2;
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (x[mid * xStride] <= u)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

double clampTo(double u, double lo, double hi) { return u < lo ? lo : (u > hi ? hi : u); }

// Entry k of a sequence of `segments` entries f(0..segments-1), extended by two entries on each
// side so that it changes linearly across them (Akima's end rule for chord slopes; one entry is
// continued as a constant).
template <typename Entry>
double extended(const Entry& f, int32_t k, int32_t segments) {
    if (k >= 0 && k < segments) return f(k);
    if (segments == 1) return f(0);
    if (k < 0) {
        const double before = 2.0 * f(0) - f(1);
        return k == -1 ? before : 2.0 * before - f(0);
    }
    const double after = 2.0 * f(segments - 1) - f(segments - 2);
    return k == segments ? after : 2.0 * after - f(segments - 1);
}

// Chord slopes of a column, extended at both ends.
struct Chords {
    Column c;
    int32_t segments;

    double inside(int32_t g) const {
        return (c.y[(g + 1) * c.stride] - c.y[g * c.stride]) / (c.x[(g + 1) * c.xStride] - c.x[g * c.xStride]);
    }

    double at(int32_t k) const {
        return extended([this](int32_t g) { return inside(g); }, k, segments);
    }
};

// Akima's weights at point k of a column: the chord before the point (segment k - 1) is weighted
// by how much the two chords after it differ, the chord after it (segment k) by how much the two
// before it differ.
struct Weights {
    double before, after;  // unnormalised; both zero when the column is straight on either side
    double chordBefore, chordAfter;
};

Weights akimaWeights(const Chords& chords, int32_t k) {
    const double m0 = chords.at(k - 2);
    const double m1 = chords.at(k - 1);
    const double m2 = chords.at(k);
    const double m3 = chords.at(k + 1);
    return Weights{fabs(m3 - m2), fabs(m1 - m0), m1, m2};
}

// The weights as fractions that add up to one; equal when both vanish.
void weightFractions(const Weights& w, double* before, double* after) {
    const double sum = w.before + w.after;
    if (sum > 0.0) {
        *before = w.before / sum;
        *after = w.after / sum;
    } else {
        *before = 0.5;
        *after = 0.5;
    }
}

// Hermite basis on [0, 1]: values and first derivatives of the value (v0, v1) and slope
// (s0, s1) functions; linear basis when cubic is false (slopes unused).
struct Basis {
    double v0, v1, s0, s1;
    double dv0, dv1, ds0, ds1;
};

Basis basisAt(double t, bool cubic) {
    if (!cubic) return Basis{1.0 - t, t, 0.0, 0.0, -1.0, 1.0, 0.0, 0.0};
    const double t2 = t * t;
    const double t3 = t2 * t;
    return Basis{2.0 * t3 - 3.0 * t2 + 1.0, -2.0 * t3 + 3.0 * t2, t3 - 2.0 * t2 + t, t3 - t2,
                 6.0 * t2 - 6.0 * t,        -6.0 * t2 + 6.0 * t,  3.0 * t2 - 4.0 * t + 1.0, 3.0 * t2 - 2.0 * t};
}

// One grid direction at an input: the cell, its width, the position in it (clamped to the grid)
// and the distance beyond the grid.
struct Axis {
    int32_t i0, i1;
    double h, t, beyond;
};

Axis axisAt(const double* x, int32_t n, double u) {
    Axis a;
    a.i0 = cellOf(x, 1, n, u);
    a.i1 = n < 2 ? a.i0 : a.i0 + 1;
    a.h = n < 2 ? 1.0 : x[a.i1] - x[a.i0];
    const double c = clampTo(u, x[0], x[n - 1]);
    a.t = n < 2 ? 0.0 : (c - x[a.i0]) / a.h;
    a.beyond = u - c;
    return a;
}

// Cross difference of map cell (g, h): the change of its u1 chord slope per unit of u2.
double crossDifference(const MapGrid& grid, int32_t g, int32_t h) {
    const double* z = grid.z + g * grid.zStride + h;
    const double twist = z[grid.zStride + 1] - z[grid.zStride] - z[1] + z[0];
    return twist / ((grid.x[g + 1] - grid.x[g]) * (grid.y[h + 1] - grid.y[h]));
}

// Cross difference of cell (g, h) with the cells extended beyond the grid in both directions as
// the chord slopes are: the chords of every line change linearly across the extra cells, and so
// do their differences.
double extendedCrossDifference(const MapGrid& grid, int32_t g, int32_t h) {
    const auto alongU2 = [&grid, h](int32_t row) {
        return extended([&grid, row](int32_t column) { return crossDifference(grid, row, column); }, h, grid.n2 - 1);
    };
    return extended(alongU2, g, grid.n1 - 1);
}

// Cross derivative at node (i, j) by Akima's bivariate method: the mean of the four neighbouring
// cross differences, weighted in u1 as the u1 slope at the node weights its chords and in u2 as
// the u2 slope does.
double crossDerivative(const MapGrid& grid, int32_t i, int32_t j) {
    const Chords alongU1{Column{grid.x, 1, grid.z + j, grid.zStride, grid.n1}, grid.n1 - 1};
    const Chords alongU2{Column{grid.y, 1, grid.z + i * grid.zStride, 1, grid.n2}, grid.n2 - 1};
    double before1 = 0.0, after1 = 0.0, before2 = 0.0, after2 = 0.0;
    weightFractions(akimaWeights(alongU1, i), &before1, &after1);
    weightFractions(akimaWeights(alongU2, j), &before2, &after2);
    const auto c = [&grid](int32_t g, int32_t h) { return extendedCrossDifference(grid, g, h); };
    return before1 * (before2 * c(i - 1, j - 1) + after2 * c(i - 1, j)) +
           after1 * (before2 * c(i, j - 1) + after2 * c(i, j));
}
}  // namespace

void akimaSlopes(const Column& column, double* d, int32_t dStride) {
    const int32_t n = column.n;
    if (n < 2) {
        if (n == 1) d[0] = 0.0;
        return;
    }
    const Chords chords{column, n - 1};
    for (int32_t k = 0; k < n; ++k) {
        const Weights w = akimaWeights(chords, k);
        const double sum = w.before + w.after;
        d[k * dStride] = sum > 0.0 ? (w.before * w.chordBefore + w.after * w.chordAfter) / sum
                                   : 0.5 * (w.chordBefore + w.chordAfter);
    }
}

double interpolate1D(const Column& column, const double* d, int smoothness, double u) {
    const int32_t n = column.n;
    const int32_t s = column.stride;
    const double* y = column.y;
    auto x = [&column](int32_t k) { return column.x[k * column.xStride]; };
    if (n < 2) return y[0];
    const int32_t i = cellOf(column.x, column.xStride, n, u);
    if (smoothness == 3) {
        if (u >= x(n - 1)) return y[(n - 1) * s];
        return u < x(0) ? y[0] : y[i * s];
    }
    const double y0 = y[i * s];
    const double y1 = y[(i + 1) * s];
    const double h = x(i + 1) - x(i);
    if (smoothness != 2) return y0 + (y1 - y0) * ((u - x(i)) / h);
    if (u < x(0)) return y[0] + d[0] * (u - x(0));
    if (u > x(n - 1)) return y[(n - 1) * s] + d[(n - 1) * s] * (u - x(n - 1));
    const Basis b = basisAt((u - x(i)) / h, true);
    return y0 * b.v0 + y1 * b.v1 + h * (d[i * s] * b.s0 + d[(i + 1) * s] * b.s1);
}

void mapSlopes(const MapGrid& grid, double* p, double* q, double* r) {
    for (int32_t j = 0; j < grid.n2; ++j)
        akimaSlopes(Column{grid.x, 1, grid.z + j, grid.zStride, grid.n1}, p + j, grid.zStride);
    const bool crossed = grid.n1 >= 2 && grid.n2 >= 2;
    for (int32_t i = 0; i < grid.n1; ++i) {
        const int32_t row = i * grid.zStride;
        akimaSlopes(Column{grid.y, 1, grid.z + row, 1, grid.n2}, q + row, 1);
        for (int32_t j = 0; j < grid.n2; ++j) r[row + j] = crossed ? crossDerivative(grid, i, j) : 0.0;
    }
}

double interpolate2D(const MapGrid& grid, int smoothness, double u1, double u2, double du1, double du2,
                     double* derivative) {
    const bool cubic = smoothness == 2;
    const Axis a1 = axisAt(grid.x, grid.n1, u1);
    const Axis a2 = axisAt(grid.y, grid.n2, u2);
    const Basis b1 = basisAt(a1.t, cubic);
    const Basis b2 = basisAt(a2.t, cubic);
    const int32_t rows[2] = {a1.i0, a1.i1};
    const int32_t cols[2] = {a2.i0, a2.i1};
    const double v1[2] = {b1.v0, b1.v1}, s1[2] = {b1.s0, b1.s1}, dv1[2] = {b1.dv0, b1.dv1}, ds1[2] = {b1.ds0, b1.ds1};
    const double v2[2] = {b2.v0, b2.v1}, s2[2] = {b2.s0, b2.s1}, dv2[2] = {b2.dv0, b2.dv1}, ds2[2] = {b2.ds0, b2.ds1};
    // S and its partials by t and s at the clamped point.
    double S = 0.0, St = 0.0, Ss = 0.0, Sts = 0.0;
    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            const int32_t k = rows[a] * grid.zStride + cols[b];
            const double z = grid.z[k];
            const double p = cubic ? grid.p[k] * a1.h : 0.0;
            const double q = cubic ? grid.q[k] * a2.h : 0.0;
            const double r = cubic ? grid.r[k] * a1.h * a2.h : 0.0;
            S += z * v1[a] * v2[b] + p * s1[a] * v2[b] + q * v1[a] * s2[b] + r * s1[a] * s2[b];
            St += z * dv1[a] * v2[b] + p * ds1[a] * v2[b] + q * dv1[a] * s2[b] + r * ds1[a] * s2[b];
            Ss += z * v1[a] * dv2[b] + p * s1[a] * dv2[b] + q * v1[a] * ds2[b] + r * s1[a] * ds2[b];
            Sts += z * dv1[a] * dv2[b] + p * ds1[a] * dv2[b] + q * dv1[a] * ds2[b] + r * ds1[a] * ds2[b];
        }
    }
    const double Sx = grid.n1 < 2 ? 0.0 : St / a1.h;
    const double Sy = grid.n2 < 2 ? 0.0 : Ss / a2.h;
    const double Sxy = grid.n1 < 2 || grid.n2 < 2 ? 0.0 : Sts / (a1.h * a2.h);
    // Beyond the grid: continuation from the clamped point, linear in each input and, beyond a
    // corner, with the cross term (bilinear in the two distances).
    const double dByU1 = Sx + Sxy * a2.beyond;
    const double dByU2 = Sy + Sxy * a1.beyond;
    if (derivative != nullptr) *derivative = dByU1 * du1 + dByU2 * du2;
    return S + Sx * a1.beyond + Sy * a2.beyond + Sxy * a1.beyond * a2.beyond;
}

}  // namespace gas_tables
