// The host side of one instance: callbacks, checked calls, rows and the summary.
#include "host_session.h"

#include <stdarg.h>
#include <stdlib.h>

#include <string>

// Indexes the name table by the status value, so the table follows the enumerator order OK through
// Pending; any value outside that range gives "?" instead of reading past the table.
const char* statusName(fmi2Status status) {
    static const char* const kNames[] = {"OK", "Warning", "Discard", "Error", "Fatal", "Pending"};
    return status >= fmi2OK && status <= fmi2Pending ? kNames[status] : "?";
}

void hostLogger(fmi2ComponentEnvironment environment, fmi2String instanceName, fmi2Status status,
                fmi2String category, fmi2String message, ...) {
    // The environment is the logStream that the constructor stores in callbacks_; a null
    // environment falls back to stderr.
    FILE* stream = environment != nullptr ? static_cast<FILE*>(environment) : stderr;
    if (message == nullptr) message = "";
    if (category == nullptr) category = "";
    va_list arguments;
    va_start(arguments, message);
    va_list copy;
    // The copy is needed because the first vsnprintf consumes the arguments, and a long message is
    // formatted a second time.
    va_copy(copy, arguments);
    char small[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // vsnprintf returns the full length even when it truncates. For a 1500-character text it
    // returns 1500, which does not fit in 1024, so the buffer is sized to 1501 for the terminator,
    // formatted again and trimmed to 1500.
    int length = vsnprintf(small, sizeof(small), message, arguments);
    std::string text;
    if (length < 0) {
        // A negative length is a formatting error, so the format string is printed as it stands.
        text = message;
    } else if (static_cast<size_t>(length) < sizeof(small)) {
        text.assign(small, static_cast<size_t>(length));
    } else {
        text.resize(static_cast<size_t>(length) + 1);
        vsnprintf(&text[0], text.size(), message, copy);
        text.resize(static_cast<size_t>(length));
    }
#pragma GCC diagnostic pop
    va_end(copy);
    va_end(arguments);
    // A space comes before the category only when the category is non-empty, giving "[Warning]
    // inst cat: text" or "[Warning] inst: text".
    fprintf(stream, "[%s] %s%s%s: %s\n", statusName(status), instanceName != nullptr ? instanceName : "",
            category[0] != '\0' ? " " : "", category, text.c_str());
    fflush(stream);
}

HostSession::HostSession(FmuLibrary& library, const HostOptions& hostOptions, CsvWriter& csv, FILE* logStream)
    : fmu(library), options(hostOptions), csv_(csv), callbacks_{hostLogger, calloc, free, nullptr, logStream} {}

HostSession::~HostSession() {
    // Once a call has returned fmi2Fatal, no further call is made on the instance, not even the
    // free.
    if (instance != nullptr && !fatal_) fmu.freeInstance(instance);
}

bool HostSession::instantiate(fmi2Type type) {
    instance = fmu.instantiate(options.name.c_str(), type, options.guid.c_str(),
                               options.resources.empty() ? nullptr : options.resources.c_str(), &callbacks_, fmi2False,
                               options.logging ? fmi2True : fmi2False);
    if (instance == nullptr) fprintf(stderr, "error: fmi2Instantiate failed\n");
    return instance != nullptr;
}

bool HostSession::accept(fmi2Status status, const char* call, double time) {
    if (status == fmi2OK) return true;
    // fatal_ stays set, so finish and the destructor skip their calls on the instance.
    if (status == fmi2Fatal) fatal_ = true;
    fprintf(stderr, "error: %s returned %s at t = %.16g\n", call, statusName(status), time);
    return false;
}

bool HostSession::initialize() {
    const double t = options.startTime;
    // The stop time is always passed as defined.
    if (!accept(fmu.setupExperiment(instance, options.toleranceDefined ? fmi2True : fmi2False, options.tolerance, t,
                                    fmi2True, options.stopTime),
                "fmi2SetupExperiment", t)) {
        return false;
    }
    for (const RealSetting& setting : options.settings) {
        if (!setReal(setting.vr, setting.value, t)) return false;
    }
    // The exit call is made only when the enter call was accepted.
    return accept(fmu.enterInitializationMode(instance), "fmi2EnterInitializationMode", t) &&
           accept(fmu.exitInitializationMode(instance), "fmi2ExitInitializationMode", t);
}

bool HostSession::setReal(fmi2ValueReference vr, double value, double time) {
    if (accept(fmu.setReal(instance, &vr, 1, &value), "fmi2SetReal", time)) return true;
    fprintf(stderr, "error: setting 0x%08X = %.16g was not accepted\n", vr, value);
    return false;
}

bool HostSession::writeRow(double time) {
    // With no columns, fmi2GetReal is skipped and the row holds only the time.
    values_.assign(options.columns.size(), 0.0);
    if (!values_.empty() &&
        !accept(fmu.getReal(instance, options.columns.data(), options.columns.size(), values_.data()), "fmi2GetReal",
                time)) {
        return false;
    }
    csv_.row(time, values_);
    return true;
}

int HostSession::finish(RunEnd end, const RunCounters& counters) {
    bool failed = end == RunEnd::failed;
    // The CSV is closed before terminating, so a write failure makes the exit code 1 even after a
    // completed run.
    if (!csv_.close()) {
        fprintf(stderr, "error: writing the CSV failed\n");
        failed = true;
    }
    fprintf(stderr, "steps: %lld\nevents: %lld\nfinal time: %.16g\n", counters.steps, counters.events, counters.time);
    if (instance == nullptr || fatal_) {
        fprintf(stderr, "fmi2Terminate: not called\n");
        return 1;
    }
    fmi2Status terminated = fmu.terminate(instance);
    fprintf(stderr, "fmi2Terminate: %s\n", statusName(terminated));
    if (terminated == fmi2Fatal) fatal_ = true;
    // The exit code is 0 only for a run that did not fail whose terminate returned OK or Warning;
    // Discard, Error and Fatal give 1.
    return failed || terminated > fmi2Warning ? 1 : 0;
}
