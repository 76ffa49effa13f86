// The bodies behind the exported fmi2* functions, named as their messages print them.
#pragma once

#include "fmi2_types.h"

const char* fmiGetTypesPlatform();
const char* fmiGetVersion();
// In FMI 2.0 a NULL result means instantiation failed. Any other result is the component that
// every other body takes first.
fmi2Component fmiInstantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                             fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
                             fmi2Boolean visible, fmi2Boolean loggingOn);
void fmiFreeInstance(fmi2Component c);
fmi2Status fmiSetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                              const fmi2String categories[]);
fmi2Status fmiSetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance, fmi2Real startTime,
                              fmi2Boolean stopTimeDefined, fmi2Real stopTime);
fmi2Status fmiReset(fmi2Component c);
// These three carry a Dispatch suffix, unlike their neighbours. The exported
// fmi2EnterInitializationMode, fmi2ExitInitializationMode and fmi2Terminate call them.
fmi2Status enterInitializationModeDispatch(fmi2Component c);
fmi2Status exitInitializationModeDispatch(fmi2Component c);
fmi2Status terminateDispatch(fmi2Component c);
// vr and value both hold nvr entries, one value per value reference.
fmi2Status fmiGetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]);
fmi2Status fmiGetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]);
fmi2Status fmiGetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]);
fmi2Status fmiGetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]);
fmi2Status fmiSetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]);
fmi2Status fmiSetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer value[]);
fmi2Status fmiSetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Boolean value[]);
fmi2Status fmiSetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2String value[]);
// With *state NULL a new state is allocated and recorded as owned by the instance; otherwise
// *state must be a state of this instance and is overwritten. A pending initialisation restart
// runs first. With result generation on, it returns fmi2Warning and takes nothing, and a NULL
// state pointer also gives fmi2Warning.
fmi2Status fmiGetFMUstate(fmi2Component c, fmi2FMUstate* state);
// A NULL state gives fmi2Error here, unlike in fmiGetFMUstate. In initialisation, event or
// continuous-time mode the model's table objects are rebuilt after the copy, and a failed rebuild
// returns fmi2Error.
fmi2Status fmiSetFMUstate(fmi2Component c, fmi2FMUstate state);
// A NULL pointer or a NULL *state returns fmi2OK. On success the state is dropped from the
// instance's owned states, and cleared from savedState when it is that state. *state is then set
// to NULL.
fmi2Status fmiFreeFMUstate(fmi2Component c, fmi2FMUstate* state);
fmi2Status fmiSerializedFMUstateSize(fmi2Component c, fmi2FMUstate state, size_t* size);
fmi2Status fmiSerializeFMUstate(fmi2Component c, fmi2FMUstate state, fmi2Byte serializedState[], size_t size);
fmi2Status fmiDeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                  fmi2FMUstate* state);
// dvKnown has nKnown entries matching vKnown_ref, and dvUnknown has nUnknown entries matching
// vUnknown_ref.
fmi2Status fmiGetDirectionalDerivative(fmi2Component c, const fmi2ValueReference vUnknown_ref[], size_t nUnknown,
                                       const fmi2ValueReference vKnown_ref[], size_t nKnown,
                                       const fmi2Real dvKnown[], fmi2Real dvUnknown[]);
fmi2Status fmiEnterEventMode(fmi2Component c);
fmi2Status fmiNewDiscreteStates(fmi2Component c, fmi2EventInfo* eventInfo);
fmi2Status fmiEnterContinuousTimeMode(fmi2Component c);
fmi2Status fmiCompletedIntegratorStep(fmi2Component c, fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                      fmi2Boolean* enterEventMode, fmi2Boolean* terminateSimulation);
fmi2Status fmiSetTime(fmi2Component c, fmi2Real time);
fmi2Status fmiSetContinuousStates(fmi2Component c, const fmi2Real x[], size_t nx);
fmi2Status fmiGetDerivatives(fmi2Component c, fmi2Real derivatives[], size_t nx);
fmi2Status fmiGetEventIndicators(fmi2Component c, fmi2Real eventIndicators[], size_t ni);
fmi2Status fmiGetContinuousStates(fmi2Component c, fmi2Real x[], size_t nx);
fmi2Status fmiGetNominalsOfContinuousStates(fmi2Component c, fmi2Real x_nominal[], size_t nx);
fmi2Status fmiSetRealInputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Integer order[], const fmi2Real value[]);
fmi2Status fmiGetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                       const fmi2Integer order[], fmi2Real value[]);
fmi2Status fmiDoStep(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                     fmi2Boolean noSetFMUStatePriorToCurrentPoint);
fmi2Status fmiCancelStep(fmi2Component c);
fmi2Status fmiGetStatus(fmi2Component c, const fmi2StatusKind s, fmi2Status* value);
fmi2Status fmiGetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real* value);
fmi2Status fmiGetIntegerStatus(fmi2Component c, const fmi2StatusKind s, fmi2Integer* value);
fmi2Status fmiGetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value);
fmi2Status fmiGetStringStatus(fmi2Component c, const fmi2StatusKind s, fmi2String* value);
