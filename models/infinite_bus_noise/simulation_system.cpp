// The solver block of the network and stator loop ("Tag: simulation.nonlinear[1]"): guesses
// predicted from the stored solutions, the residual evaluation with the line switch and the
// load-step window, and the analytic Jacobian on the solver's request. A failed solve is handed
// to the mixed load loop through the mixed-failure word.

#include "load_network.h"
#include "noise_model.h"
#include "nonlinear_block.h"
#include "simulation_system.h"

namespace {
using namespace simulation_system;

constexpr char kTag[] = "Tag: simulation.nonlinear[1]";
constexpr int kSystemNumber = 2;
constexpr int kStartStatus = -11;
constexpr double kNominal[kSize] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                    1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
// Guesses are extrapolated at most four intervals beyond the latest stored solution.
constexpr double kMaxExtrapolation = 4.0;

// The evaluation the block runs in, and the addresses of the iteration variables.
struct SimulationContext {
    const NoiseBody* b;
    double* variables[kSize];
};

NetworkPoint networkPoint(const NoiseBody& b) {
    const model_config::ModelData& data = b.R->modelData;
    return {b.X, b.DP, b.W, b.R->workArea, data.discreteValues[0], data.discreteValues[1]};
}

// Guesses: the latest stored value of each variable, extrapolated linearly in time from the two
// stored values while the integrator keeps them (intInfo[4]).
void predictGuesses(void* context, int, int startCondition) {
    if (startCondition == 0) return;
    SimulationContext* c = static_cast<SimulationContext*>(context);
    const NoiseBody& b = *c->b;
    const InstanceData* R = b.R;
    const double t0 = R->timeStamps[kStampPreviousStored];
    const double t1 = R->timeStamps[kStampStored];
    const bool extrapolate = b.intInfo[4] != 0 && t0 > -1e30 && t1 > t0;
    double f = 0.0;
    if (extrapolate) {
        f = (R->modelTime - t0) / (t1 - t0);
        if (f > kMaxExtrapolation) f = kMaxExtrapolation;
    }
    for (int k = 0; k < kSize; ++k) {
        const double latest = R->storedValues[k];
        double guess = latest;
        if (extrapolate && k < R->storedCount) {
            const double previous = R->previousStoredValues[k];
            guess = previous + (latest - previous) * f;
        }
        *c->variables[k] = guess;
    }
}

int evaluateSimulationResidual(void* context, double* residual, int jacobianRequested) {
    SimulationContext* c = static_cast<SimulationContext*>(context);
    const NoiseBody& b = *c->b;
    double* wk = b.R->workArea;
    const NetworkPoint p = networkPoint(b);
    evaluateIntermediates(p);
    wk[kLineSwitch] = noise_model::lineSwitch(b);
    wk[kCurrentShareRe] = b.W[238] * b.W[233];
    wk[kLoadStepWindow] = noise_model::loadStepWindow(b);
    wk[kCurrentShareIm] = b.W[238] * b.W[234];
    evaluateResiduals(p, residual);
    if (jacobianRequested == 0) return 0;

    double* matrix = wk + kJacobian;
    for (int i = 0; i < kSize * kSize; ++i) matrix[i] = 0.0;
    evaluateJacobianTerms(p);
    const int result = simulationSystemJacobian(b.demand, b.levelDone, b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F,
                                                b.Y, b.W, b.Z, b.realInfo, b.intInfo, b.stringValues, b.R, b.QiErr,
                                                matrix);
    return result == 1 || result == 2 ? 1 : 0;
}
}  // namespace

int simulationSystemJacobian(int*, int*, double*, double*, double*, double*, double* DP, int*, int*, double*, double*,
                             double* W, double*, double*, int*, char**, InstanceData* record, int*, double* matrix) {
    assembleJacobian(record->workArea, W, DP, matrix);
    return 0;
}

namespace load_network {

bool solveSimulationSystem(const NoiseBody& b) {
    InstanceData* R = b.R;
    model_config::ModelData& data = R->modelData;
    SimulationContext context;
    context.b = &b;
    for (int k = 0; k < kSize; ++k) context.variables[k] = &b.W[kVariables[k]];

    NonlinearSystem system;
    system.n = kSize;
    system.k = kSystemNumber;
    system.mode = 1;
    system.startStatus = kStartStatus;
    system.tag = kTag;
    system.names = kVariableNames;
    system.nominal = kNominal;
    system.ownContinuation = 0;
    system.failureToMixedWord = 1;
    system.storage.x = R->workArea + kIterate;
    system.storage.residual = R->workArea + kResidual;
    system.storage.jacobian = R->workArea + kJacobian;
    system.storage.work = R->workArea + kSolverWork;
    system.storage.workLength = kSolverWorkLength;
    system.storage.keptX = R->workArea + kKeptIterate;
    system.storage.keptResidual = R->workArea + kKeptResidual;
    system.storage.iwork = data.simulationIntegerWork;
    system.storage.keptXFlag = &data.simulationKeptX;
    system.storage.countCopy = &data.simulationCountCopy;
    system.variables = context.variables;
    system.context = &context;
    system.applyStartValues = predictGuesses;
    system.evaluateResidual = evaluateSimulationResidual;

    NonlinearCall call;
    call.R = R;
    call.intInfo = b.intInfo;
    call.QiErr = b.QiErr;
    call.demand = *b.demand;
    call.levelDone = *b.levelDone;
    call.mixedFailure = &data.mixedFailure;
    call.adviceGiven = &data.solverAdviceGiven;
    return runNonlinearBlock(&system, &call) == kNonlinearBlockDone;
}

}  // namespace load_network
