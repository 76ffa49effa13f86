// The residual function of the network loop ("Tag: simulation.nonlinear[1]") of the two
// infinite-bus models: the machine's stator currents, the transformer, the lines line_2 to
// line_5, the infinite bus and the variable load, 24 currents and voltages.
//
// Both models give the loop the same equations. The model with noise keeps the same quantities
// at fixed distances from those of the model without noise (its seed values come first in W, its
// noise values before the load and the machine, its noise parameters before the load data), and
// adds its noise value to the load's active balance. The equations are written at the places of
// the model without noise; NetworkPlaces moves them to a model's own places.
//
// They read X, DP, W and the work reals, and write W and the work reals only, so that they can be
// evaluated on plain arrays.
#pragma once

namespace network_equations {

// The 24 iteration variables' names, in solver order (the names the solver reports); both models
// take the variables in this order.
inline constexpr int kNetworkVariableCount = 24;
extern const char* const kNetworkVariableNames[kNetworkVariableCount];

// A model's places, as distances from those of the model without noise.
struct NetworkPlaces {
    int network;       // W[5..174]: buses, lines, transformer and infinite generator
    int load;          // W[201..222]: the load's voltage, characteristic and operating point
    int stator;        // W[244..279]: the machine's constants and stator quantities
    int infiniteData;  // DP[55..56]: the infinite generator's impedance
    int loadData;      // DP[66..72]: the load characteristic and the size of its step
    int rotorAngle;    // X index of the machine's rotor angle
    int work;          // first of the 12 work reals of the loop (NetworkSlot order)
    int loadNoise;     // W index of the noise added to the load's active balance; -1: none
};

// The loop's work reals, from NetworkPlaces::work on.
enum NetworkSlot {
    kSlotCosX0,           // cos X[0]
    kSlotCobCosX0,        // infiniteGen's M_b / S_b times cos X[0]
    kSlotSinX0,           // sin X[0]
    kSlotCobSinX0,        // the same with sin X[0]
    kSlotSinRotor,        // sin of the rotor angle
    kSlotCosRotor,        // cos of the rotor angle
    kSlotCobSinRotor,     // the machine's CoB times sin of the rotor angle
    kSlotCobCosRotor,     // the same with the cosine
    kSlotLinesOpen,       // 1.0: every line carries no current
    kSlotLoadCurrentRe,   // constant-current factor times the real share
    kSlotLoadStepActive,  // 1.0: the load step is on
    kSlotLoadCurrentIm,   // constant-current factor times the imaginary share
};

// What the equations read besides the iteration variables (which are in W).
struct NetworkPoint {
    const double* X;
    const double* DP;
    double* W;
    double* work;           // the instance's work reals
    double lowVoltage;      // stored value of "variableLoad.v < 0.7"
    double veryLowVoltage;  // stored value of "variableLoad.v < 0.5"
};

// The load's factors at voltage v: of the constant-power share while v < 0.7 and of the
// constant-current share while v < 0.5, the exponent clamped at 690.8. The second may raise the
// power error of a zero voltage.
double loadPowerFactor(const NetworkPlaces& P, const double* DP, double v);
double loadCurrentFactor(const NetworkPlaces& P, const double* DP, double v);

// The intermediates from the iteration variables, with the load voltage and the load factors.
// May raise a model error.
void evaluateNetworkIntermediates(const NetworkPlaces& P, const NetworkPoint& p);
// The line switch, the load step and the load currents into the work reals.
void setNetworkSwitches(const NetworkPlaces& P, const NetworkPoint& p, double linesOpen, double loadStepActive);
// The 24 residuals at the values of the two calls above.
void evaluateNetworkResiduals(const NetworkPlaces& P, const NetworkPoint& p, double* residual);

}  // namespace network_equations
