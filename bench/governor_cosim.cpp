// Benchmark: co-simulation of the governor over 1000 s with 1 ms and 100 ms communication steps.
// Prints wall time per simulated second, right-hand-side evaluations, the time of one model
// evaluation measured in the same run, and the ratio of the total time to (evaluations x
// time per evaluation).
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "fmu_loader.h"

namespace {
// Set to -1 just before fmi2Terminate so the logger takes only the first "f function evaluations"
// line of that report; it stays -1 if no such line arrives.
long rhsEvaluations = 0;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Picks the right-hand-side count out of the statistics report at termination.
void logger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String message, ...) {
    // Messages longer than 1023 characters are cut off; the count sits early in its line.
    char text[1024];
    va_list arguments;
    va_start(arguments, message);
    vsnprintf(text, sizeof(text), message, arguments);
    va_end(arguments);
    const char* label = "Number of f function evaluations";
    const char* found = strstr(text, label);
    // The negative value works as a gate: after one match the count is non-negative and later
    // matches are ignored.
    if (found != nullptr && rhsEvaluations < 0) {
        const char* colon = strchr(found, ':');
        if (colon != nullptr) rhsEvaluations = atol(colon + 1);
    }
}

// The C library's calloc and free serve the model's memory directly; the environment is null
// because the logger keeps its state in rhsEvaluations.
const fmi2CallbackFunctions kCallbacks = {logger, calloc, free, nullptr, nullptr};
constexpr fmi2ValueReference kPelec = 0x05000001;
constexpr fmi2ValueReference kInput = 0x05000000;

// Logging is on so that the statistics report arrives at termination; the return statuses of
// set-up and initialisation are not checked.
fmi2Component start(FmuLibrary& fmu, fmi2Type type, const char* guid) {
    fmi2Component c = fmu.instantiate("bench", type, guid, nullptr, &kCallbacks, fmi2False, fmi2True);
    if (c == nullptr) return nullptr;
    const double pelec = 0.5;
    fmu.setupExperiment(c, fmi2True, 1e-6, 0.0, fmi2True, 1000.0);
    fmu.setReal(c, &kPelec, 1, &pelec);
    fmu.enterInitializationMode(c);
    fmu.exitInitializationMode(c);
    return c;
}

// Seconds per model evaluation at demand 2, forced by moving the time a little each call.
double timePerEvaluation(FmuLibrary& fmu, const char* guid) {
    fmi2Component c = start(fmu, fmi2ModelExchange, guid);
    fmi2EventInfo info{};
    info.newDiscreteStatesNeeded = fmi2True;
    while (info.newDiscreteStatesNeeded) fmu.newDiscreteStates(c, &info);
    fmu.enterContinuousTimeMode(c);
    // Room for four derivatives, the count passed to every fmi2GetDerivatives call.
    double derivatives[4];
    const int count = 200000;
    double begin = now();
    for (int k = 0; k < count; ++k) {
        // A new time each call, 1 ns apart, so the model cannot return cached derivatives.
        fmu.setTime(c, 1e-9 * k);
        fmu.getDerivatives(c, derivatives, 4);
    }
    double seconds = (now() - begin) / count;
    fmu.freeInstance(c);
    return seconds;
}

void run(FmuLibrary& fmu, const char* guid, double step, double perEvaluation) {
    fmi2Component c = start(fmu, fmi2CoSimulation, guid);
    const double tEnd = 1000.0;
    // Adding 0.5 rounds the quotient: 1000 / 0.001 gives 1000000 steps even when the division
    // lands just below.
    const long steps = static_cast<long>(tEnd / step + 0.5);
    double begin = now();
    double t = 0.0;
    for (long k = 0; k < steps; ++k) {
        // The input goes to 0.1 before the step starting at 2 s: step k = 2000 at 1 ms, k = 20 at
        // 100 ms.
        if (k == static_cast<long>(2.0 / step)) {
            const double value = 0.1;
            fmu.setReal(c, &kInput, 1, &value);
        }
        // The last step ends exactly at tEnd, so accumulated rounding never leaves the run short
        // of the stop time.
        double next = (k + 1 == steps) ? tEnd : (k + 1) * step;
        if (fmu.doStep(c, t, next - t, fmi2True) != fmi2OK) {
            fprintf(stderr, "fmi2DoStep failed at t = %g\n", t);
            break;
        }
        t = next;
    }
    // Wall time covers only the stepping; termination, with its statistics report, comes after.
    double wall = now() - begin;
    rhsEvaluations = -1;
    fmu.terminate(c);
    fmu.freeInstance(c);
    // With no count found, rhsEvaluations is -1, modelTime is negative and the printed ratio is 0.
    double modelTime = static_cast<double>(rhsEvaluations) * perEvaluation;
    printf("step %-6g  wall %.4f s  per simulated s %.3e s  rhs evaluations %ld  rhs per step %.2f  "
           "total / (evaluations x time per evaluation) %.2f\n",
           step, wall, wall / tEnd, rhsEvaluations, static_cast<double>(rhsEvaluations) / steps,
           modelTime > 0 ? wall / modelTime : 0.0);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <Norbek_Source_Cendrik.so> <GUID>\n", argv[0]);
        return 2;
    }
    FmuLibrary fmu;
    if (!fmu.load(argv[1])) {
        fprintf(stderr, "%s\n", fmu.error.c_str());
        return 1;
    }
    // Measured on a model-exchange instance before the runs, so both ratios share one
    // per-evaluation time.
    double perEvaluation = timePerEvaluation(fmu, argv[2]);
    printf("governor co-simulation over 1000 s (tolerance 1e-6)\n");
    printf("time per model evaluation (demand 2) %.3e s\n", perEvaluation);
    run(fmu, argv[2], 0.001, perEvaluation);
    run(fmu, argv[2], 0.1, perEvaluation);
    return 0;
}
