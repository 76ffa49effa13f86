// An instance of test model A created through the library's own instantiation, for unit tests
// that look inside the records.
#pragma once

#include "fmi_bodies.h"
#include "model_config.h"
#include "model_instance.h"
#include "recording_host.h"

struct UnitInstance {
    explicit UnitInstance(const char* name = "unit", int loggingOn = 1, const char* resourceLocation = nullptr,
                          fmi2Type type = fmi2ModelExchange) {
        instance = static_cast<ModelInstance*>(fmiInstantiate(name, type, model_config::kGuid, resourceLocation,
                                                              host.callbacks(), fmi2False, loggingOn));
        host.clear();
    }
    ~UnitInstance() { fmiFreeInstance(instance); }
    UnitInstance(const UnitInstance&) = delete;
    UnitInstance& operator=(const UnitInstance&) = delete;

    RecordingHost host;
    ModelInstance* instance = nullptr;
};
