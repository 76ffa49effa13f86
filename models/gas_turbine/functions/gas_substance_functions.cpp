// Heat capacity and enthalpy of one ideal-gas species from its NASA polynomials, and their
// generated time derivatives. The low coefficient set applies below Tswitch, the high set at
// and above it (and for a T that is not a number).
#include <math.h>

#include "gas_media_internal.h"
#include "gas_substance_texts.h"
#include "messages.h"

namespace {
using gas_media::DivisionTexts;
using gas_media::EnterFunction;
using gas_media::FunctionScope;
using gas_media::LeaveFunction;

// This name is reported by DomainError when checkedLog rejects a non-positive T.
constexpr char kLogFunction[] = "Modelica.Math.log";

// The active coefficient set: a[0..6] = a1..a7, b1, and which set (0 low, 1 high).
struct Coefficients {
    // Points into the species' static coefficient storage; the seven values themselves are not
    // copied.
    const double* a;
    double b1;
    // Indexes DivisionTexts::numerator, so a reported division names the low- or high-range
    // expression.
    int set;
};

// The low set applies only when T < Tswitch. For example, T = 999.9 gives the low set (set 0),
// while T = 1000 or a NaN T gives the high set (set 1). Only b[0] (b1) is taken.
Coefficients activeSet(const SpeciesData* data, double T) {
    const bool low = T < data->Tswitch;
    const RealArray& a = low ? data->alow : data->ahigh;
    const RealArray& b = low ? data->blow : data->bhigh;
    return Coefficients{a.data, b.data[0], low ? 0 : 1};
}

// Routes the division through SafeDivide with the divisor text and the numerator text of the
// active set.
double checkedQuotient(double numerator, const DivisionTexts& texts, int set, double divisor) {
    return SafeDivide(numerator, texts.numerator[set], divisor, texts.divisor);
}

// log(T) after the domain check (T <= 0, also -0, is a model error; NaN passes).
double checkedLog(double T) {
    if (T <= 0.0) DomainError("T", T, kLogFunction);
    return log(T);
}

// The nested enthalpy terms of the derivative functions and their first-order changes.
struct EnthalpyTerms {
    // These are the Horner stages of N = -a1 + T*(b1 + a2*ln T + T*(a3 + T*(a4/2 + T*(a5/3 +
    // T*(a6/4 + a7*T/5))))), built from E innermost outward; h = R*N/T.
    double E, F, G, Q, B, N;
    // Each of these applies the product rule to its stage. For example, d(T*X) = T_der*X + T*dX,
    // using the stage below it.
    double dE, dF, dG, dQ, dB, dN;
};

EnthalpyTerms enthalpyTerms(const Coefficients& c, double T, double L, double T_der) {
    const double* a = c.a;
    EnthalpyTerms t;
    t.E = 0.25 * a[5] + 0.2 * (a[6] * T);
    t.F = 0.3333333333333333 * a[4] + T * t.E;
    t.G = 0.5 * a[3] + T * t.F;
    t.Q = a[2] + T * t.G;
    t.B = c.b1 + a[1] * L + T * t.Q;
    t.N = T * t.B - a[0];
    // Only the a7 term of E depends on T.
    t.dE = 0.2 * (a[6] * T_der);
    t.dF = T_der * t.E + T * t.dE;
    t.dG = T_der * t.F + T * t.dF;
    t.dQ = T_der * t.G + T * t.dG;
    // The a2*ln T term contributes a2*T_der/T. Every caller has already passed T through
    // checkedLog.
    t.dB = a[1] * T_der / T + T_der * t.Q + T * t.dQ;
    t.dN = T_der * t.B + T * t.dB;
    return t;
}
}  // namespace

// In: data, T. Out: cp = R/T^2 * (a1 + T*(a2 + ... + a7*T)).
double Modelica_Media_IdealGases_Common_Functions_cp_T(const SpeciesData* data, double T) {
    FunctionScope scope;
    EnterFunction(&scope, "Modelica.Media.IdealGases.Common.Functions.cp_T", false);
    const Coefficients c = activeSet(data, T);
    const double* a = c.a;
    // Computes 1/T^2 through SafeDivide, so T = 0 is reported under the text "T*T".
    const double q = SafeDivide(1.0, "1", T * T, "T*T");
    // The Horner bracket equals a1 + a2*T + ... + a7*T^6 (descending, a7*T^6), and multiplying by
    // R/T^2 gives the 9-constant form. For the Ar low set, a = {0, 0, 2.5, 0, 0, 0, 0}, so cp =
    // 2.5*R ≈ 520.3.
    const double cp =
        (data->R * q) * (a[0] + T * (a[1] + T * (1.0 * a[2] + T * (a[3] + T * (a[4] + T * (a[5] + a[6] * T))))));
    LeaveFunction(&scope);
    return cp;
}

// In: data, T, T_der. Out: d(cp)/dt.
double Modelica_Media_IdealGases_Common_Functions_cp_T_der(const SpeciesData* data, double T, double T_der) {
    FunctionScope scope;
    EnterFunction(&scope, "Modelica.Media.IdealGases.Common.Functions.cp_T:der", false);
    const Coefficients c = activeSet(data, T);
    const double* a = c.a;
    const double R = data->R;
    // s1 is R times dP, the derivative of the bracket P below, expanded stage by stage. The
    // leading a1 term drops out.
    const double s1 =
        R * (T_der * (a[1] + T * (a[2] + T * (a[3] + T * (a[4] + T * (a[5] + a[6] * T))))) +
             T * (T_der * (a[2] + T * (a[3] + T * (a[4] + T * (a[5] + a[6] * T)))) +
                  T * (T_der * (a[3] + T * (a[4] + T * (a[5] + a[6] * T))) +
                       T * (T_der * (a[4] + T * (a[5] + a[6] * T)) +
                            T * (T_der * (a[5] + a[6] * T) + T * (a[6] * T_der))))));
    // By the quotient rule, d(R*P/T^2) = R*dP/T^2 - 2*R*P*T_der/T^3. The second term is formed
    // here as over T^4 with an extra factor T. For the Ar low set, P = 2.5*T^2, so q1 = q2 =
    // 5*R*T_der/T and the result is 0.
    const double q1 = checkedQuotient(s1, gas_media::kCpDerFirst, c.set, T * T);
    const double P = a[0] + T * (a[1] + T * (a[2] + T * (a[3] + T * (a[4] + T * (a[5] + a[6] * T)))));
    const double s2 = 2.0 * (R * P * (T_der * T));
    const double q2 = checkedQuotient(s2, gas_media::kCpDerSecond, c.set, (T * T) * (T * T));
    LeaveFunction(&scope);
    return q1 - q2;
}

// In: data, T, excludeFormation, referenceMode (1 ZeroAt0K adds Hzero, 3 adds userOffset),
// userOffset. Out: h in J/kg.
double Modelica_Media_IdealGases_Common_Functions_h_T(const SpeciesData* data, double T, int excludeFormation,
                                                      int referenceMode, double userOffset) {
    FunctionScope scope;
    EnterFunction(&scope, "Modelica.Media.IdealGases.Common.Functions.h_T", false);
    // The log is taken before the set is chosen, so the domain check runs for every T.
    const double L = checkedLog(T);
    const Coefficients c = activeSet(data, T);
    const double* a = c.a;
    const double N =
        (-a[0]) +
        T * (c.b1 + a[1] * L +
             T * (1.0 * a[2] +
                  T * (0.5 * a[3] + T * (0.3333333333333333 * a[4] + T * (0.25 * a[5] + (0.2 * a[6]) * T)))));
    const double h = data->R * (N / T);
    // A nonzero excludeFormation subtracts Hform; for CO2 this adds 8941478.5 J/kg. referenceMode
    // 1 adds Hzero and 3 adds userOffset; any other mode adds neither.
    const double result = h + (excludeFormation != 0 ? -data->Hform : 0.0) + (referenceMode == 1 ? data->Hzero : 0.0) +
                          (referenceMode == 3 ? userOffset : 0.0);
    LeaveFunction(&scope);
    return result;
}

// In: the arguments of h_T, then T_der, userOffset_der. Out: dh/dt.
double Modelica_Media_IdealGases_Common_Functions_h_T_der(const SpeciesData* data, double T, int /*excludeFormation*/,
                                                          int referenceMode, double /*userOffset*/, double T_der,
                                                          double userOffset_der) {
    FunctionScope scope;
    EnterFunction(&scope, "Modelica.Media.IdealGases.Common.Functions.h_T:der", false);
    const double L = checkedLog(T);
    const Coefficients c = activeSet(data, T);
    const EnthalpyTerms t = enthalpyTerms(c, T, L, T_der);
    const double R = data->R;
    // Differentiating h = R*N/T gives R*dN/T - R*N*T_der/T^2. Only the second quotient goes
    // through SafeDivide.
    const double t1 = (R * t.dN) / T;
    const double t2 = checkedQuotient(R * t.N * T_der, gas_media::kHDerQuotient, c.set, T * T);
    // Hform and Hzero are constants and drop out of the derivative. Only mode 3 carries an offset
    // change.
    const double result = t1 - t2 + (referenceMode == 3 ? userOffset_der : 0.0);
    LeaveFunction(&scope);
    return result;
}

// In: the arguments of h_T:der, then T_der_2, userOffset_der_2. Out: d2h/dt2.
double Modelica_Media_IdealGases_Common_Functions_h_T_der_der(const SpeciesData* data, double T,
                                                              int /*excludeFormation*/, int referenceMode,
                                                              double /*userOffset*/, double T_der,
                                                              double /*userOffset_der*/, double T_der_2,
                                                              double userOffset_der_2) {
    FunctionScope scope;
    EnterFunction(&scope, "Modelica.Media.IdealGases.Common.Functions.h_T:der:der", false);
    const double L = checkedLog(T);
    const Coefficients c = activeSet(data, T);
    const double* a = c.a;
    const EnthalpyTerms t = enthalpyTerms(c, T, L, T_der);
    const double R = data->R;
    // Each second-order stage is d2(T*X) = T_der_2*X + 2*T_der*dX + T*d2X. The factor 2 is written
    // as two equal added terms.
    const double d2E = 0.2 * (a[6] * T_der_2);
    const double d2F = T_der_2 * t.E + T_der * t.dE + T_der * t.dE + T * d2E;
    const double d2G = T_der_2 * t.F + T_der * t.dF + T_der * t.dF + T * d2F;
    const double d2Q = T_der_2 * t.G + T_der * t.dG + T_der * t.dG + T * d2G;
    // The second derivative of a2*ln T is a2*T_der_2/T - a2*T_der^2/T^2.
    const double square = checkedQuotient(a[1] * T_der * T_der, gas_media::kHDerDerSquare, c.set, T * T);
    const double d2B = (a[1] * T_der_2 / T - square) + T_der_2 * t.Q + T_der * t.dQ + T_der * t.dQ + T * d2Q;
    const double d2N = T_der_2 * t.B + T_der * t.dB + T_der * t.dB + T * d2B;
    // For h = R*N/T, d2h = R*d2N/T - 2*R*dN*T_der/T^2 - R*N*T_der_2/T^2 + 2*R*N*T_der^2/T^3. t2
    // and t3 together supply the two middle terms, and t4 the last.
    const double t1 = (R * d2N) / T;
    const double t2 = checkedQuotient(R * t.dN * T_der, gas_media::kHDerDerMiddle, c.set, T * T);
    const double t3 = checkedQuotient(R * t.dN * T_der + R * t.N * T_der_2, gas_media::kHDerDerMiddle, c.set, T * T);
    const double t4 =
        checkedQuotient(2.0 * (R * t.N * T_der * (T * T_der)), gas_media::kHDerDerLast, c.set, (T * T) * (T * T));
    // Only mode 3 adds a second-order offset change. userOffset and userOffset_der are not used.
    const double result = t1 - t2 - t3 + t4 + (referenceMode == 3 ? userOffset_der_2 : 0.0);
    LeaveFunction(&scope);
    return result;
}
