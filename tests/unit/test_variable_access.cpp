// Variable access by value reference: permissions per category and state, index checks, the
// Integer and Boolean members, lazy evaluation of the getters, strings and NULL arguments.
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "fmi_bodies.h"
#include "instance_data.h"
#include "model_instance.h"
#include "unit_instance.h"

namespace {
// Exercises a test model instance through the same calls a host uses, each test building a fresh
// UnitInstance whose host keeps every logged line for comparison. Setters are checked against a
// table of outcomes per reference and state, then for change detection, for a list cut short by a
// refusal, and for what later reads see. Getters are checked for lazy evaluation counted through
// equationCalls, for refused references, for conversion to Integer and Boolean and for evaluation
// failures. Strings and NULL arguments close the file. driveTo moves an instance through the modes
// in their required order, and readReal and refLine shorten reads and the expected log text.
constexpr fmi2ValueReference kParameter1 = 0x01000001;
constexpr fmi2ValueReference kParameter2 = 0x01000002;
constexpr fmi2ValueReference kState0 = 0x02000000;
constexpr fmi2ValueReference kDerivative0 = 0x23000000;
constexpr fmi2ValueReference kOutput0 = 0x14000000;
constexpr fmi2ValueReference kInput0 = 0x05000000;
constexpr fmi2ValueReference kAuxiliary0 = 0x36000000;
constexpr fmi2ValueReference kAuxiliary2 = 0x36000002;  // w2 = p1
constexpr fmi2ValueReference kString0 = 0x08000000;
constexpr fmi2ValueReference kTime = 0xFFFFFFFF;

// Reaches the model data record behind the instance, whose equationCalls, lastPhase and lastDemand
// let the tests see whether and how a read evaluated the equations.
model_config::ModelData& modelData(ModelInstance* m) { return m->instanceData->modelData; }

// Walks the instance forward one transition at a time and stops once the requested state is
// reached, so the steps always come in the order the instance needs. A state not matched on the
// way, such as kStateTerminated, runs the whole chain through terminateDispatch. A failing
// ASSERT_EQ here returns only from this helper, so the calling test goes on and reports its own
// failures.
void driveTo(ModelInstance* m, int state) {
    if (state == kStateInstantiated) return;
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    if (state == kStateInitializationMode) return;
    ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
    if (state == kStateEventMode) return;
    // Zero-initialised so the call gets a defined record to fill.
    fmi2EventInfo info{};
    ASSERT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
    if (state == kStateEventIterationConverged) return;
    ASSERT_EQ(fmiEnterContinuousTimeMode(m), fmi2OK);
    if (state == kStateContinuousTimeMode) return;
    ASSERT_EQ(terminateDispatch(m), fmi2OK);
}

double readReal(ModelInstance* m, fmi2ValueReference vr) {
    // Starts as NaN so a failed read also shows as a NaN value, besides the expectation that names
    // the reference.
    double value = NAN;
    EXPECT_EQ(fmiGetReal(m, &vr, 1, &value), fmi2OK) << vr;
    return value;
}

// Fills the single %u in format with the reference to give the exact log text; a result longer
// than 199 characters would be cut by snprintf.
std::string refLine(const char* format, fmi2ValueReference vr) {
    char line[200];
    snprintf(line, sizeof(line), format, vr);
    return line;
}

// ---------------------------------------------------------------- setters

enum class Outcome { accepted, mayNotChange, cannotSet };

// Tries one real write per reference in each of four states and compares the status and the single
// logged line with the table. Out-of-range rows show which refusal wins: 0x23000002 is "cannot
// set" when instantiated but "may not change" later, so in a state where the category is read-only
// the stage refusal is reported instead of the index one.
TEST(VariableSetters, PermissionsFollowCategoryAndState) {
    const struct {
        fmi2ValueReference vr;
        Outcome inState[4];  // states 0, 1, 3, 6
    } cases[] = {
        {0x01000000, {Outcome::accepted, Outcome::accepted, Outcome::accepted, Outcome::accepted}},
        {kState0, {Outcome::accepted, Outcome::accepted, Outcome::accepted, Outcome::accepted}},
        {kDerivative0, {Outcome::accepted, Outcome::mayNotChange, Outcome::mayNotChange, Outcome::mayNotChange}},
        {kOutput0, {Outcome::accepted, Outcome::mayNotChange, Outcome::mayNotChange, Outcome::mayNotChange}},
        {kInput0, {Outcome::accepted, Outcome::accepted, Outcome::accepted, Outcome::accepted}},
        {kAuxiliary0, {Outcome::accepted, Outcome::accepted, Outcome::mayNotChange, Outcome::mayNotChange}},
        {0x0A000000, {Outcome::mayNotChange, Outcome::mayNotChange, Outcome::mayNotChange, Outcome::mayNotChange}},
        {0x0E000000, {Outcome::mayNotChange, Outcome::mayNotChange, Outcome::mayNotChange, Outcome::mayNotChange}},
        {0x00000000, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        {0x07000000, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        {kString0, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        {0x09000000, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        {0x0D000000, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        {kTime, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        // Index at or beyond the count of its category (test model A has no block A).
        {0x01000006, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        {0x01FFFFFF, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        {0x02000002, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        {0x23000002, {Outcome::cannotSet, Outcome::mayNotChange, Outcome::mayNotChange, Outcome::mayNotChange}},
        {0x14000001, {Outcome::cannotSet, Outcome::mayNotChange, Outcome::mayNotChange, Outcome::mayNotChange}},
        {0x05000001, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        {0x36000003, {Outcome::cannotSet, Outcome::cannotSet, Outcome::mayNotChange, Outcome::mayNotChange}},
        {0x0B000000, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
        {0x0C000000, {Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet, Outcome::cannotSet}},
    };
    // Entry s gives the state for column s of inState, so this array and the table columns must
    // stay in the same order.
    const int states[4] = {kStateInstantiated, kStateInitializationMode, kStateEventMode, kStateContinuousTimeMode};
    for (int s = 0; s < 4; ++s) {
        // A fresh instance per state keeps writes made in one state out of the before values of
        // the next.
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        driveTo(m, states[s]);
        // Snapshot of element 0 of each real array; several rows write that element of the same
        // array, all with 0.625.
        const double before[6] = {m->p[0], m->x[0], m->xd[0], m->y[0], m->u[0], m->w[0]};
        for (const auto& c : cases) {
            // Cleared per write because every write, accepted or refused, must log exactly one
            // line.
            unit.host.clear();
            const double value = 0.625;
            const fmi2Status status = fmiSetReal(m, &c.vr, 1, &value);
            auto lines = unit.host.lines();
            ASSERT_EQ(lines.size(), 1u) << std::hex << c.vr;
            switch (c.inState[s]) {
                case Outcome::accepted:
                    EXPECT_EQ(status, fmi2OK) << std::hex << c.vr << " state " << states[s];
                    EXPECT_EQ(lines[0].message, refLine("fmiSetReal: #r%u# = 0.625", c.vr));
                    break;
                case Outcome::mayNotChange:
                    EXPECT_EQ(status, fmi2Warning) << std::hex << c.vr << " state " << states[s];
                    EXPECT_EQ(
                        lines[0].message,
                        refLine("fmiSetReal: may not change #r%u# at this stage, setting of variable ignored", c.vr));
                    EXPECT_EQ(lines[0].status, fmi2Warning);
                    break;
                case Outcome::cannotSet:
                    EXPECT_EQ(status, fmi2Warning) << std::hex << c.vr << " state " << states[s];
                    // The expected refusal text ends in two spaces, and the comparison is exact.
                    EXPECT_EQ(lines[0].message, refLine("fmiSetReal: cannot set #r%u#  ", c.vr));
                    EXPECT_EQ(lines[0].status, fmi2Warning);
                    break;
            }
        }
        // Exactly the accepted ones changed.
        const double after[6] = {m->p[0], m->x[0], m->xd[0], m->y[0], m->u[0], m->w[0]};
        // Mirrors the table: p, x and u accept in all four states, derivatives and outputs only in
        // column 0 (instantiated), auxiliaries in columns 0 and 1.
        const bool accepted[6] = {true, true, s == 0, s == 0, true, s < 2};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(after[k], accepted[k] ? 0.625 : before[k]) << k << " state " << states[s];
        // Nothing was written past any array.
        EXPECT_EQ(m->p[6], 0.0);
        EXPECT_EQ(m->x[2], 0.0);
        EXPECT_EQ(m->u[1], 0.0);
    }
}

// In continuous-time mode an auxiliary normally may not change, as the table shows. Variant 0 sets
// intInfo[5] and variant 1 sets auxiliarySettingAllowed, and either alone must let the write of
// kAuxiliary0 succeed.
TEST(VariableSetters, AuxiliariesAreSettableWithInlineIntegrationOrWhenAllowed) {
    for (int variant = 0; variant < 2; ++variant) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        driveTo(m, kStateContinuousTimeMode);
        if (variant == 0) m->intInfo[5] = 1;
        if (variant == 1) m->auxiliarySettingAllowed = 1;
        const double value = 3.0;
        EXPECT_EQ(fmiSetReal(m, &kAuxiliary0, 1, &value), fmi2OK) << variant;
        EXPECT_EQ(m->w[0], 3.0);
        // intInfo[5] goes back to 0 before the instance is destroyed, as in the other tests that
        // set it.
        m->intInfo[5] = 0;
    }
}

// Integer and Boolean setters write into the same real array p as fmiSetReal, converting to
// double; a Boolean stores any nonzero value as 1.0, so 5 becomes 1.0.
TEST(VariableSetters, FamilyMembersConvertAndTagTheirValues) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    const fmi2Integer integers[] = {7, -3, 1000000};
    const fmi2ValueReference vr[] = {0x01000000, 0x01000001, 0x01000002};
    ASSERT_EQ(fmiSetInteger(m, vr, 3, integers), fmi2OK);
    EXPECT_EQ(m->p[0], 7.0);
    EXPECT_EQ(m->p[1], -3.0);
    EXPECT_EQ(m->p[2], 1e6);
    const fmi2Boolean booleans[] = {5, 0};
    ASSERT_EQ(fmiSetBoolean(m, vr, 2, booleans), fmi2OK);
    EXPECT_EQ(m->p[0], 1.0);
    EXPECT_EQ(m->p[1], 0.0);
    // Log lines tag the reference with i or b and print the stored double with %g, so 1000000
    // appears as 1e+06 and the Boolean 5 as 1.
    const std::vector<std::string> expected = {
        refLine("fmiSetInteger: #i%u# = 7", vr[0]),     refLine("fmiSetInteger: #i%u# = -3", vr[1]),
        refLine("fmiSetInteger: #i%u# = 1e+06", vr[2]), refLine("fmiSetBoolean: #b%u# = 1", vr[0]),
        refLine("fmiSetBoolean: #b%u# = 0", vr[1]),
    };
    EXPECT_EQ(unit.host.messages(), expected);

    unit.host.clear();
    // 0x0E000000 is "may not change" in every state of the table and kString0 is "cannot set", so
    // both families must give the real setter's refusals under their own prefix and tag.
    const fmi2ValueReference bad = 0x0E000000;
    EXPECT_EQ(fmiSetInteger(m, &bad, 1, integers), fmi2Warning);
    EXPECT_EQ(fmiSetBoolean(m, &kString0, 1, booleans), fmi2Warning);
    EXPECT_EQ(unit.host.messages(),
              (std::vector<std::string>{
                  refLine("fmiSetInteger: may not change #i%u# at this stage, setting of variable ignored", bad),
                  refLine("fmiSetBoolean: cannot set #b%u#  ", kString0)}));
}

// A write counts as a change only if the new value differs from p[1] under !=. From the initial
// 2.0, writing 2.0 is no change and 2.5 is one; 2.5 again is none. NaN to NaN counts again because
// NaN never equals itself, NaN to -0.0 counts, and -0.0 to 0.0 does not, since the two compare
// equal.
TEST(VariableSetters, OnlyChangedValuesCountAndInvalidate) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    driveTo(m, kStateContinuousTimeMode);
    const struct {
        double value;
        bool changes;
    } steps[] = {{2.0, false}, {2.5, true}, {2.5, false}, {NAN, true}, {NAN, true}, {-0.0, true}, {0.0, false}};
    for (const auto& step : steps) {
        // Each step starts from a known point: time set, kAuxiliary2 read so levelDone is 3, and
        // both flags cleared.
        ASSERT_EQ(fmiSetTime(m, 0.0), fmi2OK);
        readReal(m, kAuxiliary2);
        ASSERT_EQ(m->levelDone, 3);
        m->inputsChanged = 0;
        m->linearizationStale = 0;
        // intInfo[8] counts accepted changes and must rise by one only when the value changed.
        const int counter = m->intInfo[8];
        unit.host.clear();
        EXPECT_EQ(fmiSetReal(m, &kParameter1, 1, &step.value), fmi2OK);
        EXPECT_EQ(m->intInfo[8], counter + (step.changes ? 1 : 0)) << step.value;
        // A change resets levelDone to 0 so the next read evaluates again; an unchanged value
        // keeps the cached level 3.
        EXPECT_EQ(m->levelDone, step.changes ? 0 : 3) << step.value;
        EXPECT_EQ(m->inputsChanged, step.changes ? 1 : 0) << step.value;
        EXPECT_EQ(m->linearizationStale, step.changes ? 1 : 0) << step.value;
        EXPECT_EQ(unit.host.messages().size(), 1u);  // the line is logged either way
    }
}

// A three-element write with a refusal in the middle. The first value is stored with its full
// change bookkeeping, the call stops at the refused reference with fmi2Warning, and the third
// value is never written. The cases are a read-only category in continuous mode, a read-only twin
// in a converged event iteration, and an index past the parameter count.
TEST(VariableSetters, RefusalInTheMiddleKeepsTheBookkeepingOfAcceptedValues) {
    const struct {
        int state;
        fmi2ValueReference refused;
        const char* line;
    } cases[] = {
        {kStateContinuousTimeMode, kOutput0,
         "fmiSetReal: may not change #r%u# at this stage, setting of variable ignored"},
        {kStateEventIterationConverged, 0x0E000000,
         "fmiSetReal: may not change #r%u# at this stage, setting of variable ignored"},
        {kStateContinuousTimeMode, 0x01000009, "fmiSetReal: cannot set #r%u#  "},
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        driveTo(m, c.state);
        // Reading first makes levelDone nonzero, so finding it at 0 afterwards proves that the
        // accepted value invalidated the cache.
        readReal(m, kAuxiliary2);
        const int levelDone = m->levelDone;
        ASSERT_GT(levelDone, 0);
        const int counter = m->intInfo[8];
        const double p2 = m->p[2];
        const fmi2ValueReference vr[] = {kParameter1, c.refused, kParameter2};
        const double values[] = {9.0, 1.0, 8.0};
        unit.host.clear();
        // fmi2Warning comes from the refusal even though the first value was accepted.
        EXPECT_EQ(fmiSetReal(m, vr, 3, values), fmi2Warning);
        EXPECT_EQ(unit.host.messages(), (std::vector<std::string>{refLine("fmiSetReal: #r%u# = 9", kParameter1),
                                                                  refLine(c.line, c.refused)}));
        EXPECT_EQ(m->p[1], 9.0);
        EXPECT_EQ(m->p[2], p2);  // the rest of the list is not set
        EXPECT_EQ(m->intInfo[8], counter + 1);
        EXPECT_EQ(m->levelDone, 0);
        EXPECT_EQ(m->inputsChanged, 1);
        // The accepted value reaches the next read.
        EXPECT_EQ(readReal(m, kAuxiliary2), 9.0);
    }
}

// In each state past instantiation, kAuxiliary2 first reads the initial 2.0, then 11.0 after the
// set. A parameter write must therefore invalidate whatever the earlier read cached.
TEST(VariableSetters, ASetParameterIsSeenByTheNextRead) {
    for (int state :
         {kStateInitializationMode, kStateEventMode, kStateEventIterationConverged, kStateContinuousTimeMode}) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        driveTo(m, state);
        EXPECT_EQ(readReal(m, kAuxiliary2), 2.0) << state;
        const double value = 11.0;
        ASSERT_EQ(fmiSetReal(m, &kParameter1, 1, &value), fmi2OK);
        EXPECT_EQ(readReal(m, kAuxiliary2), 11.0) << state;
        // A new input reaches the derivative as well.
        const double input = 4.0;
        ASSERT_EQ(fmiSetReal(m, &kInput0, 1, &input), fmi2OK);
        // The expected value -p[0]*x[0] + u[0] uses the instance's own p[0] and x[0], so only the
        // input is fixed by the test.
        EXPECT_EQ(readReal(m, kDerivative0), -m->p[0] * m->x[0] + 4.0) << state;
    }
}

// ---------------------------------------------------------------- getters

TEST(VariableGetters, RepeatedReadsAtOneTimePointEvaluateOnce) {
    // Counts evaluations through equationCalls. Reads at one time point share one evaluation up to
    // the level already reached, and each demand for a higher level adds one.
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    driveTo(m, kStateContinuousTimeMode);
    ASSERT_EQ(fmiSetTime(m, 0.5), fmi2OK);
    int calls = modelData(m).equationCalls;
    // Returns the evaluations made since its previous call and moves the baseline, so each check
    // counts only the calls in between.
    auto evaluations = [&] {
        int now = modelData(m).equationCalls;
        int made = now - calls;
        calls = now;
        return made;
    };
    const fmi2ValueReference all[] = {kOutput0, kDerivative0, kAuxiliary0, kState0, kParameter1};
    double values[5];
    ASSERT_EQ(fmiGetReal(m, all, 5, values), fmi2OK);
    // One call over five references of different categories evaluates once and leaves levelDone at
    // 3.
    EXPECT_EQ(evaluations(), 1);
    EXPECT_EQ(m->levelDone, 3);
    for (fmi2ValueReference vr : all) readReal(m, vr);
    double xd[2];
    ASSERT_EQ(fmiGetDerivatives(m, xd, 2), fmi2OK);
    fmi2Integer integer = 0;
    ASSERT_EQ(fmiGetInteger(m, &kOutput0, 1, &integer), fmi2OK);
    fmi2String text = nullptr;
    ASSERT_EQ(fmiGetString(m, &kString0, 1, &text), fmi2OK);
    // Single reads, the derivative vector, an Integer read and a string read all use the level 3
    // result without evaluating.
    EXPECT_EQ(evaluations(), 0);
    // Indicators need level 4, time reads count as level 15.
    double z[2];
    ASSERT_EQ(fmiGetEventIndicators(m, z, 2), fmi2OK);
    EXPECT_EQ(evaluations(), 1);
    // Reading kTime evaluates once more and lifts levelDone to 15, after which nothing at this
    // time point evaluates.
    EXPECT_EQ(readReal(m, kTime), 0.5);
    EXPECT_EQ(evaluations(), 1);
    EXPECT_EQ(m->levelDone, 15);
    ASSERT_EQ(fmiGetReal(m, all, 5, values), fmi2OK);
    ASSERT_EQ(fmiGetEventIndicators(m, z, 2), fmi2OK);
    readReal(m, kTime);
    EXPECT_EQ(evaluations(), 0);
    // A new time point evaluates again, once.
    ASSERT_EQ(fmiSetTime(m, 0.75), fmi2OK);
    ASSERT_EQ(fmiGetReal(m, all, 5, values), fmi2OK);
    ASSERT_EQ(fmiGetReal(m, all, 5, values), fmi2OK);
    EXPECT_EQ(evaluations(), 1);
    // values[2] holds kAuxiliary0, which equals 2*x[0] at the new time point.
    EXPECT_EQ(values[2], 2.0 * m->x[0]);
}

// In initialisation mode, reads are served without calling the equations until an input changes.
// lastPhase is set to -1 as a marker: a read that evaluates overwrites it, here with 2 and demand
// 0, while a read that does not leaves it at -1.
TEST(VariableGetters, EventAndInitialisationModeReads) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    driveTo(m, kStateInitializationMode);
    int calls = modelData(m).equationCalls;
    readReal(m, kDerivative0);
    readReal(m, kAuxiliary0);
    EXPECT_EQ(modelData(m).equationCalls, calls);  // nothing changed since the initialisation call
    const double input = 2.0;
    ASSERT_EQ(fmiSetReal(m, &kInput0, 1, &input), fmi2OK);
    // A read after a change runs the initialisation call again from its start (the count kept in
    // the record starts again with it), and the value follows the change.
    modelData(m).lastPhase = -1;
    EXPECT_EQ(readReal(m, kDerivative0), -m->p[0] * m->x[0] + input);
    EXPECT_EQ(modelData(m).lastPhase, 2);
    EXPECT_EQ(modelData(m).lastDemand, 0);
    EXPECT_EQ(modelData(m).equationCalls, calls);
    // A second read evaluates nothing.
    modelData(m).lastPhase = -1;
    readReal(m, kDerivative0);
    EXPECT_EQ(modelData(m).lastPhase, -1);

    ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
    fmi2EventInfo info{};
    ASSERT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
    // levelDone is forced to 0 so that the next read in event mode must evaluate; two reads then
    // cost one evaluation, and lastDemand records 5.
    m->levelDone = 0;
    calls = modelData(m).equationCalls;
    readReal(m, kOutput0);
    readReal(m, kAuxiliary0);
    EXPECT_EQ(modelData(m).equationCalls, calls + 1);
    EXPECT_EQ(modelData(m).lastDemand, 5);
}

// Each refused reference is read after kTime in one list. The call returns fmi2Warning, the time
// value before it is written, the refused slot keeps its -1.0, and the last log line names the
// reference.
TEST(VariableGetters, TimeAndRefusedReferences) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    driveTo(m, kStateContinuousTimeMode);
    ASSERT_EQ(fmiSetTime(m, 1.25), fmi2OK);
    for (fmi2ValueReference vr : {0x00000000u, 0x07000000u, 0x08000000u, 0x09000000u, 0x0D000000u, 0xF0000000u,
                                  0x0F000000u, 0x01000006u, 0x01FFFFFFu, 0x02000002u, 0x23000002u, 0x14000001u,
                                  0x05000001u, 0x0A000001u, 0x36000003u, 0x0B000000u, 0x0E000006u}) {
        double values[2] = {-1.0, -1.0};
        const fmi2ValueReference list[2] = {kTime, vr};
        unit.host.clear();
        EXPECT_EQ(fmiGetReal(m, list, 2, values), fmi2Warning) << std::hex << vr;
        EXPECT_EQ(values[0], 1.25);  // values before the refused one stay written
        EXPECT_EQ(values[1], -1.0);
        EXPECT_EQ(unit.host.lines().back().message, refLine("fmiGetReal: cannot get #r%u#", vr));
        EXPECT_EQ(unit.host.lines().back().status, fmi2Warning);
    }
    // Read-only twins are readable.
    EXPECT_EQ(readReal(m, 0x0A000000), m->u[0]);
    EXPECT_EQ(readReal(m, 0x0E000002), m->p[2]);
}

// Integer and Boolean reads convert the stored double toward zero and clamp to the fmi2Integer
// range; NaN gives 0. A Boolean read returns the same number rather than 0 or 1, so 2.9 reads as 2
// in both.
TEST(VariableGetters, IntegerAndBooleanTruncateTowardZero) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    driveTo(m, kStateInitializationMode);
    const struct {
        double stored;
        fmi2Integer read;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {0.5, 0}, {-0.5, 0}, {1e300, 2147483647}, {-1e300, -2147483647 - 1}, {NAN, 0}};
    for (const auto& c : cases) {
        // Written straight into the array, bypassing the setter and its change bookkeeping.
        m->p[1] = c.stored;
        fmi2Integer integer = 99;
        fmi2Boolean boolean = 99;
        unit.host.clear();
        EXPECT_EQ(fmiGetInteger(m, &kParameter1, 1, &integer), fmi2OK);
        EXPECT_EQ(fmiGetBoolean(m, &kParameter1, 1, &boolean), fmi2OK);
        EXPECT_EQ(integer, c.read) << c.stored;
        EXPECT_EQ(boolean, c.read) << c.stored;
        char number[40];
        // The log prints the converted value with %g, so -2147483648 appears as -2.14748e+09.
        snprintf(number, sizeof(number), "%g", static_cast<double>(c.read));
        EXPECT_EQ(unit.host.messages(),
                  (std::vector<std::string>{refLine("fmiGetInteger: #i%u# = ", kParameter1) + number,
                                            refLine("fmiGetBoolean: #b%u# = ", kParameter1) + number}));
    }
}

// p[3] selects a failure mode of the test model, which makes the read of kDerivative0 at a new
// time fail. A runtime error on a Real read is a discard that keeps the instance in
// continuous-time mode. The same error on an Integer or Boolean read, or a failure code on a Real
// read, is an error that terminates the instance.
TEST(VariableGetters, EvaluationFailures) {
    const struct {
        int mode;
        int member;  // 0 Real, 1 Integer, 2 Boolean
        fmi2Status status;
        int stateAfter;
        const char* line;
    } cases[] = {
        {model_config::kModeRuntimeError, 0, fmi2Discard, kStateContinuousTimeMode,
         "fmiGetReal: kvblock_ failed, QiErr = 1"},
        {model_config::kModeRuntimeError, 1, fmi2Error, kStateTerminated, "fmiGetInteger: kvblock_ failed, QiErr = 1"},
        {model_config::kModeRuntimeError, 2, fmi2Error, kStateTerminated, "fmiGetBoolean: kvblock_ failed, QiErr = 1"},
        {model_config::kModeFailureCode, 0, fmi2Error, kStateTerminated, "fmiGetReal: kvblock_ failed, QiErr = 3"},
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        driveTo(m, kStateContinuousTimeMode);
        m->p[3] = c.mode;
        ASSERT_EQ(fmiSetTime(m, 1.0), fmi2OK);
        double real = 0.0;
        fmi2Integer integer = 0;
        unit.host.clear();
        const fmi2Status status = c.member == 0   ? fmiGetReal(m, &kDerivative0, 1, &real)
                                  : c.member == 1 ? fmiGetInteger(m, &kDerivative0, 1, &integer)
                                                  : fmiGetBoolean(m, &kDerivative0, 1, &integer);
        EXPECT_EQ(status, c.status) << c.line;
        EXPECT_EQ(m->instanceState, c.stateAfter) << c.line;
        bool found = false;
        // The failure line may come among other lines, so it is searched for, and its logged
        // status must match the returned one.
        for (const LoggedLine& line : unit.host.lines()) {
            if (line.message == c.line) {
                found = true;
                EXPECT_EQ(line.status, c.status) << c.line;
            }
        }
        EXPECT_TRUE(found) << c.line;
    }
}

// After termination, even a forced levelDone of 0 does not make a read call the equations.
TEST(VariableGetters, TerminatedInstanceIsReadWithoutEvaluation) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    driveTo(m, kStateTerminated);
    m->levelDone = 0;
    const int calls = modelData(m).equationCalls;
    readReal(m, kAuxiliary0);
    EXPECT_EQ(modelData(m).equationCalls, calls);
}

// ---------------------------------------------------------------- strings

TEST(StringAccess, SetAndGetThroughTheInstanceBuffer) {
    // 500 characters plus three more, of which only the first 500 are expected to be kept.
    const std::string longText = std::string(500, 'a') + "cut";
    const struct {
        const char* given;
        std::string stored;
    } cases[] = {{"plain", "plain"},
                 {nullptr, ""},
                 {"with %s and #", "with %s and #"},
                 {longText.c_str(), longText.substr(0, 500)}};
    for (const auto& c : cases) {
        // A string set is accepted in every state tried, including instantiated and terminated. It
        // counts in intInfo[8] but leaves levelDone and inputsChanged alone, so it never forces a
        // new evaluation.
        for (int state : {kStateInstantiated, kStateContinuousTimeMode, kStateTerminated}) {
            UnitInstance unit;
            ModelInstance* m = unit.instance;
            driveTo(m, state);
            const int counter = m->intInfo[8];
            const int levelDone = m->levelDone;
            m->inputsChanged = 0;
            unit.host.clear();
            EXPECT_EQ(fmiSetString(m, &kString0, 1, &c.given), fmi2OK);
            // A NULL value is stored as an empty string, and printf-like characters are stored
            // literally.
            EXPECT_EQ(m->strings[0], c.stored);
            // Position 500 stays a terminator in every case, so at most 500 characters are kept.
            EXPECT_EQ(m->strings[0][500], '\0');
            EXPECT_EQ(m->intInfo[8], counter + 1);
            EXPECT_EQ(m->levelDone, levelDone);
            EXPECT_EQ(m->inputsChanged, 0);
            EXPECT_EQ(unit.host.messages().back(), refLine("fmi2SetString: #s%u# = ", kString0) + c.stored);
            // The get part is skipped in the instantiated state.
            if (state == kStateInstantiated) continue;
            fmi2String read[2] = {nullptr, nullptr};
            const fmi2ValueReference both[] = {kString0, 0x0D000000};
            EXPECT_EQ(fmiGetString(m, both, 2, read), fmi2OK);
            // Both kString0 and 0x0D000000 return the instance buffer itself, compared by pointer.
            EXPECT_EQ(read[0], m->strings[0]);
            EXPECT_EQ(read[1], m->strings[0]);
        }
    }
}

// A refused reference second in the list still lets the first string be stored or read. The set
// refuses 0x0D000000 although the test above reads it, and a refused get leaves its slot NULL.
TEST(StringAccess, RefusedReferences) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    driveTo(m, kStateContinuousTimeMode);
    const char* text = "x";
    for (fmi2ValueReference vr : {0x08000001u, 0x08FFFFFFu, 0x0D000000u, 0x01000000u, 0x00000000u, kTime}) {
        unit.host.clear();
        const fmi2ValueReference list[] = {kString0, vr};
        const char* values[] = {"first", text};
        EXPECT_EQ(fmiSetString(m, list, 2, values), fmi2Warning) << std::hex << vr;
        EXPECT_STREQ(m->strings[0], "first");
        EXPECT_EQ(unit.host.lines().back().message, refLine("fmi2SetString: cannot set #s%u#  ", vr));
        EXPECT_EQ(unit.host.lines().back().status, fmi2Warning);
    }
    for (fmi2ValueReference vr : {0x08000001u, 0x0D000001u, 0x01000000u, 0x00000000u, kTime}) {
        unit.host.clear();
        const fmi2ValueReference list[] = {kString0, vr};
        fmi2String values[2] = {nullptr, nullptr};
        EXPECT_EQ(fmiGetString(m, list, 2, values), fmi2Warning) << std::hex << vr;
        EXPECT_EQ(values[0], m->strings[0]);
        EXPECT_EQ(values[1], nullptr);
        EXPECT_EQ(unit.host.lines().back().message, refLine("fmi2GetString: cannot get #s%u#", vr));
    }
}

// ---------------------------------------------------------------- NULL arguments

TEST(VariableAccessArguments, NullArraysWithElementsAreErrors) {
    // Every entry passes one element with one NULL array. Each must return fmi2Error with exactly
    // one line naming the call, change nothing and leave the instance unterminated. The expected
    // names keep each call's logged prefix: fmi for the real family and fmi2 for the rest.
    const fmi2ValueReference vr[] = {kParameter1};
    double real[1] = {1.0};
    fmi2Integer integer[1] = {1};
    fmi2String text[1] = {"t"};
    const struct {
        const char* name;
        std::function<fmi2Status(ModelInstance*)> call;
    } cases[] = {
        {"fmiSetReal", [&](ModelInstance* m) { return fmiSetReal(m, nullptr, 1, real); }},
        {"fmiSetReal", [&](ModelInstance* m) { return fmiSetReal(m, vr, 1, nullptr); }},
        {"fmiSetInteger", [&](ModelInstance* m) { return fmiSetInteger(m, vr, 1, nullptr); }},
        {"fmiSetBoolean", [&](ModelInstance* m) { return fmiSetBoolean(m, nullptr, 1, integer); }},
        {"fmiGetReal", [&](ModelInstance* m) { return fmiGetReal(m, nullptr, 1, real); }},
        {"fmiGetReal", [&](ModelInstance* m) { return fmiGetReal(m, vr, 1, nullptr); }},
        {"fmiGetInteger", [&](ModelInstance* m) { return fmiGetInteger(m, vr, 1, nullptr); }},
        {"fmiGetBoolean", [&](ModelInstance* m) { return fmiGetBoolean(m, nullptr, 1, integer); }},
        {"fmi2SetString", [&](ModelInstance* m) { return fmiSetString(m, vr, 1, nullptr); }},
        {"fmi2GetString", [&](ModelInstance* m) { return fmiGetString(m, nullptr, 1, text); }},
        {"fmi2SetContinuousStates", [&](ModelInstance* m) { return fmiSetContinuousStates(m, nullptr, 2); }},
        {"fmi2GetDerivatives", [&](ModelInstance* m) { return fmiGetDerivatives(m, nullptr, 2); }},
        {"fmi2GetEventIndicators", [&](ModelInstance* m) { return fmiGetEventIndicators(m, nullptr, 2); }},
        {"fmi2GetContinuousStates", [&](ModelInstance* m) { return fmiGetContinuousStates(m, nullptr, 2); }},
        {"fmi2GetNominalsOfContinuousStates",
         [&](ModelInstance* m) { return fmiGetNominalsOfContinuousStates(m, nullptr, 2); }},
        {"fmi2NewDiscreteStates", [&](ModelInstance* m) { return fmiNewDiscreteStates(m, nullptr); }},
    };
    for (const auto& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        driveTo(m, kStateContinuousTimeMode);
        // fmiNewDiscreteStates is tested in event mode, so the state is set directly for that
        // case.
        if (std::string(c.name) == "fmi2NewDiscreteStates") m->instanceState = kStateEventMode;
        const double p1 = m->p[1];
        unit.host.clear();
        EXPECT_EQ(c.call(m), fmi2Error) << c.name;
        ASSERT_EQ(unit.host.lines().size(), 1u) << c.name;
        EXPECT_EQ(unit.host.lines()[0].message, std::string(c.name) + ": invalid NULL argument");
        EXPECT_EQ(unit.host.lines()[0].status, fmi2Error);
        EXPECT_EQ(m->p[1], p1);
        EXPECT_NE(m->instanceState, kStateTerminated);
    }
    // No elements: NULL arrays are fine.
    UnitInstance unit;
    driveTo(unit.instance, kStateContinuousTimeMode);
    // With zero elements the arrays are not touched, so NULL arrays are accepted and the call
    // succeeds.
    EXPECT_EQ(fmiSetReal(unit.instance, nullptr, 0, nullptr), fmi2OK);
    EXPECT_EQ(fmiGetReal(unit.instance, nullptr, 0, nullptr), fmi2OK);
    EXPECT_EQ(fmiSetString(unit.instance, nullptr, 0, nullptr), fmi2OK);
    EXPECT_EQ(fmiGetString(unit.instance, nullptr, 0, nullptr), fmi2OK);
}

// Each entry passes a NULL instance and must return fmi2Error. The bystander's log stays empty,
// which shows the error did not go to another instance's host.
TEST(VariableAccessArguments, NullComponentIsAnErrorWithoutLogging) {
    const fmi2ValueReference vr[] = {kParameter1};
    double real[2] = {0.0, 0.0};
    fmi2Integer integer[1] = {0};
    fmi2String text[1] = {nullptr};
    fmi2EventInfo info{};
    fmi2Boolean flag = 0;
    fmi2Status status = fmi2OK;
    const std::function<fmi2Status()> calls[] = {
        [&] { return fmiSetReal(nullptr, vr, 1, real); },
        [&] { return fmiSetInteger(nullptr, vr, 1, integer); },
        [&] { return fmiSetBoolean(nullptr, vr, 1, integer); },
        [&] { return fmiSetString(nullptr, vr, 1, text); },
        [&] { return fmiGetReal(nullptr, vr, 1, real); },
        [&] { return fmiGetInteger(nullptr, vr, 1, integer); },
        [&] { return fmiGetBoolean(nullptr, vr, 1, integer); },
        [&] { return fmiGetString(nullptr, vr, 1, text); },
        [&] { return enterInitializationModeDispatch(nullptr); },
        [&] { return exitInitializationModeDispatch(nullptr); },
        [&] { return terminateDispatch(nullptr); },
        [&] { return fmiSetTime(nullptr, 1.0); },
        [&] { return fmiSetContinuousStates(nullptr, real, 2); },
        [&] { return fmiEnterEventMode(nullptr); },
        [&] { return fmiNewDiscreteStates(nullptr, &info); },
        [&] { return fmiEnterContinuousTimeMode(nullptr); },
        [&] { return fmiCompletedIntegratorStep(nullptr, fmi2True, &flag, &flag); },
        [&] { return fmiGetDerivatives(nullptr, real, 2); },
        [&] { return fmiGetEventIndicators(nullptr, real, 2); },
        [&] { return fmiGetContinuousStates(nullptr, real, 2); },
        [&] { return fmiGetNominalsOfContinuousStates(nullptr, real, 2); },
        [&] { return fmiSetRealInputDerivatives(nullptr, vr, 1, integer, real); },
        [&] { return fmiGetRealOutputDerivatives(nullptr, vr, 1, integer, real); },
        [&] { return fmiCancelStep(nullptr); },
        [&] { return fmiGetStatus(nullptr, fmi2DoStepStatus, &status); },
        [&] { return fmiGetRealStatus(nullptr, fmi2LastSuccessfulTime, real); },
        [&] { return fmiGetIntegerStatus(nullptr, fmi2DoStepStatus, integer); },
        [&] { return fmiGetBooleanStatus(nullptr, fmi2Terminated, &flag); },
        [&] { return fmiGetStringStatus(nullptr, fmi2PendingStatus, text); },
    };
    UnitInstance bystander;
    int k = 0;
    for (const auto& call : calls) EXPECT_EQ(call(), fmi2Error) << "call " << k++;
    EXPECT_TRUE(bystander.host.lines().empty());
}
}  // namespace
