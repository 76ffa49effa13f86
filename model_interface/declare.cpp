// The declare step: the model's start values into the instance arrays.
#include "model_contract.h"
#include "template.h"

void declareWithWriter(double* x, double* p, double* u, char** strings, int* QiErr, int mode,
                       ResultGeneration* writer) {
    defaultStartValues(x, p, u, strings, QiErr, mode, 0, 0, 0, 0, 0, 0, writer);
}

void declare_(double* x, double* p, double* u, char** strings, int* QiErr) {
    declareWithWriter(x, p, u, strings, QiErr, 0, nullptr);
}
