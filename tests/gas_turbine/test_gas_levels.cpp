// The demand sections of the gas-turbine model on a real, initialised instance: the analytic
// Jacobians of the seven simulation systems against central differences of their residuals,
// the systems solved again from wrong start guesses, the compressor stretch at degenerate shaft
// data and in event iteration, the state derivatives in the steady state and their consistency
// with the chamber balances away from it, and the level gates of chunk 6. The checks of the
// sections and the closing property equations: test_gas_level_checks.cpp.
#include <math.h>

#include <string>
#include <vector>

#include "gas_levels_fixture.h"

namespace {
// Left-limit store positions of the iteration variables of simulation systems 1..7.
constexpr int kGuessPositions[] = {0, 1, 4, 5, 6, 7, 9, 20, 21, 22};

// Residual scale of each system: enthalpies in J/kg (1, 2, 5, 6, 7), the compressor loop (an
// enthalpy, two map values, a pressure) and the turbine flow number.
double residualScale(int system, int i) {
    if (system == 3) return i == 0 ? 1.0 : i == 3 ? 1e-2 : 1e-7;
    if (system == 4) return 1e-8;
    return 1.0;
}

// ---------------------------------------------------------------------------------------------
// Simulation systems
// ---------------------------------------------------------------------------------------------

TEST_F(GasLevels, SystemResidualsVanishAfterTheInitialisation) {
    for (int system = 1; system <= gas_turbine::kSimulationSystems; ++system) {
        SCOPED_TRACE(system);
        const std::vector<double> r = residuals(system);
        for (size_t i = 0; i < r.size(); ++i) EXPECT_LT(fabs(r[i]), residualScale(system, i)) << "residual " << i;
    }
    // The turbine inlet and the first pressure-drop gas solve the same equation.
    EXPECT_NEAR(W[266], W[456], 1e-6 * W[266]);
    EXPECT_GT(W[266], 800.0);
    EXPECT_GT(W[39], 0.0);
    EXPECT_LT(W[19], 0.0);
}

// The analytic Jacobian of each system against central differences of its residual, at the
// initial point and at points where the quadratic pressure-drop laws enter.
TEST_F(GasLevels, AnalyticJacobiansMatchCentralDifferences) {
    struct Point {
        double temperatureShift;  // K added to every temperature unknown
        double flowFactor;        // factor on both mass flows
        double pressureDrop1;     // DP[160]
        double pressureDrop2;     // DP[172]
    };
    const Point points[] = {{0.0, 1.0, 0.0, 0.0}, {60.0, 1.1, 2.0, 1.5}, {-40.0, 0.9, 3.0, 0.5}};
    const int structuralEntries[gas_turbine::kSimulationSystems + 1] = {0, 1, 1, 10, 1, 1, 1, 1};
    for (const Point& p : points) {
        SCOPED_TRACE(p.temperatureShift);
        DP[160] = p.pressureDrop1;
        DP[172] = p.pressureDrop2;
        for (int index : {456, 266, 477, 519, 534, 665}) W[index] += p.temperatureShift;
        W[19] *= p.flowFactor;
        W[39] *= p.flowFactor;
        for (int system = 1; system <= gas_turbine::kSimulationSystems; ++system) {
            SCOPED_TRACE(system);
            const gas_turbine::GasSystem& s = gas_turbine::simulationSystem(system);
            const int n = s.n;
            std::vector<double> analytic(n * n, NAN), r(n), up(n), down(n);
            ASSERT_FALSE(raises([&] {
                s.residual(b, r.data());
                s.jacobian(b, analytic.data());
            })) << allMessages();
            int written = 0;
            for (double v : analytic) written += isnan(v) ? 0 : 1;
            EXPECT_EQ(written, structuralEntries[system]);
            for (int c = 0; c < n; ++c) {
                double* x = gas_turbine::simulationSystemVariable(b, system, c);
                const double x0 = *x;
                const double h = 1e-6 * fmax(fabs(x0), 1.0);
                ASSERT_FALSE(raises([&] {
                    *x = x0 + h;
                    s.residual(b, up.data());
                    *x = x0 - h;
                    s.residual(b, down.data());
                })) << allMessages();
                *x = x0;
                for (int i = 0; i < n; ++i) {
                    const double difference = (up[i] - down[i]) / (2.0 * h);
                    const double a = isnan(analytic[i + n * c]) ? 0.0 : analytic[i + n * c];
                    EXPECT_NEAR(a, difference, 1e-5 * (fabs(difference) + 1e-3 * residualScale(system, i) / h))
                        << "entry (" << i << ", " << c << ")";
                }
            }
        }
    }
}

// From start guesses far off the solution the seven systems find the same operating point again,
// and each ends with its residual at the solution.
TEST_F(GasLevels, SystemsSolveAgainFromWrongStartGuesses) {
    const std::vector<double> before(W, W + model_config::kAuxiliaries);
    const double output = b.Y[0];
    for (int p : kGuessPositions) R->storedValues[p] *= p == 5 ? 0.9 : 1.05;
    ASSERT_TRUE(runLevels()) << allMessages();
    EXPECT_EQ(QiErr, 0);
    for (int index : {456, 266, 477, 90, 261, 19, 39, 519, 534, 665}) {
        EXPECT_NEAR(W[index], before[index], 1e-5 * fabs(before[index]) + 1e-9) << "W[" << index << "]";
    }
    EXPECT_NEAR(b.Y[0], output, 1e-5 * fabs(output));
    for (int system = 1; system <= gas_turbine::kSimulationSystems; ++system) {
        SCOPED_TRACE(system);
        const gas_turbine::GasSystem& s = gas_turbine::simulationSystem(system);
        const double* stored = R->workArea + s.places.residual;
        for (int i = 0; i < s.n; ++i) EXPECT_LT(fabs(stored[i]), residualScale(system, i)) << "residual " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// The compressor stretch at degenerate data and in event iteration
// ---------------------------------------------------------------------------------------------

// Degenerate shaft data end the compressor stretch with the error of the failing equation; a
// shaft far above its speed leaves the compressor without an operating point, and a shaft standing
// still with one (the maps continued beyond their corner) whose torque equation cannot be solved.
TEST_F(GasLevels, DegenerateShaftDataNameTheFailingEquation) {
    struct Case {
        double* value;
        double degenerate;
        const char* fragment;
    };
    const Case cases[] = {
        {&DP[218], 0.0,
         "Error: Scalar system is always singular for der(tM2EPConverter.shaft.phi) = ( -tM2EPConverter.omega_e)/( "
         "-tM2EPConverter.Np)"},
        {&DP[1], 0.0, "division by zero: (1.0) / (6.283185307179586*SysData.fn)"},
        {&DP[128], 0.0,
         "Error: Singular inconsistent scalar system for gtDyns.gasTurbine.compressor.tau = ( "
         "-gtDyns.AirSource.flange.m_flow*(gtDyns.gasTurbine.compressor.hout-gtDyns.AirSource.flange.h_outflow))/("
         "der(tM2EPConverter.shaft.phi)*gtDyns.gasTurbine.compressor.eta_mech)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        const double saved = *c.value;
        *c.value = c.degenerate;
        unit.host.clear();
        EXPECT_TRUE(raises([&] { gas_turbine::compressorOperatingPoint(b); }));
        EXPECT_TRUE(logged(c.fragment)) << allMessages();
        *c.value = saved;
        R->errorCode = 0;
    }
    // At Speed = 5 the maps are read at six times the design speed, where the compressor has no
    // operating point: the system fails outside event iteration and the chunk must be left.
    b.U[1] = 5.0;
    unit.host.clear();
    bool goOn = true;
    EXPECT_FALSE(raises([&] { goOn = gas_turbine::compressorOperatingPoint(b); }));
    EXPECT_FALSE(goOn);
    EXPECT_EQ(QiErr, 1);
    EXPECT_NEAR(F[10], 6.0 * 2.0 * M_PI * DP[1] / DP[218], 1e-9 * F[10]);
    EXPECT_TRUE(logged("    gtDyns.gasTurbine.compressor.beta = ")) << allMessages();
    QiErr = 0;
    // At Speed = -1 (corrected speed 0, beyond a corner of the maps) the system finds air flowing
    // back into the source, and the torque equation then divides by the standing shaft's speed.
    b.U[1] = -1.0;
    unit.host.clear();
    EXPECT_TRUE(raises([&] { gas_turbine::compressorOperatingPoint(b); }));
    EXPECT_EQ(F[10], 0.0);
    EXPECT_GT(W[19], 0.0);
    EXPECT_GT(W[261], 5.0);
    EXPECT_TRUE(logged("Error: Singular inconsistent scalar system for gtDyns.gasTurbine.compressor.tau = "))
        << allMessages();
    R->errorCode = 0;
    b.U[1] = 0.0;
    // Back at the operating point the shaft turns at omega_e / Np.
    ASSERT_FALSE(raises([&] { gas_turbine::compressorOperatingPoint(b); })) << allMessages();
    EXPECT_NEAR(W[695], 2.0 * M_PI * DP[1], 1e-9 * W[695]);
    EXPECT_NEAR(F[10] * DP[128] * W[91], -W[19] * (W[88] - W[20]), 1e-9 * fabs(W[19] * (W[88] - W[20])));
}

// In event iteration the flow-direction check of the compressor is live: a shaft standing still
// gives an operating point with the air flowing back into the source, which the check refuses. A
// solve that fails is retried by moving its inputs (chamber pressure and corrected speed) from the
// last values outside event iteration to the new ones; at 1.3 times the speed the continuation
// fails too, and the system is left at the new inputs.
TEST_F(GasLevels, EventIterationRefusesReversedFlowAndContinuesFailedSolves) {
    ASSERT_FALSE(raises([&] { gas_turbine::compressorOperatingPoint(b); })) << allMessages();
    const double chamberPressure = X[0];
    const double correctedSpeed = W[258];
    R->iterationActive = 1;
    b.U[1] = -1.0;
    unit.host.clear();
    EXPECT_TRUE(raises([&] { gas_turbine::compressorOperatingPoint(b); }));
    EXPECT_FALSE(logged("Trying homotopy")) << allMessages();
    EXPECT_TRUE(
        logged("  The compressor model does not support flow reversal\n  Failed condition:  "
               "-gtDyns.AirSource.flange.m_flow >= 0"))
        << allMessages();
    EXPECT_GT(W[19], 0.0);
    EXPECT_EQ(X[0], chamberPressure);
    EXPECT_EQ(W[258], 0.0);
    R->errorCode = 0;

    b.U[1] = 0.3;
    unit.host.clear();
    bool goOn = true;
    EXPECT_FALSE(raises([&] { goOn = gas_turbine::compressorOperatingPoint(b); })) << allMessages();
    EXPECT_FALSE(goOn);
    EXPECT_EQ(QiErr, 1);
    EXPECT_TRUE(logged("Trying homotopy")) << allMessages();
    EXPECT_EQ(X[0], chamberPressure);
    EXPECT_NEAR(W[258], 1.3 * correctedSpeed, 1e-12 * correctedSpeed);
}
// ---------------------------------------------------------------------------------------------
// State derivatives
// ---------------------------------------------------------------------------------------------

// The initialisation settles a steady state: every derivative but the shaft angle's vanishes.
TEST_F(GasLevels, DerivativesVanishInTheSteadyState) {
    ASSERT_FALSE(raises([&] { gas_turbine::stateDerivatives(b); })) << allMessages();
    // Scales: Pa/s, K/s, 1/s (mass fractions), K/s, valve units/s, W/s.
    const double scale[10] = {1e-6 * X[0], 1e-6 * X[1], 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-6 * fabs(X[9])};
    for (int i = 0; i < 10; ++i) EXPECT_LT(fabs(F[i]), scale[i]) << "F[" << i << "]";
    EXPECT_NEAR(F[10], 2.0 * M_PI * DP[1] / DP[218], 1e-9 * F[10]);
    EXPECT_NEAR(W[693], -W[1] * F[10], 1e-9 * fabs(W[693]));
}

// Away from the steady state the derivatives satisfy the chamber's balances: the internal energy
// u = h(T, X) - R T changes as der(u) says, and the pressure p = d R T as der(d), der(R), der(T).
TEST_F(GasLevels, DerivativesAreConsistentWithTheChamberBalances) {
    X[1] += 40.0;   // hotter gas than the steady state
    W[39] *= 1.05;  // more flue gas leaving
    ASSERT_FALSE(raises([&] { gas_turbine::stateDerivatives(b); })) << allMessages();
    EXPECT_LT(F[0], 0.0);
    EXPECT_LT(F[1], 0.0);

    // u along the trajectory t -> (T + t F[1], X + t F[2..6]).
    auto internalEnergy = [&](double t) {
        double x[5], T = X[1] + t * F[1];
        for (int k = 0; k < 5; ++k) x[k] = X[2 + k] + t * F[2 + k];
        double h = 0.0;
        EXPECT_FALSE(raises([&] { h = gas_turbine::flueGasEnthalpy("test", T, x); }));
        return h - gas_turbine::flueGasConstant(x) * T;
    };
    const double dt = 1e-3;
    const double du = (internalEnergy(dt) - internalEnergy(-dt)) / (2.0 * dt);
    EXPECT_NEAR(W[418], du, 1e-6 * fabs(W[417]) + 1e-4 * fabs(du));
    // d(M u)/dt = der(E).
    EXPECT_NEAR(W[426] * W[418] + W[417] * W[427], W[439], 1e-9 * fabs(W[426] * W[418]) + 1e-6);
    // der(p) from p = d R T.
    const double R_ = W[419], T = X[1], d = W[415];
    EXPECT_NEAR(F[0], W[416] * R_ * T + d * (W[420] * T + R_ * F[1]), 1e-9 * fabs(F[0]) + 1e-6);
    // The fractions keep summing to 1.
    EXPECT_NEAR(F[2] + F[3] + F[4] + F[5] + F[6], 0.0, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Level gates of chunk 6
// ---------------------------------------------------------------------------------------------

// A derivative pass runs levels 1 and 2 and leaves the auxiliaries of level 3; an auxiliary pass
// at the same point then runs level 3 only.
TEST_F(GasLevels, ChunkRunsOnlyTheLevelsTheDemandNeeds) {
    constexpr double kSentinel = -12345.0;
    W[519] = kSentinel;
    W[454] = kSentinel;
    F[1] = kSentinel;
    b.Y[0] = kSentinel;
    demand = 2;
    levelDone = 0;
    ASSERT_FALSE(raises([&] { gas_turbine::equationChunk6(b); })) << allMessages();
    EXPECT_EQ(QiErr, 0);
    EXPECT_EQ(levelDone, 2);
    EXPECT_NE(b.Y[0], kSentinel);
    EXPECT_NE(F[1], kSentinel);
    EXPECT_EQ(W[519], kSentinel);
    EXPECT_EQ(W[454], kSentinel);

    b.Y[0] = kSentinel;
    demand = 3;
    ASSERT_FALSE(raises([&] { gas_turbine::equationChunk6(b); })) << allMessages();
    EXPECT_EQ(levelDone, 3);
    EXPECT_EQ(b.Y[0], kSentinel);
    EXPECT_GT(W[519], 300.0);
    EXPECT_GE(W[454], 1.0);
    EXPECT_EQ(R->sectionActive, 1);
}

}  // namespace
