// The last section of chunk 5: the external 2-D table object of the turbine efficiency map is
// built anew in slot 5 of the instance's table objects, in the initial phase while no global
// homotopy runs or while it stands at lambda 0. The look-ups of the later sections take its
// handle from W[395].
#include "gas_init_a.h"
#include "gas_init_b.h"

namespace gas_turbine {

void turbineEfficiencyTableSection(const GasBody& b) {
    if (!initialLambdaZeroGate(b)) return;
    buildTableObject(b, kTurbineEfficiencyMapSlot);
}

}  // namespace gas_turbine
