// The checks of the demand sections of the gas-turbine model on a real, initialised instance:
// every check stopping on its own relation with its exact message and condition text, the range
// checks of the chamber gas in and outside event iteration, the auxiliary checks, the relations
// each section evaluates, and the closing property equations of level 3.
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "gas_levels_fixture.h"

namespace {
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
        {chamber, 29, [&] { return temperatureMessage(X[1], "FlueGas"); },
         rangeCondition(chamberGas + ".T", "200", "6000")},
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
        {compressor, 43, [&] { return pressureMessage(W[90], "Air", W[477]); },
         "gtDyns.gasTurbine.compressor.pout >= 0.0"},
        {compressor, 45, [&] { return temperatureMessage(W[477], "Air"); },
         rangeCondition("gtDyns.gasTurbine.PressDrop2.gas.T", "200", "6000")},
        {turbine, 13, [&] { return pressureMessage(W[303], "FlueGas", W[266]); },
         "gtDyns.gasTurbine.turbine.inlet.p >= 0.0"},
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
                case chamber:
                    gas_turbine::chamberGasEntry(b);
                    break;
                case pressureDrop:
                    gas_turbine::pressureDropGasTemperature(b);
                    break;
                case turbineInlet:
                    gas_turbine::turbineInletTemperature(b);
                    break;
                case compressor:
                    gas_turbine::compressorOperatingPoint(b);
                    break;
                case turbine:
                    gas_turbine::turbineOperatingPoint(b);
                    break;
                case derivatives:
                    gas_turbine::stateDerivatives(b);
                    break;
                case auxiliaries:
                    gas_turbine::auxiliarySection(b);
                    break;
            }
        }));
        const std::string expected = "  " + c.message() + "\n  Failed condition: " + c.condition + "\n";
        EXPECT_TRUE(logged(expected)) << expected << "\n" << allMessages();
        R->relationState[c.relation] = saved;
        R->errorCode = 0;
    }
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
            {405, X[2], 0.0},
            {406, X[3], 0.0},
            {407, X[4], 0.0},
            {408, X[5], 0.0},
            {409, X[6], 0.0},
            {410, 1e-3, 0.0},
            {411, 2e-3, 0.0},
            {412, 3e-3, 0.0},
            {413, 4e-3, 0.0},
            {414, 5e-3, 0.0},
            {428, W[426] * X[2], 1e-15},
            {429, W[426] * X[3], 1e-15},
            {430, W[426] * X[4], 1e-15},
            {431, W[426] * X[5], 1e-15},
            {432, W[426] * X[6], 1e-15},
            {438, W[417] * W[426], 1e-15},
            {273, gasR, 1e-15},
            {289, gasR, 1e-15},
            {265, W[303] / (gasR * W[266]), 1e-15},
            {272, W[440] - gasR * W[266], 1e-15},
            {274, 1.0 / inverse, 1e-12},
            {290, 1.0 / inverse, 1e-12},
            {421, 1.0 / inverse, 1e-12},
            {464, 1.0 / inverse, 1e-12},
            {277, W[266] - 273.15, 1e-15},
            {278, W[303] / 1e5, 1e-15},
            {280, h300, 1e-15},
            {281, 1e5 / (300.0 * gasR), 1e-15},
            {288, h300 - 300.0 * gasR, 1e-15},
            {424, X[1] - 273.15, 1e-15},
            {425, X[0] / 1e5, 1e-15},
            {443, W[426] / fmax(fabs(flow), 1e-15), 1e-15},
            {462, W[440] - gasR * W[456], 1e-15},
            {467, W[456] - 273.15, 1e-15},
            {468, X[0] / 1e5, 1e-15},
            {475, X[0] - W[303], 1e-15},
            {482, W[88] - W[483] * W[477], 1e-15},
        };
        for (const Case& c : cases) {
            EXPECT_NEAR(W[c.index], c.expected, c.tolerance * fabs(c.expected)) << "W[" << c.index << "]";
        }
    }
}
}  // namespace
