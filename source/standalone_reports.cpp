// The standalone-run reports, written through the runtime's own output channel.
#include "standalone_reports.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "c_locale.h"
#include "diagnostics.h"
#include "option_bits.h"
#include "runtime_output.h"
#include "runtime_status.h"
#include "template.h"

namespace {

constexpr int kLineSize = 1024;
constexpr int kOpenAttempts = 100;
constexpr int kWarningSteps = 20;
constexpr double kStateEventShare = 0.1;
constexpr double kTimeEventShare = 0.091;
constexpr char kProbeHint[] = "Enable logging of events by pressing ctrl-c twice and then: log event true\ncontinue";
constexpr char kRunHint[] = "Enable logging of event in Simulation/Setup/Debug/Events during simulation";

// The single run record of the process. Every report and hook in this file reads and writes it.
StandaloneRun runRecord{};

// Each report is formatted into a 1024-byte line through the "C"-locale formatter before it
// reaches the runtime output.
__attribute__((format(printf, 1, 2))) void report(const char* format, ...) {
    char line[kLineSize];
    va_list arguments;
    va_start(arguments, format);
    VsnprintfC(line, sizeof(line), format, arguments);
    va_end(arguments);
    runtimeOutput(0, line);
}

// A blank-padded field without its trailing blanks.
void trimmed(const char* field, size_t size, char* out) {
    // strnlen bounds the scan to size bytes, so the field need not be terminated. out must hold
    // size + 1 bytes for the terminator.
    size_t length = strnlen(field, size);
    while (length > 0 && field[length - 1] == ' ') --length;
    memcpy(out, field, length);
    out[length] = '\0';
}

bool nodeNameSet(const char* node) {
    size_t length = strnlen(node, sizeof(runRecord.nodeName));
    bool blank = true;
    for (size_t k = 0; k < length; ++k) blank = blank && node[k] == ' ';
    // An empty or all-blank name, or the marker "++++", counts as no node, and the CPU-time line
    // then omits "on node".
    return length > 0 && !blank && strcmp(node, "++++") != 0;
}

void cpuTime(const char* title, double seconds, const StandaloneRun& run) {
    if (nodeNameSet(run.nodeName)) {
        report("   CPU-time for %s: %.3g seconds on node %s\n", title, seconds, run.nodeName);
    } else {
        report("   CPU-time for %s: %.3g seconds\n", title, seconds);
    }
}

void commonPart(StandaloneRun& run, bool probe) {
    const char* hint = probe ? kProbeHint : kRunHint;
    const double steps = run.steps;
    // The warnings need more than 20 steps. For example, with 100 steps, 11 state events exceed
    // the 10 percent share, and 10 model time events exceed the 9.1 share of time events.
    if (run.steps > kWarningSteps && run.stateEvents > kStateEventShare * steps) {
        report("  WARNING: You have many state events. It might be due to chattering.\n  %s\n", hint);
    } else if (run.timeEventWarningOff == 0 && run.steps > kWarningSteps) {
        if (run.modelTimeEvents > kTimeEventShare * steps) {
            report("  WARNING: You have many time events. This is probably due to fast sampling.\n  %s\n", hint);
        } else if (run.inputTimeEvents > kTimeEventShare * steps) {
            report("  WARNING: You have many input events. This is probably due to fast sampling of input.\n  If "
                   "you have smooth input please contact Morvick.\n");
        }
    }
    printDominatingComponents(run.currentTime);
    // Flag 1 reads the seconds since the integration clock was stored by the start report.
    const double integrationSeconds = elapsedSeconds(1, &run.integrationClock);
    cpuTime("integration      ", integrationSeconds, run);
    if (run.gridIntervals > 0) {
        // For example, 2 seconds of integration over 500 grid intervals gives 4 milliseconds per
        // interval.
        report("   CPU-time for one GRID interval: %.3g milliseconds\n", 1000.0 * integrationSeconds / run.gridIntervals);
    }
    cpuTime("initialization   ", run.initializationSeconds, run);
    report("   Number of result points       : %d\n", run.resultPoints);
    report("   Number of GRID   points       : %d\n", run.gridIntervals + 1);
    report("   Number of (successful) steps  : %d\n", run.steps);
    if (run.countFunctionEvaluations > 0) report("   Number of F-evaluations       : %d\n", run.fEvaluations);
    if (run.countHEvaluations > 0) report("   Number of H-evaluations       : %d\n", run.hEvaluations);
    if (run.countFunctionEvaluations > 0) {
        report("   Number of Jacobian-evaluations: %d\n", run.jacobianEvaluations);
    }
    report("   Number of (model) time events : %d\n", run.modelTimeEvents);
    report("   Number of (U) time events     : %d\n", run.inputTimeEvents);
    report("   Number of state    events     : %d\n", run.stateEvents);
    report("   Number of step     events     : %d\n", run.stepEvents);
    // A minimum step that is not below the reference, including NaN, is shown as 0.
    if (!(run.minStep < run.stepReference)) run.minStep = 0;
    report("   Minimum integration stepsize  : %.3g\n", run.minStep);
    report("   Maximum integration stepsize  : %.3g\n", run.maxStep);
    report("   Maximum integration order     : %d\n", run.maxOrder);
}

void copyCounts(StandaloneRun& run) {
    run.resultSteps = run.steps;
    run.resultHEvaluations = run.hEvaluations;
    run.resultJacobianEvaluations = run.jacobianEvaluations;
}

}  // namespace

StandaloneRun* standaloneRun() { return &runRecord; }

// The name of variable i of the run, through its index table.
const char* modelVariableName(int i) {
    const StandaloneRun& run = runRecord;
    // Only i is bounds-checked. The index table entry is used as it stands.
    if (run.variableNames == nullptr || run.variableIndex == nullptr || i < 0 || i >= run.variableCount) return "";
    const char* name = run.variableNames[run.variableIndex[i]];
    return name != nullptr ? name : "";
}

void resetStepStatistics() { memset(runRecord.stepStatistics, 0, sizeof(runRecord.stepStatistics)); }

void emptyStandaloneHook() {}

// "success." or "failure.", then "status.", each holding the run's status word.
void writeRunStatusFiles(const int* status) {
    // The success file is written only for status 1. A null status counts as failure.
    if (runRecord.suppressStatusFiles != 0) return;
    const bool success = status != nullptr && *status == 1;
    const char* text = success ? "Finished\n" : "Failed\n";
    for (const char* name : {success ? "success." : "failure.", "status."}) {
        FILE* file = nullptr;
        // Each file gets up to 100 open attempts. A file that still cannot be opened is skipped
        // and the other one is still written.
        for (int attempt = 0; attempt < kOpenAttempts && file == nullptr; ++attempt) file = fopen(name, "w");
        if (file == nullptr) continue;
        FprintfC(file, "%s\n", text);
        fclose(file);
    }
}

// flag 0: stores the clock reading and gives 0; flag 1: the seconds since the stored reading.
double elapsedSeconds(int flag, double* stored) {
    if (stored == nullptr) return 0.0;
    if (flag == 0) {
        *stored = clockTicks();
        return 0.0;
    }
    // The stored and current readings are milliseconds. For example, a stored 1500 and a current
    // 4000 give 2.5 seconds.
    return (clockTicks() - *stored) / 1000.0;
}

void integrationReport(const int* kind) {
    StandaloneRun& run = runRecord;
    // A null kind is treated as a normal end, kind 1.
    const int k = kind != nullptr ? *kind : 1;
    if (k == 0) {
        char method[sizeof(run.methodName) + 1];
        char description[sizeof(run.methodDescription) + 1];
        // Only size - 1 bytes of each field are read, so the last byte of methodName and
        // methodDescription is never shown.
        trimmed(run.methodName, sizeof(run.methodName) - 1, method);
        trimmed(run.methodDescription, sizeof(run.methodDescription) - 1, description);
        report("\nIntegration started at T = %.10g using integration method %s\n(%s)\n", run.startTime, method,
               description);
        if (run.gridMode == 4) report("   Integration runs forever under control of model (grid = 4)\n");
        if (run.gridMode == 5) {
            report("   Integration runs forever under control of\n   realtime interface (grid = 5)\n");
            if (run.sharedMode == 0) {
                report("   There is no process communication/shared memory (shared = 0)\n");
            } else if (run.sharedMode == 1) {
                report("   Using hardware clock, but no process communication (shared = 1)\n");
            } else {
                report("   Process communication takes place via shared memory (memkey = %d)\n", run.memoryKey);
            }
        }
        // The integration clock is started here. The later end or probe reports measure from this
        // point.
        elapsedSeconds(0, &run.integrationClock);
        requestFinalStatistics();
        return;
    }
    if (k == 3) {
        report("Integration status probed at T = %.10g\n", run.currentTime);
        commonPart(run, true);
        return;
    }
    // The final counters are copied into the result record before the end report, for a failed run
    // as well as a successful one.
    copyCounts(run);
    // Grid modes above 3 run until stopped from outside, so any end counts as success for them.
    if (k == 1 || run.gridMode > 3) {
        run.success = 1;
        report("Integration terminated successfully at T = %.10g\n", run.currentTime);
    } else {
        run.success = 0;
        report("Integration terminated before reaching \"StopTime\" at T = %.3g\n", run.currentTime);
        if ((run.options & kOptionQuiet) == 0 && run.stateCount > 0 && run.states != nullptr &&
            run.derivatives != nullptr) {
            report("States and derivatives:\n");
            for (int32_t i = 0; i < run.stateCount; ++i) {
                report("%.400s=%lg %lg\n", modelVariableName(i), run.states[i], run.derivatives[i]);
            }
        }
    }
    commonPart(run, false);
}

// Block 1 is the model's equation block; any other number is an error of the caller.
int callKVblock(const int* blockNumber, void* argument, int* status) {
    if (status != nullptr) *status = 0;
    if (blockNumber != nullptr && *blockNumber == 1) {
        // Block 1 receives the three arrays from the run record. The caller's argument is only
        // forwarded.
        invokeModelFunction(argument, runRecord.arrays[0], runRecord.arrays[1], runRecord.arrays[2]);
        return 0;
    }
    int type = 2;
    int code = 999;
    char text[] = "KVBLOCK Desired KVblock number doesn't exist.";
    // The message is passed as a writable array with its length excluding the terminator. The
    // status becomes 999, but the return value stays 0.
    kverruForward(&type, &code, nullptr, nullptr, text, static_cast<int>(sizeof(text) - 1));
    if (status != nullptr) *status = 999;
    return 0;
}

int invokeModelFunction(void*, double* first, double* second, double* third) {
    // Below mode 2, or without a registered function, the default instance is reset instead of
    // calling a model function.
    if (runRecord.modelFunctionMode < 2 || runRecord.modelFunction == nullptr) {
        resetDefaultInstance();
    } else {
        runRecord.modelFunction(&runRecord, first, second, third);
    }
    return 0;
}
