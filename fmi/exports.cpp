// The exported functions: each forwards its arguments unchanged to its body.
#include "fmi2_types.h"
#include "fmi_bodies.h"

extern "C" {

// Inside extern "C" the names carry no C++ mangling, so a host that looks the functions up by
// their FMI 2.0 names finds them. The bodies they call are ordinary C++ functions.
const char* fmi2GetTypesPlatform(void) { return fmiGetTypesPlatform(); }
const char* fmi2GetVersion(void) { return fmiGetVersion(); }
fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
    return fmiSetDebugLogging(c, loggingOn, nCategories, categories);
}
fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
                              fmi2Boolean visible, fmi2Boolean loggingOn) {
    return fmiInstantiate(instanceName, fmuType, fmuGUID, fmuResourceLocation, functions, visible, loggingOn);
}
// Returns nothing, as the standard's fmi2FreeInstance does, and the component must not be used
// after this call.
void fmi2FreeInstance(fmi2Component c) { fmiFreeInstance(c); }
fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance, fmi2Real startTime,
                               fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
    return fmiSetupExperiment(c, toleranceDefined, tolerance, startTime, stopTimeDefined, stopTime);
}
// Initialisation entry and exit and terminate go to the Dispatch bodies rather than to
// fmi-prefixed ones.
fmi2Status fmi2EnterInitializationMode(fmi2Component c) { return enterInitializationModeDispatch(c); }
fmi2Status fmi2ExitInitializationMode(fmi2Component c) { return exitInitializationModeDispatch(c); }
fmi2Status fmi2Terminate(fmi2Component c) { return terminateDispatch(c); }
fmi2Status fmi2Reset(fmi2Component c) { return fmiReset(c); }
// Every getter and setter forwards the same three things: the value references, their count nvr
// and the value array.
fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]) {
    return fmiGetReal(c, vr, nvr, value);
}
fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]) {
    return fmiGetInteger(c, vr, nvr, value);
}
fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]) {
    return fmiGetBoolean(c, vr, nvr, value);
}
fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]) {
    return fmiGetString(c, vr, nvr, value);
}
fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]) {
    return fmiSetReal(c, vr, nvr, value);
}
fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer value[]) {
    return fmiSetInteger(c, vr, nvr, value);
}
fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Boolean value[]) {
    return fmiSetBoolean(c, vr, nvr, value);
}
fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2String value[]) {
    return fmiSetString(c, vr, nvr, value);
}
// The state pointer is passed through as it is, so the body can fill in a new state when *state is
// NULL and the host then sees it.
fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* state) { return fmiGetFMUstate(c, state); }
fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate state) { return fmiSetFMUstate(c, state); }
// Passing the address lets the body set the host's handle to NULL once the state is freed.
fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* state) { return fmiFreeFMUstate(c, state); }
fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate state, size_t* size) {
    return fmiSerializedFMUstateSize(c, state, size);
}
// serializedState is the host's buffer of size bytes, passed on unchanged.
fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate state, fmi2Byte serializedState[], size_t size) {
    return fmiSerializeFMUstate(c, state, serializedState, size);
}
fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                   fmi2FMUstate* state) {
    return fmiDeSerializeFMUstate(c, serializedState, size, state);
}
fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference vUnknown_ref[], size_t nUnknown,
                                        const fmi2ValueReference vKnown_ref[], size_t nKnown, const fmi2Real dvKnown[],
                                        fmi2Real dvUnknown[]) {
    return fmiGetDirectionalDerivative(c, vUnknown_ref, nUnknown, vKnown_ref, nKnown, dvKnown, dvUnknown);
}
fmi2Status fmi2EnterEventMode(fmi2Component c) { return fmiEnterEventMode(c); }
// Only the parameter name differs: fmi2eventInfo here is eventInfo in the body.
fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo* fmi2eventInfo) {
    return fmiNewDiscreteStates(c, fmi2eventInfo);
}
fmi2Status fmi2EnterContinuousTimeMode(fmi2Component c) { return fmiEnterContinuousTimeMode(c); }
// enterEventMode and terminateSimulation are output pointers that the standard has the FMU write.
fmi2Status fmi2CompletedIntegratorStep(fmi2Component c, fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                       fmi2Boolean* enterEventMode, fmi2Boolean* terminateSimulation) {
    return fmiCompletedIntegratorStep(c, noSetFMUStatePriorToCurrentPoint, enterEventMode, terminateSimulation);
}
fmi2Status fmi2SetTime(fmi2Component c, fmi2Real time) { return fmiSetTime(c, time); }
fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[], size_t nx) {
    return fmiSetContinuousStates(c, x, nx);
}
fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real derivatives[], size_t nx) {
    return fmiGetDerivatives(c, derivatives, nx);
}
fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real eventIndicators[], size_t ni) {
    return fmiGetEventIndicators(c, eventIndicators, ni);
}
fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real x[], size_t nx) {
    return fmiGetContinuousStates(c, x, nx);
}
fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component c, fmi2Real x_nominal[], size_t nx) {
    return fmiGetNominalsOfContinuousStates(c, x_nominal, nx);
}
// order holds one derivative order per value reference, nvr entries, as value does.
fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                       const fmi2Integer order[], const fmi2Real value[]) {
    return fmiSetRealInputDerivatives(c, vr, nvr, order, value);
}
fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                        const fmi2Integer order[], fmi2Real value[]) {
    return fmiGetRealOutputDerivatives(c, vr, nvr, order, value);
}
// currentCommunicationPoint and communicationStepSize give the step's start and length. The flag
// tells the FMU that no state before the current point will be restored.
fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                      fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
    return fmiDoStep(c, currentCommunicationPoint, communicationStepSize, noSetFMUStatePriorToCurrentPoint);
}
fmi2Status fmi2CancelStep(fmi2Component c) { return fmiCancelStep(c); }
// Each status getter takes one fmi2StatusKind and writes one value of its own type through value.
fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s, fmi2Status* value) {
    return fmiGetStatus(c, s, value);
}
fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real* value) {
    return fmiGetRealStatus(c, s, value);
}
fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind s, fmi2Integer* value) {
    return fmiGetIntegerStatus(c, s, value);
}
fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value) {
    return fmiGetBooleanStatus(c, s, value);
}
fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind s, fmi2String* value) {
    return fmiGetStringStatus(c, s, value);
}

}  // extern "C"
