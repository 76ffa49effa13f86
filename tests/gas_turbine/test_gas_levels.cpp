// The demand sections of the gas-turbine model on a real, initialised instance: the analytic
// Jacobians of the seven simulation systems against central differences of their residuals,
// the systems solved again from wrong start guesses, the range checks of the chamber gas and
// the auxiliary checks with their exact texts, the state derivatives in the steady state and
// their consistency with the chamber balances away from it, and the level gates of chunk 6.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "fmi_bodies.h"
#include "gas_init_b.h"
#include "gas_levels.h"
#include "host_logging.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
using gas_turbine::GasBody;

// Left-limit store positions of the iteration variables of simulation systems 1..7.
constexpr int kGuessPositions[] = {0, 1, 4, 5, 6, 7, 9, 20, 21, 22};

class GasLevels : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        ModelInstance* m = unit.instance;
        R = m->instanceData;
        ASSERT_EQ(fmiSetupExperiment(m, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        bool initialised = enterInitializationModeDispatch(m) <= fmi2Warning;
        initialised = initialised && exitInitializationModeDispatch(m) <= fmi2Warning;
        ASSERT_TRUE(initialised) << allMessages();
        setEvaluatingInstance(m);
        BindInstance(R);
        b = GasBody{&demand, &levelDone, &time, m->x, nullptr,     m->u,    m->p,       nullptr, nullptr,
                    m->xd,   m->y,       m->w,  m->z, m->realInfo, intInfo, m->strings, R,       &QiErr};
        W = m->w;
        X = m->x;
        DP = m->p;
        F = m->xd;
        R->initialCall = 0;
        R->restartRequest = 0;
        R->iterationActive = 0;
        R->parameterChanged = 0;
        R->errorCode = 0;
        unit.host.clear();
    }
    void TearDown() override {
        ResetCallStack();
        BindInstance(nullptr);
        setEvaluatingInstance(nullptr);
    }

    std::string allMessages() const {
        std::string all;
        for (const std::string& m : unit.host.messages()) all += m + "\n";
        return all;
    }
    bool logged(const std::string& fragment) const {
        for (const std::string& m : unit.host.messages())
            if (m.find(fragment) != std::string::npos) return true;
        return false;
    }
    std::vector<double> residuals(int system) {
        const gas_turbine::GasSystem& s = gas_turbine::simulationSystem(system);
        std::vector<double> r(s.n, NAN);
        EXPECT_FALSE(raises([&] { s.residual(b, r.data()); })) << allMessages();
        return r;
    }
    // Level 1, level 2 and level 3 of chunk 6 as one pass; false when a system failed or a model
    // error was raised.
    bool runLevels() {
        bool solved = false;
        const bool raised = raises([&] {
            solved = gas_turbine::levelOneSection(b);
            if (solved) gas_turbine::stateDerivatives(b);
            solved = solved && gas_turbine::auxiliarySection(b);
        });
        return solved && !raised;
    }

    UnitInstance unit;
    InstanceData* R = nullptr;
    GasBody b{};
    double* W = nullptr;
    double* X = nullptr;
    double* DP = nullptr;
    double* F = nullptr;
    int demand = 2;
    int levelDone = 0;
    double time = 0.0;
    int intInfo[13] = {};
    int QiErr = 0;
};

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
// Checks and their texts
// ---------------------------------------------------------------------------------------------

// During event iteration a state outside its medium's range ends the evaluation with the
// assertion's message and condition text; the bounds themselves pass.
TEST_F(GasLevels, ChamberGasChecksNameTheFailingStateExactly) {
    struct Case {
        int state;
        double value;
        std::vector<std::string> fragments;  // empty: the check passes
    };
    const Case cases[] = {
        {0, 0.0, {}},
        {0,
         -1.0,
         {"Pressure (= -1 Pa) of medium \"FlueGas\" is negative\n(Temperature = ",
          "Failed condition: gtDyns.gasTurbine.CombustionChamber1.fluegas.p >= 0.0"}},
        {1, 200.0, {}},
        {1, 6000.0, {}},
        {1,
         199.0,
         {"\nTemperature T (=199 K = 200 K) is not in the allowed range\n200 K <= T <= 6000 K\nrequired from "
          "medium model \"FlueGas\".",
          "Failed condition: gtDyns.gasTurbine.CombustionChamber1.fluegas.T >= 200 and "
          "gtDyns.gasTurbine.CombustionChamber1.fluegas.T <= 6000"}},
        {2, -1e-5, {}},
        {2, 1.00001, {}},
        {2,
         -2e-5,
         {"Mass fraction X[1] = -2e-05of substance Oxygen\nof medium FlueGas is not in the range 0..1",
          "Failed condition: gtDyns.SensT1.gas.X[1] >= -1E-05 and gtDyns.SensT1.gas.X[1] <= 1.00001"}},
        {5,
         1.5,
         {"Mass fraction X[4] = 1.5of substance Carbondioxide\nof medium FlueGas",
          "Failed condition: gtDyns.SensT1.gas.X[4] >= -1E-05 and gtDyns.SensT1.gas.X[4] <= 1.00001"}},
    };
    R->iterationActive = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.value);
        const double saved = X[c.state];
        X[c.state] = c.value;
        unit.host.clear();
        const bool raised = raises([&] { gas_turbine::chamberGasEntry(b); });
        EXPECT_EQ(raised, !c.fragments.empty()) << allMessages();
        for (const std::string& f : c.fragments) EXPECT_TRUE(logged(f)) << f << "\n" << allMessages();
        X[c.state] = saved;
        R->errorCode = 0;
        ASSERT_FALSE(raises([&] { gas_turbine::chamberGasEntry(b); })) << allMessages();
    }
}

// Outside event iteration a chamber pressure below 0 moves the event indicators of relation 27
// across zero but leaves its value, so the check still passes.
TEST_F(GasLevels, OutsideEventIterationOnlyTheIndicatorsFollowTheState) {
    ASSERT_GT(b.Z[52], 0.0);
    X[0] = -1.0;
    EXPECT_FALSE(raises([&] { gas_turbine::chamberGasEntry(b); })) << allMessages();
    EXPECT_LT(b.Z[52], 0.0);
    EXPECT_EQ(b.Z[52], b.Z[53]);
    R->iterationActive = 1;
    EXPECT_TRUE(raises([&] { gas_turbine::chamberGasEntry(b); }));
}

// The checks of the level-3 section: the air ratio and its oxygen check, and a composition copy
// whose value left its range.
TEST_F(GasLevels, AuxiliaryChecksReportTheirTexts) {
    struct Case {
        int index;  // W index changed before the section
        double value;
        std::vector<std::string> fragments;
    };
    const Case cases[] = {
        {453,
         0.0,
         {"division by zero: ((-31.25117191894696)*(gtDyns.AirSource.flange.m_flow*gtDyns.AirSource.Xnom[1])) / "
          "(2*gtDyns.gasTurbine.CombustionChamber1.wcomb)"}},
        {453, 1e6, {"Not enough oxygen flow", "Failed condition: gtDyns.gasTurbine.CombustionChamber1.lambda >= 1"}},
        {654,
         2.0,
         {"Mass fraction X[3] = 2of substance Water\nof medium FlueGas is not in the range 0..1",
          "Failed condition: gtDyns.gasTurbine.turbine.gas_iso.X[3] >= -1E-05 and "
          "gtDyns.gasTurbine.turbine.gas_iso.X[3] <= 1.00001"}},
    };
    R->iterationActive = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const double saved = W[c.index];
        W[c.index] = c.value;
        unit.host.clear();
        EXPECT_TRUE(raises([&] { gas_turbine::auxiliarySection(b); }));
        for (const std::string& f : c.fragments) EXPECT_TRUE(logged(f)) << f << "\n" << allMessages();
        W[c.index] = saved;
        R->errorCode = 0;
    }
    EXPECT_FALSE(raises([&] { gas_turbine::auxiliarySection(b); })) << allMessages();
    EXPECT_GE(W[454], 1.0);
}

// String(v) of the assertion messages: six significant digits, shortest form.
std::string shown(double v) {
    char text[64];
    snprintf(text, sizeof text, "%.6g", v);
    return text;
}
std::string pressureMessage(double p, const char* medium, double T) {
    return "Pressure (= " + shown(p) + " Pa) of medium \"" + medium + "\" is negative\n(Temperature = " + shown(T) +
           " K)";
}
std::string temperatureMessage(double T, const char* medium) {
    return "\nTemperature T (=" + shown(T) +
           " K = 200 K) is not in the allowed range\n200 K <= T <= 6000 K\nrequired from medium model \"" + medium +
           "\".";
}
std::string fractionMessage(int i, double x, const char* substance) {
    return "Mass fraction X[" + std::to_string(i) + "] = " + shown(x) + "of substance " + substance +
           "\nof medium FlueGas is not in the range 0..1";
}
std::string rangeCondition(const std::string& name, const char* low, const char* high) {
    return name + " >= " + low + " and " + name + " <= " + high;
}

// Outside event iteration a check reads the stored relation state: with one relation of a
// section stored false, the section stops at the check that relation guards, with that check's
// message (medium, substance and the values it prints) and condition text.
TEST_F(GasLevels, EveryCheckOfTheDemandSectionsStopsOnItsOwnRelation) {
    enum Section { chamber, pressureDrop, turbineInlet, compressor, turbine, derivatives, auxiliaries };
    struct Case {
        Section section;
        int relation;
        std::function<std::string()> message;
        std::string condition;
    };
    const std::string chamberGas = "gtDyns.gasTurbine.CombustionChamber1.fluegas";
    const Case cases[] = {
        {chamber, 27, [&] { return pressureMessage(X[0], "FlueGas", X[1]); }, chamberGas + ".p >= 0.0"},
        {chamber, 29, [&] { return temperatureMessage(X[1], "FlueGas"); }, rangeCondition(chamberGas + ".T", "200", "6000")},
        {chamber, 52, [&] { return fractionMessage(4, W[655], "Carbondioxide"); },
         rangeCondition("gtDyns.SensT1.gas.X[4]", "-1E-05", "1.00001")},
        {chamber, 40, [&] { return fractionMessage(5, W[461], "Nitrogen"); },
         rangeCondition("gtDyns.gasTurbine.PressDrop1.gas.X[5]", "-1E-05", "1.00001")},
        {pressureDrop, 42, [&] { return temperatureMessage(W[456], "FlueGas"); },
         rangeCondition("gtDyns.gasTurbine.PressDrop1.gas.T", "200", "6000")},
        {turbineInlet, 7, [&] { return fractionMessage(3, W[269], "Water"); },
         rangeCondition("gtDyns.gasTurbine.turbine.gas_in.X[3]", "-1E-05", "1.00001")},
        {turbineInlet, 14, [&] { return temperatureMessage(W[266], "FlueGas"); },
         rangeCondition("gtDyns.gasTurbine.turbine.gas_in.T", "200", "6000")},
        {compressor, 2, [] { return std::string("The compressor model does not support flow reversal"); },
         " -gtDyns.AirSource.flange.m_flow >= 0"},
        {compressor, 43, [&] { return pressureMessage(W[90], "Air", W[477]); }, "gtDyns.gasTurbine.compressor.pout >= 0.0"},
        {compressor, 45, [&] { return temperatureMessage(W[477], "Air"); },
         rangeCondition("gtDyns.gasTurbine.PressDrop2.gas.T", "200", "6000")},
        {turbine, 13, [&] { return pressureMessage(W[303], "FlueGas", W[266]); }, "gtDyns.gasTurbine.turbine.inlet.p >= 0.0"},
        {turbine, 16, [] { return std::string("The turbine model does not support flow reversal"); },
         "gtDyns.FlueGasesSink.flange.m_flow >= 0"},
        {turbine, 30, [] { return std::string("The model does not support flow reversal"); },
         " -gtDyns.FlueGasesSink.flange.m_flow <= 0"},
        {turbine, 24, [&] { return fractionMessage(4, X[5], "Carbondioxide"); },
         rangeCondition(chamberGas + ".X[4]", "-1E-05", "1.00001")},
        {turbine, 27, [&] { return pressureMessage(X[0], "NaturalGas", DP[202]); }, chamberGas + ".p >= 0.0"},
        {derivatives, 1, [] { return std::string("The model does not support flow reversal"); },
         "gtDyns.gasTurbine.FuelInlet.m_flow >= 0"},
        {auxiliaries, 61, [&] { return fractionMessage(3, W[285], "Water"); },
         rangeCondition("gtDyns.gasTurbine.turbine.gas_iso.X[3]", "-1E-05", "1.00001")},
        {auxiliaries, 66, [] { return std::string("Not enough oxygen flow"); },
         "gtDyns.gasTurbine.CombustionChamber1.lambda >= 1"},
        {auxiliaries, 27, [&] { return pressureMessage(X[0], "Air", W[519]); }, chamberGas + ".p >= 0.0"},
        {auxiliaries, 67, [&] { return temperatureMessage(W[519], "Air"); },
         rangeCondition("gtDyns.gasTurbine.stateInletCC.T", "200", "6000")},
        {auxiliaries, 77, [&] { return fractionMessage(5, W[526], "Nitrogen"); },
         rangeCondition("gtDyns.gasTurbine.stateOutletCC.gas.X[5]", "-1E-05", "1.00001")},
        {auxiliaries, 80, [&] { return temperatureMessage(W[534], "FlueGas"); },
         rangeCondition("gtDyns.gasTurbine.stateOutletCC.T", "200", "6000")},
        {auxiliaries, 81, [&] { return temperatureMessage(W[665], "FlueGas"); },
         rangeCondition("gtDyns.SensT1.T", "200", "6000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relation);
        const int32_t saved = R->relationState[c.relation];
        ASSERT_NE(saved, 0) << "the operating point passes every check";
        R->relationState[c.relation] = 0;
        unit.host.clear();
        EXPECT_TRUE(raises([&] {
            switch (c.section) {
                case chamber: gas_turbine::chamberGasEntry(b); break;
                case pressureDrop: gas_turbine::pressureDropGasTemperature(b); break;
                case turbineInlet: gas_turbine::turbineInletTemperature(b); break;
                case compressor: gas_turbine::compressorOperatingPoint(b); break;
                case turbine: gas_turbine::turbineOperatingPoint(b); break;
                case derivatives: gas_turbine::stateDerivatives(b); break;
                case auxiliaries: gas_turbine::auxiliarySection(b); break;
            }
        }));
        const std::string expected = "  " + c.message() + "\n  Failed condition: " + c.condition + "\n";
        EXPECT_TRUE(logged(expected)) << expected << "\n" << allMessages();
        R->relationState[c.relation] = saved;
        R->errorCode = 0;
    }
}

// Degenerate shaft data end the compressor stretch with the error of the failing equation, and a
// shaft standing still leaves the compressor without an operating point.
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
    // At Speed = -1 the maps are read at corrected speed 0, where the compressor has no operating
    // point: the system fails outside event iteration and the chunk must be left.
    b.U[1] = -1.0;
    unit.host.clear();
    bool goOn = true;
    EXPECT_FALSE(raises([&] { goOn = gas_turbine::compressorOperatingPoint(b); }));
    EXPECT_FALSE(goOn);
    EXPECT_EQ(QiErr, 1);
    EXPECT_EQ(F[10], 0.0);
    EXPECT_TRUE(logged("    gtDyns.gasTurbine.compressor.beta = ")) << allMessages();
    b.U[1] = 0.0;
    QiErr = 0;
    // Back at the operating point the shaft turns at omega_e / Np.
    ASSERT_FALSE(raises([&] { gas_turbine::compressorOperatingPoint(b); })) << allMessages();
    EXPECT_NEAR(W[695], 2.0 * M_PI * DP[1], 1e-9 * W[695]);
    EXPECT_NEAR(F[10] * DP[128] * W[91], -W[19] * (W[88] - W[20]), 1e-9 * fabs(W[19] * (W[88] - W[20])));
}

// In event iteration a failed compressor solve is retried by moving its inputs (chamber pressure
// and corrected speed) from the last values outside event iteration to the new ones. At a shaft
// standing still the continuation ends at an operating point with the air flowing back into
// the source, which the flow-direction check of the compressor refuses.
TEST_F(GasLevels, EventIterationContinuesTheCompressorToReversedFlow) {
    ASSERT_FALSE(raises([&] { gas_turbine::compressorOperatingPoint(b); })) << allMessages();
    const double chamberPressure = X[0];
    R->iterationActive = 1;
    b.U[1] = -1.0;
    unit.host.clear();
    EXPECT_TRUE(raises([&] { gas_turbine::compressorOperatingPoint(b); }));
    EXPECT_TRUE(logged("Trying homotopy")) << allMessages();
    EXPECT_TRUE(
        logged("  The compressor model does not support flow reversal\n  Failed condition:  "
               "-gtDyns.AirSource.flange.m_flow >= 0"))
        << allMessages();
    EXPECT_GT(W[19], 0.0);
    // The last step of the continuation stands at the new inputs.
    EXPECT_EQ(X[0], chamberPressure);
    EXPECT_EQ(W[258], 0.0);
}

// Each demand section evaluates exactly the relations of its checks (the relation table's "where
// evaluated"): it marks them active and writes their event-indicator pairs, and no other. At the
// operating point every check holds, so the upper relation of each pair is evaluated as well.
TEST_F(GasLevels, EachLevelEvaluatesExactlyTheRelationsOfItsChecks) {
    struct Case {
        int level;
        std::vector<std::pair<int, int>> relations;  // inclusive ranges of relation numbers
    };
    const Case cases[] = {
        {1, {{2, 55}}},
        {2, {{1, 1}}},
        {3, {{27, 27}, {56, 82}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        for (int j = 1; j <= 82; ++j) R->crossingActive[j] = 0;
        for (int i = 0; i < 164; ++i) b.Z[i] = NAN;
        bool solved = true;
        ASSERT_FALSE(raises([&] {
            if (c.level == 1) solved = gas_turbine::levelOneSection(b);
            if (c.level == 2) gas_turbine::stateDerivatives(b);
            if (c.level == 3) solved = gas_turbine::auxiliarySection(b);
        })) << allMessages();
        ASSERT_TRUE(solved);
        for (int j = 1; j <= 82; ++j) {
            bool expected = false;
            for (const auto& range : c.relations) expected = expected || (j >= range.first && j <= range.second);
            EXPECT_EQ(R->crossingActive[j], expected ? 1 : 0) << "relation " << j;
            EXPECT_EQ(!isnan(b.Z[2 * j - 2]), expected) << "relation " << j;
            if (expected) {
                EXPECT_EQ(b.Z[2 * j - 2], b.Z[2 * j - 1]) << "relation " << j;
            }
        }
    }
}

// The closing property equations of level 3 at a state away from the steady state (distinct
// composition derivatives), and with no flue-gas flow, where the mass-to-flow ratio takes the
// floor 1E-15 of the flow.
TEST_F(GasLevels, ClosingPropertyEquationsDescribeTheirGasStates) {
    struct Case {
        int index;  // W index
        double expected;
        double tolerance;  // relative
    };
    // Molar masses of the flue-gas species (O2, Ar, H2O, CO2, N2) in kg/mol.
    const double flueMM[5] = {0.0319988, 0.039948, 0.01801528, 0.0440095, 0.0280134};
    for (double flow : {W[39], 0.0}) {
        SCOPED_TRACE(flow);
        W[39] = flow;
        for (int k = 0; k < 5; ++k) F[2 + k] = 1e-3 * (k + 1);
        ASSERT_FALSE(raises([&] { gas_turbine::closingPropertyEquations(b); })) << allMessages();
        double inverse = 0.0;
        for (int k = 0; k < 5; ++k) inverse += W[652 + k] / flueMM[k];
        double h300 = NAN;
        ASSERT_FALSE(raises([&] { h300 = gas_turbine::flueGasEnthalpy("test", 300.0, &W[652]); }));
        const double gasR = W[463];  // every flue-gas state here has the chamber composition
        const std::vector<Case> cases = {
            {405, X[2], 0.0}, {406, X[3], 0.0}, {407, X[4], 0.0}, {408, X[5], 0.0}, {409, X[6], 0.0},
            {410, 1e-3, 0.0}, {411, 2e-3, 0.0}, {412, 3e-3, 0.0}, {413, 4e-3, 0.0}, {414, 5e-3, 0.0},
            {428, W[426] * X[2], 1e-15}, {429, W[426] * X[3], 1e-15}, {430, W[426] * X[4], 1e-15},
            {431, W[426] * X[5], 1e-15}, {432, W[426] * X[6], 1e-15},
            {438, W[417] * W[426], 1e-15},
            {273, gasR, 1e-15}, {289, gasR, 1e-15},
            {265, W[303] / (gasR * W[266]), 1e-15},
            {272, W[440] - gasR * W[266], 1e-15},
            {274, 1.0 / inverse, 1e-12}, {290, 1.0 / inverse, 1e-12}, {421, 1.0 / inverse, 1e-12},
            {464, 1.0 / inverse, 1e-12},
            {277, W[266] - 273.15, 1e-15}, {278, W[303] / 1e5, 1e-15},
            {280, h300, 1e-15}, {281, 1e5 / (300.0 * gasR), 1e-15}, {288, h300 - 300.0 * gasR, 1e-15},
            {424, X[1] - 273.15, 1e-15}, {425, X[0] / 1e5, 1e-15},
            {443, W[426] / fmax(fabs(flow), 1e-15), 1e-15},
            {462, W[440] - gasR * W[456], 1e-15},
            {467, W[456] - 273.15, 1e-15}, {468, X[0] / 1e5, 1e-15},
            {475, X[0] - W[303], 1e-15},
            {482, W[88] - W[483] * W[477], 1e-15},
        };
        for (const Case& c : cases) {
            EXPECT_NEAR(W[c.index], c.expected, c.tolerance * fabs(c.expected)) << "W[" << c.index << "]";
        }
    }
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
