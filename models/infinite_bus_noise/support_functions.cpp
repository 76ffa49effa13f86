// Model-support functions of the noise model: the Modelica integer division and the Integer
// conversion of Reals that hold seeds, ids and state words.
#include <math.h>
#include <stdint.h>

#include "noise_functions.h"

// Division truncated toward zero: floor for a non-negative quotient, ceil otherwise.
double integerDiv(double a, double b) {
    const double q = a / b;
    return q >= 0.0 ? floor(q) : ceil(q);
}

int32_t IntegerTruncate(double x) {
    const double t = trunc(x);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return INT32_MIN;
    return int32_t(t);
}
