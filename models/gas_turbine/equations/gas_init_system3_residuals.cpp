// initialization.nonlinear[3]: the residual evaluation. From the thirteen iteration variables it
// computes the flue-gas path (composition, densities, pressures), the compressor and turbine map
// values and the chamber balances, and fills the thirteen residuals. The temporaries t0..t32
// stay in the work area for the Jacobian pass of the same solver step.

#include "gas_conventions.h"
#include "gas_init_b.h"
#include "time_events.h"

namespace gas_turbine {

// In: W[652..656], W[456], W[477], W[39], W[261], W[90], W[266], X[1], X[7] and the inputs of
// the section. Out: residual[0..12]; W, X[0], X[2..6] of the flue-gas path; t0..t32.
void initSystem3Residual(const GasBody& b, double* residual) {
    double* W = b.W;
    double* X = b.X;
    const double* DP = b.DP;
    double* t = b.R->workArea + kInitSystem3Temporaries;
    InstanceData* R = b.R;

    // The sensor composition stands for the whole flue-gas path.
    for (int i = 0; i < 5; ++i) {
        W[267 + i] = W[652 + i];
        X[2 + i] = W[652 + i];
        W[457 + i] = W[652 + i];
    }
    W[419] = flueGasConstant(&X[2]);
    W[19] = W[41] - W[39];

    // Pressure drop 2 (compressor outlet to chamber).
    t[0] = W[483] * W[477];
    t[1] = SafeDivide(1.0, "1.0", t[0], "gtDyns.gasTurbine.PressDrop2.gas.R*gtDyns.gasTurbine.PressDrop2.gas.T");
    W[476] = t[1] * W[90];
    t[2] = W[19] * W[19];
    t[3] = W[489] * DP[175];
    t[4] = t[3] * t[3];
    t[5] = SafeSqrt(t[2] + t[4],
                    "gtDyns.AirSource.flange.m_flow*gtDyns.AirSource.flange.m_flow+gtDyns.gasTurbine.PressDrop2.wnom*"
                    "gtDyns.gasTurbine.PressDrop2.wnf*(gtDyns.gasTurbine.PressDrop2.wnom*gtDyns.gasTurbine."
                    "PressDrop2.wnf)");
    t[6] = -DP[172] * W[19] * t[5];
    t[7] = SafeDivide(1.0, "1.0", W[476], "gtDyns.gasTurbine.PressDrop2.gas.d");
    t[8] = SafeDivide(1.0, "1.0", W[489], "gtDyns.gasTurbine.PressDrop2.wnom");
    X[0] = W[90] - HomotopyBlend(t[7] * t[6], -t[8] * W[490] * W[19], R);

    // Chamber gas.
    chamberGas(b, &t[9]);

    // Turbine speed and pressure drop 1 (chamber to turbine inlet).
    correctedTurbineSpeed(b, &t[11]);
    W[463] = flueGasConstant(&W[457]);
    t[14] = W[463] * W[456];
    t[15] = SafeDivide(1.0, "1.0", t[14], "gtDyns.gasTurbine.PressDrop1.gas.R*gtDyns.gasTurbine.PressDrop1.gas.T");
    W[455] = t[15] * X[0];

    // Compressor.
    W[92] = tableValue(init_texts::kCompressorEta, W[200], W[261], W[258], W[201]);
    W[87] = airIsentropicEnthalpy(init_texts::kCompressorIsentropic, W[90], DP[115], W[58], b.DP + 117);
    W[88] = airEnthalpy(init_texts::kCompressorHout, W[477], &W[478]);
    W[260] = tableValue(init_texts::kCompressorPhic, W[256], W[261], W[258], W[257]);
    t[16] = SafeDivide(1.0, "1.0", DP[115], "gtDyns.AirSource.p0");
    W[93] = t[16] * W[90];

    t[17] = W[39] * W[39];
    t[18] = W[469] * DP[163];
    t[19] = t[18] * t[18];
    t[20] = SafeSqrt(t[17] + t[19],
                     "gtDyns.FlueGasesSink.flange.m_flow*gtDyns.FlueGasesSink.flange.m_flow+gtDyns.gasTurbine."
                     "PressDrop1.wnom*gtDyns.gasTurbine.PressDrop1.wnf*(gtDyns.gasTurbine.PressDrop1.wnom*gtDyns."
                     "gasTurbine.PressDrop1.wnf)");
    t[21] = DP[160] * W[39] * t[20];
    t[22] = SafeDivide(1.0, "1.0", W[455], "gtDyns.gasTurbine.PressDrop1.gas.d");
    t[23] = SafeDivide(1.0, "1.0", W[469], "gtDyns.gasTurbine.PressDrop1.wnom");
    W[303] = X[0] - HomotopyBlend(t[22] * t[21], t[23] * W[470] * W[39], R);

    // Turbine.
    t[24] = SafeDivide(1.0, "1.0", DP[121], "gtDyns.FlueGasesSink.p0");
    W[300] = t[24] * W[303];
    W[348] = tableValue(init_texts::kTurbinePhic, W[371], W[300], W[346], W[372]);
    W[440] = flueGasEnthalpy(init_texts::kTurbineInletEnthalpy, W[266], &W[267]);
    W[441] = flueGasEnthalpyChange(init_texts::kChamberEnthalpyDer, X[1], &X[2], b.F + 2);
    W[439] = W[441] * W[426];

    t[25] = W[87] - W[20];
    t[26] = SafeDivide(1.0, "1.0", W[92], "gtDyns.gasTurbine.compressor.eta");
    t[27] = SafeSqrt(W[58], "gtDyns.gasTurbine.compressor.gas_in.T");
    t[28] = W[39] * t[11];
    t[29] = SafeDivide(1.0, "1.0", W[303], "gtDyns.gasTurbine.turbine.inlet.p");
    t[30] = W[41] * W[686];
    t[31] = W[19] * W[88];
    t[32] = W[398] * (X[1] - X[7]);

    residual[0] = W[88] - W[20] - t[26] * t[25];
    residual[1] = W[93] - tableValue(init_texts::kCompressorPressRatio, W[228], W[261], W[258], W[229]);
    residual[2] = W[260] + t[16] * W[19] * t[27];
    residual[3] = W[348] - t[29] * t[28];
    residual[4] = W[440] - flueGasEnthalpy(init_texts::kChamberEnthalpy, X[1], &X[2]);
    residual[5] = W[439] - (t[30] - t[31] - W[39] * W[440] + W[442]) + t[32];
    residual[6] = -t[32];
    flueGasSpeciesResiduals(b, residual + 7);
    residual[12] = W[440] - flueGasEnthalpy(init_texts::kPressDrop1Enthalpy, W[456], &W[457]);
}

}  // namespace gas_turbine
