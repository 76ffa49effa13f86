// Diagnostics of the runtime: nonlinear-system tags and the solver summary, block timers,
// dominating components and "diagnostics_summary.txt", and the interrupt handling of a
// standalone run. All state is process-wide (runtimeGlobals) and unguarded.
//
// registerNonlinearTag and checkInterruptRequest run inside model evaluations: they hold no
// object with a destructor.
#include "diagnostics.h"

#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "c_locale.h"
#include "messages.h"
#include "option_bits.h"
#include "runtime_globals.h"
#include "runtime_output.h"
#include "runtime_status.h"
#include "template.h"
#include "thread_context.h"

namespace {
// Channel type passed to runtimeOutput for ordinary text; print and say both use it.
constexpr int kTypeOutput = 0;
// Bits of the option word intInfo[1], which optionBits reads afresh on every call, so a change
// made by logCommand at the prompt takes effect at once.
constexpr int32_t kOptionNonlinearResults = 0x40;
constexpr int32_t kOptionNonlinearIterations = 0x80;
constexpr int32_t kOptionNonlinearDebug = 0x100;
constexpr int32_t kOptionDominatingComponents = 0x8000;
constexpr int32_t kOptionNonlinearStatistics = 0x20000;
constexpr int32_t kAllowSingularSystems = 0x1;  // in intInfo[2]

constexpr size_t kLineSize = 512;
constexpr size_t kPromptLineSize = 102;  // 100 characters, the newline and the terminator
// registerNonlinearTag skips this many characters, so "Tag: pump" is stored as "pump".
constexpr int kTagPrefixLength = 5;      // "Tag: "
// interruptHandler ends the run on the fifth press that no prompt has consumed yet.
constexpr int kFatalPressCount = 5;
// Two presses closer together than this set doublePress, which makes interruptPrompt show the
// command menu.
constexpr double kDoublePressSeconds = 2.0;
// Signal number passed to fatalSignalHandler on quit, on end of prompt input and on too many
// presses; signalExplanation reports it as SIGINT.
constexpr int kInterruptSignal = 2;

// Opened with "w" in the current directory, so each write replaces the previous summary.
constexpr char kSummaryFile[] = "diagnostics_summary.txt";
constexpr char kCouldNotWrite[] = "Could not write to file \"%.400s\": %.400s.\n";
constexpr char kDefaultProgramName[] = "trovane";

// Replaced as a whole by setStandaloneRunServices; until then only the program name is set, and
// every hook that is NULL is skipped by its callers.
StandaloneRunServices services{kDefaultProgramName, nullptr, nullptr, nullptr, nullptr, nullptr};

RunDiagnostics& run() { return runtimeGlobals()->run; }

int32_t optionBits() { return runtimeIntInfo()[1]; }

// Formats one line and sends it to the runtime's output channel (type 0).
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print(const char* format, ...) {
    char line[kLineSize];
    va_list arguments;
    va_start(arguments, format);
    VsnprintfC(line, sizeof(line), format, arguments);
    va_end(arguments);
    runtimeOutput(kTypeOutput, line);
}

// Sends a text as it is to the runtime's output channel.
void say(const char* text) { runtimeOutput(kTypeOutput, text); }

// E.g. clampInt(3, 8, 20) is 8 and clampInt(25, 8, 20) is 20.
int clampInt(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// Characters of the decimal form of value.
int digits(long long value) {
    char text[32];
    // The sign counts as a character: -42 gives 3, 0 gives 1.
    return SnprintfC(text, sizeof(text), "%lld", value);
}

// Blanks that pad a label to a column width.
int padding(int width, int labelLength) { return width > labelLength ? width - labelLength : 0; }

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Monotonic time, so changes to the wall clock cannot fake or hide a double press.
double runClockSeconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Counters of component i (from 0); NULL without a table or outside it.
const int32_t* countersOf(int i) {
    RunDiagnostics& r = run();
    if (r.dominanceCounters == nullptr || i < 0 || i >= r.componentCount) return nullptr;
    return r.dominanceCounters + 3 * i;
}

// A NULL pointer counts as a component with no counts.
bool hasCounts(const int32_t* c) { return c != nullptr && (c[0] != 0 || c[1] != 0 || c[2] != 0); }

// Both the option bit and a registered counter table are needed for any dominance output.
bool dominanceReportOn() {
    return (optionBits() & kOptionDominatingComponents) != 0 && run().dominanceCounters != nullptr;
}

// Log command: the letter after "l", "lo" or "log" and blanks selects the option.
void logCommand(const char* line) {
    const char* p = line + 1;
    if (*p == 'o') ++p;
    if (*p == 'g') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    int32_t* intInfo = runtimeIntInfo();
    switch (*p) {
        case 'd':
            setLogOption(p, &intInfo[1], kOptionNonlinearDebug, "Write debug information for nonlinear");
            return;
        case 'e':
            setLogOption(p, &intInfo[1], kOptionEventLog, "Write event status");
            return;
        case 'i':
            setLogOption(p, &intInfo[1], kOptionNonlinearIterations, "Write non linear iterations");
            return;
        case 'n':
            // Only "reset" returns 1 and clears the counters; "true" and "false" change just the
            // bit.
            if (setLogOption(p, &intInfo[1], kOptionDominatingComponents, "Write dominating component in norm") != 0) {
                resetDominanceCounters();
            }
            return;
        case 'r':
            setLogOption(p, &intInfo[1], kOptionNonlinearResults, "Write results of solving nonlinear systems");
            return;
        case 's':
            // The singular-systems flag is the only option kept in intInfo[2].
            setLogOption(p, &intInfo[2], kAllowSingularSystems, "Allow inconsistent singular systems");
            return;
        default:
            say("Logging command: log event(le), log norm(ln), log singular(ls)=log and continue for singular "
                "systems\n");
            say(" log iterationsnonlinear(li), log debugnonlinear(ld), log resultnonlinear(lr)\n");
            say("How to use: log event true, log norm false, and log norm reset\n");
            return;
    }
}

// The command menu of the interrupt prompt.
void printMenu(int nfev) {
    // With a negative nfev the prompt is not inside the nonlinear solver, so the stop command is
    // left out of the menu.
    say(nfev < 0 ? "Enter command: continue(c), quit(q),\n"
                 : "Enter command: continue(c), quit(q), stop non-linear with diagnostics(s),\n");
    say(" log event(le), log norm(ln), log singular(ls)=log & allow singular systems\n");
    say(" log iterationsnonlinear(li), log debugnonlinear(ld), log resultnonlinear(lr)\n");
    say("Logging command syntax: log event true, log norm false, and log norm reset\n");
}

// Reads commands until one ends the prompt; returns 1 for "stop the nonlinear solver".
int promptCommands(int nfev) {
    // fgets reads at most 101 characters; the rest of a longer line is read by the next pass and
    // parsed as a command of its own.
    char line[kPromptLineSize];
    for (;;) {
        printMenu(nfev);
        FILE* input = run().promptInput;
        // With no input stream, or at end of input, the run ends as if quit; fatalSignalHandler
        // does not return, so line is not read unset.
        if (input == nullptr || fgets(line, sizeof(line), input) == nullptr) fatalSignalHandler(kInterruptSignal);
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        switch (*p) {
            case 'c':
                return 0;
            case 'q':
                // No break is needed: fatalSignalHandler is declared noreturn.
                fatalSignalHandler(kInterruptSignal);
            case 's':
                // Outside the nonlinear solver there is nothing to stop, so 's' quits like 'q'.
                if (nfev < 0) fatalSignalHandler(kInterruptSignal);
                return 1;
            case 'l':
                // After a log command the loop reprints the menu and reads again; unknown letters
                // and blank lines do the same.
                logCommand(p);
                break;
            default:
                break;
        }
    }
}

// The signal's explanation after "... terminated since signal %d raised".
const char* signalExplanation(int signal) {
    // The SIGFPE text begins with a newline, so its explanation starts on a line of its own.
    switch (signal) {
        case 2:
            return " (= SIGINT; <CTRL> C).\n";
        case 4:
            return " (= SIGILL; illegal machine code).\n";
        case 8:
            return "\n(= SIGFPE; floating point exception, e.g. division by zero).\n";
        case 11:
            return " (= SIGSEGV; illegal storage access).\n";
        case 15:
            return " (= SIGTERM; kill <process-ID>).\n";
        default:
            return ".\n";
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Nonlinear-system tags and the solver summary
// ---------------------------------------------------------------------------------------------

void registerNonlinearTag(int capacity, int k, const char* tag) {
    // Tags are collected only while the statistics option is set; otherwise nothing is allocated.
    if ((optionBits() & kOptionNonlinearStatistics) == 0) return;
    NonlinearTagTable& table = runtimeGlobals()->nonlinearTags;
    if (tag == nullptr || k < 1 || k > capacity) return;
    // The first accepted call fixes the table size; later calls with another capacity, or once
    // every slot is filled, are ignored.
    if (table.tags != nullptr && (capacity != table.capacity || table.count >= table.capacity)) return;
    if (table.tags == nullptr) {
        // calloc leaves unregistered slots NULL, which nonlinearTag returns and
        // printNonlinearSummaryOf skips.
        table.tags = static_cast<char**>(calloc(static_cast<size_t>(capacity), sizeof(char*)));
        if (table.tags == nullptr) return;
        table.capacity = capacity;
        table.count = 0;
    }
    // The first tag for system k wins, and tags of four characters or fewer are dropped; a tag of
    // exactly "Tag: " stores an empty name.
    if (table.tags[k - 1] != nullptr || strlen(tag) <= 4) return;
    table.tags[k - 1] = strdup(tag + kTagPrefixLength);
    // count grows only when the copy succeeds, so it equals the number of non-NULL slots.
    if (table.tags[k - 1] != nullptr) table.count += 1;
}

const char* nonlinearTag(int k) {
    const NonlinearTagTable& table = runtimeGlobals()->nonlinearTags;
    if (table.tags == nullptr || k < 1 || k > table.capacity) return nullptr;
    return table.tags[k - 1];
}

int nonlinearTagCount() { return runtimeGlobals()->nonlinearTags.count; }

// Prints nothing unless the model's tables have one entry per tag slot, since entry k-1 of each
// table must match tag k.
void printNonlinearSummary() {
    const NonlinearTagTable& table = runtimeGlobals()->nonlinearTags;
    if (table.tags == nullptr || table.count == 0) return;
    // Starting at -1 makes the capacity check fail if nonlinearStatisticsTables leaves systems
    // unset, because capacity is at least 1.
    int systems = -1;
    int32_t* residues = nullptr;
    int32_t* jacobians = nullptr;
    void* calls = nullptr;
    int zero = 0;
    nonlinearStatisticsTables(&systems, &residues, &jacobians, &calls, &zero);
    if (residues == nullptr || jacobians == nullptr || calls == nullptr || systems != table.capacity) return;
    printNonlinearSummaryOf(systems, static_cast<const int32_t*>(calls), residues, jacobians,
                            BoundInstanceOrDefault()->profilingCount > 0 ? 1 : 0);
}

// In: n systems, their call, residual and Jacobian counts (a negative Jacobian count is the
// number of finite-difference residuals), the profiling flag. Only systems with a tag appear.
void printNonlinearSummaryOf(int n, const int32_t* calls, const int32_t* residues, const int32_t* jacobians,
                             int profilingEnabled) {
    const NonlinearTagTable& table = runtimeGlobals()->nonlinearTags;
    if (table.tags == nullptr || calls == nullptr || residues == nullptr || jacobians == nullptr) return;
    // Counts beyond the tag table have no tag and are not printed.
    if (n > table.capacity) n = table.capacity;
    int tagWidth = 0, callWidth = 0, residueWidth = 0, iterationWidth = 0, jacobianWidth = 0;
    for (int k = 0; k < n; ++k) {
        if (table.tags[k] == nullptr) continue;
        const long long j = jacobians[k];
        // E.g. residues 50 and Jacobian count -12 give 38 iterations and a Jacobian column of 0; a
        // count of 7 gives 50 iterations and 7 Jacobians.
        const long long iterations = j < 0 ? residues[k] + j : residues[k];
        const int length = static_cast<int>(strnlen(table.tags[k], 100));
        tagWidth = length > tagWidth ? length : tagWidth;
        callWidth = digits(calls[k]) > callWidth ? digits(calls[k]) : callWidth;
        residueWidth = digits(residues[k]) > residueWidth ? digits(residues[k]) : residueWidth;
        iterationWidth = digits(iterations) > iterationWidth ? digits(iterations) : iterationWidth;
        jacobianWidth = digits(j < 0 ? 0 : j) > jacobianWidth ? digits(j < 0 ? 0 : j) : jacobianWidth;
    }
    // The upper bound 20 fits any 64-bit decimal; 100 matches the strnlen limit and the precision
    // used to cut tags.
    tagWidth = clampInt(tagWidth, 4, 100);
    callWidth = clampInt(callWidth, 8, 20);
    residueWidth = clampInt(residueWidth, 9, 20);
    iterationWidth = clampInt(iterationWidth, 10, 20);
    jacobianWidth = clampInt(jacobianWidth, 5, 20);

    say("\nNonlinear solver summary, accumulated amounts:\n");
    // Each label is right-aligned in its column: padding blanks plus the label fill exactly the
    // column width that the rows use.
    print(" Tag%*s, %*sCalls, %*sResidues, %*sIterations, %*sJacobians\n", padding(tagWidth, 3), "",
          padding(callWidth, 5), "", padding(residueWidth, 8), "", padding(iterationWidth, 10), "",
          padding(jacobianWidth, 9), "");
    for (int k = 0; k < n; ++k) {
        if (table.tags[k] == nullptr) continue;
        const long long j = jacobians[k];
        const long long iterations = j < 0 ? residues[k] + j : residues[k];
        // %-*.*s both pads and cuts the tag to tagWidth, so the colons stay in one column.
        print(" %-*.*s: %*d, %*d, %*lld, %*lld\n", tagWidth, tagWidth, table.tags[k], callWidth, calls[k], residueWidth,
              residues[k], iterationWidth, iterations, jacobianWidth, j < 0 ? 0LL : j);
    }
    if (profilingEnabled == 0) say("To also log used CPU-times enable Advanced.GenerateBlockTimers.\n");
    say("\n");
}

// The overhead per call is estimated as the smallest minimum time of any called block and
// subtracted from every figure.
void printBlockTimers() {
    InstanceData* record = BoundInstanceOrDefault();
    int count = 0;
    const ProfilingEntry* entries = blockProfilingTable(record, &count);
    // The count reported by blockProfilingTable is clamped to the record's array size so the loops
    // stay inside it.
    const int capacity = static_cast<int>(sizeof(record->profilingTable) / sizeof(record->profilingTable[0]));
    count = clampInt(count, 0, capacity);
    double overhead = 0.0;
    long long totalCalls = 0;
    int width = 0;
    bool called = false;
    for (int i = 0; i < count; ++i) {
        if (entries[i].calls <= 0) continue;
        // The first called block sets the overhead; later blocks can only lower it.
        overhead = !called || entries[i].minimum < overhead ? entries[i].minimum : overhead;
        called = true;
        totalCalls += entries[i].calls;
        const int length = static_cast<int>(strnlen(orEmpty(entries[i].name), 100));
        width = length > width ? length : width;
    }
    if (!called) return;
    // Width is at least 14, so the header pad after "Name of block" (13 characters) is at least
    // one blank.
    width = clampInt(width, 14, 100);
    print(
        "\nProfiling information for the blocks.\nEstimated overhead per call %11.2f[us] total %12.3f[s]\n"
        "the estimated overhead has been subtracted below.\n"
        "Name of block%*s, Block, Total CPU[s], Mean[us]    ( Min[us]    to Max[us]    ),   Called\n",
        overhead * 1e6, overhead * static_cast<double>(totalCalls), width - 13, "");
    for (int i = 0; i < count; ++i) {
        const ProfilingEntry& entry = entries[i];
        if (entry.calls <= 0) continue;
        // E.g. total 0.5 s over 1000 calls with 2 us overhead gives net 0.498 s and mean 498 us;
        // the Block column is the table index i.
        const double net = entry.total - entry.calls * overhead;
        print("%-*.*s: %5d, %12.3f, %11.2f (%11.2f to %11.2f), %8d\n", width, width, orEmpty(entry.name), i, net,
              net / entry.calls * 1e6, (entry.minimum - overhead) * 1e6, (entry.maximum - overhead) * 1e6, entry.calls);
    }
}

// ---------------------------------------------------------------------------------------------
// Dominating components
// ---------------------------------------------------------------------------------------------

void setDominanceCounters(int32_t* counters, int components) {
    // A non-positive component count drops the table, and componentCount is 0 whenever no table is
    // kept, so countersOf then returns NULL.
    RunDiagnostics& r = run();
    r.dominanceCounters = components > 0 ? counters : nullptr;
    r.componentCount = counters != nullptr && components > 0 ? components : 0;
}

// Column widths are taken over all components, zero rows included, so the rows that do print line
// up.
void printDominatingComponents(double time) {
    if (!dominanceReportOn()) return;
    const int n = run().componentCount;
    int widths[3] = {1, 1, 1};
    for (int i = 0; i < n; ++i) {
        // Not NULL here: dominanceReportOn ensured a table and i is below componentCount.
        const int32_t* c = countersOf(i);
        for (int k = 0; k < 3; ++k) widths[k] = digits(c[k]) > widths[k] ? digits(c[k]) : widths[k];
    }
    bool headed = false;
    for (int i = 0; i < n; ++i) {
        const int32_t* c = countersOf(i);
        if (!hasCounts(c)) continue;
        if (!headed) {
            // The header appears only if at least one component has counts.
            LogMessage("  Limit stepsize, Dominate error, Exceeds 10% of error, Component (#number)\n");
            headed = true;
        }
        char line[kLineSize];
        SnprintfC(line, sizeof(line), "  %*d %*d %*d %.100s (#%3d) ", widths[0], c[0], widths[1], c[1], widths[2], c[2],
                  iterationVariableName(i + 1), i + 1);
        LogMessage(line);
    }
    // The summary file is written too, marked as terminated.
    writeDiagnosticsSummary(1, time);
}

// The file is opened only on the first component with counts, so all-zero counters neither create
// nor replace it.
void writeDiagnosticsSummary(int terminated, double time) {
    if (!dominanceReportOn()) return;
    const int n = run().componentCount;
    FILE* file = nullptr;
    bool attempted = false;
    bool rowWritten = false;
    for (int i = 0; i < n; ++i) {
        const int32_t* c = countersOf(i);
        if (!hasCounts(c)) continue;
        if (!attempted) {
            attempted = true;
            file = fopen(kSummaryFile, "w");
            if (file != nullptr) {
                FprintfC(file,
                         "Component;Number;Limit stepsize;Dominate error;Exceeds 10%% of error;Simulation "
                         "time;Simulation terminated\n");
            } else if (terminated != 0) {
                print(kCouldNotWrite, kSummaryFile, strerror(errno));
            }
        }
        if (file == nullptr) continue;
        FprintfC(file, "\"%.100s\";%d;%d;%d;%d\n", iterationVariableName(i + 1), i + 1, c[0], c[1], c[2]);
        rowWritten = true;
    }
    if (file == nullptr) return;
    // Closing row: five empty fields, then the simulation time and the terminated flag under the
    // last two headers.
    if (rowWritten) FprintfC(file, ";;;;;%.16g;%d\n", time, terminated);
    fclose(file);
}

void resetDominanceCounters() {
    RunDiagnostics& r = run();
    if (r.dominanceCounters == nullptr) return;
    for (int k = 0; k < 3 * r.componentCount; ++k) r.dominanceCounters[k] = 0;
}

// Without names or with first not above 0 the override is off and iterationVariableName asks the
// componentName service.
void setIterationVariableNames(int first, int count, const char* const* names) {
    RunDiagnostics& r = run();
    r.firstIterationComponent = names != nullptr && first > 0 ? first : 0;
    r.iterationNames = names;
    r.iterationNameCount = names != nullptr && count > 0 ? count : 0;
}

// E.g. first 10 with 3 names: i 9 uses componentName, i 11 gives names[1], and i 13 (k 3) gives
// "Iteration variable".
const char* iterationVariableName(int i) {
    const RunDiagnostics& r = run();
    if (r.firstIterationComponent <= 0 || i < r.firstIterationComponent) {
        const char* name = services.componentName != nullptr ? services.componentName(i) : nullptr;
        return orEmpty(name);
    }
    const int k = i - r.firstIterationComponent;
    if (k < r.iterationNameCount && r.iterationNames[k] != nullptr) return r.iterationNames[k];
    return "Iteration variable";
}

// ---------------------------------------------------------------------------------------------
// Interrupt handling of a standalone run
// ---------------------------------------------------------------------------------------------

void setStandaloneRunServices(const StandaloneRunServices* given) {
    // NULL clears every hook; the program name falls back on the default in both cases.
    services = given != nullptr ? *given : StandaloneRunServices{};
    if (services.programName == nullptr) services.programName = kDefaultProgramName;
}

// A cheap check on each evaluation; only a pending press leads to the report and prompt.
int checkInterruptRequest(int nfev, int n, const double* x, char** names) {
    if (run().interruptCount > 0) return interruptPrompt(nfev, n, x, names);
    return 0;
}

// Returns 1 only when the user chose to stop the nonlinear solver. Non-interactive runs return 0
// and leave pending presses counted.
int interruptPrompt(int nfev, int n, const double* x, char** names) {
    RunDiagnostics& r = run();
    if (r.interactive == 0 || r.interruptCount <= 0) return 0;
    // A single press only prints the reports and continues; a double press or several pending
    // presses also open the command menu.
    const bool prompting = r.doublePress != 0 || r.interruptCount > 1;
    // Cleared before the reports, so presses made while they print are counted afresh.
    r.interruptCount = 0;
    say("\n\n");
    if (nfev >= 0) {
        print("In non-linear solver after %d function evaluations:\n", nfev);
        if (services.printIterationVariables != nullptr) services.printIterationVariables(n, x, names);
    }
    if (services.printRunStatistics != nullptr) services.printRunStatistics();
    printBlockTimers();
    if ((optionBits() & kOptionNonlinearStatistics) != 0) printNonlinearSummary();
    int result = 0;
    if (prompting) {
        signal(SIGINT, fatalSignalHandler);
        result = promptCommands(nfev);
    }
    say("Press CTRL-C twice to interrupt trovane.exe\n\n");
    signal(SIGINT, interruptHandler);
    return result;
}

// Skips the option word's letters, then blanks and '=': "norm = false" reaches 'f' and clears the
// bit. Reset leaves the bit as it is and lets the caller act; any other text prints the current
// value.
int setLogOption(const char* text, int32_t* word, int32_t bit, const char* label) {
    const char* p = text != nullptr ? text : "";
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) ++p;
    while (*p == ' ' || *p == '\t' || *p == '=') ++p;
    switch (*p) {
        case '0':
        case 'f':
            *word &= ~bit;
            return 0;
        case '1':
        case 't':
            *word |= bit;
            return 0;
        case 'r':
            print("%s was reset\n", orEmpty(label));
            return 1;
        default:
            print("%s = %s", orEmpty(label), (*word & bit) != 0 ? " true\n" : "false\n");
            return 0;
    }
}

void interruptHandler(int) {
    // SIGINT is ignored while the shared counters change, so a press during the update does not
    // re-enter; the handler is installed again at the end.
    signal(SIGINT, SIG_IGN);
    RunDiagnostics& r = run();
    const double now = runClockSeconds();
    if (r.pressSeen != 0) {
        // E.g. presses at 10.0 s and 11.5 s set doublePress; presses at 10.0 s and 13.0 s clear
        // it. The first press only marks pressSeen.
        r.doublePress = now < r.lastPress + kDoublePressSeconds ? 1 : 0;
    } else {
        r.pressSeen = 1;
    }
    r.lastPress = now;
    r.interruptCount += 1;
    if (r.interruptCount >= kFatalPressCount) fatalSignalHandler(kInterruptSignal);
    signal(SIGINT, interruptHandler);
}

void releaseRunBuffers() {
    RunDiagnostics& r = run();
    // The flag is cleared before the service runs, so fatalSignalHandler does not release the
    // buffers a second time.
    r.runBuffersHeld = 0;
    if (services.releaseBuffers != nullptr && services.releaseBuffers() != 0) say("No message.");
}

void requestFinalStatistics() { run().finalStatistics = 1; }

// Finishes the result outputs, releases buffers, and prints statistics if requested, all before
// the termination message.
void fatalSignalHandler(int signal) {
    say("\n");
    if (services.finishRunOutputs != nullptr) services.finishRunOutputs();
    if (run().runBuffersHeld != 0) releaseRunBuffers();
    if (run().finalStatistics != 0 && services.printRunStatistics != nullptr) services.printRunStatistics();
    char text[kLineSize * 2];
    const char* program = orEmpty(services.programName);
    int used = SnprintfC(text, sizeof(text), "\n%s terminated since signal %d raised%s", program, signal,
                         signalExplanation(signal));
    // Only for SIGILL, SIGFPE and SIGSEGV is the debugging hint appended after the first message.
    if (used >= 0 && (signal == 4 || signal == 8 || signal == 11)) {
        int more = SnprintfC(text + used, sizeof(text) - static_cast<size_t>(used),
                             "If you want to figure out the statement which raised this exception,\n"
                             "set integrator parameter \"fexcep=0\" in the trovane input file\n"
                             "(default name = \"kvin.txt\"). When trovane is run again, it crashes\n"
                             "and you can inquire a traceback (e.g. on Unix by command \"dbx %s\").\n",
                             program);
        // If formatting fails, the fixed fallback message is printed instead.
        if (more < 0) used = -1;
    }
    runtimeOutput(kTypeOutput, used >= 0 ? text : "\ntrovane terminated since a signal was raised.\n");
    // _exit runs no atexit handlers and flushes no stdio buffers, so every stream is flushed here
    // first.
    fflush(nullptr);
    _exit(2);
}
