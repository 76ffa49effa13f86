// Command-line host: loads a model library by path and checks or simulates it, printing every
// line the library logs.
//
//   fmu_host <library.so> --guid <GUID> [--mode check|me|cs] [options]   (see hostUsage)
//
// The check (the default mode) instantiates, sets up, resets and frees, printing to standard
// output. A simulation writes CSV (standard output or --csv) and, on standard error, the
// library's messages (when the CSV takes standard output), the host's own reports and a summary.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "cs_run.h"
#include "csv_writer.h"
#include "fmu_loader.h"
#include "host_options.h"
#include "host_session.h"
#include "me_run.h"

namespace {
int runCheck(FmuLibrary& fmu, const HostOptions& options) {
    printf("types platform %s, version %s\n", fmu.getTypesPlatform(), fmu.getVersion());
    fflush(stdout);
    const fmi2CallbackFunctions callbacks = {hostLogger, calloc, free, nullptr, stdout};
    fmi2Component instance =
        fmu.instantiate(options.name.c_str(), options.checkCoSimulation ? fmi2CoSimulation : fmi2ModelExchange,
                        options.guid.c_str(), options.resources.empty() ? nullptr : options.resources.c_str(),
                        &callbacks, fmi2False, options.logging ? fmi2True : fmi2False);
    if (instance == nullptr) {
        printf("instantiation failed\n");
        return 1;
    }
    fmi2Status setup = fmu.setupExperiment(instance, fmi2False, 0.0, 0.0, fmi2False, 0.0);
    fmi2Status reset = fmu.reset(instance);
    printf("setup %s, reset %s\n", statusName(setup), statusName(reset));
    fmu.freeInstance(instance);
    printf("freed\n");
    return setup == fmi2OK && reset == fmi2OK ? 0 : 1;
}

int runSimulation(FmuLibrary& fmu, const HostOptions& options) {
    fprintf(stderr, "types platform %s, version %s\n", fmu.getTypesPlatform(), fmu.getVersion());
    CsvWriter csv;
    if (!csv.open(options.csvPath)) {
        fprintf(stderr, "error: cannot create %s\n", options.csvPath.c_str());
        return 1;
    }
    csv.header(options.columns);
    HostSession session(fmu, options, csv, options.csvPath.empty() ? stderr : stdout);
    RunCounters counters;
    RunEnd end = options.mode == RunMode::modelExchange ? runModelExchange(session, &counters)
                                                        : runCoSimulation(session, &counters);
    return session.finish(end, counters);
}
}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!parseHostOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "%s: %s\n%s", argv[0], error.c_str(), hostUsage(argv[0]).c_str());
        return 2;
    }
    FmuLibrary fmu;
    if (!fmu.load(options.library)) {
        fprintf(stderr, "cannot load %s: %s\n", options.library.c_str(), fmu.error.c_str());
        return 1;
    }
    return options.mode == RunMode::check ? runCheck(fmu, options) : runSimulation(fmu, options);
}
