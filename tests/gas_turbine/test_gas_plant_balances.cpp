// The initial steady state of the whole plant, read through the fmi2 API as a host reads it,
// checked against balances that hold for the plant whatever the maps and media give: the fuel
// flow is the valve characteristic at the actuator's rest position (extrapolated from its last
// two points below the first one), the flue-gas flow is air plus fuel, the energy the gas loses
// between its inlets and the turbine outlet is what turbine and compressor exchange with the
// shaft, and the output is the net shaft power in the converter's base. At the default valve
// position 0 the net power is negative: the compressor takes more than the turbine gives.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "fmi2_types.h"
#include "model_config.h"
#include "recording_host.h"
#include "template.h"

namespace {
constexpr fmi2ValueReference kValvePosition = 0x05000000;
constexpr fmi2ValueReference kPower = 0x14000000;
constexpr fmi2ValueReference kSensorState = 0x02000009;  // X[9] gtDyns.powerSensor1.y
fmi2ValueReference parameter(int k) { return 0x01000000u + unsigned(k); }
fmi2ValueReference auxiliary(int k) { return 0x36000000u + unsigned(k); }
constexpr int kStates = 11;

// The default valve characteristic (valve position, fuel mass flow), linear between its points
// and extrapolated from the two nearest points outside.
constexpr double kValveTable[5][2] = {
    {0.15, 1.84968}, {0.35, 2.0588}, {0.55, 2.27026}, {0.75, 2.48528}, {0.816667, 2.55802}};
double valveCharacteristic(double u) {
    int k = 0;
    while (k < 3 && u > kValveTable[k + 1][0]) ++k;
    const double* a = kValveTable[k];
    const double* b = kValveTable[k + 1];
    return a[1] + (u - a[0]) * (b[1] - a[1]) / (b[0] - a[0]);
}

class GasPlantBalances : public ::testing::Test {
protected:
    ~GasPlantBalances() override {
        if (c_ != nullptr) fmi2FreeInstance(c_);
    }
    std::string log() const {
        std::string all;
        for (const std::string& line : host_.messages()) all += line + "\n";
        return all;
    }
    // Instantiates at the defaults, sets the valve and runs the initialisation.
    fmi2Status initialise(double valve) {
        c_ = fmi2Instantiate("balances", fmi2ModelExchange, model_config::kGuid, nullptr, host_.callbacks(),
                             fmi2False, fmi2False);
        if (c_ == nullptr) return fmi2Fatal;
        fmi2Status s = fmi2SetReal(c_, &kValvePosition, 1, &valve);
        if (s == fmi2OK) s = fmi2SetupExperiment(c_, fmi2False, 1e-6, 0.0, fmi2True, 10.0);
        if (s == fmi2OK) s = fmi2EnterInitializationMode(c_);
        if (s == fmi2OK) s = fmi2ExitInitializationMode(c_);
        return s;
    }
    double get(fmi2ValueReference vr) {
        double value = NAN;
        EXPECT_EQ(fmi2GetReal(c_, &vr, 1, &value), fmi2OK) << std::hex << vr;
        return value;
    }
    double W(int k) { return get(auxiliary(k)); }
    double DP(int k) { return get(parameter(k)); }
    double shaftSpeed() {
        double F[kStates];
        EXPECT_EQ(fmi2GetDerivatives(c_, F, kStates), fmi2OK);
        return F[10];
    }

    RecordingHost host_;
    fmi2Component c_ = nullptr;
};

TEST_F(GasPlantBalances, InitialSteadyStateHoldsThePlantBalances) {
    struct Case {
        double valve;
        bool netPowerPositive;
    };
    const Case cases[] = {{0.0, false}, {0.6, true}, {0.8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valve);
        host_.clear();
        if (c_ != nullptr) fmi2FreeInstance(c_);
        c_ = nullptr;
        ASSERT_EQ(initialise(c.valve), fmi2OK) << log();

        // Fuel from the valve at the actuator's rest position k valvePos (k = 1).
        const double fuel = W(41);
        EXPECT_NEAR(fuel, valveCharacteristic(c.valve), 1e-9);
        // Mass: the flue gas is the air (W[19] < 0 leaves the source) plus the fuel.
        const double air = -W(19);
        const double flue = W(39);
        EXPECT_NEAR(flue, air + fuel, 1e-9 * flue);

        // Shaft power of each machine from its own enthalpy change and mechanical efficiency.
        const double compressorRise = W(88) - W(20);
        const double turbineDrop = W(440) - W(52);
        const double etaCompressor = DP(128);
        const double etaTurbine = DP(140);
        const double compressorPower = air * compressorRise / etaCompressor;
        const double turbinePower = flue * turbineDrop * etaTurbine;
        const double omega = shaftSpeed();
        EXPECT_NEAR(W(91) * omega, compressorPower, 1e-9 * compressorPower);
        EXPECT_NEAR(-W(297) * omega, turbinePower, 1e-9 * turbinePower);

        // Energy: what the gas brings in (air, fuel with its heating value) and takes out at the
        // turbine outlet differs by what it exchanged with the machines.
        const double in = air * W(20) + fuel * (W(686) + W(401));
        const double out = flue * W(52);
        EXPECT_NEAR(in - out, turbinePower / etaTurbine - compressorPower * etaCompressor, 1e-7 * in);

        // The output is the net shaft power in the converter's base S_b (MW).
        const double net = turbinePower - compressorPower;
        EXPECT_NEAR(get(kPower) * DP(0) * 1e6, net, 1e-9 * compressorPower);
        EXPECT_EQ(net > 0.0, c.netPowerPositive);
        // The power sensor starts at rest on the power of the initial sections: k times the net power.
        EXPECT_NEAR(get(kSensorState), DP(198) * net, 1e-9 * compressorPower);
        EXPECT_TRUE(log().find("rror") == std::string::npos) << log();
    }
}
}  // namespace
