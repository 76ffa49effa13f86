// The guess store of the gas-turbine model: copies of the fifteen iteration variables of the
// initialisation systems (initialization.nonlinear[1] to [3] and the three simplified systems),
// kept in the instance record so that the driver's global homotopy can go back to its last
// accepted point. It only copies; it computes nothing.
#include "model_contract.h"

namespace {
// Where an iteration variable lives: a state or an auxiliary variable.
struct GuessVariable {
    bool state;
    int index;
};

// The slots, in the order of both areas of the store.
constexpr GuessVariable kGuessVariables[model_config::kGuessCount] = {
    {false, 58},   // gtDyns.gasTurbine.compressor.gas_in.T
    {false, 656},  // gtDyns.SensT1.gas.X[5]
    {false, 655},  // gtDyns.SensT1.gas.X[4]
    {false, 654},  // gtDyns.SensT1.gas.X[3]
    {false, 653},  // gtDyns.SensT1.gas.X[2]
    {false, 652},  // gtDyns.SensT1.gas.X[1]
    {true, 7},     // gtDyns.gasTurbine.CombustionChamber1.Tm
    {true, 1},     // gtDyns.gasTurbine.CombustionChamber1.fluegas.T
    {true, 0},     // gtDyns.gasTurbine.CombustionChamber1.fluegas.p
    {false, 266},  // gtDyns.gasTurbine.turbine.gas_in.T
    {false, 261},  // gtDyns.gasTurbine.compressor.beta
    {false, 39},   // gtDyns.FlueGasesSink.flange.m_flow
    {false, 456},  // gtDyns.gasTurbine.PressDrop1.gas.T
    {false, 477},  // gtDyns.gasTurbine.PressDrop2.gas.T
    {false, 90},   // gtDyns.gasTurbine.compressor.pout
};
}  // namespace

// mode 1: store the start guesses. mode 0: restore the last accepted homotopy point when the
// driver asks for it (homotopyStepReduced), else store the current point as that point.
void saveRestoreGuesses(double*, double* X, double*, double*, double*, int*, int*, double*, double*, double* W,
                        double*, double*, int*, char**, InstanceData* R, int mode) {
    model_config::ModelData& data = R->modelData;
    for (int slot = 0; slot < model_config::kGuessCount; ++slot) {
        const GuessVariable& v = kGuessVariables[slot];
        double* variable = v.state ? &X[v.index] : &W[v.index];
        if (mode != 0) {
            data.startGuesses[slot] = *variable;
        } else if (R->homotopyStepReduced != 0) {
            *variable = data.homotopyGuesses[slot];
        } else {
            data.homotopyGuesses[slot] = *variable;
        }
    }
}
