// The network loop of the infinite-bus model without noise: its residual function, and its places
// for the shared solver block (network_system.h). A failed solve is handed to the load's mixed
// loop through solverFailureCode.
#include "bus_simulation_system.h"

#include "network_system.h"

namespace infinite_bus {
namespace bus_simulation {

// ---------------------------------------------------------------------------------------------
// Residual function (the equations shared with the model with noise, network_equations.h)
// ---------------------------------------------------------------------------------------------
namespace {
network_equations::NetworkPoint sharedPoint(const NetworkPoint& p) {
    return {p.X, p.DP, p.W, p.work, p.discrete[0], p.discrete[1]};
}
}  // namespace

double loadPowerFactor(const double* DP, double v) { return network_equations::loadPowerFactor(kNetworkPlaces, DP, v); }

double loadCurrentFactor(const double* DP, double v) {
    return network_equations::loadCurrentFactor(kNetworkPlaces, DP, v);
}

void networkIntermediates(const NetworkPoint& p) {
    network_equations::evaluateNetworkIntermediates(kNetworkPlaces, sharedPoint(p));
}

void networkSwitches(const NetworkPoint& p, double linesOpen, double loadStepActive) {
    network_equations::setNetworkSwitches(kNetworkPlaces, sharedPoint(p), linesOpen, loadStepActive);
}

void networkResiduals(const NetworkPoint& p, double* r) {
    network_equations::evaluateNetworkResiduals(kNetworkPlaces, sharedPoint(p), r);
}

static_assert(kSize == kNetworkSystemSize, "the shared network block solves 24 unknowns");

namespace {
NetworkPoint networkPoint(const BusBody& b) {
    return {b.X, b.DP, b.W, b.R->workArea, b.R->modelData.discreteExpressions};
}

// The line switch: 1.0 while time event A has happened and B has not.
double linesOpenFlag(const BusBody& b) {
    if (!timeEventA(b)) return 0.0;
    return timeEventB(b) ? 0.0 : 1.0;
}

// The load step: 1.0 from the time event at 30 while "time <= 50" holds.
double loadStepFlag(const BusBody& b) {
    if (!timeEventC(b)) return 0.0;
    return loadStepEndRelation(b) ? 1.0 : 0.0;
}

int evaluateSimulationResidual(const BusBody& b, double* residual, int jacobianRequested) {
    const NetworkPoint p = networkPoint(b);
    networkIntermediates(p);
    const double linesOpen = linesOpenFlag(b);
    const double loadStep = loadStepFlag(b);
    networkSwitches(p, linesOpen, loadStep);
    networkResiduals(p, residual);
    if (jacobianRequested == 0) return 0;

    double* matrix = b.R->workArea + kJacobian;
    for (int i = 0; i < kSize * kSize; ++i) matrix[i] = 0.0;
    jacobianPartials(p);
    simulationSystemJacobian(b.demand, b.levelDone, b.time, b.X, b.XD, b.U, b.DP, b.IP, b.LP, b.F, b.Y, b.W, b.Z,
                             b.realInfo, b.intInfo, b.stringValues, b.R, b.QiErr, matrix, kSize);
    return 0;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The solve
// ---------------------------------------------------------------------------------------------
bool solveSimulationSystem(const BusBody& b) {
    model_config::ModelData& data = b.R->modelData;
    NetworkSystem system;
    system.variables = kVariables;
    system.names = kVariableNames;
    system.iterate = kIterate;
    system.residual = kResidual;
    system.jacobian = kJacobian;
    system.solverWork = kSolverWork;
    system.solverWorkLength = kSolverWorkLength;
    system.keptIterate = kIterateSnapshot;
    system.keptResidual = kResidualSnapshot;
    system.integerWork = data.workInts + kIntegerState;
    system.keptIterateFlag = data.workInts + kSnapshotHeld;
    system.countCopy = data.workInts + kResetCount;
    system.mixedFailure = &data.solverFailureCode;
    system.adviceGiven = &data.solverAdviceShown;
    system.evaluate = evaluateSimulationResidual;
    return solveNetworkSystem(b, system);
}

}  // namespace bus_simulation
}  // namespace infinite_bus
