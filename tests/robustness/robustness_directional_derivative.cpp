// A directional derivative leaves no trace: for every library and both FMU types, a run with
// fmi2GetDirectionalDerivative called at a point where it is allowed (initialisation mode before
// and after a set and a read, event mode, continuous-time mode, between co-simulation steps)
// reads the bits of the same run without the call, there and in everything that follows.
#include <stdio.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "run_recorder.h"

namespace {
// Where a run calls the derivative.
enum class Point {
    initialisationStart,      // first thing in initialisation mode
    initialisationAfterSet,   // after the input change, before any read
    initialisationAfterRead,  // after the input change and a read
    afterInitialisation,      // model exchange: event mode after the exit; co-simulation: before the first step
    eventMode,                // model exchange: a step event the host enters
    continuousTime,           // model exchange: after new time and states; co-simulation: after a step
    afterInputSet,            // an input set between steps (model exchange: in continuous-time mode)
};

constexpr Point kPoints[] = {Point::initialisationStart,
                             Point::initialisationAfterSet,
                             Point::initialisationAfterRead,
                             Point::afterInitialisation,
                             Point::eventMode,
                             Point::continuousTime,
                             Point::afterInputSet};

const char* nameOf(Point point) {
    switch (point) {
        case Point::initialisationStart:
            return "at the start of initialisation mode";
        case Point::initialisationAfterSet:
            return "in initialisation mode after a set";
        case Point::initialisationAfterRead:
            return "in initialisation mode after a set and a read";
        case Point::afterInitialisation:
            return "after the exit of initialisation mode";
        case Point::eventMode:
            return "in event mode";
        case Point::continuousTime:
            return "between steps";
        case Point::afterInputSet:
            return "after an input set between steps";
    }
    return "?";
}

constexpr int kSteps = 8;
constexpr int kEventStep = 3;     // model exchange enters event mode after this step
constexpr int kInputSetStep = 5;  // an input changes before this step

class DirectionalDerivativeTraces : public ::testing::TestWithParam<std::tuple<LibraryInfo, fmi2Type>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu_.load(library().path)) << fmu_.error;
        inputs_ = inputChangeOf(library());
        ASSERT_NE(inputs_, nullptr) << "no input change for " << library().name;
        recorder_ = std::make_unique<RunRecorder>(fmu_, library(), type());
        // Every state derivative and the first output, by the inputs and by the states.
        for (int k = 0; k < library().states; ++k) {
            unknowns_.push_back(reference(kCategoryDerivative, static_cast<unsigned>(k)));
            states_.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
        }
        unknowns_.push_back(kFirstOutput);
    }

    const LibraryInfo& library() const { return std::get<0>(GetParam()); }
    fmi2Type type() const { return std::get<1>(GetParam()); }

    // The derivatives at a point where the run calls them; their own values are not compared.
    void derivativesAt(fmi2Component c, Point point, const std::vector<Point>& points) {
        bool wanted = false;
        for (Point p : points) wanted = wanted || p == point;
        if (!wanted) return;
        std::vector<double> sensitivity(unknowns_.size());
        const std::vector<fmi2ValueReference>* byInputsThenStates[] = {&inputs_->references, &states_};
        for (const std::vector<fmi2ValueReference>* knowns : byInputsThenStates) {
            const std::vector<double> seed(knowns->size(), 1.0);
            EXPECT_EQ(fmu_.getDirectionalDerivative(c, unknowns_.data(), unknowns_.size(), knowns->data(),
                                                    knowns->size(), seed.data(), sensitivity.data()),
                      fmi2OK)
                << nameOf(point);
        }
    }

    // What the run recorder reads, and the state derivatives and first output.
    void read(fmi2Component c, RunRecord& run) {
        recorder_->record(c, run);
        std::vector<double> values(unknowns_.size());
        run.statuses.push_back(fmu_.getReal(c, unknowns_.data(), unknowns_.size(), values.data()));
        run.values.insert(run.values.end(), values.begin(), values.end());
    }

    void setInputs(fmi2Component c, const std::vector<double>& values, RunRecord& run) {
        run.statuses.push_back(fmu_.setReal(c, inputs_->references.data(), inputs_->references.size(), values.data()));
    }

    // Initialisation with the library's input change and reads, then kSteps steps of 0.01 s with
    // a read after each; model exchange enters event mode once on its own, and both types take a
    // second input change on the way.
    RunRecord run(const std::vector<Point>& points) {
        RunRecord run;
        RecordingHost host;
        fmi2Component c =
            fmu_.instantiate("traces", type(), library().guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        if (c == nullptr) {
            run.statuses.push_back(-1);
            return run;
        }
        useFixedSeeds(fmu_, c, library());
        run.statuses.push_back(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0));
        run.statuses.push_back(fmu_.enterInitializationMode(c));
        derivativesAt(c, Point::initialisationStart, points);
        read(c, run);
        setInputs(c, inputs_->values, run);
        derivativesAt(c, Point::initialisationAfterSet, points);
        read(c, run);
        derivativesAt(c, Point::initialisationAfterRead, points);
        read(c, run);
        run.statuses.push_back(fmu_.exitInitializationMode(c));
        derivativesAt(c, Point::afterInitialisation, points);
        std::vector<double> second = inputs_->values;
        for (double& value : second) value *= 1.1;
        if (type() == fmi2CoSimulation) {
            read(c, run);
            for (int step = 0; step < kSteps; ++step) {
                if (step == kInputSetStep) {
                    setInputs(c, second, run);
                    derivativesAt(c, Point::afterInputSet, points);
                }
                run.statuses.push_back(fmu_.doStep(c, 0.01 * step, 0.01, fmi2True));
                derivativesAt(c, Point::continuousTime, points);
                read(c, run);
            }
        } else {
            modelExchangeSteps(c, run, points, second);
        }
        run.statuses.push_back(fmu_.terminate(c));
        fmu_.freeInstance(c);
        return run;
    }

    // Explicit Euler that stops at announced time events, as the run recorder steps.
    void modelExchangeSteps(fmi2Component c, RunRecord& run, const std::vector<Point>& points,
                            const std::vector<double>& second) {
        const size_t nx = static_cast<size_t>(library().states);
        std::vector<double> x(nx + 1), dx(nx + 1);
        fmi2EventInfo info{};
        recorder_->eventIteration(c, run, info);
        read(c, run);
        run.statuses.push_back(fmu_.getContinuousStates(c, x.data(), nx));
        double t = 0.0;
        for (int step = 0; step < kSteps; ++step) {
            if (step == kInputSetStep) {
                setInputs(c, second, run);
                derivativesAt(c, Point::afterInputSet, points);
            }
            double next = t + 0.01;
            const bool timeEvent = info.nextEventTimeDefined && info.nextEventTime <= next;
            if (timeEvent) next = info.nextEventTime;
            run.statuses.push_back(fmu_.getDerivatives(c, dx.data(), nx));
            for (size_t k = 0; k < nx; ++k) x[k] += (next - t) * dx[k];
            t = next;
            run.statuses.push_back(fmu_.setTime(c, t));
            run.statuses.push_back(fmu_.setContinuousStates(c, x.data(), nx));
            derivativesAt(c, Point::continuousTime, points);
            fmi2Boolean enterEventMode = fmi2False;
            fmi2Boolean terminateSimulation = fmi2False;
            run.statuses.push_back(fmu_.completedIntegratorStep(c, fmi2True, &enterEventMode, &terminateSimulation));
            if (timeEvent || enterEventMode || step == kEventStep) {
                run.statuses.push_back(fmu_.enterEventMode(c));
                derivativesAt(c, Point::eventMode, points);
                recorder_->eventIteration(c, run, info);
                run.statuses.push_back(fmu_.getContinuousStates(c, x.data(), nx));
            }
            read(c, run);
        }
    }

    FmuLibrary fmu_;
    const InputChange* inputs_ = nullptr;
    std::unique_ptr<RunRecorder> recorder_;
    std::vector<fmi2ValueReference> unknowns_, states_;
};

// Where two runs first part, for the message.
std::string firstDifference(const RunRecord& with, const RunRecord& without) {
    if (with.statuses != without.statuses) return "the statuses differ";
    if (with.values.size() != without.values.size()) return "the runs read different numbers of values";
    for (size_t k = 0; k < with.values.size(); ++k) {
        if (with.values[k] == without.values[k]) continue;
        char text[160];
        snprintf(text, sizeof(text), "value %zu of %zu reads %.17g instead of %.17g", k, with.values.size(),
                 with.values[k], without.values[k]);
        return text;
    }
    return "";
}

TEST_P(DirectionalDerivativeTraces, EveryLaterReadIsThatOfARunWithoutTheCall) {
    const RunRecord without = run({});
    ASSERT_FALSE(without.values.empty());
    const RunRecord again = run({});
    ASSERT_EQ(again, without) << "runs without the call must repeat for this test to mean anything: "
                              << firstDifference(again, without);
    for (Point point : kPoints) {
        const RunRecord with = run({point});
        EXPECT_EQ(with, without) << nameOf(point) << ": " << firstDifference(with, without);
    }
    const std::vector<Point> everywhere(std::begin(kPoints), std::end(kPoints));
    const RunRecord with = run(everywhere);
    EXPECT_EQ(with, without) << "at every point: " << firstDifference(with, without);
}

INSTANTIATE_TEST_SUITE_P(Libraries, DirectionalDerivativeTraces,
                         ::testing::Combine(::testing::ValuesIn(kLibraries),
                                            ::testing::Values(fmi2ModelExchange, fmi2CoSimulation)),
                         typedCaseName);
}  // namespace
