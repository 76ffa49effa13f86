// The fixed patterns of the gas-turbine equations (see gas_conventions.h). Everything here runs
// inside model evaluations and may raise: no object with a destructor.
#include "gas_conventions.h"

#include <string.h>

#include "array_helpers.h"
#include "gas_media_functions.h"
#include "gas_relations.h"
#include "simple_strings.h"
#include "thread_context.h"

namespace gas_turbine {
namespace {
// Flags of SingularScalarError: raise, and raise as "always singular".
constexpr int kSingularInconsistent = 2;
// Passed only by solveScalarAlways, which raises on a zero coefficient whatever the right-hand
// side; solveScalarInLine passes kSingularInconsistent instead.
constexpr int kSingularAlways = 3;

// Pieces of the medium-validity messages.
constexpr char kPressureStart[] = "Pressure (= ";
// Both pressure assertions join these in one fixed order: start, p, this piece, medium name, the
// negative piece, T, end, which makes seven pieces.
constexpr char kPressureMedium[] = " Pa) of medium \"";
constexpr char kPressureNegative[] = "\" is negative\n(Temperature = ";
constexpr char kPressureEnd[] = " K)";
constexpr char kTemperatureStart[] = "\nTemperature T (=";
constexpr char kTemperatureRange[] =
    " K = 200 K) is not in the allowed range\n200 K <= T <= 6000 K\nrequired from medium model \"";
constexpr char kTemperatureEnd[] = "\".";
// The fraction message runs kFractionStart[i], x, this piece, the substance name, kFractionMedium,
// the medium name, then kFractionEnd.
constexpr char kFractionOf[] = "of substance ";
constexpr char kFractionMedium[] = "\nof medium ";
constexpr char kFractionEnd[] = " is not in the range 0..1";
// "Mass fraction X[i] = " for i = 1..5.
constexpr const char* kFractionStart[6] = {nullptr,
                                           "Mass fraction X[1] = ",
                                           "Mass fraction X[2] = ",
                                           "Mass fraction X[3] = ",
                                           "Mass fraction X[4] = ",
                                           "Mass fraction X[5] = "};
constexpr char kConjunction[] = " and ";

// Species of each medium in the order of its mass fractions.
struct MediumSpecies {
    // Matched by string content with strcmp, so any caller string equal to "Air" finds the entry,
    // not only kMediumAir itself.
    const char* medium;
    const char* species[5];
    // Bounds the 1-based index that substanceName accepts; slots past count are null.
    int count;
};
constexpr MediumSpecies kMediumSpecies[3] = {
    {kMediumAir, {"Oxygen", "Water", "Argon", "Nitrogen", nullptr}, 4},
    {kMediumFlueGas, {"Oxygen", "Argon", "Water", "Carbondioxide", "Nitrogen"}, 5},
    {kMediumNaturalGas, {"Nitrogen", "Carbondioxide", "Methane", nullptr, nullptr}, 3},
};

// Inclusive bounds. NaN fails both comparisons, so it counts as out of range.
bool inTemperatureRange(double T) { return T >= 200.0 && T <= 6000.0; }
// Allows 1e-5 beyond each end of 0..1. NaN fails.
bool inFractionRange(double x) { return x >= -1e-05 && x <= 1.00001; }

// A failed condition raises with the joined message; ResetCallStack in every case.
void assertPiecesPlain(bool holds, const char* conditionText, const MessagePiece* pieces, int count) {
    // Plain conditions have no relations to evaluate again, so RuntimeAssert gets 0 directly. The
    // message is joined only on failure, so a passing check builds no strings.
    if (!holds) RuntimeAssert(0, conditionText, joinMessage(pieces, count));
    // Runs on both paths and releases the joined message with any other thread temporaries.
    ResetCallStack();
}

// The mass-fraction assertion once its (last) condition value is known; ResetCallStack after.
// An unknown medium or index is a fault of the generated code.
void assertFraction(bool holds, const char* conditionText, int i, double x, const char* medium) {
    // A null result covers both an unknown medium and i outside 1..count. It is checked before
    // kFractionStart[i] is read, which keeps the index in range. For example, ("NaturalGas", 4)
    // gives null even though kFractionStart[4] exists.
    const char* substance = substanceName(medium, i);
    if (substance == nullptr) {
        RaiseError("Mass fraction check of an unknown substance");
        return;
    }
    const MessagePiece pieces[] = {
        textPiece(kFractionStart[i]), numberPiece(x),    textPiece(kFractionOf), textPiece(substance),
        textPiece(kFractionMedium),   textPiece(medium), textPiece(kFractionEnd)};
    // The count must match the seven entries of pieces above.
    assertPiecesPlain(holds, conditionText, pieces, 7);
}

// The condition text of a range pair: the two relation texts joined by " and ".
const char* pairConditionText(int j) {
    // For example, relation texts "A" and "B" give "A and B". This runs only on failure paths, so
    // passing checks concatenate nothing.
    return StringConcat(StringConcat(gasRelation(j).relation, kConjunction), gasRelation(j + 1).relation);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scalar equations solved in line
// ---------------------------------------------------------------------------------------------

void solveScalarInLine(const GasBody& b, double* x, double a, double rhs, const char* name, const char* rhsText,
                       const char* aText) {
    // For example, a = 2 and rhs = 6 give *x = 3.
    if (a != 0.0) {
        *x = rhs / a;
    } else if (rhs != 0.0) {
        // Only a zero coefficient with a nonzero right-hand side is inconsistent. 0*x = 0 falls
        // through to the branch below.
        SingularScalarError(name, rhsText, aText, rhs, a, kSingularInconsistent);
    } else if ((b.intInfo[1] & kOptionSingularWarning) != 0) {
        // Without the option bit, 0*x = 0 keeps the preset silently.
        SingularScalarWarning(name, *x);
    }
}

// Takes no GasBody because no option bit is consulted here.
void solveScalarAlways(double* x, double a, double rhs, const char* name, const char* rhsText, const char* aText) {
    if (a != 0.0) {
        *x = rhs / a;
    } else {
        // Raises even when rhs is 0, leaving *x untouched.
        SingularScalarError(name, rhsText, aText, rhs, a, kSingularAlways);
    }
}

// ---------------------------------------------------------------------------------------------
// Call-text frame
// ---------------------------------------------------------------------------------------------

void beginCallText(const char* callText) {
    ThreadRuntimeContext* context = GetThreadContext();
    // A single per-thread slot. A second beginCallText before endCallText overwrites it.
    context->callTextFrame.name = callText;
    // The null link makes callText the only entry, so whatever stack was there is dropped from
    // error reports.
    context->callTextFrame.next = nullptr;
    context->functionStack = &context->callTextFrame;
}

void endCallText() {
    ThreadRuntimeContext* context = ResetCallStack();
    // Clears the slot so a later report cannot show a finished call's text.
    context->callTextFrame.name = nullptr;
}

RealArray vectorView(double* data, int n) { return RealArrayView(data, 1, n); }

RealRealArrayFields* mediumState(RealRealArrayFields* state, double p, double T, double* X, int n) {
    // The record takes T, the fraction view, then p, while this function's own parameters come in
    // the order p, T, X.
    return RealRealArrayRecord(state, T, vectorView(X, n), p);
}

namespace {
// call(&state) for the state (p, T, X[0..n-1]) in the frame of callText.
template <typename Call>
double framedState(const char* callText, double p, double T, double* X, int n, Call call) {
    // Opened before the state is built, so the view's size entries belong to this frame and
    // endCallText releases them.
    beginCallText(callText);
    RealRealArrayFields fields;
    mediumState(&fields, p, T, X, n);
    const ThermodynamicState state = MediumState(fields);
    // A raise inside call unwinds past endCallText, leaving callText on the name stack for the
    // error report.
    const double result = call(&state);
    endCallText();
    return result;
}
}  // namespace

double framedStateCall(StateFunction function, const char* callText, double p, double T, double* X, int n) {
    // The lambda adapts the plain function pointer to the single-argument call shape that
    // framedState expects.
    return framedState(callText, p, T, X, n, [function](const ThermodynamicState* state) { return function(state); });
}

double framedStateCall(PressureStateFunction function, const char* callText, double p2, double p, double T, double* X,
                       int n) {
    // p2 is captured by value and passed ahead of the state.
    return framedState(callText, p, T, X, n,
                       [function, p2](const ThermodynamicState* state) { return function(p2, state); });
}

double framedEnthalpy(EnthalpyFunction function, const char* callText, double T, double* X, int n) {
    beginCallText(callText);
    const RealArray x = vectorView(X, n);
    // The three constants fill exclEnthForm, refChoice and h_off of EnthalpyFunction.
    const double h = function(T, &x, 1, 2, 0.0);
    endCallText();
    return h;
}

double framedEnthalpyChange(EnthalpyChangeFunction function, const char* callText, double T, double* X, int n,
                            double T_der, double* X_der) {
    beginCallText(callText);
    const RealArray x = vectorView(X, n);
    const RealArray xDer = vectorView(X_der, n);
    // The trailing 0.0 is h_off_der. The other constants match framedEnthalpy.
    const double h = function(T, &x, 1, 2, 0.0, T_der, &xDer, 0.0);
    endCallText();
    return h;
}

// ---------------------------------------------------------------------------------------------
// Assertions
// ---------------------------------------------------------------------------------------------

bool evaluateCondition(const GasBody& b, const GasCondition& condition) {
    // Any count of zero or less selects the plain value. Negative counts are treated as plain too.
    if (condition.relationCount <= 0) return condition.plainValue;
    // The cap keeps the loop inside relations[4].
    const int count = condition.relationCount < 4 ? condition.relationCount : 4;
    for (int k = 0; k < count; ++k) {
        // Stops at the first false relation, so the relations after it are not evaluated and their
        // side effects do not happen.
        if (!relationHolds(b, condition.relations[k])) return false;
    }
    return true;
}

const char* joinMessage(const MessagePiece* pieces, int count) {
    const char* message = "";
    for (int k = 0; k < count; ++k) {
        // For example, {"Value (", 12, ") too low"} joins to "Value (12) too low".
        const char* piece = pieces[k].text != nullptr ? pieces[k].text : RealToStringDefault(pieces[k].value, 1, 0);
        // Each concatenation yields a new string on the thread's string area. Only the final one
        // is returned.
        message = StringConcat(message, piece);
    }
    return message;
}

void assertWithPieces(const GasBody& b, const GasCondition& condition, const char* conditionText,
                      const MessagePiece* pieces, int count) {
    if (!evaluateCondition(b, condition)) {
        // Evaluated again only after a failure. RuntimeAssert receives this second result, not the
        // first.
        const bool second = evaluateCondition(b, condition);
        RuntimeAssert(second ? 1 : 0, conditionText, joinMessage(pieces, count));
    }
    // Also releases temporaries made while evaluating the relations, even when the condition
    // passes.
    ResetCallStack();
}

void assertConstant(const GasBody& b, const GasCondition& condition, const char* conditionText, const char* message) {
    // This variant skips ResetCallStack, so its temporaries stay until the caller's next reset.
    if (evaluateCondition(b, condition)) return;
    const bool second = evaluateCondition(b, condition);
    RuntimeAssert(second ? 1 : 0, conditionText, message);
}

void assertRelationConstant(const GasBody& b, int j, const char* message) {
    // The relation's own text serves as the condition text.
    assertConstant(b, relationCondition(j), gasRelation(j).relation, message);
}

// ---------------------------------------------------------------------------------------------
// Medium-validity assertions
// ---------------------------------------------------------------------------------------------

void assertPressureRelation(const GasBody& b, int j, double p, double T, const char* medium) {
    const MessagePiece pieces[] = {
        textPiece(kPressureStart),    numberPiece(p), textPiece(kPressureMedium), textPiece(medium),
        textPiece(kPressureNegative), numberPiece(T), textPiece(kPressureEnd)};
    assertWithPieces(b, relationCondition(j), gasRelation(j).relation, pieces, 7);
}

void assertPressurePlain(const char* conditionText, double p, double T, const char* medium) {
    const MessagePiece pieces[] = {
        textPiece(kPressureStart),    numberPiece(p), textPiece(kPressureMedium), textPiece(medium),
        textPiece(kPressureNegative), numberPiece(T), textPiece(kPressureEnd)};
    // -0.0 passes because it compares equal to 0.0. NaN fails.
    assertPiecesPlain(p >= 0.0, conditionText, pieces, 7);
}

void assertTemperatureRelations(const GasBody& b, int j, double T, const char* medium) {
    const GasCondition condition = relationPairCondition(j);
    // On a pass, the stack is reset and no message pieces are built.
    if (evaluateCondition(b, condition)) {
        ResetCallStack();
        return;
    }
    const MessagePiece pieces[] = {textPiece(kTemperatureStart), numberPiece(T), textPiece(kTemperatureRange),
                                   textPiece(medium), textPiece(kTemperatureEnd)};
    const bool second = evaluateCondition(b, condition);
    // The condition text joins the texts of relations j and j + 1.
    RuntimeAssert(second ? 1 : 0, pairConditionText(j), joinMessage(pieces, 5));
    ResetCallStack();
}

void assertTemperaturePlain(const char* conditionText, double T, const char* medium) {
    const MessagePiece pieces[] = {textPiece(kTemperatureStart), numberPiece(T), textPiece(kTemperatureRange),
                                   textPiece(medium), textPiece(kTemperatureEnd)};
    assertPiecesPlain(inTemperatureRange(T), conditionText, pieces, 5);
}

void assertMassFractionRelations(const GasBody& b, int j, int i, double x, const char* medium) {
    const GasCondition condition = relationPairCondition(j);
    // Same passing path as the temperature pair: reset and return.
    if (evaluateCondition(b, condition)) {
        ResetCallStack();
        return;
    }
    // The failing pattern: the second evaluation decides what RuntimeAssert sees.
    const bool second = evaluateCondition(b, condition);
    // assertFraction ends in assertPiecesPlain, which calls ResetCallStack, so no reset follows
    // here.
    assertFraction(second, pairConditionText(j), i, x, medium);
}

void assertMassFractionPlain(const char* conditionText, int i, double x, const char* medium) {
    // The plain range test replaces relation evaluation. The substance check and the message are
    // the same as for relations.
    assertFraction(inFractionRange(x), conditionText, i, x, medium);
}

const char* substanceName(const char* medium, int i) {
    // A null medium would otherwise reach strcmp.
    if (medium == nullptr) return nullptr;
    for (const MediumSpecies& m : kMediumSpecies) {
        // For example, ("FlueGas", 3) gives "Water", while ("Air", 5) gives null because Air's
        // count is 4.
        if (strcmp(m.medium, medium) == 0) return i >= 1 && i <= m.count ? m.species[i - 1] : nullptr;
    }
    return nullptr;
}

}  // namespace gas_turbine
