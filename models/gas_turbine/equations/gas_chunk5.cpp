// Chunk 5 of the equation body: the first part (composition asserts, initialization.nonlinear[2],
// the initial source states, fuel flow and shaft speed) ends inside a first-initial-pass section
// that goes on here with initialization.nonlinear[3] (or the simplified homotopy initialisation
// at lambda 0) and the validity asserts of the settled state; the turbine efficiency table
// section closes the chunk.

#include "gas_init_b.h"

namespace gas_turbine {

void equationChunk5(const GasBody& b) {
    if (!chunkGuard(b)) return;
    if (chunk5FirstSections(b)) {
        // The section opened last by the first part stays open for the loop and its asserts.
        const bool sectionOpen = b.R->sectionActive != 0;
        const bool goOn = !sectionOpen || solveInitSystem3(b);
        if (goOn) {
            if (sectionOpen) initialValidityAsserts(b);
            turbineEfficiencyTableSection(b);
        }
    }
    handBackErrorCode(b);
}

}  // namespace gas_turbine
