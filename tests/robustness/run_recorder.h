// A short run of an initialised instance, driven as a host drives it, and what the host sees of
// it: every auxiliary, state and output, the statuses and, in model exchange, the event times
// the host follows. Two runs are compared bit for bit (RunRecord).
#pragma once

#include <string>
#include <vector>

#include "robustness_support.h"

inline constexpr unsigned kCategoryParameter = 1;
inline constexpr unsigned kCategoryAuxiliary = 6;

// How many variables of a category the library accepts: setting past the last one is refused.
inline size_t variableCount(FmuLibrary& fmu, const LibraryInfo& library, unsigned category) {
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("count", fmi2ModelExchange, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    if (c == nullptr) return 0;
    size_t count = 0;
    const double zero = 0.0;
    for (;; ++count) {
        const fmi2ValueReference vr = reference(category, static_cast<unsigned>(count));
        if (fmu.setReal(c, &vr, 1, &zero) != fmi2OK) break;
    }
    fmu.freeInstance(c);
    return count;
}

inline bool isNoiseLibrary(const LibraryInfo& library) { return std::string(library.name) == "Norbek_Source_Brisvale"; }

class RunRecorder {
public:
    RunRecorder(FmuLibrary& fmu, const LibraryInfo& library, fmi2Type type)
        : fmu_(fmu), library_(library), type_(type) {
        const size_t auxiliaries = variableCount(fmu, library, kCategoryAuxiliary);
        for (size_t k = 0; k < auxiliaries; ++k)
            recorded_.push_back(reference(kCategoryAuxiliary, static_cast<unsigned>(k)));
        for (int k = 0; k < library.states; ++k)
            recorded_.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
        // The outputs computed when read (demand level 1).
        for (unsigned k = 0; k < 2; ++k) recorded_.push_back((1u << 28) | reference(kCategoryOutput, k));
    }

    // Reads what a run records; a refused reference (an output the model does not have) ends
    // the list, so the record holds the same values for every run of a library. Returns the
    // status that ended the list (fmi2OK when none did).
    fmi2Status record(fmi2Component c, RunRecord& run) const {
        std::vector<double> values(recorded_.size());
        fmi2Status status = fmi2OK;
        for (size_t k = 0; k < recorded_.size() && status == fmi2OK; ++k) {
            status = fmu_.getReal(c, &recorded_[k], 1, &values[k]);
            if (status != fmi2OK) values.resize(k);
        }
        run.values.insert(run.values.end(), values.begin(), values.end());
        return status;
    }

    // From the exit of initialisation mode: the values, then `steps` steps of 0.01 s (model
    // exchange: explicit Euler that stops at the announced time events; co-simulation: fmi2DoStep),
    // recording after each.
    void run(fmi2Component c, RunRecord& run, int steps) const {
        if (type_ == fmi2CoSimulation) {
            record(c, run);
            for (int step = 0; step < steps; ++step) {
                run.statuses.push_back(fmu_.doStep(c, 0.01 * step, 0.01, fmi2True));
                record(c, run);
            }
            return;
        }
        const size_t nx = static_cast<size_t>(library_.states);
        std::vector<double> x(nx + 1), dx(nx + 1);
        fmi2EventInfo info{};
        eventIteration(c, run, info);
        record(c, run);
        run.statuses.push_back(fmu_.getContinuousStates(c, x.data(), nx));
        double t = 0.0;
        for (int step = 0; step < steps; ++step) {
            double next = t + 0.01;
            const bool timeEvent = info.nextEventTimeDefined && info.nextEventTime <= next;
            if (timeEvent) next = info.nextEventTime;
            run.statuses.push_back(fmu_.getDerivatives(c, dx.data(), nx));
            for (size_t k = 0; k < nx; ++k) x[k] += (next - t) * dx[k];
            t = next;
            run.statuses.push_back(fmu_.setTime(c, t));
            run.statuses.push_back(fmu_.setContinuousStates(c, x.data(), nx));
            fmi2Boolean enterEventMode = fmi2False;
            fmi2Boolean terminateSimulation = fmi2False;
            run.statuses.push_back(fmu_.completedIntegratorStep(c, fmi2True, &enterEventMode, &terminateSimulation));
            if (timeEvent || enterEventMode) {
                run.statuses.push_back(fmu_.enterEventMode(c));
                eventIteration(c, run, info);
                run.statuses.push_back(fmu_.getContinuousStates(c, x.data(), nx));
            }
            record(c, run);
        }
    }

    // The event iteration after initialisation or an event; the next event time goes into the
    // record as the host sees it.
    void eventIteration(fmi2Component c, RunRecord& run, fmi2EventInfo& info) const {
        info.newDiscreteStatesNeeded = fmi2True;
        for (int pass = 0; pass < 20 && info.newDiscreteStatesNeeded; ++pass) {
            run.statuses.push_back(fmu_.newDiscreteStates(c, &info));
        }
        run.statuses.push_back(fmu_.enterContinuousTimeMode(c));
        run.values.push_back(info.nextEventTimeDefined ? info.nextEventTime : -1.0);
    }

private:
    FmuLibrary& fmu_;
    const LibraryInfo& library_;
    fmi2Type type_;
    std::vector<fmi2ValueReference> recorded_;
};

inline std::string typedCaseName(const ::testing::TestParamInfo<std::tuple<LibraryInfo, fmi2Type>>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == fmi2ModelExchange ? "_ME" : "_CS");
}
