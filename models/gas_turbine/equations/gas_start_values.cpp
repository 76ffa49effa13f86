// Default values of the gas-turbine model: the 219 real parameters, the eleven states and the two
// inputs, as the declare step hands them to a new or reset instance.
#include "model_contract.h"

namespace {
// ---------------------------------------------------------------------------------------------
// Parameters DP[0..218], in index order; "not read" marks parameters that no equation reads (the
// host can still read and set them).
// ---------------------------------------------------------------------------------------------
// clang-format off
constexpr double kParameterDefaults[] = {
    10.0,                                // 0: value of tM2EPConverter.S_b (copied into W[694])
    50.0,                                // 1: SysData.fn
    2.0,                                 // 2: not read
    // DP[3..26]: compressor efficiency map, 6 x 4 row by row (row 0: the speed abscissae N_T,
    // column 0: the beta abscissae); copied into gtDyns.gasTurbine.compressor.Eta.table
    0.0, 95.0, 100.0, 105.0,
    1.0, 0.825, 0.81, 0.805,
    2.0, 0.84, 0.829, 0.82,
    3.0, 0.832, 0.822, 0.815,
    4.0, 0.825, 0.812, 0.79,
    5.0, 0.795, 0.78, 0.765,
    // DP[27..50]: compressor flow map, 6 x 4; copied into gtDyns.gasTurbine.compressor.Phic.table
    0.0, 95.0, 100.0, 105.0,
    1.0, 0.0383, 0.043, 0.0468,
    2.0, 0.0393, 0.0438, 0.0479,
    3.0, 0.0406, 0.0452, 0.0484,
    4.0, 0.0416, 0.0461, 0.0489,
    5.0, 0.0423, 0.0466, 0.0493,
    // DP[51..74]: compressor pressure-ratio map, 6 x 4; copied into
    // gtDyns.gasTurbine.compressor.PressRatio.table
    0.0, 95.0, 100.0, 105.0,
    1.0, 22.6, 27.0, 32.0,
    2.0, 22.0, 26.6, 30.8,
    3.0, 20.8, 25.5, 29.0,
    4.0, 19.0, 24.3, 27.1,
    5.0, 17.0, 21.5, 24.2,
    // DP[75..94]: turbine flow map, 5 x 4 (column 0: the pressure-ratio abscissae); copied into
    // gtDyns.gasTurbine.turbine.Phic.table
    1.0, 90.0, 100.0, 110.0,
    2.36, 0.00468, 0.00468, 0.00468,
    2.88, 0.00468, 0.00468, 0.00468,
    3.56, 0.00468, 0.00468, 0.00468,
    4.46, 0.00468, 0.00468, 0.00468,
    // DP[95..114]: turbine efficiency map, 5 x 4; copied into gtDyns.gasTurbine.turbine.Eta.table
    1.0, 90.0, 100.0, 110.0,
    2.36, 0.89, 0.895, 0.893,
    2.88, 0.9, 0.906, 0.905,
    3.56, 0.905, 0.906, 0.905,
    4.46, 0.902, 0.903, 0.9,
    34300.0,                             // 115: gtDyns.AirSource.p0
    244.4,                               // 116: gtDyns.AirSource.T
    0.23, 0.015, 0.005, 0.75,            // 117..120: gtDyns.AirSource.Xnom (O2, H2O, Ar, N2)
    152000.0,                            // 121: gtDyns.FlueGasesSink.p0
    800.0,                               // 122: gtDyns.FlueGasesSink.T
    0.23, 0.02, 0.01, 0.04, 0.7,         // 123..127: gtDyns.FlueGasesSink.Xnom (O2, Ar, H2O, CO2, N2)
    0.98,                                // 128: gtDyns.gasTurbine.compressor.eta_mech
    34300.0,                             // 129: not read
    830000.0,                            // 130: start value of gtDyns.gasTurbine.compressor.pout
    244.4,                               // 131: start value of gtDyns.gasTurbine.compressor.gas_in.T
    600.4,                               // 132: not read
    0.23, 0.015, 0.005, 0.75,            // 133..136: not read
    1.0, 1.0, 1.0,                       // 137..139: not read
    0.98,                                // 140: gtDyns.gasTurbine.turbine.eta_mech
    785000.0,                            // 141: start value of gtDyns.gasTurbine.turbine.inlet.p
    152000.0,                            // 142: not read
    1370.0,                              // 143: start value of gtDyns.gasTurbine.turbine.gas_in.T
    800.0,                               // 144: not read
    0.23, 0.02, 0.01, 0.04, 0.7,         // 145..149: not read
    1.0, 1.0,                            // 150, 151: not read
    300.0,                               // 152: start value of gtDyns.gasTurbine.CombustionChamber1.Tm
    811000.0,                            // 153: not read
    1370.0,                              // 154: start value of gtDyns.gasTurbine.CombustionChamber1.fluegas.T
    // DP[155..159]: start values of the chamber's flue-gas mass fractions (O2, Ar, H2O, CO2, N2);
    // DP[155] is also the start value of gtDyns.SensT1.gas.X[1]
    0.23, 0.02, 0.01, 0.04, 0.7,
    0.0,                                 // 160: coefficient of the quadratic law of the first pressure drop
    0.0, 0.0,                            // 161, 162: not read
    0.01,                                // 163: gtDyns.gasTurbine.PressDrop1.wnf
    1.0,                                 // 164: gtDyns.gasTurbine.PressDrop1.Kfc
    811000.0,                            // 165: not read
    1370.0,                              // 166: start value of gtDyns.gasTurbine.PressDrop1.gas.T
    0.23, 0.02, 0.01, 0.04, 0.7,         // 167..171: not read
    0.0,                                 // 172: coefficient of the quadratic law of the second pressure drop
    0.0,                                 // 173: not read
    1.0,                                 // 174: not read
    0.01,                                // 175: gtDyns.gasTurbine.PressDrop2.wnf
    1.0,                                 // 176: gtDyns.gasTurbine.PressDrop2.Kfc
    830000.0,                            // 177: not read
    600.0,                               // 178: start value of gtDyns.gasTurbine.PressDrop2.gas.T
    0.23, 0.015, 0.005, 0.75,            // 179..182: not read
    244.4,                               // 183: value of gtDyns.gasTurbine.compressor.Tdes_in
    1400.0,                              // 184: value of gtDyns.gasTurbine.turbine.Tdes_in
    157.08,  // 185: value of gtDyns.gasTurbine.compressor.Ndesign and of gtDyns.gasTurbine.turbine.Ndesign
    0.05,                                // 186: value of gtDyns.gasTurbine.CombustionChamber1.V
    0.05,                                // 187: value of the chamber's wall heat-transfer conductance (W[398])
    41600000.0,                          // 188: fuel energy per unit fuel mass flow (W[401])
    100.0,                               // 189: value of gtDyns.gasTurbine.PressDrop2.wnom
    102.0,                               // 190: value of gtDyns.gasTurbine.PressDrop1.wnom
    19000.0,                             // 191: value of gtDyns.gasTurbine.PressDrop2.dpnom
    26000.0,                             // 192: value of gtDyns.gasTurbine.PressDrop1.dpnom
    4.7,                                 // 193: value of gtDyns.gasTurbine.PressDrop2.rhonom
    2.0,                                 // 194: value of gtDyns.gasTurbine.PressDrop1.rhonom
    1.0,                                 // 195: gtDyns.gasFlowActuator.k
    4.0,                                 // 196: gtDyns.gasFlowActuator.T
    500.0,                               // 197: start value of gtDyns.gasFlowActuator.y (X[8])
    1.0,                                 // 198: gtDyns.powerSensor1.k
    1.0,                                 // 199: gtDyns.powerSensor1.T
    56800000.0,                          // 200: start value of gtDyns.powerSensor1.y (X[9])
    811000.0,                            // 201: start value of gtDyns.gasTurbine.CombustionChamber1.fluegas.p
    300.0,                               // 202: gtDyns.FuelSource.T
    0.02, 0.012, 0.968,                  // 203..205: gtDyns.FuelSource.Xnom (N2, CO2, CH4)
    2.02,                                // 206: not read
    // DP[207..216]: gtDyns.combiTable1D.table, 5 x 2 row by row (valve position, fuel mass flow)
    0.15, 1.84968,
    0.35, 2.0588,
    0.55, 2.27026,
    0.75, 2.48528,
    0.816667, 2.55802,
    1.0,                                 // 217: not read
    2.0,                                 // 218: tM2EPConverter.Np
};
// clang-format on
static_assert(sizeof(kParameterDefaults) / sizeof(kParameterDefaults[0]) == model_config::kParameters,
              "one default per parameter");

// ---------------------------------------------------------------------------------------------
// States X[0..10]: the chamber gas temperature gtDyns.gasTurbine.CombustionChamber1.fluegas.T
// (X[1]) starts at 500 K, every other state at 0; the initialisation overwrites X[0..9].
// Inputs: valvePos (U[0]) and Speed (U[1]), both 0.
// ---------------------------------------------------------------------------------------------
constexpr double kStateDefaults[model_config::kStates] = {0.0, 500.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
constexpr double kInputDefaults[model_config::kInputs] = {0.0, 0.0};

void copyDefaults(double* target, const double* values, int count) {
    if (target == nullptr) return;
    for (int i = 0; i < count; ++i) target[i] = values[i];
}
}  // namespace

// Writes the defaults into each array that is not null. Called with a result writer, it declares
// no variable to it and leaves the arrays as they are. The other arguments are not read.
void defaultStartValues(double* X, double* DP, double* U, char**, int*, int, int, int, int, int, int, int,
                        ResultGeneration* writer) {
    if (writer != nullptr) return;
    copyDefaults(X, kStateDefaults, model_config::kStates);
    copyDefaults(DP, kParameterDefaults, model_config::kParameters);
    copyDefaults(U, kInputDefaults, model_config::kInputs);
}
