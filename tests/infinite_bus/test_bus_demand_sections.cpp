// The demand sections of the infinite-bus model without noise on an initialised instance: the
// machine's derivatives vanish at the operating point the initialisation found, the checked
// divisions and roots report the model's texts, the saturation function runs under its call
// text, and the auxiliary angles use the model's two degree forms.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>

#include "bus_initialised.h"
#include "runtime_trap.h"

namespace {
using namespace infinite_bus;

// With the mechanical power equal to the electrical torque the machine is at rest: every
// derivative is zero, and the outputs are the speed and the electrical power.
TEST(BusDemandSections, DerivativesVanishAtTheInitialOperatingPoint) {
    InitialisedBus bus;
    ASSERT_TRUE(bus.ready);
    double* F = bus.F();
    for (int i = 0; i < model_config::kStates; ++i) F[i] = 1.0;
    ASSERT_TRUE(outputSection(bus.body()));
    bus.model()->u[0] = bus.W()[259];
    derivativeSection(bus.body());
    for (int i = 0; i < model_config::kStates; ++i) EXPECT_NEAR(F[i], 0.0, 1e-9) << "F[" << i << "]";
    EXPECT_EQ(F[0], 0.0);
    EXPECT_EQ(F[1], 0.0);
    EXPECT_NEAR(bus.Y()[1], 0.75, 1e-4);
    EXPECT_EQ(GetThreadContext()->functionStack, nullptr) << "the call text is taken off again";
}

struct CheckedCase {
    const char* name;
    std::function<void(InitialisedBus&)> arrange;
    void (*section)(const BusBody&);
    const char* report;
};

// Each checked operation stops the section with the model's texts.
TEST(BusDemandSections, CheckedOperationsReportTheModelTexts) {
    const CheckedCase cases[] = {
        {"speed -1", [](InitialisedBus& b) { b.X()[2] = -1.0; }, derivativeSection,
         "(Pmech-generator.gENROU.D*generator.gENROU.w) / (generator.gENROU.w+1) = (0) / (0)"},
        {"Tppq0", [](InitialisedBus& b) { b.W()[238] = 0.0; }, derivativeSection,
         "(generator.gENROU.Epd-generator.gENROU.PSIkq+(generator.gENROU.Xpq-generator.gENROU.Xl)*generator.gENROU.iq) "
         "/ (generator.gENROU.Tppq0)"},
        {"Xd = Xl", [](InitialisedBus& b) { b.W()[241] = b.W()[246]; }, derivativeSection,
         "(1.0) / (generator.gENROU.Xd-generator.gENROU.Xl)"},
        {"Tpq0", [](InitialisedBus& b) { b.W()[274] = 0.0; }, derivativeSection,
         "(generator.gENROU.XaqIlq) / (generator.gENROU.Tpq0)"},
        {"H", [](InitialisedBus& b) { b.W()[239] = 0.0; }, derivativeSection,
         "((Pmech-generator.gENROU.D*generator.gENROU.w)/(generator.gENROU.w+1)-generator.gENROU.Te) / "
         "(2*generator.gENROU.H)"},
        {"Tpd0", [](InitialisedBus& b) { b.W()[236] = 0.0; }, derivativeSection,
         "(generator.gENROU.efd0-generator.gENROU.ISORCE) / (generator.gENROU.Tpd0)"},
        {"Tppd0", [](InitialisedBus& b) { b.W()[237] = 0.0; }, derivativeSection,
         "(generator.gENROU.Epq-generator.gENROU.PSIkd-(generator.gENROU.Xpd-generator.gENROU.Xl)*generator.gENROU.id) "
         "/ (generator.gENROU.Tppd0)"},
        {"flux magnitude", [](InitialisedBus& b) { b.W()[278] = NAN; }, derivativeSection,
         "sqrt (generator.gENROU.PSIppd*generator.gENROU.PSIppd+generator.gENROU.PSIppq*generator.gENROU.PSIppq)"},
        {"saturation", [](InitialisedBus& b) { b.W()[247] = 1.2 * b.W()[248]; }, derivativeSection,
         "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.PSIpp, generator.gENROU.S10, generator.gENROU.S12, 1, "
         "1.2)"},
        {"CoB", [](InitialisedBus& b) { b.W()[266] = 0.0; }, [](const BusBody& b) { outputSection(b); },
         "(generator.gENROU.P) / (generator.gENROU.CoB) = (0) / (0)"},
        {"GEN1 voltage", [](InitialisedBus& b) { b.W()[5] = NAN; }, auxiliarySection, "sqrt (GEN1.p.vr^2+GEN1.p.vi^2)"},
        {"BUS1 voltage", [](InitialisedBus& b) { b.W()[15] = NAN; }, auxiliarySection, "sqrt (BUS1.p.vr^2+BUS1.p.vi^2)"},
        {"GEN2 voltage", [](InitialisedBus& b) { b.W()[27] = NAN; }, auxiliarySection, "sqrt (GEN2.p.vr^2+GEN2.p.vi^2)"},
        {"line_2 voltage", [](InitialisedBus& b) { b.W()[61] = NAN; }, auxiliarySection,
         "sqrt (line_2.n.vr^2+line_2.n.vi^2)"},
        {"line_3 voltage", [](InitialisedBus& b) { b.W()[88] = NAN; }, auxiliarySection,
         "sqrt (line_3.n.vr^2+line_3.n.vi^2)"},
        {"transformer current", [](InitialisedBus& b) { b.W()[33] = NAN; }, auxiliarySection,
         "sqrt (transformer.p.ii^2+transformer.p.ir^2)"},
    };
    for (const CheckedCase& c : cases) {
        InitialisedBus bus;
        ASSERT_TRUE(bus.ready);
        ASSERT_TRUE(outputSection(bus.body()));
        c.arrange(bus);
        const BusBody body = bus.body();
        auto section = c.section;
        EXPECT_TRUE(raises([&body, section] { section(body); })) << c.name;
        EXPECT_TRUE(bus.loggedContaining(c.report)) << c.name;
    }
}

TEST(BusDemandSections, AuxiliaryAnglesAndFlows) {
    InitialisedBus bus;
    ASSERT_TRUE(bus.ready);
    ASSERT_TRUE(outputSection(bus.body()));
    double* W = bus.W();
    W[33] = 1.0;
    W[34] = 1.0;
    auxiliarySection(bus.body());
    EXPECT_DOUBLE_EQ(W[256], -0.75 * M_PI) << "the angle of the negated transformer current";
    const double gen2 = atan2(W[28], W[27]);
    EXPECT_EQ(W[32], (gen2 * 0.3183098861837907) * 180.0);
    EXPECT_EQ(W[167], gen2);
    EXPECT_EQ(W[85], atan2(W[62], W[61]) * 57.29577951308232);
    EXPECT_EQ(W[155], atan2(W[131], W[130]) * 57.29577951308232);
    EXPECT_EQ(W[200], atan2(W[131], W[130]));
    EXPECT_EQ(W[154], W[201]);
    EXPECT_EQ(W[252], W[9]);
    EXPECT_DOUBLE_EQ(W[9], hypot(W[5], W[6]));
    // The load's power: P + jQ = -(v i*) at the n pin of line_5.
    EXPECT_DOUBLE_EQ(W[202], -(W[130] * W[132] + W[131] * W[133]));
    EXPECT_DOUBLE_EQ(W[203], W[130] * W[133] - W[131] * W[132]);
    EXPECT_DOUBLE_EQ(W[258], W[6] * W[33] - W[5] * W[34]);
}

}  // namespace
