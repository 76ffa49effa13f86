// initialization.nonlinear[3]: the analytic Jacobian, written right after the residuals of the
// same solver step (whose temporaries t0..t32 it reads). Rows follow the residuals, columns the
// iteration vector; the block has zeroed the matrix, and the 54 structural entries are written
// here. The derivative of a homotopy operator is the operator of the derivatives.

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "time_events.h"

namespace gas_turbine {
namespace {
// Leading dimension of J; every entry below is addressed as row + n * column.
constexpr int n = kInitSystem3Size;
}  // namespace

// In: the variables and t0..t32 of the residual pass at the same x. Out: J (column-major,
// entry (r, c) at r + 13 c); s0..s43 in the work area.
void initSystem3Jacobian(const GasBody& b, double* J) {
    double* W = b.W;
    double* X = b.X;
    const double* DP = b.DP;
    const double* F = b.F;
    InstanceData* R = b.R;
    // Read-only view of the residual pass's temporaries; this pass writes its own values through
    // s, at another offset of the same work area.
    const double* t = R->workArea + kInitSystem3Temporaries;
    double* s = R->workArea + kInitSystem3JacobianTemporaries;

    // Temporaries.
    s[0] = airEnthalpyDerT(init_texts::kPressDrop2EnthalpyDerT, W[477], &W[478]);
    s[1] = W[92] * W[92];
    // s[2] = 1/eta^2, because d(1/eta)/d eta = -1/eta^2 for the efficiency W[92] that divides
    // residual 0.
    s[2] = SafeDivide(1.0, "1.0", s[1], "gtDyns.gasTurbine.compressor.eta^2");
    s[3] = W[455] * W[455];
    s[4] = SafeDivide(1.0, "1.0", s[3], "gtDyns.gasTurbine.PressDrop1.gas.d^2");
    s[5] = W[303] * W[303];
    s[6] = SafeDivide(t[28], "gtDyns.FlueGasesSink.flange.m_flow*sqrt(gtDyns.gasTurbine.turbine.gas_in.T)", s[5],
                      "gtDyns.gasTurbine.turbine.inlet.p^2");
    s[8] = t[24] * tableDerivative(init_texts::kTurbinePhicDerU1, W[371], W[300], W[346], W[372], 1.0, 0.0);
    // s[9] is the slope of residual 3 with respect to the turbine inlet pressure W[303]: the map
    // term through W[300] = W[303]/p0, plus s[6] = t28/W[303]^2 from the term -t28/W[303].
    s[9] = s[6] + s[8];
    // Derivative of the homotopy drop t22*t21 with respect to the density W[455], since d(1/d)/dd
    // = -1/d^2 = -s[4]; the simplified branch does not use density, hence 0. Multiplied by s[9],
    // it carries density changes into residual 3.
    s[10] = HomotopyBlend(-s[4] * t[21], 0.0, R) * s[9];
    s[11] = X[0] * W[456] * s[10];
    s[12] = t[14] * t[14];
    s[13] = SafeDivide(1.0, "1.0", s[12], "(gtDyns.gasTurbine.PressDrop1.gas.R*gtDyns.gasTurbine.PressDrop1.gas.T)^2");
    s[14] = W[476] * W[476];
    s[15] = SafeDivide(1.0, "1.0", s[14], "gtDyns.gasTurbine.PressDrop2.gas.d^2");
    s[16] = HomotopyBlend(-s[15] * t[6], 0.0, R);
    // Total slope of residual 3 with respect to X[0]: directly through W[303], and through W[455]
    // = t15*X[0] via s[10].
    s[17] = s[9] - t[15] * s[10];
    s[18] = s[16] * s[17];
    s[19] = W[90] * W[483];
    s[20] = t[0] * t[0];
    s[21] = SafeDivide(1.0, "1.0", s[20], "(gtDyns.gasTurbine.PressDrop2.gas.R*gtDyns.gasTurbine.PressDrop2.gas.T)^2");
    s[22] = SafeDivide(1.0, "1.0", t[5],
                       "sqrt(gtDyns.AirSource.flange.m_flow*gtDyns.AirSource.flange.m_flow+gtDyns.gasTurbine."
                       "PressDrop2.wnom*gtDyns.gasTurbine.PressDrop2.wnf*(gtDyns.gasTurbine.PressDrop2.wnom*gtDyns."
                       "gasTurbine.PressDrop2.wnf))");
    // d/dw of w*sqrt(w^2+c) is sqrt + w^2/sqrt = t5 + s22*t2; for w = 3 and c = 16 that is 5 + 9/5
    // = 6.8.
    s[23] = t[5] + s[22] * t[2];
    // Slope of the pressure-drop-2 homotopy term with respect to the air flow; column 7 takes it
    // with a plus sign, because W[19] = W[41] - W[39] flips the sign of X[0]'s dependence.
    s[24] = HomotopyBlend(t[7] * (-DP[172]) * s[23], -t[8] * W[490], R);
    s[25] = SafeDivide(1.0, "1.0", t[20],
                       "sqrt(gtDyns.FlueGasesSink.flange.m_flow*gtDyns.FlueGasesSink.flange.m_flow+gtDyns.gasTurbine."
                       "PressDrop1.wnom*gtDyns.gasTurbine.PressDrop1.wnf*(gtDyns.gasTurbine.PressDrop1.wnom*gtDyns."
                       "gasTurbine.PressDrop1.wnf))");
    // The same derivative form for pressure drop 1 in the flow W[39].
    s[26] = t[20] + s[25] * t[17];
    s[27] = SafeDivide(1.0, "1.0", t[11], "sqrt(gtDyns.gasTurbine.turbine.gas_in.T)");
    s[28] = F[10] * W[347];
    s[29] = t[12] * t[12];
    s[30] = SafeDivide(1.0, "1.0", s[29],
                       "(sqrt(gtDyns.gasTurbine.turbine.gas_in.T)*gtDyns.gasTurbine.turbine.N_T_design)^2");
    for (int c = 0; c < 5; ++c) {
        s[31 + c] = flueGasEnthalpyPartial(init_texts::kTurbineInletEnthalpyDer[c], W[266], &W[267], c);
    }
    s[36] = flueGasEnthalpyPartial(init_texts::kTurbineInletEnthalpyDer[5], W[266], &W[267], 5);
    s[37] = X[0] * X[1];
    s[38] = W[397] * W[441];
    s[39] = s[37] * s[38];
    s[40] = t[9] * t[9];
    s[41] = SafeDivide(1.0, "1.0", s[40],
                       "(gtDyns.gasTurbine.CombustionChamber1.fluegas.R*gtDyns.gasTurbine.CombustionChamber1."
                       "fluegas.T)^2");
    s[42] = s[16] * s[38];
    s[43] = -W[39];

    // Compressor rows.
    J[0 + n * 6] = s[0];
    J[0 + n * 8] =
        s[2] * t[25] * tableDerivative(init_texts::kCompressorEtaDer, W[200], W[261], W[258], W[201], 1.0, 0.0);
    J[0 + n * 9] =
        -t[26] * airIsentropicEnthalpyDerP2(init_texts::kCompressorIsentropicDer, W[90], DP[115], W[58], b.DP + 117);
    J[1 + n * 8] = -tableDerivative(init_texts::kCompressorPressRatioDer, W[228], W[261], W[258], W[229], 1.0, 0.0);
    J[1 + n * 9] = t[16];
    // Column 7 differentiates with respect to W[39]; through W[19] = W[41] - W[39], the term
    // t16*W[19]*t27 of residual 2 picks up the factor -1.
    J[2 + n * 7] = t[16] * (-1.0) * t[27];
    J[2 + n * 8] = tableDerivative(init_texts::kCompressorPhicDer, W[256], W[261], W[258], W[257], 1.0, 0.0);

    // Turbine flow map.
    for (int c = 0; c < 5; ++c) J[3 + n * c] = s[13] * kSensorColumnR[c] * s[11];
    J[3 + n * 5] = s[13] * s[10] * X[0] * W[463];
    J[3 + n * 6] = s[21] * s[18] * s[19];
    // W[39] reaches residual 3 by three paths: X[0] through pressure drop 2 (s24*s17), the inlet
    // pressure through pressure drop 1's homotopy slope times s[9], and -t29*t11 from t28 =
    // W[39]*t11.
    J[3 + n * 7] = s[24] * s[17] - s[9] * HomotopyBlend(t[22] * DP[160] * s[26], t[23] * W[470], R) - t[29] * t[11];
    // Column 9 is W[90]; X[0] moves one to one with it, less the density path through W[476] =
    // t1*W[90], which gives s[17]*(1 - t1*s[16]).
    J[3 + n * 9] = s[17] - t[1] * s[18];
    // In the first term, t28 = W[39]*t11 with t11 = sqrt(T), and d sqrt(T)/dT = 0.5/sqrt(T) =
    // 0.5*s[27].
    J[3 + n * 10] =
        -(t[29] * s[27] * 0.5 * W[39] +
          s[27] * s[30] * 50.0 *
              tableDerivative(init_texts::kTurbinePhicDerU2, W[371], W[300], W[346], W[372], 0.0, 1.0) * s[28]);

    // Chamber outlet enthalpy.
    enthalpyEqualityRow(J, n, 4, &s[31], init_texts::kChamberEnthalpyPartial, X[1], &X[2], 11, 10);

    // Chamber gas energy balance.
    for (int c = 0; c < 5; ++c) {
        J[5 + n * c] =
            s[31 + c] * W[39] +
            flueGasEnthalpyDerfPartial(init_texts::kChamberEnthalpyDerf[c], X[1], &X[2], b.F + 2, c) * W[426] -
            s[41] * kSensorColumnR[c] * s[39];
    }
    // Residual 5 contains +t31 = W[19]*W[88], and W[88] depends on W[477] with slope s[0], giving
    // W[19]*s[0]; the other term is the density path shared with row 3.
    J[5 + n * 6] = s[21] * t[10] * s[42] * s[19] + W[19] * s[0];
    J[5 + n * 7] = W[440] - W[88] + t[10] * s[24] * s[38];
    J[5 + n * 9] = t[10] * s[38] - t[1] * t[10] * s[42];
    J[5 + n * 10] = W[39] * s[36];
    J[5 + n * 11] = W[398] +
                    W[426] * flueGasEnthalpyDerfPartial(init_texts::kChamberEnthalpyDerf[5], X[1], &X[2], b.F + 2, 5) -
                    s[41] * s[38] * X[0] * W[419];
    // t32 = W[398]*(X[1] - X[7]) in residual 5 gives -W[398] for X[7].
    J[5 + n * 12] = (-1.0) * W[398];

    // Wall energy balance and species balances.
    J[6 + n * 11] = -W[398];
    // Residual 6 = -t32, so its signs are the opposite of those in residual 5.
    J[6 + n * 12] = W[398];
    flueGasSpeciesJacobian(b, J, n, 7, 7);

    // Gas of pressure drop 1 at the chamber outlet enthalpy.
    enthalpyEqualityRow(J, n, 12, &s[31], init_texts::kPressDrop1EnthalpyPartial, W[456], &W[457], 5, 10);
}

}  // namespace gas_turbine
