// The nonlinear-system block of the infinite-bus models on small synthetic systems: the plain
// solve, the own continuation after a failed plain solve, the hand-over to the driver's global
// homotopy, model errors trapped during residual evaluations and the kept iterate of the
// directional derivatives.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "host_logging.h"
#include "messages.h"
#include "nonlinear_block.h"
#include "nonlinear_solver.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
constexpr char kHomotopyLine[] = "Trying to solve non-linear system using global homotopy-method.";
constexpr char kFirstFailedLine[] = "First evaluation failed for non-linear solver.\n";
constexpr char kAttemptLine[] = "Non-linear solver will attempt to handle this problem.\n";

// One scalar system f(x) = 0 with x starting at 0.0 (a start expression) and the storage of the
// block in plain vectors.
struct ScalarSystem {
    // f(x) = x - 1 + jump * sign(x - 1): no root when jump > 0, and |f| >= jump everywhere.
    double jump = 0.0;
    int failAtEvaluation = -1;  // raise a model error at this evaluation (from 0)
    int evaluations = 0;
    double x = 0.0;
    std::vector<double> before;  // the variable before each application of start values
    std::vector<int> zeroStarts;

    std::vector<double> storage = std::vector<double>(64, 0.0);
    std::vector<int32_t> iwork = std::vector<int32_t>(21, 0);
    int32_t keptXFlag = 0;
    int32_t countCopy = 0;
    double* variables[1] = {&x};
    static constexpr const char* kNames[1] = {"x"};
    static constexpr double kNominal[1] = {1.0};

    NonlinearSystem describe() {
        NonlinearSystem s{};
        s.n = 1;
        s.k = 1;
        s.mode = 2;
        s.startStatus = -10;
        s.tag = "Tag: test.nonlinear[1]";
        s.names = kNames;
        s.nominal = kNominal;
        s.ownContinuation = 1;
        s.failureToMixedWord = 0;
        s.storage = NonlinearStorage{&storage[0], &storage[1], &storage[2], &storage[3],
                                     static_cast<int>(nonlinearWorkLength(1)), &storage[40], &storage[41],
                                     iwork.data(), &keptXFlag, &countCopy};
        s.variables = variables;
        s.context = this;
        s.applyStartValues = [](void* context, int zeroStart, int startCondition) {
            auto* self = static_cast<ScalarSystem*>(context);
            self->before.push_back(self->x);
            self->zeroStarts.push_back(zeroStart);
            if (startCondition != 0) self->x = 0.0;
        };
        s.evaluateResidual = [](void* context, double* residual, int) {
            auto* self = static_cast<ScalarSystem*>(context);
            if (self->evaluations++ == self->failAtEvaluation) DivisionError("a", 1.0, "b", 0.0);
            const double d = self->x - 1.0;
            residual[0] = d + (d >= 0.0 ? self->jump : -self->jump);
            return 0;
        };
        return s;
    }
};

class NonlinearBlock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        R = unit.instance->instanceData;
        R->nonlinearTolerance = 1e-4;
        R->eventEpsilon = 1e-10;
        R->initializationCount = 1;
        R->initialCall = 1;
        R->errorCode = 0;
        for (int& word : intInfo) word = 0;
        unit.host.clear();
    }
    void TearDown() override {
        BindInstance(nullptr);
        setEvaluatingInstance(nullptr);
    }
    int run(ScalarSystem& system) {
        const NonlinearSystem s = system.describe();
        const NonlinearCall call{R, intInfo, &QiErr, 0, 0, &mixedFailure, &advice};
        return runNonlinearBlockWithCapacity(&s, &call, 1);
    }
    int count(const std::string& line) const {
        int n = 0;
        for (const std::string& m : unit.host.messages()) n += m == line ? 1 : 0;
        return n;
    }

    UnitInstance unit;
    InstanceData* R = nullptr;
    int intInfo[13] = {};
    int QiErr = 0;
    int32_t mixedFailure = 0;
    int32_t advice = 0;
};

TEST_F(NonlinearBlock, PlainSolveConvergesWithoutContinuation) {
    ScalarSystem system;
    EXPECT_EQ(run(system), kNonlinearBlockDone);
    EXPECT_EQ(QiErr, 0);
    EXPECT_NEAR(system.x, 1.0, 1e-12);
    EXPECT_EQ(system.before.size(), 1u);  // one attempt
    EXPECT_EQ(system.zeroStarts, std::vector<int>{1});
    EXPECT_EQ(system.countCopy, 1);
    EXPECT_EQ(count(kHomotopyLine), 0);
    EXPECT_EQ(GetThreadContext()->trapArmed, 0);
}

// Without a root the plain solve (strict tolerance) fails; the continuation solves
// f(x) = s f(0) for s = 1, 0.9, ..., 0.1, 0 and ends within the normal tolerance.
TEST_F(NonlinearBlock, FailedPlainSolveRunsTheOwnContinuation) {
    ScalarSystem system;
    system.jump = 1e-6;
    EXPECT_EQ(run(system), kNonlinearBlockDone);
    EXPECT_EQ(QiErr, 0);
    EXPECT_EQ(R->errorCode, 0);
    EXPECT_EQ(R->homotopyActive, 0);
    EXPECT_EQ(count(kHomotopyLine), 1);
    ASSERT_EQ(system.before.size(), 12u);  // the plain attempt and 11 continuation steps
    // Each step starts where the one before ended: x = (1 + jump) (1 - s) on the way.
    double s = 0.9;
    for (size_t attempt = 3; attempt < system.before.size(); ++attempt) {
        EXPECT_NEAR(system.before[attempt], (1.0 + 1e-6) * (1.0 - s), 1e-9) << "attempt " << attempt;
        s -= 0.1;
    }
    EXPECT_EQ(system.before[2], 0.0);  // s = 1 keeps the start point
    for (size_t attempt = 1; attempt < system.zeroStarts.size(); ++attempt) EXPECT_EQ(system.zeroStarts[attempt], 0);
    EXPECT_NEAR(system.x, 1.0, 1e-5);
}

TEST_F(NonlinearBlock, FailedPlainSolveAsksForTheGlobalHomotopyWhenTheEquationsUseIt) {
    ScalarSystem system;
    system.jump = 1e-6;
    R->homotopyUsed = 1;
    EXPECT_EQ(run(system), kNonlinearBlockLeaveChunk);
    EXPECT_EQ(R->errorCode, kErrorCodeStartGlobalHomotopy);
    EXPECT_EQ(R->homotopyActive, 1);
    EXPECT_EQ(QiErr, 0);
    EXPECT_EQ(count(kHomotopyLine), 1);
    EXPECT_EQ(system.before.size(), 1u);
}

TEST_F(NonlinearBlock, QuietOptionSilencesTheContinuationLine) {
    ScalarSystem system;
    system.jump = 1e-6;
    intInfo[1] = kNonlinearQuiet;
    EXPECT_EQ(run(system), kNonlinearBlockDone);
    EXPECT_EQ(count(kHomotopyLine), 0);
}

// A model error in the first evaluation is passed to the solver as status -1, one in a later
// requested evaluation as status + 100; the solve goes on and the thread's trap is intact.
TEST_F(NonlinearBlock, TrappedModelErrorsAreFailedEvaluations) {
    const struct {
        int failAt;
        const char* line;
    } cases[] = {{0, kFirstFailedLine}, {2, kAttemptLine}};
    for (const auto& c : cases) {
        unit.host.clear();
        ScalarSystem system;
        system.failAtEvaluation = c.failAt;
        R->initializationCount += 1;
        EXPECT_EQ(run(system), kNonlinearBlockDone) << c.failAt;
        EXPECT_EQ(QiErr, 0);
        EXPECT_EQ(R->errorCode, 0);
        EXPECT_NEAR(system.x, 1.0, 1e-10);
        EXPECT_EQ(count(c.line), 1) << c.failAt;
        EXPECT_EQ(GetThreadContext()->functionStack, nullptr);
        EXPECT_TRUE(raises([] { DivisionError("a", 1.0, "b", 0.0); }));
    }
}

// While directional derivatives are evaluated the solve starts from the kept iterate and the
// residual is offset by the one kept with it.
TEST_F(NonlinearBlock, DirectionalDerivativesStartFromTheKeptIterate) {
    ScalarSystem system;
    ASSERT_EQ(run(system), kNonlinearBlockDone);
    intInfo[3] = 1;
    system.x = 5.0;  // the variable holds a perturbed value; the kept iterate wins
    ASSERT_EQ(run(system), kNonlinearBlockDone);
    EXPECT_EQ(system.keptXFlag, 1);
    EXPECT_NEAR(system.x, 1.0, 1e-8);
    intInfo[3] = 0;
    ASSERT_EQ(run(system), kNonlinearBlockDone);
    EXPECT_EQ(system.keptXFlag, 0);
}
}  // namespace
