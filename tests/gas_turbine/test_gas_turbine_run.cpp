// The whole gas-turbine library through the fmi2 API, as a host drives it: its dimensions, the
// initial steady state at the defaults, and model-exchange and co-simulation runs with a step of
// the fuel valve, which must agree with each other.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "fmi2_types.h"
#include "model_config.h"
#include "recording_host.h"
#include "template.h"

namespace {
constexpr int kStates = 11;
constexpr fmi2ValueReference kValvePosition = 0x05000000;  // U[0] valvePos
constexpr fmi2ValueReference kSpeed = 0x05000001;          // U[1] Speed
constexpr fmi2ValueReference kPower = 0x14000000;          // Y[0], mechanical power in the converter's base
fmi2ValueReference state(int i) { return 0x02000000u + unsigned(i); }
fmi2ValueReference parameter(int k) { return 0x01000000u + unsigned(k); }
fmi2ValueReference auxiliary(int k) { return 0x36000000u + unsigned(k); }

constexpr double kValveBefore = 0.6;
constexpr double kValveAfter = 0.7;
constexpr double kStepTime = 1.0;

class Plant {
public:
    Plant(RecordingHost& host, fmi2Type type, const char* name) : host_(host), type_(type) {
        c_ = fmi2Instantiate(name, type, model_config::kGuid, nullptr, host.callbacks(), fmi2False, fmi2False);
    }
    ~Plant() {
        if (c_ != nullptr) fmi2FreeInstance(c_);
    }
    Plant(const Plant&) = delete;
    Plant& operator=(const Plant&) = delete;

    fmi2Component c() const { return c_; }
    fmi2Status set(fmi2ValueReference vr, double value) { return fmi2SetReal(c_, &vr, 1, &value); }
    double get(fmi2ValueReference vr) const {
        double value = NAN;
        EXPECT_EQ(fmi2GetReal(c_, &vr, 1, &value), fmi2OK) << std::hex << vr << "\n" << log_();
        return value;
    }
    // Set-up and initialisation; in model exchange also the event iteration after it, ending in
    // continuous-time mode.
    fmi2Status initialise(double stop) {
        const bool cs = type_ == fmi2CoSimulation;
        fmi2Status s = fmi2SetupExperiment(c_, cs ? fmi2True : fmi2False, 1e-6, 0.0, fmi2True, stop);
        if (s == fmi2OK) s = fmi2EnterInitializationMode(c_);
        if (s == fmi2OK) s = fmi2ExitInitializationMode(c_);
        if (s == fmi2OK && !cs) s = settleEvents();
        if (s == fmi2OK && !cs) s = fmi2EnterContinuousTimeMode(c_);
        return s;
    }
    fmi2Status settleEvents() {
        fmi2EventInfo info{};
        info.newDiscreteStatesNeeded = fmi2True;
        fmi2Status s = fmi2OK;
        for (int k = 0; k < 50 && s == fmi2OK && info.newDiscreteStatesNeeded == fmi2True; ++k) {
            s = fmi2NewDiscreteStates(c_, &info);
        }
        return s;
    }

private:
    std::string log_() const {
        std::string all;
        for (const std::string& line : host_.messages()) all += line + "\n";
        return all;
    }
    RecordingHost& host_;
    fmi2Type type_;
    fmi2Component c_ = nullptr;
};

// Model exchange with a linearly implicit Euler step (the chamber's pressure dynamics are fast
// beside the actuator and sensor lags): x += h (I - h J)^-1 f(x), J by forward differences.
class ImplicitEuler {
public:
    explicit ImplicitEuler(Plant& plant) : plant_(plant) {}

    bool derivatives(double t, const std::vector<double>& x, std::vector<double>* f) {
        if (fmi2SetTime(plant_.c(), t) != fmi2OK) return false;
        if (fmi2SetContinuousStates(plant_.c(), x.data(), x.size()) != fmi2OK) return false;
        f->resize(x.size());
        return fmi2GetDerivatives(plant_.c(), f->data(), f->size()) == fmi2OK;
    }

    bool step(double t, double h, std::vector<double>* x) {
        const int n = int(x->size());
        std::vector<double> f0, f1, a(n * n), rhs(n);
        if (!derivatives(t, *x, &f0)) return false;
        for (int j = 0; j < n; ++j) {
            std::vector<double> xp = *x;
            const double dx = 1e-7 * fmax(fabs(xp[j]), 1.0);
            xp[j] += dx;
            if (!derivatives(t, xp, &f1)) return false;
            for (int i = 0; i < n; ++i) a[i + n * j] = (i == j ? 1.0 : 0.0) - h * (f1[i] - f0[i]) / dx;
        }
        for (int i = 0; i < n; ++i) rhs[i] = h * f0[i];
        if (!solve(n, &a, &rhs)) return false;
        for (int i = 0; i < n; ++i) (*x)[i] += rhs[i];
        if (fmi2SetTime(plant_.c(), t + h) != fmi2OK) return false;
        if (fmi2SetContinuousStates(plant_.c(), x->data(), x->size()) != fmi2OK) return false;
        fmi2Boolean enterEventMode = fmi2False, terminate = fmi2False;
        return fmi2CompletedIntegratorStep(plant_.c(), fmi2True, &enterEventMode, &terminate) == fmi2OK &&
               enterEventMode == fmi2False && terminate == fmi2False;
    }

private:
    // Gaussian elimination with partial pivoting; column-major a.
    static bool solve(int n, std::vector<double>* a, std::vector<double>* b) {
        std::vector<double>& A = *a;
        std::vector<double>& B = *b;
        for (int k = 0; k < n; ++k) {
            int p = k;
            for (int i = k + 1; i < n; ++i)
                if (fabs(A[i + n * k]) > fabs(A[p + n * k])) p = i;
            if (A[p + n * k] == 0.0) return false;
            for (int j = 0; j < n; ++j) std::swap(A[k + n * j], A[p + n * j]);
            std::swap(B[k], B[p]);
            for (int i = k + 1; i < n; ++i) {
                const double m = A[i + n * k] / A[k + n * k];
                for (int j = k; j < n; ++j) A[i + n * j] -= m * A[k + n * j];
                B[i] -= m * B[k];
            }
        }
        for (int k = n - 1; k >= 0; --k) {
            for (int j = k + 1; j < n; ++j) B[k] -= A[k + n * j] * B[j];
            B[k] /= A[k + n * k];
        }
        return true;
    }

    Plant& plant_;
};

// What a run reports at its sample times.
struct Samples {
    std::vector<double> time;
    std::vector<double> power;
};

class GasTurbineRun : public ::testing::Test {
protected:
    std::string log() const {
        std::string all;
        for (const std::string& line : host.messages()) all += line + "\n";
        return all;
    }
    RecordingHost host;
};

TEST_F(GasTurbineRun, Dimensions) {
    int nx = -1, second = -1, nu = -1, ny = -1, nw = -1, np = -1, nrel = -1, zero1 = -1, zero2 = -1;
    modelDimensions(&nx, &second, &nu, &ny, &nw, &np, &nrel, &zero1, &zero2);
    EXPECT_EQ(nx, 11);
    EXPECT_EQ(nu, 2);
    EXPECT_EQ(ny, 1);
    EXPECT_EQ(nw, 1117);
    EXPECT_EQ(np, 219);
    EXPECT_EQ(nrel, 82);
    Plant plant(host, fmi2ModelExchange, "dimensions");
    ASSERT_NE(plant.c(), nullptr);
    ASSERT_EQ(plant.initialise(10.0), fmi2OK) << log();
    // The parameters as the declare step set them.
    EXPECT_EQ(plant.get(parameter(1)), 50.0);   // SysData.fn
    EXPECT_EQ(plant.get(parameter(218)), 2.0);  // tM2EPConverter.Np
    // Two event indicators per relation, both members equal after initialisation.
    double indicators[164];
    ASSERT_EQ(fmi2GetEventIndicators(plant.c(), indicators, 164), fmi2OK);
    for (int j = 0; j < 82; j += 9) EXPECT_EQ(indicators[2 * j], indicators[2 * j + 1]) << "relation " << j + 1;
}

// At the defaults (valve position 0, which the valve table extrapolates, nominal speed) and at
// an open valve the initialisation finds a steady state: every derivative but the shaft angle's
// is zero, and the net shaft power grows with the fuel flow.
TEST_F(GasTurbineRun, InitialisationFindsTheSteadyState) {
    const double valves[] = {0.0, kValveBefore};
    double power[2];
    for (int k = 0; k < 2; ++k) {
        const double valve = valves[k];
        Plant plant(host, fmi2ModelExchange, "steady");
        ASSERT_NE(plant.c(), nullptr);
        ASSERT_EQ(plant.set(kValvePosition, valve), fmi2OK);
        ASSERT_EQ(plant.initialise(10.0), fmi2OK) << "valve " << valve << "\n" << log();
        double F[kStates];
        ASSERT_EQ(fmi2GetDerivatives(plant.c(), F, kStates), fmi2OK);
        for (int i = 0; i < 10; ++i) {
            const double scale = fmax(fabs(plant.get(state(i))), 1.0);
            EXPECT_NEAR(F[i] / scale, 0.0, 1e-6) << "valve " << valve << " der(X[" << i << "])";
        }
        // The shaft turns at 2 pi fn / Np.
        EXPECT_NEAR(F[10], 2.0 * M_PI * 50.0 / 2.0, 1e-9);
        // The actuator sits at k valvePos and the power sensor at the shaft power (base 10 MW).
        EXPECT_NEAR(plant.get(state(8)), valve, 1e-12);
        power[k] = plant.get(kPower);
        ASSERT_TRUE(isfinite(power[k]));
        EXPECT_NEAR(plant.get(state(9)), power[k] * 1e7, 1e-6 * fmax(fabs(power[k]) * 1e7, 1.0));
        // The chamber gas is hotter than the compressor outlet and within the medium's range.
        EXPECT_GT(plant.get(state(1)), 800.0) << "valve " << valve;
        EXPECT_LT(plant.get(state(1)), 3000.0) << "valve " << valve;
        EXPECT_TRUE(log().find("rror") == std::string::npos) << log();
    }
    EXPECT_GT(power[1], power[0] + 0.1);
    EXPECT_GT(power[1], 0.0);
}

Samples runModelExchange(Plant& plant, double stop, double h, double sampleEvery) {
    Samples s;
    std::vector<double> x(kStates);
    EXPECT_EQ(fmi2GetContinuousStates(plant.c(), x.data(), kStates), fmi2OK);
    ImplicitEuler integrator(plant);
    const int steps = int(lround(stop / h));
    const int every = int(lround(sampleEvery / h));
    bool stepped = false;
    for (int k = 0; k < steps; ++k) {
        const double t = k * h;
        if (!stepped && t >= kStepTime - 1e-12) {
            // The valve step as a host makes it: in event mode, then back to continuous time.
            EXPECT_EQ(fmi2EnterEventMode(plant.c()), fmi2OK);
            EXPECT_EQ(plant.set(kValvePosition, kValveAfter), fmi2OK);
            EXPECT_EQ(plant.settleEvents(), fmi2OK);
            EXPECT_EQ(fmi2EnterContinuousTimeMode(plant.c()), fmi2OK);
            stepped = true;
        }
        if (!integrator.step(t, h, &x)) {
            ADD_FAILURE() << "model exchange step failed at " << t;
            return s;
        }
        if ((k + 1) % every == 0) {
            s.time.push_back((k + 1) * h);
            s.power.push_back(plant.get(kPower));
        }
    }
    return s;
}

Samples runCoSimulation(Plant& plant, double stop, double h) {
    Samples s;
    const int steps = int(lround(stop / h));
    for (int k = 0; k < steps; ++k) {
        const double t = k * h;
        if (fabs(t - kStepTime) < 1e-12) {
            EXPECT_EQ(plant.set(kValvePosition, kValveAfter), fmi2OK);
        }
        if (fmi2DoStep(plant.c(), t, h, fmi2True) != fmi2OK) {
            ADD_FAILURE() << "co-simulation step failed at " << t;
            return s;
        }
        s.time.push_back((k + 1) * h);
        s.power.push_back(plant.get(kPower));
    }
    return s;
}

// A wider valve gives more fuel and more power; co-simulation and model exchange agree.
TEST_F(GasTurbineRun, ValveStepInBothModes) {
    constexpr double kStop = 12.0;
    constexpr double kSample = 0.5;
    Plant me(host, fmi2ModelExchange, "me");
    Plant cs(host, fmi2CoSimulation, "cs");
    ASSERT_NE(me.c(), nullptr);
    ASSERT_NE(cs.c(), nullptr);
    for (Plant* p : {&me, &cs}) {
        ASSERT_EQ(p->set(kValvePosition, kValveBefore), fmi2OK);
        ASSERT_EQ(p->set(kSpeed, 0.0), fmi2OK);
        ASSERT_EQ(p->initialise(kStop), fmi2OK) << log();
    }
    const double powerBefore = me.get(kPower);
    const double fuelBefore = me.get(auxiliary(41));
    EXPECT_NEAR(cs.get(kPower), powerBefore, 1e-9 * fabs(powerBefore));

    const Samples a = runModelExchange(me, kStop, 0.005, kSample);
    const Samples b = runCoSimulation(cs, kStop, kSample);
    ASSERT_EQ(a.power.size(), b.power.size()) << log();
    ASSERT_FALSE(a.power.empty());

    // Before the step the plant stays where it was.
    EXPECT_NEAR(a.power[0], powerBefore, 1e-6 * fabs(powerBefore));
    EXPECT_NEAR(b.power[0], powerBefore, 1e-6 * fabs(powerBefore));
    // After it: more fuel through the valve, more power, settling with the actuator lag (4 s).
    EXPECT_GT(me.get(auxiliary(41)), fuelBefore);
    const double powerAfter = a.power.back();
    EXPECT_GT(powerAfter, powerBefore * 1.02);
    EXPECT_NEAR(a.power[a.power.size() - 2], powerAfter, 0.05 * (powerAfter - powerBefore));
    for (size_t k = 0; k < a.power.size(); ++k) {
        EXPECT_TRUE(isfinite(a.power[k]) && isfinite(b.power[k])) << a.time[k];
        // First-order Euler against CVODE: the transient within a few per cent of the change.
        EXPECT_NEAR(a.power[k], b.power[k], 0.03 * (powerAfter - powerBefore)) << "t = " << a.time[k];
    }
    EXPECT_NEAR(cs.get(state(8)), me.get(state(8)), 1e-3);
    EXPECT_TRUE(host.messages().empty() || log().find("Error") == std::string::npos) << log();
}
}  // namespace
