// A parameter change after the initialisation, through the fmi2 API: the next evaluation
// recomputes the parameter-bound values of the head from the new parameters, while the initial
// sections (start values, initial states, initial equations) stay untouched.
#include <gtest/gtest.h>

#include <vector>

#include "fmi2_types.h"
#include "model_instance.h"
#include "unit_instance.h"

namespace {
constexpr int kStates = 8;

fmi2ValueReference parameter(int k) { return 0x01000000u + static_cast<unsigned>(k); }

struct ParameterChange {
    int index;
    double value;
};

TEST(BusParameterChange, ParameterBoundValuesFollowTheParametersButTheStatesKeepTheirValues) {
    UnitInstance unit;
    ModelInstance* c = unit.instance;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
    const double* W = c->w;
    const std::vector<double> initialStates(c->x, c->x + kStates);
    ASSERT_DOUBLE_EQ(W[301], initialStates[3]) << "initial rotor angle";

    // In event mode: the new base voltage of the transformer, the base power of the infinite-bus
    // source and a smaller active power of the machine (6.0 instead of 7.5).
    const ParameterChange changes[] = {{12, 13.2}, {53, 500.0}, {108, 6.0}};
    for (const ParameterChange& p : changes) {
        const fmi2ValueReference vr = parameter(p.index);
        ASSERT_EQ(fmi2SetReal(c, &vr, 1, &p.value), fmi2OK) << p.index;
    }
    fmi2EventInfo info{};
    ASSERT_EQ(fmi2NewDiscreteStates(c, &info), fmi2OK);

    struct Expected {
        int w;
        double value;
        const char* what;
    };
    const Expected expected[] = {
        {39, 13.2 * 13.2, "transformer.Vb2new"},
        {41, 0.15 * (13.8 / 13.2) * (13.8 / 13.2), "transformer reactance on the system base"},
        {174, 50.0, "infiniteGen.M_b / infiniteGen.S_b"},
        {176, 0.002 / 500.0, "infiniteGen.p0"},
        {271, 0.6, "generator.gENROU.p0"},
    };
    for (const Expected& e : expected) EXPECT_NEAR(W[e.w], e.value, 1e-14 * e.value) << "W[" << e.w << "] " << e.what;

    // The initial sections did not run again: the states keep their values, although the initial
    // rotor angle of the new operating point differs.
    for (int k = 0; k < kStates; ++k) EXPECT_EQ(c->x[k], initialStates[k]) << "X[" << k << "]";
    EXPECT_LT(W[301], initialStates[3] - 1e-3) << "less power (0.6 instead of 0.75) needs a smaller rotor angle";
}
}  // namespace
