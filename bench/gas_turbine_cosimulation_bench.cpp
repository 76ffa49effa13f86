// Benchmark of the gas-turbine library: co-simulation of 30 s with the shaft speed input at 0
// and the valve position stepping from 0.6 to 0.7 at 5 s, at communication steps of 10 ms and
// 100 ms. Prints the time of one model evaluation, wall time per simulated second, integrator
// work and the iterations of each nonlinear system per step, heap allocations while stepping and
// the memory of an instance (see cosimulation_bench_support.h).
//
//   gas_turbine_cosimulation_bench [<library.so> <GUID>] [--repeat n]
#include "cosimulation_bench_support.h"

namespace {
constexpr fmi2ValueReference kValvePosition = 0x05000000;
constexpr fmi2ValueReference kSpeed = 0x05000001;
constexpr double kValveStepTime = 5.0;

bool setStart(FmuLibrary& fmu, fmi2Component c) {
    const fmi2ValueReference vr[] = {kValvePosition, kSpeed};
    const double values[] = {0.6, 0.0};
    return fmu.setReal(c, vr, 2, values) == fmi2OK;
}

// The valve opens to 0.7 for the step that starts at 5 s (half a microsecond of slack for the
// accumulated step times).
bool beforeStep(FmuLibrary& fmu, fmi2Component c, double t) {
    const double position = t >= kValveStepTime - 5e-7 ? 0.7 : 0.6;
    return fmu.setReal(c, &kValvePosition, 1, &position) == fmi2OK;
}
}  // namespace

int main(int argc, char** argv) {
    bench::Scenario scenario{BENCH_LIBRARY_PATH, BENCH_LIBRARY_GUID, 30.0, model_config::kStates, setStart,
                             beforeStep, {0x04000000}};
    int repeat = 3;
    if (!bench::parseArguments(argc, argv, &scenario, &repeat)) return 2;
    return bench::measure(BENCH_LIBRARY_TITLE, scenario, {0.01, 0.1}, repeat);
}
