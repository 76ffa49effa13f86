// Modelica function calls from the equations of the infinite-bus models: while the function runs,
// callText is the outermost entry of the thread's function-name stack (the context's own
// call-text entry, companion word 0), so that an error inside it reports the call as the model
// writes it; afterwards the stack top and the companion word are cleared.
#pragma once

double callAtan3(const char* callText, double u1, double u2, double y0);
double callSaturation(const char* callText, double u, double SE1, double SE2, double E1, double E2);
