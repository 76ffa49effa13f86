// Residuals and analytic Jacobian of the network and stator loop ("Tag: simulation.nonlinear[1]"); the
// residual equations are those of both infinite-bus models (network_equations.h).
//
// Every line section is a pi-equivalent with shunt admittance G + jB and series impedance
// R + jX; seen from the end with voltage (pr, pi) and current (ir, ii) towards the far end
// with voltage (nr, ni) its two residuals are
//   real: (pr - nr) - R*(ir - pr*G + pi*B) + X*(ii - (pr*B + pi*G))
//   imag: (pi - ni) - (R*(ii - (pr*B + pi*G)) + X*(ir - pr*G + pi*B))
// and, while the line switch is set, the end current itself (the section carries no current).
//
// The Jacobian follows the residuals through their intermediates: the partial derivatives of
// the intermediates are kept as terms in the work area, and the assembly combines them with the
// section coefficients, which are constant for given parameters.
#include "simulation_system.h"

#include <math.h>

#include "messages.h"

namespace simulation_system {

namespace {

// Texts of the guarded operations.
constexpr char kLoadVoltageText[] = "variableLoad.v";
constexpr char kExponentText[] = "variableLoad.b2";
constexpr char kExponentMinusOneText[] = "variableLoad.b2-1";
constexpr char kExponentMinusOnePointZeroText[] = "variableLoad.b2-1.0";
constexpr char kExponentMinusTwoText[] = "variableLoad.b2-2.0";
constexpr char kOneText[] = "1.0";
constexpr char kLoadVoltageDenominator[] = "sqrt(line_5.n.vr^2+line_5.n.vi^2)";

// Largest exponent of the load's current characteristic.
constexpr double kExponentLimit = 690.8;

// Columns of the iteration variables (solver order).
enum Column {
    cW115, cW172, cW306, cW307, cW37, cW38, cW62, cW130, cW135, cW134, cW132, cW133,
    cW131, cW89, cW64, cW93, cW91, cW92, cW90, cW88, cW63, cW61, cW173, cW114
};

// Shunt and series data of a line section: first W index of G, B, R, X.
struct Section {
    double G, B, R, X;
};
Section section(const double* W, int first) { return {W[first], W[first + 1], W[first + 2], W[first + 3]}; }

constexpr int kSection1 = 57;   // BUS1 - GEN2
constexpr int kSection2 = 75;   // line_2
constexpr int kSection3 = 102;  // line_3
constexpr int kSection4 = 126;  // line_4
constexpr int kSection5 = 144;  // line_5


// The load's factor of the constant-current share while the voltage is below 0.5, and its
// exponential part.
double currentCharacteristicExponential(const double* DP, double v) {
    const double a = -DP[83] * SafePower(v, kLoadVoltageText, DP[84], kExponentText);
    return a < kExponentLimit ? exp(a) : exp(kExponentLimit);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Residual evaluation (the equations shared with the model without noise, network_equations.h)
// ---------------------------------------------------------------------------------------------
void evaluateIntermediates(const NetworkPoint& p) { network_equations::evaluateNetworkIntermediates(kNetworkPlaces, p); }

void evaluateResiduals(const NetworkPoint& p, double* r) { network_equations::evaluateNetworkResiduals(kNetworkPlaces, p, r); }

// ---------------------------------------------------------------------------------------------
// Jacobian
// ---------------------------------------------------------------------------------------------
void evaluateJacobianTerms(const NetworkPoint& p) {
    const double* DP = p.DP;
    const double* W = p.W;
    double* wk = p.work;
    double* t = wk + kTerms;
    const double s5 = wk[kSinRotor];
    const double c5 = wk[kCosRotor];
    const double s0 = wk[kSinAngle];
    const double c0 = wk[kCosAngle];

    // W[308] = -(W[323] + W[295]*Id) with W[323] = -(W[325] + W[291]*Iq); W[309] = W[324] -
    // W[290]*Id - W[295]*Iq.
    const double w308Id = -W[295];
    const double w308Iq = W[291];
    const double w309Id = -W[290];
    const double w309Iq = -W[295];
    t[kW8Id] = s5 * w309Id - c5 * w308Id;
    t[kW8Iq] = s5 * w309Iq - c5 * w308Iq;
    t[kW7Id] = s5 * w308Id + c5 * w309Id;
    t[kW7Iq] = s5 * w308Iq + c5 * w309Iq;
    t[kW35Id] = wk[kScaledSinRotor];
    t[kW35Iq] = wk[kScaledCosRotor];
    t[kW36Id] = -wk[kScaledCosRotor];
    t[kW36Iq] = wk[kScaledSinRotor];
    t[kW18Id] = t[kW8Id] - (W[44] * t[kW36Id] + W[43] * t[kW35Id]);
    t[kW18Iq] = t[kW8Iq] - (W[44] * t[kW36Iq] + W[43] * t[kW35Iq]);
    t[kW17Id] = t[kW7Id] - W[44] * t[kW35Id] + W[43] * t[kW36Id];
    t[kW17Iq] = t[kW7Iq] - W[44] * t[kW35Iq] + W[43] * t[kW36Iq];

    // W[170] = DP[59]*iq - DP[58]*id; W[171] = X[1] - DP[58]*iq - DP[59]*id.
    t[kW29id] = s0 * (-DP[58]) + c0 * (-DP[59]);
    t[kW29iq] = s0 * DP[59] + c0 * (-DP[58]);
    t[kW30id] = s0 * (-DP[59]) - c0 * (-DP[58]);
    t[kW30iq] = s0 * (-DP[58]) - c0 * DP[59];
    t[kW47id] = wk[kScaledSinAngle];
    t[kW47iq] = wk[kScaledCosAngle];
    t[kW48id] = -wk[kScaledCosAngle];
    t[kW48iq] = wk[kScaledSinAngle];

    // Load voltage and characteristic.
    const double v = W[221];
    const double inverseV = SafeDivide(1.0, kOneText, v, kLoadVoltageDenominator);
    t[kVvr] = W[132] * inverseV;
    t[kVvi] = W[133] * inverseV;
    t[kW237v] = p.lowVoltage != 0.0 ? DP[87] * DP[88] * cos(v * DP[88]) - DP[86] * DP[88] * sin(v * DP[88]) : 0.0;
    if (p.veryLowVoltage != 0.0) {
        const double e = currentCharacteristicExponential(DP, v);
        t[kW238v] = e * DP[83] * DP[84] * SafePower(v, kLoadVoltageText, DP[84] - 2.0, kExponentMinusTwoText) *
                        (DP[84] - 1.0) -
                    DP[83] * DP[84] * SafePower(v, kLoadVoltageText, DP[84] - 1.0, kExponentMinusOneText) * DP[83] *
                        SafePower(v, kLoadVoltageText, DP[84] - 1.0, kExponentMinusOnePointZeroText) * DP[84] * e;
    } else {
        t[kW238v] = 0.0;
    }
    const bool window = wk[kLoadStepWindow] != 0.0;
    const double P = window ? W[231] + DP[89] : W[231];
    const double Q = window ? W[232] + W[242] : W[232];
    t[kActiveLoadV] = wk[kCurrentShareRe] + v * W[233] * t[kW238v] + 2.0 * W[235] * v + P * t[kW237v];
    t[kReactiveLoadV] = wk[kCurrentShareIm] + v * W[234] * t[kW238v] + 2.0 * W[236] * v + Q * t[kW237v];
}

namespace {

// The matrix seen by rows and columns; every write goes to a pattern entry.
struct Matrix {
    double* m;
    double& operator()(int row, int column) const { return m[kSize * column + row]; }
};

// Partial derivatives of the two residual forms of a section with respect to the end voltage:
// real form by pr and pi, imaginary form by pr and pi. The far voltage enters with -1 and the
// currents with -R, X (real) and -X, -R (imaginary).
struct SectionSlopes {
    double realPr, realPi, imagPr, imagPi;
    double R, X;
};
SectionSlopes slopes(const Section& s) {
    const double diagonal = 1.0 + s.R * s.G - s.X * s.B;
    const double cross = s.R * s.B + s.X * s.G;
    return {diagonal, -cross, cross, diagonal, s.R, s.X};
}

// A quantity that depends on at most two iteration variables: the columns and the slopes.
struct Dependence {
    int column[2];
    double slope[2];
    int count;
};
Dependence on(int c) { return {{c, 0}, {1.0, 0.0}, 1}; }
Dependence on(int c1, double d1, int c2, double d2) { return {{c1, c2}, {d1, d2}, 2}; }
Dependence scaled(Dependence d, double k) {
    for (int i = 0; i < d.count; ++i) d.slope[i] *= k;
    return d;
}

// Adds k * d(quantity) to row.
void add(const Matrix& J, int row, const Dependence& d, double k) {
    for (int i = 0; i < d.count; ++i) J(row, d.column[i]) += k * d.slope[i];
}

// A section residual in the closed state: end voltage (pr, pi), far voltage, currents.
struct Ends {
    Dependence pr, pi, far, ir, ii;
};
void addSectionReal(const Matrix& J, int row, const SectionSlopes& s, const Ends& e) {
    add(J, row, e.pr, s.realPr);
    add(J, row, e.pi, s.realPi);
    add(J, row, e.far, -1.0);
    add(J, row, e.ir, -s.R);
    add(J, row, e.ii, s.X);
}
void addSectionImag(const Matrix& J, int row, const SectionSlopes& s, const Ends& e) {
    add(J, row, e.pr, s.imagPr);
    add(J, row, e.pi, s.imagPi);
    add(J, row, e.far, -1.0);
    add(J, row, e.ir, -s.X);
    add(J, row, e.ii, -s.R);
}

// Non-zero pattern: for each column the rows, ended by -1.
constexpr int kPatternRows[kSize][11] = {
    {0, 1, 22, 23, -1},
    {0, 1, 5, 15, 17, 21, 22, 23, -1},
    {1, 2, 3, 4, 5, 13, 19, 20, 21, 22, -1},
    {1, 2, 3, 4, 5, 13, 19, 20, 21, 22, -1},
    {2, 3, 5, 21, -1},
    {2, 3, 5, 21, -1},
    {4, 5, 20, 21, -1},
    {6, 11, 13, 19, -1},
    {7, 8, 9, 10, -1},
    {7, 8, 9, 10, -1},
    {6, 7, 8, 9, 10, -1},
    {7, 8, 9, 10, 11, -1},
    {6, 11, 13, 19, -1},
    {12, 13, 18, 19, -1},
    {4, 6, 7, 11, 12, 13, 14, 18, 19, -1},
    {14, 15, 16, 17, -1},
    {0, 12, 14, 15, 16, 17, -1},
    {14, 15, 16, 17, -1},
    {14, 15, 16, 17, 18, 23, -1},
    {12, 13, 18, 19, -1},
    {6, 8, 11, 12, 13, 16, 18, 19, 20, -1},
    {4, 5, 20, 21, -1},
    {0, 1, 5, 15, 17, 21, 22, 23, -1},
    {0, 1, 22, 23, -1},
};

}  // namespace

bool inPattern(int row, int column) {
    if (column < 0 || column >= kSize) return false;
    for (int k = 0; kPatternRows[column][k] >= 0; ++k) {
        if (kPatternRows[column][k] == row) return true;
    }
    return false;
}

void assembleJacobian(const double* work, const double* W, const double* DP, double* matrix) {
    (void)DP;
    const double* t = work + kTerms;
    const Matrix J{matrix};
    // The pattern entries start from zero; each residual then adds its slopes.
    for (int column = 0; column < kSize; ++column) {
        for (int k = 0; kPatternRows[column][k] >= 0; ++k) J(kPatternRows[column][k], column) = 0.0;
    }

    // Intermediates as functions of the iteration variables.
    const Dependence gen1Vr = on(cW306, t[kW7Id], cW307, t[kW7Iq]);
    const Dependence gen1Vi = on(cW306, t[kW8Id], cW307, t[kW8Iq]);
    const Dependence bus1Vr = on(cW306, t[kW17Id], cW307, t[kW17Iq]);
    const Dependence bus1Vi = on(cW306, t[kW18Id], cW307, t[kW18Iq]);
    const Dependence gen2Vr = on(cW172, t[kW29id], cW173, t[kW29iq]);
    const Dependence gen2Vi = on(cW172, t[kW30id], cW173, t[kW30iq]);
    // First section's current at GEN2: (W[47], W[48]) = (-(W[164] + W[114]), -(W[165] + W[115])).
    const Dependence s1GenIr = on(cW172, t[kW47id], cW173, t[kW47iq]);
    const Dependence s1GenIi = on(cW172, t[kW48id], cW173, t[kW48iq]);
    const Dependence s1BusIr = on(cW61, -1.0, cW37, -1.0);    // W[45]
    const Dependence s1BusIi = on(cW62, -1.0, cW38, -1.0);    // W[46]
    const Dependence l2nIr = on(cW88, -1.0, cW130, -1.0);     // W[65]
    const Dependence l2nIi = on(cW89, -1.0, cW131, -1.0);     // W[66]
    const Dependence l3nIr = on(cW92);
    const Dependence l3nIi = on(cW93);

    const bool open = work[kLineSwitch] != 0.0;
    if (open) {
        // Each section residual is its end current.
        const struct {
            int row;
            Dependence current;
            double sign;
        } currents[] = {
            {0, on(cW115), 1.0},   {4, on(cW62), 1.0},   {5, s1BusIi, 1.0},   {6, on(cW130), 1.0},
            {7, on(cW135), 1.0},   {8, on(cW134), 1.0},  {11, on(cW131), 1.0}, {12, on(cW89), 1.0},
            {13, l2nIi, 1.0},      {14, l3nIi, 1.0},     {15, l3nIi, -1.0},    {16, l3nIr, 1.0},
            {17, l3nIr, -1.0},     {18, on(cW88), 1.0},  {19, l2nIr, 1.0},     {20, on(cW61), 1.0},
            {21, s1BusIr, 1.0},    {23, on(cW114), 1.0},
        };
        for (const auto& c : currents) add(J, c.row, c.current, c.sign);
        add(J, 1, s1GenIi, 1.0);
        add(J, 1, on(cW115), -1.0);
        add(J, 22, s1GenIr, 1.0);
        add(J, 22, on(cW114), -1.0);
    } else {
        const SectionSlopes k1 = slopes(section(W, kSection1));
        const SectionSlopes k2 = slopes(section(W, kSection2));
        const SectionSlopes k3 = slopes(section(W, kSection3));
        const SectionSlopes k4 = slopes(section(W, kSection4));
        const SectionSlopes k5 = slopes(section(W, kSection5));
        const Dependence l2nVr = on(cW63);
        const Dependence l2nVi = on(cW64);
        const Dependence l3nVr = on(cW90);
        const Dependence l3nVi = on(cW91);
        const Dependence l5nVr = on(cW132);
        const Dependence l5nVi = on(cW133);

        // Row 0 and 23: line_4 from GEN2; rows 15 and 17: line_4 at the line_3.n end.
        addSectionImag(J, 0, k4, {gen2Vr, gen2Vi, l3nVi, on(cW114), on(cW115)});
        addSectionReal(J, 23, k4, {gen2Vr, gen2Vi, l3nVr, on(cW114), on(cW115)});
        addSectionImag(J, 15, k4, {l3nVr, l3nVi, gen2Vi, scaled(l3nIr, -1.0), scaled(l3nIi, -1.0)});
        addSectionReal(J, 17, k4, {l3nVr, l3nVi, gen2Vr, scaled(l3nIr, -1.0), scaled(l3nIi, -1.0)});
        // Rows 1, 22 and 5, 21: the first section from GEN2 and from BUS1. The currents at GEN2
        // hold -W[114], -W[115] besides the generator's share.
        addSectionImag(J, 1, k1, {gen2Vr, gen2Vi, bus1Vi, s1GenIr, s1GenIi});
        add(J, 1, on(cW114), k1.X);    // -X * d(W[47]) / d W[114] = X
        add(J, 1, on(cW115), k1.R);    // -R * d(W[48]) / d W[115] = R
        addSectionReal(J, 22, k1, {gen2Vr, gen2Vi, bus1Vr, s1GenIr, s1GenIi});
        add(J, 22, on(cW114), k1.R);   // -R * d(W[47]) / d W[114]
        add(J, 22, on(cW115), -k1.X);  // X * d(W[48]) / d W[115]
        addSectionImag(J, 5, k1, {bus1Vr, bus1Vi, gen2Vi, s1BusIr, s1BusIi});
        addSectionReal(J, 21, k1, {bus1Vr, bus1Vi, gen2Vr, s1BusIr, s1BusIi});
        // Rows 4, 20 (line_2 from BUS1) and 13, 19 (line_2 from its n end).
        addSectionImag(J, 4, k2, {bus1Vr, bus1Vi, l2nVi, on(cW61), on(cW62)});
        addSectionReal(J, 20, k2, {bus1Vr, bus1Vi, l2nVr, on(cW61), on(cW62)});
        addSectionImag(J, 13, k2, {l2nVr, l2nVi, bus1Vi, l2nIr, l2nIi});
        addSectionReal(J, 19, k2, {l2nVr, l2nVi, bus1Vr, l2nIr, l2nIi});
        // Rows 12, 18 (line_3 from its p end) and 14, 16 (from its n end).
        addSectionImag(J, 12, k3, {l2nVr, l2nVi, l3nVi, on(cW88), on(cW89)});
        addSectionReal(J, 18, k3, {l2nVr, l2nVi, l3nVr, on(cW88), on(cW89)});
        addSectionImag(J, 14, k3, {l3nVr, l3nVi, l2nVi, l3nIr, l3nIi});
        addSectionReal(J, 16, k3, {l3nVr, l3nVi, l2nVr, l3nIr, l3nIi});
        // Rows 6, 11 (line_5 from its p end) and 7, 8 (from its n end).
        addSectionReal(J, 6, k5, {l2nVr, l2nVi, l5nVr, on(cW130), on(cW131)});
        addSectionImag(J, 11, k5, {l2nVr, l2nVi, l5nVi, on(cW130), on(cW131)});
        addSectionImag(J, 7, k5, {l5nVr, l5nVi, l2nVi, on(cW134), on(cW135)});
        addSectionReal(J, 8, k5, {l5nVr, l5nVi, l2nVr, on(cW134), on(cW135)});
    }

    // Rows 2 and 3: the transformer.
    J(2, cW37) += W[44];
    J(2, cW38) += -W[43];
    add(J, 2, bus1Vr, -1.0);
    add(J, 2, gen1Vr, 1.0);
    J(3, cW37) += W[43];
    J(3, cW38) += W[44];
    add(J, 3, bus1Vi, -1.0);
    add(J, 3, gen1Vi, 1.0);

    // Rows 9 and 10: the load, through its voltage v and the bus voltage and current.
    J(9, cW132) += W[134] + t[kActiveLoadV] * t[kVvr];
    J(9, cW133) += W[135] + t[kActiveLoadV] * t[kVvi];
    J(9, cW134) += W[132];
    J(9, cW135) += W[133];
    J(10, cW132) += -W[135] + t[kReactiveLoadV] * t[kVvr];
    J(10, cW133) += W[134] + t[kReactiveLoadV] * t[kVvi];
    J(10, cW134) += W[133];
    J(10, cW135) += -W[132];
}

}  // namespace simulation_system
