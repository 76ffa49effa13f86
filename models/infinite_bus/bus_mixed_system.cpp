// The mixed system of the load of the infinite-bus model without noise: the network loop solved
// together with the Booleans of relations 2 and 3 by the shared fixed-point loop
// (load_mixed_system.h).
#include "bus_simulation_system.h"
#include "load_mixed_system.h"

namespace infinite_bus {
namespace {
// The loop's variables in the order of their previous values: the 24 iteration variables and the
// 25 intermediates of the residual function.
constexpr int kLoopVariables[] = {112, 113, 260, 276, 263, 6,   35,  36,  128, 133, 132, 217, 130,
                                  201, 218, 131, 129, 91,  89,  87,  64,  62,  60,  44,  16,  46,
                                  163, 170, 169, 28,  45,  162, 171, 168, 27,  90,  88,  86,  63,
                                  61,  59,  43,  15,  33,  34,  261, 277, 262, 5};
constexpr int kLoopVariableCount = sizeof(kLoopVariables) / sizeof(kLoopVariables[0]);
static_assert(kLoopVariableCount == 49, "the mixed system has 49 variables");

// Relations 2 and 3 of the model.
constexpr int kFirstLoadRelation = 2;

bool loadRelation(const BusBody& b, int which) { return loadVoltageRelation(b, kFirstLoadRelation + which); }
}  // namespace

bool solveLoadMixedSystem(const BusBody& b) {
    model_config::ModelData& data = b.R->modelData;
    LoadMixedSystem system;
    system.loopVariables = kLoopVariables;
    system.loopVariableCount = kLoopVariableCount;
    system.previousValues = bus_simulation::kPreviousSolution;
    system.previousCrossings = bus_simulation::kPreviousCrossings;
    system.firstRelation = kFirstLoadRelation;
    system.discrete = data.discreteExpressions;
    system.failure = &data.solverFailureCode;
    system.relation = loadRelation;
    system.solveNetwork = bus_simulation::solveSimulationSystem;
    return runLoadMixedSystem(b, system);
}

}  // namespace infinite_bus
