// The fixed patterns of the gas-turbine equations: checked arithmetic, scalar equations solved
// in line, the call-text frame around a Modelica function call, assertions with messages built
// from pieces, and the medium-validity assertions that guard every medium state of the plant.
//
// Everything here may raise a model error (logged with the time and the function-name stack,
// errorCode := 1, unwinds to the innermost trap: the nonlinear-system block whose residual is
// being evaluated, else the driver). Callers hold no object with a destructor across these calls.
//
// How to use:
//   Checked division a/b with the texts of a and b: SafeDivide(a, "A", b, "B") (messages.h);
//   a reciprocal is SafeDivide(1.0, "1.0", b, "B"). A NaN divisor divides (no report).
//   Checked square root: SafeSqrt(x, "A"); -0.0 passes, a negative or NaN x fails.
//
//   Scalar equation a*x = b solved for x (text N of x, texts B of b and A of a):
//     with the consistency test (the x preset first: 0 in the initial sections, the latest
//     stored left-limit value in the demand sections):
//       W[k] = preset; solveScalarInLine(b, &W[k], a, rhs, "N", "B", "A");
//     without it (a vanishes only for a degenerate parameter):
//       solveScalarAlways(&W[k], a, rhs, "N", "B", "A");
//
//   Call of a Modelica function (medium or table function, table constructor):
//       beginCallText("ThermoPower.Media.Air.molarMass_Unique1(\n...)");
//       RealRealArrayFields state;
//       mediumState(&state, p, T, &DP[117], 4);     // arguments built after the frame
//       W[484] = ThermoPower_Media_Air_molarMass_Unique1(state);
//       endCallText();                              // ResetCallStack: frames and temporaries
//     the medium calls in one line:
//       W[484] = framedStateCall(ThermoPower_Media_Air_molarMass_Unique1, "...", p, T, &DP[117], 4);
//
//   Assertion with a message made of pieces (numbers become String(v) with six digits):
//       const MessagePiece pieces[] = {textPiece("Value ("), numberPiece(v), textPiece(") too low")};
//       assertWithPieces(b, condition, "C", pieces, 3);
//     condition is a GasCondition: the relations j (of gas_relations.h) that form a conjunction,
//     or a plain comparison of parameters; see below. ResetCallStack follows, as the pattern says.
//   Assertion with a constant message on one relation (flow direction, oxygen):
//       assertRelationConstant(b, 2, "The compressor model does not support flow reversal");
//
//   Medium-validity assertions ("Air", "FlueGas" or "NaturalGas"):
//     variable state, guarded by relations (pressure j, temperature pair j/j+1, mass-fraction
//     pair j/j+1 of the relation table; condition texts come from the relation texts):
//       assertPressureRelation(b, 27, X[0], X[1], "FlueGas");
//       assertTemperatureRelations(b, 28, X[1], "FlueGas");
//       assertMassFractionRelations(b, 17, 1, X[2], "FlueGas");      // X[1] of the medium
//     parameter state, plain comparisons, the whole condition text given:
//       assertPressurePlain("gtDyns.AirSource.p0 >= 0.0", DP[115], DP[116], "Air");
//       assertTemperaturePlain("gtDyns.AirSource.T >= 200 and gtDyns.AirSource.T <= 6000", DP[116], "Air");
//       assertMassFractionPlain("...X[1] >= -1E-05 and ...X[1] <= 1.00001", 1, x, "Air");
#pragma once

#include "gas_sections.h"
#include "messages.h"
#include "small_builtins.h"

struct ThermodynamicState;

namespace gas_turbine {

// Option bit of intInfo[1]: log the minimum-norm solution of a singular scalar equation.
inline constexpr int kOptionSingularWarning = 0x1000;

// Medium names as the messages print them.
inline constexpr char kMediumAir[] = "Air";
inline constexpr char kMediumFlueGas[] = "FlueGas";
inline constexpr char kMediumNaturalGas[] = "NaturalGas";

// ---------------------------------------------------------------------------------------------
// Scalar equations solved in line
// ---------------------------------------------------------------------------------------------

// a*x = rhs for *x with the consistency test. *x holds its preset value on entry: a != 0 gives
// rhs/a; a == 0 with rhs != 0 raises "Singular inconsistent scalar system"; 0*x = 0 keeps the
// preset and, with option bit 0x1000, logs the minimum-norm warning. NaN counts as non-zero.
void solveScalarInLine(const GasBody& b, double* x, double a, double rhs, const char* name, const char* rhsText,
                       const char* aText);
// a*x = rhs for *x without the consistency test: a == 0 raises "Scalar system is always singular".
void solveScalarAlways(double* x, double a, double rhs, const char* name, const char* rhsText, const char* aText);

// ---------------------------------------------------------------------------------------------
// Call-text frame
// ---------------------------------------------------------------------------------------------

// Puts callText in the thread's call-text slot and makes it the only entry of the function-name
// stack; an error inside the called function lists its own frames, then callText.
void beginCallText(const char* callText);
// ResetCallStack after the call: empties the name stack and releases the thread's temporaries.
void endCallText();
// One-dimensional view of n doubles (no copy; sizes on the thread's size stack until the next
// ResetCallStack).
RealArray vectorView(double* data, int n);
// The medium state {p, T, X} of a medium-function call, X a view of n mass fractions.
RealRealArrayFields* mediumState(RealRealArrayFields* state, double p, double T, double* X, int n);

// Framed medium calls: beginCallText(callText), the arguments built after it (the state and the
// views of n mass fractions), the call, endCallText().
// A function of the medium state (p, T, X): molar mass, gas constant, heat capacity.
typedef double (*StateFunction)(const ThermodynamicState* state);
double framedStateCall(StateFunction function, const char* callText, double p, double T, double* X, int n);
// A function of a pressure p2 and the medium state (p, T, X): an isentropic enthalpy.
typedef double (*PressureStateFunction)(double p2, const ThermodynamicState* state);
double framedStateCall(PressureStateFunction function, const char* callText, double p2, double p, double T, double* X,
                       int n);
// A mixture enthalpy h_TX(T, X, true, ZeroAt25C, 0.0).
typedef double (*EnthalpyFunction)(double T, const RealArray* X, int exclEnthForm, int refChoice, double h_off);
double framedEnthalpy(EnthalpyFunction function, const char* callText, double T, double* X, int n);
// Its derivative h_TX:der(T, X, true, ZeroAt25C, 0.0, T_der, X_der, 0.0) in the direction
// (T_der, X_der[0..n-1]).
typedef double (*EnthalpyChangeFunction)(double T, const RealArray* X, int exclEnthForm, int refChoice, double h_off,
                                         double T_der, const RealArray* X_der, double h_off_der);
double framedEnthalpyChange(EnthalpyChangeFunction function, const char* callText, double T, double* X, int n,
                            double T_der, double* X_der);

// ---------------------------------------------------------------------------------------------
// Assertions
// ---------------------------------------------------------------------------------------------

// One piece of an assertion message: a text, or a number shown as String(v) (six significant
// digits, left-justified, no minimum width).
struct MessagePiece {
    const char* text;  // NULL for a number
    double value;
};
constexpr MessagePiece textPiece(const char* text) { return MessagePiece{text, 0.0}; }
constexpr MessagePiece numberPiece(double value) { return MessagePiece{nullptr, value}; }

// The condition of an assertion: a conjunction of up to four relations of the relation table
// (evaluated left to right with the relation pattern, stopping at the first false one), or,
// when relationCount is 0, the plain value of a comparison of parameters.
struct GasCondition {
    int relations[4];
    int relationCount;
    bool plainValue;
};
constexpr GasCondition relationCondition(int j) { return GasCondition{{j, 0, 0, 0}, 1, false}; }
constexpr GasCondition relationPairCondition(int j) { return GasCondition{{j, j + 1, 0, 0}, 2, false}; }
constexpr GasCondition plainCondition(bool value) { return GasCondition{{0, 0, 0, 0}, 0, value}; }

// Evaluates the condition once (the relations with their side effects).
bool evaluateCondition(const GasBody& b, const GasCondition& condition);
// Joins the pieces into one string on the thread's string area (released by ResetCallStack).
const char* joinMessage(const MessagePiece* pieces, int count);
// The assertion pattern with a message of pieces: evaluate; when false, evaluate again, build
// the message and call RuntimeAssert(second value, conditionText, message); ResetCallStack in
// every case.
void assertWithPieces(const GasBody& b, const GasCondition& condition, const char* conditionText,
                      const MessagePiece* pieces, int count);
// The assertion pattern with a constant message: as above without the ResetCallStack.
void assertConstant(const GasBody& b, const GasCondition& condition, const char* conditionText, const char* message);
// assertConstant on relation j with its relation text as the condition text.
void assertRelationConstant(const GasBody& b, int j, const char* message);

// ---------------------------------------------------------------------------------------------
// Medium-validity assertions
// ---------------------------------------------------------------------------------------------

// Pressure sign, condition "P >= 0.0": message "Pressure (= <p> Pa) of medium \"<medium>\" is
// negative\n(Temperature = <T> K)".
void assertPressureRelation(const GasBody& b, int j, double p, double T, const char* medium);
void assertPressurePlain(const char* conditionText, double p, double T, const char* medium);
// Temperature range 200..6000 K (relations j and j + 1 of the table, or plain).
void assertTemperatureRelations(const GasBody& b, int j, double T, const char* medium);
void assertTemperaturePlain(const char* conditionText, double T, const char* medium);
// Mass fraction i (1-based, names the substance) in -1e-5..1.00001 (relations j, j + 1, or plain).
void assertMassFractionRelations(const GasBody& b, int j, int i, double x, const char* medium);
void assertMassFractionPlain(const char* conditionText, int i, double x, const char* medium);
// The substance of mass fraction i of the medium ("Oxygen", ...); NULL for an unknown pair.
const char* substanceName(const char* medium, int i);

}  // namespace gas_turbine
