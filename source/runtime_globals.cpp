/*
 * Hands out the active settings block, or a static default block while none is active.
 */
#include "runtime_globals.h"

namespace {
RuntimeGlobals defaultGlobals = {nullptr, nullptr, "?????", "?????", 0, 0, nullptr, {}, {}, {}};
RuntimeGlobals* activeGlobals = nullptr;
}  // namespace

RuntimeGlobals* runtimeGlobals() { return activeGlobals != nullptr ? activeGlobals : &defaultGlobals; }
