// One instance of a loaded library as the host drives it: the logger, instantiation and set-up,
// status checks, value setting, CSV rows, and the closing summary. The model-exchange and
// co-simulation runs are built on it.
#pragma once

#include <stdio.h>

#include <vector>

#include "csv_writer.h"
#include "fmu_loader.h"
#include "host_options.h"

const char* statusName(fmi2Status status);

// The host's logger: formats the message as a printf format, as FMI 2.0 hosts do, and prints
// "[status] instance category: text" to the FILE* passed as the component environment.
void hostLogger(fmi2ComponentEnvironment environment, fmi2String instanceName, fmi2Status status,
                fmi2String category, fmi2String message, ...);

// How a run ended.
enum class RunEnd { completed, terminatedByModel, failed };

struct RunCounters {
    long long steps = 0;   // integrator steps (me) or communication steps (cs)
    long long events = 0;  // event iterations after initialisation (me) or points with --at changes (cs)
    double time = 0.0;     // the last time reached
};

class HostSession {
public:
    HostSession(FmuLibrary& fmu, const HostOptions& options, CsvWriter& csv, FILE* logStream);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // fmi2Instantiate with the options' name, GUID, resources and logging; false when refused.
    bool instantiate(fmi2Type type);
    // fmi2SetupExperiment with the tolerance (when given) and the stop time, the --set values, and
    // both initialisation calls.
    bool initialize();

    // True when the call returned fmi2OK; otherwise reports call, status and time on stderr.
    // The host stops at the first such call: a warning from the library means that it refused
    // or partly ignored the call, so that what follows would not be the requested run.
    bool accept(fmi2Status status, const char* call, double time);
    // Sets one Real with fmi2SetReal.
    bool setReal(fmi2ValueReference vr, double value, double time);
    // Reads the columns and writes one CSV row.
    bool writeRow(double time);

    // Terminates (unless the library reported a fatal error), prints the summary to stderr and
    // frees the instance; returns the exit code.
    int finish(RunEnd end, const RunCounters& counters);

    FmuLibrary& fmu;
    const HostOptions& options;
    fmi2Component instance = nullptr;

private:
    CsvWriter& csv_;
    fmi2CallbackFunctions callbacks_;
    bool fatal_ = false;
    std::vector<double> values_;
};
