// An FMU state taken after any call a host makes, in any state of a run, restores: through its
// image into a fresh instance of the library, and into the instance that took it after that
// instance has moved on. The restored instance then reads what the original read (the time, the
// states, the first output and the derivatives, bit for bit) and goes on as the original goes on:
// after the next call the host makes both read the same again, bit for bit in model exchange;
// co-simulation restarts its integrator from a restored state, so there the values after the next
// step agree within a small tolerance when they are not the same bits.
//
// One scripted host run per FMU type walks through every state of an instance and makes, in
// each, every call a host may make there (a table of calls); a state is taken and checked after
// each call. The checks leave the run where it was: the instance that made the state is put back
// into it before the run goes on (in co-simulation its integrator restarts there, as after any
// restore). Every library that allows a second instance beside the first takes part; the noise
// library runs with its fixed seeds.
#include <string.h>

#include <cmath>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "run_recorder.h"

namespace {
using Image = std::vector<fmi2Byte>;

// Where the host stands in its run; one bit each, so that a call names every place it is made in.
enum Phase : unsigned {
    kInstantiated = 1u << 0,    // after fmi2Instantiate or fmi2Reset
    kSetUp = 1u << 1,           // experiment set up, not yet initialising
    kInitialisation = 1u << 2,  // initialisation mode
    kEventMode = 1u << 3,       // model exchange
    kContinuousTime = 1u << 4,  // model exchange
    kStepping = 1u << 5,        // co-simulation, between steps
    kTerminated = 1u << 6,
};
constexpr unsigned kBeforeInitialisation = kInstantiated | kSetUp;
constexpr unsigned kReadable = kInitialisation | kEventMode | kContinuousTime | kStepping | kTerminated;

const char* phaseName(unsigned phase) {
    static const char* const kNames[] = {"instantiated", "experiment set up",    "initialisation mode",
                                         "event mode",   "continuous-time mode", "between steps",
                                         "terminated"};
    for (unsigned bit = 0; bit < std::size(kNames); ++bit)
        if (phase == 1u << bit) return kNames[bit];
    return "?";
}

enum Interfaces : unsigned { kModelExchange = 1, kCoSimulation = 2, kBothInterfaces = 3 };

constexpr fmi2ValueReference kTime = 0xFFFFFFFFu;
constexpr fmi2ValueReference kNoCategory = 0x0F000000u;
constexpr fmi2ValueReference kOutputPastTheLast = 0xF4000099u;
constexpr fmi2ValueReference kFirstAuxiliary = (3u << 28) | reference(kCategoryAuxiliary, 0);
constexpr fmi2ValueReference kFirstParameter = reference(kCategoryParameter, 0);
constexpr fmi2ValueReference kFirstInput = reference(kCategoryInput, 0);
constexpr fmi2ValueReference kFirstState = reference(kCategoryState, 0);
constexpr double kStep = 0.01;
// What a read leaves in a value it does not write.
constexpr double kUnread = -7.25e33;
constexpr int kAnyStatus = -1;
constexpr int kIterationLimit = 20;
// Co-simulation restarts its integrator from a restored state, while the original goes on with
// the integrator's history: the two agree to about the integration tolerance, and derivatives of
// fast states amplify the difference. A tight tolerance keeps it well inside the comparison's.
constexpr double kTolerance = 1e-8;

// What the host knows of its run, besides the instance: a host restoring a state goes on from
// what it knew when it took it.
struct HostView {
    unsigned phase = kInstantiated;
    double time = 0.0;  // model exchange: the time last set
    int steps = 0;      // co-simulation: steps done; the communication point is steps * kStep
    bool iterationConverged = false;
    std::vector<double> x, dx;
    int inputChanges = 0;
    int parameterChanges = 0;
};

// What a run knows of its library before it starts.
struct LibraryFacts {
    const LibraryInfo* library = nullptr;
    size_t auxiliaries = 0;
    double firstParameter = 0.0;  // its start value
    const InputChange* inputs = nullptr;
};

// The calls a host makes on one instance, with its view of the run.
struct Host {
    FmuLibrary* fmu;
    const LibraryFacts* facts;
    fmi2Component c;
    HostView view;

    size_t nx() const { return static_cast<size_t>(facts->library->states); }
    size_t nz() const { return static_cast<size_t>(facts->library->indicators); }

    fmi2Status getReals(const std::vector<fmi2ValueReference>& vrs, std::vector<double>* out = nullptr) {
        std::vector<double> values(vrs.size(), kUnread);
        const fmi2Status status = fmu->getReal(c, vrs.data(), vrs.size(), values.data());
        if (out != nullptr) *out = values;
        return status;
    }
    // One reference per state: the states, or their derivatives, read at the given demand.
    std::vector<fmi2ValueReference> perState(unsigned kind, unsigned demand) const {
        std::vector<fmi2ValueReference> vrs;
        for (size_t k = 0; k < nx(); ++k) vrs.push_back((demand << 28) | reference(kind, static_cast<unsigned>(k)));
        return vrs;
    }
    fmi2Status getInteger(fmi2ValueReference vr) {
        fmi2Integer value = 0;
        return fmu->getInteger(c, &vr, 1, &value);
    }
    fmi2Status getBoolean(fmi2ValueReference vr) {
        fmi2Boolean value = fmi2False;
        return fmu->getBoolean(c, &vr, 1, &value);
    }
    // Each change moves the inputs a little further from the model's input change.
    fmi2Status setInputs() {
        const InputChange* change = facts->inputs;
        if (change == nullptr) return fmi2OK;
        ++view.inputChanges;
        std::vector<double> values = change->values;
        for (double& value : values) value += 0.001 * view.inputChanges;
        return fmu->setReal(c, change->references.data(), change->references.size(), values.data());
    }
    fmi2Status setParameter() {
        ++view.parameterChanges;
        const double value = facts->firstParameter * (1.0 + 1e-4 * view.parameterChanges);
        return fmu->setReal(c, &kFirstParameter, 1, &value);
    }
    fmi2Status fixedSeeds() {
        useFixedSeeds(*fmu, c, *facts->library);
        return fmi2OK;
    }
    fmi2Status setupExperiment() {
        view.time = 0.0;
        view.steps = 0;
        return fmu->setupExperiment(c, fmi2True, kTolerance, 0.0, fmi2False, 0.0);
    }
    fmi2Status enterInitialization() { return fmu->enterInitializationMode(c); }
    fmi2Status exitInitialization() {
        view.iterationConverged = false;
        return fmu->exitInitializationMode(c);
    }
    fmi2Status newDiscreteStates(fmi2EventInfo* out = nullptr) {
        fmi2EventInfo info{};
        const fmi2Status status = fmu->newDiscreteStates(c, &info);
        view.iterationConverged = status == fmi2OK && info.newDiscreteStatesNeeded == fmi2False;
        if (out != nullptr) *out = info;
        return status;
    }
    fmi2Status enterContinuousTime() { return fmu->enterContinuousTimeMode(c); }
    fmi2Status enterEventMode() {
        view.iterationConverged = false;
        return fmu->enterEventMode(c);
    }
    fmi2Status getContinuousStates() {
        view.x.assign(nx() + 1, 0.0);
        return fmu->getContinuousStates(c, view.x.data(), nx());
    }
    fmi2Status getDerivatives() {
        view.dx.assign(nx() + 1, 0.0);
        return fmu->getDerivatives(c, view.dx.data(), nx());
    }
    fmi2Status getNominals() {
        std::vector<double> nominals(nx() + 1, 0.0);
        return fmu->getNominalsOfContinuousStates(c, nominals.data(), nx());
    }
    fmi2Status getEventIndicators(std::vector<double>* out = nullptr) {
        std::vector<double> z(nz() + 1, kUnread);
        const fmi2Status status = fmu->getEventIndicators(c, z.data(), nz());
        if (out != nullptr) *out = z;
        return status;
    }
    fmi2Status setTime() {
        view.time += kStep;
        return fmu->setTime(c, view.time);
    }
    // One explicit Euler step from the states and derivatives the host read last.
    fmi2Status setContinuousStates() {
        std::vector<double> x = view.x;
        x.resize(nx() + 1, 0.0);
        for (size_t k = 0; k < nx() && k < view.dx.size(); ++k) x[k] += kStep * view.dx[k];
        return fmu->setContinuousStates(c, x.data(), nx());
    }
    fmi2Status completedIntegratorStep(fmi2Boolean* enterEventMode = nullptr, fmi2Boolean* terminate = nullptr) {
        fmi2Boolean enter = fmi2False;
        fmi2Boolean stop = fmi2False;
        const fmi2Status status = fmu->completedIntegratorStep(c, fmi2True, &enter, &stop);
        if (enterEventMode != nullptr) *enterEventMode = enter;
        if (terminate != nullptr) *terminate = stop;
        return status;
    }
    fmi2Status directionalDerivative(double* out = nullptr) {
        const fmi2ValueReference unknown = kFirstOutput;
        const fmi2ValueReference known = kFirstState;
        const double seed = 1.0;
        double value = kUnread;
        const fmi2Status status = fmu->getDirectionalDerivative(c, &unknown, 1, &known, 1, &seed, &value);
        if (out != nullptr) *out = value;
        return status;
    }
    fmi2Status inputDerivatives() {
        const fmi2Integer order = 1;
        // The input moves by 0.0025 over a step: never onto the value of the next input change
        // (those go in steps of 0.001), so that every change is one.
        const double value = 0.25;
        return fmu->setRealInputDerivatives(c, &kFirstInput, 1, &order, &value);
    }
    fmi2Status outputDerivative(double* out = nullptr) {
        const fmi2ValueReference vr = reference(kCategoryOutput, 0);
        const fmi2Integer order = 1;
        double value = kUnread;
        const fmi2Status status = fmu->getRealOutputDerivatives(c, &vr, 1, &order, &value);
        if (out != nullptr) *out = value;
        return status;
    }
    double communicationPoint() const { return view.steps * kStep; }
    fmi2Status doStep() {
        const fmi2Status status = fmu->doStep(c, communicationPoint(), kStep, fmi2True);
        if (status == fmi2OK) ++view.steps;
        return status;
    }
    fmi2Status stepOfSizeZero() { return fmu->doStep(c, communicationPoint(), 0.0, fmi2True); }
    fmi2Status stepFromAWrongPoint() { return fmu->doStep(c, communicationPoint() + 0.5, kStep, fmi2True); }
    fmi2Status terminate() { return fmu->terminate(c); }
    fmi2Status reset() {
        view = HostView{};
        return fmu->reset(c);
    }
};

// A call of the table: where a host makes it, what it answers, and whether the bare run makes
// it (the calls that move the run on; a stage may make only those).
struct HostCall {
    const char* name;
    unsigned phases;
    unsigned interfaces;
    int expected;         // an fmi2Status, or kAnyStatus
    unsigned drives;      // the phases in which the bare run makes it
    bool untilConverged;  // repeated while the event iteration asks for more
    bool (*applies)(const LibraryFacts&);
    fmi2Status (*act)(Host&);
};

bool hasAuxiliaries(const LibraryFacts& facts) { return facts.auxiliaries > 0; }
bool isNoise(const LibraryFacts& facts) { return isNoiseLibrary(*facts.library); }

// clang-format off
const HostCall kCalls[] = {
    {"fmi2SetReal of the noise library's fixed seeds", kInstantiated, kBothInterfaces, kAnyStatus, kInstantiated, false,
     isNoise, [](Host& h) { return h.fixedSeeds(); }},
    {"fmi2GetReal of the states", kReadable, kBothInterfaces, fmi2OK, 0, false, nullptr,
     [](Host& h) { return h.getReals(h.perState(kCategoryState, 0)); }},
    {"fmi2GetReal of the first output (demand 1)", kReadable, kBothInterfaces, fmi2OK, 0, false, nullptr,
     [](Host& h) { return h.getReals({kFirstOutput}); }},
    {"fmi2GetReal of the derivatives (demand 2)", kReadable, kBothInterfaces, fmi2OK, 0, false, nullptr,
     [](Host& h) { return h.getReals(h.perState(kCategoryDerivative, 2)); }},
    {"fmi2GetReal of the first auxiliary (demand 3)", kReadable, kBothInterfaces, kAnyStatus, 0, false,
     hasAuxiliaries, [](Host& h) { return h.getReals({kFirstAuxiliary}); }},
    {"fmi2GetReal of the first parameter", kReadable, kBothInterfaces, fmi2OK, 0, false, nullptr,
     [](Host& h) { return h.getReals({kFirstParameter}); }},
    {"fmi2GetReal of the first input", kReadable, kBothInterfaces, fmi2OK, 0, false, nullptr,
     [](Host& h) { return h.getReals({kFirstInput}); }},
    {"fmi2GetInteger of the first parameter", kReadable, kBothInterfaces, fmi2OK, 0, false, nullptr,
     [](Host& h) { return h.getInteger(kFirstParameter); }},
    {"fmi2GetBoolean of the first input", kReadable, kBothInterfaces, fmi2OK, 0, false, nullptr,
     [](Host& h) { return h.getBoolean(kFirstInput); }},
    {"fmi2GetReal of a reference of no category (0x0F000000), refused", kReadable, kBothInterfaces, fmi2Warning, 0,
     false, nullptr, [](Host& h) { return h.getReals({kNoCategory}); }},
    {"fmi2GetReal of an output past the last at demand 15 (0xF4000099), refused", kReadable, kBothInterfaces,
     fmi2Warning, 0, false, nullptr, [](Host& h) { return h.getReals({kOutputPastTheLast}); }},
    {"fmi2SetReal of the inputs", kBeforeInitialisation | kInitialisation | kEventMode | kContinuousTime | kStepping,
     kBothInterfaces, fmi2OK, 0, false, nullptr, [](Host& h) { return h.setInputs(); }},
    {"fmi2GetReal of the time (0xFFFFFFFF, demand 15)", kReadable, kBothInterfaces, fmi2OK, 0, false, nullptr,
     [](Host& h) { return h.getReals({kTime}); }},
    {"fmi2SetReal of the first parameter", kBeforeInitialisation | kInitialisation | kEventMode | kStepping,
     kBothInterfaces, fmi2OK, 0, false, nullptr, [](Host& h) { return h.setParameter(); }},
    {"fmi2GetNominalsOfContinuousStates", kBeforeInitialisation | kEventMode | kContinuousTime | kTerminated,
     kModelExchange, fmi2OK, 0, false, nullptr, [](Host& h) { return h.getNominals(); }},
    {"fmi2GetDirectionalDerivative of the first output by the first state", kReadable, kBothInterfaces, fmi2OK, 0,
     false, nullptr, [](Host& h) { return h.directionalDerivative(); }},
    {"fmi2GetEventIndicators", kEventMode | kContinuousTime | kTerminated, kModelExchange, fmi2OK, 0, false, nullptr,
     [](Host& h) { return h.getEventIndicators(); }},
    {"fmi2NewDiscreteStates", kEventMode, kModelExchange, fmi2OK, kEventMode, true, nullptr,
     [](Host& h) { return h.newDiscreteStates(); }},
    {"fmi2GetContinuousStates", kEventMode | kContinuousTime | kTerminated, kModelExchange, fmi2OK, kContinuousTime,
     false, nullptr, [](Host& h) { return h.getContinuousStates(); }},
    {"fmi2GetDerivatives", kEventMode | kContinuousTime | kTerminated, kModelExchange, fmi2OK, kContinuousTime, false,
     nullptr, [](Host& h) { return h.getDerivatives(); }},
    {"fmi2SetTime", kContinuousTime, kModelExchange, fmi2OK, kContinuousTime, false, nullptr,
     [](Host& h) { return h.setTime(); }},
    {"fmi2SetContinuousStates", kContinuousTime, kModelExchange, fmi2OK, kContinuousTime, false, nullptr,
     [](Host& h) { return h.setContinuousStates(); }},
    {"fmi2CompletedIntegratorStep", kContinuousTime, kModelExchange, fmi2OK, kContinuousTime, false, nullptr,
     [](Host& h) { return h.completedIntegratorStep(); }},
    {"fmi2SetRealInputDerivatives of the first input", kInitialisation | kStepping, kCoSimulation, fmi2OK, 0, false,
     nullptr, [](Host& h) { return h.inputDerivatives(); }},
    {"fmi2GetRealOutputDerivatives of the first output", kStepping, kCoSimulation, kAnyStatus, 0, false, nullptr,
     [](Host& h) { return h.outputDerivative(); }},
    {"fmi2DoStep from a wrong communication point, refused", kStepping, kCoSimulation, fmi2Warning, 0, false, nullptr,
     [](Host& h) { return h.stepFromAWrongPoint(); }},
    {"fmi2DoStep of size 0 (event update)", kStepping, kCoSimulation, fmi2OK, 0, false, nullptr,
     [](Host& h) { return h.stepOfSizeZero(); }},
    {"fmi2DoStep", kStepping, kCoSimulation, fmi2OK, kStepping, false, nullptr, [](Host& h) { return h.doStep(); }},
};

// The calls that move the instance to another state.
const HostCall kSetupExperiment{"fmi2SetupExperiment", 0, kBothInterfaces, fmi2OK, 0, false, nullptr,
                                [](Host& h) { return h.setupExperiment(); }};
const HostCall kEnterInitialisation{"fmi2EnterInitializationMode", 0, kBothInterfaces, fmi2OK, 0, false, nullptr,
                                    [](Host& h) { return h.enterInitialization(); }};
const HostCall kExitInitialisation{"fmi2ExitInitializationMode", 0, kBothInterfaces, fmi2OK, 0, false, nullptr,
                                   [](Host& h) { return h.exitInitialization(); }};
const HostCall kEnterContinuousTime{"fmi2EnterContinuousTimeMode", 0, kModelExchange, fmi2OK, 0, false, nullptr,
                                    [](Host& h) { return h.enterContinuousTime(); }};
const HostCall kEnterEventMode{"fmi2EnterEventMode", 0, kModelExchange, fmi2OK, 0, false, nullptr,
                               [](Host& h) { return h.enterEventMode(); }};
const HostCall kTerminate{"fmi2Terminate", 0, kBothInterfaces, fmi2OK, 0, false, nullptr,
                          [](Host& h) { return h.terminate(); }};
const HostCall kReset{"fmi2Reset", 0, kBothInterfaces, fmi2OK, 0, false, nullptr,
                      [](Host& h) { return h.reset(); }};
// clang-format on

// A stage of the scripted run: the call that begins it (none: the run goes on in the same
// state), the state it leads to, and whether the stage makes every call of that state or only
// those of the bare run.
struct Stage {
    const HostCall* begin;
    unsigned phase;
    bool everyCall;
};

// Two runs, the second after a reset, which only walks through the states.
const Stage kModelExchangeScript[] = {
    {nullptr, kInstantiated, true},
    {&kSetupExperiment, kSetUp, true},
    {&kEnterInitialisation, kInitialisation, true},
    {&kExitInitialisation, kEventMode, true},
    {&kEnterContinuousTime, kContinuousTime, true},
    {nullptr, kContinuousTime, true},
    {&kEnterEventMode, kEventMode, true},
    {&kEnterContinuousTime, kContinuousTime, true},
    {&kTerminate, kTerminated, true},
    {&kReset, kInstantiated, true},
    {&kSetupExperiment, kSetUp, false},
    {&kEnterInitialisation, kInitialisation, false},
    {&kExitInitialisation, kEventMode, false},
    {&kEnterContinuousTime, kContinuousTime, false},
    {&kTerminate, kTerminated, false},
};

const Stage kCoSimulationScript[] = {
    {nullptr, kInstantiated, true},
    {&kSetupExperiment, kSetUp, true},
    {&kEnterInitialisation, kInitialisation, true},
    {&kExitInitialisation, kStepping, true},
    {nullptr, kStepping, true},
    {nullptr, kStepping, true},
    {&kTerminate, kTerminated, true},
    {&kReset, kInstantiated, true},
    {&kSetupExperiment, kSetUp, false},
    {&kEnterInitialisation, kInitialisation, false},
    {&kExitInitialisation, kStepping, false},
    {&kTerminate, kTerminated, false},
};

// What a host sees of an instance: statuses and values, each with what it is.
struct Trace {
    std::vector<std::string> calls;
    std::vector<int> statuses;
    std::vector<std::string> labels;
    std::vector<double> values;

    void status(const std::string& call, fmi2Status status) {
        calls.push_back(call);
        statuses.push_back(status);
    }
    void value(const std::string& label, double v) {
        labels.push_back(label);
        values.push_back(v);
    }
    fmi2Status read(Host& host, const std::string& what, const std::vector<fmi2ValueReference>& vrs) {
        std::vector<double> read;
        const fmi2Status result = host.getReals(vrs, &read);
        status("fmi2GetReal of " + what, result);
        for (size_t k = 0; k < vrs.size(); ++k) {
            std::ostringstream label;
            label << what << " 0x" << std::hex << std::uppercase << vrs[k];
            value(label.str(), read[k]);
        }
        return result;
    }
};

bool sameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return memcmp(&a, &b, sizeof a) == 0;
}

// The differences of `actual` from `expected`, one line each (the first few); empty when there
// are none. `tolerant` lets values differ by up to 1e-4 * (|expected| + 1).
std::string differences(const Trace& expected, const Trace& actual, bool tolerant) {
    std::ostringstream out;
    out << std::setprecision(17);
    int shown = 0;
    auto line = [&](const std::string& text) {
        if (shown++ < 6) out << "\n    " << text;
    };
    if (expected.calls != actual.calls || expected.labels != actual.labels) line("the traces hold other calls");
    for (size_t k = 0; k < expected.statuses.size() && k < actual.statuses.size(); ++k) {
        if (expected.statuses[k] == actual.statuses[k]) continue;
        line(expected.calls[k] + ": status " + std::to_string(expected.statuses[k]) + " vs " +
             std::to_string(actual.statuses[k]));
    }
    for (size_t k = 0; k < expected.values.size() && k < actual.values.size(); ++k) {
        const double a = expected.values[k];
        const double b = actual.values[k];
        if (sameBits(a, b)) continue;
        if (tolerant && std::fabs(a - b) <= 1e-4 * (std::fabs(a) + 1.0)) continue;
        std::ostringstream text;
        text << std::setprecision(17) << expected.labels[k] << ": " << a << " vs " << b;
        line(text.str());
    }
    if (shown > 6) out << "\n    (" << shown - 6 << " more)";
    return out.str();
}

// What a host reads of an instance to see where it stands.
void observe(Host& host, Trace& trace) {
    trace.read(host, "the time", {kTime});
    trace.read(host, "the states", host.perState(kCategoryState, 0));
    trace.read(host, "the first output", {kFirstOutput});
    trace.read(host, "the derivatives", host.perState(kCategoryDerivative, 2));
}

// The call a host makes next in the state its view says the instance is in, and what it reads
// on the way.
void nextCall(Host& host, Trace& trace) {
    switch (host.view.phase) {
        case kTerminated:
            trace.status("fmi2Reset", host.reset());
            [[fallthrough]];
        case kInstantiated:
            trace.status("fixed seeds", host.fixedSeeds());
            trace.status("fmi2SetupExperiment", host.setupExperiment());
            trace.status("fmi2EnterInitializationMode", host.enterInitialization());
            break;
        case kSetUp:
            trace.status("fixed seeds", host.fixedSeeds());
            trace.status("fmi2EnterInitializationMode", host.enterInitialization());
            break;
        case kInitialisation:
            trace.status("fmi2ExitInitializationMode", host.exitInitialization());
            break;
        case kEventMode:
            if (host.view.iterationConverged) {
                trace.status("fmi2EnterContinuousTimeMode", host.enterContinuousTime());
            } else {
                fmi2EventInfo info{};
                trace.status("fmi2NewDiscreteStates", host.newDiscreteStates(&info));
                trace.value("newDiscreteStatesNeeded", info.newDiscreteStatesNeeded);
                trace.value("terminateSimulation", info.terminateSimulation);
                trace.value("nominalsOfContinuousStatesChanged", info.nominalsOfContinuousStatesChanged);
                trace.value("valuesOfContinuousStatesChanged", info.valuesOfContinuousStatesChanged);
                trace.value("nextEventTimeDefined", info.nextEventTimeDefined);
                trace.value("nextEventTime", info.nextEventTimeDefined ? info.nextEventTime : 0.0);
            }
            break;
        case kContinuousTime: {
            trace.status("fmi2GetContinuousStates", host.getContinuousStates());
            trace.status("fmi2GetDerivatives", host.getDerivatives());
            trace.status("fmi2SetTime", host.setTime());
            trace.status("fmi2SetContinuousStates", host.setContinuousStates());
            std::vector<double> z;
            trace.status("fmi2GetEventIndicators", host.getEventIndicators(&z));
            for (size_t k = 0; k < host.nz(); ++k) trace.value("event indicator " + std::to_string(k), z[k]);
            fmi2Boolean enterEventMode = fmi2False;
            fmi2Boolean terminate = fmi2False;
            trace.status("fmi2CompletedIntegratorStep", host.completedIntegratorStep(&enterEventMode, &terminate));
            trace.value("enterEventMode", enterEventMode);
            trace.value("terminateSimulation", terminate);
            break;
        }
        case kStepping: {
            double derivative = kUnread;
            trace.status("fmi2GetRealOutputDerivatives", host.outputDerivative(&derivative));
            trace.value("output derivative before the step", derivative);
            trace.status("fmi2DoStep", host.doStep());
            derivative = kUnread;
            trace.status("fmi2GetRealOutputDerivatives", host.outputDerivative(&derivative));
            trace.value("output derivative after the step", derivative);
            break;
        }
        default:
            break;
    }
}

// What the host sees of an instance as it stands, and after its next call.
struct Continuation {
    Trace now;
    Trace next;
};

// Reads, makes the next call and reads again; the host's view is the given one, the run's own
// is left alone.
Continuation continuation(Host host) {
    Continuation result;
    observe(host, result.now);
    nextCall(host, result.next);
    observe(host, result.next);
    return result;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n    " + line;
    return text;
}

class RestoreAfterCalls : public ::testing::TestWithParam<std::tuple<LibraryInfo, fmi2Type>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu_.load(library().path)) << fmu_.error;
        facts_.library = &library();
        facts_.auxiliaries = variableCount(fmu_, library(), kCategoryAuxiliary);
        facts_.inputs = inputChangeOf(library());
        facts_.firstParameter = startValueOfFirstParameter();
    }

    const LibraryInfo& library() const { return std::get<0>(GetParam()); }
    fmi2Type type() const { return std::get<1>(GetParam()); }
    unsigned interface() const { return type() == fmi2ModelExchange ? kModelExchange : kCoSimulation; }
    bool tolerant() const { return type() == fmi2CoSimulation; }

    double startValueOfFirstParameter() {
        RecordingHost host;
        fmi2Component c =
            fmu_.instantiate("start", type(), library().guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        if (c == nullptr) return 1.0;
        useFixedSeeds(fmu_, c, library());
        double value = 1.0;
        fmu_.setupExperiment(c, fmi2True, kTolerance, 0.0, fmi2False, 0.0);
        fmu_.enterInitializationMode(c);
        fmu_.getReal(c, &kFirstParameter, 1, &value);
        fmu_.freeInstance(c);
        return value;
    }

    // Takes a state of the run's instance, restores it into a fresh instance through its image
    // and into the run's instance, checks that each goes on as the original did, and leaves the
    // run's instance in the state taken.
    void checkRestores(Host& run, RecordingHost& runLog, const std::string& where) {
        SCOPED_TRACE(where);
        runLog.clear();
        fmi2FMUstate state = nullptr;
        const fmi2Status taken = fmu_.getFMUstate(run.c, &state);
        EXPECT_EQ(taken, fmi2OK) << "fmi2GetFMUstate refused" << joined(complaints(runLog));
        if (taken != fmi2OK) return;
        size_t size = 0;
        Image image;
        EXPECT_EQ(fmu_.serializedFMUstateSize(run.c, state, &size), fmi2OK);
        image.resize(size);
        EXPECT_EQ(fmu_.serializeFMUstate(run.c, state, image.data(), size), fmi2OK);

        const Continuation original = continuation(run);
        checkFreshInstance(image, run.view, original);

        runLog.clear();
        EXPECT_EQ(fmu_.setFMUstate(run.c, state), fmi2OK)
            << "restoring into the same instance" << joined(complaints(runLog));
        const Continuation again = continuation(run);
        EXPECT_EQ(differences(original.now, again.now, false), "") << "the same instance, restored, reads otherwise";
        EXPECT_EQ(differences(original.next, again.next, tolerant()), "")
            << "the same instance, restored, goes on otherwise";

        runLog.clear();
        EXPECT_EQ(fmu_.setFMUstate(run.c, state), fmi2OK) << "putting the run back" << joined(complaints(runLog));
        fmu_.freeFMUstate(run.c, &state);
    }

    void checkFreshInstance(const Image& image, const HostView& view, const Continuation& original) {
        RecordingHost log;
        fmi2Component fresh =
            fmu_.instantiate("fresh", type(), library().guid, nullptr, log.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(fresh, nullptr);
        useFixedSeeds(fmu_, fresh, library());
        fmi2FMUstate loaded = nullptr;
        const fmi2Status read = fmu_.deSerializeFMUstate(fresh, image.data(), image.size(), &loaded);
        EXPECT_EQ(read, fmi2OK) << "a fresh instance refuses the image" << joined(complaints(log));
        const fmi2Status restored = read == fmi2OK ? fmu_.setFMUstate(fresh, loaded) : fmi2Error;
        if (read == fmi2OK) {
            EXPECT_EQ(restored, fmi2OK) << "a fresh instance does not restore the image" << joined(complaints(log));
        }
        if (restored == fmi2OK) {
            const Continuation copy = continuation(Host{&fmu_, &facts_, fresh, view});
            EXPECT_EQ(differences(original.now, copy.now, false), "") << "a fresh instance, restored, reads otherwise";
            EXPECT_EQ(differences(original.next, copy.next, tolerant()), "")
                << "a fresh instance, restored, goes on otherwise";
        }
        fmu_.freeFMUstate(fresh, &loaded);
        fmu_.freeInstance(fresh);
    }

    FmuLibrary fmu_;
    LibraryFacts facts_;
};

TEST_P(RestoreAfterCalls, EveryCallOfAScriptedRun) {
    RecordingHost log;
    fmi2Component c = fmu_.instantiate("run", type(), library().guid, nullptr, log.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    Host run{&fmu_, &facts_, c, HostView{}};
    checkRestores(run, log, "after fmi2Instantiate");

    const Stage* script = type() == fmi2ModelExchange ? kModelExchangeScript : kCoSimulationScript;
    const size_t stages =
        type() == fmi2ModelExchange ? std::size(kModelExchangeScript) : std::size(kCoSimulationScript);
    for (size_t s = 0; s < stages && !HasFatalFailure(); ++s) {
        const Stage& stage = script[s];
        const std::string at = "stage " + std::to_string(s) + " (" + phaseName(stage.phase) + "), after ";
        if (stage.begin != nullptr) {
            const fmi2Status status = stage.begin->act(run);
            if (status != fmi2OK) {
                ADD_FAILURE() << at << stage.begin->name << ": status " << status << joined(complaints(log));
                break;
            }
            run.view.phase = stage.phase;
            checkRestores(run, log, at + stage.begin->name);
        }
        for (const HostCall& call : kCalls) {
            if ((call.phases & stage.phase) == 0 || (call.interfaces & interface()) == 0) continue;
            if (call.applies != nullptr && !call.applies(facts_)) continue;
            if (!stage.everyCall && (call.drives & stage.phase) == 0) continue;
            for (int pass = 0; pass < kIterationLimit; ++pass) {
                const std::string name = std::string(call.name) + (pass > 0 ? " (again)" : "");
                log.clear();
                const fmi2Status status = call.act(run);
                if (call.expected != kAnyStatus) {
                    EXPECT_EQ(status, call.expected) << at << name << joined(complaints(log));
                }
                checkRestores(run, log, at + name);
                if (!call.untilConverged || run.view.iterationConverged || status != fmi2OK) break;
            }
        }
    }
    fmu_.freeInstance(c);
}

// Every library that lets a second instance live beside the first.
std::vector<LibraryInfo> librariesWithSeveralInstances() {
    std::vector<LibraryInfo> libraries;
    for (const LibraryInfo& library : kLibraries)
        if (!library.singleInstance) libraries.push_back(library);
    return libraries;
}

INSTANTIATE_TEST_SUITE_P(Libraries, RestoreAfterCalls,
                         ::testing::Combine(::testing::ValuesIn(librariesWithSeveralInstances()),
                                            ::testing::Values(fmi2ModelExchange, fmi2CoSimulation)),
                         typedCaseName);
}  // namespace
