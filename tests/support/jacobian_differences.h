// Checks of an analytic Jacobian against central finite differences of its residual function, for
// the network loops of the infinite-bus models: the iteration variables live in W of an operating
// point (any type with a std::vector<double> W), the matrices are n x n, column-major.
#pragma once

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

// Central differences of residualsAt(point) (a std::vector<double> of n residuals) in the n
// variables W[variables[j]], with steps 1e-6 * max(1, |x|).
template <class Point, class Residuals>
std::vector<double> centralDifferences(Point p, const int* variables, int n, Residuals residualsAt) {
    std::vector<double> J(static_cast<size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j) {
        double& x = p.W[variables[j]];
        const double x0 = x;
        const double h = 1e-6 * fmax(1.0, fabs(x0));
        x = x0 + h;
        const std::vector<double> up = residualsAt(p);
        x = x0 - h;
        const std::vector<double> down = residualsAt(p);
        x = x0;
        for (int i = 0; i < n; ++i) J[n * j + i] = (up[i] - down[i]) / (2.0 * h);
    }
    return J;
}

// Every entry of the analytic matrix that was written (not NaN) equals the difference quotient,
// and every entry left out is one on which the residual does not depend. where names the point.
inline void expectJacobianMatchesDifferences(const std::vector<double>& analytic, const std::vector<double>& numeric,
                                             int n, const char* const* names, const std::string& where) {
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double a = analytic[n * j + i];
            const double d = numeric[n * j + i];
            if (isnan(a)) {
                EXPECT_EQ(d, 0.0) << "residual " << i << " depends on " << names[j]
                                  << " but the entry is not written, " << where;
            } else {
                EXPECT_NEAR(a, d, 1e-6 * fmax(1.0, fabs(d))) << "entry (" << i << ", " << j << "), " << where;
            }
        }
    }
}
