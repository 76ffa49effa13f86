// equationChunk4: the middle of the first initial pass's section: the rest of the map copies,
// the design parameters of the two pressure drops with their checks and friction coefficients,
// the table availability flags, the fuel composition and enthalpy, the turbine's design
// corrected speed and the oxygen fraction of the air.
#include "gas_conventions.h"
#include "gas_head.h"
#include "gas_init_a.h"

namespace gas_turbine {
namespace {
// ---------------------------------------------------------------------------------------------
// Design parameters of the pressure drops: value, W target, the strict check
// ---------------------------------------------------------------------------------------------
struct PositiveParameter {
    int target;  // W index
    int source;  // DP index
    const char* condition;
    const char* message;
};

constexpr PositiveParameter kPressDrop1Dpnom = {470, 192, "gtDyns.gasTurbine.PressDrop1.dpnom > 0",
                                                "Please set a positive value for dpnom"};
constexpr PositiveParameter kPressDrop1Rhonom = {472, 194, "gtDyns.gasTurbine.PressDrop1.rhonom > 0",
                                                 "Please set a positive value for rhonom"};
constexpr PositiveParameter kPressDrop2Dpnom = {490, 191, "gtDyns.gasTurbine.PressDrop2.dpnom > 0",
                                                "Please set a positive value for dpnom"};
constexpr PositiveParameter kPressDrop2Rhonom = {492, 193, "gtDyns.gasTurbine.PressDrop2.rhonom > 0",
                                                 "Please set a positive value for rhonom"};

// Copies the parameter and checks it strictly (NaN fails); a constant message, so no
// ResetCallStack.
void copyPositive(const GasBody& b, const PositiveParameter& p) {
    double* W = b.W;
    W[p.target] = b.DP[p.source];
    if (!(W[p.target] > 0.0)) RuntimeAssert(W[p.target] > 0.0 ? 1 : 0, p.condition, p.message);
}

// The table availability flags (tableOnFileRead) of the six tables.
constexpr int kCompressorTurbineTablesRead[] = {201, 229, 257, 372, 396};
constexpr int kValveTableRead = 692;

// ---------------------------------------------------------------------------------------------
// Fuel composition checks (natural gas N2, CO2, CH4)
// ---------------------------------------------------------------------------------------------
constexpr const char* kFuelFractionConditions[3] = {
    "gtDyns.FuelSource.gas.X[1] >= -1E-05 and gtDyns.FuelSource.gas.X[1] <= 1.00001",
    "gtDyns.FuelSource.gas.X[2] >= -1E-05 and gtDyns.FuelSource.gas.X[2] <= 1.00001",
    "gtDyns.FuelSource.gas.X[3] >= -1E-05 and gtDyns.FuelSource.gas.X[3] <= 1.00001",
};

void fuelComposition(const GasBody& b) {
    double* W = b.W;
    for (int i = 1; i <= 3; ++i) {
        W[669 + i] = b.DP[202 + i];
        assertMassFractionPlain(kFuelFractionConditions[i - 1], i, W[669 + i], kMediumNaturalGas);
    }
    fuelSourceEnthalpy(b);
}
}  // namespace

void equationChunk4(const GasBody& b) {
    if (!chunkGuard(b) || b.R->sectionActive == 0) return;
    double* W = b.W;
    const double* DP = b.DP;
    // The rest of the compressor pressure-ratio block (its first entries and W[599] come from the
    // previous chunk), then the map layouts.
    W[163] = W[599];
    for (int k = 15; k < 24; ++k) {
        W[585 + k] = DP[51 + k];
        W[149 + k] = DP[51 + k];
    }
    copyMapTableLayouts(b);

    W[397] = DP[186];  // gtDyns.gasTurbine.CombustionChamber1.V
    W[398] = DP[187];  // the chamber's wall heat-transfer conductance
    W[401] = DP[188];  // fuel energy per unit fuel mass flow
    W[469] = DP[190];  // gtDyns.gasTurbine.PressDrop1.wnom
    copyPositive(b, kPressDrop1Dpnom);
    copyPositive(b, kPressDrop1Rhonom);
    W[489] = DP[189];  // gtDyns.gasTurbine.PressDrop2.wnom
    copyPositive(b, kPressDrop2Dpnom);
    copyPositive(b, kPressDrop2Rhonom);
    W[694] = DP[0];  // tM2EPConverter.S_b

    setMapTableSources(b);
    for (int i : kCompressorTurbineTablesRead) W[i] = 1.0;

    // Friction coefficients of the pressure drops.
    W[473] = SafeDivide(W[470] * W[472] * DP[164],
                        "gtDyns.gasTurbine.PressDrop1.dpnom*gtDyns.gasTurbine.PressDrop1.rhonom*"
                        "gtDyns.gasTurbine.PressDrop1.Kfc",
                        W[469] * W[469], "gtDyns.gasTurbine.PressDrop1.wnom^2");
    W[493] = SafeDivide(W[490] * W[492] * DP[176],
                        "gtDyns.gasTurbine.PressDrop2.dpnom*gtDyns.gasTurbine.PressDrop2.rhonom*"
                        "gtDyns.gasTurbine.PressDrop2.Kfc",
                        W[489] * W[489], "gtDyns.gasTurbine.PressDrop2.wnom^2");
    W[kValveTableRead] = 1.0;

    fuelComposition(b);

    // Design corrected speed of the turbine.
    const double rootTdes = SafeSqrt(W[263], "gtDyns.gasTurbine.turbine.Tdes_in");
    W[347] =
        SafeDivide(W[304], "gtDyns.gasTurbine.turbine.Ndesign", rootTdes, "sqrt(gtDyns.gasTurbine.turbine.Tdes_in)");

    W[478] = DP[117];  // oxygen fraction of the air
    assertMassFractionPlain(
        "gtDyns.gasTurbine.PressDrop2.gas.X[1] >= -1E-05 and gtDyns.gasTurbine.PressDrop2.gas.X[1] <= 1.00001", 1,
        W[478], kMediumAir);
    handBackErrorCode(b);
}
}  // namespace gas_turbine
