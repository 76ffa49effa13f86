// The species and mixture-enthalpy functions of the gas-turbine media: NASA polynomials against
// an independent evaluation, derivatives against central differences, the composition checks
// with their reports, and the frame and marks a call leaves behind.
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "array_helpers.h"
#include "array_stacks.h"
#include "gas_media_functions.h"
#include "host_logging.h"
#include "instance_data.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {

using Lines = std::vector<std::string>;

// Routes model errors to a fresh instance bound to this thread, at time 2.5.
class MediaSpecies : public ::testing::Test {
protected:
    // Besides binding the instance, zeroes the error code and clears the host log so a test's
    // first report holds only its own lines.
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        // Every report's first line states this time, 2.5.
        unit.instance->instanceData->modelTime = 2.5;
        *ErrorCodeRef() = 0;
        GetThreadContext()->functionStack = nullptr;
        unit.host.clear();
    }
    // Undoes SetUp so no later test evaluates against this fixture's instance.
    void TearDown() override {
        GetThreadContext()->functionStack = nullptr;
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    // The report of a model error raised under the call text.
    template <typename Body>
    Lines reportOf(const char* callText, Body body) {
        ThreadRuntimeContext* context = GetThreadContext();
        // The caller text becomes the bottom frame and is held in the thread context, so it
        // outlives this call; it appears as the report's last line, below the frames the failing
        // function pushed.
        context->callTextFrame = {callText, nullptr};
        context->functionStack = &context->callTextFrame;
        unit.host.clear();
        // The body must raise; only then are the lines read back.
        EXPECT_TRUE(raises(body));
        // Reset whatever the interrupted call left, so the next report starts from an empty stack.
        context->functionStack = nullptr;
        return unit.host.messages();
    }
    UnitInstance unit;
};

const SpeciesData* species(GasSpecies s) { return GasSpeciesRecord(s); }

// cp/R and h/(R T) of the NASA 9-constant form, written out independently.
double referenceCp(const SpeciesData* d, double T) {
    // T below Tswitch selects alow, so exactly at Tswitch the high set applies; the seven
    // coefficients multiply T^-2 up to T^4.
    const double* a = (T < d->Tswitch ? d->alow : d->ahigh).data;
    // Written with pow instead of nested products, so agreement to 1e-12 checks the coefficients
    // rather than the evaluation scheme.
    return d->R * (a[0] / (T * T) + a[1] / T + a[2] + a[3] * T + a[4] * pow(T, 2) + a[5] * pow(T, 3) + a[6] * pow(T, 4));
}
double referenceH(const SpeciesData* d, double T) {
    const bool low = T < d->Tswitch;
    const double* a = (low ? d->alow : d->ahigh).data;
    const double b1 = (low ? d->blow : d->bhigh).data[0];
    // Integral of cp over R T: -a1/T^2 + a2 ln T / T + a3 + a4 T/2 + a5 T^2/3 + a6 T^3/4 + a7
    // T^4/5 + b1/T; only b1 of the b set enters.
    return d->R * T *
           (-a[0] / (T * T) + a[1] * log(T) / T + a[2] + a[3] * T / 2 + a[4] * pow(T, 2) / 3 + a[5] * pow(T, 3) / 4 +
            a[6] * pow(T, 4) / 5 + b1 / T);
}

// Arguments 0, 0, 0.0 exclude nothing and add no offset, the base that the reference-mode cases
// add to.
double h(const SpeciesData* d, double T) { return Modelica_Media_IdealGases_Common_Functions_h_T(d, T, 0, 0, 0.0); }

const GasSpecies kAllSpecies[] = {GasSpecies::O2, GasSpecies::H2O, GasSpecies::Ar,
                                  GasSpecies::N2, GasSpecies::CO2, GasSpecies::CH4};

TEST_F(MediaSpecies, HeatCapacityAndEnthalpyFollowTheNasaPolynomialsOfBothRanges) {
    for (GasSpecies s : kAllSpecies) {
        const SpeciesData* d = species(s);
        // 250 and 300 sit below, 1800 above, and 999 and 1000 either side of the switch for
        // species that change sets at 1000 K.
        for (double T : {250.0, 300.0, 999.0, 1000.0, 1800.0}) {
            SCOPED_TRACE(std::string(d->name) + " at " + std::to_string(T));
            EXPECT_NEAR(Modelica_Media_IdealGases_Common_Functions_cp_T(d, T), referenceCp(d, T),
                        1e-12 * fabs(referenceCp(d, T)));
            // Adding R T to the bound keeps it from collapsing where h crosses zero.
            EXPECT_NEAR(h(d, T), referenceH(d, T), 1e-9 * (fabs(referenceH(d, T)) + d->R * T));
        }
    }
}

TEST_F(MediaSpecies, RecordsCarryTheMolarMassesAndGasConstants) {
    struct Case {
        GasSpecies s;
        const char* name;
        double MM, R;
    };
    const Case cases[] = {{GasSpecies::O2, "O2", 0.0319988, 259.8369938872708},
                          {GasSpecies::H2O, "H2O", 0.01801528, 461.5233290850878},
                          {GasSpecies::Ar, "Ar", 0.039948, 208.1323720837088},
                          {GasSpecies::N2, "N2", 0.0280134, 296.8033869505308},
                          {GasSpecies::CO2, "CO2", 0.0440095, 188.9244822140674},
                          {GasSpecies::CH4, "CH4", 0.01604246, 518.2791167938085}};
    for (const Case& c : cases) {
        const SpeciesData* d = species(c.s);
        EXPECT_STREQ(d->name, c.name);
        EXPECT_EQ(d->MM, c.MM);
        EXPECT_EQ(d->R, c.R);
        // The stored R must also match the universal constant 8.314472 over MM, to 1e-11 relative.
        EXPECT_NEAR(d->R, 8.314472 / d->MM, 1e-11 * d->R);
        // alow holds the 7 coefficients and bhigh the 2 values that referenceCp and referenceH
        // index.
        EXPECT_EQ(d->alow.dims[0], 7);
        EXPECT_EQ(d->bhigh.dims[0], 2);
    }
    // The value 6 lies outside the six species and gets a null record.
    EXPECT_EQ(GasSpeciesRecord(static_cast<GasSpecies>(6)), nullptr);
}

TEST_F(MediaSpecies, KnownValuesAtTheReferenceTemperatureAndForArgon) {
    const SpeciesData* ar = species(GasSpecies::Ar);
    EXPECT_NEAR(Modelica_Media_IdealGases_Common_Functions_cp_T(ar, 500.0), 520.330930209272, 1e-9);
    // Sensible enthalpy (formation excluded, zero at 25 degC) of nitrogen at 298.15 K.
    EXPECT_NEAR(Modelica_Media_IdealGases_Common_Functions_h_T(species(GasSpecies::N2), 298.15, 1, 2, 0.0), 0.0, 2.0);
    double X[4] = {0.23, 0.015, 0.005, 0.75};
    RealArray air = RealArrayView(X, 1, 4);
    const double hAir = ThermoPower_Media_Air_h_TX_Unique2(298.15, &air, 1, 2, 0.0);
    // Air's sensible enthalpy at 298.15 K is small but not zero, about 0.92 J/kg.
    EXPECT_NEAR(hAir, 0.92, 0.05);
    // The low and high sets meet at Tswitch only to a few parts in 1e9.
    const SpeciesData* o2 = species(GasSpecies::O2);
    // nextafter gives the largest double below 1000, which still takes the low set, so the two
    // sets meet at the switch.
    const double below = Modelica_Media_IdealGases_Common_Functions_cp_T(o2, nextafter(1000.0, 0.0));
    const double at = Modelica_Media_IdealGases_Common_Functions_cp_T(o2, 1000.0);
    // The sets do not join exactly, yet agree to 1e-6 relative.
    EXPECT_NE(below, at);
    EXPECT_NEAR(below, at, 1e-6 * at);
}

TEST_F(MediaSpecies, ReferenceModesAddTheirOffsetsInOrder) {
    const SpeciesData* h2o = species(GasSpecies::H2O);
    const double base = h(h2o, 600.0);
    struct Case {
        int exclude, mode;
        double expected;
    };
    // Each case starts from base (exclude 0, mode 0) and adds: exclude 1 subtracts Hform, mode 1
    // adds Hzero, mode 3 adds the offset argument 123.5, and modes 2 and 7 add nothing; {1, 1}
    // gives base - Hform + Hzero.
    const Case cases[] = {{1, 2, base - h2o->Hform},
                          {0, 2, base},
                          {0, 1, base + h2o->Hzero},
                          {0, 3, base + 123.5},
                          {1, 1, base - h2o->Hform + h2o->Hzero},
                          {0, 7, base}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Modelica_Media_IdealGases_Common_Functions_h_T(h2o, 600.0, c.exclude, c.mode, 123.5),
                         c.expected)
            << c.exclude << " " << c.mode;
}

TEST_F(MediaSpecies, DerivativesAgreeWithCentralDifferences) {
    for (GasSpecies s : kAllSpecies) {
        const SpeciesData* d = species(s);
        for (double T : {320.0, 870.0, 1500.0}) {
            SCOPED_TRACE(std::string(d->name) + " at " + std::to_string(T));
            const double e = 1e-3;
            const double cpSlope = (Modelica_Media_IdealGases_Common_Functions_cp_T(d, T + e) -
                                    Modelica_Media_IdealGases_Common_Functions_cp_T(d, T - e)) /
                                   (2 * e);
            // cp_T_der scales dcp/dT by its last argument, the rate of T, so a rate of 2 doubles
            // the slope.
            EXPECT_NEAR(Modelica_Media_IdealGases_Common_Functions_cp_T_der(d, T, 2.0), 2.0 * cpSlope,
                        1e-5 * (fabs(cpSlope) + 1e-3));
            // dh/dT is cp.
            const double hDer = Modelica_Media_IdealGases_Common_Functions_h_T_der(d, T, 1, 2, 0.0, 1.0, 0.0);
            EXPECT_NEAR(hDer, Modelica_Media_IdealGases_Common_Functions_cp_T(d, T), 1e-9 * hDer);
            // Second derivative: T_der^2 d2h/dT2 + T_der_2 dh/dT.
            const double d2 =
                Modelica_Media_IdealGases_Common_Functions_h_T_der_der(d, T, 1, 2, 0.0, 3.0, 0.0, 0.5, 0.0);
            // T rate 3 and second rate 0.5 give 3^2 = 9 times the cp slope plus 0.5 times cp; the
            // offset rates are 0.
            const double expected = 9.0 * cpSlope + 0.5 * hDer;
            EXPECT_NEAR(d2, expected, 1e-6 * fabs(expected));
        }
    }
    const SpeciesData* n2 = species(GasSpecies::N2);
    // A zero rate gives exactly 0, not merely a small value.
    EXPECT_EQ(Modelica_Media_IdealGases_Common_Functions_cp_T_der(n2, 400.0, 0.0), 0.0);
    EXPECT_EQ(Modelica_Media_IdealGases_Common_Functions_h_T_der(n2, 400.0, 1, 2, 0.0, 0.0, 0.0), 0.0);
    // Under mode 3 the offset's rate passes straight through: T rate 0 and offset rate 4 give 4,
    // and the second derivative does the same with 6.
    EXPECT_EQ(Modelica_Media_IdealGases_Common_Functions_h_T_der(n2, 400.0, 1, 3, 0.0, 0.0, 4.0), 4.0);
    EXPECT_EQ(Modelica_Media_IdealGases_Common_Functions_h_T_der_der(n2, 400.0, 1, 3, 0.0, 0.0, 4.0, 0.0, 6.0), 6.0);
}

TEST_F(MediaSpecies, NonPositiveTemperatureReportsTheLogarithmOrTheDivision) {
    const SpeciesData* n2 = species(GasSpecies::N2);
    struct Case {
        std::function<void()> call;
        const char* error;
        const char* frame;
    };
    // T = 0 and -0 reach the logarithm first in h_T and its derivatives, and -0 prints as -0; cp_T
    // has no logarithm and fails dividing by T*T.
    const Case cases[] = {
        {[n2] { h(n2, 0.0); }, "\nModel error - Modelica.Math.log (T) = Modelica.Math.log (0)\n",
         "Modelica.Media.IdealGases.Common.Functions.h_T"},
        {[n2] { Modelica_Media_IdealGases_Common_Functions_h_T_der(n2, -0.0, 1, 2, 0.0, 1.0, 0.0); },
         "\nModel error - Modelica.Math.log (T) = Modelica.Math.log (-0)\n",
         "Modelica.Media.IdealGases.Common.Functions.h_T:der"},
        {[n2] { Modelica_Media_IdealGases_Common_Functions_h_T_der_der(n2, -5.0, 1, 2, 0.0, 1.0, 0.0, 0.0, 0.0); },
         "\nModel error - Modelica.Math.log (T) = Modelica.Math.log (-5)\n",
         "Modelica.Media.IdealGases.Common.Functions.h_T:der:der"},
        {[n2] { Modelica_Media_IdealGases_Common_Functions_cp_T(n2, 0.0); },
         "\nModel error - division by zero: (1) / (T*T) = (1) / (0)\n",
         "Modelica.Media.IdealGases.Common.Functions.cp_T"},
    };
    for (const Case& c : cases) {
        // A full report: the time header, the error text, the stack heading, the failing
        // function's frame and the caller text from reportOf.
        EXPECT_EQ(reportOf("f(T)", c.call), (Lines{"Error: The following error was detected at time: 2.5", c.error,
                                                   "The stack of functions is:", c.frame, "f(T)"}));
    }
}

TEST_F(MediaSpecies, HeatCapacityDerivativeAtZeroNamesTheLowSetNumerator) {
    const Lines report = reportOf("g(T)", [] {
        // T = 0 is below Tswitch, so the failing numerator is written with the low set's
        // coefficients; the report prints both sides as (0) / (0).
        Modelica_Media_IdealGases_Common_Functions_cp_T_der(species(GasSpecies::Ar), 0.0, 1.0);
    });
    // Five lines: header, error, stack heading, the cp_T:der frame and the caller text.
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[1],
              "\nModel error - division by zero: (data.R*(T_der*(data.alow[2]+T*(data.alow[3]+T*(data.alow[4]+T*("
              "data.alow[5]+T*(data.alow[6]+data.alow[7]*T)))))+T*(T_der*(data.alow[3]+T*(data.alow[4]+T*(data.alow["
              "5]+T*(data.alow[6]+data.alow[7]*T))))+T*(T_der*(data.alow[4]+T*(data.alow[5]+T*(data.alow[6]+data."
              "alow[7]*T)))+T*(T_der*(data.alow[5]+T*(data.alow[6]+data.alow[7]*T))+T*(T_der*(data.alow[6]+data."
              "alow[7]*T)+T*(data.alow[7]*T_der))))))) / (T*T) = (0) / (0)\n");
    EXPECT_EQ(report[3], "Modelica.Media.IdealGases.Common.Functions.cp_T:der");
}

TEST_F(MediaSpecies, NanTemperaturePassesEveryCheck) {
    const SpeciesData* o2 = species(GasSpecies::O2);
    double value = 0.0;
    // NaN passes the checks that stop T = 0 or -5 and reaches the result, with no report.
    EXPECT_FALSE(raises([&] { value = h(o2, NAN) + Modelica_Media_IdealGases_Common_Functions_cp_T(o2, NAN); }));
    EXPECT_TRUE(isnan(value));
}
// ---------------------------------------------------------------------------------------------
// Mixture enthalpy and its derivatives
// ---------------------------------------------------------------------------------------------

// The enthalpy functions of one medium with its species in order.
struct EnthalpyMedium {
    const char* name;
    // Species count; each medium's h_TX rejects any other length of X.
    int n;
    double (*enthalpy)(double, const RealArray*, int, int, double);
    // The medium's own order of X, used to pair each unit fraction with its species' enthalpy.
    std::vector<GasSpecies> order;
};

// Flue gas lists Ar before H2O, unlike air; natural gas is N2, CO2, CH4.
const EnthalpyMedium kEnthalpyMedia[] = {
    {"air", 4, ThermoPower_Media_Air_h_TX_Unique2, {GasSpecies::O2, GasSpecies::H2O, GasSpecies::Ar, GasSpecies::N2}},
    {"flue gas",
     5,
     ThermoPower_Media_FlueGas_h_TX_Unique8,
     {GasSpecies::O2, GasSpecies::Ar, GasSpecies::H2O, GasSpecies::CO2, GasSpecies::N2}},
    {"natural gas", 3, ThermoPower_Media_NaturalGas_h_TX_Unique47, {GasSpecies::N2, GasSpecies::CO2, GasSpecies::CH4}},
};

TEST_F(MediaSpecies, MixtureEnthalpyIsLinearInTheFractionsOfItsSpecies) {
    for (const EnthalpyMedium& m : kEnthalpyMedia) {
        SCOPED_TRACE(m.name);
        std::vector<double> X(m.n, 0.0);
        RealArray x = RealArrayView(X.data(), 1, m.n);
        // All-zero fractions give exactly 0: every term of the mixture enthalpy carries a
        // fraction.
        EXPECT_EQ(m.enthalpy(700.0, &x, 1, 2, 0.0), 0.0);
        double sum = 0.0;
        for (int k = 0; k < m.n; ++k) {
            std::fill(X.begin(), X.end(), 0.0);
            X[k] = 1.0;
            const double hk = Modelica_Media_IdealGases_Common_Functions_h_T(species(m.order[k]), 700.0, 1, 2, 0.0);
            // A unit fraction reproduces that species' enthalpy exactly.
            EXPECT_EQ(m.enthalpy(700.0, &x, 1, 2, 0.0), hk);
            // Accumulates the expected value for the weights 0.1, 0.2, ... set next.
            sum += 0.1 * (k + 1) * hk;
        }
        for (int k = 0; k < m.n; ++k) X[k] = 0.1 * (k + 1);
        const double mixed = m.enthalpy(700.0, &x, 1, 2, 0.0);
        EXPECT_NEAR(mixed, sum, 1e-9 * fabs(sum));
        // After doubling X[k] = 0.2 (k + 1), which sums to 0.2 n (n + 1) / 2, 2.0 for air; the
        // mode 3 offset of 50 then adds 100 there.
        for (double& v : X) v *= 2.0;
        // Doubling every fraction doubles h, so the fractions are not normalised by their sum.
        EXPECT_DOUBLE_EQ(m.enthalpy(700.0, &x, 1, 2, 0.0), 2.0 * mixed);
        // A user-defined reference adds the offset once per unit of mass fraction.
        EXPECT_NEAR(m.enthalpy(700.0, &x, 1, 3, 50.0) - m.enthalpy(700.0, &x, 1, 2, 0.0), 50.0 * 0.2 * m.n * (m.n + 1) / 2,
                    1e-6);
    }
}

TEST_F(MediaSpecies, CompositionChecksReportTheirConditionUnderTheFunctionName) {
    double five[5] = {0.2, 0.2, 0.2, 0.2, 0.2};
    double four[4] = {0.25, 0.25, 0.25, 0.25};
    RealArray x5 = RealArrayView(five, 1, 5);
    RealArray x4 = RealArrayView(four, 1, 4);
    struct Case {
        std::function<void()> call;
        const char* condition;
        const char* frame;
    };
    // The _der arguments are T, X, exclude, mode, offset, T rate, X rate and offset rate; in the
    // fourth case only the rate vector is short, in the fifth X itself.
    const Case cases[] = {
        {[&] { ThermoPower_Media_Air_h_TX_Unique2(300.0, &x5, 1, 2, 0.0); }, "size(X, 1) == 4",
         "ThermoPower.Media.Air.h_TX_Unique2"},
        {[&] { ThermoPower_Media_FlueGas_h_TX_Unique8(300.0, &x4, 1, 2, 0.0); }, "size(X, 1) == 5",
         "ThermoPower.Media.FlueGas.h_TX_Unique8"},
        {[&] { ThermoPower_Media_NaturalGas_h_TX_Unique47(300.0, &x4, 1, 2, 0.0); }, "size(X, 1) == 3",
         "ThermoPower.Media.NaturalGas.h_TX_Unique47"},
        {[&] { ThermoPower_Media_Air_h_TX_Unique2_der(300.0, &x4, 1, 2, 0.0, 1.0, &x5, 0.0); },
         "size(X_der, 1) == 4", "ThermoPower.Media.Air.h_TX_Unique2:der"},
        {[&] { ThermoPower_Media_FlueGas_h_TX_Unique8_der(300.0, &x4, 1, 2, 0.0, 1.0, &x4, 0.0); },
         "size(X, 1) == 5", "ThermoPower.Media.FlueGas.h_TX_Unique8:der"},
        {[&] {
             // Every array has five entries except the last, so only the X_der_der11 check fails.
             ThermoPower_Media_FlueGas_h_TX_Unique8_der_derf(300.0, &x5, 1, 2, 0.0, 0.0, &x5, 0.0, 1.0, &x5, 0.0, 0.0,
                                                             &x4, 0.0);
         },
         "size(X_der_der11, 1) == 5", "ThermoPower.Media.FlueGas.h_TX_Unique8:der:derf"},
        {[&] {
             // The tenth argument is short as well, and the report names X_der11, so that check
             // comes before X_der_der11.
             ThermoPower_Media_FlueGas_h_TX_Unique8_der_derf(300.0, &x5, 1, 2, 0.0, 0.0, &x5, 0.0, 1.0, &x4, 0.0, 0.0,
                                                             &x4, 0.0);
         },
         "size(X_der11, 1) == 5", "ThermoPower.Media.FlueGas.h_TX_Unique8:der:derf"},
    };
    for (const Case& c : cases) {
        const std::string error =
            std::string("  Dimension check of input to function failed\n  Failed condition: ") + c.condition + "\n";
        EXPECT_EQ(reportOf("h(T, X)", c.call), (Lines{"Error: The following error was detected at time: 2.5", error,
                                                      "The stack of functions is:", c.frame, "h(T, X)"}));
    }
}

TEST_F(MediaSpecies, MixtureAtZeroTemperatureFailsInItsFirstSpeciesCall) {
    double X[3] = {0.02, 0.012, 0.968};
    RealArray x = RealArrayView(X, 1, 3);
    // At T = 0 the first species call fails in its logarithm, so the stack shows h_T above the
    // mixture function above the caller text.
    EXPECT_EQ(reportOf("fuel(T)", [&] { ThermoPower_Media_NaturalGas_h_TX_Unique47(0.0, &x, 1, 2, 0.0); }),
              (Lines{"Error: The following error was detected at time: 2.5",
                     "\nModel error - Modelica.Math.log (T) = Modelica.Math.log (0)\n", "The stack of functions is:",
                     "Modelica.Media.IdealGases.Common.Functions.h_T", "ThermoPower.Media.NaturalGas.h_TX_Unique47",
                     "fuel(T)"}));
}

TEST_F(MediaSpecies, FirstOrderDerivativesMatchDifferencesAndUnitDirections) {
    double X[5] = {0.13, 0.012, 0.05, 0.06, 0.748};
    double dX[5] = {0.001, -0.002, 0.0005, 0.003, -0.0025};
    double zero[5] = {0, 0, 0, 0, 0};
    RealArray x = RealArrayView(X, 1, 5), dx = RealArrayView(dX, 1, 5), z = RealArrayView(zero, 1, 5);
    const double T = 1100.0, e = 1e-3;
    // Temperature and composition direction together against a central difference.
    const double dT = 4.0;
    double Xp[5], Xm[5];
    for (int i = 0; i < 5; ++i) {
        Xp[i] = X[i] + e * dX[i];
        Xm[i] = X[i] - e * dX[i];
    }
    RealArray xp = RealArrayView(Xp, 1, 5), xm = RealArrayView(Xm, 1, 5);
    const double difference = (ThermoPower_Media_FlueGas_h_TX_Unique8(T + e * dT, &xp, 1, 2, 0.0) -
                               ThermoPower_Media_FlueGas_h_TX_Unique8(T - e * dT, &xm, 1, 2, 0.0)) /
                              (2 * e);
    // After the offset come the T rate dT, the X rate dX and the offset rate 0.
    const double analytic = ThermoPower_Media_FlueGas_h_TX_Unique8_der(T, &x, 1, 2, 0.0, dT, &dx, 0.0);
    EXPECT_NEAR(analytic, difference, 1e-6 * fabs(difference));
    // The model's partial derivatives: unit composition direction gives the species enthalpy.
    const GasSpecies flue[5] = {GasSpecies::O2, GasSpecies::Ar, GasSpecies::H2O, GasSpecies::CO2, GasSpecies::N2};
    // With T rate 0 and a unit rate on fraction k, the result is that species' enthalpy exactly,
    // in flue order O2, Ar, H2O, CO2, N2.
    for (int k = 0; k < 5; ++k) {
        double direction[5] = {0, 0, 0, 0, 0};
        direction[k] = 1.0;
        RealArray u = RealArrayView(direction, 1, 5);
        EXPECT_EQ(ThermoPower_Media_FlueGas_h_TX_Unique8_der(T, &x, 1, 2, 0.0, 0.0, &u, 0.0),
                  Modelica_Media_IdealGases_Common_Functions_h_T(species(flue[k]), T, 1, 2, 0.0));
    }
    // Air temperature slope at 500 K equals the mixture cp.
    double A[4] = {0.23, 0.015, 0.005, 0.75};
    double A0[4] = {0, 0, 0, 0};
    RealArray a = RealArrayView(A, 1, 4), a0 = RealArrayView(A0, 1, 4);
    const double slope = (ThermoPower_Media_Air_h_TX_Unique2(500.0 + e, &a, 1, 2, 0.0) -
                          ThermoPower_Media_Air_h_TX_Unique2(500.0 - e, &a, 1, 2, 0.0)) /
                         (2 * e);
    // Zero composition rate and unit T rate leave the mixture cp, the temperature slope of h.
    EXPECT_NEAR(ThermoPower_Media_Air_h_TX_Unique2_der(500.0, &a, 1, 2, 0.0, 1.0, &a0, 0.0), slope, 1e-6 * slope);
    // Zero rates everywhere give exactly 0.
    EXPECT_EQ(ThermoPower_Media_FlueGas_h_TX_Unique8_der(T, &x, 1, 2, 0.0, 0.0, &z, 0.0), 0.0);
}

TEST_F(MediaSpecies, SecondOrderDerivativeIsTheChangeOfTheFirstOrderOne) {
    double X[5] = {0.13, 0.012, 0.05, 0.06, 0.748};
    double dX[5] = {0.001, -0.002, 0.0005, 0.003, -0.0025};
    double zero[5] = {0, 0, 0, 0, 0};
    double direction[5] = {0, 0, 0, 1.0, 0};
    RealArray x = RealArrayView(X, 1, 5), dx = RealArrayView(dX, 1, 5), z = RealArrayView(zero, 1, 5),
              u = RealArrayView(direction, 1, 5);
    const double T = 900.0, e = 1e-3;
    // dh/dt for a composition change alone; the second-order function is checked as its change
    // along T and along X.
    auto first = [&](double t, RealArray* comp) {
        return ThermoPower_Media_FlueGas_h_TX_Unique8_der(t, comp, 1, 2, 0.0, 0.0, &dx, 0.0);
    };
    // Direction T (the model's derivative of the composition part of dh/dt by T).
    const double byT = (first(T + e, &x) - first(T - e, &x)) / (2 * e);
    // The ninth argument 1 with a zero tenth vector selects the T direction; swapping them, as
    // below, selects the X direction u.
    EXPECT_NEAR(
        ThermoPower_Media_FlueGas_h_TX_Unique8_der_derf(T, &x, 1, 2, 0.0, 0.0, &dx, 0.0, 1.0, &z, 0.0, 0.0, &z, 0.0),
        byT, 1e-6 * fabs(byT) + 1e-9);
    // Direction X[4]: linear in X, so the difference is exact up to rounding.
    double Xp[5], Xm[5];
    for (int i = 0; i < 5; ++i) Xp[i] = X[i] + e * direction[i], Xm[i] = X[i] - e * direction[i];
    RealArray xp = RealArrayView(Xp, 1, 5), xm = RealArrayView(Xm, 1, 5);
    const double byX = (first(T, &xp) - first(T, &xm)) / (2 * e);
    EXPECT_NEAR(
        ThermoPower_Media_FlueGas_h_TX_Unique8_der_derf(T, &x, 1, 2, 0.0, 0.0, &dx, 0.0, 0.0, &u, 0.0, 0.0, &z, 0.0),
        byX, 1e-8 * (fabs(byX) + 1.0));
    // X_der_der11 alone picks the species enthalpy.
    EXPECT_EQ(
        ThermoPower_Media_FlueGas_h_TX_Unique8_der_derf(T, &z, 1, 2, 0.0, 3.0, &z, 0.0, 7.0, &z, 0.0, 5.0, &u, 0.0),
        Modelica_Media_IdealGases_Common_Functions_h_T(species(GasSpecies::CO2), T, 1, 2, 0.0));
}

// Both calls end normally and must leave the thread state as found: the seeded caller frame and
// frameWord 77 kept rather than cleared, and the array and string marks where they started.
TEST_F(MediaSpecies, CallsLeaveTheFrameWordMarksAndStringPositionAsTheyFoundThem) {
    ThreadRuntimeContext* context = GetThreadContext();
    FunctionFrame caller{"caller", nullptr};
    context->functionStack = &caller;
    context->frameWord = 77;
    double X[5] = {0.13, 0.012, 0.05, 0.06, 0.748};
    RealArray x = RealArrayView(X, 1, 5);
    const ArrayMark before = GetMark();
    RestoreMark(before);
    char* strings = GetStringMark();
    // Every array is the same five-entry X and every rate 1, so no dimension check stops the call
    // before it takes its temporaries.
    ThermoPower_Media_FlueGas_h_TX_Unique8_der_derf(900.0, &x, 1, 2, 0.0, 1.0, &x, 0.0, 1.0, &x, 0.0, 1.0, &x, 0.0);
    ThermoPower_Media_FlueGas_h_TX_Unique8(900.0, &x, 1, 2, 0.0);
    const ArrayMark after = GetMark();
    RestoreMark(after);
    EXPECT_EQ(context->functionStack, &caller);
    EXPECT_EQ(context->frameWord, 77u);
    // The mark's current and saved positions must both be unchanged after the two calls.
    EXPECT_EQ(after.place.Realbuffer, before.place.Realbuffer);
    EXPECT_EQ(after.saved.Realbuffer, before.saved.Realbuffer);
    EXPECT_EQ(after.place.Sizebuffer, before.place.Sizebuffer);
    EXPECT_EQ(GetStringMark(), strings);
}

}  // namespace
