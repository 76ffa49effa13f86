// The evaluation driver and evaluateModel: the error trap, the restart iteration and its
// limit, the homotopy continuation of a failing initialisation, left limits, phase handling.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "evaluate_model.h"
#include "evaluation_driver.h"
#include "fmi_bodies.h"
#include "host_logging.h"
#include "messages.h"
#include "model_instance.h"
#include "runtime_trap.h"
#include "template.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
// Exercises the evaluation driver kvblock_inst and its wrapper evaluateModel on a test model whose
// behaviour is selected through p[3]: a runtime error, a relation that never settles, and a
// homotopy that fails at a chosen lambda. Most tests build a UnitInstance, bring it to
// continuous-time mode with toContinuousTimeMode, write parameters or record fields directly,
// evaluate, and then check return codes, the phase restored afterwards, counters kept by the model
// and the host log lines captured in unit.host. runDriver calls the driver directly, with the
// evaluating instance set only around the call, so a test can compare the driver's raw code with
// what evaluateModel reports. kModeReference is the reference setParameter would build for index
// 3, and the string constants are exact log lines that are counted or compared.
constexpr fmi2ValueReference kModeReference = 0x01000003;
constexpr char kFinalIteration[] = "On the final iteration for restart conditions we get:";
constexpr char kIterating[] = "Iterating to find consistent restart conditions.";
constexpr char kRestartFailed[] = "ERROR: Finding consistent restart conditions failed at time: ";
constexpr char kHomotopyStart[] = "Trying to solve non-linear system using global homotopy-method.";
constexpr char kHomotopyReduce[] = "Error: reducing step size for homotopy.";

// Drives an instance of test model A into continuous-time mode at time 0.
void toContinuousTimeMode(ModelInstance* m) {
    // Each step is an ASSERT, so a failure returns from this helper only; the calling test keeps
    // running on an instance in an unknown state.
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
    fmi2EventInfo info{};
    // The test model must need no further event iteration at time 0; otherwise the switch to
    // continuous-time mode below would be made from an unsettled event mode.
    ASSERT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
    ASSERT_EQ(info.newDiscreteStatesNeeded, fmi2False);
    ASSERT_EQ(fmiEnterContinuousTimeMode(m), fmi2OK);
    ASSERT_EQ(m->instanceState, kStateContinuousTimeMode);
}

void setParameter(ModelInstance* m, unsigned k, double value) {
    // Parameter k is addressed at 0x01000000 + k; for example k = 1 gives 0x01000001.
    const fmi2ValueReference vr = 0x01000000u + k;
    ASSERT_EQ(fmiSetReal(m, &vr, 1, &value), fmi2OK);
}

model_config::ModelData& modelData(ModelInstance* m) { return m->instanceData->modelData; }

// levelDone is passed in and out: the driver writes into it the demand it completed, as the
// event-iteration test checks.
int runDriver(ModelInstance* m, int demand, int* levelDone) {
    int QiErr = 0;
    // The evaluating instance is set only for the call, so runtime services reach this instance
    // during the evaluation and no instance after it.
    setEvaluatingInstance(m);
    kvblock_inst(&demand, levelDone, &m->time, m->x, nullptr, m->u, m->p, nullptr, nullptr, m->xd, m->y, m->w, m->z,
                 m->modelRealInfo, m->modelIntInfo, m->strings, m->instanceData, &QiErr, 0);
    // This line is reached even when QiErr is nonzero, because the driver traps the model's error
    // and returns normally.
    setEvaluatingInstance(nullptr);
    return QiErr;
}

// Only exact matches count, so a line that continues with extra text, such as a time value, is not
// counted.
size_t countOf(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

// ---------------------------------------------------------------- error trap

TEST(EvaluationDriver, TrappedRuntimeErrorGivesOneAndLeavesThePhaseAndTheOuterTrap) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    toContinuousTimeMode(m);
    // This mode makes the model fail with a division by zero, which the log check below looks for.
    m->p[3] = model_config::kModeRuntimeError;
    // The record stays bound for the whole loop and is unbound after it, so the binding does not
    // outlive the unit.
    BindInstance(m->instanceData);
    // A failed evaluation must leave each of these phases unchanged.
    for (int phase : {0, 3, 5}) {
        unit.host.clear();
        setModelPhase(m->instanceData, phase);
        int levelDone = 0;
        int QiErr = -1;
        int32_t armedAfter = -1;
        // An outer trap (as a nonlinear-system block holds one) must survive the inner evaluation:
        // the error raised after it returns unwinds to the outer trap, not to a dead frame.
        bool outerReached = raises([&] {
            QiErr = runDriver(m, kDemandDerivatives, &levelDone);
            // This is read after the driver has returned: a value of 1 shows that the enclosing
            // trap is still the armed one.
            armedAfter = GetThreadContext()->trapArmed;
            // Raising here proves that control unwinds to the enclosing trap rather than to the
            // driver's finished frame.
            RaiseError("raised after the evaluation");
        });
        EXPECT_EQ(QiErr, 1) << phase;
        EXPECT_EQ(getModelPhase(m->instanceData), phase);
        EXPECT_EQ(armedAfter, 1) << phase;
        EXPECT_TRUE(outerReached) << phase;
        bool reported = false;
        for (const LoggedLine& line : unit.host.lines())
            if (line.status == fmi2Error && line.message.find("division by zero") != std::string::npos) reported = true;
        EXPECT_TRUE(reported) << phase;
    }
    BindInstance(nullptr);
    // The last case left phase 5 set; it is put back to 0.
    setModelPhase(m->instanceData, 0);
}

TEST(EvaluationDriver, EvaluateModelNamesTheFailingCallAndResetsThePhase) {
    // In both states the wrapper logs a failure under the given call name; a null name still
    // returns 1 but writes no "kvblock_ failed" line.
    const struct {
        int state;
        const char* name;
        bool logged;
    } cases[] = {
        {kStateContinuousTimeMode, "fmi2GetDerivatives", true},
        {kStateInitializationMode, "fmi2GetDerivatives", true},
        {kStateContinuousTimeMode, nullptr, false},
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        toContinuousTimeMode(m);
        m->p[3] = model_config::kModeRuntimeError;
        // The state is overwritten after reaching continuous-time mode, so the same record is
        // evaluated as if in each listed state.
        m->instanceState = c.state;
        // The completed demand is reset to 0 so that the derivative demand is evaluated again.
        m->levelDone = 0;
        unit.host.clear();
        EXPECT_EQ(evaluateModel(m, kDemandDerivatives, c.name, nullptr), 1);
        EXPECT_EQ(m->lastQiErr, 1);
        EXPECT_EQ(getModelPhase(m->instanceData), 0);
        auto lines = unit.host.lines();
        ASSERT_FALSE(lines.empty());
        if (c.logged) {
            // The last line is the wrapper's report, which carries the call name and the driver's
            // code; it is logged under the instance name "unit".
            EXPECT_EQ(lines.back().message, "fmi2GetDerivatives: kvblock_ failed, QiErr = 1");
            EXPECT_EQ(lines.back().status, fmi2Error);
            EXPECT_EQ(lines.back().instanceName, "unit");
        } else {
            for (const LoggedLine& line : lines) EXPECT_EQ(line.message.find("kvblock_ failed"), std::string::npos);
        }
    }
}

TEST(EvaluationDriver, AnEvaluationLeavesTheThreadBindingAsItFoundIt) {
    // Only the address is kept; it is compared after the unit is destroyed and never dereferenced.
    InstanceData* freedRecord = nullptr;
    {
        UnitInstance unit;
        // Starting unbound checks that evaluateModel restores a null binding rather than leaving
        // its own record bound after a failure.
        BindInstance(nullptr);
        toContinuousTimeMode(unit.instance);
        EXPECT_EQ(GetThreadContext()->boundInstance, nullptr);
        unit.instance->p[3] = model_config::kModeRuntimeError;
        unit.instance->levelDone = 0;
        EXPECT_EQ(evaluateModel(unit.instance, kDemandDerivatives, nullptr, nullptr), 1);
        EXPECT_EQ(GetThreadContext()->boundInstance, nullptr);
        freedRecord = unit.instance->instanceData;
    }
    // Runtime services used outside an evaluation must not reach a freed record.
    EXPECT_NE(GetThreadContext()->boundInstance, freedRecord);
    // Once no instance is bound, error-code access falls back to the default record.
    EXPECT_EQ(ErrorCodeRef(), &defaultInstanceRecord()->errorCode);
}

// ---------------------------------------------------------------- restart iteration

TEST(EvaluationDriver, TogglingRelationStopsAfterTheLastRestartPass) {
    // The time 2.5 appears as " 2.5" after the message's own trailing space.
    const std::string failedLine = std::string(kRestartFailed) + " 2.5";
    // With options 0, the driver logs the final-iteration and iterating lines once, then turns
    // option 0x2 on, as optionsAfter shows.
    std::vector<std::string> logged0 = {
        "", kFinalIteration, kIterating, "", failedLine, "", "probe: kvblock_ failed, QiErr = 1"};
    // Option 0x400 silences the iteration lines; only the failure line, blank lines and the
    // wrapper's report remain.
    std::vector<std::string> quiet = {"", failedLine, "", "probe: kvblock_ failed, QiErr = 1"};
    // With 0x2 already set, each of the 25 repeated passes logs kIterating before the failure
    // lines.
    std::vector<std::string> eventLog(25, kIterating);
    eventLog.insert(eventLog.end(), {"", failedLine, "", "probe: kvblock_ failed, QiErr = 1"});
    const struct {
        int options;
        std::vector<std::string> lines;
        int optionsAfter;
    } cases[] = {
        {0, logged0, 0x2},
        {0x400, quiet, 0x400},
        {0x2, eventLog, 0x2},
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        toContinuousTimeMode(m);
        ASSERT_EQ(fmiSetTime(m, 2.5), fmi2OK);
        m->p[3] = model_config::kModeToggling;
        // intInfo[1] is the option word the driver reads and may rewrite.
        m->intInfo[1] = c.options;
        const int before = modelData(m).equationCalls;
        unit.host.clear();
        EXPECT_EQ(evaluateModel(m, kDemandEventIteration, "probe", nullptr), 1) << c.options;
        // Every case makes 26 equation calls: the toggling relation never settles, so logging
        // options change the output but not the iteration limit.
        EXPECT_EQ(modelData(m).equationCalls - before, 26) << c.options;
        EXPECT_EQ(unit.host.messages(), c.lines) << c.options;
        for (const LoggedLine& line : unit.host.lines()) {
            // Only the wrapper's "probe:" report is an error; the driver's own iteration messages
            // go out with status fmi2OK.
            EXPECT_EQ(line.status, line.message.rfind("probe:", 0) == 0 ? fmi2Error : fmi2OK) << line.message;
        }
        EXPECT_EQ(m->intInfo[1], c.optionsAfter) << c.options;
        // The record keeps error code 1 after the restart iteration fails.
        EXPECT_EQ(m->instanceData->errorCode, 1);
    }
}

TEST(EvaluationDriver, FirstInitialisationCallMakesOnePassAndTheExitCallConverges) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    // levelDone -1 with phase 2 is the first initialisation call, which makes exactly one equation
    // pass and reports converged = 0.
    m->levelDone = -1;
    setModelPhase(m->instanceData, 2);
    int converged = -1;
    EXPECT_EQ(evaluateModel(m, kDemandInitialization, nullptr, &converged), 0);
    EXPECT_EQ(modelData(m).equationCalls, 1);
    EXPECT_EQ(converged, 0);
    // The phase is reset to 0 even though that call did not converge.
    EXPECT_EQ(getModelPhase(m->instanceData), 0);

    // Initialization mode with phase 4 is the exit call: it makes two more passes, so the count
    // goes from 1 to 3, and it reports convergence.
    m->instanceState = kStateInitializationMode;
    setModelPhase(m->instanceData, 4);
    EXPECT_EQ(evaluateModel(m, kDemandInitialization, nullptr, &converged), 0);
    EXPECT_EQ(modelData(m).equationCalls, 3);
    EXPECT_EQ(converged, 1);
}

TEST(EvaluationDriver, ConvergedEventIterationCodesAreSuccessForTheFmiLayer) {
    const struct {
        int phase;
        int crossingFlag;
        int driverCode;
    } cases[] = {{0, 0, kQiErrConverged}, {0, 1, kQiErrConverged}, {3, 1, kQiErrConvergedWithCrossing}};
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        toContinuousTimeMode(m);
        setModelPhase(m->instanceData, c.phase);
        m->instanceData->crossingEventFlag = c.crossingFlag;
        int levelDone = 0;
        EXPECT_EQ(runDriver(m, kDemandEventIteration, &levelDone), c.driverCode) << c.phase << c.crossingFlag;
        EXPECT_EQ(levelDone, kDemandEventIteration);

        // Phase and flag are written again so that the wrapper call starts from the same inputs as
        // the driver run above.
        setModelPhase(m->instanceData, c.phase);
        m->instanceData->crossingEventFlag = c.crossingFlag;
        EXPECT_EQ(evaluateModel(m, kDemandEventIteration, "probe", nullptr), 0);
        EXPECT_EQ(m->lastQiErr, 0);
    }
}

TEST(EvaluationDriver, ParameterChangeMakesTheNextCallAnIterationCall) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    toContinuousTimeMode(m);
    m->levelDone = 0;
    ASSERT_EQ(evaluateModel(m, kDemandDerivatives, nullptr, nullptr), 0);
    // An ordinary derivative call leaves intInfo[9] at 0.
    EXPECT_EQ(m->intInfo[9], 0);
    // Changing parameter 1 makes the next evaluation an iteration call (intInfo[9] = 1) without
    // any reset of levelDone, and that call computes w[2] from the new value 7.0.
    setParameter(m, 1, 7.0);
    ASSERT_EQ(evaluateModel(m, kDemandDerivatives, nullptr, nullptr), 0);
    EXPECT_EQ(m->intInfo[9], 1);
    EXPECT_EQ(m->w[2], 7.0);  // the iteration call runs every section
    // With no further parameter change, the next call is ordinary again.
    m->levelDone = 0;
    ASSERT_EQ(evaluateModel(m, kDemandDerivatives, nullptr, nullptr), 0);
    EXPECT_EQ(m->intInfo[9], 0);
}

// ---------------------------------------------------------------- phases

TEST(EvaluateModel, PhaseAndDemandFollowTheInstanceState) {
    // Initialization mode runs phase 5 with derivatives; the event states use the event-iteration
    // demand, with phase 2 on a first event and 5 otherwise; continuous-time and terminated run
    // phase 0.
    const struct {
        int state;
        int firstEvent;
        int phaseSeen;
        int demandSeen;
    } cases[] = {
        {kStateInitializationMode, 0, 5, kDemandDerivatives},
        {kStateEventMode, 1, 2, kDemandEventIteration},
        {kStateEventMode, 0, 5, kDemandEventIteration},
        {kStateEventModeNeedsMore, 0, 5, kDemandEventIteration},
        {kStateEventIterationConverged, 1, 2, kDemandEventIteration},
        {kStateEventIterationConverged, 0, 5, kDemandEventIteration},
        {kStateContinuousTimeMode, 1, 0, kDemandDerivatives},
        {kStateTerminated, 0, 0, kDemandDerivatives},
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        toContinuousTimeMode(m);
        m->instanceState = c.state;
        m->firstEvent = c.firstEvent;
        m->levelDone = 0;
        // Set so that the test can show that any evaluation clears it.
        m->inputsChanged = 1;
        EXPECT_EQ(evaluateModel(m, kDemandDerivatives, nullptr, nullptr), 0) << c.state;
        EXPECT_EQ(modelData(m).lastPhase, c.phaseSeen) << c.state << "/" << c.firstEvent;
        EXPECT_EQ(modelData(m).lastDemand, c.demandSeen) << c.state << "/" << c.firstEvent;
        // The event states are recognised by their numeric order from kStateEventMode to
        // kStateEventIterationConverged; only in those states does the evaluation clear
        // firstEvent.
        const bool eventState = c.state >= kStateEventMode && c.state <= kStateEventIterationConverged;
        EXPECT_EQ(m->firstEvent, eventState ? 0 : c.firstEvent) << c.state;
        EXPECT_EQ(getModelPhase(m->instanceData), 0);
        EXPECT_EQ(m->inputsChanged, 0);
    }
}

// ---------------------------------------------------------------- left limits

TEST(EvaluationDriver, LeftLimitsAreCommittedOnlyByAConvergedDemandFiveCall) {
    // storeLeftLimits of test model A stores the equation-call count: a committed left limit
    // is the count of the last evaluation before the iteration call.
    const struct {
        // Only a converged event-iteration demand in normal mode keeps the earlier left limit;
        // other demands, and the toggling mode that fails, overwrite it with the latest count.
        int demand;
        int mode;
        bool committed;
    } cases[] = {
        {kDemandEventIteration, model_config::kModeNormal, true},
        {kDemandTerminal, model_config::kModeNormal, false},
        {kDemandEventFirstPass, model_config::kModeNormal, false},
        {kDemandIndicators, model_config::kModeNormal, false},
        {kDemandEventIteration, model_config::kModeToggling, false},
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        InstanceData* R = m->instanceData;
        toContinuousTimeMode(m);
        ASSERT_EQ(fmiSetTime(m, 1.0), fmi2OK);
        ASSERT_EQ(evaluateModel(m, kDemandDerivatives, nullptr, nullptr), 0);
        // This is the count that storeLeftLimits saved during the evaluation at time 1.
        const double leftLimit = modelData(m).equationCalls;
        ASSERT_EQ(R->storedValues[0], leftLimit);
        m->p[3] = c.mode;
        ASSERT_EQ(fmiSetTime(m, 2.0), fmi2OK);
        // The result is not checked, since the toggling case is expected to fail.
        evaluateModel(m, c.demand, nullptr, nullptr);
        const double latest = modelData(m).equationCalls;
        ASSERT_GT(latest, leftLimit);
        // For example, if the count was 3 after time 1, a committed case still holds 3, while the
        // others hold the larger latest count.
        EXPECT_EQ(R->storedValues[0], c.committed ? leftLimit : latest) << c.demand << "/" << c.mode;
        if (c.committed) {
            // A committed limit is stamped with the new time 2.0.
            EXPECT_EQ(R->timeStamps[kStampStored], 2.0);
        }
        // After the other demands in normal mode, the stored values must no longer be marked
        // valid.
        if (c.demand != kDemandEventFirstPass && c.demand != kDemandIndicators && c.mode == model_config::kModeNormal) {
            EXPECT_EQ(R->storedValid, 0) << c.demand;
        }
    }
}

// ---------------------------------------------------------------- homotopy

TEST(Homotopy, FailingInitialisationIsContinuedWithAStepReduction) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    // Index 3 selects homotopy mode and index 4 gives 0.3, the lambda at which the model fails.
    const fmi2ValueReference vr[] = {kModeReference, 0x01000004};
    const double values[] = {model_config::kModeHomotopy, 0.3};
    ASSERT_EQ(fmiSetReal(m, vr, 2, values), fmi2OK);
    unit.host.clear();
    // The initial homotopy runs inside enterInitializationMode.
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);

    const auto& data = modelData(m);
    // The whole sequence must fit below kLambdaHistory, and it needs at least the five start
    // values plus later steps.
    ASSERT_GE(data.lambdaCount, 7);
    ASSERT_LT(data.lambdaCount, model_config::kLambdaHistory);
    // Steps of 0.1 reach the failure at 0.3; the step then halves, and lambda restarts from 0.25.
    const double start[] = {0.0, 0.1, 0.2, 0.3, 0.25};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(data.lambdas[k], start[k], 1e-12) << k;
    // After the reduction the step is 0.05 until lambda is well past the failure, then doubles.
    for (int k = 5; k < data.lambdaCount; ++k) {
        const double previous = data.lambdas[k - 1];
        const double step = data.lambdas[k] - previous;
        // The final step is cut so that it lands exactly on 1.0, so its size is not checked.
        if (data.lambdas[k] == 1.0) continue;
        // Below 0.5 the step must still be 0.05 and above 0.5 it must be 0.1; at 0.5 itself either
        // is accepted. For example, 0.45 to 0.5 is 0.05 and 0.6 to 0.7 is 0.1.
        const double expected = previous < 0.5 - 1e-9 ? 0.05 : previous > 0.5 + 1e-9 ? 0.1 : step;
        EXPECT_NEAR(step, expected, 1e-12) << k;
    }
    EXPECT_EQ(data.lambdas[data.lambdaCount - 1], 1.0);
    // The continuation is inactive again once lambda has reached 1.
    EXPECT_EQ(m->instanceData->homotopyActive, 0);

    auto messages = unit.host.messages();
    EXPECT_EQ(countOf(messages, kHomotopyStart), 1u);
    EXPECT_EQ(countOf(messages, kHomotopyReduce), 1u);
    auto start1 = std::find(messages.begin(), messages.end(), kHomotopyStart);
    auto reduce = std::find(messages.begin(), messages.end(), kHomotopyReduce);
    EXPECT_LT(start1, reduce);
    // Reducing the step is not an error; every line is logged as fmi2OK.
    for (const LoggedLine& line : unit.host.lines()) EXPECT_EQ(line.status, fmi2OK) << line.message;

    // The exit from initialisation does not run the initial homotopy again.
    const int count = data.lambdaCount;
    EXPECT_EQ(exitInitializationModeDispatch(m), fmi2OK);
    EXPECT_EQ(data.lambdaCount, count);
}

TEST(Homotopy, GivingUpReportsWhyAndFailsTheInitialisation) {
    const struct {
        double failAt;
        double always;
        const char* message;
    } cases[] = {
        {0.0, 0.0, "Error: could not solve simplified initialization for homotopy method."},
        {1e-6, 1.0,
         "Error: adaptive homotopy method could not start using actual - check that actual and simplified arguments "
         "are similar."},
        {0.3, 1.0,
         "Error: adaptive homotopy method got stuck after starting. Can set scripting flag "
         "Advanced.DebugHomotopy=true; simulate again, and open continuation.csv to investigate"},
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        const fmi2ValueReference vr[] = {kModeReference, 0x01000004, 0x01000005};
        const double values[] = {model_config::kModeHomotopy, c.failAt, c.always};
        ASSERT_EQ(fmiSetReal(m, vr, 3, values), fmi2OK);
        unit.host.clear();
        // Each case returns fmi2Error, logs the wrapper's line with QiErr 2 and leaves the
        // instance terminated.
        EXPECT_EQ(enterInitializationModeDispatch(m), fmi2Error) << c.message;
        auto messages = unit.host.messages();
        EXPECT_EQ(countOf(messages, c.message), 1u) << c.message;
        EXPECT_TRUE(unit.host.logged("fmiInitialize: kvblock_ failed, QiErr = 2")) << c.message;
        EXPECT_EQ(m->instanceState, kStateTerminated);
        const auto& data = modelData(m);
        if (c.always != 0.0) {
            // The step halved on every failure until it was no larger than 1e-4.
            EXPECT_GT(countOf(messages, kHomotopyReduce), 8u);
            // Halving from 0.1, the tenth halving gives 0.1/1024 ≈ 9.8e-5, the first value no
            // larger than 1e-4, so the final step lies in (0.5e-4, 1e-4] after more than 8
            // reductions.
            EXPECT_LE(m->instanceData->homotopyStep, 1e-4);
            EXPECT_GT(m->instanceData->homotopyStep, 0.5e-4);
        } else {
            // Failing at lambda 0 ends before any step, so only the first lambda is recorded.
            EXPECT_EQ(data.lambdaCount, 1);
        }
    }
}

// A record that holds a continuation the driver never makes (a step that is not positive, or
// smaller than any it makes; lambda outside [0, 1]) fails the initialisation at once instead of
// adding the step to lambda without end. Continuations the driver can make still end at 1.
TEST(Homotopy, AContinuationThatCannotRiseTowardsOneFails) {
    // A step that is zero, negative, tiny or NaN, or a lambda that is NaN or hugely negative, must
    // fail; a positive step from a usable lambda, even one as small as 6e-5 or as large as 1e300,
    // must reach 1.
    const struct {
        int active;
        double lambda;
        double step;
        bool converges;
    } cases[] = {
        {0, 1.0, 0.0, false},  {0, 1.0, -0.1, false}, {0, 1.0, 1e-300, false}, {0, 1.0, NAN, false},
        {1, 0.5, 0.0, false},  {1, 0.5, -0.1, false}, {1, -1.6e265, 0.1, false}, {1, NAN, 0.1, false},
        {1, 0.5, 0.1, true},   {1, 0.0, 6e-5, true},  {0, 1.0, 1e300, true},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.active) + " " + std::to_string(c.lambda) + " " + std::to_string(c.step);
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        const fmi2ValueReference vr[] = {kModeReference, 0x01000004};
        // With failAt at -1 the converging rows reach 1 with fmi2OK, so failures in the other rows
        // come from the preset record values.
        const double values[] = {model_config::kModeHomotopy, -1.0};
        ASSERT_EQ(fmiSetReal(m, vr, 2, values), fmi2OK);
        InstanceData* R = m->instanceData;
        // The record is written after the parameters are set and before entering initialization
        // mode, which continues from these values.
        R->homotopyActive = c.active;
        R->homotopyLambda = c.lambda;
        R->homotopyStep = c.step;
        unit.host.clear();
        const fmi2Status status = enterInitializationModeDispatch(m);
        if (c.converges) {
            EXPECT_EQ(status, fmi2OK) << label;
            EXPECT_EQ(R->homotopyLambda, 1.0) << label;
            continue;
        }
        EXPECT_EQ(status, fmi2Error) << label;
        const auto messages = unit.host.messages();
        const auto stalled = std::count_if(messages.begin(), messages.end(), [](const std::string& line) {
            // Matched by prefix, because the line ends with the lambda value.
            return line.rfind("Error: homotopy continuation makes no progress at lambda = ", 0) == 0;
        });
        EXPECT_EQ(stalled, 1) << label;
        EXPECT_TRUE(unit.host.logged("fmiInitialize: kvblock_ failed, QiErr = 1")) << label;
        // Fewer than 10 equation calls shows that the failure came at once rather than after the
        // step had been added many times.
        EXPECT_LT(modelData(m).equationCalls, 10) << label;
        EXPECT_EQ(m->instanceState, kStateTerminated) << label;
    }
}
}  // namespace
