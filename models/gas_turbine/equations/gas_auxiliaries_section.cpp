// Level 3 of chunk 6, in order: the sensor composition copied into the isentropic turbine gas
// (each copy checked), the combustion air ratio with its oxygen check, simulation system 5
// (chamber inlet temperature) with its checks, the composition of the chamber outlet state
// (checked), simulation systems 6 and 7 (chamber outlet and exhaust sensor temperatures) with
// their checks, and the closing property equations. These run only when the host asks for
// auxiliaries (demand 3 or 4) or during event iteration.

#include "gas_conventions.h"
#include "gas_levels.h"

namespace gas_turbine {
namespace {
constexpr int kIsentropicGasFractionRelation = 56;
constexpr int kOutletStateFractionRelation = 69;
constexpr int kAirRatioRelation = 66;
constexpr int kChamberPressureRelation = 27;

// target[k] := W[652 + k] for k = 0..4, each copy followed by its mass-fraction assertion on the
// relation pair (firstRelation + 2k, firstRelation + 2k + 1).
void copySensorComposition(const GasBody& b, int target, int firstRelation) {
    double* W = b.W;
    for (int k = 0; k < 5; ++k) {
        W[target + k] = W[652 + k];
        assertMassFractionRelations(b, firstRelation + 2 * k, k + 1, W[target + k], kMediumFlueGas);
    }
}

// In: W[19], DP[117], W[453]. Out: W[454]; relation 66.
void airRatio(const GasBody& b) {
    double* W = b.W;
    W[454] = SafeDivide(-31.25117191894696 * W[19] * b.DP[117],
                        "(-31.25117191894696)*(gtDyns.AirSource.flange.m_flow*gtDyns.AirSource.Xnom[1])", 2 * W[453],
                        "2*gtDyns.gasTurbine.CombustionChamber1.wcomb");
    assertRelationConstant(b, kAirRatioRelation, "Not enough oxygen flow");
}
}  // namespace

bool auxiliarySection(const GasBody& b) {
    double* W = b.W;
    const double* X = b.X;
    copySensorComposition(b, 283, kIsentropicGasFractionRelation);
    airRatio(b);

    if (!solveTemperatureSystem(b, 5)) return false;
    assertPressureRelation(b, kChamberPressureRelation, X[0], W[519], kMediumAir);
    assertTemperatureRelations(b, 67, W[519], kMediumAir);

    copySensorComposition(b, 522, kOutletStateFractionRelation);
    if (!solveTemperatureSystem(b, 6)) return false;
    assertPressureRelation(b, kChamberPressureRelation, X[0], W[534], kMediumFlueGas);
    assertTemperatureRelations(b, 79, W[534], kMediumFlueGas);

    if (!solveTemperatureSystem(b, 7)) return false;
    assertTemperatureRelations(b, 81, W[665], kMediumFlueGas);

    closingPropertyEquations(b);
    return true;
}

}  // namespace gas_turbine
