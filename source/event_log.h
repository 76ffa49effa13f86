// The event log "eventlog.txt": one row per logged event of an event iteration and a closing
// line per iteration. Written only while option bit 0x2 of intInfo[1] is set.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Event-log actions (type argument of writeEventLog).
inline constexpr int kEventLogRow = -1;
inline constexpr int kEventLogCloseIteration = -2;
inline constexpr int kEventLogCloseInitialization = -3;
inline constexpr int kEventLogCloseTermination = -4;
inline constexpr int kEventLogIterationFailed = -5;
inline constexpr int kEventLogSuppress = -6;

// One event-log action: type > 0 sets the current iteration; -6..-1 as the constants above.
// A row (type -1) is chosen by kind and subtype; expression may be NULL.
void writeEventLog(int type, double time, int kind, const char* expression, int subtype, double value = 0.0);

// Opens "eventlog.txt" once (or takes the stream already set) and writes the header.
void openEventLog();

// Copies src into dst (size bytes, always terminated) without its newline characters.
void removeNewlines(char* dst, size_t size, const char* src);

// Current calendar time in whole seconds; the flush throttle of the event log reads it.
int64_t eventLogSeconds();
// Replaces the time source (NULL: the C library's time).
void setEventLogClock(int64_t (*clock)());

// Forgets the event-log state (closing a stream this module opened), so that the next event
// opens the log again. For a new run in the same process.
void resetEventLog();
