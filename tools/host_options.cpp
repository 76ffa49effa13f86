// Parsing and checking of the host's command line. Every number is read in full (no trailing
// text, no silent wrap-around), so that a typing error ends the run instead of changing it.
#include "host_options.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>

namespace {
// Accepts only a whole finite number. Leading whitespace is rejected because strtod would skip it,
// and text left after the number fails the end check, e.g. "0.5x" stops at 'x'. ERANGE rejects
// "1e400", and isfinite rejects the "inf" and "nan" that strtod accepts.
bool parseReal(const std::string& text, double* value) {
    // The cast to unsigned char keeps isspace defined for bytes above 127.
    if (text.empty() || isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    double parsed = strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

// Plain decimal digits only, with no sign, spaces or hex. At most 9 digits caps the value at
// 999999999, so the loop cannot overflow even a 32-bit size_t before the kMaxVariableCount limit
// is checked.
bool parseCount(const std::string& text, size_t* value) {
    if (text.empty() || text.size() > 9) return false;
    size_t parsed = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        parsed = parsed * 10 + static_cast<size_t>(ch - '0');
    }
    if (parsed > kMaxVariableCount) return false;
    *value = parsed;
    return true;
}

// "vr=value", as given to --set and after the time of --at.
bool parseAssignment(const std::string& text, fmi2ValueReference* vr, double* value) {
    // Splits at the first '=': "5=1=2" gives vr "5" and value "1=2", which parseReal rejects.
    size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    return parseValueReference(text.substr(0, equals), vr) && parseReal(text.substr(equals + 1), value);
}

// Appends to the columns already held, so repeated --columns accumulate, e.g. "1,0x10" adds 1 and
// 16. An empty item, as in "1,,2" or a trailing comma, fails because parseValueReference rejects
// empty text. The total across all uses is capped at kMaxVariableCount.
bool parseColumns(const std::string& text, std::vector<fmi2ValueReference>* columns) {
    size_t begin = 0;
    while (true) {
        size_t comma = text.find(',', begin);
        std::string item = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        fmi2ValueReference vr = 0;
        if (!parseValueReference(item, &vr) || columns->size() >= kMaxVariableCount) return false;
        columns->push_back(vr);
        if (comma == std::string::npos) return true;
        begin = comma + 1;
    }
}

// The run-time options only matter for a simulation; check them there.
bool checkSimulation(HostOptions* options, std::string* error) {
    // The smallest allowed step grows with the size of the time values: start 0 and stop 1e6 give
    // a scale of 1e6, so a step must be at least 1e-3. Below magnitude 1 the floor stays at 1e-9.
    const double scale = std::max({1.0, fabs(options->startTime), fabs(options->stopTime)});
    if (options->stopTime < options->startTime) {
        *error = "--stop must not be before --start";
        return false;
    }
    // Written negated so that zero and negative steps both fail.
    if (!(options->step > 0.0)) {
        *error = "--step must be positive";
        return false;
    }
    // The number of steps is bounded as well: 0 to 1 with step 1e-8 gives 1e8 steps, which is
    // compared with kMaxGridPoints.
    if (options->step < 1e-9 * scale || (options->stopTime - options->startTime) / options->step > kMaxGridPoints) {
        *error = "--step is too small for the time range";
        return false;
    }
    // The range is closed, so a change exactly at --start or --stop is accepted.
    for (const TimedSetting& change : options->changes) {
        if (change.time < options->startTime || change.time > options->stopTime) {
            *error = "--at time outside [--start, --stop]";
            return false;
        }
    }
    // A stable sort keeps the command-line order of changes that share a time.
    std::stable_sort(options->changes.begin(), options->changes.end(),
                     [](const TimedSetting& a, const TimedSetting& b) { return a.time < b.time; });
    return true;
}
}  // namespace

// Takes decimal with at most 10 digits, or 0x/0X with 1 to 8 hex digits, with no sign or spaces.
// The digit limits keep the value well inside unsigned long long. "0x" alone is not taken as hex,
// since its length is 2, and then fails on the 'x'.
bool parseValueReference(const std::string& text, fmi2ValueReference* vr) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    size_t first = hex ? 2 : 0;
    if (text.size() <= first || text.size() - first > (hex ? 8u : 10u)) return false;
    unsigned long long parsed = 0;
    for (size_t k = first; k < text.size(); ++k) {
        char ch = text[k];
        unsigned digit;
        if (ch >= '0' && ch <= '9') {
            digit = static_cast<unsigned>(ch - '0');
        } else if (hex && ch >= 'a' && ch <= 'f') {
            digit = static_cast<unsigned>(ch - 'a' + 10);
        } else if (hex && ch >= 'A' && ch <= 'F') {
            digit = static_cast<unsigned>(ch - 'A' + 10);
        } else {
            return false;
        }
        parsed = parsed * (hex ? 16u : 10u) + digit;
    }
    // Only decimal can get past 32 bits, e.g. "4294967296"; 8 hex digits reach 0xFFFFFFFF at most.
    if (parsed > 0xFFFFFFFFull) return false;
    *vr = static_cast<fmi2ValueReference>(parsed);
    return true;
}

// Reads arguments left to right and stops at the first error, with the message in *error. A
// repeated scalar option keeps its last value, while --set, --at and --columns accumulate. The
// first argument not starting with '-' is the library, and a second one is rejected.
bool parseHostOptions(int argc, char** argv, HostOptions* options, std::string* error) {
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        // Options that take a value read it here; a missing value is an error.
        auto value = [&](std::string* out) {
            if (k + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *out = argv[++k];
            return true;
        };
        auto bad = [&](const std::string& given) {
            *error = "invalid value for " + arg + ": '" + given + "'";
            return false;
        };
        std::string text;
        if (arg == "--log") {
            options->logging = true;
        } else if (arg == "--cs") {
            options->checkCoSimulation = true;
        } else if (arg == "--guid" || arg == "--name" || arg == "--resources" || arg == "--csv") {
            if (!value(&text)) return false;
            if (arg == "--guid") options->guid = text;
            if (arg == "--name") options->name = text;
            if (arg == "--resources") options->resources = text;
            if (arg == "--csv") {
                // Rejected because CsvWriter::open treats an empty path as standard output.
                if (text.empty()) return bad(text);
                options->csvPath = text;
            }
        } else if (arg == "--mode") {
            if (!value(&text)) return false;
            if (text == "check") {
                options->mode = RunMode::check;
            } else if (text == "me") {
                options->mode = RunMode::modelExchange;
            } else if (text == "cs") {
                options->mode = RunMode::coSimulation;
            } else {
                return bad(text);
            }
        } else if (arg == "--start" || arg == "--stop" || arg == "--step" || arg == "--tolerance") {
            double number = 0.0;
            if (!value(&text)) return false;
            if (!parseReal(text, &number)) return bad(text);
            if (arg == "--start") options->startTime = number;
            if (arg == "--stop") options->stopTime = number;
            if (arg == "--step") options->step = number;
            if (arg == "--tolerance") {
                // The tolerance must be positive; the negated test also rejects zero.
                if (!(number > 0.0)) return bad(text);
                options->toleranceDefined = true;
                options->tolerance = number;
            }
        } else if (arg == "--states" || arg == "--indicators") {
            size_t count = 0;
            if (!value(&text)) return false;
            if (!parseCount(text, &count)) return bad(text);
            (arg == "--states" ? options->states : options->indicators) = count;
        } else if (arg == "--set") {
            RealSetting setting{};
            if (!value(&text)) return false;
            if (!parseAssignment(text, &setting.vr, &setting.value)) return bad(text);
            options->settings.push_back(setting);
        } else if (arg == "--at") {
            TimedSetting change{};
            if (!value(&text)) return false;
            // Splits at the first colon: "0.5:3=2" gives time 0.5, vr 3 and value 2.
            size_t colon = text.find(':');
            if (colon == std::string::npos || !parseReal(text.substr(0, colon), &change.time) ||
                !parseAssignment(text.substr(colon + 1), &change.vr, &change.value)) {
                return bad(text);
            }
            options->changes.push_back(change);
        } else if (arg == "--columns") {
            if (!value(&text)) return false;
            if (!parseColumns(text, &options->columns)) return bad(text);
        } else if (options->library.empty() && !arg.empty() && arg[0] != '-') {
            options->library = arg;
        } else {
            *error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    // Checked after the loop, so the library and --guid may appear anywhere on the line.
    if (options->library.empty() || options->guid.empty()) {
        *error = "a library path and --guid are required";
        return false;
    }
    // Check mode skips the simulation checks, so there even a --stop before --start is accepted.
    return options->mode == RunMode::check || checkSimulation(options, error);
}

// The option list mirrors the branches of parseHostOptions; update both together.
std::string hostUsage(const char* program) {
    return std::string("usage: ") + program +
           " <library.so> --guid <GUID> [options]\n"
           "  --name <instance>      instance name (default \"instance\")\n"
           "  --log                  switch fmi2 logging on\n"
           "  --resources <uri>      resource location, a file URI\n"
           "  --mode check|me|cs     check: instantiate, set up, reset and free (default);\n"
           "                         me: model exchange; cs: co-simulation\n"
           "  --cs                   check mode: instantiate for co-simulation\n"
           "  --start <t>, --stop <t> time range (default 0 to 1)\n"
           "  --step <h>             communication step (cs) or integration step (me), default 0.01\n"
           "  --tolerance <tol>      relative tolerance, passed to fmi2SetupExperiment (used by co-simulation)\n"
           "  --states <n>           number of continuous states (me)\n"
           "  --indicators <n>       number of event indicators (me; 0: no state events)\n"
           "  --set <vr>=<value>     a Real set before initialisation (repeatable)\n"
           "  --at <t>:<vr>=<value>  a Real changed at time t (repeatable)\n"
           "  --columns <vr>,<vr>... Reals printed after \"time\" (repeatable)\n"
           "  --csv <file>           write the CSV there (default: standard output; the library's\n"
           "                         messages then go to standard error)\n"
           "Value references are decimal or 0x-prefixed hexadecimal.\n";
}
