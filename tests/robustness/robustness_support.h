// Shared pieces of the robustness tests: the library table, a loaded library per test, and
// deterministic reference runs of model exchange and co-simulation.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"
#include "robustness_libraries.h"

// Gives each parameterised test the name of its library, so a failing case shows which library it
// ran against.
inline std::string libraryName(const ::testing::TestParamInfo<LibraryInfo>& info) { return info.param.name; }

// Packs the category into bits 24 and up and the index into the low 24 bits; for example
// reference(kCategoryOutput, 1) is (4 << 24) | 1 = 0x04000001. An index must stay below 2^24, or
// it reaches into the category bits.
inline constexpr fmi2ValueReference reference(unsigned category, unsigned index) { return (category << 24) | index; }
inline constexpr unsigned kCategoryState = 2;
inline constexpr unsigned kCategoryDerivative = 3;
inline constexpr unsigned kCategoryOutput = 4;
inline constexpr unsigned kCategoryInput = 5;

// Relies on the FMI 2 status order OK, Warning, Discard, Error, Fatal, so fmi2Pending and any
// value outside that range count as invalid.
inline bool validStatus(fmi2Status status) { return status >= fmi2OK && status <= fmi2Fatal; }

// Inputs that move each model's initial state away from its defaults.
struct InputChange {
    const char* library;
    // Parallel to values: the k-th reference receives the k-th value.
    std::vector<fmi2ValueReference> references;
    std::vector<double> values;
};
inline const InputChange kInputChanges[] = {
    {"TestModelA", {reference(kCategoryInput, 0)}, {1.5}},
    {"TestModelB", {reference(kCategoryInput, 0)}, {0.25}},
    {"TestModelC", {reference(kCategoryInput, 0)}, {0.25}},
    {"Norbek_Source_Cendrik", {reference(kCategoryInput, 0), reference(kCategoryInput, 1)}, {0.01, 0.5}},
    {"Norbek_Source_Brisvale", {reference(kCategoryInput, 0)}, {0.8}},
    {"Norbek_Source_Brisvale_0ZaZozuv_64", {reference(kCategoryInput, 0)}, {0.8}},
    {"Norbek_Source_Alderon", {reference(kCategoryInput, 0)}, {0.7}},
};

// Matches on the exact library name and returns nullptr for any library without an entry, so
// callers must check before using the result.
inline const InputChange* inputChangeOf(const LibraryInfo& library) {
    for (const InputChange& change : kInputChanges)
        if (std::string(change.library) == library.name) return &change;
    return nullptr;
}

// The first output, computed when read (demand level 1 in bits 28-31).
inline constexpr fmi2ValueReference kFirstOutput = (1u << 28) | reference(kCategoryOutput, 0);

// Lists every state in index order, then the first output read on demand; a library with two
// states gives {0x02000000, 0x02000001, 0x14000000}.
inline std::vector<fmi2ValueReference> statesAndOutput(const LibraryInfo& library) {
    std::vector<fmi2ValueReference> vrs;
    for (int k = 0; k < library.states; ++k) vrs.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
    vrs.push_back(kFirstOutput);
    return vrs;
}

// Lines a run logged with a status other than OK.
inline std::vector<std::string> complaints(const RecordingHost& host) {
    std::vector<std::string> lines;
    // Everything not logged as fmi2OK counts, so warnings show up as complaints too.
    for (const LoggedLine& line : host.lines())
        if (line.status != fmi2OK) lines.push_back(line.message);
    return lines;
}

// Values a run produced, compared bit for bit (NaN equal to NaN).
struct RunRecord {
    // Filled step by step in call order, so two records compare equal only when both runs read the
    // same values in the same order.
    std::vector<double> values;
    // One entry per FMI call, with -1 standing for a failed instantiation.
    std::vector<int> statuses;
    bool operator==(const RunRecord& other) const {
        // Statuses and the value count are checked first, so the element loop below never reads
        // past the end of either vector.
        if (statuses != other.statuses || values.size() != other.values.size()) return false;
        for (size_t k = 0; k < values.size(); ++k) {
            // NaN never equals itself, so two NaNs in the same position are skipped here rather
            // than making the runs differ.
            if (std::isnan(values[k]) && std::isnan(other.values[k])) continue;
            if (values[k] != other.values[k]) return false;
        }
        return true;
    }
};

// A differing run shows its statuses and values.
inline void PrintTo(const RunRecord& run, std::ostream* out) {
    *out << "statuses";
    for (int status : run.statuses) *out << " " << status;
    *out << "; values";
    for (double value : run.values) *out << " " << value;
}

// The noise library seeds from the clock and the process by default; its fixed seeds make a run
// repeatable (its impure generator is still one process-wide state, drawn at initialisation).
inline void useFixedSeeds(FmuLibrary& fmu, fmi2Component c, const LibraryInfo& library) {
    // The name must match exactly, so variants such as Norbek_Source_Brisvale_0ZaZozuv_64 keep
    // their default seeding.
    if (std::string(library.name) != "Norbek_Source_Brisvale") return;
    const fmi2ValueReference switches[] = {reference(1, 3), reference(1, 66)};
    const double off[] = {0.0, 0.0};
    // The status of setReal is not recorded, so a refused switch does not change the run record.
    fmu.setReal(c, switches, 2, off);
}

// A step hook lets a test move the instance to another thread between calls.
template <typename Between>
RunRecord coSimulationRun(FmuLibrary& fmu, const LibraryInfo& library, const char* name, int steps, Between between) {
    RunRecord record;
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate(name, fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    if (c == nullptr) {
        // A run that cannot instantiate has only this -1 status and no values, so two such runs
        // compare equal.
        record.statuses.push_back(-1);
        return record;
    }
    useFixedSeeds(fmu, c, library);
    record.statuses.push_back(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0));
    between();
    record.statuses.push_back(fmu.enterInitializationMode(c));
    between();
    record.statuses.push_back(fmu.exitInitializationMode(c));
    std::vector<fmi2ValueReference> vrs;
    for (int k = 0; k < library.states; ++k) vrs.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
    // This is the plain output reference, without the demand bits that kFirstOutput carries.
    vrs.push_back(reference(kCategoryOutput, 0));
    std::vector<double> values(vrs.size());
    for (int step = 0; step < steps; ++step) {
        between();
        // The communication point is 0.05 * step rather than a running sum, so rounding does not
        // build up across steps.
        record.statuses.push_back(fmu.doStep(c, 0.05 * step, 0.05, fmi2True));
        between();
        record.statuses.push_back(fmu.getReal(c, vrs.data(), vrs.size(), values.data()));
        // Each step appends states + 1 values.
        record.values.insert(record.values.end(), values.begin(), values.end());
    }
    between();
    record.statuses.push_back(fmu.terminate(c));
    // The instance is freed whatever terminate returned.
    fmu.freeInstance(c);
    return record;
}

// Explicit Euler by hand through the model-exchange calls, with event handling at steps.
template <typename Between>
RunRecord modelExchangeRun(FmuLibrary& fmu, const LibraryInfo& library, const char* name, int steps, Between between) {
    RunRecord record;
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate(name, fmi2ModelExchange, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    if (c == nullptr) {
        record.statuses.push_back(-1);
        return record;
    }
    const size_t nx = static_cast<size_t>(library.states);
    const size_t nz = static_cast<size_t>(library.indicators);
    // One extra slot keeps data() pointing into storage even when a library has no states or no
    // indicators.
    std::vector<double> x(nx + 1), dx(nx + 1), z(nz + 1);
    useFixedSeeds(fmu, c, library);
    record.statuses.push_back(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0));
    between();
    record.statuses.push_back(fmu.enterInitializationMode(c));
    record.statuses.push_back(fmu.exitInitializationMode(c));
    fmi2EventInfo info{};
    info.newDiscreteStatesNeeded = fmi2True;
    // Event iteration stops after 10 passes even if the model still asks for more discrete
    // updates.
    for (int pass = 0; pass < 10 && info.newDiscreteStatesNeeded; ++pass) record.statuses.push_back(fmu.newDiscreteStates(c, &info));
    record.statuses.push_back(fmu.enterContinuousTimeMode(c));
    record.statuses.push_back(fmu.getContinuousStates(c, x.data(), nx));
    const double h = 0.01;
    for (int step = 0; step < steps; ++step) {
        between();
        record.statuses.push_back(fmu.getDerivatives(c, dx.data(), nx));
        // Forward Euler: the derivative comes from the state at the start of the step; with h =
        // 0.01, x = 1 and dx = -2, the new state is 0.98.
        for (size_t k = 0; k < nx; ++k) x[k] += h * dx[k];
        record.statuses.push_back(fmu.setTime(c, h * (step + 1)));
        record.statuses.push_back(fmu.setContinuousStates(c, x.data(), nx));
        between();
        record.statuses.push_back(fmu.getEventIndicators(c, z.data(), nz));
        fmi2Boolean enterEventMode = fmi2False;
        fmi2Boolean terminateSimulation = fmi2False;
        // The fmi2True argument tells the model that no state before this point will be restored,
        // and the event flag it returns decides the branch below.
        record.statuses.push_back(fmu.completedIntegratorStep(c, fmi2True, &enterEventMode, &terminateSimulation));
        if (enterEventMode) {
            record.statuses.push_back(fmu.enterEventMode(c));
            info.newDiscreteStatesNeeded = fmi2True;
            for (int pass = 0; pass < 10 && info.newDiscreteStatesNeeded; ++pass)
                record.statuses.push_back(fmu.newDiscreteStates(c, &info));
            record.statuses.push_back(fmu.enterContinuousTimeMode(c));
            // The states are read again because event handling may have changed them; the Euler
            // update continues from those values.
            record.statuses.push_back(fmu.getContinuousStates(c, x.data(), nx));
        }
        // Each step records nx states, nx derivatives and nz indicators; the extra padding slots
        // are left out.
        record.values.insert(record.values.end(), x.begin(), x.begin() + static_cast<long>(nx));
        record.values.insert(record.values.end(), dx.begin(), dx.begin() + static_cast<long>(nx));
        record.values.insert(record.values.end(), z.begin(), z.begin() + static_cast<long>(nz));
    }
    record.statuses.push_back(fmu.terminate(c));
    fmu.freeInstance(c);
    return record;
}

inline double envSeconds(const char* name, double fallback) {
    // An unset or empty variable returns the fallback; any other text goes through atof, so "2.5"
    // gives 2.5 and non-numeric text gives 0.
    const char* text = getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return atof(text);
}
