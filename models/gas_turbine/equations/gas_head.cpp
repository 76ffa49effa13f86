// The head of the gas-turbine equation body, modelEquations: the first-call block (constants,
// species records of the three media, string slots, default compositions and states), the
// validity checks of the boundary sources and sink, and the first copies of the compressor maps;
// then the chunks, and the error code handed back to the driver.
#include "gas_head.h"

#include <initializer_list>

#include "gas_conventions.h"
#include "gas_media_functions.h"
#include "model_contract.h"
#include "template.h"

namespace gas_turbine {
namespace {
// ---------------------------------------------------------------------------------------------
// First-call block: constants
// ---------------------------------------------------------------------------------------------
constexpr int kZeroConstants[] = {0,   10,  15,  16,  17,  18,  30,  35,  36,  37,  38,  56,  66,  83,  264, 275, 293,
                                  402, 422, 465, 474, 485, 494, 501, 515, 520, 530, 650, 660, 676, 681, 683, 684};
constexpr int kOneConstants[] = {682, 687};

constexpr double kAirComposition[4] = {0.23, 0.015, 0.005, 0.75};   // O2, H2O, Ar, N2
constexpr double kNaturalGasComposition[3] = {0.02, 0.012, 0.968};  // N2, CO2, CH4

// ---------------------------------------------------------------------------------------------
// First-call block: species records, 23 doubles each (MM, Hf, H0, Tlimit, alow[7], blow[2],
// ahigh[7], bhigh[2], R), with the species name in a string slot
// ---------------------------------------------------------------------------------------------
constexpr int kSpeciesRecordLength = 23;

struct SpeciesCopy {
    int slot;
    GasSpecies species;
    int first;  // W index of MM
};

// Slots 14..17 air, 18..22 flue gas, 23..25 natural gas (each in its mass-fraction order), then
// the six species of all three media.
constexpr SpeciesCopy kSpeciesCopies[] = {
    {14, GasSpecies::O2, 696},   {15, GasSpecies::H2O, 719},  {16, GasSpecies::Ar, 742},  {17, GasSpecies::N2, 765},
    {18, GasSpecies::O2, 788},   {19, GasSpecies::Ar, 811},   {20, GasSpecies::H2O, 834}, {21, GasSpecies::CO2, 857},
    {22, GasSpecies::N2, 880},   {23, GasSpecies::N2, 903},   {24, GasSpecies::CO2, 926}, {25, GasSpecies::CH4, 949},
    {26, GasSpecies::O2, 972},   {27, GasSpecies::H2O, 995},  {28, GasSpecies::Ar, 1018}, {29, GasSpecies::N2, 1041},
    {30, GasSpecies::CO2, 1064}, {31, GasSpecies::CH4, 1087},
};
// The names as the string slots hold them, in the order of GasSpecies.
constexpr const char* kSpeciesNames[] = {"O2", "H2O", "Ar", "N2", "CO2", "CH4"};
const char* speciesName(GasSpecies species) { return kSpeciesNames[static_cast<int>(species)]; }

int copyCoefficients(double* target, const RealArray& source, int count) {
    for (int i = 0; i < count; ++i) target[i] = source.data[i];
    return count;
}

void copySpeciesRecord(double* target, const SpeciesData& data) {
    int k = 0;
    target[k++] = data.MM;
    target[k++] = data.Hform;
    target[k++] = data.Hzero;
    target[k++] = data.Tswitch;
    k += copyCoefficients(&target[k], data.alow, 7);
    k += copyCoefficients(&target[k], data.blow, 2);
    k += copyCoefficients(&target[k], data.ahigh, 7);
    k += copyCoefficients(&target[k], data.bhigh, 2);
    target[k] = data.R;
}

// ---------------------------------------------------------------------------------------------
// First-call block: further constants, string slots, compositions and default states
// ---------------------------------------------------------------------------------------------
struct Constant {
    int index;
    double value;
};

constexpr Constant kLeadingConstants[] = {{535, 1.0}, {536, 1.0}, {11, 1.0}, {31, 1.0}, {67, 1.0}, {84, 1.0}};
constexpr Constant kMiddleConstants[] = {{276, 1.0}, {294, 1.0}};
constexpr Constant kTableSettings[] = {
    {399, 1.0}, {400, 1.0}, {423, 1.0}, {466, 1.0}, {486, 1.0}, {516, 1.0},
    {531, 1.0}, {661, 1.0}, {666, 2.0}, {668, 2.0}, {677, 1.0},
};
// clang-format off
constexpr Constant kTrailingConstants[] = {
    {689, 2.0}, {14, 0.0},  {34, 0.0},  {54, 1.0},  {173, 1.0}, {199, 2.0}, {227, 2.0}, {255, 2.0},
    {262, 1.0}, {345, 1.0}, {370, 2.0}, {394, 2.0}, {403, 3.0}, {404, 0.0}, {471, 2.0}, {491, 2.0},
    {680, 0.0}, {688, 0.0}, {690, 1.0}, {42, 0.0},  {47, 0.0},  {73, 300.0}, {85, 26.850000000000023},
    {86, 1.0},  {89, 0.0},  {282, 300.0}, {295, 26.850000000000023}, {296, 1.0}, {298, 0.0},
};
// clang-format on

constexpr int kAirCompositionCopies[] = {48, 445, 497, 95, 503};
constexpr int kNaturalGasCompositionCopies[] = {450, 43};
constexpr Constant kDefaultStates[] = {
    {444, 0.0}, {449, 0.0}, {496, 0.0}, {70, 100000.0},  {82, 300.0},  {81, 100000.0},  {94, 0.0},
    {99, 0.0},  {53, 0.0},  {502, 0.0}, {279, 100000.0}, {292, 300.0}, {291, 100000.0}, {649, 0.0},
};

template <int N>
void assign(double* W, const Constant (&table)[N]) {
    for (const Constant& c : table) W[c.index] = c.value;
}

template <int N>
void copyComposition(double* target, const double (&composition)[N]) {
    for (int i = 0; i < N; ++i) target[i] = composition[i];
}

void setSlots(InstanceData* R, const char* text, std::initializer_list<int> slots) {
    for (int slot : slots) setStringVariable(R, text, slot);
}

void firstCallBlock(const GasBody& b) {
    double* W = b.W;
    InstanceData* R = b.R;
    *b.levelDone = 0;
    for (int i : kZeroConstants) W[i] = 0.0;
    for (int i : kOneConstants) W[i] = 1.0;
    for (const SpeciesCopy& s : kSpeciesCopies) {
        setStringVariable(R, speciesName(s.species), s.slot);
        copySpeciesRecord(&W[s.first], *GasSpeciesRecord(s.species));
    }
    static_assert(1087 + kSpeciesRecordLength == 1110, "the default compositions follow the last record");
    copyComposition(&W[1110], kAirComposition);
    copyComposition(&W[1114], kNaturalGasComposition);

    assign(W, kLeadingConstants);
    setStringVariable(R, "noName", 0);
    assign(W, kMiddleConstants);
    setSlots(R, "NoName", {7, 9, 11});
    assign(W, kTableSettings);
    setSlots(R, "NoName", {12, 13});
    assign(W, kTrailingConstants);

    for (int first : kAirCompositionCopies) copyComposition(&W[first], kAirComposition);
    for (int first : kNaturalGasCompositionCopies) copyComposition(&W[first], kNaturalGasComposition);
    assign(W, kDefaultStates);

    if (R->homotopyActive == 0) {
        saveRestoreGuessesFrom(b, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Boundary sources and sink: their states are parameters, so the comparisons are plain
// ---------------------------------------------------------------------------------------------
void boundaryStateAssertions(const GasBody& b) {
    const double* DP = b.DP;
    assertPressurePlain("gtDyns.AirSource.p0 >= 0.0", DP[115], DP[116], kMediumAir);
    assertTemperaturePlain("gtDyns.AirSource.T >= 200 and gtDyns.AirSource.T <= 6000", DP[116], kMediumAir);
    assertPressurePlain("gtDyns.FlueGasesSink.p0 >= 0.0", DP[121], DP[122], kMediumFlueGas);
    assertTemperaturePlain("gtDyns.FlueGasesSink.T >= 200 and gtDyns.FlueGasesSink.T <= 6000", DP[122], kMediumFlueGas);
    assertTemperaturePlain("gtDyns.FuelSource.T >= 200 and gtDyns.FuelSource.T <= 6000", DP[202], kMediumNaturalGas);
}

// ---------------------------------------------------------------------------------------------
// Compressor maps: each block goes to its first range in W[537..587] and to its twin in
// W[101..150]; equationChunk2 copies the rest of the pressure-ratio block
// ---------------------------------------------------------------------------------------------
void compressorMapCopies(const GasBody& b) {
    double* W = b.W;
    const double* DP = b.DP;
    W[55] = DP[183];   // gtDyns.gasTurbine.compressor.Tdes_in
    W[100] = DP[185];  // gtDyns.gasTurbine.compressor.Ndesign
    for (int k = 0; k < 24; ++k) {
        W[537 + k] = DP[27 + k];  // gtDyns.gasTurbine.compressor.Phic table, 6 x 4
        W[101 + k] = DP[27 + k];
    }
    for (int k = 0; k < 24; ++k) {
        W[561 + k] = DP[3 + k];  // gtDyns.gasTurbine.compressor.Eta table, 6 x 4
        W[125 + k] = DP[3 + k];
    }
    for (int k = 0; k < 2; ++k) {
        W[585 + k] = DP[51 + k];  // start of the gtDyns.gasTurbine.compressor.PressRatio table
        W[149 + k] = DP[51 + k];
    }
    W[587] = DP[53];
}
}  // namespace
}  // namespace gas_turbine

void modelEquations(int* demand, int* levelDone, double* time, double* X, double* XD, double* U, double* DP, int* IP,
                    int* LP, double* F, double* Y, double* W, double* Z, double* realInfo, int* intInfo,
                    char** stringValues, InstanceData* record, int* QiErr, int) {
    using namespace gas_turbine;
    const GasBody b{demand, levelDone, time, X, XD,       U,       DP,           IP,     LP,
                    F,      Y,         W,    Z, realInfo, intInfo, stringValues, record, QiErr};
    record->sectionActive = 1;
    if (initialGate(b)) firstCallBlock(b);
    if (parametersLambdaZeroGate(b)) boundaryStateAssertions(b);
    if (parametersLambdaZeroGate(b)) compressorMapCopies(b);
    modelEquationChunks(b);
    handBackErrorCode(b);
}
