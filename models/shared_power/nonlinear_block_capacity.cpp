// The nonlinear-system block with the number of systems of the model it is compiled into.
#include "model_config.h"
#include "nonlinear_block.h"

int runNonlinearBlock(const NonlinearSystem* system, const NonlinearCall* call) {
    return runNonlinearBlockWithCapacity(system, call, model_config::kNonlinearSystems);
}
