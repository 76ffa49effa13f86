// Measuring machinery of the co-simulation benchmarks of one model library each: a program
// describes its scenario (inputs, input changes, stop time, outputs) and gets
//   - co-simulation runs at given communication steps (wall time, heap allocations and memory
//     the library takes from the host during the stepping, iterations of the model's nonlinear
//     systems, the integrator's statistics of a second, logged run),
//   - the time of one model evaluation (derivatives at a new state, model exchange),
//   - the memory an initialised instance holds, what the instances of a thread share, and what
//     the host callbacks still hold once every instance is freed.
// The program is one translation unit built beside one library: the iteration counters are read
// from the instance record, whose layout comes from that model's configuration on the include
// path. Include this header in that one file only (it replaces the process's allocator entry
// points, see below).
#pragma once

#include <malloc.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "fmu_loader.h"
#include "instance_data.h"
#include "model_instance.h"

// ---------------------------------------------------------------------------------------------
// Heap allocation counts: the program's own malloc family, forwarding to the C library's, so that
// the calls of the loaded library (its integrator and solvers included) are counted too.
// ---------------------------------------------------------------------------------------------
namespace bench {
std::atomic<long long> heapCalls{0};
std::atomic<long long> heapBytes{0};
}  // namespace bench

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
    bench::heapCalls.fetch_add(1, std::memory_order_relaxed);
    bench::heapBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    bench::heapCalls.fetch_add(1, std::memory_order_relaxed);
    bench::heapBytes.fetch_add(static_cast<long long>(count * size), std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
    bench::heapCalls.fetch_add(1, std::memory_order_relaxed);
    bench::heapBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
void free(void* block) noexcept { __libc_free(block); }
}

namespace bench {
using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bytes the C library's heap has handed out and not taken back (arena and mapped blocks).
inline long long heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
}

// Peak resident set of the process, KiB.
inline long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// ---------------------------------------------------------------------------------------------
// The host: memory callbacks that count what the library holds, and a logger that keeps the
// integrator statistics the library reports at fmi2Terminate when logging is on.
// ---------------------------------------------------------------------------------------------
struct Host {
    long long liveBytes = 0;
    long long allocations = 0;
    // "    Number of ... : n" lines of the first statistics block (the rejected block follows).
    std::map<std::string, double> statistics;
    bool rejectedBlock = false;

    static void* allocate(size_t count, size_t size);
    static void release(void* block);
    static void log(fmi2ComponentEnvironment environment, fmi2String, fmi2Status, fmi2String, fmi2String message,
                    ...);

    double statistic(const char* label) const {
        const auto found = statistics.find(label);
        return found == statistics.end() ? 0.0 : found->second;
    }
};

// The memory callbacks have no environment argument: the host of the current measurement holds
// the counts while a HostScope lives.
Host* memoryHost = nullptr;

struct HostScope {
    explicit HostScope(Host* host) { memoryHost = host; }
    ~HostScope() { memoryHost = nullptr; }
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;
    fmi2CallbackFunctions callbacks() const { return {Host::log, Host::allocate, Host::release, nullptr, memoryHost}; }
};

inline void* Host::allocate(size_t count, size_t size) {
    void* block = calloc(count, size);
    if (block != nullptr && memoryHost != nullptr) {
        memoryHost->liveBytes += static_cast<long long>(malloc_usable_size(block));
        ++memoryHost->allocations;
    }
    return block;
}

inline void Host::release(void* block) {
    if (block != nullptr && memoryHost != nullptr)
        memoryHost->liveBytes -= static_cast<long long>(malloc_usable_size(block));
    free(block);
}

inline void Host::log(fmi2ComponentEnvironment environment, fmi2String, fmi2Status, fmi2String, fmi2String message,
                      ...) {
    auto* self = static_cast<Host*>(environment);
    if (self == nullptr || message == nullptr) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, message);
    vsnprintf(text, sizeof(text), message, arguments);
    va_end(arguments);
    if (strcmp(text, "Rejected count") == 0) self->rejectedBlock = true;
    const char* colon = strstr(text, ": ");
    if (self->rejectedBlock || colon == nullptr || strncmp(text, "    ", 4) != 0) return;
    std::string label(text + 4, static_cast<size_t>(colon - (text + 4)));
    while (!label.empty() && label.back() == ' ') label.pop_back();
    self->statistics[label] = atof(colon + 2);
}

// ---------------------------------------------------------------------------------------------
// The scenario a program measures.
// ---------------------------------------------------------------------------------------------
struct Scenario {
    const char* library;  // path of the library
    const char* guid;
    double stopTime;
    int states;
    // Inputs and parameters before initialisation; input changes before the step that starts at t.
    bool (*setStart)(FmuLibrary& fmu, fmi2Component c);
    bool (*beforeStep)(FmuLibrary& fmu, fmi2Component c, double t);
    std::vector<fmi2ValueReference> outputs;
};

// The record is read only when the library is the model this program was built beside.
bool recordLayoutKnown = false;

inline const InstanceData* recordOf(fmi2Component c) {
    return recordLayoutKnown ? static_cast<ModelInstance*>(c)->instanceData : nullptr;
}

// Iterations of each nonlinear system (residual and Jacobian evaluations), system 1 at [0].
struct SystemCounts {
    long long residuals[model_config::kNonlinearSystems] = {};
    long long jacobians[model_config::kNonlinearSystems] = {};

    static SystemCounts of(fmi2Component c) {
        SystemCounts counts;
        const InstanceData* R = recordOf(c);
        for (int k = 0; R != nullptr && k < model_config::kNonlinearSystems; ++k) {
            counts.residuals[k] = R->nonlinearResidualCounts[k];
            counts.jacobians[k] = R->nonlinearJacobianCounts[k];
        }
        return counts;
    }
    SystemCounts since(const SystemCounts& before) const {
        SystemCounts difference;
        for (int k = 0; k < model_config::kNonlinearSystems; ++k) {
            difference.residuals[k] = residuals[k] - before.residuals[k];
            difference.jacobians[k] = jacobians[k] - before.jacobians[k];
        }
        return difference;
    }
};

struct RunResult {
    bool ok = false;
    double wallSeconds = 0.0;  // set-up, initialisation, stepping and termination
    long steps = 0;
    long long heapCalls = 0;  // during the stepping
    long long heapBytes = 0;
    long long hostAllocations = 0;  // through the host's callbacks, during the stepping
    SystemCounts iterations;        // during the stepping
    std::vector<double> outputs;    // at the stop time
};

inline bool initialise(FmuLibrary& fmu, const Scenario& scenario, fmi2Component c, bool stopTimeDefined) {
    return scenario.setStart(fmu, c) &&
           fmu.setupExperiment(c, fmi2False, 0.0, 0.0, stopTimeDefined ? fmi2True : fmi2False, scenario.stopTime) ==
               fmi2OK &&
           fmu.enterInitializationMode(c) == fmi2OK && fmu.exitInitializationMode(c) == fmi2OK;
}

// One co-simulation from 0 to the stop time at communication step h.
inline RunResult coSimulation(FmuLibrary& fmu, const Scenario& scenario, double h, Host& host, bool logging) {
    RunResult result;
    const HostScope scope(&host);
    const fmi2CallbackFunctions callbacks = scope.callbacks();
    fmi2Component c = fmu.instantiate("bench", fmi2CoSimulation, scenario.guid, nullptr, &callbacks, fmi2False,
                                      logging ? fmi2True : fmi2False);
    if (c == nullptr) return result;
    result.steps = std::lround(scenario.stopTime / h);
    const Clock::time_point start = Clock::now();
    bool ok = initialise(fmu, scenario, c, true);
    const SystemCounts before = SystemCounts::of(c);
    const long long calls = heapCalls.load();
    const long long bytes = heapBytes.load();
    const long long hostAllocations = host.allocations;
    double t = 0.0;
    for (long k = 0; ok && k < result.steps; ++k) {
        const double next = k + 1 == result.steps ? scenario.stopTime : static_cast<double>(k + 1) * h;
        ok = scenario.beforeStep(fmu, c, t) && fmu.doStep(c, t, next - t, fmi2True) == fmi2OK;
        t = next;
    }
    result.heapCalls = heapCalls.load() - calls;
    result.heapBytes = heapBytes.load() - bytes;
    result.hostAllocations = host.allocations - hostAllocations;
    result.iterations = SystemCounts::of(c).since(before);
    result.outputs.assign(scenario.outputs.size(), 0.0);
    ok = ok && fmu.getReal(c, scenario.outputs.data(), scenario.outputs.size(), result.outputs.data()) == fmi2OK;
    ok = ok && fmu.terminate(c) == fmi2OK;
    result.wallSeconds = secondsSince(start);
    fmu.freeInstance(c);
    result.ok = ok;
    return result;
}

// The best of `repeat` unlogged runs (its counts; the iterations are the same in every run).
inline RunResult bestCoSimulation(FmuLibrary& fmu, const Scenario& scenario, double h, int repeat) {
    RunResult best;
    for (int k = 0; k < repeat; ++k) {
        Host host;
        RunResult r = coSimulation(fmu, scenario, h, host, false);
        if (!r.ok) return r;
        if (k == 0 || r.wallSeconds < best.wallSeconds) best = r;
    }
    return best;
}

// Seconds per model evaluation at demand 2: fmi2GetDerivatives after fmi2SetContinuousStates with
// states moved a little each call, so that every call runs the equations. Also the iterations
// the evaluations took.
inline double timePerEvaluation(FmuLibrary& fmu, const Scenario& scenario, int evaluations,
                                SystemCounts* iterations) {
    Host host;
    const HostScope scope(&host);
    const fmi2CallbackFunctions callbacks = scope.callbacks();
    fmi2Component c = fmu.instantiate("evaluations", fmi2ModelExchange, scenario.guid, nullptr, &callbacks,
                                      fmi2False, fmi2False);
    if (c == nullptr) return -1.0;
    double result = -1.0;
    if (initialise(fmu, scenario, c, false)) {
        fmi2EventInfo info{};
        info.newDiscreteStatesNeeded = fmi2True;
        for (int k = 0; k < 20 && info.newDiscreteStatesNeeded; ++k) fmu.newDiscreteStates(c, &info);
        fmu.enterContinuousTimeMode(c);
        const size_t n = static_cast<size_t>(scenario.states);
        std::vector<double> x0(n), x(n), dx(n);
        fmu.getContinuousStates(c, x0.data(), n);
        const SystemCounts before = SystemCounts::of(c);
        const Clock::time_point start = Clock::now();
        bool ok = true;
        for (int k = 0; ok && k < evaluations; ++k) {
            const double move = (k % 2 == 0 ? 1e-9 : -1e-9) * (1 + k % 3);
            for (size_t i = 0; i < n; ++i) x[i] = x0[i] + move * (1.0 + std::abs(x0[i]));
            ok = fmu.setContinuousStates(c, x.data(), n) == fmi2OK && fmu.getDerivatives(c, dx.data(), n) == fmi2OK;
        }
        if (ok) {
            result = secondsSince(start) / evaluations;
            *iterations = SystemCounts::of(c).since(before);
        }
    }
    fmu.freeInstance(c);
    return result;
}

struct InstanceMemory {
    bool ok = false;
    long long hostBytes = 0;        // per instance, held through the host's callbacks
    long long heapBytes = 0;        // per further instance, all the heap (integrator included)
    long long sharedHeapBytes = 0;  // held once while an instance lives (the thread's array stacks)
    long long hostBytesAfterFree = 0;  // through the callbacks, still held once all are freed
};

// Memory of `count` (at least 2) initialised co-simulation instances: what the first one takes
// beyond the others is shared by all of them.
inline InstanceMemory memoryPerInstance(FmuLibrary& fmu, const Scenario& scenario, int count) {
    InstanceMemory result;
    Host host;
    const HostScope scope(&host);
    const fmi2CallbackFunctions callbacks = scope.callbacks();
    std::vector<fmi2Component> instances;
    instances.reserve(static_cast<size_t>(count));
    const long long heapBefore = heapInUse();
    long long heapFirst = 0;
    bool ok = true;
    for (int k = 0; ok && k < count; ++k) {
        fmi2Component c = fmu.instantiate("memory", fmi2CoSimulation, scenario.guid, nullptr, &callbacks, fmi2False,
                                          fmi2False);
        ok = c != nullptr;
        if (ok) instances.push_back(c);
        ok = ok && initialise(fmu, scenario, c, true);
        if (k == 0) heapFirst = heapInUse() - heapBefore;
    }
    const long long heapAll = heapInUse() - heapBefore;
    const long long hostHeld = host.liveBytes;
    for (fmi2Component c : instances) fmu.freeInstance(c);
    result.ok = ok && count > 1;
    result.hostBytes = hostHeld / count;
    result.heapBytes = (heapAll - heapFirst) / (count - 1);
    result.sharedHeapBytes = heapFirst - result.heapBytes;
    result.hostBytesAfterFree = host.liveBytes;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Printing.
// ---------------------------------------------------------------------------------------------

// Arguments: [<library.so> <GUID>] [--repeat n]; false (after a usage line) on anything else.
inline bool parseArguments(int argc, char** argv, Scenario* scenario, int* repeat) {
    for (int k = 1; k < argc; ++k) {
        if (strcmp(argv[k], "--repeat") == 0 && k + 1 < argc) {
            *repeat = std::max(1, atoi(argv[++k]));
        } else if (k + 1 < argc && argv[k][0] != '-') {
            scenario->library = argv[k];
            scenario->guid = argv[++k];
        } else {
            fprintf(stderr, "usage: %s [<library.so> <GUID>] [--repeat n]\n", argv[0]);
            return false;
        }
    }
    return true;
}

// The figures of one communication step: best run, logged run's integrator counts, iterations of
// each nonlinear system that ran during the stepping.
inline void printRun(double h, const RunResult& best, int repeat, const Host& logged, double perEvaluation,
                     double stopTime) {
    const double steps = static_cast<double>(best.steps);
    const double rhs = logged.statistic("Number of f function evaluations");
    const double roots = logged.statistic("Number of g function evaluations");
    printf("communication step %g s (%ld steps)\n", h, best.steps);
    printf("  wall time                                  %10.4f s (best of %d)\n", best.wallSeconds, repeat);
    printf("  wall time per simulated second             %10.4f ms\n", 1e3 * best.wallSeconds / stopTime);
    printf("  integrator internal steps per step         %10.3f\n",
           logged.statistic("Number of internal steps") / steps);
    printf("  right-hand-side evaluations per step       %10.3f\n", rhs / steps);
    printf("  root-function evaluations per step         %10.3f\n", roots / steps);
    printf("  integrator Newton iterations per step      %10.3f\n",
           logged.statistic("Number of non-linear iterations") / steps);
    printf("  integrator Jacobians (finite differences)  %10.0f\n",
           logged.statistic("Number of Jacobian-evaluations (direct)"));
    for (int k = 0; k < model_config::kNonlinearSystems; ++k) {
        if (best.iterations.residuals[k] == 0 && best.iterations.jacobians[k] == 0) continue;
        printf("  system %2d: residuals / Jacobians per step %10.3f / %.3f\n", k + 1,
               static_cast<double>(best.iterations.residuals[k]) / steps,
               static_cast<double>(best.iterations.jacobians[k]) / steps);
    }
    printf("  heap allocations per step                  %10.3f (%.0f bytes per step)\n",
           static_cast<double>(best.heapCalls) / steps, static_cast<double>(best.heapBytes) / steps);
    printf("  host-callback allocations while stepping   %10lld\n", best.hostAllocations);
    printf("  wall time per step / time per evaluation   %10.2f\n", best.wallSeconds / steps / perEvaluation);
    if (rhs > 0.0)
        printf("  total / (f evaluations x time per eval)    %10.2f\n", best.wallSeconds / (rhs * perEvaluation));
    printf("  outputs at the stop time                  ");
    for (double y : best.outputs) printf(" %.10g", y);
    printf("\n");
}

// Runs the whole measurement and prints it; the program's exit status.
inline int measure(const char* title, const Scenario& scenario, const std::vector<double>& steps, int repeat) {
    FmuLibrary fmu;
    if (!fmu.load(scenario.library)) {
        fprintf(stderr, "cannot load %s: %s\n", scenario.library, fmu.error.c_str());
        return 1;
    }
    const long residentAfterLoad = peakResidentKiB();
    recordLayoutKnown = strcmp(scenario.guid, model_config::kGuid) == 0;
    if (!recordLayoutKnown) printf("(another model than the one built beside: no iteration counts)\n");
    SystemCounts evaluationIterations;
    const int evaluations = 20000;
    const double perEvaluation = timePerEvaluation(fmu, scenario, evaluations, &evaluationIterations);
    if (perEvaluation <= 0.0) {
        fprintf(stderr, "model evaluations failed\n");
        return 1;
    }
    printf("%s, co-simulation 0..%g s\n", title, scenario.stopTime);
    printf("time per model evaluation (demand 2)         %10.3f us (%.0f evaluations per second)\n",
           1e6 * perEvaluation, 1.0 / perEvaluation);
    for (int k = 0; k < model_config::kNonlinearSystems; ++k) {
        if (evaluationIterations.residuals[k] == 0) continue;
        printf("  system %2d: residuals per evaluation       %10.3f\n", k + 1,
               static_cast<double>(evaluationIterations.residuals[k]) / evaluations);
    }
    for (double h : steps) {
        const RunResult best = bestCoSimulation(fmu, scenario, h, repeat);
        Host logged;
        const RunResult loggedRun = coSimulation(fmu, scenario, h, logged, true);
        if (!best.ok || !loggedRun.ok) {
            fprintf(stderr, "co-simulation at step %g failed\n", h);
            return 1;
        }
        printRun(h, best, repeat, logged, perEvaluation, scenario.stopTime);
    }
    const int instances = 16;
    const InstanceMemory memory = memoryPerInstance(fmu, scenario, instances);
    if (!memory.ok) {
        fprintf(stderr, "instances for the memory figures failed\n");
        return 1;
    }
    printf("memory\n");
    printf("  instance record (InstanceData)             %10zu bytes\n", sizeof(InstanceData));
    printf("  per initialised instance, host callbacks   %10lld bytes\n", memory.hostBytes);
    printf("  per initialised instance, whole heap       %10lld bytes (%d instances)\n", memory.heapBytes,
           instances);
    printf("  shared by the instances of the thread      %10lld bytes\n", memory.sharedHeapBytes);
    printf("  host-callback bytes held after freeing     %10lld\n", memory.hostBytesAfterFree);
    printf("  peak resident set after loading / at end   %10ld / %ld KiB\n", residentAfterLoad, peakResidentKiB());
    return 0;
}
}  // namespace bench
