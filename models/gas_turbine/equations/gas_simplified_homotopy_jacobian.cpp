// Simplified homotopy initialisation: the analytic Jacobians of its three systems. System 1
// differentiates the explicit equations of its residual pass through (reading t0..t16 of the
// same solver step); systems 2 and 3 have the negated temperature derivative of one enthalpy.

#include "gas_conventions.h"
#include "gas_init_b.h"

namespace gas_turbine {
namespace {
constexpr int n = kSimplifiedSystem1Size;
}  // namespace

// In: the variables and t0..t16 of the residual pass at the same x. Out: J (column-major, entry
// (r, c) at r + 11 c); j0..j21 in the work area.
void simplifiedSystem1Jacobian(const GasBody& b, double* J) {
    double* W = b.W;
    double* X = b.X;
    const double* DP = b.DP;
    const double* F = b.F;
    const double* t = b.R->workArea + kSimplifiedTemporaries;
    double* j = b.R->workArea + kSimplifiedJacobianTemporaries;

    // Derivatives of the maps and of the isentropic outlet enthalpy.
    const double D1 = tableDerivative(init_texts::kTurbinePhicDerU1, W[371], W[300], W[346], W[372], 1.0, 0.0);
    const double D2 = tableDerivative(init_texts::kTurbinePhicDerU2, W[371], W[300], W[346], W[372], 0.0, 1.0);
    const double D3 = tableDerivative(init_texts::kCompressorPressRatioDer, W[228], W[261], W[258], W[229], 1.0, 0.0);
    const double D4 = tableDerivative(init_texts::kCompressorPhicDer, W[256], W[261], W[258], W[257], 1.0, 0.0);
    const double D5 = tableDerivative(init_texts::kCompressorEtaDer, W[200], W[261], W[258], W[201], 1.0, 0.0);

    j[0] = W[303] * W[303];
    j[1] = SafeDivide(1.0, "1.0", j[0], "gtDyns.gasTurbine.turbine.inlet.p^2");
    j[2] = j[1] * t[12] + t[6] * D1;
    j[3] = SafeDivide(1.0, "1.0", t[2], "sqrt(gtDyns.gasTurbine.turbine.gas_in.T)");
    j[4] = F[10] * W[347];
    j[5] = t[3] * t[3];
    j[6] = SafeDivide(1.0, "1.0", j[5],
                      "(sqrt(gtDyns.gasTurbine.turbine.gas_in.T)*gtDyns.gasTurbine.turbine.N_T_design)^2");
    // j7..j11: H5 .. H1 (columns 0..4), j12: HT.
    for (int c = 0; c <= 5; ++c) {
        j[7 + c] = flueGasEnthalpyPartial(init_texts::kTurbineInletEnthalpyDer[c], W[266], &W[267], c);
    }
    j[13] = X[0] * X[1];
    j[14] = W[397] * W[441];
    j[15] = j[13] * j[14];
    j[16] = t[0] * t[0];
    j[17] = SafeDivide(1.0, "1.0", j[16],
                       "(gtDyns.gasTurbine.CombustionChamber1.fluegas.R*gtDyns.gasTurbine.CombustionChamber1."
                       "fluegas.T)^2");
    const double P =
        airIsentropicEnthalpyDerP2(init_texts::kCompressorIsentropicDer, W[90], DP[115], W[58], b.DP + 117);
    j[18] = P * W[19];
    j[19] = W[92] * W[92];
    j[20] = SafeDivide(1.0, "1.0", j[19], "gtDyns.gasTurbine.compressor.eta^2");
    j[21] = -W[39];

    // Compressor pressure ratio and flow maps.
    J[0 + n * 7] = t[8];
    J[0 + n * 9] = -D3;
    J[0 + n * 10] = t[8] * t[7] * W[490];
    J[1 + n * 9] = D4;
    J[1 + n * 10] = -t[8] * t[11];

    // Turbine flow map.
    J[2 + n * 7] = j[2];
    J[2 + n * 8] = -(t[13] * j[3] * 0.5 * W[39] + j[3] * j[6] * 50.0 * D2 * j[4]);
    J[2 + n * 10] = -(t[13] * t[2] + t[5] * j[2] * W[470]);

    // Chamber outlet enthalpy: C5 .. C1 by column, then CT.
    enthalpyEqualityRow(J, n, 3, &j[7], init_texts::kChamberEnthalpyPartial, X[1], &X[2], 6, 8);

    // Chamber gas energy balance: S5 .. S1 by column, then ST.
    for (int c = 0; c < 5; ++c) {
        const double S = flueGasEnthalpyDerfPartial(init_texts::kChamberEnthalpyDerf[c], X[1], &X[2], b.F + 2, c);
        // The generated sums take their terms in two orders (columns 1 and 4 differ).
        if (c == 1 || c == 4) {
            J[4 + n * c] = j[7 + c] * W[39] + S * W[426] - j[17] * kSensorColumnR[c] * j[15];
        } else {
            J[4 + n * c] = S * W[426] - j[17] * kSensorColumnR[c] * j[15] + j[7 + c] * W[39];
        }
    }
    J[4 + n * 5] = -W[398];
    J[4 + n * 6] = W[398] +
                   W[426] * flueGasEnthalpyDerfPartial(init_texts::kChamberEnthalpyDerf[5], X[1], &X[2], b.F + 2, 5) -
                   j[17] * j[14] * X[0] * W[419];
    J[4 + n * 7] = t[1] * j[14] + t[10] * j[18];
    J[4 + n * 8] = W[39] * j[12];
    J[4 + n * 9] = -j[20] * t[9] * W[19] * D5;
    J[4 + n * 10] = W[440] - W[88] + t[10] * t[7] * W[490] * j[18];

    // Wall energy balance and species balances.
    J[5 + n * 5] = W[398];
    J[5 + n * 6] = -W[398];
    flueGasSpeciesJacobian(b, J, n, 6, 10);
}

void simplifiedSystem2Jacobian(const GasBody& b, double* J) {
    J[0] = -flueGasEnthalpyPartial(init_texts::kPressDrop1EnthalpyPartial[5], b.W[456], &b.W[457], 5);
}

void simplifiedSystem3Jacobian(const GasBody& b, double* J) {
    J[0] = -airEnthalpyDerT(init_texts::kPressDrop2EnthalpyDerT, b.W[477], &b.W[478]);
}

}  // namespace gas_turbine
