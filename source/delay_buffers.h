// Delay buffers of the model runtime.
#pragma once

// Restarts the delay bookkeeping at an initialisation call.
void resetDelayCounters();
// Releases every delay buffer.
void freeDelays();
