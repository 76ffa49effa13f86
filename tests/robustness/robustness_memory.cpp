// Prints the memory an instance of each library holds: host memory (through allocateMemory)
// after instantiation, after initialisation and with one FMU state, and the growth of resident
// memory per instance when 20 instances live at once (this includes the thread's runtime
// context on the first one). Figures, not a test.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"
#include "robustness_libraries.h"

namespace {
// Reads the resident set size in KiB from the VmRSS line of /proc/self/status, or returns -1 when
// the file cannot be opened or has no such line. atol stops at the unit, so a line "VmRSS:   5120
// kB" yields 5120.
long residentKilobytes() {
    FILE* file = fopen("/proc/self/status", "r");
    if (file == nullptr) return -1;
    char line[256];
    long value = -1;
    while (fgets(line, sizeof(line), file) != nullptr)
        if (strncmp(line, "VmRSS:", 6) == 0) value = atol(line + 6);
    fclose(file);
    return value;
}

// Host figures are differences of RecordingHost::outstandingBytes from its value just before
// instantiation, so bytes still held by earlier libraries do not count. Resident growth is
// measured separately, with all instances alive at once.
void measure(const LibraryInfo& library) {
    FmuLibrary fmu;
    if (!fmu.load(library.path)) {
        printf("%-36s cannot load: %s\n", library.name, fmu.error.c_str());
        return;
    }
    RecordingHost host;
    long long base = RecordingHost::outstandingBytes();
    fmi2Component c = fmu.instantiate("m", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    // A library that cannot be instantiated prints no line at all.
    if (c == nullptr) return;
    long long instantiated = RecordingHost::outstandingBytes() - base;
    fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
    fmu.enterInitializationMode(c);
    fmu.exitInitializationMode(c);
    fmu.doStep(c, 0.0, 0.1, fmi2True);
    long long running = RecordingHost::outstandingBytes() - base;
    fmi2FMUstate state = nullptr;
    fmu.getFMUstate(c, &state);
    long long withState = RecordingHost::outstandingBytes() - base;
    long long peak = withState;
    size_t imageSize = 0;
    fmu.serializedFMUstateSize(c, state, &imageSize);
    // The state is freed before its instance, because freeFMUstate takes the instance as its first
    // argument.
    fmu.freeFMUstate(c, &state);
    fmu.freeInstance(c);

    constexpr int kCount = 20;
    // A single-instance library gets one instance, so its figure is the whole growth for that one.
    int count = library.singleInstance ? 1 : kCount;
    long before = residentKilobytes();
    std::vector<fmi2Component> instances;
    for (int k = 0; k < count; ++k) {
        fmi2Component one =
            fmu.instantiate("m", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        fmu.setupExperiment(one, fmi2False, 0.0, 0.0, fmi2False, 0.0);
        fmu.enterInitializationMode(one);
        fmu.exitInitializationMode(one);
        fmu.doStep(one, 0.0, 0.1, fmi2True);
        instances.push_back(one);
    }
    // The growth is averaged over the instances. For example, 10000 KiB before and 12000 KiB after
    // with 20 instances prints 100.0 KiB per instance. The figure can be negative if pages were
    // released in between.
    long after = residentKilobytes();
    for (fmi2Component one : instances) fmu.freeInstance(one);
    printf("%-36s host bytes: instantiated %lld, running (co-simulation) %lld, with one FMU state %lld (peak); "
           "state image %zu bytes; resident growth %.1f KiB per instance (%d instances)\n",
           library.name, instantiated, running, withState, imageSize,
           static_cast<double>(after - before) / count, count);
    (void)peak;
}
}  // namespace

int main() {
    for (const LibraryInfo& library : kLibraries) measure(library);
    return 0;
}
