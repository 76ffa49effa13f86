// The nonlinear-system block of the gas-turbine equations on small synthetic systems: plain
// solves and their guesses, model errors trapped during residual evaluations, the request of the
// global homotopy, the own homotopy of an initialisation system, the event homotopy of a
// simulation system, the guesses from the left-limit store and the kept iterate of Jacobian
// evaluations by perturbation.
#include <math.h>

#include <vector>

#include "gas_frame_fixture.h"
#include "gas_nonlinear_block.h"
#include "messages.h"
#include "runtime_trap.h"

namespace {
using namespace gas_turbine;

// What the synthetic residuals do, set by each test.
struct Scenario {
    // r = x - target (+ jump * sign while the system is to fail); u: W[kInput] when used.
    double target = 2.0;
    double jump = 0.0;
    bool useInput = false;
    bool failFirstAttempt = false;  // unsolvable until the first attempt has failed
    bool firstAttemptOver = false;
    std::vector<double> failingInputs;  // input values at which the system has no root
    int raiseAtEvaluation = -1;         // a model error at this evaluation (from 0)
    int evaluations = 0;
    std::vector<double> xs;      // x at every evaluation
    std::vector<double> inputs;  // u at every evaluation
};
Scenario* scenario = nullptr;

constexpr int kInput = 1000;

void scalarResidual(const GasBody& b, double* r) {
    Scenario& s = *scenario;
    const double x = b.W[10];
    const double u = s.useInput ? b.W[kInput] : s.target;
    s.xs.push_back(x);
    s.inputs.push_back(u);
    if (s.evaluations++ == s.raiseAtEvaluation) DivisionError("a", 1.0, "b", 0.0);
    if (s.failFirstAttempt && !s.firstAttemptOver && *b.QiErr != 0) s.firstAttemptOver = true;
    bool failing = s.failFirstAttempt && !s.firstAttemptOver;
    for (double v : s.failingInputs) failing = failing || u == v;
    const double d = x - u;
    r[0] = d + (failing ? (d >= 0.0 ? s.jump : -s.jump) : 0.0);
}

void scalarJacobian(const GasBody&, double* J) { J[0] = 1.0; }

// Two equations: x0^2 + x1^2 = 5, x0 - x1 = 1 (root (2, 1) from positive guesses).
void circleResidual(const GasBody& b, double* r) {
    scenario->xs.push_back(b.W[10]);
    ++scenario->evaluations;
    r[0] = b.W[10] * b.W[10] + b.W[11] * b.W[11] - 5.0;
    r[1] = b.W[10] - b.W[11] - 1.0;
}

void circleJacobian(const GasBody& b, double* J) {
    J[0] = 2.0 * b.W[10];
    J[1] = 1.0;
    J[2] = 2.0 * b.W[11];
    J[3] = -1.0;
}

constexpr const char* kNames[2] = {"a.x", "a.y"};
constexpr double kNominals[2] = {1.0, 1.0};
constexpr GasSystemPlaces kPlaces = {1400, 1404, 1442, 1444, 1446, 1448, 1450, 1452, 300, 322, 323};

constexpr GasSystem makeSystem(int n, GasSystemVariant variant, int m, GasResidual residual, GasJacobian jacobian) {
    return GasSystem{n, 2, "Tag: test.nonlinear[1]", kNames, kNominals, variant, kPlaces, m, 1u, residual, jacobian};
}

constexpr GasSystem kPlain = makeSystem(1, GasSystemVariant::plainInitial, 0, scalarResidual, scalarJacobian);
constexpr GasSystem kWithHomotopy =
    makeSystem(1, GasSystemVariant::initialWithHomotopy, 0, scalarResidual, scalarJacobian);
constexpr GasSystem kSimulation = makeSystem(1, GasSystemVariant::simulation, 1, scalarResidual, scalarJacobian);
constexpr GasSystem kCircle = makeSystem(2, GasSystemVariant::plainInitial, 0, circleResidual, circleJacobian);
static_assert(placesFit(kPlain) && placesFit(kSimulation) && placesFit(kCircle), "test storage");

class GasNonlinearBlock : public GasFrameTest {
protected:
    void SetUp() override {
        GasFrameTest::SetUp();
        scenario = &s;
        R->initialCall = 1;
        R->homotopyActive = 0;
        R->homotopyUsed = 0;
        R->homotopyLambda = 1.0;
        R->modelData.workInts[kPlaces.lastCall] = 0;  // the first entry of the initialisation
    }
    void TearDown() override {
        scenario = nullptr;
        GasFrameTest::TearDown();
    }
    bool run(const GasSystem& system, GasIterationVariable variable) {
        const GasIterationVariable variables[1] = {variable};
        double* inputs[1] = {&W[kInput]};
        return runGasSystem(b, system, variables, inputs);
    }
    // A simulation system solved outside event iteration with its input at 0 (the old value),
    // then the input moved to 1 (the new value) for an event iteration.
    void startEventIteration() {
        s.useInput = true;
        s.jump = 0.5;
        R->initialCall = 0;
        R->iterationActive = 0;
        W[kInput] = 0.0;
        ASSERT_TRUE(run(kSimulation, leftLimitGuess(&W[10], 0)));
        ASSERT_NEAR(W[10], 0.0, 1e-9);
        s = Scenario();
        s.useInput = true;
        s.jump = 0.5;
        R->iterationActive = 1;
        W[kInput] = 1.0;
    }
    // Whether some evaluation took place at x within tolerance.
    bool evaluatedNear(double x, double tolerance) const {
        for (double v : s.xs)
            if (fabs(v - x) < tolerance) return true;
        return false;
    }

    Scenario s;
    double start = 1.5;
};

TEST_F(GasNonlinearBlock, SolvesAndEndsWithAnEvaluationAtTheSolution) {
    W[10] = 7.0;
    W[11] = 3.0;
    const GasIterationVariable variables[2] = {constantGuess(&W[10], 3.0), constantGuess(&W[11], 0.5)};
    EXPECT_TRUE(runGasSystem(b, kCircle, variables, nullptr));
    EXPECT_EQ(QiErr, 0);
    EXPECT_NEAR(W[10], 2.0, 1e-8);
    EXPECT_NEAR(W[11], 1.0, 1e-8);
    ASSERT_FALSE(s.xs.empty());
    EXPECT_EQ(s.xs.front(), 3.0);   // the constant guess at the first entry
    EXPECT_EQ(s.xs.back(), W[10]);  // the last evaluation is at the solution
    EXPECT_EQ(R->modelData.workInts[kPlaces.lastCall], R->initializationCount);
    EXPECT_EQ(R->workArea[kPlaces.iterate], W[10]);
}

TEST_F(GasNonlinearBlock, GuessRulesAtFirstAndLaterEntries) {
    const struct {
        const char* name;
        bool parameter;  // else constant 1.5
        int initCount;   // initializationCount at the second entry
        int homotopyActive;
        double lambda;
        double firstX;  // x at the first evaluation of the second entry
    } cases[] = {
        {"constant again in the same initialisation", false, 1, 0, 1.0, 2.0},
        {"constant at a new initialisation", false, 2, 0, 1.0, 1.5},
        {"parameter at every entry", true, 1, 0, 1.0, 1.5},
        {"parameter kept during a global homotopy step", true, 1, 1, 0.5, 2.0},
        {"parameter at lambda 0 of the global homotopy", true, 1, 1, 0.0, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        R->initializationCount = 1;
        R->homotopyActive = 0;
        R->homotopyLambda = 1.0;
        R->modelData.workInts[kPlaces.lastCall] = 0;
        const GasIterationVariable guess = c.parameter ? parameterGuess(&W[10], &start) : constantGuess(&W[10], 1.5);
        W[10] = 0.0;
        ASSERT_TRUE(run(kWithHomotopy, guess));
        ASSERT_NEAR(W[10], 2.0, 1e-9);
        W[10] = 2.0;
        R->initializationCount = c.initCount;
        R->homotopyActive = c.homotopyActive;
        R->homotopyUsed = c.homotopyActive;  // a global homotopy runs only for a model that uses it
        R->homotopyLambda = c.lambda;
        s.xs.clear();
        run(kWithHomotopy, guess);
        ASSERT_FALSE(s.xs.empty());
        EXPECT_EQ(s.xs.front(), c.firstX);
    }
}

TEST_F(GasNonlinearBlock, ErrorAtTheFirstEvaluationIsHandedToTheSolver) {
    s.raiseAtEvaluation = 0;
    intInfo[4] = 1;
    R->timeStamps[kStampStored] = 3.0;
    R->timeStamps[kStampOther] = 3.0;
    R->timeStamps[kStampPreviousStored] = 2.0;
    run(kPlain, constantGuess(&W[10], 0.0));
    EXPECT_EQ(count(kFirstEvaluationFailed), 1);
    EXPECT_EQ(count(kAttemptToHandle), 0);
    EXPECT_EQ(R->errorCode, 0);  // the trapped error does not fail the evaluation by itself
    EXPECT_EQ(R->timeStamps[kStampStored], -1e40);
    EXPECT_EQ(R->timeStamps[kStampOther], -1e40);
    EXPECT_EQ(R->timeStamps[kStampPreviousStored], 2.0);
    EXPECT_EQ(GetThreadContext()->trapArmed, 0);  // the test's own state: no trap was armed before
}

TEST_F(GasNonlinearBlock, ErrorDuringTheIterationIsRetriedByTheSolver) {
    for (int quiet : {0, 0x400}) {
        SCOPED_TRACE(quiet);
        unit.host.clear();
        s = Scenario();
        s.raiseAtEvaluation = 1;
        intInfo[1] = quiet;
        W[10] = 0.0;
        R->modelData.workInts[kPlaces.lastCall] = 0;
        EXPECT_TRUE(run(kPlain, constantGuess(&W[10], 0.0)));
        EXPECT_EQ(QiErr, 0);
        EXPECT_NEAR(W[10], 2.0, 1e-9);
        EXPECT_EQ(count(kAttemptToHandle), quiet != 0 ? 0 : 1);
        EXPECT_EQ(count(kFirstEvaluationFailed), 0);
    }
}

TEST_F(GasNonlinearBlock, ErrorInsideTheBlockStaysInsideAnOuterTrap) {
    s.raiseAtEvaluation = 1;
    bool solved = false;
    EXPECT_FALSE(raises([&] { solved = run(kPlain, constantGuess(&W[10], 0.0)); }));
    EXPECT_TRUE(solved);
    // The outer trap is in force again: an error after the block reaches it.
    EXPECT_TRUE(raises([&] {
        run(kPlain, constantGuess(&W[10], 0.0));
        DivisionError("c", 1.0, "d", 0.0);
    }));
}

TEST_F(GasNonlinearBlock, FailedPlainSystemLeavesTheChunk) {
    s.jump = 0.5;
    s.failingInputs = {2.0};
    R->modelData.solverAdviceShown = 0;
    EXPECT_FALSE(run(kPlain, constantGuess(&W[10], 0.0)));
    EXPECT_EQ(QiErr, 1);
    EXPECT_EQ(R->modelData.solverAdviceShown, 1);  // the report listed the common causes once
    EXPECT_EQ(count(kTryingGlobalHomotopy), 0);
}

TEST_F(GasNonlinearBlock, FailedFirstAttemptAsksForTheGlobalHomotopyWhenTheModelUsesIt) {
    s.jump = 0.5;
    s.failingInputs = {2.0};
    R->homotopyUsed = 1;
    EXPECT_FALSE(run(kWithHomotopy, parameterGuess(&W[10], &start)));
    EXPECT_EQ(QiErr, 0);
    EXPECT_EQ(R->errorCode, kErrorCodeGlobalHomotopy);
    EXPECT_EQ(R->homotopyActive, 1);
    EXPECT_EQ(count(kTryingGlobalHomotopy), 1);
}

TEST_F(GasNonlinearBlock, FailedFirstAttemptWithoutHomotopyOperatorStepsDownItsOwnHomotopy) {
    // Unsolvable until the first attempt has failed, then r = x - 2. The own homotopy solves
    // r(x) - s r0 = 0, i.e. x = 2 + s r0, for s = 1, 0.9, ..., 0.1, 0.
    s.jump = 0.5;
    s.failFirstAttempt = true;
    W[10] = 0.0;
    EXPECT_TRUE(run(kWithHomotopy, parameterGuess(&W[10], &start)));
    EXPECT_EQ(QiErr, 0);
    EXPECT_EQ(R->errorCode, 0);
    EXPECT_EQ(count(kTryingGlobalHomotopy), 1);
    EXPECT_NEAR(W[10], 2.0, 1e-9);
    const double r0 = R->workArea[kPlaces.savedResidual];
    EXPECT_EQ(r0, start - 2.0 - 0.5);  // the residual at the start guess
    for (int k = 10; k >= 0; --k) {
        EXPECT_TRUE(evaluatedNear(2.0 + 0.1 * k * r0, 1e-6)) << "s = " << 0.1 * k;
    }
}

TEST_F(GasNonlinearBlock, EventHomotopyMovesItsInputsFromOldToNew) {
    // Old input 0 (outside event iteration), new input 1; unsolvable at the new value in the
    // first attempt, solvable once the inputs have been blended.
    startEventIteration();
    ASSERT_FALSE(HasFatalFailure());
    s.failingInputs = {1.0, 0.125, 0.0625};
    // After the first failure the value 1.0 becomes solvable: fail only before any blend.
    struct Unblocker {
        static void residual(const GasBody& b, double* r) {
            Scenario& sc = *scenario;
            if (b.W[kInput] != 1.0 && !sc.failingInputs.empty() && sc.failingInputs.front() == 1.0) {
                sc.failingInputs.erase(sc.failingInputs.begin());
            }
            scalarResidual(b, r);
        }
    };
    constexpr GasSystem system = makeSystem(1, GasSystemVariant::simulation, 1, Unblocker::residual, scalarJacobian);
    EXPECT_TRUE(run(system, leftLimitGuess(&W[10], 0)));
    EXPECT_EQ(QiErr, 0);
    EXPECT_EQ(W[kInput], 1.0);
    EXPECT_NEAR(W[10], 1.0, 1e-9);
    EXPECT_EQ(count(kTryingHomotopy), 1);
    EXPECT_EQ(count(kHomotopyReducing), 2);
    // The distinct input values in the order tried: the failed 0.125 and 0.0625 lead to 0.03125
    // with step 0.03125, whose success doubles the step.
    std::vector<double> order;
    for (double u : s.inputs)
        if (order.empty() || order.back() != u) order.push_back(u);
    const std::vector<double> expected = {1.0, 0.0, 0.125, 0.0625, 0.03125, 0.09375, 0.15625};
    ASSERT_GE(order.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(order[i], expected[i]) << i;
    EXPECT_EQ(order.back(), 1.0);
    EXPECT_EQ(R->workArea[kPlaces.newInputs], 1.0);
    EXPECT_EQ(R->workArea[kPlaces.oldInputs], 0.0);
}

TEST_F(GasNonlinearBlock, EventHomotopyThatKeepsFailingRestoresTheNewInputs) {
    startEventIteration();
    ASSERT_FALSE(HasFatalFailure());
    struct AboveHalf {
        static void residual(const GasBody& b, double* r) {
            scenario->failingInputs = {b.W[kInput] > 0.5 ? b.W[kInput] : -1.0};
            scalarResidual(b, r);
        }
    };
    constexpr GasSystem system = makeSystem(1, GasSystemVariant::simulation, 1, AboveHalf::residual, scalarJacobian);
    EXPECT_FALSE(run(system, leftLimitGuess(&W[10], 0)));
    EXPECT_EQ(QiErr, 1);
    EXPECT_EQ(W[kInput], 1.0);
    EXPECT_EQ(count(kTryingHomotopy), 1);
    EXPECT_GE(count(kHomotopyReducing), 10);
    double largestSolved = 0.0;
    for (double u : s.inputs)
        if (u <= 0.5) largestSolved = u > largestSolved ? u : largestSolved;
    EXPECT_EQ(largestSolved, 0.5);
}

TEST_F(GasNonlinearBlock, FailureOutsideEventIterationIsFinal) {
    s.jump = 0.5;
    s.failingInputs = {2.0};
    R->initialCall = 0;
    R->iterationActive = 0;
    EXPECT_FALSE(run(kSimulation, leftLimitGuess(&W[10], 0)));
    EXPECT_EQ(QiErr, 1);
    EXPECT_EQ(count(kTryingHomotopy), 0);
}

struct LeftLimitCase {
    const char* name;
    int split;
    int intInfo4;
    unsigned setting;
    double previousStamp, latestStamp, otherPrevious, otherLatest;
    double time;
    double guess;
};

TEST_F(GasNonlinearBlock, SimulationGuessesComeFromTheLeftLimitStore) {
    const LeftLimitCase cases[] = {
        {"extrapolated, factor capped at 4", 20, 1, 1u, 1.0, 2.0, -1e33, -1e33, 10.0, 10.0 + 4.0 * 2.0},
        {"extrapolated within the cap", 20, 1, 1u, 1.0, 2.0, -1e33, -1e33, 2.5, 10.0 + 1.5 * 2.0},
        {"no earlier store", 20, 1, 1u, -1e33, 2.0, -1e33, -1e33, 2.5, 12.0},
        {"stamps not increasing", 20, 1, 1u, 2.0, 2.0, -1e33, -1e33, 2.5, 12.0},
        {"no extrapolation without intInfo[4]", 20, 0, 1u, 1.0, 2.0, -1e33, -1e33, 2.5, 12.0},
        {"split 0: the other side, bit 1 clear", 0, 1, 1u, 1.0, 2.0, 1.0, 2.0, 2.5, 12.0},
        {"split 0: the other side with bit 1", 0, 1, 3u, 5.0, 6.0, 1.0, 2.0, 2.5, 10.0 + 1.5 * 2.0},
    };
    for (const LeftLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        s = Scenario();
        s.target = 3.0;
        R->initialCall = 0;
        R->storedCount = c.split;
        intInfo[4] = c.intInfo4;
        R->previousStoredValues[0] = 10.0;
        R->storedValues[0] = 12.0;
        R->timeStamps[kStampPreviousStored] = c.previousStamp;
        R->timeStamps[kStampStored] = c.latestStamp;
        R->timeStamps[kStampPreviousOther] = c.otherPrevious;
        R->timeStamps[kStampOther] = c.otherLatest;
        R->modelTime = c.time;
        GasSystem system = kSimulation;
        system.extrapolation = c.setting;
        EXPECT_TRUE(run(system, leftLimitGuess(&W[10], 0)));
        ASSERT_FALSE(s.xs.empty());
        EXPECT_DOUBLE_EQ(s.xs.front(), c.guess);
    }
}

TEST_F(GasNonlinearBlock, JacobianEvaluationStartsFromTheKeptIterate) {
    int32_t* flag = &R->modelData.workInts[kPlaces.savedFlag];
    ASSERT_TRUE(run(kPlain, constantGuess(&W[10], 0.0)));
    const double solution = W[10];
    ASSERT_NEAR(solution, 2.0, 1e-9);
    // Perturbation on: the first entry keeps x; the variable takes x, whatever it held.
    intInfo[3] = 1;
    s.target = 2.5;
    W[10] = 7.0;
    s.xs.clear();
    ASSERT_TRUE(run(kPlain, constantGuess(&W[10], 0.0)));
    EXPECT_EQ(*flag, 1);
    EXPECT_EQ(R->workArea[kPlaces.savedIterate], solution);
    EXPECT_EQ(s.xs.front(), solution);
    EXPECT_NEAR(W[10], 2.5, 1e-6);  // r(x) - r(kept) = 0 with r(kept) = 0
    // Still on: every entry starts from the kept iterate again.
    W[10] = 7.0;
    s.xs.clear();
    run(kPlain, constantGuess(&W[10], 0.0));
    EXPECT_EQ(s.xs.front(), solution);
    // Off: the kept iterate is dropped and the variable's own value is the guess.
    intInfo[3] = 0;
    W[10] = 2.25;
    s.xs.clear();
    run(kPlain, constantGuess(&W[10], 0.0));
    EXPECT_EQ(*flag, 0);
    EXPECT_EQ(s.xs.front(), 2.25);
}

TEST_F(GasNonlinearBlock, ANewInitialisationClearsTheSystemsStorage) {
    double* workspace = &R->workArea[kPlaces.workspace];
    for (int i = 0; i < gasWorkspaceLength(1); ++i) workspace[i] = 99.0;
    R->workArea[kPlaces.iterate] = 99.0;
    R->modelData.workInts[kPlaces.savedFlag] = 1;
    R->workArea[kPlaces.savedIterate] = 5.0;
    W[10] = 0.5;
    ASSERT_TRUE(run(kPlain, constantGuess(&W[10], 1.0)));
    EXPECT_EQ(s.xs.front(), 1.0);
    for (int i = 0; i < gasWorkspaceLength(1); ++i) EXPECT_NE(workspace[i], 99.0);
    EXPECT_EQ(R->modelData.workInts[kPlaces.savedFlag], 0);
}

TEST_F(GasNonlinearBlock, SystemNumberBeyondTheCapacityFailsTheEvaluation) {
    GasSystem system = kPlain;
    system.k = model_config::kNonlinearSystems + 1;
    EXPECT_FALSE(run(system, constantGuess(&W[10], 0.0)));
    EXPECT_EQ(QiErr, 1);
    EXPECT_EQ(count("Internal error: The capacity for solving nonlinear systems of equations, QNLmax, needs to be "
                    "increased"),
              1);
}

TEST_F(GasNonlinearBlock, DescriptionOutsideTheWorkAreasIsAModelError) {
    GasSystem system = kPlain;
    system.places.residual = model_config::kWorkReals;
    EXPECT_TRUE(raises([&] { run(system, constantGuess(&W[10], 0.0)); }));
    system = kPlain;
    system.places.lastCall = model_config::kWorkInts;
    EXPECT_TRUE(raises([&] { run(system, constantGuess(&W[10], 0.0)); }));
    EXPECT_TRUE(s.xs.empty());
}
}  // namespace
