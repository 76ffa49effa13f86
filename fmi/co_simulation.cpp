// Co-simulation: initialisation, fmi2DoStep with CVODE or inline fixed steps, termination.
#include <math.h>

#include "cvode_context.h"
#include "cvode_driver.h"
#include "evaluate_model.h"
#include "fmi_bodies.h"
#include "host_logging.h"
#include "initialization_start.h"
#include "input_interpolation.h"
#include "model_exchange.h"
#include "model_instance.h"
#include "result_generation.h"
#include "state_machine.h"
#include "state_rules.h"
#include "step_events.h"
#include "template.h"

namespace {
constexpr char kDoStep[] = "fmi2DoStep";
constexpr double kTwoPow49 = 1.7763568394002505e-15;  // 2^-49
constexpr double kTwoPow50 = 8.881784197001252e-16;   // 2^-50
constexpr double kTwoPow53 = 1.1102230246251565e-16;  // 2^-53, half an ulp relative
constexpr double kStepRounding = 1e-6;

// What a host that reaches t by summing steps of h may be off by: each of its t / h additions
// rounds by at most half an ulp of t. Never more than a millionth of the step, so that a large
// step count cannot hide a wrong time.
double summedRounding(double t, double h) {
    if (!(h > 0.0)) return 0.0;
    return fmin(kStepRounding * h, (fabs(t) / h + 1.0) * (fabs(t) + 1.0) * kTwoPow53);
}

bool inlineIntegration(const ModelInstance* instance) { return instance->intInfo[5] != 0; }

fmi2Status refuse(ModelInstance* instance, const char* format) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    logToImporter(instance, instance->instanceName, fmi2Warning, "", format, kDoStep);
#pragma GCC diagnostic pop
    return fmi2Warning;
}

fmi2Status initializeCoSimulation(ModelInstance* instance, double tolerance, double startTime, int stopTimeDefined,
                                  double stopTime) {
    // A refused call changes nothing: the time stays where it is.
    if (!callAllowed(instance, GuardedCall::initialize)) return refuseCall(instance, GuardedCall::initialize, "");
    fmiSetTime(instance, startTime);
    fmi2Status status = fmiInitialize(instance, 0);
    if (status != fmi2OK) return status;
    instance->inputsChanged = 0;
    instance->inputChangedInStep = 0;
    instance->stopTime = stopTime;
    instance->stopTimeDefined = stopTimeDefined;
    // A state restored from before initialisation brings the instance back to state 0 with its
    // integrator still there: a second initialisation replaces it instead of losing it.
    if (instance->cvode != nullptr) freeCvodeContext(instance);
    // The set-up logs its failure; the instance can still be reset or freed.
    if (!inlineIntegration(instance) && setupCvode(instance, tolerance) != 0) {
        releaseInitializationStart(instance);
        return terminateOnError(instance);
    }
    return fmi2OK;
}

fmi2Status doStepEventUpdate(ModelInstance* instance) {
    int terminated = 0;
    fmi2Status status = eventIteration(instance, &terminated);
    if (status != fmi2OK) return status;
    if (terminated != 0) {
        logToImporter(instance, instance->instanceName, fmi2Discard, "", "fmiDoStep: simulation terminated by model");
        instance->terminatedByModel = 1;
        return fmi2Discard;
    }
    if (!inlineIntegration(instance) && reinitCvode(instance, 1) != 0) return terminateOnError(instance);
    // The integrator starts again from here: whatever the host changed before is in force.
    instance->inputsChanged = 0;
    instance->inputChangedInStep = 0;
    return fmi2OK;
}

void storeSample(ModelInstance* instance, int forced, int flush) {
    if (instance->resultGenerationOn != 1) return;
    storeResultSample(instance, forced);
    if (flush != 0) flushResultBuffer(instance);
}

fmi2Status inlineSteps(ModelInstance* instance, double tend, int noSetFMUStatePriorToCurrentPoint) {
    const double step = instance->realInfo[0];
    if (!(step > 0.0)) return fmi2OK;
    const uint64_t first = instance->fixedStepCounter;
    uint64_t k = first + 1;
    while (static_cast<double>(k) * step < tend + 0.1 * step) {
        fmi2Status status = fmiSetTime(instance, static_cast<double>(k) * step);
        if (status > fmi2Warning) return status;
        if (!stepEventMakesProgress(instance)) return terminateOnError(instance);
        status = doStepEventUpdate(instance);
        if (status != fmi2OK) return status;
        instance->fixedStepCounter = k;
        ++k;
    }
    if (instance->fixedStepCounter != first) storeSample(instance, 1, noSetFMUStatePriorToCurrentPoint);
    return fmi2OK;
}

// How far after the step's end a time event may lie and still belong to this step: a host that
// sums its step sizes misses the event's instant by its rounding. The step then ends at the
// event, and the next step is accepted from there (see the communication-point check).
double stepEndAllowance(const ModelInstance* instance, double tend, double h) {
    double allowance = fmax((fabs(tend) + 1.0) * kTwoPow50, summedRounding(tend, h));
    if (instance->stopTimeDefined != 0 && tend + allowance > instance->stopTime) {
        allowance = fmax(instance->stopTime - tend, 0.0);
    }
    return allowance;
}

fmi2Status integratorSteps(ModelInstance* instance, double tend, double allowance,
                           int noSetFMUStatePriorToCurrentPoint) {
    auto eventAtStepEnd = [&](double timeEvent) { return timeEvent >= tend && timeEvent - tend <= allowance; };
    bool atEnd = false;
    while (instance->time < tend || (eventAtStepEnd(instance->realInfo[2]) && !atEnd)) {
        double timeEvent = instance->realInfo[2];
        bool handleEvent = false;
        // A time event a few ulps ahead is due now: CVODE cannot take so small a step.
        if (withinIntegratorRounding(instance->time, timeEvent)) {
            // A refused time (an instance left in another state by fmi2NewDiscreteStates) would
            // leave the loop without progress: its status ends the step.
            fmi2Status timeStatus = fmiSetTime(instance, timeEvent);
            if (timeStatus != fmi2OK) return timeStatus;
            interpolateInputs(instance, timeEvent);
            if (instance->time >= tend) atEnd = true;
            handleEvent = true;
        } else {
            double target = timeEvent;
            // A sample time already passed is no target: integration would stand still.
            if (instance->nextSampleTime < target && instance->nextSampleTime > instance->time) {
                target = instance->nextSampleTime;
            }
            if (tend <= target && !eventAtStepEnd(timeEvent)) target = tend;
            int result = integrateTo(instance, target);
            if (result == 1) {
                logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: integration_step failed", kDoStep);
                return terminateOnError(instance);
            }
            if (result == 2) {
                logToImporter(instance, instance->instanceName, fmi2Discard, "", "%s: simulation terminated by model",
                              kDoStep);
                instance->terminatedByModel = 1;
                return fmi2Discard;
            }
            fmi2Status timeStatus = fmiSetTime(instance, target);
            if (timeStatus != fmi2OK) return timeStatus;
            interpolateInputs(instance, target);
            bool stepEvent = instance->intInfo[6] != 0;
            if (instance->resultGenerationOn != 0 && target == instance->nextSampleTime) {
                if (stepEvent) {
                    handleEvent = true;
                } else if (target != timeEvent) {
                    storeSample(instance, 0, noSetFMUStatePriorToCurrentPoint);
                }
            } else {
                handleEvent = stepEvent;
            }
        }
        if (!handleEvent) continue;
        if (!stepEventMakesProgress(instance)) return terminateOnError(instance);
        closeOutputStretchBeforeEvent(instance);
        storeSample(instance, 1, noSetFMUStatePriorToCurrentPoint);
        fmi2Status status = doStepEventUpdate(instance);
        if (status != fmi2OK) return status;
        storeSample(instance, 1, noSetFMUStatePriorToCurrentPoint);
    }
    // A step that ended on a time event just after tend keeps the event's time: going back
    // would undo the event for the model.
    if (instance->time < tend) instance->time = tend;
    // Without a result interval the samples are the communication points.
    if (!(instance->realInfo[4] > 0.0)) storeSample(instance, 1, noSetFMUStatePriorToCurrentPoint);
    closeOutputStretch(instance);
    endInputCourse(instance);
    return fmi2OK;
}
}  // namespace

fmi2Status fmiEnterInitializationModeCS(ModelInstance* instance) {
    double tolerance = instance->toleranceDefined != 0 ? instance->tolerance : 1e-5;
    fmi2Status status = initializeCoSimulation(instance, tolerance, instance->startTime, instance->stopTimeDefined,
                                               instance->stopTime);
    if (status != fmi2OK) return status;
    instance->instanceState = kStateInitializationMode;
    instance->fixedStepCounter = 0;
    logTrace(instance, "%s", "fmi2EnterInitializationMode");
    return fmi2OK;
}

fmi2Status fmiExitInitializationModeCS(ModelInstance* instance) {
    static constexpr char kName[] = "fmiExitInitializationMode";
    logTrace(instance, "%s...", kName);
    fmi2Status status = exitInitialization(instance, kName, kStateContinuousTimeMode);
    if (status != fmi2OK) return status;
    // The integrator was made when initialisation began; inputs and parameters set since then
    // moved the initial states, so it starts again from what the exit evaluation computed.
    if (!inlineIntegration(instance) && restartCvodeAfterInitialization(instance) != 0) {
        return terminateOnError(instance);
    }
    instance->inputsChanged = 0;
    instance->inputChangedInStep = 0;
    instance->instanceState = kStateContinuousTimeMode;
    logTrace(instance, "%s completed", kName);
    return fmi2OK;
}

fmi2Status fmiTerminateCS(ModelInstance* instance) {
    static constexpr char kName[] = "fmi2Terminate";
    // A failure inside an integrator callback is handled once CVode has returned: freeing the
    // integrator now would pull it from under the running call.
    if (instance->cvode != nullptr && instance->cvode->integrating != 0) {
        instance->cvode->callbackFailure = 1;
        return fmi2Error;
    }
    logTrace(instance, "%s...", kName);
    releaseInitializationStart(instance);
    if (instance->instanceState == kStateTerminated) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: already terminated, ignoring call", kName);
        return fmi2Warning;
    }
    // An instance that was never initialised has no terminal section to run.
    fmi2Status status =
        instance->instanceState == kStateInstantiated ? fmi2OK : fmiTerminalSectionCS(instance, kName);
    if (!inlineIntegration(instance)) printCvodeStatistics(instance);
    printBlockProfiling(instance);
    if (instance->resultGenerationOn == 1) finishResultGeneration(instance);
    resetInstance(instance->instanceData);
    instance->instanceState = kStateTerminated;
    logTrace(instance, "%s completed", kName);
    return status;
}

fmi2Status fmiDoStep(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                     fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
    auto* instance = static_cast<ModelInstance*>(c);
    if (instance == nullptr) return fmi2Error;
    if (instance->fmuType != fmi2CoSimulation) return refuse(instance, "%s: only supported by a co-simulation instance");
    int state = instance->instanceState;
    if (state == kStateInstantiated || state == kStateInitializationMode) {
        return refuse(instance, "%s: Initialization must be finished before calling fmiDoStep");
    }
    if (state == kStateTerminated || instance->terminatedByModel != 0) return refuse(instance, "%s: model is terminated");
    const double t = instance->time;
    const double tc = currentCommunicationPoint;
    const double h = communicationStepSize;
    if (!isfinite(tc) || !isfinite(h) || h < 0.0) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "",
                      "%s: invalid communication step, currentCommunicationPoint = %.16f, communicationStepSize = %.16f",
                      kDoStep, tc, h);
        return fmi2Warning;
    }
    const double e = fabs(t - tc);
    const double pointRounding = (fabs(t) + 1.0) * kTwoPow50;
    const bool offPoint = inlineIntegration(instance) ? e > 1.5 * instance->realInfo[0] : e > 0.0;
    // The last step may have ended on a time event just after the end the host computed for it:
    // the host goes on from its own end.
    const double hostEnd = instance->cvode != nullptr ? instance->cvode->hostStepEnd : NAN;
    const bool atHostEnd = !inlineIntegration(instance) && fabs(tc - hostEnd) < pointRounding;
    if (offPoint && e >= pointRounding && !atHostEnd) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "",
                      "%s: currentCommunicationPoint = %.16f, expected %.16f", kDoStep, tc, t);
        return fmi2Warning;
    }
    if (h == 0.0) return doStepEventUpdate(instance);
    beginStepEvents(instance);

    double tend = tc + h;
    if (instance->stopTimeDefined != 0 && tend - instance->stopTime > 0.0) {
        const double overshoot = tend - instance->stopTime;
        // Hosts that sum their step sizes end the last step a little past the stop time: an
        // overshoot within that rounding is not a request.
        const double allowed =
            fmax((fabs(instance->stopTime) + 1.0) * kTwoPow49, summedRounding(instance->stopTime, h));
        if (overshoot > allowed) {
            logToImporter(instance, instance->instanceName, fmi2Warning, "",
                          "%s: trying to compute past tStop = %f, to %.16f,  at t = %f", kDoStep, instance->stopTime,
                          tend, t);
            return fmi2Warning;
        }
        logToImporter(instance, instance->instanceName, fmi2OK, "",
                      "t = %f: Reducing communicationStepSize %.16e s to avoid passing tStop.\n", t, overshoot);
        tend = instance->stopTime;
    }
    // A step never moves time backwards, even from a point accepted within rounding.
    if (tend < t) tend = t;

    // Values set since the last step act in this one, whatever the host read in between (a
    // reading evaluates the model and clears inputsChanged, but the integrator has not seen
    // them), and so do input derivatives other than those of the last step.
    const bool courseChanged = !inlineIntegration(instance) && inputCourseChanged(instance);
    if (instance->inputsChanged != 0 || instance->inputChangedInStep != 0 || courseChanged) {
        fmi2Status status = doStepEventUpdate(instance);
        if (status != fmi2OK) return status;
    } else if (instance->levelDone < 2) {
        int QiErr = evaluateModel(instance, 2, kDoStep, nullptr);
        if (QiErr == 1) return fmi2Discard;
        if (QiErr != 0) return terminateOnError(instance);
    }

    fmi2Status status = inlineIntegration(instance)
                            ? inlineSteps(instance, tend, noSetFMUStatePriorToCurrentPoint)
                            : integratorSteps(instance, tend, stepEndAllowance(instance, tend, h),
                                              noSetFMUStatePriorToCurrentPoint);
    if (instance->cvode != nullptr) instance->cvode->hostStepEnd = status == fmi2OK ? tc + h : NAN;
    if (status != fmi2OK) return status;
    logTrace(instance, "%s", kDoStep);
    return fmi2OK;
}
