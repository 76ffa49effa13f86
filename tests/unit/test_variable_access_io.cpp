// Input and output derivatives of co-simulation, and the calls of asynchronous stepping that
// the libraries do not support.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cvode_context.h"
#include "fmi_bodies.h"
#include "model_instance.h"
#include "unit_instance.h"

namespace {
// Tests the co-simulation input and output derivative calls, and the status and cancel calls for
// asynchronous stepping, which return fmi2Discard apart from two status queries. SteppingInstance
// gives each test an instance driven to continuous-time mode and marked as co-simulation, with a
// CvodeContext that points at its own two-element arrays. The second element of each array starts
// at -99, so a write past the single input or output is seen. Tests set context fields directly,
// make the call, and compare the status, the arrays and the last line read through lastLine.
constexpr fmi2ValueReference kInput0 = 0x05000000;
constexpr fmi2ValueReference kOutput0 = 0x14000000;
// The bare call names, which are also the whole log line of a successful call.
constexpr char kInputs[] = "fmi2SetRealInputDerivatives";
constexpr char kOutputs[] = "fmi2GetRealOutputDerivatives";

// An instance in the stepping state with an integrator context of its own making (only the
// parts the derivative calls use), detached again before the instance is freed.
struct SteppingInstance {
    // Any state other than kStateInstantiated runs the full sequence into continuous-time mode;
    // the Refusals tables pass 0 for an instance left undriven and 6 for a driven one.
    explicit SteppingInstance(int state = kStateContinuousTimeMode) {
        m = unit.instance;
        if (state != kStateInstantiated) {
            EXPECT_EQ(enterInitializationModeDispatch(m), fmi2OK);
            EXPECT_EQ(exitInitializationModeDispatch(m), fmi2OK);
            fmi2EventInfo info{};
            EXPECT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
            EXPECT_EQ(fmiEnterContinuousTimeMode(m), fmi2OK);
        }
        // The type is switched to co-simulation only after the transitions, and the destructor
        // switches it back.
        m->fmuType = fmi2CoSimulation;
        context.inputDerivatives = inputDerivatives;
        context.inputBaseValues = inputBase;
        context.previousOutputs = previousOutputs;
        context.stretchEndOutputs = stretchEndOutputs;
        context.stepInputDerivatives = stepInputDerivatives;
        m->cvode = &context;
        // Cleared so the tests see only the lines of their own calls.
        unit.host.clear();
    }
    ~SteppingInstance() {
        m->cvode = nullptr;
        m->fmuType = fmi2ModelExchange;
    }
    // Declared first, so it is constructed before the constructor body reads unit.instance and
    // destroyed after the context and arrays.
    UnitInstance unit;
    ModelInstance* m = nullptr;
    CvodeContext context{};
    double inputDerivatives[2] = {0.0, -99.0};
    double inputBase[2] = {0.0, -99.0};
    double previousOutputs[2] = {0.0, -99.0};
    double stretchEndOutputs[2] = {0.0, -99.0};
    double stepInputDerivatives[2] = {0.0, -99.0};
};

// Returns an empty string when nothing was logged, so a comparison fails instead of reading past
// the end.
std::string lastLine(const UnitInstance& unit) {
    auto lines = unit.host.lines();
    return lines.empty() ? std::string() : lines.back().message;
}

// ---------------------------------------------------------------- input derivatives

TEST(InputDerivatives, StoredWithTheInputsAsBase) {
    // With time 2.0 and u[0] at 0.75, a first-order derivative of 3.0 is stored with the input
    // value and time it starts from, and the context is marked active.
    SteppingInstance s;
    ASSERT_EQ(fmiSetTime(s.m, 2.0), fmi2OK);
    s.m->u[0] = 0.75;
    const fmi2Integer order[] = {1};
    const double value[] = {3.0};
    EXPECT_EQ(fmiSetRealInputDerivatives(s.m, &kInput0, 1, order, value), fmi2OK);
    EXPECT_EQ(s.inputDerivatives[0], 3.0);
    EXPECT_EQ(s.inputBase[0], 0.75);
    EXPECT_EQ(s.context.inputBaseTime, 2.0);
    EXPECT_EQ(s.context.inputDerivativesActive, 1);
    EXPECT_EQ(lastLine(s.unit), kInputs);
    EXPECT_EQ(s.inputDerivatives[1], -99.0);
    EXPECT_EQ(s.inputBase[1], -99.0);
}

// Each row breaks one rule: inline integration set, an instance never initialised, no integrator
// context, nvr other than the one input, an order other than 1, or a reference that is not the
// input. An output, the read-only twin and indexes past the input all count as "not input". Each
// refusal returns fmi2Warning and leaves the arrays and the active flag untouched.
TEST(InputDerivatives, Refusals) {
    const struct {
        int state;
        int inlineIntegration;
        bool context;
        fmi2ValueReference vr;
        size_t nvr;
        fmi2Integer order;
        std::string line;
    } cases[] = {
        {6, 1, true, kInput0, 1, 1, "fmi2SetRealInputDerivatives is not suported with inline integration"},
        {0, 0, true, kInput0, 1, 1,
         "fmi2SetRealInputDerivatives: fmi2EnterInitializationMode must be called before calling "
         "fmi2SetRealInputDerivatives"},
        {6, 0, false, kInput0, 1, 1,
         "fmi2SetRealInputDerivatives: only supported by a co-simulation instance that is not terminated"},
        {6, 0, true, kInput0, 0, 1,
         "fmi2SetRealInputDerivatives: invalid nvr = 0 (number of inputs = 1), ignoring call"},
        {6, 0, true, kInput0, 2, 1,
         "fmi2SetRealInputDerivatives: invalid nvr = 2 (number of inputs = 1), ignoring call"},
        {6, 0, true, kInput0, 1, 2, "fmi2SetRealInputDerivatives: derivative order 2 is not supported"},
        {6, 0, true, kInput0, 1, 0, "fmi2SetRealInputDerivatives: derivative order 0 is not supported"},
        {6, 0, true, kOutput0, 1, 1, "fmi2SetRealInputDerivatives: variable is not input"},
        {6, 0, true, 0x0A000000, 1, 1, "fmi2SetRealInputDerivatives: variable is not input"},
        {6, 0, true, 0x05000001, 1, 1, "fmi2SetRealInputDerivatives: variable is not input"},
        {6, 0, true, 0x05FFFFFF, 1, 1, "fmi2SetRealInputDerivatives: variable is not input"},
    };
    for (const auto& c : cases) {
        SteppingInstance s(c.state);
        s.m->intInfo[5] = c.inlineIntegration;
        // Dropping the context alone triggers the "only supported by a co-simulation instance"
        // refusal.
        if (!c.context) s.m->cvode = nullptr;
        // Two-element arrays, so the nvr = 2 row reads valid memory.
        const fmi2ValueReference vr[2] = {c.vr, c.vr};
        const fmi2Integer order[2] = {c.order, c.order};
        const double value[2] = {5.0, 5.0};
        EXPECT_EQ(fmiSetRealInputDerivatives(s.m, vr, c.nvr, order, value), fmi2Warning) << c.line;
        EXPECT_EQ(lastLine(s.unit), c.line);
        EXPECT_EQ(s.unit.host.lines().back().status, fmi2Warning);
        EXPECT_EQ(s.inputDerivatives[1], -99.0) << c.line;
        EXPECT_EQ(s.context.inputDerivativesActive, 0) << c.line;
        s.m->intInfo[5] = 0;
    }
}

// A model exchange instance in initialisation mode has no context, so both derivative calls refuse
// with fmi2Warning and leave value untouched.
TEST(InputDerivatives, ModelExchangeInstanceHasNoIntegratorContext) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    const fmi2Integer order[] = {1};
    double value[] = {1.0};
    unit.host.clear();
    EXPECT_EQ(fmiSetRealInputDerivatives(m, &kInput0, 1, order, value), fmi2Warning);
    EXPECT_EQ(lastLine(unit),
              "fmi2SetRealInputDerivatives: only supported by a co-simulation instance that is not terminated");
    EXPECT_EQ(fmiGetRealOutputDerivatives(m, &kOutput0, 1, order, value), fmi2Warning);
    EXPECT_EQ(lastLine(unit),
              "fmi2GetRealOutputDerivatives: only supported by a co-simulation instance that is not terminated");
    EXPECT_EQ(value[0], 1.0);
}

// On a co-simulation instance, fmiSetReal of an input also records the new value as the base for
// derivatives and raises inputChangedInStep. Writing the same 1.5 again is no change and leaves
// the flag at 0.
TEST(InputDerivatives, SettingAnInputOfACoSimulationInstanceRecordsItsBase) {
    SteppingInstance s;
    const double value = 1.5;
    EXPECT_EQ(fmiSetReal(s.m, &kInput0, 1, &value), fmi2OK);
    EXPECT_EQ(s.inputBase[0], 1.5);
    EXPECT_EQ(s.m->inputChangedInStep, 1);
    s.m->inputChangedInStep = 0;
    EXPECT_EQ(fmiSetReal(s.m, &kInput0, 1, &value), fmi2OK);  // unchanged value
    EXPECT_EQ(s.m->inputChangedInStep, 0);
}

// ---------------------------------------------------------------- output derivatives

TEST(OutputDerivatives, EstimatedFromThePreviousOutputs) {
    // At time 2.0, with the output 0.5 recorded at 1.5, the first-order estimate is (y - 0.5) /
    // (2.0 - 1.5); for y = 1.5 it would be 2.0.
    SteppingInstance s;
    ASSERT_EQ(fmiSetTime(s.m, 2.0), fmi2OK);
    // A stretch of integration from 1.5 that is still open at 2: it ends with the outputs now.
    s.previousOutputs[0] = 0.5;
    s.context.previousOutputsTime = 1.5;
    s.context.stretchOpen = 1;
    const fmi2ValueReference vr[] = {kOutput0, kOutput0};
    const fmi2Integer order[] = {1, 2};
    double value[2] = {-1.0, -1.0};
    EXPECT_EQ(fmiGetRealOutputDerivatives(s.m, vr, 1, order, value), fmi2OK);
    const double y = s.m->x[0] + s.m->x[1];
    EXPECT_EQ(s.m->y[0], y);  // evaluated at level 1 first
    EXPECT_DOUBLE_EQ(value[0], (y - 0.5) / 0.5);
    EXPECT_EQ(lastLine(s.unit), kOutputs);
    // A closed stretch keeps its end: outputs that moved since (an event at the end of the
    // step) do not enter the estimate.
    s.m->x[0] += 10.0;
    // levelDone is reset so the next call evaluates the moved outputs, which shows the estimate
    // ignores them rather than missing them.
    s.m->levelDone = 0;
    EXPECT_EQ(fmiGetRealOutputDerivatives(s.m, vr, 1, order, value), fmi2OK);
    EXPECT_DOUBLE_EQ(value[0], (y - 0.5) / 0.5);
    // Higher orders are not estimated: 0, and a warning naming the order, for each of them.
    for (fmi2Integer higher : {2, 3}) {
        value[1] = -1.0;
        s.unit.host.clear();
        // vr + 1 and value + 1 pass one element from the second slot, so the order under test is
        // the only difference.
        EXPECT_EQ(fmiGetRealOutputDerivatives(s.m, vr + 1, 1, &higher, value + 1), fmi2Warning);
        EXPECT_EQ(value[1], 0.0);
        EXPECT_TRUE(s.unit.host.logged("fmi2GetRealOutputDerivatives: derivative order " + std::to_string(higher) +
                                       " is not supported"));
    }
}

// The expected messages put the interval at the current time minus the previous one, with the time
// left at 0. A previous time of 0.0 therefore gives 0.000000 and 0.25 gives -0.250000. Both return
// 0 with fmi2Warning.
TEST(OutputDerivatives, NoElapsedTimeGivesZeroWithAWarning) {
    for (double previousTime : {0.0, 0.25}) {
        SteppingInstance s;
        s.context.previousOutputsTime = previousTime;
        const fmi2Integer order[] = {1};
        double value[] = {-1.0};
        EXPECT_EQ(fmiGetRealOutputDerivatives(s.m, &kOutput0, 1, order, value), fmi2Warning);
        EXPECT_EQ(value[0], 0.0);
        const std::string expected =
            previousTime == 0.0 ? "fmi2GetRealOutputDerivatives: time interval for estimate is 0.000000, returning 0"
                                : "fmi2GetRealOutputDerivatives: time interval for estimate is -0.250000, returning 0";
        EXPECT_TRUE(s.unit.host.logged(expected)) << expected;
    }
}

// These rows mirror the input refusals for outputs. nvr is checked against the one output, orders
// below 1 are refused, and an input or an index past the outputs is "not output". value[1] keeps
// -1.0 in every row.
TEST(OutputDerivatives, Refusals) {
    const struct {
        int state;
        int inlineIntegration;
        fmi2ValueReference vr;
        size_t nvr;
        fmi2Integer order;
        std::string line;
    } cases[] = {
        {6, 1, kOutput0, 1, 1, "fmi2GetRealOutputDerivatives is not suported with inline integration"},
        {0, 0, kOutput0, 1, 1,
         "fmi2GetRealOutputDerivatives: fmi2EnterInitializationMode must be called before calling "
         "fmi2GetRealOutputDerivatives"},
        {6, 0, kOutput0, 0, 1, "fmi2GetRealOutputDerivatives: invalid nvr = 0 (number of outputs = 1)"},
        {6, 0, kOutput0, 2, 1, "fmi2GetRealOutputDerivatives: invalid nvr = 2 (number of outputs = 1)"},
        {6, 0, kOutput0, 1, 0, "fmi2GetRealOutputDerivatives: derivative order 0 is not allowed"},
        {6, 0, kOutput0, 1, -3, "fmi2GetRealOutputDerivatives: derivative order 0 is not allowed"},
        {6, 0, kInput0, 1, 1, "fmi2GetRealOutputDerivatives: variable is not output"},
        {6, 0, 0x14000001, 1, 1, "fmi2GetRealOutputDerivatives: variable is not output"},
    };
    for (const auto& c : cases) {
        SteppingInstance s(c.state);
        s.m->intInfo[5] = c.inlineIntegration;
        const fmi2ValueReference vr[2] = {c.vr, c.vr};
        const fmi2Integer order[2] = {c.order, c.order};
        double value[2] = {-1.0, -1.0};
        EXPECT_EQ(fmiGetRealOutputDerivatives(s.m, vr, c.nvr, order, value), fmi2Warning) << c.line;
        EXPECT_EQ(lastLine(s.unit), c.line);
        EXPECT_EQ(s.unit.host.lines().back().status, fmi2Warning);
        EXPECT_EQ(value[1], -1.0);
        s.m->intInfo[5] = 0;
    }
}

TEST(DerivativeArguments, NullArraysAreErrors) {
    // which picks the call (0 to 2 input, 3 to 5 output), and which % 3 picks the NULL argument:
    // references, orders or values. Each case must return fmi2Error with the "invalid NULL
    // argument" line and leave input derivatives inactive.
    for (int which = 0; which < 6; ++which) {
        SteppingInstance s;
        const fmi2ValueReference vr[] = {which < 3 ? kInput0 : kOutput0};
        const fmi2Integer order[] = {1};
        double value[] = {1.0};
        const fmi2ValueReference* v = which % 3 == 0 ? nullptr : vr;
        const fmi2Integer* o = which % 3 == 1 ? nullptr : order;
        double* d = which % 3 == 2 ? nullptr : value;
        const char* name = which < 3 ? kInputs : kOutputs;
        const fmi2Status status =
            which < 3 ? fmiSetRealInputDerivatives(s.m, v, 1, o, d) : fmiGetRealOutputDerivatives(s.m, v, 1, o, d);
        EXPECT_EQ(status, fmi2Error) << which;
        EXPECT_EQ(lastLine(s.unit), std::string(name) + ": invalid NULL argument");
        EXPECT_EQ(s.unit.host.lines().back().status, fmi2Error);
        EXPECT_EQ(s.context.inputDerivativesActive, 0);
    }
}

// ---------------------------------------------------------------- asynchronous stepping

TEST(AsynchronousStatus, QueriesAndCancel) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    // time and terminatedByModel are set directly, so the two supported queries have known
    // answers: the real fmi2LastSuccessfulTime is 3.5 and the boolean fmi2Terminated is true.
    m->time = 3.5;
    m->terminatedByModel = 1;
    fmi2Status statusValue = fmi2OK;
    fmi2Real real = 0.0;
    fmi2Integer integer = 0;
    fmi2Boolean boolean = 0;
    fmi2String text = nullptr;
    const struct {
        std::function<fmi2Status()> call;
        fmi2Status status;
        const char* line;
    } cases[] = {
        {[&] { return fmiCancelStep(m); }, fmi2Discard,
         "fmi2CancelStep: asynchronous execution of fmiDoStep is not supported"},
        {[&] { return fmiGetStatus(m, fmi2DoStepStatus, &statusValue); }, fmi2Discard,
         "fmi2GetStatus: not supported since asynchronous execution of fmiDoStep is not supported"},
        {[&] { return fmiGetStringStatus(m, fmi2PendingStatus, &text); }, fmi2Discard,
         "fmi2GetStringStatus: not supported since asynchronous execution of fmiDoStep is not supported"},
        {[&] { return fmiGetRealStatus(m, fmi2DoStepStatus, &real); }, fmi2Discard,
         "fmi2GetRealStatus: fmiStatusKind 0 unknown"},
        {[&] { return fmiGetRealStatus(m, fmi2Terminated, &real); }, fmi2Discard,
         "fmi2GetRealStatus: fmiStatusKind 3 unknown"},
        {[&] { return fmiGetIntegerStatus(m, fmi2LastSuccessfulTime, &integer); }, fmi2Discard,
         "fmi2GetIntegerStatus: fmiStatusKind 2 unknown"},
        {[&] { return fmiGetBooleanStatus(m, fmi2PendingStatus, &boolean); }, fmi2Discard,
         "fmi2GetBooleanStatus: fmiStatusKind 1 unknown"},
        {[&] { return fmiGetRealStatus(m, fmi2LastSuccessfulTime, &real); }, fmi2OK, nullptr},
        {[&] { return fmiGetBooleanStatus(m, fmi2Terminated, &boolean); }, fmi2OK, nullptr},
    };
    // Refused queries return fmi2Discard with one line that prints the status kind as its number;
    // the two supported queries log nothing.
    for (const auto& c : cases) {
        unit.host.clear();
        EXPECT_EQ(c.call(), c.status) << (c.line ? c.line : "OK");
        if (c.line != nullptr) {
            ASSERT_EQ(unit.host.lines().size(), 1u);
            EXPECT_EQ(unit.host.lines()[0].message, c.line);
            EXPECT_EQ(unit.host.lines()[0].status, fmi2Discard);
        } else {
            EXPECT_TRUE(unit.host.lines().empty());
        }
    }
    EXPECT_EQ(real, 3.5);
    EXPECT_EQ(boolean, fmi2True);
    unit.host.clear();
    // A NULL result pointer is an error even for the supported kinds.
    EXPECT_EQ(fmiGetRealStatus(m, fmi2LastSuccessfulTime, nullptr), fmi2Error);
    EXPECT_EQ(fmiGetBooleanStatus(m, fmi2Terminated, nullptr), fmi2Error);
    EXPECT_EQ(unit.host.messages(), (std::vector<std::string>{"fmi2GetRealStatus: invalid NULL argument",
                                                              "fmi2GetBooleanStatus: invalid NULL argument"}));
}
}  // namespace
