// The Modelica functions of the gas-turbine model: ideal-gas properties of air, flue gas and
// natural gas from the NASA Glenn 7-coefficient polynomials, their generated derivatives, and
// the table objects of the valve characteristic and the compressor and turbine maps.
//
// Each function is named after its Modelica path with '.' and ':' written as '_' and runs under
// a frame with that path (including ":der" and the like) on the thread's function-name stack.
// Reals and Integers pass by value, Booleans and enumerations as int (ZeroAt25C is 2); records
// and arrays pass as a pointer to the caller's copy, whose element storage the function only
// reads. A wrong composition length, a zero divisor, a logarithm of T <= 0 or an error of a
// table is a model error that unwinds to the thread's trap.
//
// Species order: air O2, H2O, Ar, N2; flue gas O2, Ar, H2O, CO2, N2; natural gas N2, CO2, CH4.
#pragma once

#include <stdint.h>

#include "array_record.h"
#include "small_builtins.h"

struct InstanceData;

// The medium state {p, T, X} of the mixture functions.
struct ThermodynamicState {
    double p;
    double T;
    RealArray X;
};

// The state that RealRealArrayRecord builds from (T, X, p), as the mixture functions take it.
inline ThermodynamicState MediumState(const RealRealArrayFields& fields) {
    return ThermodynamicState{fields.first, fields.second, fields.array};
}

// The ideal-gas species record: coefficient vectors alow[7], blow[2], ahigh[7], bhigh[2].
struct SpeciesData {
    const char* name;
    double MM;
    double Hform;
    double Hzero;
    double Tswitch;
    RealArray alow;
    RealArray blow;
    RealArray ahigh;
    RealArray bhigh;
    double R;
};

// The six species of the three media.
enum class GasSpecies { O2, H2O, Ar, N2, CO2, CH4 };

// The record of a species (built once for the process; never changes afterwards).
const SpeciesData* GasSpeciesRecord(GasSpecies species);

// The message of every failed composition-length check.
inline constexpr char kMediumDimensionCheckMessage[] = "Dimension check of input to function failed";

// ---------------------------------------------------------------------------------------------
// Single species (Modelica.Media.IdealGases.Common.Functions)
// ---------------------------------------------------------------------------------------------

// In: species record, T. Out: cp in J/(kg K).
double Modelica_Media_IdealGases_Common_Functions_cp_T(const SpeciesData* data, double T);
// In: as cp_T, then T_der. Out: the time derivative of cp.
double Modelica_Media_IdealGases_Common_Functions_cp_T_der(const SpeciesData* data, double T, double T_der);
// In: species record, T, excludeFormation, referenceMode (1 ZeroAt0K, 2 ZeroAt25C, 3 UserDefined),
// userOffset. Out: specific enthalpy in J/kg.
double Modelica_Media_IdealGases_Common_Functions_h_T(const SpeciesData* data, double T, int excludeFormation,
                                                      int referenceMode, double userOffset);
// In: as h_T, then T_der, userOffset_der. Out: the time derivative of h.
double Modelica_Media_IdealGases_Common_Functions_h_T_der(const SpeciesData* data, double T, int excludeFormation,
                                                          int referenceMode, double userOffset, double T_der,
                                                          double userOffset_der);
// In: as h_T_der, then T_der_2, userOffset_der_2. Out: the second time derivative of h.
double Modelica_Media_IdealGases_Common_Functions_h_T_der_der(const SpeciesData* data, double T,
                                                              int excludeFormation, int referenceMode,
                                                              double userOffset, double T_der, double userOffset_der,
                                                              double T_der_2, double userOffset_der_2);

// ---------------------------------------------------------------------------------------------
// Mixture enthalpy and its derivatives (X: mass fractions of the medium's species)
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_h_TX_Unique2(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                          double h_off);
double ThermoPower_Media_Air_h_TX_Unique2_der(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                              double h_off, double T_der, const RealArray* X_der, double h_off_der);
double ThermoPower_Media_FlueGas_h_TX_Unique8(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                              double h_off);
double ThermoPower_Media_FlueGas_h_TX_Unique8_der(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                                  double h_off, double T_der, const RealArray* X_der,
                                                  double h_off_der);
// The derivative of h_TX_Unique8:der in the direction (T_f, X_f, h_off_f, T_der_f, X_der_f,
// h_off_der_f).
double ThermoPower_Media_FlueGas_h_TX_Unique8_der_derf(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                                       double h_off, double T_der, const RealArray* X_der,
                                                       double h_off_der, double T_f, const RealArray* X_f,
                                                       double h_off_f, double T_der_f, const RealArray* X_der_f,
                                                       double h_off_der_f);
double ThermoPower_Media_NaturalGas_h_TX_Unique47(double T, const RealArray* X, int exclEnthForm, int refChoice,
                                                  double h_off);

// ---------------------------------------------------------------------------------------------
// Molar mass (kg/mol) and gas constant (J/(kg K)) of a medium state
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_molarMass_Unique1(const ThermodynamicState* state);
double ThermoPower_Media_FlueGas_molarMass_Unique7(const ThermodynamicState* state);
double ThermoPower_Media_NaturalGas_molarMass_Unique46(const ThermodynamicState* state);
double ThermoPower_Media_Air_gasConstant_Unique26(const ThermodynamicState* state);
double ThermoPower_Media_Air_gasConstant_Unique26_der(const ThermodynamicState* state,
                                                      const ThermodynamicState* state_der);
double ThermoPower_Media_FlueGas_gasConstant_Unique43(const ThermodynamicState* state);

// ---------------------------------------------------------------------------------------------
// Heat capacities (J/(kg K)) of a medium state; derivatives in the direction state_der
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_specificHeatCapacityCp_Unique24(const ThermodynamicState* state);
double ThermoPower_Media_Air_specificHeatCapacityCp_Unique24_der(const ThermodynamicState* state,
                                                                 const ThermodynamicState* state_der);
double ThermoPower_Media_FlueGas_specificHeatCapacityCp_Unique41(const ThermodynamicState* state);
double ThermoPower_Media_Air_specificHeatCapacityCv_Unique25(const ThermodynamicState* state);
double ThermoPower_Media_Air_specificHeatCapacityCv_Unique25_der(const ThermodynamicState* state,
                                                                 const ThermodynamicState* state_der);
double ThermoPower_Media_FlueGas_specificHeatCapacityCv_Unique42(const ThermodynamicState* state);

// ---------------------------------------------------------------------------------------------
// Isentropic exponent and the enthalpy after an isentropic change to the pressure p2
// ---------------------------------------------------------------------------------------------

double ThermoPower_Media_Air_isentropicExponent_Unique23(const ThermodynamicState* state);
double ThermoPower_Media_Air_isentropicExponent_Unique23_der(const ThermodynamicState* state,
                                                             const ThermodynamicState* state_der);
double ThermoPower_Media_FlueGas_isentropicExponent_Unique40(const ThermodynamicState* state);
double ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22(double p2, const ThermodynamicState* state);
double ThermoPower_Media_Air_isentropicEnthalpyApproximation_Unique22_der(double p2, const ThermodynamicState* state,
                                                                         double p2_der,
                                                                         const ThermodynamicState* state_der);
double ThermoPower_Media_FlueGas_isentropicEnthalpyApproximation_Unique39(double p2,
                                                                          const ThermodynamicState* state);

// ---------------------------------------------------------------------------------------------
// Table objects in the slots of the bound instance's externalObjects; the handle is the slot
// ---------------------------------------------------------------------------------------------

// Smoothness codes of the tables.
inline constexpr int kTableLinearSegments = 1;
inline constexpr int kTableContinuousDerivative = 2;
inline constexpr int kTableConstantSegments = 3;

// In: table and file name ("NoName": the table comes from the matrix), table (rows x columns, the
// first column the abscissa), the selected columns (numbers from 1), smoothness, slot, recreate.
// Out: the handle (slot).
int Modelica_Blocks_Types_ExternalCombiTable1D(const char* tableName, const char* fileName, const RealArray* table,
                                               const IntegerArray* columns, int smoothness, int slot, int recreate);
void Modelica_Blocks_Types_ExternalCombiTable1D_destructor(void* object, InstanceData* record);
// In: table and file name, table (first row u2, first column u1, table(1,1) unused), smoothness,
// slot, recreate. Out: the handle (slot).
int Modelica_Blocks_Types_ExternalCombiTable2D(const char* tableName, const char* fileName, const RealArray* table,
                                               int smoothness, int slot, int recreate);
void Modelica_Blocks_Types_ExternalCombiTable2D_destructor(void* object, InstanceData* record);

// In: handle, selected column number (from 1), u, tableOnFileRead (not read). Out: the value.
double Modelica_Blocks_Tables_CombiTable1D_getTableValue(int tableID, int column, double u, double tableOnFileRead);
// In: handle, u1, u2, tableOnFileRead (not read). Out: the value of the map.
double Modelica_Blocks_Tables_CombiTable2D_getTableValue(int tableID, double u1, double u2, double tableOnFileRead);
// In: as getTableValue, then u1_der, u2_der. Out: the derivative in the direction (u1_der, u2_der).
double Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(int tableID, double u1, double u2,
                                                            double tableOnFileRead, double u1_der, double u2_der);
