// Bits of the diagnostics option word intInfo[1] that more than one subsystem reads.
#pragma once

#include <stdint.h>

// Log events: relation changes, time events and event iterations (also into the event log).
inline constexpr int32_t kOptionEventLog = 0x2;
// With kOptionEventLog: log them during the initialisation call as well.
inline constexpr int32_t kOptionInitialEventLog = 0x4;
// Quiet: no error reports and no solver advice.
inline constexpr int32_t kOptionQuiet = 0x400;
