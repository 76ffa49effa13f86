// Isentropic exponent gamma = cp/cv of air and flue gas, and the enthalpy after an isentropic
// change of state to the pressure p2: h + gamma/(gamma-1)*T*R*((p2/p)^((gamma-1)/gamma) - 1).
#include <math.h>

#include "gas_media_internal.h"
#include "messages.h"
#include "real_array.h"
#include "real_array_arithmetic.h"

namespace {
using namespace gas_media;

constexpr char kAirCpText[] = "ThermoPower.Media.Air.specificHeatCapacityCp_Unique24(\nstate)";
constexpr char kAirCvText[] = "ThermoPower.Media.Air.specificHeatCapacityCv_Unique25(\nstate)";

// The medium's functions that the isentropic enthalpy calls.
struct IsentropicMedium {
    const Medium& medium;
    double (*exponent)(const ThermodynamicState*);
    double (*gasConstant)(const ThermodynamicState*);
};

// A copy of state.X with the medium's n elements ("Array dimensions did not match" otherwise).
RealArray compositionCopy(const Medium& medium, const RealArray& X) {
    RealArray copy = RealConstruct(1, medium.n);
    RealAssign(copy, X);
    return copy;
}

// {h_T(data[i], T, true, ZeroAt25C, 0.0)}.
RealArray sensibleEnthalpies(const Medium& medium, double T) { return SpeciesEnthalpies(medium, T, 1, 2, 0.0); }

// gamma = cp/cv of the medium's state, cv evaluated first; the texts name the two calls.
double isentropicExponent(const char* name, double (*cv)(const ThermodynamicState*),
                          double (*cp)(const ThermodynamicState*), const char* cpText, const char* cvText,
                          const ThermodynamicState* state) {
    // The heat capacities are called cv first, then cp. SafeDivide takes each operand with its
    // text, so a zero cv is reported under that text as a model error. For air near 300 K, cp ≈
    // 1005 and cv ≈ 718 give gamma ≈ 1.4.
    FunctionScope scope;
    EnterFunction(&scope, name, false);
    TakeEntryMark(&scope);
    const double cvValue = cv(state);
    const double cpValue = cp(state);
    const double gamma = SafeDivide(cpValue, cpText, cvValue, cvText);
    LeaveFunction(&scope);
    return gamma;
}

// Computes the mixture enthalpy h as X·{h_T} with formation excluded and zero at 25 °C, then adds
// a·T·R·d with a = gamma/(gamma-1) and d = (p2/p)^((gamma-1)/gamma) - 1.
double isentropicEnthalpy(const IsentropicMedium& m, const char* name, double p2, const ThermodynamicState* state) {
    FunctionScope scope;
    EnterFunction(&scope, name, false);
    TakeEntryMark(&scope);
    const double gamma = m.exponent(state);
    const RealArray X = compositionCopy(m.medium, state->X);
    const RealArray hvec = sensibleEnthalpies(m.medium, state->T);
    const double h = RealScalarProduct(X, hvec);
    // h is already reduced to a scalar here, and X and hvec are not read after this point.
    ReleaseMark();
    // gamma = 1 makes the divisor zero and raises the model error. For gamma = 1.4, a = 3.5 and e
    // = 0.2857.
    const double a = SafeDivide(gamma, "gamma", gamma - 1.0, "gamma-1.0");
    const double e = SafeDivide(gamma - 1, "gamma-1", gamma, "gamma");
    // For p2/p = 10, r^e ≈ 1.931 and d ≈ 0.931. With T = 300 and R = 287, the added term is
    // 3.5·300·287·0.931 ≈ 2.8e5 J/kg. With p2 = p, d = 0 and the result is h.
    const double r = SafeDivide(p2, "p2", state->p, "state.p");
    const double d = SafePower(r, "p2/state.p", e, "(gamma-1)/gamma") - 1.0;
    const double R = m.gasConstant(state);
    LeaveFunction(&scope);
    return h + ((a * state->T) * R) * d;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Isentropic exponent
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_isentropicExponent_Unique23(const ThermodynamicState* state) {
    return isentropicExponent("ThermoPower.Media.Air.isentropicExponent_Unique23",
                              ThermoPower_Media_Air_specificHeatCapacityCv_Unique25,
                              ThermoPower_Media_Air_specificHeatCapacityCp_Unique24, kAirCpText, kAirCvText, state);
}

double ThermoPower_Media_FlueGas_isentropicExponent_Unique40(const ThermodynamicState* state) {
    return isentropicExponent("ThermoPower.Media.FlueGas.isentropicExponent_Unique40",
                              ThermoPower_Media_FlueGas_specificHeatCapacityCv_Unique42,
                              ThermoPower_Media_FlueGas_specificHeatCapacityCp_Unique41,
                              "ThermoPower.Media.FlueGas.specificHeatCapacityCp_Unique41(\nstate)",
                              "ThermoPower.Media.FlueGas.specificHeatCapacityCv_Unique42(\nstate)", state);
}

// cp_der/cv - cp*cv_der/cv^2, with cv evaluated twice.
double ThermoPower_Media_Air_isentropicExponent_Unique23_der(const ThermodynamicState* state,
                                                             const ThermodynamicState* state_der) {
    // The quotient rule for gamma = cp/cv: t1 = cp_der/cv and t2 = cp·cv_der/cv², and the result
    // is t1 - t2.
    FunctionScope scope;
    EnterFunction(&scope, "ThermoPower.Media.Air.isentropicExponent_Unique23:der", false);
    TakeEntryMark(&scope);
    const double cv1 = ThermoPower_Media_Air_specificHeatCapacityCv_Unique25(state);
    const double cpDer = ThermoPower_Media_Air_specificHeatCapacityCp_Unique24_der(state, state_der);
    const double t1 =
        SafeDivide(cpDer, "ThermoPower.Media.Air.specificHeatCapacityCp_Unique24:der(\nstate, \nstate_der)", cv1,
                   kAirCvText);
    // s is cv², the divisor of the second term of the quotient rule.
    const double cv2 = ThermoPower_Media_Air_specificHeatCapacityCv_Unique25(state);
    const double s = cv2 * cv2;
    const double cvDer = ThermoPower_Media_Air_specificHeatCapacityCv_Unique25_der(state, state_der);
    const double cp = ThermoPower_Media_Air_specificHeatCapacityCp_Unique24(state);
    const double t2 = SafeDivide(cp * cvDer,
                                 "ThermoPower.Media.Air.specificHeatCapacityCp_Unique24(\nstate)*ThermoPower.Media.Air."
                                 "specificHeatCapacityCv_Unique25:der(\nstate, \nstate_der)",
                                 s, "ThermoPower.Media.Air.specificHeatCapacityCv_Unique25(\nstate)^2");
    LeaveFunction(&scope);
    return t1 - t2;
}

// ---------------------------------------------------------------------------------------------
// Isentropic enthalpy
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22(double p2, const ThermodynamicState* state) {
    // Built on the first call and reused afterwards. It binds the air package constant to the air
    // exponent and gas constant for the shared enthalpy routine.
    static const IsentropicMedium air{kAir, ThermoPower_Media_Air_isentropicExponent_Unique23,
                                      ThermoPower_Media_Air_gasConstant_Unique26};
    return isentropicEnthalpy(air, "ThermoPower.Media.Air.isentropicEnthalpyApproximation_Unique22", p2, state);
}

double ThermoPower_Media_FlueGas_isentropicEnthalpyApproximation_Unique39(double p2,
                                                                          const ThermodynamicState* state) {
    // The same shared routine as air, with the flue gas's five species and its exponent and
    // gas-constant functions.
    static const IsentropicMedium flueGas{kFlueGas, ThermoPower_Media_FlueGas_isentropicExponent_Unique40,
                                          ThermoPower_Media_FlueGas_gasConstant_Unique43};
    return isentropicEnthalpy(flueGas, "ThermoPower.Media.FlueGas.isentropicEnthalpyApproximation_Unique39", p2,
                              state);
}

// The derivative of the air isentropic enthalpy by the product, quotient and power rules.
double ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22_der(double p2, const ThermodynamicState* state,
                                                                         double p2_der,
                                                                         const ThermodynamicState* state_der) {
    FunctionScope scope;
    // keepStrings is true here, so the simple-string position is saved now and restored by
    // LeaveFunction along with the array mark.
    EnterFunction(&scope, "ThermoPower.Media.Air.isentropicEnthalpyApproximation_Unique22:der", true);
    TakeEntryMark(&scope);
    const double p = state->p;
    const double T = state->T;
    const double T_der = state_der->T;
    const double gamma = ThermoPower_Media_Air_isentropicExponent_Unique23(state);
    const double gammaDer = ThermoPower_Media_Air_isentropicExponent_Unique23_der(state, state_der);
    // state_der->X gives the composition rates. It is copied to air's four species like state->X,
    // and a wrong length fails the same way.
    const RealArray Xd = compositionCopy(kAir, state_der->X);
    const RealArray X = compositionCopy(kAir, state->X);
    const RealArray hd = SpeciesEnthalpyChanges(kAir, T, 1, 2, 0.0, T_der, 0.0);
    const RealArray h = sensibleEnthalpies(kAir, T);
    // Product rule on X·h: the species enthalpy rates at T_der (offset rate zero) weighted by X,
    // plus the enthalpies weighted by the composition rates.
    const double hDer = RealScalarProduct(hd, X) + RealScalarProduct(h, Xd);
    ReleaseMark();
    const double R = ThermoPower_Media_Air_gasConstant_Unique26(state);
    const double TR = T * R;
    const double RDer = ThermoPower_Media_Air_gasConstant_Unique26_der(state, state_der);
    // UDer is the rate of G = gamma·T·R, from the product rule over all three factors.
    const double UDer = gammaDer * TR + gamma * (T_der * R + T * RDer);
    const double r = SafeDivide(p2, "p2", p, "state.p");
    const double ip = SafeDivide(1.0, "1.0", p, "state.p");
    const double gm1 = gamma - 1;
    const double e = SafeDivide(gm1, "gamma-1", gamma, "gamma");
    const double ig = SafeDivide(1.0, "1.0", gamma, "gamma");
    const double P = SafePower(r, "p2/state.p", e, "(gamma-1)/gamma");
    const double d = P - 1.0;
    const double G = gamma * TR;
    // q = p2·p_der, the numerator of the p_der part of the rate of r = p2/p, which is ip·p2_der -
    // ip2·q.
    const double q = p2 * state_der->p;
    const double ip2 = SafeDivide(1.0, "1.0", p * p, "state.p^2");
    const double ig2 = SafeDivide(1.0, "1.0", gamma * gamma, "gamma^2");
    // The logarithm of r enters through the rate of the exponent, so r ≤ 0 is reported as a domain
    // error of the logarithm before log is called.
    if (r <= 0.0) DomainError("p2/state.p", r, "Modelica.Math.log");
    const double L = log(r);
    // P1 = r^(e-1), because the power rule gives d(r^e)/dr = e·r^(e-1), and ig·gm1 is e.
    const double P1 = SafePower(r, "p2/state.p", e - 1.0, "(gamma-1)/gamma-1.0");
    // PDer = e·r^(e-1)·r' + r^e·ln r·e'. Here e' = gammaDer/gamma - (gamma-1)·gammaDer/gamma² is
    // the rate of (gamma-1)/gamma.
    const double PDer = ((ig * P1) * gm1) * (ip * p2_der - ip2 * q) + (P * L) * (ig * gammaDer - (ig2 * gm1) * gammaDer);
    // k = 1/(gamma-1) multiplies the rate of G·d, and k2 = 1/(gamma-1)² carries the rate of k
    // itself, -gammaDer/(gamma-1)².
    const double k = SafeDivide(1.0, "1.0", gamma - 1, "gamma-1.0");
    const double k2 = SafeDivide(1.0, "1.0", (gamma - 1) * (gamma - 1), "(gamma-1.0)^2");
    LeaveFunction(&scope);
    // This is the rate of h + k·G·d. It combines hDer, k·(UDer·d + G·PDer), and the term
    // -k2·G·d·gammaDer from differentiating k.
    return (hDer + k * (UDer * d + G * PDer)) - ((k2 * G) * d) * gammaDer;
}
