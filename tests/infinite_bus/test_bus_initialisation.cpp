// The initial phase of the infinite-bus model without noise: the initialisation through the fmi2
// API reproduces the power flow of the parameters and leaves the machine in equilibrium, the
// system "initialization.nonlinear[1]" ends with its residuals at zero, a far-off start guess
// goes through the continuation, the hand-over to the driver's global homotopy, the load step in
// the residuals, and the model errors of zero divisors and singular scalar equations.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "bus_initial.h"
#include "fmi2_types.h"
#include "host_logging.h"
#include "model_instance.h"
#include "nonlinear_block.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
constexpr int kStates = 8;
constexpr int kUnknowns = 26;
constexpr fmi2ValueReference kPmech = 0x05000000;
constexpr char kHomotopyLine[] = "Trying to solve non-linear system using global homotopy-method.";
constexpr char kFirstFailedLine[] = "First evaluation failed for non-linear solver.\n";

fmi2ValueReference parameter(int k) { return 0x01000000u + static_cast<unsigned>(k); }

class BusInitialisation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(c, nullptr); }

    void setup(double startTime = 0.0) {
        ASSERT_EQ(fmi2SetupExperiment(c, fmi2False, 0.0, startTime, fmi2False, 0.0), fmi2OK);
    }
    void set(fmi2ValueReference vr, double value) { ASSERT_EQ(fmi2SetReal(c, &vr, 1, &value), fmi2OK); }
    fmi2Status initialize() {
        const fmi2Status status = fmi2EnterInitializationMode(c);
        if (status != fmi2OK) return status;
        return fmi2ExitInitializationMode(c);
    }
    int countLogged(const std::string& text) const {
        int n = 0;
        for (const std::string& m : unit.host.messages()) n += m == text ? 1 : 0;
        return n;
    }
    double maxResidual() const {
        double m = 0.0;
        for (int k = 0; k < kUnknowns; ++k) m = fmax(m, fabs(R()->workArea[infinite_bus::kInitResidual + k]));
        return m;
    }
    std::vector<double> states() const { return std::vector<double>(c->x, c->x + kStates); }
    InstanceData* R() const { return c->instanceData; }

    // The model-block arguments over the instance's arrays, for calls of the initial phase
    // outside the driver.
    infinite_bus::BusBody body() {
        return infinite_bus::BusBody{&demand, &levelDone, &c->time, c->x, nullptr, c->u, c->p, nullptr, nullptr,
                                     c->xd, c->y, c->w, c->z, c->modelRealInfo, c->modelIntInfo, c->strings,
                                     R(), &QiErr};
    }

    UnitInstance unit;
    ModelInstance* c = unit.instance;
    int demand = 0;
    int levelDone = 0;
    int QiErr = 0;
};

// ------------------------------------------------------------------------------------------
// Default parameters
// ------------------------------------------------------------------------------------------
// The solved network reproduces the power flow of the parameters: terminal voltage DP[74] at
// DP[95] degrees and electrical power DP[108] / DP[75] at the machine, load voltage DP[104].
TEST_F(BusInitialisation, DefaultParametersReproduceThePowerFlow) {
    setup();
    ASSERT_EQ(initialize(), fmi2OK);
    EXPECT_LT(maxResidual(), R()->nonlinearTolerance);
    EXPECT_LT(maxResidual(), 1e-10);
    const double* W = c->w;
    EXPECT_NEAR(hypot(W[5], W[6]), c->p[74], 2e-5);
    EXPECT_NEAR(atan2(W[6], W[5]) * 180.0 / M_PI, c->p[95], 1e-3);
    EXPECT_NEAR(c->y[1], c->p[108] / c->p[75], 2e-5);
    EXPECT_NEAR(W[201], c->p[104], 2e-5);
    EXPECT_FALSE(unit.host.logged(kHomotopyLine));
}

// With Pmech equal to the initial electrical torque no state moves; with Pmech 0 only the speed
// does, at -Te / 2H.
TEST_F(BusInitialisation, MachineStartsInEquilibrium) {
    setup();
    ASSERT_EQ(initialize(), fmi2OK);
    double F[kStates];
    ASSERT_EQ(fmi2GetDerivatives(c, F, kStates), fmi2OK);
    const double Te = c->w[259];
    EXPECT_NEAR(Te, c->p[108] / c->p[75], 2e-5);
    for (int i = 0; i < kStates; ++i) {
        const double expected = i == 2 ? -Te / (2.0 * c->p[80]) : 0.0;
        EXPECT_NEAR(F[i], expected, 1e-12) << "F[" << i << "]";
    }
    set(kPmech, Te);
    ASSERT_EQ(fmi2GetDerivatives(c, F, kStates), fmi2OK);
    for (int i = 0; i < kStates; ++i) EXPECT_NEAR(F[i], 0.0, 1e-12) << "F[" << i << "]";
}

// ------------------------------------------------------------------------------------------
// Failing plain solve
// ------------------------------------------------------------------------------------------
// DP[102] and DP[103] are only the start guess of the voltage at line_3's receiving end. At
// 3e7 per unit the plain solve cannot reach the tolerance; the continuation from that guess
// reaches the same solution as the default start.
TEST_F(BusInitialisation, FarStartGuessGoesThroughTheContinuation) {
    std::vector<double> reference;
    {
        UnitInstance other;
        ASSERT_EQ(fmi2SetupExperiment(other.instance, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmi2EnterInitializationMode(other.instance), fmi2OK);
        reference.assign(other.instance->x, other.instance->x + kStates);
        reference.push_back(other.instance->w[260]);
        reference.push_back(other.instance->w[88]);
    }
    setup();
    set(parameter(102), 3e7);
    set(parameter(103), 40.0);
    ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_EQ(countLogged(kHomotopyLine), 1);
    EXPECT_EQ(R()->homotopyActive, 0);
    EXPECT_LT(maxResidual(), R()->nonlinearTolerance);
    std::vector<double> solved = states();
    solved.push_back(c->w[260]);
    solved.push_back(c->w[88]);
    ASSERT_EQ(solved.size(), reference.size());
    for (size_t i = 0; i < solved.size(); ++i) EXPECT_NEAR(solved[i], reference[i], 1e-7) << i;
}

// When the equations allow the driver's global homotopy, a failed plain solve hands over to it:
// -997 in errorCode, homotopyActive set, and no continuation of the model's own.
TEST_F(BusInitialisation, FailedPlainSolveAsksForTheGlobalHomotopy) {
    setup();
    ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
    InstanceData* record = R();
    record->homotopyUsed = 1;
    record->initializationCount += 1;  // a fresh start of the system
    record->initialCall = 1;
    record->iterationActive = 1;
    c->w[104] = 4e7;
    c->w[105] = 40.0;
    unit.host.clear();
    setEvaluatingInstance(c);
    BindInstance(record);
    const infinite_bus::BusBody b = body();
    int result = -1;
    const bool raised = raises([&] { result = infinite_bus::solveInitialSystem(b); });
    setEvaluatingInstance(nullptr);
    EXPECT_FALSE(raised);
    EXPECT_EQ(result, kNonlinearBlockLeaveChunk);
    EXPECT_EQ(record->errorCode, kErrorCodeStartGlobalHomotopy);
    EXPECT_EQ(record->homotopyActive, 1);
    EXPECT_EQ(QiErr, 0);
    EXPECT_EQ(countLogged(kHomotopyLine), 1);
    // The start residual F(x0) was kept at the far guess.
    double kept = 0.0;
    for (int k = 0; k < kUnknowns; ++k) kept = fmax(kept, fabs(record->workArea[infinite_bus::kInitKeptResidual + k]));
    EXPECT_GT(kept, 1e6);
}

// ------------------------------------------------------------------------------------------
// Load step inside the residuals
// ------------------------------------------------------------------------------------------
// The load step is on from the time event at 30 while "time <= 50" holds; before 30 the relation
// is not touched. Active power drawn at the load bus: the constant-current part plus d_P while
// the step is on.
TEST_F(BusInitialisation, LoadStepFollowsTheStartTime) {
    const struct {
        double startTime;
        bool step;
        bool relationEvaluated;
    } cases[] = {{0.0, false, false}, {40.0, true, true}, {60.0, false, true}};
    for (const auto& k : cases) {
        UnitInstance run;
        ModelInstance* m = run.instance;
        ASSERT_EQ(fmi2SetupExperiment(m, fmi2False, 0.0, k.startTime, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmi2EnterInitializationMode(m), fmi2OK) << k.startTime;
        const double* W = m->w;
        const double* wk = m->instanceData->workArea;
        EXPECT_EQ(wk[infinite_bus::kInitLoadStep], k.step ? 1.0 : 0.0) << k.startTime;
        EXPECT_EQ(wk[infinite_bus::kInitLinesOpen], 0.0) << "lines stay closed";
        EXPECT_EQ(m->instanceData->crossingActive[4], k.relationEvaluated ? 1 : 0) << k.startTime;
        if (k.relationEvaluated) {
            EXPECT_EQ(m->instanceData->relationCrossing[3], k.startTime - 50.0);
        }
        const double drawn = -(W[130] * W[132] + W[131] * W[133]);
        const double constantCurrent = W[218] * W[213] * W[201];
        EXPECT_NEAR(drawn - constantCurrent, k.step ? m->p[72] : 0.0, 1e-9) << k.startTime;
    }
}

// ------------------------------------------------------------------------------------------
// Model errors
// ------------------------------------------------------------------------------------------
// Zero time constants and inertia fail the initialisation with their exact division texts; a
// zero time constant inside the residuals fails the first evaluation of the system.
TEST_F(BusInitialisation, ZeroDivisorsFailWithTheirTexts) {
    const struct {
        int k;
        const char* message;
        const char* second;
    } cases[] = {
        {92, "\nModel error - division by zero: (1.0) / (generator.gENROU.Tpq0) = (1) / (0)\n", nullptr},
        {77, "\nModel error - division by zero: (1.0) / (generator.gENROU.Tpd0) = (1) / (0)\n", nullptr},
        {80, "\nModel error - division by zero: (Pmech-generator.gENROU.Te) / (2*generator.gENROU.H) = (-0.750004) / (0)\n",
         nullptr},
        {78, "\nModel error - division by zero: (1.0) / (generator.gENROU.Tppd0) = (1) / (0)\n", kFirstFailedLine},
        {79, "\nModel error - division by zero: (1.0) / (generator.gENROU.Tppq0) = (1) / (0)\n", kFirstFailedLine},
    };
    for (const auto& k : cases) {
        UnitInstance run;
        ModelInstance* m = run.instance;
        ASSERT_EQ(fmi2SetupExperiment(m, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        const fmi2ValueReference vr = parameter(k.k);
        const double zero = 0.0;
        ASSERT_EQ(fmi2SetReal(m, &vr, 1, &zero), fmi2OK);
        EXPECT_EQ(fmi2EnterInitializationMode(m), fmi2Error) << "DP[" << k.k << "]";
        EXPECT_TRUE(run.host.logged(k.message)) << "DP[" << k.k << "]";
        if (k.second != nullptr) {
            EXPECT_TRUE(run.host.logged(k.second)) << "DP[" << k.k << "]";
        }
    }
}

// An infinite time constant makes the coefficient of a scalar equation 0.0.
TEST_F(BusInitialisation, InfiniteTimeConstantsMakeScalarEquationsSingular) {
    const struct {
        int k;
        const char* message;
    } cases[] = {
        {92, "Error: Scalar system is always singular for generator.gENROU.XaqIlq = (0.0)/( -1.0/generator.gENROU.Tpq0) "
             "= 0/-0"},
        {77, "Error: Scalar system is always singular for generator.gENROU.ISORCE = "
             "(generator.gENROU.efd0/generator.gENROU.Tpd0)/( -(-1.0)/generator.gENROU.Tpd0) = 0/0"},
    };
    for (const auto& k : cases) {
        UnitInstance run;
        ModelInstance* m = run.instance;
        ASSERT_EQ(fmi2SetupExperiment(m, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        const fmi2ValueReference vr = parameter(k.k);
        const double infinite = INFINITY;
        ASSERT_EQ(fmi2SetReal(m, &vr, 1, &infinite), fmi2OK);
        EXPECT_EQ(fmi2EnterInitializationMode(m), fmi2Error) << "DP[" << k.k << "]";
        bool found = false;
        for (const std::string& line : run.host.messages()) found = found || line.find(k.message) != std::string::npos;
        EXPECT_TRUE(found) << k.message;
    }
}
}  // namespace
