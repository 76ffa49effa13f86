// What the gas-turbine media functions share: the package constants of the three media and the
// entry and exit of a function (its name frame, its array mark and, for the derivative
// functions, the simple-string position).
#pragma once

#include <limits>

#include "array_stacks.h"
#include "gas_media_functions.h"
#include "modelica_function.h"

namespace gas_media {

// A package constant: the species records of a medium in the order of its mass fractions.
struct Medium {
    int32_t n;
    const SpeciesData* const* data;
    // Texts of the composition checks of the h_TX family, by argument.
    const char* xCheck;
    const char* xDerCheck;
    const char* xDer11Check;
    const char* xDerDer11Check;
    // Divisor texts of the molar mass.
    const char* molarMassTermText;
    const char* molarMassSumText;
};

extern const Medium kAir;
extern const Medium kFlueGas;
extern const Medium kNaturalGas;

// The active function: frame, entry mark (when taken) and saved simple-string position.
struct FunctionScope {
    ModelicaFunctionFrame frame;
    ArrayMark entryMark;
    char* stringMark;
    bool markTaken;
    bool keepsStrings;
};

// Saves the simple-string position first when keepStrings is set, then pushes name.
inline void EnterFunction(FunctionScope* scope, const char* name, bool keepStrings) {
    scope->keepsStrings = keepStrings;
    scope->stringMark = keepStrings ? GetStringMark() : nullptr;
    scope->markTaken = false;
    EnterModelicaFunction(&scope->frame, name);
}

// Takes the entry mark that LeaveFunction restores.
inline void TakeEntryMark(FunctionScope* scope) {
    scope->entryMark = GetMark();
    scope->markTaken = true;
}

// Restores the entry mark and the simple-string position, then pops the frame.
inline void LeaveFunction(const FunctionScope* scope) {
    if (scope->markTaken) RestoreMark(scope->entryMark);
    if (scope->keepsStrings) SetStringMark(scope->stringMark);
    LeaveModelicaFunction(&scope->frame);
}

// The composition check: size(x, 1) == n, else the model error with conditionText. Returns
// whether it held (a failure returns only when no trap is armed).
bool CompositionHolds(const RealArray* x, int32_t n, const char* conditionText);

// The value a function returns after a model error that found no armed trap.
inline constexpr double kFailedResult = std::numeric_limits<double>::quiet_NaN();

// The most species a medium has (the flue gas: five).
inline constexpr int kMaxSpecies = 5;

// A new vector of the medium's n species values on the thread's Real stack.
RealArray SpeciesVector(const Medium& medium, const double* values);
// {h_T(data[i], T, excl, mode, offset)}, the calls in species order, then the new vector.
RealArray SpeciesEnthalpies(const Medium& medium, double T, int excl, int mode, double offset);
// {h_T:der(data[i], T, excl, mode, offset, T_der, offset_der)}, likewise.
RealArray SpeciesEnthalpyChanges(const Medium& medium, double T, int excl, int mode, double offset, double T_der,
                                 double offset_der);

}  // namespace gas_media
