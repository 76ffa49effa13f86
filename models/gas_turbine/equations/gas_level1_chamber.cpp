// Level 1, first stretch: the range checks of the combustion-chamber gas, the chamber
// composition copied into the sensor, pressure-drop and turbine inlet gases (each copy checked),
// the chamber enthalpy, and the temperatures of the pressure-drop and turbine inlet gases from
// it (simulation systems 1 and 2) with the checks of their results.

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "gas_levels.h"

namespace gas_turbine {
namespace {
constexpr int kFractions = 5;
// Relations of the mass-fraction pairs: the sensor gas (46, 47 for X[1], then in steps of 2),
// the first pressure-drop gas (31, 32, ...) and the turbine inlet gas (3, 4, ...).
constexpr int kSensorFractionRelation = 46;
constexpr int kPressDrop1FractionRelation = 31;
constexpr int kTurbineInletFractionRelation = 3;
constexpr int kChamberPressureRelation = 27;
constexpr int kChamberTemperatureRelation = 28;
constexpr int kPressDrop1TemperatureRelation = 41;
constexpr int kTurbineInletTemperatureRelation = 14;
}  // namespace

// In: X[0..6]. Out: W[652..656], W[457..461], W[463], W[440]; relations 27 to 29, 31 to 40,
// 46 to 55.
void chamberGasEntry(const GasBody& b) {
    double* W = b.W;
    double* X = b.X;
    assertPressureRelation(b, kChamberPressureRelation, X[0], X[1], kMediumFlueGas);
    assertTemperatureRelations(b, kChamberTemperatureRelation, X[1], kMediumFlueGas);
    for (int k = 0; k < kFractions; ++k) {
        W[652 + k] = X[2 + k];
        assertMassFractionRelations(b, kSensorFractionRelation + 2 * k, k + 1, W[652 + k], kMediumFlueGas);
        W[457 + k] = W[652 + k];
        assertMassFractionRelations(b, kPressDrop1FractionRelation + 2 * k, k + 1, W[457 + k], kMediumFlueGas);
    }
    W[463] = flueGasConstant(&W[457]);
    W[440] = flueGasEnthalpy(init_texts::kChamberEnthalpy, X[1], &X[2]);
}

// In: W[440], W[457..461], W[463], X[0]. Out: W[456] (system 1), W[455]; relations 27, 41, 42.
bool pressureDropGasTemperature(const GasBody& b) {
    double* W = b.W;
    const double* X = b.X;
    if (!solveTemperatureSystem(b, 1)) return false;
    assertPressureRelation(b, kChamberPressureRelation, X[0], W[456], kMediumFlueGas);
    assertTemperatureRelations(b, kPressDrop1TemperatureRelation, W[456], kMediumFlueGas);
    W[455] = SafeDivide(X[0], "gtDyns.gasTurbine.CombustionChamber1.fluegas.p", W[463] * W[456],
                        "gtDyns.gasTurbine.PressDrop1.gas.R*gtDyns.gasTurbine.PressDrop1.gas.T");
    return true;
}

// In: W[652..656], W[440]. Out: W[267..271], W[266] (system 2); relations 3 to 12, 14, 15.
bool turbineInletTemperature(const GasBody& b) {
    double* W = b.W;
    for (int k = 0; k < kFractions; ++k) {
        W[267 + k] = W[652 + k];
        assertMassFractionRelations(b, kTurbineInletFractionRelation + 2 * k, k + 1, W[267 + k], kMediumFlueGas);
    }
    if (!solveTemperatureSystem(b, 2)) return false;
    assertTemperatureRelations(b, kTurbineInletTemperatureRelation, W[266], kMediumFlueGas);
    return true;
}

bool levelOneSection(const GasBody& b) {
    chamberGasEntry(b);
    return pressureDropGasTemperature(b) && turbineInletTemperature(b) && compressorOperatingPoint(b) &&
           turbineOperatingPoint(b);
}

}  // namespace gas_turbine
