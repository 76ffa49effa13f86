#include "runtime_globals.h"

namespace {
// The delay area starts with count 0, so that the first buffer made before any freeDelays gets
// number 1.
RuntimeGlobals defaultGlobals = {nullptr, nullptr, "?????", "?????", 0, 0, nullptr, nullptr, nullptr, {}, {}, {}, {}};
RuntimeGlobals* activeGlobals = nullptr;
}  // namespace

RuntimeGlobals* runtimeGlobals() { return activeGlobals != nullptr ? activeGlobals : &defaultGlobals; }
