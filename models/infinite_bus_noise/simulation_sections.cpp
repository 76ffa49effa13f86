// The sections of the last chunk after the initialisation: the three demand levels, the closing
// initial section and the left-limit store at the end of every evaluation.
#include "simulation_sections.h"

#include "load_network.h"
#include "noise_model.h"
#include "thread_context.h"

void simulationSections(const NoiseBody& b) {
    using namespace noise_model;
    // Level 1: outputs, noise, relations and the mixed load system.
    if (levelTest(b, 1)) {
        if (!load_network::outputsAndRelations(b)) return;
    }
    // Level 2: derivatives of the machine and of the measurement unit.
    if (levelTest(b, 2)) {
        *b.levelDone = 2;
        load_network::machineDerivatives(b);
        noise_sampling::measurementDerivatives(b);
    }
    // Level 3: auxiliaries.
    if (levelTest(b, 3)) noise_sampling::auxiliaries(b);
    if (initialTest(b)) load_network::initialDiscreteValues(b);

    InstanceData* R = b.R;
    R->sectionActive = 1;
    storeLeftLimitsFrom(b, 1);
    // An evaluation that ends in an event phase other than 0 (the first pass of a model-exchange
    // event, a continued iteration, an evaluation inside event mode) hands the when-clauses'
    // armed-next words on: the left-limit store commits them only in phases 0 and 4, so without
    // this a clause that fired in such a pass would stay disarmed for every later instant.
    if (R->modelPhase != 0) {
        model_config::ModelData& data = R->modelData;
        for (int i = 0; i < 2; ++i) data.whenArmed[i] = data.whenArmedNext[i];
    }
    ResetCallStack();
}
