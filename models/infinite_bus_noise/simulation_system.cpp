// The network and stator loop ("Tag: simulation.nonlinear[1]"): the residual evaluation with the
// line switch and the load-step window and the analytic Jacobian on the solver's request, run by
// the shared solver block (network_system.h). A failed solve is handed to the mixed load loop
// through the mixed-failure word.

#include "load_network.h"
#include "network_system.h"
#include "noise_model.h"
#include "simulation_system.h"

namespace {
using namespace simulation_system;

// The shared solver block has a fixed size, so a change to kSize stops the build here instead of
// letting the block index past this loop's storage.
static_assert(kSize == kNetworkSystemSize, "the shared network block solves 24 unknowns");

// Bundles the arrays and the two discrete load values so that the equations can run on plain
// arrays without the model record.
NetworkPoint networkPoint(const NoiseBody& b) {
    const model_config::ModelData& data = b.R->modelData;
    return {b.X, b.DP, b.W, b.R->workArea, data.discreteValues[0], data.discreteValues[1]};
}

// The order matters: the switches and residuals read intermediates that evaluateIntermediates
// writes to the work area, and the residuals read the switch values that setNetworkSwitches stores
// first.
int evaluateSimulationResidual(const NoiseBody& b, double* residual, int jacobianRequested) {
    double* wk = b.R->workArea;
    const NetworkPoint p = networkPoint(b);
    evaluateIntermediates(p);
    const double lineSwitch = noise_model::lineSwitch(b);
    const double loadStepWindow = noise_model::loadStepWindow(b);
    network_equations::setNetworkSwitches(kNetworkPlaces, p, lineSwitch, loadStepWindow);
    evaluateResiduals(p, residual);
    if (jacobianRequested == 0) return 0;

    double* matrix = wk + kJacobian;
    // The whole 24 x 24 block (576 reals) is cleared because assembleJacobian writes only the 132
    // pattern entries.
    for (int i = 0; i < kSize * kSize; ++i) matrix[i] = 0.0;
    // The terms reuse the sines and cosines left in the work area by evaluateIntermediates at this
    // same point.
    evaluateJacobianTerms(p);
    const int result = simulationSystemJacobian(b.demand, b.levelDone, b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F,
                                                b.Y, b.W, b.Z, b.realInfo, b.intInfo, b.stringValues, b.R, b.QiErr,
                                                matrix);
    // A Jacobian result of 1 or 2 becomes 1; any other result gives 0.
    return result == 1 || result == 2 ? 1 : 0;
}
}  // namespace

// Only the work area, W, DP and the matrix are used; the other model-block arguments are ignored.
int simulationSystemJacobian(int*, int*, double*, double*, double*, double*, double* DP, int*, int*, double*, double*,
                             double* W, double*, double*, int*, char**, InstanceData* record, int*, double* matrix) {
    assembleJacobian(record->workArea, W, DP, matrix);
    return 0;
}

namespace load_network {

bool solveSimulationSystem(const NoiseBody& b) {
    model_config::ModelData& data = b.R->modelData;
    NetworkSystem system;
    system.variables = kVariables;
    system.names = kVariableNames;
    system.iterate = kIterate;
    system.residual = kResidual;
    system.jacobian = kJacobian;
    system.solverWork = kSolverWork;
    system.solverWorkLength = kSolverWorkLength;
    system.keptIterate = kKeptIterate;
    system.keptResidual = kKeptResidual;
    // These words live in the model data, so the kept iterate, the counters and the failure state
    // carry over from one solve to the next.
    system.integerWork = data.simulationIntegerWork;
    system.keptIterateFlag = &data.simulationKeptX;
    system.countCopy = &data.simulationCountCopy;
    system.mixedFailure = &data.mixedFailure;
    system.adviceGiven = &data.solverAdviceGiven;
    system.evaluate = evaluateSimulationResidual;
    return solveNetworkSystem(b, system);
}

}  // namespace load_network
