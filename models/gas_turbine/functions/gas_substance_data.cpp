// The ideal-gas species data of the gas-turbine media (NASA Glenn 9-constant form: cp/R = a1/T^2
// + a2/T + a3 + a4 T + a5 T^2 + a6 T^3 + a7 T^4; b1, b2 the enthalpy and entropy integration
// constants) and the package constants of air, flue gas and natural gas.
//
// Everything here is constant-initialised static data: it exists before the first call on any
// thread, so the records are built exactly once without a run-time guard, and no call of a
// medium function allocates persistent memory. The coefficient vectors are array records over
// static storage that nothing writes.
#include "gas_media_internal.h"
#include "messages.h"

namespace gas_media {
namespace {

// ---------------------------------------------------------------------------------------------
// Coefficients: alow[7], blow[2], ahigh[7], bhigh[2] of each species, in GasSpecies order
// ---------------------------------------------------------------------------------------------

constexpr int kSpeciesCount = 6;

// Mutable only because array records hold non-const pointers; never written.
double coefficients[kSpeciesCount][18] = {
    // O2
    {-34255.6342, 484.700097, 1.119010961, 0.00429388924, -6.83630052e-07, -2.0233727e-09, 1.039040018e-12,
     -3391.45487, 18.4969947,
     -1037939.022, 2344.830282, 1.819732036, 0.001267847582, -2.188067988e-07, 2.053719572e-11, -8.193467050000001e-16,
     -16890.10929, 17.38716506},
    // H2O
    {-39479.6083, 575.573102, 0.931782653, 0.00722271286, -7.34255737e-06, 4.95504349e-09, -1.336933246e-12,
     -33039.7431, 17.24205775,
     1034972.096, -2412.698562, 4.64611078, 0.002291998307, -6.836830479999999e-07, 9.426468930000001e-11, -4.82238053e-15,
     -13842.86509, -7.97814851},
    // Ar
    {0.0, 0.0, 2.5, 0.0, 0.0, 0.0, 0.0,
     -745.375, 4.37967491,
     20.10538475, -0.05992661069999999, 2.500069401, -3.99214116e-08, 1.20527214e-11, -1.819015576e-15, 1.078576636e-19,
     -744.993961, 4.37918011},
    // N2
    {22103.71497, -381.846182, 6.08273836, -0.00853091441, 1.384646189e-05, -9.62579362e-09, 2.519705809e-12,
     710.846086, -10.76003744,
     587712.406, -2239.249073, 6.06694922, -0.00061396855, 1.491806679e-07, -1.923105485e-11, 1.061954386e-15,
     12832.10415, -15.86640027},
    // CO2
    {49436.5054, -626.411601, 5.30172524, 0.002503813816, -2.127308728e-07, -7.68998878e-10, 2.849677801e-13,
     -45281.9846, -7.04827944,
     117696.2419, -1788.791477, 8.29152319, -9.22315678e-05, 4.86367688e-09, -1.891053312e-12, 6.330036589999999e-16,
     -39083.5059, -26.52669281},
    // CH4
    {-176685.0998, 2786.18102, -12.0257785, 0.0391761929, -3.61905443e-05, 2.026853043e-08, -4.976705489999999e-12,
     -23313.1436, 89.0432275,
     3730042.76, -13835.01485, 20.49107091, -0.001961974759, 4.72731304e-07, -3.72881469e-11, 1.623737207e-15,
     75320.6691, -121.9124889},
};

int32_t sevenElements[1] = {7};
int32_t twoElements[1] = {2};

constexpr RealArray vectorAt(int k, int offset, int32_t* dims) {
    return RealArray{1, dims, &coefficients[k][offset]};
}

// ---------------------------------------------------------------------------------------------
// Species records: name, MM, Hform, Hzero, Tswitch, alow, blow, ahigh, bhigh, R
// ---------------------------------------------------------------------------------------------

#define GAS_SPECIES_VECTORS(k) \
    vectorAt(k, 0, sevenElements), vectorAt(k, 7, twoElements), vectorAt(k, 9, sevenElements), \
        vectorAt(k, 16, twoElements)

constexpr SpeciesData species[kSpeciesCount] = {
    {"O2", 0.0319988, 0.0, 271263.4223783392, 1000.0, GAS_SPECIES_VECTORS(0), 259.8369938872708},
    {"H2O", 0.01801528, -13423382.81725291, 549760.6476280135, 1000.0, GAS_SPECIES_VECTORS(1), 461.5233290850878},
    {"Ar", 0.039948, 0.0, 155137.3785921698, 1000.0, GAS_SPECIES_VECTORS(2), 208.1323720837088},
    {"N2", 0.0280134, 0.0, 309498.4543111511, 1000.0, GAS_SPECIES_VECTORS(3), 296.8033869505308},
    {"CO2", 0.0440095, -8941478.544405185, 212805.6215135368, 1000.0, GAS_SPECIES_VECTORS(4), 188.9244822140674},
    {"CH4", 0.01604246, -4650159.63885838, 624355.7409524474, 1000.0, GAS_SPECIES_VECTORS(5), 518.2791167938085},
};

#undef GAS_SPECIES_VECTORS

constexpr const SpeciesData* record(GasSpecies s) { return &species[static_cast<int>(s)]; }

// ---------------------------------------------------------------------------------------------
// Package constants
// ---------------------------------------------------------------------------------------------

constexpr const SpeciesData* airData[4] = {record(GasSpecies::O2), record(GasSpecies::H2O), record(GasSpecies::Ar),
                                       record(GasSpecies::N2)};
constexpr const SpeciesData* flueGasData[5] = {record(GasSpecies::O2), record(GasSpecies::Ar), record(GasSpecies::H2O),
                                           record(GasSpecies::CO2), record(GasSpecies::N2)};
constexpr const SpeciesData* naturalGasData[3] = {record(GasSpecies::N2), record(GasSpecies::CO2),
                                              record(GasSpecies::CH4)};
}  // namespace

const Medium kAir = {4,
                     airData,
                     "size(X, 1) == 4",
                     "size(X_der, 1) == 4",
                     "size(X_der11, 1) == 4",
                     "size(X_der_der11, 1) == 4",
                     "_GlobalScope.ThermoPower.Media.Air.data[j].MM",
                     "sum(state.X[j]/_GlobalScope.ThermoPower.Media.Air.data[j].MM for j in 1:size(state.X, 1))"};
const Medium kFlueGas = {
    5,
    flueGasData,
    "size(X, 1) == 5",
    "size(X_der, 1) == 5",
    "size(X_der11, 1) == 5",
    "size(X_der_der11, 1) == 5",
    "_GlobalScope.ThermoPower.Media.FlueGas.data[j].MM",
    "sum(state.X[j]/_GlobalScope.ThermoPower.Media.FlueGas.data[j].MM for j in 1:size(state.X, 1))"};
const Medium kNaturalGas = {
    3,
    naturalGasData,
    "size(X, 1) == 3",
    "size(X_der, 1) == 3",
    "size(X_der11, 1) == 3",
    "size(X_der_der11, 1) == 3",
    "_GlobalScope.ThermoPower.Media.NaturalGas.data[j].MM",
    "sum(state.X[j]/_GlobalScope.ThermoPower.Media.NaturalGas.data[j].MM for j in 1:size(state.X, 1))"};

bool CompositionHolds(const RealArray* x, int32_t n, const char* conditionText) {
    const bool holds = x != nullptr && x->ndims >= 1 && x->dims != nullptr && x->dims[0] == n;
    if (!holds) RuntimeAssert(0, conditionText, kMediumDimensionCheckMessage);
    return holds;
}
}  // namespace gas_media

const SpeciesData* GasSpeciesRecord(GasSpecies s) {
    const int k = static_cast<int>(s);
    return k >= 0 && k < gas_media::kSpeciesCount ? &gas_media::species[k] : nullptr;
}
