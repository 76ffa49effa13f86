// Functions shared by the infinite-bus models with and without noise: the four-quadrant angle
// and the machine saturation function as generated Modelica functions (each runs under a frame
// named by its Modelica path), and the change message of a discrete variable.
#pragma once

// Modelica.Math.atan3. In: u1, u2, y0. Out: atan2(u1, u2) shifted by a multiple of 2*pi so that
// it lies within pi of y0; y0 == 0 leaves atan2(u1, u2) unshifted.
double Modelica_Math_atan3(double u1, double u2, double y0);

// OpenIPSL.NonElectrical.Functions.SE. In: u, SE1, SE2, E1, E2. Out: the quadratic saturation
// through (E1, SE1) and (E2, SE2); 0 when SE1 is 0 or u is not above the curve's start.
// Zero divisors and a negative radicand are model errors.
double OpenIPSL_NonElectrical_Functions_SE(double u, double SE1, double SE2, double E1, double E2);

// In: variable name, its new value, the time. Sends "  Variable <name> = <value> at time <time>"
// as a message (the name cut at 400 characters). Out: 1.0.
double logVariableChange(const char* name, double value, double time);
