// The validity asserts that close the long initial section of chunk 5: once the initial state
// is settled, the flow directions at the air source and the flue-gas sink, the five flue-gas
// mass fractions at four places, the pressures and the temperatures are checked against the
// limits of the components and media. Every check rests on relations 2 to 55.

#include "gas_conventions.h"
#include "gas_init_b.h"

namespace gas_turbine {
namespace {
// Where an assert reads a value.
enum class Array { W, X, DP };
struct Ref {
    Array array;
    int index;
};
double read(const GasBody& b, Ref r) {
    switch (r.array) {
        case Array::W:
            return b.W[r.index];
        case Array::X:
            return b.X[r.index];
        case Array::DP:
            return b.DP[r.index];
    }
    return 0.0;
}

enum class Kind { flow, massFractions, pressure, temperature };

// One row of the table: a flow assert (relation, message), five mass-fraction asserts
// (relations from `relation` in pairs, components 1..5 in value.index + 0..4), a pressure
// assert (relation, pressure, temperature, medium) or a temperature assert (relation pair).
struct ValidityAssert {
    Kind kind;
    int relation;
    Ref value;
    Ref temperature;
    const char* medium;
    const char* message;
};

constexpr char kCompressorReversal[] = "The compressor model does not support flow reversal";
constexpr char kTurbineReversal[] = "The turbine model does not support flow reversal";
constexpr char kModelReversal[] = "The model does not support flow reversal";
constexpr Ref kNone{Array::W, 0};

// The asserts in the order of evaluation (33 checks).
constexpr ValidityAssert kAsserts[] = {
    {Kind::flow, 2, kNone, kNone, nullptr, kCompressorReversal},                        // 1
    {Kind::massFractions, 3, {Array::W, 267}, kNone, kMediumFlueGas, nullptr},          // 2-6
    {Kind::pressure, 13, {Array::W, 303}, {Array::W, 266}, kMediumFlueGas, nullptr},    // 7
    {Kind::temperature, 14, {Array::W, 266}, kNone, kMediumFlueGas, nullptr},           // 8
    {Kind::flow, 16, kNone, kNone, nullptr, kTurbineReversal},                          // 9
    {Kind::massFractions, 17, {Array::X, 2}, kNone, kMediumFlueGas, nullptr},           // 10-14
    {Kind::pressure, 27, {Array::X, 0}, {Array::X, 1}, kMediumFlueGas, nullptr},        // 15
    {Kind::temperature, 28, {Array::X, 1}, kNone, kMediumFlueGas, nullptr},             // 16
    {Kind::flow, 2, kNone, kNone, nullptr, kModelReversal},                             // 17
    {Kind::flow, 30, kNone, kNone, nullptr, kModelReversal},                            // 18
    {Kind::massFractions, 31, {Array::W, 457}, kNone, kMediumFlueGas, nullptr},         // 19-23
    {Kind::pressure, 27, {Array::X, 0}, {Array::W, 456}, kMediumFlueGas, nullptr},      // 24
    {Kind::temperature, 41, {Array::W, 456}, kNone, kMediumFlueGas, nullptr},           // 25
    {Kind::pressure, 43, {Array::W, 90}, {Array::W, 477}, kMediumAir, nullptr},         // 26
    {Kind::temperature, 44, {Array::W, 477}, kNone, kMediumAir, nullptr},               // 27
    {Kind::massFractions, 46, {Array::W, 652}, kNone, kMediumFlueGas, nullptr},         // 28-32
    {Kind::pressure, 27, {Array::X, 0}, {Array::DP, 202}, kMediumNaturalGas, nullptr},  // 33
};
}  // namespace

void initialValidityAsserts(const GasBody& b) {
    for (const ValidityAssert& a : kAsserts) {
        switch (a.kind) {
            case Kind::flow:
                assertRelationConstant(b, a.relation, a.message);
                break;
            case Kind::massFractions:
                for (int i = 1; i <= 5; ++i) {
                    const Ref component{a.value.array, a.value.index + i - 1};
                    assertMassFractionRelations(b, a.relation + 2 * (i - 1), i, read(b, component), a.medium);
                }
                break;
            case Kind::pressure:
                assertPressureRelation(b, a.relation, read(b, a.value), read(b, a.temperature), a.medium);
                break;
            case Kind::temperature:
                assertTemperatureRelations(b, a.relation, read(b, a.value), a.medium);
                break;
        }
    }
}

}  // namespace gas_turbine
