// The simplified homotopy initialisation: the problem the driver's global homotopy starts from
// (lambda 0). With both pressure drops linear in the mass flow, initialization.nonlinear[3]
// splits into three systems solved one after the other: the chamber and turbine loop (11
// unknowns), then the gas temperature of each pressure drop from its enthalpy.

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "gas_media_functions.h"

namespace gas_turbine {
namespace {
// ---------------------------------------------------------------------------------------------
// System 1: the five flue-gas mass fractions, wall, gas temperature and pressure of the chamber,
// turbine inlet temperature, compressor beta, flue-gas flow
// ---------------------------------------------------------------------------------------------
constexpr const char* kSystem1Names[kSimplifiedSystem1Size] = {
    "gtDyns.SensT1.gas.X[5]",
    "gtDyns.SensT1.gas.X[4]",
    "gtDyns.SensT1.gas.X[3]",
    "gtDyns.SensT1.gas.X[2]",
    "gtDyns.SensT1.gas.X[1]",
    "gtDyns.gasTurbine.CombustionChamber1.Tm",
    "gtDyns.gasTurbine.CombustionChamber1.fluegas.T",
    "gtDyns.gasTurbine.CombustionChamber1.fluegas.p",
    "gtDyns.gasTurbine.turbine.gas_in.T",
    "gtDyns.gasTurbine.compressor.beta",
    "gtDyns.FlueGasesSink.flange.m_flow",
};
constexpr double kSystem1Nominals[kSimplifiedSystem1Size] = {0.1,   0.1,      0.1,   0.1, 0.1, 300.0,
                                                             500.0, 100000.0, 500.0, 1.0, 1.0};

// ---------------------------------------------------------------------------------------------
// Systems 2 and 3: the gas temperatures of the two pressure drops
// ---------------------------------------------------------------------------------------------
constexpr const char* kSystem2Names[1] = {"gtDyns.gasTurbine.PressDrop1.gas.T"};
constexpr const char* kSystem3Names[1] = {"gtDyns.gasTurbine.PressDrop2.gas.T"};
constexpr double kTemperatureNominal[1] = {500.0};

// The homes of system 1's variables.
constexpr VariableHome kSystem1Homes[kSimplifiedSystem1Size] = {{false, 656}, {false, 655}, {false, 654}, {false, 653},
                                                                {false, 652}, {true, 7},    {true, 1},    {true, 0},
                                                                {false, 266}, {false, 261}, {false, 39}};
// What the block returns when a system fails or hands over to the global homotopy.
constexpr int kLeaveChunk = 2;
}  // namespace

// Storage: J, workspace, residual, x, saved x, saved residual (no inputs), solver state, saved
// flag, last call.
constexpr GasSystem kSimplifiedSystem1Description = {kSimplifiedSystem1Size,
                                                     3,
                                                     "Tag: simplified homotopy initialization.nonlinear[1]",
                                                     kSystem1Names,
                                                     kSystem1Nominals,
                                                     GasSystemVariant::initialWithHomotopy,
                                                     {76, 197, 360, 371, 393, 404, -1, -1, 46, 77, 78},
                                                     0,
                                                     0,
                                                     simplifiedSystem1Residual,
                                                     simplifiedSystem1Jacobian};
constexpr GasSystem kSimplifiedSystem2Description = {1,
                                                     4,
                                                     "Tag: simplified homotopy initialization.nonlinear[2]",
                                                     kSystem2Names,
                                                     kTemperatureNominal,
                                                     GasSystemVariant::initialWithHomotopy,
                                                     {465, 466, 494, 495, 497, 498, -1, -1, 79, 100, 101},
                                                     0,
                                                     0,
                                                     simplifiedSystem2Residual,
                                                     simplifiedSystem2Jacobian};
constexpr GasSystem kSimplifiedSystem3Description = {1,
                                                     5,
                                                     "Tag: simplified homotopy initialization.nonlinear[3]",
                                                     kSystem3Names,
                                                     kTemperatureNominal,
                                                     GasSystemVariant::initialWithHomotopy,
                                                     {500, 501, 529, 530, 532, 533, -1, -1, 102, 123, 124},
                                                     0,
                                                     0,
                                                     simplifiedSystem3Residual,
                                                     simplifiedSystem3Jacobian};
static_assert(placesFit(kSimplifiedSystem1Description), "storage of simplified system 1");
static_assert(placesFit(kSimplifiedSystem2Description), "storage of simplified system 2");
static_assert(placesFit(kSimplifiedSystem3Description), "storage of simplified system 3");
const GasSystem kSimplifiedSystem1 = kSimplifiedSystem1Description;
const GasSystem kSimplifiedSystem2 = kSimplifiedSystem2Description;
const GasSystem kSimplifiedSystem3 = kSimplifiedSystem3Description;

double* simplifiedSystem1Variable(const GasBody& b, int i) { return homeAddress(b, kSystem1Homes[i]); }

// In: W[440], W[456], W[457..461]. Out: the gas of pressure drop 1 has the turbine-inlet enthalpy.
void simplifiedSystem2Residual(const GasBody& b, double* residual) {
    residual[0] = b.W[440] - flueGasEnthalpy(init_texts::kPressDrop1Enthalpy, b.W[456], &b.W[457]);
}

// In: W[88], W[477], W[478..481]. Out: the air of pressure drop 2 has the compressor outlet
// enthalpy.
void simplifiedSystem3Residual(const GasBody& b, double* residual) {
    residual[0] = b.W[88] - airEnthalpy(init_texts::kCompressorHout, b.W[477], &b.W[478]);
}

int simplifiedHomotopyInitialization(const GasBody& b) {
    double* W = b.W;
    double* X = b.X;
    const double* DP = b.DP;

    const GasIterationVariable system1[kSimplifiedSystem1Size] = {
        constantGuess(&W[656], 0.7),     constantGuess(&W[655], 0.04),      constantGuess(&W[654], 0.01),
        constantGuess(&W[653], 0.02),    parameterGuess(&W[652], &DP[155]), parameterGuess(&X[7], &DP[152]),
        parameterGuess(&X[1], &DP[154]), parameterGuess(&X[0], &DP[201]),   parameterGuess(&W[266], &DP[143]),
        constantGuess(&W[261], 3.0),     parameterGuess(&W[39], &W[469]),
    };
    if (!runGasSystem(b, kSimplifiedSystem1, system1, nullptr)) return kLeaveChunk;
    W[418] = W[441];
    for (int i = 0; i < 5; ++i) W[457 + i] = W[652 + i];

    const GasIterationVariable system2[1] = {parameterGuess(&W[456], &DP[166])};
    if (!runGasSystem(b, kSimplifiedSystem2, system2, nullptr)) return kLeaveChunk;
    W[463] = flueGasConstant(&W[457]);
    W[455] = SafeDivide(X[0], "gtDyns.gasTurbine.CombustionChamber1.fluegas.p", W[463] * W[456],
                        "gtDyns.gasTurbine.PressDrop1.gas.R*gtDyns.gasTurbine.PressDrop1.gas.T");

    const GasIterationVariable system3[1] = {parameterGuess(&W[477], &DP[178])};
    if (!runGasSystem(b, kSimplifiedSystem3, system3, nullptr)) return kLeaveChunk;
    W[476] = SafeDivide(W[90], "gtDyns.gasTurbine.compressor.pout", W[483] * W[477],
                        "gtDyns.gasTurbine.PressDrop2.gas.R*gtDyns.gasTurbine.PressDrop2.gas.T");
    return 0;
}

}  // namespace gas_turbine
