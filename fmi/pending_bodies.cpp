// Bodies of calls whose behaviour is not built yet: each refuses with fmi2Error and a logged line, so
// that a host sees a defined status and no state changes.
#include "fmi_bodies.h"
#include "host_logging.h"
#include "instance_release.h"
#include "model_instance.h"
#include "model_exchange.h"
#include "result_generation.h"
#include "state_machine.h"
#include "template.h"

namespace {
fmi2Status notAvailable(fmi2Component c, const char* name) {
    auto* instance = static_cast<ModelInstance*>(c);
    if (instance == nullptr) return fmi2Error;
    logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: not available in this build", name);
    return fmi2Error;
}
}  // namespace

fmi2Status fmiGetFMUstate(fmi2Component c, fmi2FMUstate*) { return notAvailable(c, "fmi2GetFMUstate"); }
fmi2Status fmiSetFMUstate(fmi2Component c, fmi2FMUstate) { return notAvailable(c, "fmi2SetFMUstate"); }
fmi2Status fmiFreeFMUstate(fmi2Component c, fmi2FMUstate*) { return notAvailable(c, "fmi2FreeFMUstate"); }
fmi2Status fmiSerializedFMUstateSize(fmi2Component c, fmi2FMUstate, size_t*) {
    return notAvailable(c, "fmi2SerializedFMUstateSize");
}
fmi2Status fmiSerializeFMUstate(fmi2Component c, fmi2FMUstate, fmi2Byte[], size_t) {
    return notAvailable(c, "fmi2SerializeFMUstate");
}
fmi2Status fmiDeSerializeFMUstate(fmi2Component c, const fmi2Byte[], size_t, fmi2FMUstate*) {
    return notAvailable(c, "fmi2DeSerializeFMUstate");
}
fmi2Status fmiGetDirectionalDerivative(fmi2Component c, const fmi2ValueReference[], size_t, const fmi2ValueReference[],
                                       size_t, const fmi2Real[], fmi2Real[]) {
    return notAvailable(c, "fmi2GetDirectionalDerivative");
}

// Result generation is never switched on in these libraries yet.
void setupResultGeneration(ModelInstance*) {}
void storeResultSample(ModelInstance*, int) {}
void flushResultBuffer(ModelInstance*) {}
void finishResultGeneration(ModelInstance*) {}

// No integrator, result writer or saved state can exist yet.
void releaseResultGeneration(ModelInstance*) {}
void releaseSavedState(ModelInstance*) {}
