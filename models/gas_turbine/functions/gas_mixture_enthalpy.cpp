// Specific enthalpy of the air, flue-gas and natural-gas mixtures (the mass-fraction-weighted sum
// of the species enthalpies) and its generated first- and second-order derivatives.
#include "gas_media_internal.h"
#include "messages.h"
#include "real_array.h"
#include "real_array_arithmetic.h"

namespace gas_media {
// Copies the first medium.n entries of a species-indexed buffer into a new one-dimensional
// RealArray of length n. If construction yields no data, the empty record is returned and values
// is not read.
RealArray SpeciesVector(const Medium& medium, const double* values) {
    RealArray v = RealConstruct(1, medium.n);
    if (v.data != nullptr)
        for (int i = 0; i < medium.n; ++i) v.data[i] = values[i];
    return v;
}

// Calls h_T once per species in the medium's own species order, so entry i pairs with X[i]. The
// buffer holds kMaxSpecies entries, so medium.n must not exceed that.
RealArray SpeciesEnthalpies(const Medium& medium, double T, int excl, int mode, double offset) {
    double values[kMaxSpecies];
    for (int i = 0; i < medium.n; ++i)
        values[i] = Modelica_Media_IdealGases_Common_Functions_h_T(medium.data[i], T, excl, mode, offset);
    return SpeciesVector(medium, values);
}

// Runs the same loop with h_T:der, giving each species' first-order enthalpy change in the
// direction (T_der, offset_der). The mixture derivatives dot this vector with X.
RealArray SpeciesEnthalpyChanges(const Medium& medium, double T, int excl, int mode, double offset, double T_der,
                                 double offset_der) {
    double values[kMaxSpecies];
    for (int i = 0; i < medium.n; ++i)
        values[i] = Modelica_Media_IdealGases_Common_Functions_h_T_der(medium.data[i], T, excl, mode, offset, T_der,
                                                                       offset_der);
    return SpeciesVector(medium, values);
}
}  // namespace gas_media

namespace {
using namespace gas_media;

// h = X . {h_T(data[i])}.
double mixtureEnthalpy(const Medium& medium, const char* name, double T, const RealArray* X, int excl, int mode,
                       double offset) {
    FunctionScope scope;
    EnterFunction(&scope, name, false);
    // The composition check runs before TakeEntryMark. A null or wrong-sized X therefore leaves
    // through LeaveFunction alone and returns kFailedResult.
    if (!CompositionHolds(X, medium.n, medium.xCheck)) {
        LeaveFunction(&scope);
        return kFailedResult;
    }
    TakeEntryMark(&scope);
    RealArray H = RealConstruct(1, medium.n);
    GetMark();
    // On a failed allocation this returns kFailedResult without calling ReleaseMark.
    if (H.data == nullptr) {
        LeaveFunction(&scope);
        return kFailedResult;
    }
    RealFill(H, 0.0);
    for (int i = 0; i < medium.n; ++i)
        H.data[i] = Modelica_Media_IdealGases_Common_Functions_h_T(medium.data[i], T, excl, mode, offset);
    // Forms the mass-fraction-weighted sum. For air with X = {0.2, 0, 0, 0.8} and H = {a, b, c,
    // d}, h = 0.2*a + 0.8*d.
    const double h = RealScalarProduct(*X, H);
    ReleaseMark();
    LeaveFunction(&scope);
    return h;
}

// X_der . H + X . Hd.
double mixtureEnthalpyDer(const Medium& medium, const char* name, double T, const RealArray* X, int excl, int mode,
                          double offset, double T_der, const RealArray* X_der, double offset_der) {
    FunctionScope scope;
    EnterFunction(&scope, name, true);
    // Both X and X_der must have medium.n rows, each reported with its own condition text. Because
    // || short-circuits, at most one assertion is raised.
    if (!CompositionHolds(X, medium.n, medium.xCheck) || !CompositionHolds(X_der, medium.n, medium.xDerCheck)) {
        LeaveFunction(&scope);
        return kFailedResult;
    }
    TakeEntryMark(&scope);
    // H is needed as well as Hd because a change in composition moves h even at a fixed T.
    const RealArray H = SpeciesEnthalpies(medium, T, excl, mode, offset);
    const RealArray Hd = SpeciesEnthalpyChanges(medium, T, excl, mode, offset, T_der, offset_der);
    // These are the two product-rule terms of d(X.H). For X = {0.5, 0.5}, Hd = {10, 20}, X_der =
    // {0.1, -0.1} and H = {300, 500}: a = 15, b = 30 - 50 = -20, and the result is -5.
    const double a = RealScalarProduct(*X, Hd);
    const double b = RealScalarProduct(*X_der, H);
    ReleaseMark();
    LeaveFunction(&scope);
    return b + a;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Mixture enthalpy
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_h_TX_Unique2(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                          double h_off) {
    // Air has four species, so X must have exactly four rows. exclEnthForm, refChoice and h_off
    // pass unchanged to every species' h_T.
    return mixtureEnthalpy(kAir, "ThermoPower.Media.Air.h_TX_Unique2", T, X, exclEnthForm, refChoice, h_off);
}

double ThermoPower_Media_FlueGas_h_TX_Unique8(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                              double h_off) {
    // Flue gas has five species, so X must have five rows.
    return mixtureEnthalpy(kFlueGas, "ThermoPower.Media.FlueGas.h_TX_Unique8", T, X, exclEnthForm, refChoice, h_off);
}

double ThermoPower_Media_NaturalGas_h_TX_Unique47(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                                  double h_off) {
    // Natural gas has three species, so X must have three rows.
    return mixtureEnthalpy(kNaturalGas, "ThermoPower.Media.NaturalGas.h_TX_Unique47", T, X, exclEnthForm, refChoice,
                           h_off);
}

// ---------------------------------------------------------------------------------------------
// First-order derivatives
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_h_TX_Unique2_der(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                              double h_off, double T_der, const RealArray* X_der, double h_off_der) {
    // Only air and flue gas have a first-order form here. X_der must have the same row count as X.
    return mixtureEnthalpyDer(kAir, "ThermoPower.Media.Air.h_TX_Unique2:der", T, X, exclEnthForm, refChoice, h_off,
                              T_der, X_der, h_off_der);
}

double ThermoPower_Media_FlueGas_h_TX_Unique8_der(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                                  double h_off, double T_der, const RealArray* X_der,
                                                  double h_off_der) {
    return mixtureEnthalpyDer(kFlueGas, "ThermoPower.Media.FlueGas.h_TX_Unique8:der", T, X, exclEnthForm, refChoice,
                              h_off, T_der, X_der, h_off_der);
}

// ---------------------------------------------------------------------------------------------
// Second-order derivative of the flue-gas enthalpy: X_der_der11.H + X_der.Hd11 + X_der11.Hd +
// X.Hdd, added from the left
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_FlueGas_h_TX_Unique8_der_derf(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                                       double h_off, double T_der, const RealArray* X_der,
                                                       double h_off_der, double T_f, const RealArray* X_f,
                                                       double h_off_f, double T_der_f, const RealArray* X_der_f,
                                                       double h_off_der_f) {
    // Only flue gas has this second-order form. All four composition vectors must have five rows.
    const Medium& medium = kFlueGas;
    FunctionScope scope;
    EnterFunction(&scope, "ThermoPower.Media.FlueGas.h_TX_Unique8:der:derf", true);
    // X_f is checked with the X_der11 condition text and X_der_f with the X_der_der11 text,
    // matching the terms in the header formula.
    if (!CompositionHolds(X, medium.n, medium.xCheck) || !CompositionHolds(X_der, medium.n, medium.xDerCheck) ||
        !CompositionHolds(X_f, medium.n, medium.xDer11Check) ||
        !CompositionHolds(X_der_f, medium.n, medium.xDerDer11Check)) {
        LeaveFunction(&scope);
        return kFailedResult;
    }
    TakeEntryMark(&scope);
    // H is evaluated at T, Hd11 in the direction (T_f, h_off_f) and Hd in the direction (T_der,
    // h_off_der). Each is paired with a different composition vector below.
    const RealArray H = SpeciesEnthalpies(medium, T, exclEnthForm, refChoice, h_off);
    const RealArray Hd11 = SpeciesEnthalpyChanges(medium, T, exclEnthForm, refChoice, h_off, T_f, h_off_f);
    const RealArray Hd = SpeciesEnthalpyChanges(medium, T, exclEnthForm, refChoice, h_off, T_der, h_off_der);
    double second[kMaxSpecies];
    // h_T:der:der receives both directions: (T_der, h_off_der) and (T_der_f, h_off_der_f).
    for (int i = 0; i < medium.n; ++i)
        second[i] = Modelica_Media_IdealGases_Common_Functions_h_T_der_der(
            medium.data[i], T, exclEnthForm, refChoice, h_off, T_der, h_off_der, T_der_f, h_off_der_f);
    const RealArray Hdd = SpeciesVector(medium, second);
    // X_f is paired with Hd and X_der with Hd11, so each cross term takes its composition change
    // from one direction and its temperature change from the other.
    const double p1 = RealScalarProduct(*X, Hdd);
    const double p2 = RealScalarProduct(*X_f, Hd);
    const double p3 = RealScalarProduct(*X_der, Hd11);
    const double p4 = RealScalarProduct(*X_der_f, H);
    ReleaseMark();
    LeaveFunction(&scope);
    // For p4 = 2, p3 = -1, p2 = 0.5 and p1 = 0.25, the result is ((2 - 1) + 0.5) + 0.25 = 1.75.
    return ((p4 + p3) + p2) + p1;
}
