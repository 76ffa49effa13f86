// Simplified homotopy initialisation, system 1: the residual evaluation. At lambda 0 both
// pressure drops are linear in the mass flow and free of the gas density, so the chamber
// pressure is an unknown here and the compressor outlet pressure an explicit value. The
// temporaries t0..t16 stay in the work area for the Jacobian pass of the same solver step.

#include "gas_conventions.h"
#include "gas_init_b.h"

namespace gas_turbine {

// In: W[652..656], X[7], X[1], X[0], W[266], W[261], W[39] and the inputs of the section.
// Out: residual[0..10]; X[2..6], W of the flue-gas path and the compressor; t0..t16.
void simplifiedSystem1Residual(const GasBody& b, double* residual) {
    double* W = b.W;
    double* X = b.X;
    const double* DP = b.DP;
    double* t = b.R->workArea + kSimplifiedTemporaries;

    for (int i = 0; i < 5; ++i) {
        X[2 + i] = W[652 + i];
        W[267 + i] = W[652 + i];
    }
    W[419] = flueGasConstant(&X[2]);
    chamberGas(b, &t[0]);
    correctedTurbineSpeed(b, &t[2]);
    t[5] = SafeDivide(1.0, "1.0", W[469], "gtDyns.gasTurbine.PressDrop1.wnom");
    W[303] = X[0] - t[5] * W[470] * W[39];
    t[6] = SafeDivide(1.0, "1.0", DP[121], "gtDyns.FlueGasesSink.p0");
    W[300] = t[6] * W[303];
    W[348] = tableValue(init_texts::kTurbinePhic, W[371], W[300], W[346], W[372]);
    W[440] = flueGasEnthalpy(init_texts::kTurbineInletEnthalpy, W[266], &W[267]);
    W[92] = tableValue(init_texts::kCompressorEta, W[200], W[261], W[258], W[201]);
    W[260] = tableValue(init_texts::kCompressorPhic, W[256], W[261], W[258], W[257]);
    W[19] = W[41] - W[39];
    t[7] = SafeDivide(1.0, "1.0", W[489], "gtDyns.gasTurbine.PressDrop2.wnom");
    W[90] = X[0] - t[7] * W[490] * W[19];
    t[8] = SafeDivide(1.0, "1.0", DP[115], "gtDyns.AirSource.p0");
    W[93] = t[8] * W[90];
    W[87] = airIsentropicEnthalpy(init_texts::kCompressorIsentropic, W[90], DP[115], W[58], b.DP + 117);
    t[9] = W[87] - W[20];
    t[10] = SafeDivide(1.0, "1.0", W[92], "gtDyns.gasTurbine.compressor.eta");
    W[88] = W[20] + t[10] * t[9];
    W[441] = flueGasEnthalpyChange(init_texts::kChamberEnthalpyDer, X[1], &X[2], b.F + 2);
    W[439] = W[441] * W[426];
    t[11] = SafeSqrt(W[58], "gtDyns.gasTurbine.compressor.gas_in.T");
    t[12] = W[39] * t[2];
    t[13] = SafeDivide(1.0, "1.0", W[303], "gtDyns.gasTurbine.turbine.inlet.p");
    t[14] = W[41] * W[686];
    t[15] = W[19] * W[88];
    t[16] = W[398] * (X[1] - X[7]);

    residual[0] = W[93] - tableValue(init_texts::kCompressorPressRatio, W[228], W[261], W[258], W[229]);
    residual[1] = W[260] + t[8] * W[19] * t[11];
    residual[2] = W[348] - t[13] * t[12];
    residual[3] = W[440] - flueGasEnthalpy(init_texts::kChamberEnthalpy, X[1], &X[2]);
    residual[4] = W[439] - (t[14] - t[15] - W[39] * W[440] + W[442]) + t[16];
    residual[5] = -t[16];
    flueGasSpeciesResiduals(b, residual + 6);
}

}  // namespace gas_turbine
