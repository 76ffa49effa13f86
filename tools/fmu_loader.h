// Loads a model library by path and resolves its 44 fmi2* functions, as any FMI 2.0 host
// does. Shared by the command-line host and the host-level tests.
#pragma once

#include <dlfcn.h>

#include <string>

#include "fmi2_types.h"

// Each member holds one fmi2 entry point, typed with decltype of the declaration in fmi2_types.h,
// so every call through it is checked against that signature. All of them point into the loaded
// library and must not be called once it is unloaded. Copying is deleted because the destructor
// closes the handle, and two copies would close it twice.
struct FmuLibrary {
    void* handle = nullptr;
    // Holds the first failure of the last load() and is cleared at its start, so it is empty after
    // a successful load.
    std::string error;
    // The 44 pointers below are in the same order as the resolve calls in load().
    decltype(&::fmi2GetTypesPlatform) getTypesPlatform = nullptr;
    decltype(&::fmi2GetVersion) getVersion = nullptr;
    decltype(&::fmi2SetDebugLogging) setDebugLogging = nullptr;
    decltype(&::fmi2Instantiate) instantiate = nullptr;
    decltype(&::fmi2FreeInstance) freeInstance = nullptr;
    decltype(&::fmi2SetupExperiment) setupExperiment = nullptr;
    decltype(&::fmi2EnterInitializationMode) enterInitializationMode = nullptr;
    decltype(&::fmi2ExitInitializationMode) exitInitializationMode = nullptr;
    decltype(&::fmi2Terminate) terminate = nullptr;
    decltype(&::fmi2Reset) reset = nullptr;
    decltype(&::fmi2GetReal) getReal = nullptr;
    decltype(&::fmi2GetInteger) getInteger = nullptr;
    decltype(&::fmi2GetBoolean) getBoolean = nullptr;
    decltype(&::fmi2GetString) getString = nullptr;
    decltype(&::fmi2SetReal) setReal = nullptr;
    decltype(&::fmi2SetInteger) setInteger = nullptr;
    decltype(&::fmi2SetBoolean) setBoolean = nullptr;
    decltype(&::fmi2SetString) setString = nullptr;
    decltype(&::fmi2GetFMUstate) getFMUstate = nullptr;
    decltype(&::fmi2SetFMUstate) setFMUstate = nullptr;
    decltype(&::fmi2FreeFMUstate) freeFMUstate = nullptr;
    decltype(&::fmi2SerializedFMUstateSize) serializedFMUstateSize = nullptr;
    decltype(&::fmi2SerializeFMUstate) serializeFMUstate = nullptr;
    decltype(&::fmi2DeSerializeFMUstate) deSerializeFMUstate = nullptr;
    decltype(&::fmi2GetDirectionalDerivative) getDirectionalDerivative = nullptr;
    decltype(&::fmi2EnterEventMode) enterEventMode = nullptr;
    decltype(&::fmi2NewDiscreteStates) newDiscreteStates = nullptr;
    decltype(&::fmi2EnterContinuousTimeMode) enterContinuousTimeMode = nullptr;
    decltype(&::fmi2CompletedIntegratorStep) completedIntegratorStep = nullptr;
    decltype(&::fmi2SetTime) setTime = nullptr;
    decltype(&::fmi2SetContinuousStates) setContinuousStates = nullptr;
    decltype(&::fmi2GetDerivatives) getDerivatives = nullptr;
    decltype(&::fmi2GetEventIndicators) getEventIndicators = nullptr;
    decltype(&::fmi2GetContinuousStates) getContinuousStates = nullptr;
    decltype(&::fmi2GetNominalsOfContinuousStates) getNominalsOfContinuousStates = nullptr;
    decltype(&::fmi2SetRealInputDerivatives) setRealInputDerivatives = nullptr;
    decltype(&::fmi2GetRealOutputDerivatives) getRealOutputDerivatives = nullptr;
    decltype(&::fmi2DoStep) doStep = nullptr;
    decltype(&::fmi2CancelStep) cancelStep = nullptr;
    decltype(&::fmi2GetStatus) getStatus = nullptr;
    decltype(&::fmi2GetRealStatus) getRealStatus = nullptr;
    decltype(&::fmi2GetIntegerStatus) getIntegerStatus = nullptr;
    decltype(&::fmi2GetBooleanStatus) getBooleanStatus = nullptr;
    decltype(&::fmi2GetStringStatus) getStringStatus = nullptr;

    FmuLibrary() = default;
    FmuLibrary(const FmuLibrary&) = delete;
    FmuLibrary& operator=(const FmuLibrary&) = delete;
    // Unloading here ends the life of every function pointer taken from this object.
    ~FmuLibrary() { unload(); }

    // Loads the library (flags as for dlopen); false with error set when it or a function is missing.
    bool load(const std::string& path, int flags = RTLD_NOW | RTLD_LOCAL) {
        // Closes any library loaded before, so calling load() again does not leave a handle open.
        unload();
        error.clear();
        // With the default RTLD_NOW, dlopen resolves all of the library's own undefined symbols
        // now, so a missing dependency fails here and not in the middle of a run. RTLD_LOCAL keeps
        // its symbols out of the global namespace, so two loaded models that export the same fmi2
        // names do not clash.
        handle = dlopen(path.c_str(), flags);
        if (handle == nullptr) {
            // dlerror returns the message for the last dl* failure and may return null, hence the
            // fallback text.
            const char* reason = dlerror();
            error = reason != nullptr ? reason : "dlopen failed";
            return false;
        }
        // Every name is looked up even after one is missing, and resolve records only the first
        // missing name, e.g. "missing function fmi2CancelStep".
        resolve(getTypesPlatform, "fmi2GetTypesPlatform");
        resolve(getVersion, "fmi2GetVersion");
        resolve(setDebugLogging, "fmi2SetDebugLogging");
        resolve(instantiate, "fmi2Instantiate");
        resolve(freeInstance, "fmi2FreeInstance");
        resolve(setupExperiment, "fmi2SetupExperiment");
        resolve(enterInitializationMode, "fmi2EnterInitializationMode");
        resolve(exitInitializationMode, "fmi2ExitInitializationMode");
        resolve(terminate, "fmi2Terminate");
        resolve(reset, "fmi2Reset");
        resolve(getReal, "fmi2GetReal");
        resolve(getInteger, "fmi2GetInteger");
        resolve(getBoolean, "fmi2GetBoolean");
        resolve(getString, "fmi2GetString");
        resolve(setReal, "fmi2SetReal");
        resolve(setInteger, "fmi2SetInteger");
        resolve(setBoolean, "fmi2SetBoolean");
        resolve(setString, "fmi2SetString");
        resolve(getFMUstate, "fmi2GetFMUstate");
        resolve(setFMUstate, "fmi2SetFMUstate");
        resolve(freeFMUstate, "fmi2FreeFMUstate");
        resolve(serializedFMUstateSize, "fmi2SerializedFMUstateSize");
        resolve(serializeFMUstate, "fmi2SerializeFMUstate");
        resolve(deSerializeFMUstate, "fmi2DeSerializeFMUstate");
        resolve(getDirectionalDerivative, "fmi2GetDirectionalDerivative");
        resolve(enterEventMode, "fmi2EnterEventMode");
        resolve(newDiscreteStates, "fmi2NewDiscreteStates");
        resolve(enterContinuousTimeMode, "fmi2EnterContinuousTimeMode");
        resolve(completedIntegratorStep, "fmi2CompletedIntegratorStep");
        resolve(setTime, "fmi2SetTime");
        resolve(setContinuousStates, "fmi2SetContinuousStates");
        resolve(getDerivatives, "fmi2GetDerivatives");
        resolve(getEventIndicators, "fmi2GetEventIndicators");
        resolve(getContinuousStates, "fmi2GetContinuousStates");
        resolve(getNominalsOfContinuousStates, "fmi2GetNominalsOfContinuousStates");
        resolve(setRealInputDerivatives, "fmi2SetRealInputDerivatives");
        resolve(getRealOutputDerivatives, "fmi2GetRealOutputDerivatives");
        resolve(doStep, "fmi2DoStep");
        resolve(cancelStep, "fmi2CancelStep");
        resolve(getStatus, "fmi2GetStatus");
        resolve(getRealStatus, "fmi2GetRealStatus");
        resolve(getIntegerStatus, "fmi2GetIntegerStatus");
        resolve(getBooleanStatus, "fmi2GetBooleanStatus");
        resolve(getStringStatus, "fmi2GetStringStatus");
        // A missing function gives false but leaves the handle open; the next load() or the
        // destructor closes it.
        return error.empty();
    }

    void unload() {
        // dlclose only drops one reference; the library stays mapped while other handles to it
        // remain.
        if (handle != nullptr) dlclose(handle);
        handle = nullptr;
    }

private:
    // dlsym returns a void*, which is converted to the exact pointer type of the member, as POSIX
    // permits. A symbol whose address comes back null counts as missing.
    template <typename F>
    void resolve(F& target, const char* name) {
        target = reinterpret_cast<F>(dlsym(handle, name));
        if (target == nullptr && error.empty()) error = std::string("missing function ") + name;
    }
};

// Equals the number of pointer members and resolve calls in FmuLibrary; keep the three in step
// when a function is added.
inline constexpr int kFmiFunctionCount = 44;
