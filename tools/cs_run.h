// Co-simulation: fmi2DoStep from communication point to communication point.
#pragma once

#include "host_session.h"

RunEnd runCoSimulation(HostSession& session, RunCounters* counters);
