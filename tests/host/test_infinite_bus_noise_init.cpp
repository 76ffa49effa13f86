// The infinite-bus library with noise through the fmi2 API: its dimensions and defaults, the
// parameter-bound values, the initialisation in steady state, failures at initialisation and the
// stores of left limits and guesses as they appear in the instance's FMU state.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <complex>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
using Complex = std::complex<double>;

// HostSeesTheModelDimensions checks that this count and kStates are exact: the last reference
// reads, and the one after it is refused.
constexpr int kParameters = 141;
constexpr int kStates = 10;
// The only input: kPmech + 1 must be refused.
constexpr fmi2ValueReference kPmech = 0x05000000;

fmi2ValueReference parameter(int k) { return 0x01000000u + static_cast<unsigned>(k); }
fmi2ValueReference state(int k) { return 0x02000000u + static_cast<unsigned>(k); }
fmi2ValueReference output(int k) { return 0x14000000u + static_cast<unsigned>(k); }
// Each builder adds an index to its kind's fixed base; W(k) below reads auxiliary(k).
fmi2ValueReference auxiliary(int k) { return 0x06000000u + static_cast<unsigned>(k); }

// Multiplies by π/180, e.g. radians(90) = 0.0055…·90·π = π/2 ≈ 1.5708.
double radians(double degrees) { return 0.005555555555555556 * degrees * 3.141592653589793; }

class InfiniteBusNoise : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu.load(NOISE_MODEL_PATH)) << fmu.error;
        // Logging on (last argument fmi2True), so solver messages and model errors reach the host,
        // where several tests count or search them.
        c = fmu.instantiate("noise", fmi2ModelExchange, NOISE_MODEL_GUID, nullptr, host.callbacks(), fmi2False,
                            fmi2True);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    }
    // Frees whatever c is at the end, including instances that the loop tests put in place of the
    // first one.
    void TearDown() override { fmu.freeInstance(c); }
    // Every network equation holds to within tolerance.
    void expectNetworkSolved(double tolerance = 1e-9);

    void set(fmi2ValueReference vr, double value) { ASSERT_EQ(fmu.setReal(c, &vr, 1, &value), fmi2OK); }
    double get(fmi2ValueReference vr) {
        double value = NAN;
        EXPECT_EQ(fmu.getReal(c, &vr, 1, &value), fmi2OK);
        return value;
    }
    double W(int k) { return get(auxiliary(k)); }
    // Pairs two consecutive auxiliaries as the real and imaginary parts of a phasor, e.g. V(17) =
    // W(17) + i·W(18).
    Complex V(int re) { return {W(re), W(re + 1)}; }
    fmi2Status initialize() {
        fmi2Status status = fmu.enterInitializationMode(c);
        if (status != fmi2OK) return status;
        // Stops right after exitInitializationMode; tests that need the event iteration call
        // settleEvents themselves.
        return fmu.exitInitializationMode(c);
    }
    // The event iteration until no further discrete states are needed.
    void settleEvents() {
        fmi2EventInfo info{};
        // Preset to true so that at least one round runs; at most 10 rounds, each of which must
        // return OK.
        info.newDiscreteStatesNeeded = fmi2True;
        for (int k = 0; k < 10 && info.newDiscreteStatesNeeded; ++k) {
            ASSERT_EQ(fmu.newDiscreteStates(c, &info), fmi2OK);
        }
    }
    int countLogged(const std::string& text) {
        int n = 0;
        // Counts only messages equal to the whole text, not ones that merely contain it.
        for (const std::string& m : host.messages()) n += m == text ? 1 : 0;
        return n;
    }
    // The instance's FMU state as the host serialises it.
    std::string serializedState() {
        fmi2FMUstate s = nullptr;
        EXPECT_EQ(fmu.getFMUstate(c, &s), fmi2OK);
        size_t size = 0;
        EXPECT_EQ(fmu.serializedFMUstateSize(c, s, &size), fmi2OK);
        std::string bytes(size, '\0');
        EXPECT_EQ(fmu.serializeFMUstate(c, s, reinterpret_cast<fmi2Byte*>(&bytes[0]), size), fmi2OK);
        // The state is freed before returning, so each call leaves no state behind, only the
        // copied bytes, whose length serializedFMUstateSize gave.
        EXPECT_EQ(fmu.freeFMUstate(c, &s), fmi2OK);
        return bytes;
    }

    FmuLibrary fmu;
    RecordingHost host;
    fmi2Component c = nullptr;
};

bool containsDoubles(const std::string& bytes, const std::vector<double>& values) {
    // Builds the byte pattern of the doubles as they lie in memory and searches for it as one run,
    // so the values must appear bit-exact, adjacent and in this order. {1.0, 2.0} matches only 16
    // consecutive bytes.
    const std::string pattern(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
    return bytes.find(pattern) != std::string::npos;
}

// ------------------------------------------------------------------------------------------
// Dimensions and defaults
// ------------------------------------------------------------------------------------------
TEST_F(InfiniteBusNoise, HostSeesTheModelDimensions) {
    ASSERT_EQ(initialize(), fmi2OK);
    double values[kParameters + 1];
    std::vector<fmi2ValueReference> vr;
    for (int k = 0; k < kParameters; ++k) vr.push_back(parameter(k));
    // All 141 parameters are read in one call.
    ASSERT_EQ(fmu.getReal(c, vr.data(), vr.size(), values), fmi2OK);
    const struct {
        fmi2ValueReference last;
        fmi2ValueReference beyond;
    } ranges[] = {
        {parameter(140), parameter(141)}, {state(9), state(10)},           {output(1), output(2)},
        {auxiliary(376), auxiliary(377)}, {kPmech, kPmech + 1},
    };
    // Each kind's last reference reads and the next is refused, which pins 141 parameters, 10
    // states, 2 outputs, 377 auxiliaries and 1 input.
    for (const auto& r : ranges) {
        double v = 0.0;
        EXPECT_EQ(fmu.getReal(c, &r.last, 1, &v), fmi2OK) << std::hex << r.last;
        EXPECT_NE(fmu.getReal(c, &r.beyond, 1, &v), fmi2OK) << std::hex << r.beyond;
    }
    double x[kStates + 1];
    EXPECT_EQ(fmu.getContinuousStates(c, x, kStates), fmi2OK);
    // The buffer holds 11 values, so the refusal of 11 comes from the library's state count, not
    // from the host's array.
    EXPECT_NE(fmu.getContinuousStates(c, x, kStates + 1), fmi2OK);
}

TEST_F(InfiniteBusNoise, ParametersStartAtTheirDefaults) {
    // Read in initialisation mode, before exitInitializationMode has computed anything from them.
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    const struct {
        int k;
        double value;
    } defaults[] = {{0, 10.0},     {1, 50.0},      {4, 67867967.0}, {14, 10.0},    {18, 0.15},   {49, 0.00001},
                    {56, 1000.0},  {59, 0.2},      {61, 0.0005},    {62, 0.02},    {83, 1.502},  {86, -0.4999},
                    {88, 3.964},   {94, -1.0},     {107, 4.0},      {109, 1.41},   {118, 0.6},   {122, 7.8465},
                    {123, 0.98968}, {128, -0.9222}, {130, -0.4578},  {133, 0.002},  {136, 1.116}, {140, 1.0}};
    for (const auto& d : defaults) EXPECT_EQ(get(parameter(d.k)), d.value) << "DP[" << d.k << "]";
    double sum = 0.0;
    // The largest default, 67867967, puts the sum where one double step is 2^-26 ≈ 1.5e-8, so the
    // 1e-5 tolerance leaves room for rounding but not for a shifted entry.
    for (int k = 0; k < kParameters; ++k) sum += get(parameter(k));
    // The sum of all 141 defaults: any shifted or missing entry changes it.
    EXPECT_NEAR(sum, 67869290.05311, 1e-5);
    EXPECT_EQ(get(kPmech), 0.0);
}

// ------------------------------------------------------------------------------------------
// Parameter-bound values
// ------------------------------------------------------------------------------------------
TEST_F(InfiniteBusNoise, ParameterBoundValuesAtTheDefaults) {
    ASSERT_EQ(initialize(), fmi2OK);
    // Traced: W[242] = (0.75 + 0.2) / 5.0 - 0.15 = 0.19 - 0.15 = 0.04, and K3d + K4d = 4/9 + 5/9 =
    // 1.
    const struct {
        int w;
        double value;
        const char* name;
    } expected[] = {
        {178, 0.000002, "infiniteGen.p0"},      {179, 0.001563, "infiniteGen.q0"},
        {225, 0.75, "variableLoad.p0"},         {226, 0.15, "variableLoad.q0"},
        {241, 5.0, "variableLoad.PF"},          {312, 1.0, "generator.gENROU.CoB"},
        {317, 0.75, "generator.gENROU.p0"},     {318, 0.1116, "generator.gENROU.q0"},
        {373, 4.0 / 9.0, "generator.gENROU.K3d"}, {374, 5.0 / 9.0, "generator.gENROU.K4d"},
        {43, 0.15, "transformer reactance"},    {310, 100.0 * M_PI, "2 pi fn"},
        {242, (0.75 + 0.2) / 5.0 - 0.15, "reactive load step"}, {194, 1.0, "noise switch"},
        {327, 0.0, "generator.gENROU.XaqIlq"},
    };
    // Relative above magnitude 1: 100π ≈ 314.159 is allowed about 3.1e-10.
    for (const auto& e : expected) EXPECT_NEAR(W(e.w), e.value, 1e-12 * fmax(1.0, fabs(e.value))) << e.name;
}

TEST_F(InfiniteBusNoise, SwitchesAndLoadPowerFactor) {
    const struct {
        std::vector<std::pair<int, double>> parameters;
        int w;
        double value;
    } cases[] = {
        {{{63, 0.0}}, 194, 0.0},
        {{{2, 0.0}}, 194, 0.0},
        {{{76, 0.0}, {78, 0.0}, {138, 0.0}}, 241, 1.0},  // q0 = 0: no division by it
        {{{90, 0.0}}, 258, 1.0},
        {{{97, 0.0}}, 268, 1.0},
    };
    for (const auto& k : cases) {
        // Parameters must be written before initialisation, so each case takes a fresh instance; c
        // is reassigned, so TearDown frees the last one.
        fmu.freeInstance(c);
        c = fmu.instantiate("noise", fmi2ModelExchange, NOISE_MODEL_GUID, nullptr, host.callbacks(), fmi2False,
                            fmi2True);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        for (const auto& p : k.parameters) set(parameter(p.first), p.second);
        ASSERT_EQ(initialize(), fmi2OK) << "W[" << k.w << "]";
        EXPECT_EQ(W(k.w), k.value) << "W[" << k.w << "]";
    }
}

// A parameter change after initialisation is seen at the next evaluation.
TEST_F(InfiniteBusNoise, ParameterChangeRecomputesBoundValues) {
    ASSERT_EQ(initialize(), fmi2OK);
    set(parameter(18), 0.3);
    // Index 43 read 0.15 at the default of parameter 18 (see the table above); it reads 0.3 with
    // no further mode change.
    EXPECT_NEAR(get(0x36000000u + 43), 0.3, 1e-15);
}

// ------------------------------------------------------------------------------------------
// Initialisation
// ------------------------------------------------------------------------------------------
// The network at the solution of the initialisation: every line section, the transformer and the
// load satisfy their equations (written here with complex phasors).
void InfiniteBusNoise::expectNetworkSolved(double tolerance) {
    struct Section {
        // Indices into W: the phasor at the section's end, the phasor at its far end, the current
        // entering at that end, and the admittance Y, with the impedance Z two places after it.
        int end, far, current, admittance;
    };
    const Section sections[] = {
        {17, 29, 45, 57},   {29, 17, 47, 57},    // first section
        {17, 63, 61, 75},   {63, 17, 65, 75},    // line_2
        {63, 90, 88, 102},  {90, 63, 92, 102},   // line_3
        {29, 90, 114, 126},                      // line_4 from GEN2
        {63, 132, 130, 144}, {132, 63, 134, 144}, // line_5
    };
    // Each section except line_4 is checked from both ends. line_4 is checked here from its GEN2
    // end and below from the other end, with the reversed current.
    for (const Section& s : sections) {
        const Complex Y{W(s.admittance), W(s.admittance + 1)};
        const Complex Z{W(s.admittance + 2), W(s.admittance + 3)};
        // The series current, the end current minus the shunt share Y·V_end, times Z must equal
        // the voltage difference between the two ends.
        const Complex drop = V(s.end) - V(s.far) - Z * (V(s.current) - Y * V(s.end));
        EXPECT_LT(std::abs(drop), tolerance) << "section at W[" << s.current << "]";
    }
    // line_4 at the line_3.n end carries the current of line_3.n reversed.
    {
        const Complex Y{W(126), W(127)}, Z{W(128), W(129)};
        EXPECT_LT(std::abs(V(90) - V(29) - Z * (-V(92) - Y * V(90))), tolerance);
    }
    // Transformer between GEN1 and BUS1, with the machine current at GEN1.
    EXPECT_LT(std::abs(V(17) - V(7) + Complex(W(44), W(43)) * V(35)), tolerance);
    // The load at line_5.n: constant current and impedance shares, constant power, injection; below
    // 0.7 p.u. the characteristic scales the current (W[238]) and power (W[237]) shares.
    const double v = std::abs(V(132));
    // W[221] must hold the magnitude of the load-bus phasor.
    EXPECT_NEAR(W(221), v, 1e-12);
    // Complex power at the load bus, the voltage times the conjugate of the current there; its
    // parts must cancel the load terms below.
    const Complex S = V(132) * std::conj(V(134));
    EXPECT_NEAR(W(238) * W(233) * v + W(235) * v * v + W(237) * W(231) + W(203) + S.real(), 0.0, tolerance);
    EXPECT_NEAR(W(238) * W(234) * v + W(236) * v * v + W(237) * W(232) + S.imag(), 0.0, tolerance);
}

TEST_F(InfiniteBusNoise, InitialisationSolvesTheNetwork) {
    ASSERT_EQ(initialize(), fmi2OK);
    // A count of zero shows that the plain solve succeeded without the continuation.
    EXPECT_EQ(countLogged("Trying to solve non-linear system using global homotopy-method."), 0);
    expectNetworkSolved();
    // The machine delivers the power of its power-flow data.
    EXPECT_NEAR(get(output(1)), 0.75, 1e-3);
}

// A fifth line section of 20 p.u. reactance puts the solution far from the power-flow start
// values (the load voltage collapses): the plain Newton solve fails, its last iterate and residual are listed, and the
// system's own continuation from the start residual reaches the solution. The seed is fixed,
// since the first noise draw enters the load power.
TEST_F(InfiniteBusNoise, FailedPlainSolveFallsBackToTheContinuation) {
    set(parameter(3), 0.0);
    set(parameter(49), 20.0);
    ASSERT_EQ(initialize(), fmi2OK);
    EXPECT_GE(countLogged("Trying to solve non-linear system using global homotopy-method."), 1);
    for (const char* name : {"    line_4.n.ir = ", "    generator.gENROU.PSIkq = "}) {
        int listed = 0;
        // rfind(name, 0) == 0 tests whether the message starts with the name.
        for (const std::string& m : host.messages()) listed += m.rfind(name, 0) == 0 ? 1 : 0;
        EXPECT_GE(listed, 1) << name;
    }
    bool residualListed = false;
    // A message starting with "{ " is taken as the residual listing.
    for (const std::string& m : host.messages()) residualListed = residualListed || m.rfind("{ ", 0) == 0;
    EXPECT_TRUE(residualListed);
    // Reads back the 20 written to parameter 49.
    EXPECT_EQ(W(147), 20.0);
    EXPECT_LT(W(221), 0.5);  // the load voltage has collapsed
    // The plain attempt is held to the strict tolerance and stops short of it on this
    // ill-conditioned network; the continuation's last step (the actual system) meets the normal
    // tolerance, which on this network leaves residuals of a few 1e-4.
    expectNetworkSolved(1e-3);
}

// With the noise off and the mechanical power at the start torque the machine starts in steady
// state; only the measurement unit's filters move (they start at the power-flow voltage).
TEST_F(InfiniteBusNoise, MachineStartsInEquilibrium) {
    set(parameter(2), 0.0);
    set(kPmech, 0.75);
    // Noise off through parameter 2 (it sets W[194] to 0 in the switch cases) and Pmech at 0.75.
    ASSERT_EQ(initialize(), fmi2OK);
    double f[kStates];
    ASSERT_EQ(fmu.getDerivatives(c, f, kStates), fmi2OK);
    // The first two derivatives are exactly zero, the next two within 2e-3 and the rest within
    // 1e-5.
    EXPECT_EQ(f[0], 0.0);
    EXPECT_EQ(f[1], 0.0);
    EXPECT_LT(fabs(f[2]), 2e-3);
    EXPECT_LT(fabs(f[3]), 2e-3);
    for (int k = 4; k < kStates; ++k) EXPECT_LT(fabs(f[k]), 1e-5) << "F[" << k << "]";
    EXPECT_EQ(get(state(4)), 0.0);
    EXPECT_NEAR(W(305), 0.75, 1e-4);  // electrical torque
}

// Without mechanical power the speed starts to fall at Te / 2H.
TEST_F(InfiniteBusNoise, SpeedDerivativeFollowsThePowerBalance) {
    ASSERT_EQ(initialize(), fmi2OK);
    double f[kStates];
    ASSERT_EQ(fmu.getDerivatives(c, f, kStates), fmi2OK);
    // With Pmech at 0, only the electrical torque W[305] and W[285] set the slope.
    EXPECT_NEAR(f[4], -W(305) / (2.0 * W(285)), 1e-12);
    // The fall must be steeper than 0.09, which a near-zero torque would not give.
    EXPECT_LT(f[4], -0.09);
}

TEST_F(InfiniteBusNoise, ZeroDivisorsStopTheInitialisation) {
    const struct {
        int k;
        const char* message;
    } cases[] = {
        {14, "\nModel error - division by zero: (transformer.x*(transformer.Vb2old*transformer.Sb)) / "
             "(transformer.Vb2new*transformer.Sn) = (285.66) / (0)\n"},
        {56, "\nModel error - division by zero: (infiniteGen.P_0) / (infiniteGen.M_b) = (0.002) / (0)\n"},
        {119, "\nModel error - division by zero: (1.0) / (generator.gENROU.Tpq0) = (1) / (0)\n"},
        {104, "\nModel error - division by zero: (1.0) / (generator.gENROU.Tpd0) = (1) / (0)\n"},
    };
    for (const auto& k : cases) {
        fmu.freeInstance(c);
        // Cleared for each case, so host.logged searches only that instance's messages.
        host.clear();
        c = fmu.instantiate("noise", fmi2ModelExchange, NOISE_MODEL_GUID, nullptr, host.callbacks(), fmi2False,
                            fmi2True);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        set(parameter(k.k), 0.0);
        // A zero divisor fails enterInitializationMode with the formatted message, e.g. DP[14] = 0
        // gives (285.66) / (0).
        EXPECT_EQ(fmu.enterInitializationMode(c), fmi2Error) << "DP[" << k.k << "]";
        EXPECT_TRUE(host.logged(k.message)) << "DP[" << k.k << "]";
    }
}

// ------------------------------------------------------------------------------------------
// Stores
// ------------------------------------------------------------------------------------------
// The 24 stored solutions in the order of the simulation system, the held noise words and the
// saved start guesses of the initialisation system, found in the instance record.
TEST_F(InfiniteBusNoise, StoresHoldTheLatestSolutionsAndTheStartGuesses) {
    // W indices in the order the simulation system stores them; containsDoubles requires all 24
    // values to lie adjacent in this order in the image.
    constexpr int kStored[24] = {115, 172, 306, 307, 37, 38, 62, 130, 135, 134, 132, 133,
                                 131, 89,  64,  93,  91, 92, 90, 88,  63,  61,  173, 114};
    ASSERT_EQ(initialize(), fmi2OK);
    // Reads the current values each time it is called, so it can be compared before and after the
    // event iteration.
    auto latest = [&] {
        std::vector<double> values;
        for (int w : kStored) values.push_back(W(w));
        return values;
    };
    // The four noise words must lie in the image as four consecutive doubles.
    auto noiseWords = [&] { return std::vector<double>{W(195), W(196), W(197), W(198)}; };
    std::vector<double> stored = latest();
    std::string image = serializedState();
    EXPECT_TRUE(containsDoubles(image, stored));
    EXPECT_TRUE(containsDoubles(image, noiseWords()));

    // The start guesses: zero where the variable has no start expression.
    const double guesses[26] = {0.0,
                                0.0,
                                0.0,
                                0.0,
                                -W(230),
                                -W(229),
                                W(148) * sin(radians(W(149))),
                                W(148) * cos(radians(W(149))),
                                0.0,
                                0.0,
                                W(80) * cos(radians(W(81))),
                                W(106) * cos(radians(W(107))),
                                0.0,
                                0.0,
                                W(106) * sin(radians(W(107))),
                                0.0,
                                W(80) * sin(radians(W(81))),
                                0.0,
                                0.0,
                                W(187),
                                W(188),
                                0.0,
                                W(365),
                                W(358),
                                W(357),
                                W(366)};
    // The 26 guesses must appear as one contiguous run; magnitude–angle pairs such as W(148) and
    // W(149), with the angle in degrees, become rectangular parts.
    EXPECT_TRUE(containsDoubles(image, std::vector<double>(guesses, guesses + 26)));

    // Across the event iteration of the first noise sample the stores follow the new solution.
    settleEvents();
    // After the first event iteration, time moves to 0.02 and event mode is entered again to run
    // the iteration of the first noise sample.
    ASSERT_EQ(fmu.enterContinuousTimeMode(c), fmi2OK);
    ASSERT_EQ(fmu.setTime(c, 0.02), fmi2OK);
    ASSERT_EQ(fmu.enterEventMode(c), fmi2OK);
    settleEvents();
    const std::vector<double> after = latest();
    // The values must change, so the checks that follow find the new solution and not a copy left
    // from before.
    EXPECT_NE(after, stored);
    image = serializedState();
    EXPECT_TRUE(containsDoubles(image, after));
    EXPECT_TRUE(containsDoubles(image, noiseWords()));
}

// ------------------------------------------------------------------------------------------
// Texts
// ------------------------------------------------------------------------------------------
// Every text of the equations, the stores and the initialisation system is in the library as
// written.
TEST(InfiniteBusNoiseTexts, LibraryHoldsEveryTextVerbatim) {
    // Read as raw bytes, so the texts are looked for exactly as the library stores them.
    std::ifstream file(NOISE_MODEL_PATH, std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::string library((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const char* const texts[] = {
        "variableLoad.v < 0.7",
        "(variableLoad.v)-(0.7)",
        "variableLoad.v < 0.5",
        "(variableLoad.v)-(0.5)",
        "time <= 50",
        "(time)-(50)",
        "transformer.x*(transformer.Vb2old*transformer.Sb)",
        "transformer.Vb2new*transformer.Sn",
        "transformer.r*(transformer.Vb2old*transformer.Sb)",
        "infiniteGen.M_b",
        "infiniteGen.S_b",
        "infiniteGen.P_0",
        "infiniteGen.Q_0",
        "infiniteGen.p0*infiniteGen.vr0+infiniteGen.q0*infiniteGen.vi0",
        "infiniteGen.vr0^2+infiniteGen.vi0^2",
        "infiniteGen.p0*infiniteGen.vi0-infiniteGen.q0*infiniteGen.vr0",
        "variableLoad.S_i.re*variableLoad.V_0+variableLoad.S_y.re*variableLoad.V_0^2+variableLoad.S_p.re",
        "variableLoad.S_b",
        "variableLoad.S_i.im*variableLoad.V_0+variableLoad.S_y.im*variableLoad.V_0^2+variableLoad.S_p.im",
        "(1-(variableLoad.a.re+variableLoad.b.re))*variableLoad.S_p.re*variableLoad.S_b",
        "variableLoad.S_b*variableLoad.S_b",
        "variableLoad.a.re*variableLoad.S_p.re",
        "variableLoad.V_0",
        "(variableLoad.S_i.re+variableLoad.a.re*variableLoad.S_p.re/variableLoad.V_0)*variableLoad.S_b",
        "variableLoad.b.re*variableLoad.S_p.re",
        "variableLoad.V_0^2",
        "(variableLoad.S_y.re+variableLoad.b.re*variableLoad.S_p.re/variableLoad.V_0^2)*variableLoad.S_b",
        "variableLoad.p0",
        "variableLoad.q0",
        "variableLoad.p0+variableLoad.d_P",
        "variableLoad.PF",
        "generator.gENROU.M_b",
        "generator.gENROU.S_b",
        "generator.gENROU.P_0",
        "generator.gENROU.Q_0",
        "generator.gENROU.CoB*(generator.gENROU.p0*generator.gENROU.vr0+generator.gENROU.q0*generator.gENROU.vi0)",
        "generator.gENROU.vr0^2+generator.gENROU.vi0^2",
        "generator.gENROU.CoB*(generator.gENROU.p0*generator.gENROU.vi0-generator.gENROU.q0*generator.gENROU.vr0)",
        "generator.gENROU.S.re*generator.gENROU.VT.re+generator.gENROU.S.im*generator.gENROU.VT.im",
        "generator.gENROU.VT.re*generator.gENROU.VT.re+generator.gENROU.VT.im*generator.gENROU.VT.im",
        "generator.gENROU.S.im*generator.gENROU.VT.re-generator.gENROU.S.re*generator.gENROU.VT.im",
        "generator.gENROU.VT.re*generator.gENROU.Zs.re+generator.gENROU.VT.im*generator.gENROU.Zs.im",
        "generator.gENROU.Zs.re*generator.gENROU.Zs.re+generator.gENROU.Zs.im*generator.gENROU.Zs.im",
        "generator.gENROU.VT.im*generator.gENROU.Zs.re-generator.gENROU.VT.re*generator.gENROU.Zs.im",
        "Modelica.Math.atan3(generator.gENROU.PSIpp0.im, generator.gENROU.PSIpp0.re, 0)",
        "Modelica.Math.atan3(generator.gENROU.It.im, generator.gENROU.It.re, 0)",
        "generator.gENROU.PSIpp0.re^2+generator.gENROU.PSIpp0.im^2",
        "0.5",
        "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.abs_PSIpp0, generator.gENROU.S10, generator.gENROU.S12, "
        "1, 1.2)",
        "generator.gENROU.abs_PSIpp0*generator.gENROU.dsat*(generator.gENROU.Xq-generator.gENROU.Xl)",
        "generator.gENROU.Xd-generator.gENROU.Xl",
        "generator.gENROU.It.re^2+generator.gENROU.It.im^2",
        "1.0",
        "generator.gENROU.b*sin(generator.gENROU.ang_PSIpp0andIt)-generator.gENROU.a",
        "generator.gENROU.Xppd-generator.gENROU.Xl",
        "generator.gENROU.Xpd-generator.gENROU.Xl",
        "generator.gENROU.Xpd-generator.gENROU.Xppd",
        "generator.gENROU.PSIppd0-(generator.gENROU.Xpd-generator.gENROU.Xl)*generator.gENROU.K3d*generator.gENROU.id0",
        "generator.gENROU.K3d+generator.gENROU.K4d",
        "\nModel error - division by zero: (%.400s) / (%.400s) = (%g) / (%g)\n",
        "generator.gENROU.Xppq-generator.gENROU.Xl",
        "generator.gENROU.Xpq-generator.gENROU.Xl",
        "generator.gENROU.Xpq-generator.gENROU.Xppq",
        "(generator.gENROU.Xpq-generator.gENROU.Xl)*generator.gENROU.K3q*generator.gENROU.iq0-generator.gENROU.PSIppq0",
        "generator.gENROU.K3q+generator.gENROU.K4q",
        "(generator.gENROU.Xpd-generator.gENROU.Xppd)*(generator.gENROU.Xd-generator.gENROU.Xpd)",
        "(generator.gENROU.Xpd-generator.gENROU.Xl)^2",
        "(generator.gENROU.Xpd-generator.gENROU.Xl)*(generator.gENROU.Xppd-generator.gENROU.Xl)",
        "(generator.gENROU.Xpq-generator.gENROU.Xppq)*(generator.gENROU.Xq-generator.gENROU.Xpq)",
        "(generator.gENROU.Xpq-generator.gENROU.Xl)^2",
        "(generator.gENROU.Xpq-generator.gENROU.Xl)*(generator.gENROU.Xppq-generator.gENROU.Xl)",
        "generator.gENROU.ir0^2+generator.gENROU.ii0^2",
        "sqrt",
        "Modelica.Math.Random.Utilities.automaticGlobalSeed()",
        "Modelica.Math.Random.Utilities.initializeImpureRandom(globalSeed.seed)",
        "Modelica.Math.Random.Utilities.impureRandomInteger(globalSeed.id_impure, 1, 268435456)",
        "Modelica.Math.Random.Generators.Xorshift128plus.initialState(sineNoiseInjection.noise_gen.localSeed, "
        "sineNoiseInjection.noise_gen.actualGlobalSeed)",
        "Modelica.Math.Random.Generators.Xorshift128plus.random(sineNoiseInjection.noise_gen.state_.start)",
        "Modelica.Math.Special.erfInv(2*sineNoiseInjection.noise_gen.r_raw-1)",
        "Tag: simulation.nonlinear[1]",
        "Tag: initialization.nonlinear[1]",
        "sineNoiseInjection.noise_gen.state[1]",
        "sineNoiseInjection.noise_gen.state[2]",
        "sineNoiseInjection.noise_gen.state[3]",
        "sineNoiseInjection.noise_gen.state[4]",
        "Iterating to find consistent restart conditions.",
        "  Variable %.400s = %g at time %g",
        "line_4.n.ir",
        "line_4.n.ii",
        "line_2.p.ir",
        "line_5.p.ii",
        "line_5.n.ii",
        "line_5.n.ir",
        "line_5.n.vi",
        "line_5.n.vr",
        "line_5.p.ir",
        "line_3.p.ir",
        "line_2.n.vr",
        "line_3.n.vr",
        "line_3.n.ir",
        "line_3.n.ii",
        "line_3.n.vi",
        "line_3.p.ii",
        "line_2.n.vi",
        "line_2.p.ii",
        "transformer.n.ii",
        "infiniteGen.id",
        "infiniteGen.iq",
        "transformer.n.ir",
        "generator.gENROU.PSIkd",
        "generator.gENROU.id",
        "generator.gENROU.iq",
        "generator.gENROU.PSIkq",
        "generator.gENROU.Tpq0",
        "generator.gENROU.XaqIlq",
        "0.0",
        " -1.0/generator.gENROU.Tpq0",
        "Scalar system is always singular",
        "generator.gENROU.Tpd0",
        "generator.gENROU.ISORCE",
        "generator.gENROU.efd0/generator.gENROU.Tpd0",
        " -(-1.0)/generator.gENROU.Tpd0",
        "Non-linear solver will attempt to handle this problem.\n",
        "First evaluation failed for non-linear solver.\n",
        "Internal error: The capacity for solving nonlinear systems of equations, QNLmax, needs to be increased",
        "Trying to solve non-linear system using global homotopy-method.",
        "generator.gENROU.Tppd0",
        "generator.gENROU.Tppq0",
        "line_5.n.vr^2+line_5.n.vi^2",
        "variableLoad.v",
        "variableLoad.b2",
        "variableLoad.b2-1",
        "generator.gENROU.PSIppd*generator.gENROU.PSIppd+generator.gENROU.PSIppq*generator.gENROU.PSIppq",
        "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.PSIpp, generator.gENROU.S10, generator.gENROU.S12, 1, "
        "1.2)",
        "generator.gENROU.P",
        "generator.gENROU.CoB",
        "Pmech-generator.gENROU.Te",
        "2*generator.gENROU.H",
        "line_5.n.vr-pMU.fCalc.derOfReal.x",
        "pMU.fCalc.derOfReal.T",
        "line_5.n.vi-pMU.fCalc.derOfImag.x",
        "pMU.fCalc.derOfImag.T",
        // Texts of the imaginary parts, built like their real counterparts.
        "variableLoad.p0*variableLoad.vr0+variableLoad.q0*variableLoad.vi0",
        "variableLoad.p0*variableLoad.vi0-variableLoad.q0*variableLoad.vr0",
        "variableLoad.vr0^2+variableLoad.vi0^2",
        "(1-(variableLoad.a.im+variableLoad.b.im))*variableLoad.S_p.im*variableLoad.S_b",
        "(variableLoad.S_i.im+variableLoad.a.im*variableLoad.S_p.im/variableLoad.V_0)*variableLoad.S_b",
        "(variableLoad.S_y.im+variableLoad.b.im*variableLoad.S_p.im/variableLoad.V_0^2)*variableLoad.S_b",
    };
    // Each text must occur as one contiguous byte run; format strings such as the one with %.400s
    // are matched literally, not formatted.
    for (const char* text : texts) EXPECT_NE(library.find(text), std::string::npos) << text;
}
}  // namespace
