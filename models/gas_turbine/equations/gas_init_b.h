// The later initial sections of the gas-turbine equation body: initialization.nonlinear[3]
// (the large initial loop of the flue-gas path) with its residuals and analytic Jacobian, the
// simplified homotopy initialisation that replaces it at lambda 0 (three smaller systems), the
// validity asserts of the settled initial state, the turbine efficiency table object, and the
// last initial sections of chunk 6 (shaft torques, output, end of the initialisation).
//
// Residual and Jacobian functions are the callbacks of the nonlinear-system block
// (gas_nonlinear_block.h): they evaluate at the current values of the iteration variables, may
// raise model errors and hold no object with a destructor.
#pragma once

#include "gas_nonlinear_block.h"
#include "gas_sections.h"

namespace gas_turbine {

// ---------------------------------------------------------------------------------------------
// initialization.nonlinear[3] (system 6, 13 unknowns)
// ---------------------------------------------------------------------------------------------

inline constexpr int kInitSystem3Size = 13;
// Residual-evaluation temporaries t0..t32 and Jacobian temporaries s0..s43 (workReals).
inline constexpr int kInitSystem3Temporaries = 984;
inline constexpr int kInitSystem3JacobianTemporaries = 1017;

// The description of the system (tag, names, nominals, storage places, callbacks).
extern const GasSystem kInitSystem3;
// Address of iteration variable i (solver order) of the body's arrays.
double* initSystem3Variable(const GasBody& b, int i);
// In: the iteration variables and inputs. Out: the 13 residuals; the flue-gas path variables.
void initSystem3Residual(const GasBody& b, double* residual);
// In: the state the residual pass left. Out: the 54 structural entries of the zeroed Jacobian.
void initSystem3Jacobian(const GasBody& b, double* jacobian);
// The homotopyLambda test, the simplified block at lambda 0 or the solve of this system, and
// W[418] after it. Returns false when the chunk must end at once.
bool solveInitSystem3(const GasBody& b);

// ---------------------------------------------------------------------------------------------
// Simplified homotopy initialisation (systems 3, 4 and 5)
// ---------------------------------------------------------------------------------------------

inline constexpr int kSimplifiedSystem1Size = 11;
// Residual temporaries t0..t16 and Jacobian temporaries j0..j21 of system 1 (workReals).
inline constexpr int kSimplifiedTemporaries = 426;
inline constexpr int kSimplifiedJacobianTemporaries = 443;

extern const GasSystem kSimplifiedSystem1;
extern const GasSystem kSimplifiedSystem2;
extern const GasSystem kSimplifiedSystem3;
// Address of iteration variable i (solver order) of simplified system 1.
double* simplifiedSystem1Variable(const GasBody& b, int i);
void simplifiedSystem1Residual(const GasBody& b, double* residual);
void simplifiedSystem1Jacobian(const GasBody& b, double* jacobian);
// Systems 2 and 3: one unknown each, W[456] and W[477].
void simplifiedSystem2Residual(const GasBody& b, double* residual);
void simplifiedSystem2Jacobian(const GasBody& b, double* jacobian);
void simplifiedSystem3Residual(const GasBody& b, double* residual);
void simplifiedSystem3Jacobian(const GasBody& b, double* jacobian);

// ---------------------------------------------------------------------------------------------
// The rest of chunk 5
// ---------------------------------------------------------------------------------------------

// The 33 validity asserts of the initial state (relations 2 to 55).
void initialValidityAsserts(const GasBody& b);
// The section that rebuilds the turbine efficiency table object in slot 5 (handle W[395]).
void turbineEfficiencyTableSection(const GasBody& b);

// ---------------------------------------------------------------------------------------------
// Shared pieces
// ---------------------------------------------------------------------------------------------

// The table handle a Real variable holds, truncated toward zero; a value that is no int
// (NaN, out of range) gives -1, which the table functions refuse.
int tableHandle(double stored);

// Gas constants of the flue-gas species in the order of the mass fractions (O2, Ar, H2O, CO2,
// N2); the gas constant of a flue-gas mixture is their sum weighted by X[0..4].
inline constexpr double kFlueGasR[5] = {259.8369938872708, 208.1323720837088, 461.5233290850878, 188.9244822140674,
                                        296.8033869505308};
inline double flueGasConstant(const double* X) {
    return kFlueGasR[0] * X[0] + kFlueGasR[1] * X[1] + kFlueGasR[2] * X[2] + kFlueGasR[3] * X[3] + kFlueGasR[4] * X[4];
}

// Gas constants of the sensor mass fractions in the column order of the loops (X[5] .. X[1]: N2,
// CO2, H2O, Ar, O2): the derivatives of a flue-gas constant by the iteration variables.
inline constexpr double kSensorColumnR[5] = {kFlueGasR[4], kFlueGasR[3], kFlueGasR[2], kFlueGasR[1], kFlueGasR[0]};

// Where an iteration variable lives: X[index] for a state, else W[index].
struct VariableHome {
    bool state;
    int index;
};
inline double* homeAddress(const GasBody& b, VariableHome home) {
    return home.state ? &b.X[home.index] : &b.W[home.index];
}

// The species balances of the chamber (O2, Ar, H2O, CO2, N2) with the sensor composition in
// X[2..6]: five residuals from residual[0] on.
void flueGasSpeciesResiduals(const GasBody& b, double* residual);
// Their derivatives into J (n rows, column-major) from row firstRow on: by the sensor mass
// fractions (columns 0..4) and by the flue-gas flow (column flowColumn).
void flueGasSpeciesJacobian(const GasBody& b, double* J, int n, int firstRow, int flowColumn);

// Call texts shared by the residual and Jacobian passes of the initial systems.
namespace init_texts {
// 2-D table values (Modelica.Blocks.Tables.CombiTable2D.getTableValue).
extern const char kCompressorEta[];
extern const char kCompressorPhic[];
extern const char kCompressorPressRatio[];
extern const char kTurbinePhic[];
extern const char kTurbineEta[];
// Their derivatives by the first input; the turbine flow map also by the second.
extern const char kCompressorEtaDer[];
extern const char kCompressorPhicDer[];
extern const char kCompressorPressRatioDer[];
extern const char kTurbinePhicDerU1[];
extern const char kTurbinePhicDerU2[];
// Medium enthalpies and the isentropic compressor and turbine outlet enthalpies.
extern const char kCompressorIsentropic[];
extern const char kCompressorIsentropicDer[];
extern const char kTurbineIsentropic[];
extern const char kCompressorHout[];
extern const char kPressDrop2EnthalpyDerT[];
extern const char kTurbineInletEnthalpy[];
extern const char kChamberEnthalpy[];
extern const char kPressDrop1Enthalpy[];
extern const char kChamberEnthalpyDer[];
// Partial derivatives of a flue-gas enthalpy, by column: [0..4] the mass fractions X[5] down to
// X[1] (unit vectors e5 .. e1), [5] the temperature.
extern const char* const kTurbineInletEnthalpyDer[6];
extern const char* const kChamberEnthalpyPartial[6];
extern const char* const kPressDrop1EnthalpyPartial[6];
extern const char* const kChamberEnthalpyDerf[6];
}  // namespace init_texts

// Row `row` of J (n rows, column-major) of an equation "turbine-inlet enthalpy = flue-gas
// enthalpy at (T, X[0..4])", the composition being the sensor's: by the mass-fraction columns
// 0..4, inletPartials[c] less the partial of the right side (partialTexts[c]); by column
// temperatureColumn, minus its temperature partial (partialTexts[5]); by column inletColumn,
// inletPartials[5].
void enthalpyEqualityRow(double* J, int n, int row, const double* inletPartials, const char* const* partialTexts,
                         double T, double* X, int temperatureColumn, int inletColumn);

// Mass-fraction direction of column c (0..4: e5 .. e1) of the flue-gas derivative calls, or the
// zero vector for c = 5; *temperatureDirection is 0.0, or 1.0 for c = 5.
void flueGasDirection(int c, double* direction, double* temperatureDirection);

// The medium calls of the initial systems, each framed with its call text.
double tableValue(const char* callText, double handle, double u1, double u2, double available);
double tableDerivative(const char* callText, double handle, double u1, double u2, double available, double d1,
                       double d2);
// Flue-gas enthalpy at (T, X[0..4]).
double flueGasEnthalpy(const char* callText, double T, double* X);
// Partial of the flue-gas enthalpy at (T, X[0..4]) by column c (see flueGasDirection).
double flueGasEnthalpyPartial(const char* callText, double T, double* X, int c);
// Partial by column c of the enthalpy change d = h'(T, X, 0, Xder) of the chamber.
double flueGasEnthalpyDerfPartial(const char* callText, double T, double* X, double* Xder, int c);
// The enthalpy change of the chamber gas caused by the mass-fraction derivatives Xder alone.
double flueGasEnthalpyChange(const char* callText, double T, double* X, double* Xder);
// Air enthalpy at (T, X[0..3]) and its temperature derivative.
double airEnthalpy(const char* callText, double T, double* X);
double airEnthalpyDerT(const char* callText, double T, double* X);
// Isentropic compressor outlet enthalpy at p2 from the intake state (p, T, X[0..3]), and its
// derivative by p2.
double airIsentropicEnthalpy(const char* callText, double p2, double p, double T, double* X);
double airIsentropicEnthalpyDerP2(const char* callText, double p2, double p, double T, double* X);
// Isentropic turbine outlet enthalpy at p2 from the flue-gas state (p, T, X[0..4]).
double flueGasIsentropicEnthalpy(const char* callText, double p2, double p, double T, double* X);
// The chamber gas from its gas constant W[419], temperature X[1] and pressure X[0]: t[0] := R T,
// t[1] := 1 / t[0], the density W[415] and the mass W[426] (volume W[397]).
void chamberGas(const GasBody& b, double* t);
// The corrected speed 100 omega / (sqrt(T_in) N_design) of a turbomachine, from sqrt(T_in) in
// t[0]: t[1] := t[0] * design, t[2] := 1 / t[1] (divisorText names t[1]); returns t[2] * 100 *
// omega.
double correctedSpeed(double* t, double design, double omega, const char* divisorText);
// The corrected turbine speed: t[0] := sqrt(W[266]), then W[346] by correctedSpeed with
// t[1], t[2] (design speed W[347], shaft speed F[10]).
void correctedTurbineSpeed(const GasBody& b, double* t);
// W[41] := the fuel flow of the valve characteristic at the actuator position X[8] (checked for
// flow direction, relation 1); W[453] := the methane burnt (mol/s).
void fuelFlowAndCombustion(const GasBody& b);

}  // namespace gas_turbine
