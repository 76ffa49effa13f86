// The fixed patterns of the gas-turbine equations: scalar equations solved in line, the call-text
// frame, assertions with messages built from pieces and the medium-validity assertions, checked
// through what the host's logger receives.
#include <math.h>

#include "gas_conventions.h"
#include "gas_frame_fixture.h"
#include "gas_relations.h"
#include "modelica_function.h"
#include "runtime_trap.h"

namespace {
using namespace gas_turbine;
using GasConventions = GasFrameTest;

// One row of the in-line scalar-solver table for a·x = rhs. It gives the value x holds before the
// call, the option bits written to intInfo[1], and the expected outcome: the value of x, whether a
// model error is raised, and the one logged line (nullptr means the log must stay empty).
struct ScalarCase {
    const char* name;
    // True selects solveScalarInLine, which takes the body and so sees the options in intInfo[1];
    // false selects solveScalarAlways, which takes no body at all.
    bool consistencyTest;
    double a;
    double rhs;
    double preset;
    int options;
    double expected;  // NaN: expect NaN
    bool raises;
    const char* line;  // a logged line, or nullptr for none
};

// Traced from the rows: 4·x = 2 gives 0.5, and a NaN coefficient divides through to NaN. A zero
// coefficient with a non-zero or NaN right side raises and leaves the preset 9. 0·x = 0 keeps the
// preset, logging the minimum-norm line only when bit 0x1000 is set. The always form raises on a
// zero coefficient even when the right side is zero.
const ScalarCase kScalarCases[] = {
    {"regular", true, 4.0, 2.0, 9.0, 0, 0.5, false, nullptr},
    {"NaN coefficient divides", true, NAN, 2.0, 9.0, 0, NAN, false, nullptr},
    {"inconsistent", true, 0.0, 2.0, 9.0, 0, 9.0, true,
     "Error: Singular inconsistent scalar system for N = (B)/(A) = 2/0"},
    {"NaN right side is inconsistent", true, 0.0, NAN, 9.0, 0, 9.0, true,
     "Error: Singular inconsistent scalar system for N = (B)/(A) = nan/0"},
    {"0 x = 0 keeps the preset silently", true, 0.0, 0.0, 9.0, 0, 9.0, false, nullptr},
    {"0 x = 0 with the warning bit", true, 0.0, 0.0, 9.0, 0x1000, 9.0, false,
     "Singular scalar system. Using minimum norm solution for N = 9\n"},
    {"always form, regular", false, -2.0, 3.0, 9.0, 0, -1.5, false, nullptr},
    {"always form, zero coefficient", false, 0.0, 0.0, 9.0, 0x1000, 9.0, true,
     "Error: Scalar system is always singular for N = (B)/(A) = 0/0"},
};

// Each case clears the log and writes its own options, so no case sees lines or bits left by an
// earlier one.
TEST_F(GasConventions, ScalarEquationsSolvedInLine) {
    for (const ScalarCase& c : kScalarCases) {
        SCOPED_TRACE(c.name);
        unit.host.clear();
        intInfo[1] = c.options;
        double x = c.preset;
        // raises runs the lambda and reports whether a model error left it; x is captured by
        // reference, so the value left behind after a raise is still checked.
        const bool raised = raises([&] {
            if (c.consistencyTest) {
                solveScalarInLine(b, &x, c.a, c.rhs, "N", "B", "A");
            } else {
                solveScalarAlways(&x, c.a, c.rhs, "N", "B", "A");
            }
        });
        EXPECT_EQ(raised, c.raises);
        // NaN never compares equal to itself, so a NaN expectation is checked with isnan instead
        // of EXPECT_EQ.
        if (isnan(c.expected)) {
            EXPECT_TRUE(isnan(x));
        } else {
            EXPECT_EQ(x, c.expected);
        }
        // count demands exactly one line equal to the text, so the message may neither repeat nor
        // merge into another line.
        if (c.line != nullptr) {
            EXPECT_EQ(count(c.line), 1);
        } else {
            EXPECT_TRUE(unit.host.messages().empty());
        }
    }
}

// A function that raises inside its own frame, as a medium function does.
double failingFunction() {
    // The frame puts the function's name on the thread's name stack; the division by zero raises
    // before LeaveModelicaFunction, so the name is still listed when the error is reported.
    ModelicaFunctionFrame frame;
    EnterModelicaFunction(&frame, "ThermoPower.Media.Air.molarMass_Unique1");
    DivisionError("1", 1.0, "0", 0.0);
    LeaveModelicaFunction(&frame);
    return 0.0;
}

TEST_F(GasConventions, ErrorInsideACallListsTheCallTextBelowTheFunction) {
    const char* callText = "ThermoPower.Media.Air.molarMass_Unique1(\nstate)";
    // The call text is entered before the function frame, so it sits below the function on the
    // stack and is expected on the log line right after the function name.
    EXPECT_TRUE(raises([&] {
        beginCallText(callText);
        failingFunction();
        endCallText();
    }));
    const std::vector<std::string> lines = unit.host.messages();
    int function = -1, call = -1;
    // Both indices keep their last match; the test needs the function line found and the call text
    // at exactly the next index.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "ThermoPower.Media.Air.molarMass_Unique1") function = static_cast<int>(i);
        if (lines[i] == callText) call = static_cast<int>(i);
    }
    ASSERT_GE(function, 0);
    EXPECT_EQ(call, function + 1);
}

TEST_F(GasConventions, CallFrameEndsWithAnEmptyNameStack) {
    // beginCallText makes the thread context's own callTextFrame the only entry of the name stack,
    // and endCallText must empty it again.
    beginCallText("f(x)");
    EXPECT_EQ(GetThreadContext()->functionStack, &GetThreadContext()->callTextFrame);
    EXPECT_EQ(GetThreadContext()->functionStack->next, nullptr);
    double data[4] = {0.23, 0.015, 0.005, 0.75};
    RealRealArrayFields state;
    // The state record takes the two scalars and wraps the caller's data pointer as a
    // one-dimensional array of length 4; the pointer equality below checks that the data is not
    // copied.
    mediumState(&state, 1e5, 300.0, data, 4);
    EXPECT_EQ(state.first, 1e5);
    EXPECT_EQ(state.second, 300.0);
    ASSERT_EQ(state.array.ndims, 1);
    EXPECT_EQ(state.array.dims[0], 4);
    EXPECT_EQ(state.array.data, data);
    endCallText();
    EXPECT_EQ(GetThreadContext()->functionStack, nullptr);
}

// One row of the plain medium assertions. The temperature field appears only in the pressure
// message, fraction is the 1-based substance index of a mass-fraction check, and condition is the
// text reported as failed.
struct MediumCase {
    const char* name;
    int kind;  // 0 pressure, 1 temperature, 2 mass fraction
    double value;
    double temperature;
    int fraction;
    const char* medium;
    const char* condition;
    const char* message;  // nullptr: the assertion holds
};

const MediumCase kPlainCases[] = {
    {"negative pressure", 0, -1.0, 300.0, 0, "Air", "gtDyns.AirSource.p0 >= 0.0",
     "Pressure (= -1 Pa) of medium \"Air\" is negative\n(Temperature = 300 K)"},
    {"zero pressure holds", 0, 0.0, 300.0, 0, "Air", "gtDyns.AirSource.p0 >= 0.0", nullptr},
    {"temperature 6000 holds", 1, 6000.0, 0.0, 0, "NaturalGas", "c", nullptr},
    {"temperature above 6000", 1, 6000.0001, 0.0, 0, "NaturalGas",
     "gtDyns.FuelSource.T >= 200 and gtDyns.FuelSource.T <= 6000",
     "\nTemperature T (=6000 K = 200 K) is not in the allowed range\n200 K <= T <= 6000 K\n"
     "required from medium model \"NaturalGas\"."},
    {"temperature NaN", 1, NAN, 0.0, 0, "FlueGas", "c",
     "\nTemperature T (=nan K = 200 K) is not in the allowed range\n200 K <= T <= 6000 K\n"
     "required from medium model \"FlueGas\"."},
    {"fraction joins its value to the substance", 2, 1.5, 0.0, 2, "Air", "c",
     "Mass fraction X[2] = 1.5of substance Water\nof medium Air is not in the range 0..1"},
    {"flue-gas fraction 4", 2, -0.002, 0.0, 4, "FlueGas", "c",
     "Mass fraction X[4] = -0.002of substance Carbondioxide\nof medium FlueGas is not in the range 0..1"},
    {"natural-gas fraction 3", 2, 1.2345678, 0.0, 3, "NaturalGas", "c",
     "Mass fraction X[3] = 1.23457of substance Methane\nof medium NaturalGas is not in the range 0..1"},
    {"fraction bound holds", 2, -1e-05, 0.0, 1, "FlueGas", "c", nullptr},
};

TEST_F(GasConventions, MediumAssertionsOnParametersPrintTheirMessages) {
    for (const MediumCase& c : kPlainCases) {
        SCOPED_TRACE(c.name);
        unit.host.clear();
        const bool raised = raises([&] {
            if (c.kind == 0) assertPressurePlain(c.condition, c.value, c.temperature, c.medium);
            if (c.kind == 1) assertTemperaturePlain(c.condition, c.value, c.medium);
            if (c.kind == 2) assertMassFractionPlain(c.condition, c.fraction, c.value, c.medium);
        });
        EXPECT_EQ(raised, c.message != nullptr);
        if (c.message != nullptr) {
            // The logged line is the message and the condition, each indented by two spaces and
            // ended by a newline; on a mismatch the last logged line is printed to show what came
            // instead.
            const std::string expected = std::string("  ") + c.message + "\n  Failed condition: " + c.condition + "\n";
            EXPECT_EQ(count(expected), 1) << (unit.host.messages().empty() ? "" : unit.host.messages().back());
        }
        // Every assertion, raised or not, must leave the name stack empty.
        EXPECT_EQ(GetThreadContext()->functionStack, nullptr);
    }
}

TEST_F(GasConventions, RelationAssertionsUseTheRelationTextsAsCondition) {
    // With event iteration active, relations are evaluated on the current value, so 150 K, below
    // 200, fails at once.
    R->iterationActive = 1;
    W[266] = 150.0;  // relation 14: gtDyns.gasTurbine.turbine.gas_in.T >= 200
    EXPECT_TRUE(raises([&] { assertTemperatureRelations(b, 14, W[266], "FlueGas"); }));
    EXPECT_TRUE(
        logged("Failed condition: gtDyns.gasTurbine.turbine.gas_in.T >= 200 and "
                   "gtDyns.gasTurbine.turbine.gas_in.T <= 6000\n"));
    unit.host.clear();
    // Relations 31 and 32 are the lower and upper bound of one fraction; 1.1 exceeds the upper
    // bound of 1.00001.
    W[457] = 1.1;  // relations 31, 32: PressDrop1.gas.X[1]
    EXPECT_TRUE(raises([&] { assertMassFractionRelations(b, 31, 1, W[457], "FlueGas"); }));
    EXPECT_TRUE(
        logged("  Mass fraction X[1] = 1.1of substance Oxygen\nof medium FlueGas is not in the range "
                   "0..1\n  Failed condition: gtDyns.gasTurbine.PressDrop1.gas.X[1] >= -1E-05 and "
                   "gtDyns.gasTurbine.PressDrop1.gas.X[1] <= 1.00001\n"));
    unit.host.clear();
    // 3.0 makes the negated flow negative, so relation 2 fails. The relation text is reported
    // verbatim, leading space included, hence two spaces after "Failed condition:".
    W[19] = 3.0;  // relation 2: " -gtDyns.AirSource.flange.m_flow >= 0"
    EXPECT_TRUE(raises([&] { assertRelationConstant(b, 2, "The compressor model does not support flow reversal"); }));
    EXPECT_EQ(count("  The compressor model does not support flow reversal\n  Failed condition:  "
                    "-gtDyns.AirSource.flange.m_flow >= 0\n"),
              1);
}

TEST_F(GasConventions, OutsideEventIterationAnAssertionSeesTheOldRelationValue) {
    // Relation 27 (chamber pressure >= 0) is true; the pressure turns negative without event
    // iteration: the indicator moves, the value and so the assertion do not.
    R->iterationActive = 1;
    // The first evaluation, inside event iteration, records relation 27 as true at pressure 5.
    X[0] = 5.0;
    assertPressureRelation(b, 27, X[0], X[1], "FlueGas");
    R->iterationActive = 0;
    X[0] = -5.0;
    // Outside event iteration only the crossing indicator moves: Z[52], at index 2·(27−1), becomes
    // the new pressure minus the hysteresis of slot 26, while the assertion still reads the stored
    // true value.
    EXPECT_FALSE(raises([&] { assertPressureRelation(b, 27, X[0], X[1], "FlueGas"); }));
    EXPECT_EQ(Z[52], -5.0 - R->relationHysteresis[26]);
    EXPECT_LT(Z[52], 0.0);
    R->iterationActive = 1;
    // Once event iteration is active again, the relation is re-evaluated on −5 and the assertion
    // fails.
    EXPECT_TRUE(raises([&] { assertPressureRelation(b, 27, X[0], X[1], "FlueGas"); }));
}

TEST_F(GasConventions, MessagesJoinNumbersWithSixSignificantDigits) {
    // Text pieces are joined unchanged and numbers keep six significant digits: 3.14159265 prints
    // as 3.14159, and −1e-7 as -1e-07.
    const MessagePiece pieces[] = {textPiece("a="), numberPiece(3.14159265), textPiece(", b="), numberPiece(-1e-7),
                                   textPiece(".")};
    EXPECT_STREQ(joinMessage(pieces, 5), "a=3.14159, b=-1e-07.");
    ResetCallStack();
}

// Substance indices are 1-based and follow each medium's own order; index 0, an index past the
// last substance, or an unknown medium such as Steam gives nullptr.
TEST_F(GasConventions, SubstancesFollowEachMediumsOrder) {
    const struct {
        const char* medium;
        int i;
        const char* substance;
    } cases[] = {{"Air", 1, "Oxygen"},         {"Air", 2, "Water"},
                 {"Air", 3, "Argon"},          {"Air", 4, "Nitrogen"},
                 {"Air", 5, nullptr},          {"FlueGas", 2, "Argon"},
                 {"FlueGas", 3, "Water"},      {"FlueGas", 4, "Carbondioxide"},
                 {"FlueGas", 5, "Nitrogen"},   {"NaturalGas", 1, "Nitrogen"},
                 {"NaturalGas", 3, "Methane"}, {"NaturalGas", 0, nullptr},
                 {"Steam", 1, nullptr}};
    for (const auto& c : cases) {
        const char* s = substanceName(c.medium, c.i);
        if (c.substance == nullptr) {
            // A null result is checked by pointer equality, since EXPECT_STREQ would treat two
            // nulls as equal strings anyway and hide the intent.
            EXPECT_EQ(s, nullptr) << c.medium << c.i;
        } else {
            EXPECT_STREQ(s, c.substance) << c.medium << c.i;
        }
    }
}
}  // namespace
