// Chunk 6 of the equation body: the last initial sections (their own file), then the three
// demand sections, each behind its level gate: level 1 (gas states, operating points, torques,
// output Y[0] and relations), level 2 (state derivatives), level 3 (auxiliaries; chunk 7 goes on
// with the last of them while the gate's result stays in sectionActive).

#include "gas_levels.h"

namespace gas_turbine {
namespace {
// The three demand sections; a failed nonlinear system leaves the chunk at once.
void demandSections(const GasBody& b) {
    if (levelGate(b, 1) && !levelOneSection(b)) return;
    if (levelGate(b, 2)) stateDerivatives(b);
    if (levelGate(b, 3)) auxiliarySection(b);
}
}  // namespace

void equationChunk6(const GasBody& b) {
    if (!chunkGuard(b)) return;
    if (chunk6InitialSections(b)) demandSections(b);
    handBackErrorCode(b);
}

}  // namespace gas_turbine
