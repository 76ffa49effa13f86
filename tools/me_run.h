// Model exchange driven by the host: a classical 4th-order Runge-Kutta method on the states,
// state events located by bisection, time events and --at changes handled by event iteration.
#pragma once

#include "host_session.h"

RunEnd runModelExchange(HostSession& session, RunCounters* counters);
