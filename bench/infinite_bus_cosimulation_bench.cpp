// Benchmark of the infinite-bus library without noise: co-simulation of 60 s, mechanical power
// 0.75, the load step from 30 s until the relation "time <= 50" ends it, at communication steps
// of 20 ms and 100 ms. Prints the time of one model evaluation, wall time per simulated second,
// integrator and network-solver work per step, heap allocations while stepping and the memory of
// an instance (see cosimulation_bench_support.h).
//
//   infinite_bus_cosimulation_bench [<library.so> <GUID>] [--repeat n]
//
// Built for 64 bits against Norbek_Source_Brisvale_0ZaZozuv_64, and for 32 bits against the
// 32-bit library (infinite_bus_cosimulation_bench32, run under qemu-i386 -L /: its times are
// those of the emulator, its counts are the library's).
#include "cosimulation_bench_support.h"

namespace {
constexpr fmi2ValueReference kMechanicalPower = 0x05000000;

bool setStart(FmuLibrary& fmu, fmi2Component c) {
    const double power = 0.75;
    return fmu.setReal(c, &kMechanicalPower, 1, &power) == fmi2OK;
}

// The load step is the model's own time event: nothing changes from outside.
bool beforeStep(FmuLibrary&, fmi2Component, double) { return true; }
}  // namespace

int main(int argc, char** argv) {
    bench::Scenario scenario{BENCH_LIBRARY_PATH, BENCH_LIBRARY_GUID, 60.0, model_config::kStates, setStart,
                             beforeStep, {0x04000000, 0x04000001}};
    int repeat = 3;
    if (!bench::parseArguments(argc, argv, &scenario, &repeat)) return 2;
    return bench::measure(BENCH_LIBRARY_TITLE, scenario, {0.02, 0.1}, repeat);
}
