// The four-quadrant angle, the machine saturation function and the variable-change message.
#include "shared_power_functions.h"

#include <math.h>

#include "array_helpers.h"
#include "c_locale.h"
#include "messages.h"
#include "modelica_function.h"

namespace {
constexpr char kAtan3Name[] = "Modelica.Math.atan3";
constexpr char kSaturationName[] = "OpenIPSL.NonElectrical.Functions.SE";
constexpr char kVariableChangeFormat[] = "  Variable %.400s = %g at time %g";
constexpr size_t kVariableChangeBufferSize = 1000;

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Modelica.Math.atan3
// ---------------------------------------------------------------------------------------------

double Modelica_Math_atan3(double u1, double u2, double y0) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kAtan3Name);
    const double w = atan2(u1, u2);
    double y = w;
    if (y0 != 0.0) {  // a NaN y0 takes this branch too
        // turns = (pi + y0 - w) / 2pi, floored to whole turns: for w = pi and y0 = -3, turns is
        // about -0.48, the floor is -1, and y = pi - 2pi = -pi, within pi of y0.
        const double turns = SafeDivide(kPi + y0 - w, "3.141592653589793+y0-w", kTwoPi, "pi2");
        y = w + kTwoPi * IntegerFloor(turns);
    }
    LeaveModelicaFunction(&f);
    return y;
}

// ---------------------------------------------------------------------------------------------
// OpenIPSL.NonElectrical.Functions.SE
// ---------------------------------------------------------------------------------------------

double OpenIPSL_NonElectrical_Functions_SE(double u, double SE1, double SE2, double E1, double E2) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kSaturationName);
    double a = 0.0;
    // With SE2 = 0, a stays 0 and the square root is not taken.
    if (SE2 != 0.0) a = SafeSqrt(SafeDivide(SE1 * E1, "SE1*E1", SE2 * E2, "SE2*E2"), "SE1*E1/(SE2*E2)");
    // A is where the curve starts; a = 1 makes the divisor zero, and with a = 0, A equals E1.
    const double A = E2 - SafeDivide(E1 - E2, "E1-E2", a - 1.0, "a-1");
    double B = 0.0;
    // When E1 and E2 differ by less than 1e-15, B stays 0, and so does the result.
    if (!(fabs(E1 - E2) < 1e-15)) {
        const double aLess1 = a - 1.0;
        const double spread = E1 - E2;
        B = SafeDivide(SE2 * E2 * (aLess1 * aLess1), "SE2*E2*(a-1)^2", spread * spread, "(E1-E2)^2");
    }
    double y = 0.0;
    // Above A the result is B(u - A)^2 / u; u <= 0 is tested first, so the division by u never
    // sees zero.
    if (!(SE1 == 0.0 || u <= 0.0 || u <= A)) {
        const double excess = u - A;
        y = SafeDivide(B * (excess * excess), "B*(u-A)^2", u, "u");
    }
    LeaveModelicaFunction(&f);
    return y;
}

// ---------------------------------------------------------------------------------------------
// Change message of a discrete variable
// ---------------------------------------------------------------------------------------------

double logVariableChange(const char* name, double value, double time) {
    char text[kVariableChangeBufferSize];
    // A null name prints as empty text; the format cuts the name at 400 characters, which keeps
    // the text within the 1000-byte buffer.
    SnprintfC(text, sizeof(text), kVariableChangeFormat, name != nullptr ? name : "", value, time);
    LogMessage(text);
    return 1.0;
}
