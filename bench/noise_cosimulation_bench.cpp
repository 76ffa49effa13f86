// Benchmark of the infinite-bus library with noise: co-simulation of 60 s at 20 ms communication
// steps with the default parameters (fixed seeds, Pmech at the machine's power). Prints
//   - wall time per simulated second,
//   - right-hand-side evaluations, integrator Newton iterations and iterations of the model's
//     network solver per communication step,
//   - the time of one model evaluation (derivatives at a new state, model exchange),
//   - the ratio of the total time to (evaluations x time per evaluation): how much of the run
//     the model evaluations explain.
//
//   noise_cosimulation_bench [<library.so> <GUID>] [--repeat n]
//
// The integrator's counts come from the statistics the library logs at fmi2Terminate when logging
// is on (a second, logged run); the network solver's counts are read from the instance record,
// whose layout this program shares with the library it is built beside.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "fmu_loader.h"
#include "instance_data.h"
#include "model_instance.h"

namespace {
constexpr double kStopTime = 60.0;
constexpr double kStep = 0.02;
constexpr int kSteps = 3000;
constexpr int kEvaluations = 20000;
// The simulation system is system 2 of the model.
constexpr int kNetworkSystem = 1;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Keeps the integrator statistics lines ("    Number of ... : n") of the first block.
struct StatisticsLogger {
    std::map<std::string, double> values;
    bool rejectedBlock = false;

    static void log(fmi2ComponentEnvironment environment, fmi2String, fmi2Status, fmi2String, fmi2String message,
                    ...) {
        auto* self = static_cast<StatisticsLogger*>(environment);
        if (self == nullptr || message == nullptr) return;
        if (strcmp(message, "Rejected count") == 0) self->rejectedBlock = true;
        const char* colon = strstr(message, ": ");
        if (self->rejectedBlock || colon == nullptr || strncmp(message, "    ", 4) != 0) return;
        std::string label(message + 4, colon);
        while (!label.empty() && label.back() == ' ') label.pop_back();
        self->values[label] = atof(colon + 2);
    }
};

struct RunResult {
    bool ok = false;
    double wallSeconds = 0.0;
    long long networkResiduals = 0;
    long long networkJacobians = 0;
};

bool setParameters(FmuLibrary& fmu, fmi2Component c) {
    const fmi2ValueReference vr[] = {0x05000000, 0x01000003, 0x01000042};
    const double values[] = {0.75, 0.0, 0.0};
    return fmu.setReal(c, vr, 3, values) == fmi2OK;
}

const InstanceData* recordOf(fmi2Component c) { return static_cast<ModelInstance*>(c)->instanceData; }

RunResult coSimulation(FmuLibrary& fmu, const char* guid, bool logging, StatisticsLogger* statistics) {
    RunResult result;
    const fmi2CallbackFunctions callbacks = {StatisticsLogger::log, calloc, free, nullptr, statistics};
    fmi2Component c = fmu.instantiate("bench", fmi2CoSimulation, guid, nullptr, &callbacks, fmi2False,
                                      logging ? fmi2True : fmi2False);
    if (c == nullptr) return result;
    const Clock::time_point start = Clock::now();
    bool ok = setParameters(fmu, c) && fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, kStopTime) == fmi2OK &&
              fmu.enterInitializationMode(c) == fmi2OK && fmu.exitInitializationMode(c) == fmi2OK;
    for (int k = 0; ok && k < kSteps; ++k) ok = fmu.doStep(c, k * kStep, kStep, fmi2True) == fmi2OK;
    const InstanceData* R = recordOf(c);
    if (R != nullptr) {
        result.networkResiduals = R->nonlinearResidualCounts[kNetworkSystem];
        result.networkJacobians = R->nonlinearJacobianCounts[kNetworkSystem];
    }
    ok = ok && fmu.terminate(c) == fmi2OK;
    result.wallSeconds = seconds(start, Clock::now());
    fmu.freeInstance(c);
    result.ok = ok;
    return result;
}

// Seconds per model evaluation: derivatives at a slightly moved state, so that every call runs
// the equations (the network solve included).
double timePerEvaluation(FmuLibrary& fmu, const char* guid, long long* networkResiduals) {
    const fmi2CallbackFunctions callbacks = {StatisticsLogger::log, calloc, free, nullptr, nullptr};
    fmi2Component c = fmu.instantiate("evaluations", fmi2ModelExchange, guid, nullptr, &callbacks, fmi2False,
                                      fmi2False);
    if (c == nullptr) return -1.0;
    double result = -1.0;
    if (setParameters(fmu, c) && fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK &&
        fmu.enterInitializationMode(c) == fmi2OK && fmu.exitInitializationMode(c) == fmi2OK) {
        fmi2EventInfo info{};
        info.newDiscreteStatesNeeded = fmi2True;
        for (int k = 0; k < 20 && info.newDiscreteStatesNeeded; ++k) fmu.newDiscreteStates(c, &info);
        fmu.enterContinuousTimeMode(c);
        std::vector<double> x(10), dx(10);
        fmu.getContinuousStates(c, x.data(), x.size());
        const long long before = recordOf(c)->nonlinearResidualCounts[kNetworkSystem];
        const Clock::time_point start = Clock::now();
        bool ok = true;
        for (int k = 0; ok && k < kEvaluations; ++k) {
            x[4] = (k % 2 == 0 ? 1e-7 : -1e-7);
            fmu.setTime(c, 1e-3 * (k % 7));
            ok = fmu.setContinuousStates(c, x.data(), x.size()) == fmi2OK &&
                 fmu.getDerivatives(c, dx.data(), dx.size()) == fmi2OK;
        }
        if (ok) {
            result = seconds(start, Clock::now()) / kEvaluations;
            *networkResiduals = recordOf(c)->nonlinearResidualCounts[kNetworkSystem] - before;
        }
    }
    fmu.freeInstance(c);
    return result;
}
}  // namespace

int main(int argc, char** argv) {
    std::string library = BENCH_LIBRARY_PATH;
    std::string guid = BENCH_LIBRARY_GUID;
    int repeat = 3;
    for (int k = 1; k < argc; ++k) {
        if (strcmp(argv[k], "--repeat") == 0 && k + 1 < argc) {
            repeat = std::max(1, atoi(argv[++k]));
        } else if (k + 1 < argc) {
            library = argv[k];
            guid = argv[++k];
        } else {
            fprintf(stderr, "usage: %s [<library.so> <GUID>] [--repeat n]\n", argv[0]);
            return 2;
        }
    }
    FmuLibrary fmu;
    if (!fmu.load(library)) {
        fprintf(stderr, "cannot load %s: %s\n", library.c_str(), fmu.error.c_str());
        return 1;
    }

    // The best of a few unlogged runs, then one logged run for the integrator's counts.
    RunResult best;
    for (int k = 0; k < repeat; ++k) {
        RunResult r = coSimulation(fmu, guid.c_str(), false, nullptr);
        if (!r.ok) {
            fprintf(stderr, "co-simulation failed\n");
            return 1;
        }
        if (k == 0 || r.wallSeconds < best.wallSeconds) best = r;
    }
    StatisticsLogger statistics;
    const RunResult logged = coSimulation(fmu, guid.c_str(), true, &statistics);
    long long evaluationResiduals = 0;
    const double perEvaluation = timePerEvaluation(fmu, guid.c_str(), &evaluationResiduals);
    if (!logged.ok || perEvaluation <= 0.0) {
        fprintf(stderr, "measurement failed\n");
        return 1;
    }

    const double rhs = statistics.values["Number of f function evaluations"];
    const double newton = statistics.values["Number of non-linear iterations"];
    const double internal = statistics.values["Number of internal steps"];
    const double jacobians = statistics.values["Number of Jacobian-evaluations (direct)"];
    const double roots = statistics.values["Number of g function evaluations"];
    // Each integrator Jacobian is formed by finite differences over the 10 states.
    const double allEvaluations = rhs + roots + 10.0 * jacobians;

    printf("Norbek_Source_Brisvale, co-simulation 0..%g s, communication step %g s (%d steps)\n", kStopTime, kStep,
           kSteps);
    printf("  wall time                                  %10.3f s (best of %d)\n", best.wallSeconds, repeat);
    printf("  wall time per simulated second             %10.3f ms\n", 1e3 * best.wallSeconds / kStopTime);
    printf("  integrator internal steps per step         %10.2f\n", internal / kSteps);
    printf("  right-hand-side evaluations per step       %10.2f\n", rhs / kSteps);
    printf("  integrator Newton iterations per step      %10.2f\n", newton / kSteps);
    printf("  integrator Jacobians (finite differences)  %10.0f\n", jacobians);
    printf("  root-function evaluations per step         %10.2f\n", roots / kSteps);
    printf("  network solver residuals per step          %10.2f\n", double(best.networkResiduals) / kSteps);
    printf("  network solver Jacobians per step          %10.2f\n", double(best.networkJacobians) / kSteps);
    printf("  network solver residuals per evaluation    %10.2f\n", double(evaluationResiduals) / kEvaluations);
    printf("  time per model evaluation                  %10.2f us\n", 1e6 * perEvaluation);
    printf("  total / (f evaluations x time per eval)    %10.2f\n", best.wallSeconds / (rhs * perEvaluation));
    printf("  total / (all evaluations x time per eval)  %10.2f   (f + g + 10 per Jacobian: %.0f)\n",
           best.wallSeconds / (allEvaluations * perEvaluation), allEvaluations);
    return 0;
}
