// initialization.nonlinear[3]: the large algebraic loop of the initialisation, which settles the
// flue-gas composition, the gas temperatures of both pressure drops, of the turbine inlet and of
// the chamber, the chamber wall temperature, the compressor beta and outlet pressure and the
// flue-gas flow at once. At the start of the driver's global homotopy (lambda exactly 0) the
// simplified homotopy initialisation takes its place.

#include "gas_init_b.h"

namespace gas_turbine {
namespace {
constexpr const char* kNames[kInitSystem3Size] = {
    "gtDyns.SensT1.gas.X[5]",
    "gtDyns.SensT1.gas.X[4]",
    "gtDyns.SensT1.gas.X[3]",
    "gtDyns.SensT1.gas.X[2]",
    "gtDyns.SensT1.gas.X[1]",
    "gtDyns.gasTurbine.PressDrop1.gas.T",
    "gtDyns.gasTurbine.PressDrop2.gas.T",
    "gtDyns.FlueGasesSink.flange.m_flow",
    "gtDyns.gasTurbine.compressor.beta",
    "gtDyns.gasTurbine.compressor.pout",
    "gtDyns.gasTurbine.turbine.gas_in.T",
    "gtDyns.gasTurbine.CombustionChamber1.fluegas.T",
    "gtDyns.gasTurbine.CombustionChamber1.Tm",
};
constexpr double kNominals[kInitSystem3Size] = {0.1, 0.1, 0.1,       0.1,   0.1,   500.0, 500.0,
                                                1.0, 1.0, 1000000.0, 500.0, 500.0, 300.0};

// The homes of the iteration variables.
constexpr VariableHome kHomes[kInitSystem3Size] = {{false, 656}, {false, 655}, {false, 654}, {false, 653}, {false, 652},
                                                   {false, 456}, {false, 477}, {false, 39},  {false, 261}, {false, 90},
                                                   {false, 266}, {true, 1},    {true, 7}};
}  // namespace

// Storage: J, workspace, residual, x, saved x, saved residual (no inputs), solver state, saved
// flag, last call.
constexpr GasSystem kInitSystem3Description = {kInitSystem3Size,
                                               6,
                                               "Tag: initialization.nonlinear[3]",
                                               kNames,
                                               kNominals,
                                               GasSystemVariant::initialWithHomotopy,
                                               {535, 704, 906, 919, 945, 958, -1, -1, 125, 158, 159},
                                               0,
                                               0,
                                               initSystem3Residual,
                                               initSystem3Jacobian};
static_assert(placesFit(kInitSystem3Description), "storage of initialization.nonlinear[3]");
const GasSystem kInitSystem3 = kInitSystem3Description;

double* initSystem3Variable(const GasBody& b, int i) { return homeAddress(b, kHomes[i]); }

bool solveInitSystem3(const GasBody& b) {
    if (b.R->homotopyLambda == 0.0) {
        const int result = simplifiedHomotopyInitialization(b);
        return result != 1 && result != 2;
    }
    double* W = b.W;
    const double* DP = b.DP;
    const GasIterationVariable variables[kInitSystem3Size] = {
        constantGuess(&W[656], 0.7),       constantGuess(&W[655], 0.04),      constantGuess(&W[654], 0.01),
        constantGuess(&W[653], 0.02),      parameterGuess(&W[652], &DP[155]), parameterGuess(&W[456], &DP[166]),
        parameterGuess(&W[477], &DP[178]), parameterGuess(&W[39], &W[469]),   constantGuess(&W[261], 3.0),
        parameterGuess(&W[90], &DP[130]),  parameterGuess(&W[266], &DP[143]), parameterGuess(&b.X[1], &DP[154]),
        parameterGuess(&b.X[7], &DP[152]),
    };
    if (!runGasSystem(b, kInitSystem3, variables, nullptr)) return false;
    W[418] = W[441];
    return true;
}

}  // namespace gas_turbine
