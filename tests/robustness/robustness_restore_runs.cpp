// FMU states taken all through runs like the demos, restored and run on. Each library runs as
// the demo runs it (its inputs, its events; shorter horizons where the events are kept), in both
// interfaces, reading the outputs, the states and the time at every point as hosts do. A state is
// taken in initialisation mode, at every communication point and, in model exchange, in event
// mode; each is restored
//   - through its image into a fresh instance that was set up and initialised,
//   - through its image into a fresh instance that was only instantiated (a host that restores
//     in place of initialising),
//   - into the instance that took it, with fmi2SetFMUstate, after the run.
// After the restore every value read equals the run's at that point bit for bit, and the next
// points, reached with the inputs the run applied there, stay within 1e-4 * (|value| + 1) of
// the run's own.
//
// FMU_RESTORE_RUN_STRIDE=n restores only every n-th step point (points in initialisation and
// event mode and those near the events a run is there for are always restored); the sanitizer
// build takes every 4th by default.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "robustness_support.h"

namespace {
using Image = std::vector<fmi2Byte>;

constexpr fmi2ValueReference kTime = 0xFFFFFFFFu;
// Points compared after each restore.
constexpr int kContinuation = 3;
// Continuation values may differ from the run's by this much relative to |value| + 1.
constexpr double kContinuationTolerance = 1e-4;
// Failures shown in full per test; the rest are counted.
constexpr size_t kShownFailures = 8;

constexpr fmi2ValueReference kFirstInput = reference(kCategoryInput, 0);
constexpr fmi2ValueReference kSecondInput = reference(kCategoryInput, 1);
// The bus models' second output, the electrical power (the first is the speed deviation w).
constexpr fmi2ValueReference kSecondOutput = kFirstOutput + 1;

// An input value: at the start time it is set before initialisation, later between steps
// (co-simulation) or in event mode (model exchange), as the demo host sets its --at changes.
struct InputSetting {
    double time;
    fmi2ValueReference reference;
    double value;
};

struct RestoreRunCase {
    const char* name;
    const char* library;
    fmi2Type type;
    double start, stop, step;
    bool summedPoints;  // co-simulation points t += step instead of start + k * step
    double tolerance;   // co-simulation tolerance of fmi2SetupExperiment
    std::vector<InputSetting> inputs;
    std::vector<fmi2ValueReference> outputs;
    std::vector<double> eventTimes;  // the events the run is there for: points near them are never strided away
};

// The runs of scripts/demo.sh: the governor over 20 s with the input step at 2 s and the limiter
// reached at 4.07 s; the machine on the infinite bus at Pmech 0.75 across the start of the load
// step (30 s) and its end (50 s, the relation "time <= 50"), with noise samples every 20 ms in the
// noise model, over a few seconds around each (starting there); the gas turbine with the fuel
// valve opening from 0.6 to 0.7 at 5 s, and at 0.1 s in model exchange.
// The model without noise runs its co-simulation from 0 to past 50.3 s in steps of 0.1 s with
// points at k * 0.1 and summed: the step from 49.900000000000006 ends at 50.000000000000007, just
// past the end of the load, where CVODE has found the root beyond the step's end and keeps it for
// the next step.
// clang-format off
const RestoreRunCase kRuns[] = {
    {"Governor_CS", "Norbek_Source_Cendrik", fmi2CoSimulation, 0.0, 20.0, 0.1, false, 1e-6,
     {{0.0, kSecondInput, 0.5}, {0.0, kFirstInput, 0.1}, {2.0, kFirstInput, -0.1}}, {kFirstOutput}, {2.0, 4.07}},
    {"Governor_ME", "Norbek_Source_Cendrik", fmi2ModelExchange, 0.0, 20.0, 0.01, false, 0.0,
     {{0.0, kSecondInput, 0.5}, {0.0, kFirstInput, 0.1}, {2.0, kFirstInput, -0.1}}, {kFirstOutput}, {2.0, 4.07}},
    {"Noise_CS_LoadStep", "Norbek_Source_Brisvale", fmi2CoSimulation, 28.0, 31.0, 0.02, false, 1e-6,
     {{28.0, kFirstInput, 0.75}}, {kFirstOutput, kSecondOutput}, {30.0}},
    {"Noise_CS_LoadEnd", "Norbek_Source_Brisvale", fmi2CoSimulation, 49.0, 51.0, 0.02, false, 1e-6,
     {{49.0, kFirstInput, 0.75}}, {kFirstOutput, kSecondOutput}, {50.0}},
    {"Noise_CS_LoadEnd_SummedPoints", "Norbek_Source_Brisvale", fmi2CoSimulation, 49.0, 51.0, 0.02, true, 1e-6,
     {{49.0, kFirstInput, 0.75}}, {kFirstOutput, kSecondOutput}, {50.0}},
    {"Noise_ME_LoadStep", "Norbek_Source_Brisvale", fmi2ModelExchange, 28.0, 31.0, 0.01, false, 0.0,
     {{28.0, kFirstInput, 0.75}}, {kFirstOutput, kSecondOutput}, {30.0}},
    {"Noise_ME_LoadEnd", "Norbek_Source_Brisvale", fmi2ModelExchange, 49.0, 51.0, 0.01, false, 0.0,
     {{49.0, kFirstInput, 0.75}}, {kFirstOutput, kSecondOutput}, {50.0}},
    {"NoNoise_CS_PointsAtKTimesStep", "Norbek_Source_Brisvale_0ZaZozuv_64", fmi2CoSimulation, 0.0, 50.5, 0.1, false,
     1e-6, {{0.0, kFirstInput, 0.75}}, {kFirstOutput, kSecondOutput}, {30.0, 50.0}},
    {"NoNoise_CS_PointsSummed", "Norbek_Source_Brisvale_0ZaZozuv_64", fmi2CoSimulation, 0.0, 50.5, 0.1, true, 1e-6,
     {{0.0, kFirstInput, 0.75}}, {kFirstOutput, kSecondOutput}, {30.0, 50.0}},
    {"NoNoise_ME_LoadStep", "Norbek_Source_Brisvale_0ZaZozuv_64", fmi2ModelExchange, 28.0, 31.0, 0.01, false, 0.0,
     {{28.0, kFirstInput, 0.75}}, {kFirstOutput, kSecondOutput}, {30.0}},
    {"NoNoise_ME_LoadEnd", "Norbek_Source_Brisvale_0ZaZozuv_64", fmi2ModelExchange, 49.0, 51.0, 0.01, false, 0.0,
     {{49.0, kFirstInput, 0.75}}, {kFirstOutput, kSecondOutput}, {50.0}},
    {"GasTurbine_CS", "Norbek_Source_Alderon", fmi2CoSimulation, 0.0, 8.0, 0.05, false, 1e-6,
     {{0.0, kFirstInput, 0.6}, {5.0, kFirstInput, 0.7}}, {kFirstOutput}, {5.0}},
    // The combustion chamber needs explicit steps of 1 ms: the valve opens at 0.1 s.
    {"GasTurbine_ME", "Norbek_Source_Alderon", fmi2ModelExchange, 0.0, 0.3, 0.001, false, 0.0,
     {{0.0, kFirstInput, 0.6}, {0.1, kFirstInput, 0.7}}, {kFirstOutput}, {0.1}},
};
// clang-format on

enum class Way { initialisedInstance, instantiatedInstance, sameInstance };

const char* wayName(Way way) {
    switch (way) {
        case Way::initialisedInstance:
            return "IntoInitialisedInstance";
        case Way::instantiatedInstance:
            return "IntoInstantiatedInstance";
        default:
            return "IntoSameInstance";
    }
}

// Messages show a test's run and way by name.
void PrintTo(const RestoreRunCase& run, std::ostream* out) { *out << run.name; }
void PrintTo(Way way, std::ostream* out) { *out << wayName(way); }

const LibraryInfo* libraryNamed(const char* name) {
    for (const LibraryInfo& library : kLibraries)
        if (std::string(library.name) == name) return &library;
    return nullptr;
}

std::string format(const char* pattern, double value) {
    char text[64];
    snprintf(text, sizeof(text), pattern, value);
    return text;
}

std::string hex(fmi2ValueReference vr) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", vr);
    return text;
}

std::string loggedComplaints(const RecordingHost& host) {
    std::string text;
    for (const std::string& line : complaints(host)) text += " [" + line + "]";
    return text;
}

// ---------------------------------------------------------------------------------------------
// The host: what it holds between points, and how it goes from one point to the next
// ---------------------------------------------------------------------------------------------

// Where the instance is at a point, as the host drives it.
enum class Phase { initialisationMode, eventMode, continuousTimeMode };

// What the host holds at a point; a copy lets a restored instance go on as the run went on.
struct HostState {
    Phase phase = Phase::initialisationMode;
    double t = 0.0;         // the host's time: its communication point, or the integrator's time
    long gridSteps = 0;     // grid points passed
    size_t nextInput = 0;   // the first input setting not applied yet
    bool eventDue = false;  // model exchange: the step ended on an event, event mode comes next
    bool nextEventDefined = false;
    double nextEvent = 0.0;  // model exchange: the next time event the model announced
    std::vector<double> x, z;
};

bool samePlace(const HostState& a, const HostState& b) {
    return a.phase == b.phase && a.t == b.t && a.gridSteps == b.gridSteps && a.eventDue == b.eventDue;
}

// The host's time and phase; and the instance's time when it is not the host's.
std::string describe(const HostState& host, fmi2Type type, double instanceTime = NAN) {
    const char* phase = host.phase == Phase::initialisationMode ? "initialisation mode"
                        : host.phase == Phase::eventMode        ? "event mode"
                        : type == fmi2CoSimulation              ? "communication point"
                                                                : "continuous-time mode";
    std::string text = format("t = %.17g", host.t);
    if (!isnan(instanceTime) && instanceTime != host.t) text += format(" (instance time %.17g)", instanceTime);
    return text + ", " + phase;
}

class RunDriver {
public:
    RunDriver(FmuLibrary& fmu, const LibraryInfo& library, const RestoreRunCase& run)
        : fmu_(fmu),
          library_(library),
          run_(run),
          nx_(static_cast<size_t>(library.states)),
          nz_(static_cast<size_t>(library.indicators)),
          epsilon_(1e-12 * std::max(1.0, fabs(run.stop))) {
        for (int k = 0; k < library.states; ++k) read_.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
        read_.insert(read_.end(), run.outputs.begin(), run.outputs.end());
        names_.push_back("time");
        for (fmi2ValueReference vr : read_) names_.push_back(hex(vr));
        for (std::vector<double>* v : {&k1_, &k2_, &k3_, &k4_, &stage_}) v->assign(nx_ + 1, 0.0);
    }

    const std::vector<std::string>& names() const { return names_; }

    // A fresh instance of the run's interface.
    fmi2Component instantiate(RecordingHost& host, const char* name) const {
        return fmu_.instantiate(name, run_.type, library_.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    }

    // Sets the instance up as the run does; with `initialise`, enters and leaves initialisation.
    bool setUp(fmi2Component c, bool initialise, std::string& failure) const {
        useFixedSeeds(fmu_, c, library_);
        const fmi2Boolean toleranceDefined = run_.type == fmi2CoSimulation ? fmi2True : fmi2False;
        if (!ok(fmu_.setupExperiment(c, toleranceDefined, run_.tolerance, run_.start, fmi2True, run_.stop),
                "fmi2SetupExperiment", failure)) {
            return false;
        }
        if (!initialise) return true;
        return ok(fmu_.enterInitializationMode(c), "fmi2EnterInitializationMode", failure) &&
               ok(fmu_.exitInitializationMode(c), "fmi2ExitInitializationMode", failure);
    }

    // The run's first point: the start values set, in initialisation mode.
    bool begin(fmi2Component c, HostState& host, std::string& failure) {
        host = HostState{};
        host.t = run_.start;
        if (!setUp(c, false, failure)) return false;
        while (host.nextInput < run_.inputs.size() && run_.inputs[host.nextInput].time <= run_.start + epsilon_) {
            if (!applyInput(c, host, failure)) return false;
        }
        return ok(fmu_.enterInitializationMode(c), "fmi2EnterInitializationMode", failure);
    }

    bool finished(const HostState& host) const {
        return host.phase == Phase::continuousTimeMode && !host.eventDue && host.gridSteps >= gridCount();
    }

    // From the point the host is at to the next one.
    bool advance(fmi2Component c, HostState& host, std::string& failure) {
        if (host.phase == Phase::initialisationMode) {
            if (!ok(fmu_.exitInitializationMode(c), "fmi2ExitInitializationMode", failure)) return false;
            host.phase = run_.type == fmi2CoSimulation ? Phase::continuousTimeMode : Phase::eventMode;
            return true;
        }
        if (run_.type == fmi2CoSimulation) return doStep(c, host, failure);
        if (host.phase == Phase::eventMode) return leaveEventMode(c, host, failure);
        if (host.eventDue) {
            if (!ok(fmu_.enterEventMode(c), "fmi2EnterEventMode", failure)) return false;
            while (inputDue(host, host.t)) {
                if (!applyInput(c, host, failure)) return false;
            }
            host.phase = Phase::eventMode;
            host.eventDue = false;
            return true;
        }
        return integratorStep(c, host, failure);
    }

    // What a host reads at a point: the outputs (and here the states), then the time.
    bool read(fmi2Component c, std::vector<double>& values, std::string& failure) const {
        values.assign(read_.size() + 1, NAN);
        return ok(fmu_.getReal(c, read_.data(), read_.size(), values.data() + 1), "fmi2GetReal", failure) &&
               ok(fmu_.getReal(c, &kTime, 1, values.data()), "fmi2GetReal of the time", failure);
    }

private:
    static bool ok(fmi2Status status, const char* call, std::string& failure) {
        if (status == fmi2OK) return true;
        failure = std::string(call) + " returned " + std::to_string(status);
        return false;
    }

    long gridCount() const { return lround((run_.stop - run_.start) / run_.step); }
    double gridTime(long k) const { return run_.start + static_cast<double>(k) * run_.step; }

    bool inputDue(const HostState& host, double t) const {
        return host.nextInput < run_.inputs.size() && run_.inputs[host.nextInput].time <= t + epsilon_;
    }

    bool applyInput(fmi2Component c, HostState& host, std::string& failure) const {
        const InputSetting& input = run_.inputs[host.nextInput++];
        return ok(fmu_.setReal(c, &input.reference, 1, &input.value), "fmi2SetReal of an input", failure);
    }

    // Co-simulation: the inputs due, then one communication step.
    bool doStep(fmi2Component c, HostState& host, std::string& failure) const {
        while (inputDue(host, host.t)) {
            if (!applyInput(c, host, failure)) return false;
        }
        if (!ok(fmu_.doStep(c, host.t, run_.step, fmi2False), "fmi2DoStep", failure)) return false;
        ++host.gridSteps;
        host.t = run_.summedPoints ? host.t + run_.step : gridTime(host.gridSteps);
        return true;
    }

    // Model exchange: the event iteration, continuous-time mode, the states and indicators.
    bool leaveEventMode(fmi2Component c, HostState& host, std::string& failure) const {
        fmi2EventInfo info{};
        info.newDiscreteStatesNeeded = fmi2True;
        for (int pass = 0; info.newDiscreteStatesNeeded == fmi2True; ++pass) {
            if (pass == 100) {
                failure = "the event iteration does not end";
                return false;
            }
            if (!ok(fmu_.newDiscreteStates(c, &info), "fmi2NewDiscreteStates", failure)) return false;
        }
        if (info.terminateSimulation == fmi2True) {
            failure = "the model ended the run";
            return false;
        }
        host.nextEventDefined = info.nextEventTimeDefined == fmi2True;
        host.nextEvent = info.nextEventTime;
        host.x.assign(nx_ + 1, 0.0);
        host.z.assign(nz_ + 1, 0.0);
        if (!ok(fmu_.enterContinuousTimeMode(c), "fmi2EnterContinuousTimeMode", failure) ||
            !ok(fmu_.getContinuousStates(c, host.x.data(), nx_), "fmi2GetContinuousStates", failure) ||
            !ok(fmu_.getEventIndicators(c, host.z.data(), nz_), "fmi2GetEventIndicators", failure)) {
            return false;
        }
        host.phase = Phase::continuousTimeMode;
        return true;
    }

    bool derivatives(fmi2Component c, double t, const std::vector<double>& x, std::vector<double>& dx,
                     std::string& failure) const {
        return ok(fmu_.setTime(c, t), "fmi2SetTime", failure) &&
               ok(fmu_.setContinuousStates(c, x.data(), nx_), "fmi2SetContinuousStates", failure) &&
               ok(fmu_.getDerivatives(c, dx.data(), nx_), "fmi2GetDerivatives", failure);
    }

    // Model exchange: one classical Runge-Kutta step to the next grid point, time event or input
    // change; an event is due after it when an indicator changed sign, the model asks for one,
    // or a time event or an input change is reached.
    bool integratorStep(fmi2Component c, HostState& host, std::string& failure) {
        const double grid = gridTime(host.gridSteps + 1);
        double target = grid;
        if (host.nextEventDefined) target = std::min(target, host.nextEvent);
        if (host.nextInput < run_.inputs.size()) target = std::min(target, run_.inputs[host.nextInput].time);
        if (fabs(grid - target) <= epsilon_) ++host.gridSteps;
        const double h = target - host.t;
        const std::vector<double>& x = host.x;
        auto stage = [&](const std::vector<double>& k, double factor) {
            for (size_t i = 0; i < nx_; ++i) stage_[i] = x[i] + factor * h * k[i];
        };
        if (!derivatives(c, host.t, x, k1_, failure)) return false;
        stage(k1_, 0.5);
        if (!derivatives(c, host.t + 0.5 * h, stage_, k2_, failure)) return false;
        stage(k2_, 0.5);
        if (!derivatives(c, host.t + 0.5 * h, stage_, k3_, failure)) return false;
        stage(k3_, 1.0);
        if (!derivatives(c, target, stage_, k4_, failure)) return false;
        for (size_t i = 0; i < nx_; ++i) host.x[i] += h / 6.0 * (k1_[i] + 2.0 * k2_[i] + 2.0 * k3_[i] + k4_[i]);
        host.t = target;
        std::vector<double> z(nz_ + 1, 0.0);
        fmi2Boolean enterEventMode = fmi2False;
        fmi2Boolean terminateSimulation = fmi2False;
        if (!ok(fmu_.setTime(c, host.t), "fmi2SetTime", failure) ||
            !ok(fmu_.setContinuousStates(c, host.x.data(), nx_), "fmi2SetContinuousStates", failure) ||
            !ok(fmu_.getEventIndicators(c, z.data(), nz_), "fmi2GetEventIndicators", failure) ||
            !ok(fmu_.completedIntegratorStep(c, fmi2False, &enterEventMode, &terminateSimulation),
                "fmi2CompletedIntegratorStep", failure)) {
            return false;
        }
        if (terminateSimulation == fmi2True) {
            failure = "the model ended the run";
            return false;
        }
        bool crossed = false;
        for (size_t k = 0; k < nz_; ++k) crossed = crossed || (host.z[k] > 0.0) != (z[k] > 0.0);
        host.z = z;
        host.eventDue = crossed || enterEventMode == fmi2True ||
                        (host.nextEventDefined && host.nextEvent <= host.t + epsilon_) || inputDue(host, host.t);
        if (host.nextEventDefined && host.nextEvent <= host.t + epsilon_) host.nextEventDefined = false;
        return true;
    }

    FmuLibrary& fmu_;
    const LibraryInfo& library_;
    const RestoreRunCase& run_;
    const size_t nx_, nz_;
    const double epsilon_;
    std::vector<fmi2ValueReference> read_;
    std::vector<std::string> names_;
    std::vector<double> k1_, k2_, k3_, k4_, stage_;
};

// ---------------------------------------------------------------------------------------------
// The run, its points and the restores
// ---------------------------------------------------------------------------------------------

struct RunPoint {
    HostState host;
    std::vector<double> values;
    bool restored = false;  // a state was taken here
    fmi2FMUstate state = nullptr;
    Image image;
};

long pointStride() {
    const char* text = getenv("FMU_RESTORE_RUN_STRIDE");
    if (text != nullptr && *text != '\0') return std::max(1L, atol(text));
#ifdef ROBUSTNESS_SANITIZED
    return 4;
#else
    return 1;
#endif
}

// Values that differ: bit for bit, or beyond the continuation's tolerance.
std::string differences(const std::vector<std::string>& names, const std::vector<double>& got,
                        const std::vector<double>& run, bool exact) {
    std::string text;
    for (size_t k = 0; k < run.size(); ++k) {
        const double a = got[k];
        const double b = run[k];
        const bool same =
            exact ? (a == b || (isnan(a) && isnan(b))) : fabs(a - b) <= kContinuationTolerance * (fabs(b) + 1.0);
        if (same) continue;
        const char* shown = exact ? "%.17g" : "%.10g";
        text += "; " + names[k] + " = " + format(shown, a) + " (run: " + format(shown, b) + ")";
    }
    return text;
}

class RestoreRuns : public ::testing::TestWithParam<std::tuple<RestoreRunCase, Way>> {
protected:
    const RestoreRunCase& run() const { return std::get<0>(GetParam()); }
    Way way() const { return std::get<1>(GetParam()); }

    bool sampled(const RunPoint& point, size_t index, long stride) const {
        if (stride <= 1 || point.host.phase != Phase::continuousTimeMode || index % static_cast<size_t>(stride) == 0)
            return true;
        for (double t : run().eventTimes)
            if (fabs(point.host.t - t) <= (kContinuation + 1) * run().step) return true;
        return false;
    }

    // The run, with a state (and for the fresh instances its image) at every sampled point.
    void recordRun(RunDriver& driver, fmi2Component c, RecordingHost& host, std::vector<RunPoint>& points) {
        const long stride = pointStride();
        HostState state;
        std::string failure;
        ASSERT_TRUE(driver.begin(c, state, failure)) << failure << loggedComplaints(host);
        for (;;) {
            RunPoint point;
            point.host = state;
            ASSERT_TRUE(driver.read(c, point.values, failure))
                << describe(state, run().type) << ": " << failure << loggedComplaints(host);
            point.restored = sampled(point, points.size(), stride);
            if (point.restored) {
                ASSERT_EQ(fmu_.getFMUstate(c, &point.state), fmi2OK)
                    << describe(state, run().type) << loggedComplaints(host);
                if (way() != Way::sameInstance) {
                    size_t size = 0;
                    ASSERT_EQ(fmu_.serializedFMUstateSize(c, point.state, &size), fmi2OK) << loggedComplaints(host);
                    point.image.resize(size);
                    ASSERT_EQ(fmu_.serializeFMUstate(c, point.state, point.image.data(), size), fmi2OK)
                        << loggedComplaints(host);
                    ASSERT_EQ(fmu_.freeFMUstate(c, &point.state), fmi2OK) << loggedComplaints(host);
                }
            }
            points.push_back(std::move(point));
            if (driver.finished(state)) break;
            ASSERT_TRUE(driver.advance(c, state, failure))
                << "from " << describe(state, run().type) << ": " << failure << loggedComplaints(host);
        }
        ASSERT_EQ(complaints(host), std::vector<std::string>{});
    }

    // Puts the point's state into the instance the way under test uses; returns the instance, or
    // nullptr with `failure` set. A fresh instance is the caller's to free.
    fmi2Component restore(RunDriver& driver, fmi2Component runInstance, RecordingHost& host, RunPoint& point,
                          std::string& failure) {
        if (way() == Way::sameInstance) {
            const fmi2Status status = fmu_.setFMUstate(runInstance, point.state);
            if (status != fmi2OK) failure = "fmi2SetFMUstate returned " + std::to_string(status);
            return status == fmi2OK ? runInstance : nullptr;
        }
        fmi2Component c = driver.instantiate(host, "restored");
        if (c == nullptr) {
            failure = "fmi2Instantiate failed";
            return nullptr;
        }
        if (way() == Way::initialisedInstance && !driver.setUp(c, true, failure)) {
            failure = "setting up the fresh instance: " + failure;
            fmu_.freeInstance(c);
            return nullptr;
        }
        fmi2FMUstate state = nullptr;
        fmi2Status status = fmu_.deSerializeFMUstate(c, point.image.data(), point.image.size(), &state);
        if (status != fmi2OK) {
            failure = "fmi2DeSerializeFMUstate returned " + std::to_string(status);
        } else if ((status = fmu_.setFMUstate(c, state)) != fmi2OK) {
            failure = "fmi2SetFMUstate returned " + std::to_string(status);
        } else if ((status = fmu_.freeFMUstate(c, &state)) != fmi2OK) {
            failure = "fmi2FreeFMUstate returned " + std::to_string(status);
        }
        if (status == fmi2OK) return c;
        fmu_.freeInstance(c);
        return nullptr;
    }

    // Restores point k, compares what is read there and at the next points; "" when all hold.
    std::string restoreAndGoOn(RunDriver& driver, fmi2Component runInstance, RecordingHost& runHost,
                               std::vector<RunPoint>& points, size_t k) {
        RecordingHost freshHost;
        RecordingHost& host = way() == Way::sameInstance ? runHost : freshHost;
        host.clear();
        std::string failure;
        fmi2Component c = restore(driver, runInstance, host, points[k], failure);
        if (c == nullptr) return failure + loggedComplaints(host);
        HostState state = points[k].host;
        std::vector<double> values;
        std::string result;
        if (!driver.read(c, values, failure)) {
            result = "after the restore: " + failure;
        } else {
            std::string differ = differences(driver.names(), values, points[k].values, true);
            if (!differ.empty()) result = "values read after the restore differ" + differ;
        }
        for (size_t next = k + 1; result.empty() && next < points.size() && next <= k + kContinuation; ++next) {
            const std::string after = std::to_string(next - k) + " point(s) after the restore";
            if (!driver.advance(c, state, failure)) {
                result = after + ": " + failure;
            } else if (!samePlace(state, points[next].host)) {
                result = after + ": the host is at " + describe(state, run().type) + ", the run was at " +
                         describe(points[next].host, run().type, points[next].values[0]);
            } else if (!driver.read(c, values, failure)) {
                result = after + ": " + failure;
            } else {
                std::string differ = differences(driver.names(), values, points[next].values, false);
                if (!differ.empty()) result = after + " (" + describe(state, run().type) + ") values differ" + differ;
            }
        }
        if (!result.empty()) result += loggedComplaints(host);
        if (c != runInstance) fmu_.freeInstance(c);
        return result;
    }

    FmuLibrary fmu_;
};

TEST_P(RestoreRuns, EveryPointRestoresAndGoesOn) {
    const LibraryInfo* library = libraryNamed(run().library);
    if (library == nullptr) GTEST_SKIP() << run().library << " is not built";
    ASSERT_TRUE(fmu_.load(library->path)) << fmu_.error;
    RunDriver driver(fmu_, *library, run());
    RecordingHost host;
    fmi2Component c = driver.instantiate(host, "run");
    ASSERT_NE(c, nullptr);
    std::vector<RunPoint> points;
    recordRun(driver, c, host, points);
    if (HasFatalFailure()) {
        fmu_.freeInstance(c);
        return;
    }
    std::vector<std::string> failures;
    for (size_t k = 0; k < points.size(); ++k) {
        if (!points[k].restored) continue;
        const std::string failure = restoreAndGoOn(driver, c, host, points, k);
        if (!failure.empty())
            failures.push_back("state at " + describe(points[k].host, run().type, points[k].values[0]) + ": " +
                               failure);
    }
    for (RunPoint& point : points)
        if (point.state != nullptr) fmu_.freeFMUstate(c, &point.state);
    fmu_.freeInstance(c);
    std::string shown;
    for (size_t k = 0; k < failures.size() && k < kShownFailures; ++k) shown += "\n  " + failures[k];
    if (failures.size() > kShownFailures)
        shown += "\n  ... and " + std::to_string(failures.size() - kShownFailures) + " more states";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of the run's states fail:" << shown;
}

std::string restoreRunName(const ::testing::TestParamInfo<std::tuple<RestoreRunCase, Way>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + wayName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Demos, RestoreRuns,
                         ::testing::Combine(::testing::ValuesIn(kRuns),
                                            ::testing::Values(Way::initialisedInstance, Way::instantiatedInstance,
                                                              Way::sameInstance)),
                         restoreRunName);
// Call orders around the root the run without noise holds at the end of the load: the step from
// 49.900000000000006 ends at 50.000000000000007, and CVODE found the end of the load just past it.
// A state taken there is restored, and the host then takes a state again before stepping (the
// held root goes into that state too), sets an input and reads before stepping (the step then
// begins with an event update at the restored time, which ends the load there), or resets and
// runs again.
class LoadEndState : public ::testing::Test {
protected:
    static constexpr int kStepsToLoadEnd = 500;

    void SetUp() override {
        library_ = libraryNamed("Norbek_Source_Brisvale_0ZaZozuv_64");
        ASSERT_NE(library_, nullptr);
        ASSERT_TRUE(fmu_.load(library_->path)) << fmu_.error;
    }
    void TearDown() override {
        for (fmi2Component c : instances_) fmu_.freeInstance(c);
    }

    fmi2Component instance() {
        fmi2Component c =
            fmu_.instantiate("load end", fmi2CoSimulation, library_->guid, nullptr, host_.callbacks(), fmi2False, fmi2False);
        EXPECT_NE(c, nullptr);
        instances_.push_back(c);
        return c;
    }
    // An initialised instance stepped to the end of the load, reading the outputs and the time
    // after every step.
    fmi2Component runToLoadEnd() {
        fmi2Component c = instance();
        startAndStepToLoadEnd(c);
        return c;
    }
    void startAndStepToLoadEnd(fmi2Component c) {
        const double pmech = 0.75;
        EXPECT_EQ(fmu_.setReal(c, &kFirstInput, 1, &pmech), fmi2OK);
        EXPECT_EQ(fmu_.setupExperiment(c, fmi2True, 1e-6, 0.0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmu_.exitInitializationMode(c), fmi2OK);
        for (int k = 0; k < kStepsToLoadEnd; ++k) {
            EXPECT_EQ(fmu_.doStep(c, 0.1 * k, 0.1, fmi2True), fmi2OK);
            read(c);
        }
    }
    // The two outputs and the time.
    std::vector<double> read(fmi2Component c) {
        const fmi2ValueReference vrs[] = {kFirstOutput, kSecondOutput, kTime};
        std::vector<double> values(3);
        EXPECT_EQ(fmu_.getReal(c, vrs, 3, values.data()), fmi2OK);
        return values;
    }
    std::vector<double> stepOn(fmi2Component c) {
        EXPECT_EQ(fmu_.doStep(c, 0.1 * kStepsToLoadEnd, 0.1, fmi2True), fmi2OK);
        return read(c);
    }
    Image imageOf(fmi2Component c) {
        fmi2FMUstate state = nullptr;
        EXPECT_EQ(fmu_.getFMUstate(c, &state), fmi2OK);
        size_t size = 0;
        EXPECT_EQ(fmu_.serializedFMUstateSize(c, state, &size), fmi2OK);
        Image image(size);
        EXPECT_EQ(fmu_.serializeFMUstate(c, state, image.data(), size), fmi2OK);
        EXPECT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
        return image;
    }
    void restore(fmi2Component c, const Image& image) {
        fmi2FMUstate state = nullptr;
        ASSERT_EQ(fmu_.deSerializeFMUstate(c, image.data(), image.size(), &state), fmi2OK);
        ASSERT_EQ(fmu_.setFMUstate(c, state), fmi2OK);
        EXPECT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
    }
    // After the end of the load the machine leaves the old operating point: w rises to 2.5e-4
    // and Pelec falls to 0.7377 within 0.1 s (a restore that loses the root stays at -1.6e-7
    // and 0.74995).
    static void expectLoadEnded(const std::vector<double>& run, const std::vector<double>& got) {
        ASSERT_EQ(got.size(), run.size());
        for (size_t k = 0; k < run.size(); ++k)
            EXPECT_NEAR(got[k], run[k], kContinuationTolerance * (fabs(run[k]) + 1.0)) << "value " << k;
        EXPECT_GT(got[0], 2e-4);
    }

    FmuLibrary fmu_;
    RecordingHost host_;
    const LibraryInfo* library_ = nullptr;
    std::vector<fmi2Component> instances_;
};

TEST_F(LoadEndState, AStateTakenRightAfterARestoreStillHoldsTheRoot) {
    fmi2Component run = runToLoadEnd();
    const Image atLoadEnd = imageOf(run);
    const std::vector<double> continued = stepOn(run);
    // Restored in place, then taken again before any step, and that image into a fresh instance.
    restore(run, atLoadEnd);
    const Image again = imageOf(run);
    fmi2Component fresh = instance();
    restore(fresh, again);
    expectLoadEnded(continued, stepOn(fresh));
    expectLoadEnded(continued, stepOn(run));
}

TEST_F(LoadEndState, AnInputSetAndReadBeforeTheNextStepKeepsTheEndOfTheLoad) {
    fmi2Component run = runToLoadEnd();
    const Image atLoadEnd = imageOf(run);
    const std::vector<double> continued = stepOn(run);
    fmi2Component fresh = instance();
    restore(fresh, atLoadEnd);
    const double pmech = 0.7500001;
    ASSERT_EQ(fmu_.setReal(fresh, &kFirstInput, 1, &pmech), fmi2OK);
    read(fresh);
    expectLoadEnded(continued, stepOn(fresh));
}

TEST_F(LoadEndState, ResetAfterTheRestoreRunsTheSameRunAgain) {
    fmi2Component run = runToLoadEnd();
    const Image atLoadEnd = imageOf(run);
    const std::vector<double> first = stepOn(run);
    restore(run, atLoadEnd);
    ASSERT_EQ(fmu_.reset(run), fmi2OK);
    startAndStepToLoadEnd(run);
    EXPECT_EQ(stepOn(run), first);
}
}  // namespace
