// Molar mass, gas constant, heat capacities, isentropic exponent and isentropic enthalpy of the
// gas-turbine media: the stated values, the identities between them, derivatives against
// central differences and the reports of bad compositions and states.
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "array_helpers.h"
#include "gas_media_functions.h"
#include "host_logging.h"
#include "instance_data.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {

using Lines = std::vector<std::string>;

// A medium state over the caller's fractions.
ThermodynamicState state(double p, double T, std::vector<double>& X) {
    // Builds the state from p, T and a view over X's data and length, so one helper serves every
    // medium and can hand a function a composition of any length, including a wrong one a test
    // wants to pass.
    return ThermodynamicState{p, T, RealArrayView(X.data(), 1, static_cast<int>(X.size()))};
}

// Binds a fresh instance at time 0.5; firstError() runs a call under a trap and keeps the error line.
class MediaProperties : public ::testing::Test {
protected:
    // Making the instance the evaluating one and binding its data lets a failing media function
    // report through unit.host; the frame stack is emptied so no frame left by an earlier test
    // shows up in a report.
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        // This time is printed in a report's first line, which firstError does not return, so it
        // is not checked in this file.
        unit.instance->instanceData->modelTime = 0.5;
        GetThreadContext()->functionStack = nullptr;
    }
    // Undoes SetUp so no later test evaluates against this fixture's instance, which is destroyed
    // with the fixture.
    void TearDown() override {
        GetThreadContext()->functionStack = nullptr;
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    // The error text and the innermost frame of the report of call.
    std::pair<std::string, std::string> firstError(const std::function<void()>& call) {
        // Clearing first makes the line indices below count from this call's report alone.
        unit.host.clear();
        EXPECT_TRUE(raises(call));
        // Reset after the trap, whatever the interrupted call left on the stack, so the next case
        // starts from an empty one.
        GetThreadContext()->functionStack = nullptr;
        const Lines lines = unit.host.messages();
        // A report runs: header, error text, stack heading, innermost frame, outer frames. With
        // fewer than four lines the pair is empty, so the caller's comparisons fail instead of
        // indexing past the end.
        if (lines.size() < 4) return {"", ""};
        return {lines[1], lines[3]};
    }
    UnitInstance unit;
};

// Mass fractions in the Air medium's species order O2, H2O, Ar, N2, summing to 1.
std::vector<double> air() { return {0.23, 0.015, 0.005, 0.75}; }

TEST_F(MediaProperties, MolarMassesAndGasConstantsOfTheModelCompositions) {
    std::vector<double> a = air(), fuel = {0.02, 0.012, 0.968}, n2 = {0, 0, 0, 1}, three = {0.23, 0.015, 0.005};
    ThermodynamicState sa = state(1e5, 300, a), sf = state(1e5, 300, fuel), sn = state(1e5, 300, n2),
                       s3 = state(1e5, 300, three);
    // Exact equality pins the summation order and rounding, not just the value.
    EXPECT_EQ(ThermoPower_Media_Air_molarMass_Unique1(&sa), 0.02863814701079407);
    EXPECT_EQ(ThermoPower_Media_Air_gasConstant_Unique26(&sa), 290.32856060366527);
    EXPECT_EQ(ThermoPower_Media_NaturalGas_molarMass_Unique46(&sf), 0.016306168399845014);
    EXPECT_EQ(ThermoPower_Media_Air_molarMass_Unique1(&sn), 0.028013400000000004);
    EXPECT_EQ(ThermoPower_Media_Air_gasConstant_Unique26(&sn), 296.8033869505308);
    // Three fractions against four species are not rejected: the sum runs over size(state.X) only,
    // so 1/(0.23/0.0319988 + 0.015/0.01801528 + 0.005/0.039948) ≈ 1/8.146 ≈ 0.1228.
    EXPECT_EQ(ThermoPower_Media_Air_molarMass_Unique1(&s3), 0.12276628616338255);
    // Flue-gas order is O2, Ar, H2O, CO2, N2, as the molar masses in the reference sum show.
    std::vector<double> flue = {0.1, 0.01, 0.05, 0.07, 0.77};
    ThermodynamicState sg = state(2e5, 900, flue);
    double sum = 0.1 / 0.0319988 + 0.01 / 0.039948 + 0.05 / 0.01801528 + 0.07 / 0.0440095 + 0.77 / 0.0280134;
    EXPECT_DOUBLE_EQ(ThermoPower_Media_FlueGas_molarMass_Unique7(&sg), 1.0 / sum);
    // The gas constant is the mass-fraction-weighted sum of the species constants, each one
    // 8.314472/MM.
    EXPECT_DOUBLE_EQ(ThermoPower_Media_FlueGas_gasConstant_Unique43(&sg),
                     0.1 * 259.8369938872708 + 0.01 * 208.1323720837088 + 0.05 * 461.5233290850878 +
                         0.07 * 188.9244822140674 + 0.77 * 296.8033869505308);
}

TEST_F(MediaProperties, BadCompositionsReportTheRuntimeChecks) {
    // Five fractions overrun Air's four species, three are too few for the scalar product with
    // four, and all zeros make the molar-mass sum zero.
    std::vector<double> five = {0.2, 0.2, 0.2, 0.2, 0.2}, three = {0.3, 0.3, 0.4}, zeros = {0, 0, 0, 0};
    ThermodynamicState s5 = state(1e5, 300, five), s3 = state(1e5, 300, three), s0 = state(1e5, 300, zeros);
    struct Case {
        std::function<void()> call;
        const char* error;
        const char* frame;
    };
    // Each case calls one function with a bad composition and expects its error text and the
    // innermost frame of its report.
    const Case cases[] = {
        {[&] { ThermoPower_Media_Air_molarMass_Unique1(&s5); },
         "  Index out of bounds\n  Failed condition: (j>=1)&&(j<=dim)\n", "ThermoPower.Media.Air.molarMass_Unique1"},
        {[&] { ThermoPower_Media_Air_gasConstant_Unique26(&s3); },
         "  Scalar product requires vectors of matching size\n  Failed condition: a.dims[0]==b.dims[0]\n",
         "ThermoPower.Media.Air.gasConstant_Unique26"},
        {[&] { ThermoPower_Media_Air_molarMass_Unique1(&s0); },
         "\nModel error - division by zero: (1) / (sum(state.X[j]/_GlobalScope.ThermoPower.Media.Air.data[j].MM for "
         "j in 1:size(state.X, 1))) = (1) / (0)\n",
         "ThermoPower.Media.Air.molarMass_Unique1"},
        {[&] { ThermoPower_Media_Air_specificHeatCapacityCp_Unique24(&s5); },
         "  Scalar product requires vectors of matching size\n  Failed condition: a.dims[0]==b.dims[0]\n",
         "ThermoPower.Media.Air.specificHeatCapacityCp_Unique24"},
        // The exponent comes first, so its cv meets the wrong length before the composition copy.
        {[&] { ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22(2e5, &s5); },
         "  Scalar product requires vectors of matching size\n  Failed condition: a.dims[0]==b.dims[0]\n",
         "ThermoPower.Media.Air.specificHeatCapacityCv_Unique25"},
        {[&] { ThermoPower_Media_Air_gasConstant_Unique26_der(&s0, &s3); },
         "  Scalar product requires vectors of matching size\n  Failed condition: a.dims[0]==b.dims[0]\n",
         "ThermoPower.Media.Air.gasConstant_Unique26:der"},
    };
    for (const Case& c : cases) {
        const auto error = firstError(c.call);
        EXPECT_EQ(error.first, c.error);
        EXPECT_EQ(error.second, c.frame);
    }
    // The zero composition fails only where it divides: the gas constant is a plain scalar product
    // and gives 0 with no report.
    EXPECT_EQ(ThermoPower_Media_Air_gasConstant_Unique26(&s0), 0.0);
}

TEST_F(MediaProperties, HeatCapacitiesDifferByTheGasConstant) {
    std::vector<double> a = air();
    std::vector<double> flue = {0.1, 0.01, 0.05, 0.07, 0.77};
    // For O2 the polynomial sets change at 1000 K, so 999 and 1000 check both sets.
    for (double T : {300.0, 999.0, 1000.0, 1600.0}) {
        ThermodynamicState sa = state(1e5, T, a), sg = state(3e5, T, flue);
        // Cv equals Cp minus R bit for bit, which holds only if Cv is computed as exactly that
        // difference.
        EXPECT_EQ(ThermoPower_Media_Air_specificHeatCapacityCv_Unique25(&sa),
                  ThermoPower_Media_Air_specificHeatCapacityCp_Unique24(&sa) -
                      ThermoPower_Media_Air_gasConstant_Unique26(&sa));
        EXPECT_EQ(ThermoPower_Media_FlueGas_specificHeatCapacityCv_Unique42(&sg),
                  ThermoPower_Media_FlueGas_specificHeatCapacityCp_Unique41(&sg) -
                      ThermoPower_Media_FlueGas_gasConstant_Unique43(&sg));
        double cp = 0.0;
        const GasSpecies order[4] = {GasSpecies::O2, GasSpecies::H2O, GasSpecies::Ar, GasSpecies::N2};
        for (int j = 0; j < 4; ++j)
            cp += Modelica_Media_IdealGases_Common_Functions_cp_T(GasSpeciesRecord(order[j]), T) * a[j];
        EXPECT_EQ(ThermoPower_Media_Air_specificHeatCapacityCp_Unique24(&sa), cp);
    }
    // Pure argon below Tswitch: gamma 5/3.
    std::vector<double> argon = {0, 0, 1, 0};
    ThermodynamicState sar = state(1e5, 500, argon);
    EXPECT_NEAR(ThermoPower_Media_Air_isentropicExponent_Unique23(&sar), 5.0 / 3.0, 1e-14);
}

TEST_F(MediaProperties, TimeDerivativesAgreeWithCentralDifferences) {
    std::vector<double> a = air(), da = {0.002, -0.001, 0.0005, -0.0015};
    // The direction sd carries the rates: T at 3 K/s and X at da; sp and sm step e times those
    // rates each way.
    const double T = 650.0, dT = 3.0, e = 1e-3;
    std::vector<double> ap(4), am(4);
    for (int i = 0; i < 4; ++i) ap[i] = a[i] + e * da[i], am[i] = a[i] - e * da[i];
    ThermodynamicState s = state(1.2e5, T, a), sd = state(0.0, dT, da), sp = state(1.2e5, T + e * dT, ap),
                       sm = state(1.2e5, T - e * dT, am);
    struct Case {
        const char* name;
        double (*value)(const ThermodynamicState*);
        double (*derivative)(const ThermodynamicState*, const ThermodynamicState*);
    };
    const Case cases[] = {
        {"gas constant", ThermoPower_Media_Air_gasConstant_Unique26, ThermoPower_Media_Air_gasConstant_Unique26_der},
        {"cp", ThermoPower_Media_Air_specificHeatCapacityCp_Unique24,
         ThermoPower_Media_Air_specificHeatCapacityCp_Unique24_der},
        {"cv", ThermoPower_Media_Air_specificHeatCapacityCv_Unique25,
         ThermoPower_Media_Air_specificHeatCapacityCv_Unique25_der},
        {"gamma", ThermoPower_Media_Air_isentropicExponent_Unique23,
         ThermoPower_Media_Air_isentropicExponent_Unique23_der},
    };
    for (const Case& c : cases) {
        // Central difference along the same direction, (f(s + e sd) - f(s - e sd)) / 2e, with an
        // error of order e squared.
        const double difference = (c.value(&sp) - c.value(&sm)) / (2 * e);
        EXPECT_NEAR(c.derivative(&s, &sd), difference, 1e-6 * fabs(difference) + 1e-12) << c.name;
    }
    // A non-finite fraction makes the zero-scaled product NaN.
    std::vector<double> bad = {INFINITY, 0, 0, 0}, none = {0, 0, 0, 0};
    ThermodynamicState sb = state(1e5, T, bad), sz = state(0, 0, none);
    // INFINITY times the zero rate is NaN, and the sum carries it into the result.
    EXPECT_TRUE(isnan(ThermoPower_Media_Air_gasConstant_Unique26_der(&sb, &sz)));
    // Finite fractions with all rates zero give an exact 0.
    EXPECT_EQ(ThermoPower_Media_Air_gasConstant_Unique26_der(&s, &sz), 0.0);
}

// h + gamma/(gamma-1) T R ((p2/p)^((gamma-1)/gamma) - 1), written out.
double referenceIsentropic(double h, double gamma, double T, double R, double p2, double p) {
    // Ideal-gas isentropic change from p to p2 at constant gamma; a pressure ratio of 1 makes the
    // bracket 0.
    return h + gamma / (gamma - 1.0) * T * R * (pow(p2 / p, (gamma - 1.0) / gamma) - 1.0);
}

TEST_F(MediaProperties, IsentropicEnthalpyFollowsTheApproximation) {
    std::vector<double> a = air(), flue = {0.1, 0.01, 0.05, 0.07, 0.77};
    // Air compresses from 1 bar; flue gas expands from 11 bar to p2/10, that is 0.1, 0.8 and 1.6
    // bar.
    ThermodynamicState sa = state(1e5, 290.0, a), sg = state(1.1e6, 1350.0, flue);
    for (double p2 : {1e5, 8e5, 1.6e6}) {
        // Arguments 1, 2, 0.0 exclude the formation enthalpy under reference mode 2 with no
        // offset, as the species tests show for h_T.
        const double hA = ThermoPower_Media_Air_h_TX_Unique2(290.0, &sa.X, 1, 2, 0.0);
        EXPECT_NEAR(ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22(p2, &sa),
                    referenceIsentropic(hA, ThermoPower_Media_Air_isentropicExponent_Unique23(&sa), 290.0,
                                        ThermoPower_Media_Air_gasConstant_Unique26(&sa), p2, 1e5),
                    1e-6);
        const double hG = ThermoPower_Media_FlueGas_h_TX_Unique8(1350.0, &sg.X, 1, 2, 0.0);
        EXPECT_NEAR(ThermoPower_Media_FlueGas_isentropicEnthalpyApproximation_Unique39(p2 / 10, &sg),
                    referenceIsentropic(hG, ThermoPower_Media_FlueGas_isentropicExponent_Unique40(&sg), 1350.0,
                                        ThermoPower_Media_FlueGas_gasConstant_Unique43(&sg), p2 / 10, 1.1e6),
                    1e-6);
    }
    // p2 = p gives the mixture enthalpy itself.
    EXPECT_EQ(ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22(1e5, &sa),
              ThermoPower_Media_Air_h_TX_Unique2(290.0, &sa.X, 1, 2, 0.0));
}

TEST_F(MediaProperties, IsentropicEnthalpyDerivativeByPressureAndState) {
    std::vector<double> a = air(), zero = {0, 0, 0, 0}, da = {0.001, 0.0, -0.0005, -0.0005};
    ThermodynamicState s = state(1.05e5, 300.0, a), none = state(0.0, 0.0, zero);
    const double p2 = 9e5, e = 10.0;
    const double byP2 = (ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22(p2 + e, &s) -
                         ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22(p2 - e, &s)) /
                        (2 * e);
    // The _der function takes p2, the state, the rate of p2 and the state's rate direction; a zero
    // in one isolates the other.
    EXPECT_NEAR(ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22_der(p2, &s, 1.0, &none), byP2,
                1e-6 * fabs(byP2));
    // Along a change of the state: p, T and X together.
    const double h = 1e-3, dp = 200.0, dT = 2.0;
    std::vector<double> ap(4), am(4);
    for (int i = 0; i < 4; ++i) ap[i] = a[i] + h * da[i], am[i] = a[i] - h * da[i];
    // sd holds the rates dp, dT and da that sp and sm step along by h.
    ThermodynamicState sp = state(1.05e5 + h * dp, 300.0 + h * dT, ap), sm = state(1.05e5 - h * dp, 300.0 - h * dT, am),
                       sd = state(dp, dT, da);
    const double byState = (ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22(p2, &sp) -
                            ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22(p2, &sm)) /
                           (2 * h);
    EXPECT_NEAR(ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22_der(p2, &s, 0.0, &sd), byState,
                1e-5 * fabs(byState));
}

TEST_F(MediaProperties, ZeroPressureAndNegativeRatioReportWithTheirTexts) {
    std::vector<double> a = air();
    ThermodynamicState zeroP = state(0.0, 300.0, a), s = state(1e5, 300.0, a);
    std::vector<double> none = {0, 0, 0, 0};
    ThermodynamicState nd = state(0, 0, none);
    // Zero state pressure fails at p2/state.p, before the power is taken.
    auto e1 = firstError([&] { ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22(2e5, &zeroP); });
    EXPECT_EQ(e1.first, "\nModel error - division by zero: (p2) / (state.p) = (200000) / (0)\n");
    EXPECT_EQ(e1.second, "ThermoPower.Media.Air.isentropicEnthalpyApproximation_Unique22");
    // p2 = -2e5 over 1e5 gives the negative base -2 under a fractional exponent.
    auto e2 = firstError([&] { ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22_der(-2e5, &s, 1.0, &nd); });
    // Checked as a prefix with rfind(..., 0) == 0, since the exponent printed after the bracket
    // depends on gamma.
    EXPECT_EQ(e2.first.rfind("\nModel error - power: (p2/state.p) ^ ((gamma-1)/gamma) = (-2) ^ (", 0), 0u)
        << e2.first;
    EXPECT_EQ(e2.second, "ThermoPower.Media.Air.isentropicEnthalpyApproximation_Unique22:der");
}

}  // namespace
