// The model-exchange state machine: the allowed-state table, size checks of the array calls,
// model-requested termination, evaluation failures and the terminal section.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "evaluation_driver.h"
#include "fmi_bodies.h"
#include "model_instance.h"
#include "state_machine.h"
#include "template.h"
#include "unit_instance.h"

namespace {
model_config::ModelData& modelData(ModelInstance* m) { return m->instanceData->modelData; }

// Brings a fresh instance of test model A into state, through the calls where the state can
// be reached that way (state 2 is never entered and is forced; 4 is forced from 3).
void driveTo(ModelInstance* m, int state) {
    // Each stage returns as soon as the target is reached, so the calls run in the order of the
    // transition table: enter initialization gives 1, exit gives 3, fmiNewDiscreteStates gives 5,
    // fmiEnterContinuousTimeMode gives 6 and terminate gives 7.
    if (state == kStateInstantiated) return;
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    if (state == kStateInitializationMode) return;
    ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
    // States 2 and 4 are written straight into instanceState after the exit, without calling
    // fmiNewDiscreteStates.
    if (state == 2 || state == kStateEventModeNeedsMore) {
        m->instanceState = state;
        return;
    }
    if (state == kStateEventMode) return;
    fmi2EventInfo info{};
    ASSERT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
    if (state == kStateEventIterationConverged) return;
    ASSERT_EQ(fmiEnterContinuousTimeMode(m), fmi2OK);
    if (state == kStateContinuousTimeMode) return;
    // Only a target of 7 gets this far, and the assertion checks that terminating from 6 lands
    // there.
    ASSERT_EQ(terminateDispatch(m), fmi2OK);
    ASSERT_EQ(m->instanceState, state);
}

// Everything a refused call must leave as it was.
std::vector<double> snapshot(ModelInstance* m) {
    // Everything is widened to double so that one vector comparison covers the flags, the phase,
    // the equation call count, the first states, derivatives and indicators, and a few solver info
    // fields.
    const InstanceData* R = m->instanceData;
    return {double(m->instanceState),
            m->time,
            double(m->levelDone),
            double(m->firstEvent),
            double(m->terminatedByModel),
            double(m->inputsChanged),
            double(m->newDiscreteStatesNeeded),
            double(m->linearizationStale),
            double(m->lastQiErr),
            double(R->modelPhase),
            double(R->modelData.equationCalls),
            m->x[0],
            m->x[1],
            m->xd[0],
            m->z[0],
            double(m->intInfo[1]),
            double(m->intInfo[8]),
            m->realInfo[2]};
}

// refusedIn has bit s set when the call must be refused in state s, and refusal returns the
// warning text expected for that state. A mask of 0 means the call is never refused, and its text
// is then never read.
struct CallCase {
    const char* name;
    std::function<fmi2Status(ModelInstance*)> call;
    unsigned refusedIn;  // bit per state
    std::function<std::string(int state)> refusal;
};

// States run from 0 to 7, so kAll, with its eight low bits set, stands for every state.
constexpr unsigned bit(int s) { return 1u << s; }
constexpr unsigned kAll = 0xFFu;

// Turns a literal into std::string, so every refusal lambda returns the same type as the ones that
// build their text with std::to_string.
std::string text(const char* t) { return t; }

// The buffers are static because the lambdas capture nothing and run long after this function
// returns. Eight doubles cover every two-element read. One value reference serves all the numeric
// getters and a separate one serves the string getter.
std::vector<CallCase> callCases() {
    static double buffer[8];
    static fmi2ValueReference vr[] = {0x14000000};
    static fmi2ValueReference stringVr[] = {0x08000000};
    return {
        {"EnterInitializationMode", [](ModelInstance* m) { return enterInitializationModeDispatch(m); }, kAll & ~bit(0),
         [](int s) { return "model cannot be initialized in current state(" + std::to_string(s) + ")"; }},
        {"ExitInitializationMode", [](ModelInstance* m) { return exitInitializationModeDispatch(m); }, kAll & ~bit(1),
         [](int) { return text("fmi2ExitInitializationMode: may only called in initialization mode"); }},
        {"SetTime", [](ModelInstance* m) { return fmiSetTime(m, 3.5); }, kAll & ~(bit(0) | bit(6)),
         [](int s) {
             // SetTime in state 5 gets its own text, and every other refused state gets the
             // generic one.
             return text(s == kStateEventIterationConverged
                             ? "fmi2SetTime: only allowed for discrete models when not in continuous time mode"
                             : "fmi2SetTime: not allowed in this state");
         }},
        {"EnterEventMode", [](ModelInstance* m) { return fmiEnterEventMode(m); }, kAll & ~bit(6),
         [](int) { return text("fmi2EnterEventMode: may only be called in continuous time mode"); }},
        {"NewDiscreteStates",
         [](ModelInstance* m) {
             fmi2EventInfo info{};
             return fmiNewDiscreteStates(m, &info);
         },
         bit(0) | bit(1) | bit(6) | bit(7),
         [](int) { return text("fmi2NewDiscreteStates: may only be called in event mode"); }},
        {"EnterContinuousTimeMode", [](ModelInstance* m) { return fmiEnterContinuousTimeMode(m); }, kAll & ~bit(5),
         [](int) { return text("fmi2EnterContinuousTimeMode: may only be called when exited event mode"); }},
        {"GetDerivatives", [](ModelInstance* m) { return fmiGetDerivatives(m, buffer, 2); }, bit(0),
         [](int) {
             return text(
                 "fmi2GetDerivatives: fmi2EnterInitializationMode must be called before calling "
                 "fmi2GetDerivatives");
         }},
        {"GetEventIndicators", [](ModelInstance* m) { return fmiGetEventIndicators(m, buffer, 2); }, bit(0) | bit(1),
         [](int) {
             return text(
                 "fmi2GetEventIndicators: fmi2ExitInitializationMode must be called before calling "
                 "fmi2GetEventIndicators");
         }},
        {"GetContinuousStates", [](ModelInstance* m) { return fmiGetContinuousStates(m, buffer, 2); }, bit(0),
         [](int) {
             return text(
                 "fmi2GetContinuousStates: fmiEnterInitializationMode must be called before calling "
                 "fmi2GetContinuousStates");
         }},
        {"GetReal", [](ModelInstance* m) { return fmiGetReal(m, vr, 1, buffer); }, bit(0),
         [](int) { return text("fmiGetReal: Not allowed before call of fmi2EnterInitializationMode"); }},
        {"GetInteger",
         [](ModelInstance* m) {
             fmi2Integer value = 0;
             return fmiGetInteger(m, vr, 1, &value);
         },
         bit(0), [](int) { return text("fmiGetInteger: Not allowed before call of fmi2EnterInitializationMode"); }},
        {"GetBoolean",
         [](ModelInstance* m) {
             fmi2Boolean value = 0;
             return fmiGetBoolean(m, vr, 1, &value);
         },
         bit(0), [](int) { return text("fmiGetBoolean: Not allowed before call of fmi2EnterInitializationMode"); }},
        {"GetString",
         [](ModelInstance* m) {
             fmi2String value = nullptr;
             return fmiGetString(m, stringVr, 1, &value);
         },
         bit(0), [](int) { return text("fmi2GetString: Not allowed before call of fmi2EnterInitializationMode"); }},
        {"Terminate", [](ModelInstance* m) { return terminateDispatch(m); }, bit(7),
         [](int) { return text("fmi2Terminate: already terminated, ignoring call"); }},
        {"SetContinuousStates",
         [](ModelInstance* m) {
             const double x[2] = {0.25, 0.5};
             return fmiSetContinuousStates(m, x, 2);
         },
         0, [](int) { return text(""); }},
        {"GetNominals", [](ModelInstance* m) { return fmiGetNominalsOfContinuousStates(m, buffer, 2); }, 0,
         [](int) { return text(""); }},
        {"CompletedIntegratorStep",
         [](ModelInstance* m) {
             fmi2Boolean enter = 0, stop = 0;
             return fmiCompletedIntegratorStep(m, fmi2True, &enter, &stop);
         },
         0, [](int) { return text(""); }},
    };
}

// ---------------------------------------------------------------- allowed-state table

TEST(ModelExchangeStates, EveryRefusalWarnsWithItsTextAndChangesNothing) {
    // Each call is tried in each of the eight states on a fresh instance, so no call sees what an
    // earlier one left behind.
    for (const CallCase& c : callCases()) {
        for (int state = 0; state <= 7; ++state) {
            UnitInstance unit;
            ModelInstance* m = unit.instance;
            driveTo(m, state);
            ASSERT_EQ(m->instanceState, state);
            const std::vector<double> before = snapshot(m);
            // Clearing the host first means only lines written by the call under test are counted.
            unit.host.clear();
            const fmi2Status status = c.call(m);
            std::vector<LoggedLine> problems;
            // Lines logged at fmi2OK are ignored, and only warnings and errors count as problems.
            for (const LoggedLine& line : unit.host.lines())
                if (line.status != fmi2OK) problems.push_back(line);
            // A refusal must warn with exactly one non-OK line, carrying the expected text and the
            // instance name "unit". That line must be the last one logged, and the snapshot must
            // be unchanged.
            if ((c.refusedIn & bit(state)) != 0) {
                EXPECT_EQ(status, fmi2Warning) << c.name << " in state " << state;
                ASSERT_EQ(problems.size(), 1u) << c.name << " in state " << state;
                EXPECT_EQ(problems[0].message, c.refusal(state)) << c.name << " in state " << state;
                EXPECT_EQ(problems[0].status, fmi2Warning);
                EXPECT_EQ(problems[0].instanceName, "unit");
                EXPECT_EQ(unit.host.lines().back().message, c.refusal(state)) << c.name;
                EXPECT_EQ(snapshot(m), before) << c.name << " in state " << state;
            } else {
                EXPECT_EQ(status, fmi2OK) << c.name << " in state " << state;
                // gtest streams the extra message only when the expectation fails, so problems[0]
                // is read only when the vector is not empty.
                EXPECT_TRUE(problems.empty()) << c.name << " in state " << state << ": " << problems[0].message;
            }
        }
    }
}

// Each row drives a fresh instance to from, makes one allowed call, and checks the state that
// follows. For example, SetTime leaves both state 0 and state 6 unchanged.
TEST(ModelExchangeStates, TransitionsOfTheAllowedCalls) {
    const struct {
        int from;
        const char* name;
        int to;
    } cases[] = {
        {0, "EnterInitializationMode", 1},
        {1, "ExitInitializationMode", 3},
        {2, "NewDiscreteStates", 5},
        {3, "NewDiscreteStates", 5},
        {4, "NewDiscreteStates", 5},
        {5, "NewDiscreteStates", 5},
        {5, "EnterContinuousTimeMode", 6},
        {6, "EnterEventMode", 3},
        {6, "SetTime", 6},
        {0, "SetTime", 0},
        {1, "Terminate", 7},
        {6, "Terminate", 7},
    };
    auto calls = callCases();
    for (const auto& t : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        driveTo(m, t.from);
        // The call is looked up by name, and since every name in callCases appears once, exactly
        // one call runs per row.
        for (const CallCase& c : calls) {
            if (std::string(c.name) == t.name) {
                EXPECT_EQ(c.call(m), fmi2OK) << t.name;
            }
        }
        EXPECT_EQ(m->instanceState, t.to) << t.name << " from " << t.from;
    }
}

// SetTime in state 5 is allowed only when nx is 0, and it then moves the instance to 6.
// fmiNewDiscreteStates in state 6 is allowed when nx is 0 or the type is co-simulation. Otherwise
// both calls warn and the state stays the same.
TEST(ModelExchangeStates, CallsThatDependOnStatesOrFmuType) {
    const struct {
        int state;
        size_t nx;
        fmi2Type type;
        bool setTime;  // otherwise fmi2NewDiscreteStates
        fmi2Status status;
        int stateAfter;
    } cases[] = {
        {kStateEventIterationConverged, 0, fmi2ModelExchange, true, fmi2OK, kStateContinuousTimeMode},
        {kStateEventIterationConverged, 2, fmi2ModelExchange, true, fmi2Warning, kStateEventIterationConverged},
        {kStateContinuousTimeMode, 0, fmi2ModelExchange, false, fmi2OK, kStateEventIterationConverged},
        {kStateContinuousTimeMode, 2, fmi2CoSimulation, false, fmi2OK, kStateEventIterationConverged},
        {kStateContinuousTimeMode, 2, fmi2ModelExchange, false, fmi2Warning, kStateContinuousTimeMode},
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        driveTo(m, c.state);
        // nx and fmuType are overridden for one call, then put back before the instance goes out
        // of scope.
        const size_t nx = m->nx;
        m->nx = c.nx;
        m->fmuType = c.type;
        fmi2EventInfo info{};
        EXPECT_EQ(c.setTime ? fmiSetTime(m, 0.5) : fmiNewDiscreteStates(m, &info), c.status) << c.state << "/" << c.nx;
        EXPECT_EQ(m->instanceState, c.stateAfter) << c.state << "/" << c.nx;
        if (c.setTime) {
            // A refused SetTime must leave the time at 0.0, the value the instance has after
            // driveTo.
            EXPECT_EQ(m->time, c.status == fmi2OK ? 0.5 : 0.0);
        }
        m->nx = nx;
        m->fmuType = fmi2ModelExchange;
    }
}

// ---------------------------------------------------------------- size checks

TEST(ModelExchangeArrays, WrongCountsWarnAndCopyTheSmallerCount) {
    // Every one of these reads expects 2 elements. Each is checked against the array it copies
    // from: xd, z, x or nominals.
    const struct {
        const char* name;
        const char* argument;
        size_t expected;
        std::function<fmi2Status(ModelInstance*, double*, size_t)> call;
        std::function<const double*(ModelInstance*)> source;
    } cases[] = {
        {"fmi2GetDerivatives", "nx", 2,
         [](ModelInstance* m, double* v, size_t n) { return fmiGetDerivatives(m, v, n); },
         [](ModelInstance* m) { return m->xd; }},
        {"fmi2GetEventIndicators", "ni", 2,
         [](ModelInstance* m, double* v, size_t n) { return fmiGetEventIndicators(m, v, n); },
         [](ModelInstance* m) { return m->z; }},
        {"fmi2GetContinuousStates", "nx", 2,
         [](ModelInstance* m, double* v, size_t n) { return fmiGetContinuousStates(m, v, n); },
         [](ModelInstance* m) { return m->x; }},
        {"fmi2GetNominalsOfContinuousStates", "nx", 2,
         [](ModelInstance* m, double* v, size_t n) { return fmiGetNominalsOfContinuousStates(m, v, n); },
         [](ModelInstance* m) { return m->nominals; }},
    };
    constexpr double kUntouched = -12345.0;
    for (const auto& c : cases) {
        // None of the counts equals 2, so every call must warn, and 0 and 1000 test both ends.
        for (size_t given : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
            UnitInstance unit;
            ModelInstance* m = unit.instance;
            driveTo(m, kStateContinuousTimeMode);
            // SetTime must succeed first, so the reads happen in continuous time mode at a fresh
            // time.
            ASSERT_EQ(fmiSetTime(m, 0.75), fmi2OK);
            // One slot beyond the given count is filled with the marker, so a write past the count
            // would show up.
            std::vector<double> values(given + 1, kUntouched);
            unit.host.clear();
            EXPECT_EQ(c.call(m, values.data(), given), fmi2Warning) << c.name << " " << given;
            const std::string expectedLine = std::string(c.name) + ": argument " + c.argument + " = " +
                                             std::to_string(given) + " is incorrect, should be 2";
            EXPECT_TRUE(unit.host.logged(expectedLine)) << expectedLine;
            const double* source = c.source(m);
            // The copy takes min(given, 2). With given 1, only values[0] is copied and values[1]
            // stays untouched. With given 3, values[0..1] are copied and values[2..3] stay
            // untouched. With given 0, nothing is copied.
            const size_t copied = given < c.expected ? given : c.expected;
            for (size_t k = 0; k < copied; ++k) EXPECT_EQ(values[k], source[k]) << c.name << " " << k;
            for (size_t k = copied; k <= given; ++k) EXPECT_EQ(values[k], kUntouched) << c.name << " " << k;
        }
    }
}

TEST(ModelExchangeArrays, SetContinuousStatesTakesTheSmallerCountAndInvalidatesResults) {
    // Only 2 is the correct count. Given 1 copies only x[0], and 5 must still copy only two values
    // and leave x[2] alone.
    for (size_t given : {size_t{1}, size_t{2}, size_t{5}}) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        driveTo(m, kStateContinuousTimeMode);
        const double x[5] = {4.0, 5.0, 6.0, 7.0, 8.0};
        const double sentinel = m->x[2];
        // The flags are preset to the opposite of what the call must leave: levelDone back to 0
        // and both change flags set to 1.
        m->levelDone = 3;
        m->inputsChanged = 0;
        m->linearizationStale = 0;
        unit.host.clear();
        EXPECT_EQ(fmiSetContinuousStates(m, x, given), given == 2 ? fmi2OK : fmi2Warning);
        if (given != 2) {
            EXPECT_EQ(unit.host.lines().front().message,
                      "fmi2SetContinuousStates: argument nx = " + std::to_string(given) + " is incorrect, should be 2");
        }
        EXPECT_EQ(m->x[0], 4.0);
        // With a count of 1, x[1] keeps its earlier value, which is 0.0.
        EXPECT_EQ(m->x[1], given >= 2 ? 5.0 : 0.0);
        EXPECT_EQ(m->x[2], sentinel);
        EXPECT_EQ(m->levelDone, 0);
        EXPECT_EQ(m->inputsChanged, 1);
        EXPECT_EQ(m->linearizationStale, 1);
        // The next derivative read sees the new states.
        double xd[2];
        EXPECT_EQ(fmiGetDerivatives(m, xd, 2), fmi2OK);
        // In every case xd[1] is expected to equal the new x[0], 4.0, which shows the derivatives
        // were recomputed.
        EXPECT_EQ(xd[1], 4.0);
    }
}

// ---------------------------------------------------------------- termination

TEST(ModelExchangeTermination, ModelRequestedTerminationInEventMode) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    // p[3] selects how test model A behaves. It is set before driveTo, so the terminating mode is
    // in effect through initialization.
    m->p[3] = model_config::kModeTerminate;
    driveTo(m, kStateEventMode);
    fmi2EventInfo info{};
    // The host presets these fields, and the call must overwrite them. No further iteration is
    // needed, termination is set, and the next event time becomes undefined with 1e37.
    info.newDiscreteStatesNeeded = fmi2True;
    info.nextEventTimeDefined = fmi2True;
    info.nextEventTime = 42.0;
    unit.host.clear();
    EXPECT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
    EXPECT_EQ(info.newDiscreteStatesNeeded, fmi2False);
    EXPECT_EQ(info.terminateSimulation, fmi2True);
    EXPECT_EQ(info.nominalsOfContinuousStatesChanged, fmi2False);
    EXPECT_EQ(info.nextEventTimeDefined, fmi2False);
    EXPECT_EQ(info.nextEventTime, 1e37);
    EXPECT_EQ(m->instanceState, kStateEventIterationConverged);
    EXPECT_EQ(m->terminatedByModel, 1);
    EXPECT_TRUE(unit.host.logged("fmi2NewDiscreteStates: simulation terminated by model"));
    // Termination requested by the model is reported only at fmi2OK level.
    for (const LoggedLine& line : unit.host.lines()) EXPECT_EQ(line.status, fmi2OK) << line.message;

    // The outputs start opposite to their expected values, so the check proves the call wrote both
    // of them.
    fmi2Boolean enterEventMode = fmi2True, terminate = fmi2False;
    EXPECT_EQ(fmiCompletedIntegratorStep(m, fmi2False, &enterEventMode, &terminate), fmi2OK);
    EXPECT_EQ(terminate, fmi2True);
    EXPECT_EQ(enterEventMode, fmi2False);

    // A refused call keeps the termination: the terminal section stays skipped.
    EXPECT_EQ(enterInitializationModeDispatch(m), fmi2Warning);
    EXPECT_EQ(m->terminatedByModel, 1);

    // Indicator reads no longer evaluate the model, even after the states change.
    const int calls = modelData(m).equationCalls;
    const double x[2] = {3.0, 3.0};
    ASSERT_EQ(fmiSetContinuousStates(m, x, 2), fmi2OK);
    double z[2];
    EXPECT_EQ(fmiGetEventIndicators(m, z, 2), fmi2OK);
    EXPECT_EQ(modelData(m).equationCalls, calls);
}

// The terminal section runs exactly once only in normal mode with lastQiErr 0, and a termination
// by the model or a failed last evaluation skips it. fmi2Terminate is logged in every case, and
// the terminal section's line only when it ran.
TEST(ModelExchangeTermination, TerminalSectionRunsOnlyAfterSuccess) {
    const struct {
        int mode;
        int lastQiErr;
        int terminalCalls;
    } cases[] = {
        {model_config::kModeNormal, 0, 1},
        {model_config::kModeTerminate, 0, 0},  // terminated by the model
        {model_config::kModeNormal, 2, 0},     // the last evaluation failed
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        m->p[3] = c.mode;
        driveTo(m, kStateEventMode);
        fmi2EventInfo info{};
        ASSERT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
        // lastQiErr is set after the event iteration, so no later evaluation overwrites it before
        // terminate.
        m->lastQiErr = c.lastQiErr;
        unit.host.clear();
        EXPECT_EQ(terminateDispatch(m), fmi2OK);
        EXPECT_EQ(modelData(m).terminalCalls, c.terminalCalls) << c.mode << "/" << c.lastQiErr;
        EXPECT_EQ(m->instanceState, kStateTerminated);
        std::vector<std::string> expected = {"fmi2Terminate"};
        if (c.terminalCalls > 0) expected.push_back("terminal section of test model A");
        EXPECT_EQ(unit.host.messages(), expected) << c.mode << "/" << c.lastQiErr;
    }
}

TEST(ModelExchangeTermination, FailingTerminalSectionIsReported) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    driveTo(m, kStateContinuousTimeMode);
    // The toggling mode is switched on only after driveTo, so the earlier steps still succeed and
    // only the terminal section fails.
    m->p[3] = model_config::kModeToggling;
    unit.host.clear();
    // The failure is reported as fmi2Error with QiErr 1, and the instance still ends in state 7.
    EXPECT_EQ(terminateDispatch(m), fmi2Error);
    EXPECT_EQ(unit.host.lines().back().message,
              "fmi2Terminate: calling terminal section of kvblock_ failed, QiErr = 1");
    EXPECT_EQ(unit.host.lines().back().status, fmi2Error);
    EXPECT_EQ(m->instanceState, kStateTerminated);
}

// ---------------------------------------------------------------- evaluation failures

TEST(ModelExchangeFailures, DerivativeAndIndicatorFailures) {
    // A runtime error is a discard and leaves the instance in continuous time mode. A failure code
    // is an error and terminates it. In both cases the terminal section is not run.
    const struct {
        bool indicators;
        int mode;
        fmi2Status status;
        int stateAfter;
        const char* line;
    } cases[] = {
        {false, model_config::kModeRuntimeError, fmi2Discard, kStateContinuousTimeMode,
         "fmi2GetDerivatives: kvblock_ failed, QiErr = 1"},
        {false, model_config::kModeFailureCode, fmi2Error, kStateTerminated,
         "fmi2GetDerivatives: kvblock_ failed, QiErr = 3"},
        {true, model_config::kModeRuntimeError, fmi2Discard, kStateContinuousTimeMode,
         "fmi2GetEventIndicators: kvblock_ failed, QiErr = 1"},
        {true, model_config::kModeFailureCode, fmi2Error, kStateTerminated,
         "fmi2GetEventIndicators: kvblock_ failed, QiErr = 3"},
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        driveTo(m, kStateContinuousTimeMode);
        m->p[3] = c.mode;
        // The mode is set before SetTime, and SetTime must still succeed, so the failure appears
        // only at the read that follows.
        ASSERT_EQ(fmiSetTime(m, 1.0), fmi2OK);
        double values[2] = {-1.0, -1.0};
        unit.host.clear();
        const fmi2Status status = c.indicators ? fmiGetEventIndicators(m, values, 2) : fmiGetDerivatives(m, values, 2);
        EXPECT_EQ(status, c.status) << c.line;
        EXPECT_EQ(m->instanceState, c.stateAfter) << c.line;
        EXPECT_TRUE(unit.host.logged(c.line)) << c.line;
        EXPECT_EQ(modelData(m).terminalCalls, 0) << c.line;
    }
}

// A toggling model makes the exit fail. The instance ends terminated with firstEvent still 1 and
// no terminal section run. No line reports a kvblock_ failure, and the messages run from the
// exit's start line to fmi2Terminate.
TEST(ModelExchangeFailures, FailedExitFromInitialisationTerminatesWithoutKvblockLine) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    m->p[3] = model_config::kModeToggling;
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    unit.host.clear();
    EXPECT_EQ(exitInitializationModeDispatch(m), fmi2Error);
    EXPECT_EQ(m->instanceState, kStateTerminated);
    EXPECT_EQ(m->firstEvent, 1);
    EXPECT_EQ(modelData(m).terminalCalls, 0);
    for (const std::string& line : unit.host.messages()) EXPECT_EQ(line.find("kvblock_ failed"), std::string::npos);
    const auto messages = unit.host.messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(), "fmi2ExitInitializationMode...");
    EXPECT_EQ(messages.back(), "fmi2Terminate");
}

// A runtime error during enter initialization terminates the instance. The second-to-last line
// reports the kvblock_ failure, and the last one is the hint text, logged as fmi2Error.
TEST(ModelExchangeFailures, FailedInitialisationIsTerminatedWithoutTerminalSection) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    m->p[3] = model_config::kModeRuntimeError;
    unit.host.clear();
    EXPECT_EQ(enterInitializationModeDispatch(m), fmi2Error);
    EXPECT_EQ(m->instanceState, kStateTerminated);
    EXPECT_EQ(modelData(m).terminalCalls, 0);
    auto lines = unit.host.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2].message, "fmiInitialize: kvblock_ failed, QiErr = 1");
    EXPECT_EQ(lines.back().message,
              "Unless otherwise indicated by error messages, possible errors are (non-exhaustive):\nThe model "
              "references external data that is not present on the target machine, at least not with the same "
              "location.\n");
    EXPECT_EQ(lines.back().status, fmi2Error);
}

// ---------------------------------------------------------------- event iteration

TEST(ModelExchangeEvents, NewDiscreteStatesReportsStateChangesAndNextEvent) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    driveTo(m, kStateEventMode);
    fmi2EventInfo info{};
    // Both fields are preset by the host. valuesOfContinuousStatesChanged must be cleared, while
    // nextEventTime is kept because no next event is defined.
    info.nextEventTime = 42.0;
    info.valuesOfContinuousStatesChanged = fmi2True;
    EXPECT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
    EXPECT_EQ(info.valuesOfContinuousStatesChanged, fmi2False);
    EXPECT_EQ(info.nextEventTimeDefined, fmi2False);
    EXPECT_EQ(info.nextEventTime, 42.0);  // left as the host set it
    EXPECT_EQ(info.terminateSimulation, fmi2False);
    EXPECT_EQ(m->newDiscreteStatesNeeded, 0);
    // firstEvent is cleared by the first completed event iteration.
    EXPECT_EQ(m->firstEvent, 0);
    EXPECT_EQ(unit.host.messages().back(), "fmi2NewDiscreteStates completed");
}

TEST(ModelExchangeEvents, RestartIterationAcrossNewDiscreteStatesCallsHasALimit) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    driveTo(m, kStateEventMode);
    m->p[3] = model_config::kModeToggling;
    fmi2EventInfo info{};
    // A toggling model keeps asking for more iterations, and each of the first 25 calls returns
    // fmi2OK in state 4.
    for (int call = 1; call <= 25; ++call) {
        ASSERT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK) << call;
        ASSERT_EQ(info.newDiscreteStatesNeeded, fmi2True);
        ASSERT_EQ(m->instanceState, kStateEventModeNeedsMore);
    }
    unit.host.clear();
    // The 26th call goes over the limit. It fails, terminates the instance and logs exactly the
    // expected messages, with the restart failure reported at time 0.
    EXPECT_EQ(fmiNewDiscreteStates(m, &info), fmi2Error);
    EXPECT_EQ(m->instanceState, kStateTerminated);
    const std::vector<std::string> expected = {
        "fmi2NewDiscreteStates...",
        "",
        "ERROR: Finding consistent restart conditions failed at time:  0",
        "",
        "fmi2NewDiscreteStates: kvblock_ failed, QiErr = 1",
        "fmi2Terminate",
    };
    EXPECT_EQ(unit.host.messages(), expected);
}
}  // namespace
