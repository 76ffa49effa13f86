// Molar mass, gas constant and heat capacities of the gas-turbine media from a medium state
// {p, T, X} (only T and X are read), and the time derivatives of the air gas constant and heat
// capacities. The scalar products are formed in species order from 0.0; their size checks are
// the runtime's.
#include "gas_media_internal.h"
#include "messages.h"
#include "real_array.h"
#include "real_array_arithmetic.h"

namespace {
using namespace gas_media;

// {data[1].R, ..., data[n].R}.
RealArray gasConstants(const Medium& medium) {
    double values[kMaxSpecies];
    for (int i = 0; i < medium.n; ++i) values[i] = medium.data[i]->R;
    return SpeciesVector(medium, values);
}

// The zero-filled vector of cp_T(data[i], T), filled in species order (its second mark stays
// until the caller's ReleaseMark).
RealArray heatCapacityLoop(const Medium& medium, double T) {
    RealArray H = RealConstruct(1, medium.n);
    GetMark();
    if (H.data == nullptr) return H;
    RealFill(H, 0.0);
    for (int i = 0; i < medium.n; ++i) H.data[i] = Modelica_Media_IdealGases_Common_Functions_cp_T(medium.data[i], T);
    return H;
}

// {cp_T(data[i], T)} with the calls made from the last species to the first.
RealArray heatCapacitiesBackwards(const Medium& medium, double T) {
    double values[kMaxSpecies];
    for (int i = medium.n - 1; i >= 0; --i) values[i] = Modelica_Media_IdealGases_Common_Functions_cp_T(medium.data[i], T);
    return SpeciesVector(medium, values);
}

// {cp_T:der(data[i], T, T_der)}, calls from the last species to the first.
RealArray heatCapacityChangesBackwards(const Medium& medium, double T, double T_der) {
    double values[kMaxSpecies];
    for (int i = medium.n - 1; i >= 0; --i)
        values[i] = Modelica_Media_IdealGases_Common_Functions_cp_T_der(medium.data[i], T, T_der);
    return SpeciesVector(medium, values);
}

// The change of the air heat capacity cp in the direction state_der from the vectors of the
// air at state->T: changes D = {cp_T:der} and values C = {cp_T}: D . X + C . X_der, the second
// product formed first.
double airHeatCapacityChange(const RealArray& D, const RealArray& C, const ThermodynamicState* state,
                             const ThermodynamicState* state_der) {
    const double s1 = RealScalarProduct(C, state_der->X);
    const double s2 = RealScalarProduct(D, state->X);
    return s2 + s1;
}

// The change of the air gas constant in the direction state_der from r = {R} and zero = r * 0.0:
// zero . X + r . X_der, the second product formed first (the first is 0 unless X holds a
// non-finite fraction).
double airGasConstantChange(const RealArray& r, const RealArray& zero, const ThermodynamicState* state,
                            const ThermodynamicState* state_der) {
    const double t1 = RealScalarProduct(r, state_der->X);
    const double t2 = RealScalarProduct(zero, state->X);
    return t2 + t1;
}

// 1 / sum(X[j] / MM[j]) over the first dimension of X; a j beyond the species count is the
// runtime's index error.
double molarMass(const Medium& medium, const char* name, const ThermodynamicState* state) {
    FunctionScope scope;
    EnterFunction(&scope, name, false);
    TakeEntryMark(&scope);
    const RealArray& X = state->X;
    const int32_t m = X.ndims >= 1 && X.dims != nullptr ? X.dims[0] : 0;
    double sum = 0.0;
    for (int32_t j = 1; j <= m; ++j) {
        if (j > medium.n) {
            RuntimeAssert(0, "(j>=1)&&(j<=dim)", "Index out of bounds");
            LeaveFunction(&scope);
            return kFailedResult;
        }
        sum += SafeDivide(X.data[j - 1], "state.X[j]", medium.data[j - 1]->MM, medium.molarMassTermText);
    }
    const double MM = SafeDivide(1.0, "1", sum, medium.molarMassSumText);
    LeaveFunction(&scope);
    return MM;
}

// {R} . X.
double gasConstant(const Medium& medium, const char* name, const ThermodynamicState* state) {
    FunctionScope scope;
    EnterFunction(&scope, name, false);
    TakeEntryMark(&scope);
    const double R = RealScalarProduct(gasConstants(medium), state->X);
    ReleaseMark();
    LeaveFunction(&scope);
    return R;
}

// {cp_T} . X.
double heatCapacityCp(const Medium& medium, const char* name, const ThermodynamicState* state) {
    FunctionScope scope;
    EnterFunction(&scope, name, false);
    TakeEntryMark(&scope);
    const RealArray H = heatCapacityLoop(medium, state->T);
    const double cp = RealScalarProduct(H, state->X);
    ReleaseMark();
    LeaveFunction(&scope);
    return cp;
}

// {cp_T} . X - {R} . X.
double heatCapacityCv(const Medium& medium, const char* name, const ThermodynamicState* state) {
    FunctionScope scope;
    EnterFunction(&scope, name, false);
    TakeEntryMark(&scope);
    const RealArray H = heatCapacityLoop(medium, state->T);
    const RealArray R = gasConstants(medium);
    const double rProduct = RealScalarProduct(R, state->X);
    const double cpProduct = RealScalarProduct(H, state->X);
    ReleaseMark();
    LeaveFunction(&scope);
    return cpProduct - rProduct;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Molar mass
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_molarMass_Unique1(const ThermodynamicState* state) {
    return molarMass(kAir, "ThermoPower.Media.Air.molarMass_Unique1", state);
}

double ThermoPower_Media_FlueGas_molarMass_Unique7(const ThermodynamicState* state) {
    return molarMass(kFlueGas, "ThermoPower.Media.FlueGas.molarMass_Unique7", state);
}

double ThermoPower_Media_NaturalGas_molarMass_Unique46(const ThermodynamicState* state) {
    return molarMass(kNaturalGas, "ThermoPower.Media.NaturalGas.molarMass_Unique46", state);
}

// ---------------------------------------------------------------------------------------------
// Gas constant
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_gasConstant_Unique26(const ThermodynamicState* state) {
    return gasConstant(kAir, "ThermoPower.Media.Air.gasConstant_Unique26", state);
}

double ThermoPower_Media_FlueGas_gasConstant_Unique43(const ThermodynamicState* state) {
    return gasConstant(kFlueGas, "ThermoPower.Media.FlueGas.gasConstant_Unique43", state);
}

// {R} . X_der + ({R} * 0.0) . X: the second sum is 0 unless X holds a non-finite fraction.
double ThermoPower_Media_Air_gasConstant_Unique26_der(const ThermodynamicState* state,
                                                      const ThermodynamicState* state_der) {
    FunctionScope scope;
    EnterFunction(&scope, "ThermoPower.Media.Air.gasConstant_Unique26:der", true);
    TakeEntryMark(&scope);
    const RealArray r = gasConstants(kAir);
    const RealArray z = RealScaleNew(r, 0.0);
    const double R_der = airGasConstantChange(r, z, state, state_der);
    ReleaseMark();
    LeaveFunction(&scope);
    return R_der;
}

// ---------------------------------------------------------------------------------------------
// Heat capacity at constant pressure
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_specificHeatCapacityCp_Unique24(const ThermodynamicState* state) {
    return heatCapacityCp(kAir, "ThermoPower.Media.Air.specificHeatCapacityCp_Unique24", state);
}

double ThermoPower_Media_FlueGas_specificHeatCapacityCp_Unique41(const ThermodynamicState* state) {
    return heatCapacityCp(kFlueGas, "ThermoPower.Media.FlueGas.specificHeatCapacityCp_Unique41", state);
}

// {cp_T:der} . X + {cp_T} . X_der.
double ThermoPower_Media_Air_specificHeatCapacityCp_Unique24_der(const ThermodynamicState* state,
                                                                 const ThermodynamicState* state_der) {
    FunctionScope scope;
    EnterFunction(&scope, "ThermoPower.Media.Air.specificHeatCapacityCp_Unique24:der", true);
    TakeEntryMark(&scope);
    const RealArray D = heatCapacityChangesBackwards(kAir, state->T, state_der->T);
    const RealArray C = heatCapacitiesBackwards(kAir, state->T);
    const double cp_der = airHeatCapacityChange(D, C, state, state_der);
    LeaveFunction(&scope);
    return cp_der;
}

// ---------------------------------------------------------------------------------------------
// Heat capacity at constant volume
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_specificHeatCapacityCv_Unique25(const ThermodynamicState* state) {
    return heatCapacityCv(kAir, "ThermoPower.Media.Air.specificHeatCapacityCv_Unique25", state);
}

double ThermoPower_Media_FlueGas_specificHeatCapacityCv_Unique42(const ThermodynamicState* state) {
    return heatCapacityCv(kFlueGas, "ThermoPower.Media.FlueGas.specificHeatCapacityCv_Unique42", state);
}

// ({cp_T:der} . X + {cp_T} . X_der) - (({R} * 0.0) . X + {R} . X_der).
double ThermoPower_Media_Air_specificHeatCapacityCv_Unique25_der(const ThermodynamicState* state,
                                                                 const ThermodynamicState* state_der) {
    FunctionScope scope;
    EnterFunction(&scope, "ThermoPower.Media.Air.specificHeatCapacityCv_Unique25:der", true);
    TakeEntryMark(&scope);
    const RealArray D = heatCapacityChangesBackwards(kAir, state->T, state_der->T);
    const RealArray C = heatCapacitiesBackwards(kAir, state->T);
    const RealArray r = gasConstants(kAir);
    const RealArray zero = RealScaleNew(r, 0.0);
    const double R_der = airGasConstantChange(r, zero, state, state_der);
    const double cp_der = airHeatCapacityChange(D, C, state, state_der);
    LeaveFunction(&scope);
    return cp_der - R_der;
}
