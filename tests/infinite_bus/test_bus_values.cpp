// The values of the infinite-bus model without noise that depend only on parameters: the default
// start values, the parameter-bound values of the head at the defaults (against the physics they
// stand for), their model errors with the exact texts, and the start values of the network.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "bus_sections.h"
#include "bus_test_support.h"
#include "model_contract.h"
#include "runtime_trap.h"

namespace {
constexpr double kPi = 3.141592653589793;

// ---------------------------------------------------------------------------------------------
// Default start values
// ---------------------------------------------------------------------------------------------
TEST(BusDefaults, ParametersMatchTheTableBySumsAndZeroCount) {
    std::vector<double> DP(model_config::kParameters + 1, -7.0);
    defaultStartValues(nullptr, DP.data(), nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr);
    double sum = 0.0, weighted = 0.0;
    int zeros = 0;
    for (int k = 0; k < model_config::kParameters; ++k) {
        sum += DP[k];
        weighted += (k + 1) * DP[k];
        if (DP[k] == 0.0) ++zeros;
    }
    // Sums over the table of defaults: a value moved to another index changes the weighted sum.
    EXPECT_NEAR(sum, 1312.94261, 1e-9);
    EXPECT_NEAR(weighted, 66342.68044, 1e-7);
    EXPECT_EQ(zeros, 31);
    EXPECT_EQ(DP[model_config::kParameters], -7.0) << "written past the 114 parameters";
    // A few values the equations depend on: bases, bus voltages and the machine's data.
    EXPECT_EQ(DP[0], 10.0);
    EXPECT_EQ(DP[1], 50.0);
    EXPECT_EQ(DP[53], 1000.0);
    EXPECT_EQ(DP[69], -0.4999);
    EXPECT_EQ(DP[95], 7.8465);
    EXPECT_EQ(DP[101], -0.9222);
    EXPECT_EQ(DP[113], 1.0);
}

TEST(BusDefaults, StatesAndInputStartAtZeroAndNullArraysAreSkipped) {
    double X[model_config::kStates + 1];
    double U[2] = {5.0, 5.0};
    for (double& x : X) x = 3.0;
    defaultStartValues(X, nullptr, U, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr);
    for (int k = 0; k < model_config::kStates; ++k) EXPECT_EQ(X[k], 0.0) << k;
    EXPECT_EQ(X[model_config::kStates], 3.0);
    EXPECT_EQ(U[0], 0.0);
    EXPECT_EQ(U[1], 5.0);
    // Nothing to write: no failure.
    defaultStartValues(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

TEST(BusDefaults, InstanceHasTheModelsDimensions) {
    BusInstance bus;
    const ModelInstance* m = bus.model();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nx, 8u);
    EXPECT_EQ(m->nu, 1u);
    EXPECT_EQ(m->ny, 2u);
    EXPECT_EQ(m->nw, 331u);
    EXPECT_EQ(m->np, 114u);
    EXPECT_EQ(m->nstr, 0u);
    // Two event indicators per relation.
    double indicators[8];
    EXPECT_EQ(fmi2SetupExperiment(bus.unit.instance, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    EXPECT_EQ(fmi2EnterInitializationMode(bus.unit.instance), fmi2OK);
    EXPECT_EQ(fmi2ExitInitializationMode(bus.unit.instance), fmi2OK);
    EXPECT_EQ(fmi2GetEventIndicators(bus.unit.instance, indicators, 8), fmi2OK);
    EXPECT_NE(fmi2GetEventIndicators(bus.unit.instance, indicators, 9), fmi2OK);
}

// ---------------------------------------------------------------------------------------------
// Parameter-bound values
// ---------------------------------------------------------------------------------------------
class BusParameterValues : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(bus.model(), nullptr); }
    // The parameter-bound values under a trap; true when they raised a model error.
    bool runSection() {
        const infinite_bus::BusBody b = bus.body();
        return raises([&] { infinite_bus::parameterBoundValues(b); });
    }
    BusInstance bus;
};

TEST_F(BusParameterValues, DefaultsGiveTheStatedBasesAndOperatingPoint) {
    ASSERT_FALSE(runSection());
    const double* W = bus.W();
    EXPECT_DOUBLE_EQ(W[264], 314.1592653589793);
    EXPECT_EQ(W[266], 1.0);
    EXPECT_EQ(W[174], 100.0);
    EXPECT_EQ(W[271], 0.75);
    // Line data lands where the network equations read it.
    struct Copy {
        int w;
        int dp;
    };
    for (Copy c : {Copy{57, 17}, Copy{58, 18}, Copy{55, 19}, Copy{56, 20}, Copy{75, 22}, Copy{76, 23}, Copy{102, 31},
                   Copy{103, 32}, Copy{100, 33}, Copy{126, 40}, Copy{124, 42}, Copy{144, 45}, Copy{142, 47},
                   Copy{148, 110}, Copy{236, 77}, Copy{249, 90}, Copy{273, 91}, Copy{275, 93}}) {
        EXPECT_EQ(W[c.w], bus.DP()[c.dp]) << "W[" << c.w << "]";
    }
}

TEST_F(BusParameterValues, OperatingPointsCarryThePowerTheyWereComputedFrom) {
    ASSERT_FALSE(runSection());
    const double* W = bus.W();
    // Infinite-bus source: terminal current against its power, and the rotation into its frame.
    EXPECT_NEAR(W[178] * W[180] + W[179] * W[181], W[176], 1e-12);
    EXPECT_NEAR(W[179] * W[180] - W[178] * W[181], W[177], 1e-12);
    EXPECT_NEAR(W[183] * W[183] + W[184] * W[184], W[178] * W[178] + W[179] * W[179], 1e-12);
    EXPECT_NEAR(W[185] * W[185] + W[186] * W[186], W[180] * W[180] + W[181] * W[181], 1e-12);
    // Load: the current at V_0 draws p0 + j q0.
    EXPECT_NEAR(W[207] * W[209] + W[208] * W[210], W[205], 1e-12);
    EXPECT_NEAR(W[208] * W[209] - W[207] * W[210], W[206], 1e-12);
    EXPECT_NEAR(hypot(W[207], W[208]), bus.DP()[104], 1e-15);
    // Machine: the stator current carries p0 + j q0 at the terminal voltage, and its d-q parts keep
    // its magnitude.
    EXPECT_NEAR(W[284] * W[288] + W[285] * W[289], W[271], 1e-12);
    EXPECT_NEAR(W[285] * W[288] - W[284] * W[289], W[272], 1e-12);
    EXPECT_NEAR(W[311] * W[311] + W[312] * W[312], W[288] * W[288] + W[289] * W[289], 1e-12);
    // Subtransient flux linkages rebuilt from the initial states (the q axis with the machine's
    // sign convention).
    EXPECT_NEAR(W[317] * W[327] + W[319] * W[328], W[309], 1e-12);
    EXPECT_NEAR(-(W[318] * W[329] + W[320] * W[330]), W[308], 1e-12);
    // Electrical torque: power plus the armature losses; rotor angle in degrees.
    EXPECT_NEAR(W[315], W[271] + W[249] * (W[311] * W[311] + W[312] * W[312]), 1e-15);
    EXPECT_NEAR(W[310], W[301] * 180.0 / kPi, 1e-12);
}

TEST_F(BusParameterValues, InfiniteBusAtAngleZeroHasARealTerminalVoltage) {
    bus.DP()[98] = 1.0;
    bus.DP()[99] = 0.0;
    ASSERT_FALSE(runSection());
    EXPECT_EQ(bus.W()[178], 1.0);
    EXPECT_EQ(bus.W()[179], 0.0);
}

TEST_F(BusParameterValues, LoadWithoutReactivePowerHasUnitPowerFactor) {
    bus.DP()[111] = 0.0;
    bus.DP()[59] = 0.0;
    bus.DP()[61] = 0.0;
    ASSERT_FALSE(runSection());
    const double* W = bus.W();
    EXPECT_EQ(W[206], 0.0);
    EXPECT_EQ(W[221], 1.0);
    EXPECT_EQ(W[222], W[205] + bus.DP()[72]);
}

// Each zero divisor stops the section at its row with the row's texts.
struct DivisionCase {
    const char* name;
    int parameter;
    double value;
    const char* expected;
    int untouched;  // a W index written at the failing row or later
};

TEST_F(BusParameterValues, ZeroDivisorsStopTheSectionWithTheRowTexts) {
    const DivisionCase cases[] = {
        {"transformer base voltage", 12, 0.0,
         "\nModel error - division by zero: (transformer.x*(transformer.Vb2old*transformer.Sb)) / "
         "(transformer.Vb2new*transformer.Sn) = (285.66) / (0)\n",
         41},
        {"system base power", 0, 0.0, "(infiniteGen.M_b) / (infiniteGen.S_b) = (1000) / (0)", 174},
        {"load base voltage", 104, 0.0,
         "(variableLoad.p0*variableLoad.vr0+variableLoad.q0*variableLoad.vi0) / "
         "(variableLoad.vr0^2+variableLoad.vi0^2)",
         209},
        {"machine terminal voltage", 74, 0.0,
         "(generator.gENROU.CoB*(generator.gENROU.p0*generator.gENROU.vr0+generator.gENROU.q0*generator.gENROU.vi0)) / "
         "(generator.gENROU.vr0^2+generator.gENROU.vi0^2)",
         269},
        {"equal Xpq and Xl", 91, 0.12,
         "(generator.gENROU.Xppq-generator.gENROU.Xl) / (generator.gENROU.Xpq-generator.gENROU.Xl)", 329},
    };
    for (const DivisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        BusInstance fresh;
        defaultStartValues(nullptr, fresh.DP(), nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr);
        fresh.DP()[c.parameter] = c.value;
        fresh.W()[c.untouched] = -123.0;
        const infinite_bus::BusBody b = fresh.body();
        EXPECT_TRUE(raises([&] { infinite_bus::parameterBoundValues(b); }));
        EXPECT_TRUE(fresh.loggedContaining(c.expected));
        EXPECT_EQ(fresh.W()[c.untouched], -123.0);
        EXPECT_EQ(fresh.record()->errorCode, 1);
    }
}

TEST_F(BusParameterValues, ErrorInsideTheSaturationFunctionListsItsCallText) {
    // S10 * 1 == S12 * 1.2 makes a - 1 zero inside the saturation function.
    bus.DP()[88] = 0.12;
    bus.DP()[89] = 0.1;
    ASSERT_TRUE(runSection());
    const std::vector<std::string> lines = bus.unit.host.messages();
    std::string all;
    for (const std::string& line : lines) all += line + "|";
    const size_t stack = all.find("The stack of functions is:");
    ASSERT_NE(stack, std::string::npos) << all;
    const size_t inner = all.find("OpenIPSL.NonElectrical.Functions.SE", stack);
    const size_t call = all.find(
        "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.abs_PSIpp0, generator.gENROU.S10, generator.gENROU.S12, "
        "1, 1.2)",
        stack);
    ASSERT_NE(call, std::string::npos) << all;
    EXPECT_LT(inner, call) << "the function first, then the call text";
}

TEST_F(BusParameterValues, FunctionCallsLeaveTheFunctionStackEmpty) {
    ThreadRuntimeContext* context = GetThreadContext();
    context->frameWord = 77;
    ASSERT_FALSE(runSection());
    EXPECT_EQ(context->functionStack, nullptr);
    EXPECT_EQ(context->frameWord, 0u);
    // atan3 of the stator current: its angle, unshifted.
    EXPECT_EQ(bus.W()[295], atan2(bus.W()[289], bus.W()[288]));
}

// ---------------------------------------------------------------------------------------------
// Head's initial sections
// ---------------------------------------------------------------------------------------------
TEST_F(BusParameterValues, StartValuesPutTheBusVoltagesAndInitialStatesInPlace) {
    const infinite_bus::BusBody b = bus.body();
    ASSERT_FALSE(raises([&] {
        infinite_bus::parameterBoundValues(b);
        infinite_bus::startValuesSection(b);
    }));
    const double* W = bus.W();
    const double* DP = bus.DP();
    // Polar voltages of the power-flow data: magnitude and angle (degrees) of each bus.
    struct Bus {
        int re;
        int magnitude;
        int angle;
    };
    for (Bus v : {Bus{5, 3, 95}, Bus{15, 96, 97}, Bus{27, 98, 99}, Bus{61, 104, 105}, Bus{88, 102, 103},
                  Bus{130, 104, 105}}) {
        EXPECT_NEAR(hypot(W[v.re], W[v.re + 1]), DP[v.magnitude], 1e-15) << v.re;
        EXPECT_NEAR(atan2(W[v.re + 1], W[v.re]), DP[v.angle] * kPi / 180.0, 1e-15) << v.re;
    }
    const double* X = bus.X();
    const int states[] = {0, 1, 3, 4, 5, 6, 7};
    const int sources[] = {182, 187, 301, 318, 317, 319, 320};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(X[states[k]], W[sources[k]]) << "X[" << states[k] << "]";
    EXPECT_EQ(bus.Y()[1], W[271]);
    EXPECT_EQ(W[132], -W[209]);
    EXPECT_EQ(W[255], hypot(W[269], W[270]));
    EXPECT_EQ(W[201], DP[104]);
}

TEST_F(BusParameterValues, HeadShareOfTheInitialEquationsZeroesTheDerivativesButTheSpeeds) {
    double* F = bus.F();
    for (int k = 0; k < model_config::kStates; ++k) F[k] = 9.0;
    bus.X()[2] = 0.3;
    bus.Y()[0] = 0.3;
    const infinite_bus::BusBody b = bus.body();
    ASSERT_FALSE(raises([&] { infinite_bus::initialEquationsHead(b); }));
    for (int k = 0; k < model_config::kStates; ++k) EXPECT_EQ(F[k], k == 2 ? 9.0 : 0.0) << k;
    EXPECT_EQ(bus.X()[2], 0.0);
    EXPECT_EQ(bus.Y()[0], 0.0);
    EXPECT_EQ(bus.W()[176], bus.DP()[106] / bus.DP()[53]);
    EXPECT_EQ(bus.W()[179], bus.DP()[98] * sin(bus.DP()[99] * 0.005555555555555556 * kPi));
}
}  // namespace
