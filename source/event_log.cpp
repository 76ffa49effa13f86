// The event log "eventlog.txt". Every relation change, time event and closing line of an event
// iteration that is logged while option bit 0x2 is set becomes one semicolon-separated row.
//
// writeEventLog runs inside model evaluations: it holds no object with a destructor.
#include "event_log.h"

#include <errno.h>
#include <string.h>
#include <time.h>

#include "c_locale.h"
#include "option_bits.h"
#include "runtime_globals.h"
#include "runtime_output.h"
#include "runtime_status.h"

namespace {
constexpr int kTypeOutput = 0;

constexpr char kEventLogName[] = "eventlog.txt";
constexpr char kEventLogHeader[] =
    "Event iteration details;;;;Time;Type(s) logged in kvlog;Iteration failed\n"
    "Iteration;Event type;Expression;Result\n\n";
constexpr char kCouldNotWrite[] = "Could not write to file \"%.400s\": %.400s.\n";

constexpr size_t kMessageSize = 1000;
// Used as a limit that writeRow's relation and state-select rows never reach.
constexpr size_t kUnbounded = static_cast<size_t>(-1);
constexpr size_t kExpressionLimit = 400;  // "%.400s" rows

// Row kinds and the result subtypes of kind 4.
constexpr int kKindTimeEvent = 1;
// These numbers are also written as the second column of each row.
constexpr int kKindInputTimeEvent = 2;
constexpr int kKindRelation = 4;
constexpr int kKindStateSelect = 8;

// NULL means time(); setEventLogClock can install another source, for instance a fixed clock.
int64_t (*clockSource)() = nullptr;
// The stream this module opened itself (resetEventLog closes only that one).
FILE* ownStream = nullptr;

EventLogState& state() { return runtimeGlobals()->eventLog; }

int32_t optionBits() { return runtimeIntInfo()[1]; }

// Writes at most limit characters of text, leaving out its newlines.
void putWithoutNewlines(FILE* stream, const char* text, size_t limit) {
    // The limit counts written characters only, so "a\nb" with limit 400 gives "ab" and newlines
    // cannot break a row.
    size_t written = 0;
    for (const char* p = text; *p != '\0' && written < limit; ++p) {
        if (*p == '\n') continue;
        fputc(*p, stream);
        ++written;
    }
}

// The result column of a relation row.
void putRelationResult(FILE* stream, int subtype, double value) {
    // Subtypes 1 and any unknown value print "true"; only subtype 2 prints the value.
    switch (subtype) {
        case 0:
            fputs("false", stream);
            break;
        case 2:
            FprintfC(stream, "%.16g", value);
            break;
        case 3:
            fputs(" == 0", stream);
            break;
        case 4:
            fputs(" > 0", stream);
            break;
        case 5:
            fputs(" < 0", stream);
            break;
        default:
            fputs("true", stream);
            break;
    }
}

// One row (type -1) by kind and subtype.
void writeRow(FILE* stream, int iteration, int kind, const char* expression, int subtype, double value) {
    // Columns are iteration;kind;expression;result. A NULL expression writes nothing where an
    // expression is needed, and state-select rows leave the iteration column empty.
    switch (kind) {
        case kKindTimeEvent:
            if (subtype == 0) {
                FprintfC(stream, "%d;%d;time >= %.16g;\n", iteration, kKindTimeEvent, value);
            } else if (subtype == -1) {
                FprintfC(stream, "%d;%d;time < %.16g;\n", iteration, kKindTimeEvent, value);
            } else if (subtype == 1) {
                if (expression == nullptr) return;
                FprintfC(stream, "%d;%d;", iteration, kKindTimeEvent);
                putWithoutNewlines(stream, expression, kExpressionLimit);
                fputs(";\n", stream);
            } else {
                FprintfC(stream, "%d;%d;Time event;\n", iteration, kKindTimeEvent);
            }
            return;
        case kKindInputTimeEvent:
            FprintfC(stream, "%d;%d;U time event;\n", iteration, kKindInputTimeEvent);
            return;
        case kKindRelation:
            if (expression == nullptr) return;
            FprintfC(stream, "%d;%d;", iteration, kKindRelation);
            putWithoutNewlines(stream, expression, kUnbounded);
            fputc(';', stream);
            putRelationResult(stream, subtype, value);
            fputc('\n', stream);
            return;
        case kKindStateSelect:
            if (expression == nullptr) return;
            FprintfC(stream, ";%d;State select;", kKindStateSelect);
            putWithoutNewlines(stream, expression, kUnbounded);
            fputc('\n', stream);
            return;
        default:
            return;
    }
}

// The closing line of an event iteration (types -4..-2); false when it is not written.
bool writeClosingLine(EventLogState& log, int type, double time, int kind, int subtype) {
    // A suppress call immediately before the closing call, with no rows in this iteration, drops
    // the closing line.
    if (log.stream == nullptr || (log.suppress != 0 && log.rowsWritten == 0)) return false;
    if (type == kEventLogCloseTermination) {
        FprintfC(log.stream, ";;;;%.16g;Termination;%d\n\n", time, log.iterationFailed);
    } else if (type == kEventLogCloseInitialization) {
        FprintfC(log.stream, subtype != 0 ? ";;;;%.16g;Initialization;%d\n\n" : ";;;;%.16g;Initialization (off);%d\n\n",
                 time, log.iterationFailed);
    } else {
        // For an ordinary iteration the kind goes into the "Type(s) logged" column of the header.
        FprintfC(log.stream, ";;;;%.16g;%d;%d\n\n", time, kind, log.iterationFailed);
    }
    return true;
}

// Flushes at most once per second of calendar time.
void throttledFlush(EventLogState& log) {
    int64_t now = eventLogSeconds();
    // E.g. last flush at 100: a call at 100 does not flush, one at 101 does.
    if (now >= log.lastFlush + 1) {
        fflush(log.stream);
        log.lastFlush = now;
    }
}
}  // namespace

int64_t eventLogSeconds() {
    if (clockSource != nullptr) return clockSource();
    return static_cast<int64_t>(time(nullptr));
}

void setEventLogClock(int64_t (*clock)()) { clockSource = clock; }

// In: dst with room for size bytes, src. The copy of src without '\n', cut to fit.
void removeNewlines(char* dst, size_t size, const char* src) {
    if (dst == nullptr || size == 0) return;
    size_t used = 0;
    // used + 1 < size keeps room for the terminator: size 4 and "ab\ncd" give "abc"; NULL src
    // gives "".
    for (const char* p = src != nullptr ? src : ""; *p != '\0' && used + 1 < size; ++p) {
        if (*p != '\n') dst[used++] = *p;
    }
    dst[used] = '\0';
}

void openEventLog() {
    EventLogState& log = state();
    // Either log option opens the file, but only once until resetEventLog clears openAttempted.
    if ((optionBits() & (kOptionEventLog | kOptionInitialEventLog)) == 0 || log.openAttempted != 0) return;
    if (log.stream == nullptr) {
        log.stream = fopen(kEventLogName, "w");
        // Recorded even when fopen fails, so resetEventLog has nothing to close then.
        ownStream = log.stream;
        if (log.stream == nullptr) {
            char message[kMessageSize];
            SnprintfC(message, sizeof(message), kCouldNotWrite, kEventLogName, strerror(errno));
            log.openAttempted = 1;
            runtimeOutput(kTypeOutput, message);
            return;
        }
    }
    log.openAttempted = 1;
    fputs(kEventLogHeader, log.stream);
}

// A positive type only sets the iteration number used by later rows, and opens no file.
void writeEventLog(int type, double time, int kind, const char* expression, int subtype, double value) {
    if ((optionBits() & kOptionEventLog) == 0) return;
    EventLogState& log = state();
    if (type > 0) {
        log.iteration = type;
        return;
    }
    // The first non-positive call opens the log and clears any stale failure flag.
    if (log.openAttempted == 0) {
        openEventLog();
        log.iterationFailed = 0;
    }
    if (log.suppressionCreated == 0) {
        log.suppressionCreated = 1;
        log.suppress = 0;
        log.rowsWritten = 0;
    }
    switch (type) {
        case kEventLogSuppress:
            log.suppress = 1;
            return;
        case kEventLogIterationFailed:
            log.iterationFailed = 1;
            break;
        case kEventLogCloseTermination:
        case kEventLogCloseInitialization:
        case kEventLogCloseIteration: {
            // The iteration state is reset whether or not the line was written, so the next
            // iteration starts clean.
            bool written = writeClosingLine(log, type, time, kind, subtype);
            log.iteration = 0;
            log.iterationFailed = 0;
            log.rowsWritten = 0;
            log.suppress = 0;
            if (written) throttledFlush(log);
            return;
        }
        case kEventLogRow:
            if (log.stream != nullptr) writeRow(log.stream, log.iteration, kind, expression, subtype, value);
            // Rows are counted even without a stream, so a closing call after them is not treated
            // as suppressed.
            log.rowsWritten += 1;
            break;
        default:
            break;
    }
    // Any call other than suppress or a closing call ends the suppression.
    log.suppress = 0;
}

void resetEventLog() {
    EventLogState& log = state();
    if (ownStream != nullptr && log.stream == ownStream) fclose(ownStream);
    ownStream = nullptr;
    // Defaults mean the next write opens "eventlog.txt" again, replacing its contents.
    log = EventLogState{};
}
