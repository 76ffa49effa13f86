// Runtime services whose behaviour is not built yet. No model of the current build uses
// delays, and crossing prediction is switched off in every library.
#include "crossing_prediction.h"
#include "delay_buffers.h"

void resetDelayCounters() {}
void freeDelays() {}
void PredictCrossings(InstanceData*, double, int, int, double*, int, double*, int, double*, int*) {}
