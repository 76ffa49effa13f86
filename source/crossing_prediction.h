// Prediction of zero crossings from the history of the event indicators.
#pragma once

struct InstanceData;

void PredictCrossings(InstanceData* record, double time, int initialCall, int iterationActive, double* Z, int nrel,
                      double* F, int nx, double* realInfo, int* intInfo);
