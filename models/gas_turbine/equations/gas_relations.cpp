// The relations of the gas-turbine model and the relation pattern (see gas_relations.h). The
// pattern runs inside model evaluations and may raise: no object with a destructor.
#include "gas_relations.h"

#include "messages.h"
#include "template.h"

namespace gas_turbine {
namespace {
// ---------------------------------------------------------------------------------------------
// Table of relations: R, C, crossing argument, bound, less, equal (index = j, entry 0 unused)
// ---------------------------------------------------------------------------------------------
// clang-format off
constexpr GasRelation kRelations[kRelationCount + 1] = {
    {nullptr, nullptr, CrossingSource::auxiliary, 0, 0.0, 0, 0},
    // 1
    {"gtDyns.gasTurbine.FuelInlet.m_flow >= 0",
     "(gtDyns.gasTurbine.FuelInlet.m_flow)-(0)", CrossingSource::auxiliary, 41, 0.0, 1, 1},
    // 2
    {" -gtDyns.AirSource.flange.m_flow >= 0",
     "( -gtDyns.AirSource.flange.m_flow)-(0)", CrossingSource::negatedAuxiliary, 19, 0.0, 1, 1},
    // 3
    {"gtDyns.gasTurbine.turbine.gas_in.X[1] >= -1E-05",
     "(gtDyns.gasTurbine.turbine.gas_in.X[1])-(-1E-05)", CrossingSource::auxiliary, 267, -1E-05, 1, 1},
    // 4
    {"gtDyns.gasTurbine.turbine.gas_in.X[1] <= 1.00001",
     "(gtDyns.gasTurbine.turbine.gas_in.X[1])-(1.00001)", CrossingSource::auxiliary, 267, 1.00001, 0, 1},
    // 5
    {"gtDyns.gasTurbine.turbine.gas_in.X[2] >= -1E-05",
     "(gtDyns.gasTurbine.turbine.gas_in.X[2])-(-1E-05)", CrossingSource::auxiliary, 268, -1E-05, 1, 1},
    // 6
    {"gtDyns.gasTurbine.turbine.gas_in.X[2] <= 1.00001",
     "(gtDyns.gasTurbine.turbine.gas_in.X[2])-(1.00001)", CrossingSource::auxiliary, 268, 1.00001, 0, 1},
    // 7
    {"gtDyns.gasTurbine.turbine.gas_in.X[3] >= -1E-05",
     "(gtDyns.gasTurbine.turbine.gas_in.X[3])-(-1E-05)", CrossingSource::auxiliary, 269, -1E-05, 1, 1},
    // 8
    {"gtDyns.gasTurbine.turbine.gas_in.X[3] <= 1.00001",
     "(gtDyns.gasTurbine.turbine.gas_in.X[3])-(1.00001)", CrossingSource::auxiliary, 269, 1.00001, 0, 1},
    // 9
    {"gtDyns.gasTurbine.turbine.gas_in.X[4] >= -1E-05",
     "(gtDyns.gasTurbine.turbine.gas_in.X[4])-(-1E-05)", CrossingSource::auxiliary, 270, -1E-05, 1, 1},
    // 10
    {"gtDyns.gasTurbine.turbine.gas_in.X[4] <= 1.00001",
     "(gtDyns.gasTurbine.turbine.gas_in.X[4])-(1.00001)", CrossingSource::auxiliary, 270, 1.00001, 0, 1},
    // 11
    {"gtDyns.gasTurbine.turbine.gas_in.X[5] >= -1E-05",
     "(gtDyns.gasTurbine.turbine.gas_in.X[5])-(-1E-05)", CrossingSource::auxiliary, 271, -1E-05, 1, 1},
    // 12
    {"gtDyns.gasTurbine.turbine.gas_in.X[5] <= 1.00001",
     "(gtDyns.gasTurbine.turbine.gas_in.X[5])-(1.00001)", CrossingSource::auxiliary, 271, 1.00001, 0, 1},
    // 13
    {"gtDyns.gasTurbine.turbine.inlet.p >= 0.0",
     "(gtDyns.gasTurbine.turbine.inlet.p)-(0.0)", CrossingSource::auxiliary, 303, 0.0, 1, 1},
    // 14
    {"gtDyns.gasTurbine.turbine.gas_in.T >= 200",
     "(gtDyns.gasTurbine.turbine.gas_in.T)-(200)", CrossingSource::auxiliary, 266, 200.0, 1, 1},
    // 15
    {"gtDyns.gasTurbine.turbine.gas_in.T <= 6000",
     "(gtDyns.gasTurbine.turbine.gas_in.T)-(6000)", CrossingSource::auxiliary, 266, 6000.0, 0, 1},
    // 16
    {"gtDyns.FlueGasesSink.flange.m_flow >= 0",
     "(gtDyns.FlueGasesSink.flange.m_flow)-(0)", CrossingSource::auxiliary, 39, 0.0, 1, 1},
    // 17
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.X[1] >= -1E-05",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[1])-(-1E-05)", CrossingSource::state, 2, -1E-05, 1, 1},
    // 18
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.X[1] <= 1.00001",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[1])-(1.00001)", CrossingSource::state, 2, 1.00001, 0, 1},
    // 19
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.X[2] >= -1E-05",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[2])-(-1E-05)", CrossingSource::state, 3, -1E-05, 1, 1},
    // 20
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.X[2] <= 1.00001",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[2])-(1.00001)", CrossingSource::state, 3, 1.00001, 0, 1},
    // 21
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.X[3] >= -1E-05",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[3])-(-1E-05)", CrossingSource::state, 4, -1E-05, 1, 1},
    // 22
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.X[3] <= 1.00001",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[3])-(1.00001)", CrossingSource::state, 4, 1.00001, 0, 1},
    // 23
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.X[4] >= -1E-05",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[4])-(-1E-05)", CrossingSource::state, 5, -1E-05, 1, 1},
    // 24
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.X[4] <= 1.00001",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[4])-(1.00001)", CrossingSource::state, 5, 1.00001, 0, 1},
    // 25
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.X[5] >= -1E-05",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[5])-(-1E-05)", CrossingSource::state, 6, -1E-05, 1, 1},
    // 26
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.X[5] <= 1.00001",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.X[5])-(1.00001)", CrossingSource::state, 6, 1.00001, 0, 1},
    // 27
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.p >= 0.0",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.p)-(0.0)", CrossingSource::state, 0, 0.0, 1, 1},
    // 28
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.T >= 200",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.T)-(200)", CrossingSource::state, 1, 200.0, 1, 1},
    // 29
    {"gtDyns.gasTurbine.CombustionChamber1.fluegas.T <= 6000",
     "(gtDyns.gasTurbine.CombustionChamber1.fluegas.T)-(6000)", CrossingSource::state, 1, 6000.0, 0, 1},
    // 30
    {" -gtDyns.FlueGasesSink.flange.m_flow <= 0",
     "( -gtDyns.FlueGasesSink.flange.m_flow)-(0)", CrossingSource::negatedAuxiliary, 39, 0.0, 0, 1},
    // 31
    {"gtDyns.gasTurbine.PressDrop1.gas.X[1] >= -1E-05",
     "(gtDyns.gasTurbine.PressDrop1.gas.X[1])-(-1E-05)", CrossingSource::auxiliary, 457, -1E-05, 1, 1},
    // 32
    {"gtDyns.gasTurbine.PressDrop1.gas.X[1] <= 1.00001",
     "(gtDyns.gasTurbine.PressDrop1.gas.X[1])-(1.00001)", CrossingSource::auxiliary, 457, 1.00001, 0, 1},
    // 33
    {"gtDyns.gasTurbine.PressDrop1.gas.X[2] >= -1E-05",
     "(gtDyns.gasTurbine.PressDrop1.gas.X[2])-(-1E-05)", CrossingSource::auxiliary, 458, -1E-05, 1, 1},
    // 34
    {"gtDyns.gasTurbine.PressDrop1.gas.X[2] <= 1.00001",
     "(gtDyns.gasTurbine.PressDrop1.gas.X[2])-(1.00001)", CrossingSource::auxiliary, 458, 1.00001, 0, 1},
    // 35
    {"gtDyns.gasTurbine.PressDrop1.gas.X[3] >= -1E-05",
     "(gtDyns.gasTurbine.PressDrop1.gas.X[3])-(-1E-05)", CrossingSource::auxiliary, 459, -1E-05, 1, 1},
    // 36
    {"gtDyns.gasTurbine.PressDrop1.gas.X[3] <= 1.00001",
     "(gtDyns.gasTurbine.PressDrop1.gas.X[3])-(1.00001)", CrossingSource::auxiliary, 459, 1.00001, 0, 1},
    // 37
    {"gtDyns.gasTurbine.PressDrop1.gas.X[4] >= -1E-05",
     "(gtDyns.gasTurbine.PressDrop1.gas.X[4])-(-1E-05)", CrossingSource::auxiliary, 460, -1E-05, 1, 1},
    // 38
    {"gtDyns.gasTurbine.PressDrop1.gas.X[4] <= 1.00001",
     "(gtDyns.gasTurbine.PressDrop1.gas.X[4])-(1.00001)", CrossingSource::auxiliary, 460, 1.00001, 0, 1},
    // 39
    {"gtDyns.gasTurbine.PressDrop1.gas.X[5] >= -1E-05",
     "(gtDyns.gasTurbine.PressDrop1.gas.X[5])-(-1E-05)", CrossingSource::auxiliary, 461, -1E-05, 1, 1},
    // 40
    {"gtDyns.gasTurbine.PressDrop1.gas.X[5] <= 1.00001",
     "(gtDyns.gasTurbine.PressDrop1.gas.X[5])-(1.00001)", CrossingSource::auxiliary, 461, 1.00001, 0, 1},
    // 41
    {"gtDyns.gasTurbine.PressDrop1.gas.T >= 200",
     "(gtDyns.gasTurbine.PressDrop1.gas.T)-(200)", CrossingSource::auxiliary, 456, 200.0, 1, 1},
    // 42
    {"gtDyns.gasTurbine.PressDrop1.gas.T <= 6000",
     "(gtDyns.gasTurbine.PressDrop1.gas.T)-(6000)", CrossingSource::auxiliary, 456, 6000.0, 0, 1},
    // 43
    {"gtDyns.gasTurbine.compressor.pout >= 0.0",
     "(gtDyns.gasTurbine.compressor.pout)-(0.0)", CrossingSource::auxiliary, 90, 0.0, 1, 1},
    // 44
    {"gtDyns.gasTurbine.PressDrop2.gas.T >= 200",
     "(gtDyns.gasTurbine.PressDrop2.gas.T)-(200)", CrossingSource::auxiliary, 477, 200.0, 1, 1},
    // 45
    {"gtDyns.gasTurbine.PressDrop2.gas.T <= 6000",
     "(gtDyns.gasTurbine.PressDrop2.gas.T)-(6000)", CrossingSource::auxiliary, 477, 6000.0, 0, 1},
    // 46
    {"gtDyns.SensT1.gas.X[1] >= -1E-05",
     "(gtDyns.SensT1.gas.X[1])-(-1E-05)", CrossingSource::auxiliary, 652, -1E-05, 1, 1},
    // 47
    {"gtDyns.SensT1.gas.X[1] <= 1.00001",
     "(gtDyns.SensT1.gas.X[1])-(1.00001)", CrossingSource::auxiliary, 652, 1.00001, 0, 1},
    // 48
    {"gtDyns.SensT1.gas.X[2] >= -1E-05",
     "(gtDyns.SensT1.gas.X[2])-(-1E-05)", CrossingSource::auxiliary, 653, -1E-05, 1, 1},
    // 49
    {"gtDyns.SensT1.gas.X[2] <= 1.00001",
     "(gtDyns.SensT1.gas.X[2])-(1.00001)", CrossingSource::auxiliary, 653, 1.00001, 0, 1},
    // 50
    {"gtDyns.SensT1.gas.X[3] >= -1E-05",
     "(gtDyns.SensT1.gas.X[3])-(-1E-05)", CrossingSource::auxiliary, 654, -1E-05, 1, 1},
    // 51
    {"gtDyns.SensT1.gas.X[3] <= 1.00001",
     "(gtDyns.SensT1.gas.X[3])-(1.00001)", CrossingSource::auxiliary, 654, 1.00001, 0, 1},
    // 52
    {"gtDyns.SensT1.gas.X[4] >= -1E-05",
     "(gtDyns.SensT1.gas.X[4])-(-1E-05)", CrossingSource::auxiliary, 655, -1E-05, 1, 1},
    // 53
    {"gtDyns.SensT1.gas.X[4] <= 1.00001",
     "(gtDyns.SensT1.gas.X[4])-(1.00001)", CrossingSource::auxiliary, 655, 1.00001, 0, 1},
    // 54
    {"gtDyns.SensT1.gas.X[5] >= -1E-05",
     "(gtDyns.SensT1.gas.X[5])-(-1E-05)", CrossingSource::auxiliary, 656, -1E-05, 1, 1},
    // 55
    {"gtDyns.SensT1.gas.X[5] <= 1.00001",
     "(gtDyns.SensT1.gas.X[5])-(1.00001)", CrossingSource::auxiliary, 656, 1.00001, 0, 1},
    // 56
    {"gtDyns.gasTurbine.turbine.gas_iso.X[1] >= -1E-05",
     "(gtDyns.gasTurbine.turbine.gas_iso.X[1])-(-1E-05)", CrossingSource::auxiliary, 283, -1E-05, 1, 1},
    // 57
    {"gtDyns.gasTurbine.turbine.gas_iso.X[1] <= 1.00001",
     "(gtDyns.gasTurbine.turbine.gas_iso.X[1])-(1.00001)", CrossingSource::auxiliary, 283, 1.00001, 0, 1},
    // 58
    {"gtDyns.gasTurbine.turbine.gas_iso.X[2] >= -1E-05",
     "(gtDyns.gasTurbine.turbine.gas_iso.X[2])-(-1E-05)", CrossingSource::auxiliary, 284, -1E-05, 1, 1},
    // 59
    {"gtDyns.gasTurbine.turbine.gas_iso.X[2] <= 1.00001",
     "(gtDyns.gasTurbine.turbine.gas_iso.X[2])-(1.00001)", CrossingSource::auxiliary, 284, 1.00001, 0, 1},
    // 60
    {"gtDyns.gasTurbine.turbine.gas_iso.X[3] >= -1E-05",
     "(gtDyns.gasTurbine.turbine.gas_iso.X[3])-(-1E-05)", CrossingSource::auxiliary, 285, -1E-05, 1, 1},
    // 61
    {"gtDyns.gasTurbine.turbine.gas_iso.X[3] <= 1.00001",
     "(gtDyns.gasTurbine.turbine.gas_iso.X[3])-(1.00001)", CrossingSource::auxiliary, 285, 1.00001, 0, 1},
    // 62
    {"gtDyns.gasTurbine.turbine.gas_iso.X[4] >= -1E-05",
     "(gtDyns.gasTurbine.turbine.gas_iso.X[4])-(-1E-05)", CrossingSource::auxiliary, 286, -1E-05, 1, 1},
    // 63
    {"gtDyns.gasTurbine.turbine.gas_iso.X[4] <= 1.00001",
     "(gtDyns.gasTurbine.turbine.gas_iso.X[4])-(1.00001)", CrossingSource::auxiliary, 286, 1.00001, 0, 1},
    // 64
    {"gtDyns.gasTurbine.turbine.gas_iso.X[5] >= -1E-05",
     "(gtDyns.gasTurbine.turbine.gas_iso.X[5])-(-1E-05)", CrossingSource::auxiliary, 287, -1E-05, 1, 1},
    // 65
    {"gtDyns.gasTurbine.turbine.gas_iso.X[5] <= 1.00001",
     "(gtDyns.gasTurbine.turbine.gas_iso.X[5])-(1.00001)", CrossingSource::auxiliary, 287, 1.00001, 0, 1},
    // 66
    {"gtDyns.gasTurbine.CombustionChamber1.lambda >= 1",
     "(gtDyns.gasTurbine.CombustionChamber1.lambda)-(1)", CrossingSource::auxiliary, 454, 1.0, 1, 1},
    // 67
    {"gtDyns.gasTurbine.stateInletCC.T >= 200",
     "(gtDyns.gasTurbine.stateInletCC.T)-(200)", CrossingSource::auxiliary, 519, 200.0, 1, 1},
    // 68
    {"gtDyns.gasTurbine.stateInletCC.T <= 6000",
     "(gtDyns.gasTurbine.stateInletCC.T)-(6000)", CrossingSource::auxiliary, 519, 6000.0, 0, 1},
    // 69
    {"gtDyns.gasTurbine.stateOutletCC.gas.X[1] >= -1E-05",
     "(gtDyns.gasTurbine.stateOutletCC.gas.X[1])-(-1E-05)", CrossingSource::auxiliary, 522, -1E-05, 1, 1},
    // 70
    {"gtDyns.gasTurbine.stateOutletCC.gas.X[1] <= 1.00001",
     "(gtDyns.gasTurbine.stateOutletCC.gas.X[1])-(1.00001)", CrossingSource::auxiliary, 522, 1.00001, 0, 1},
    // 71
    {"gtDyns.gasTurbine.stateOutletCC.gas.X[2] >= -1E-05",
     "(gtDyns.gasTurbine.stateOutletCC.gas.X[2])-(-1E-05)", CrossingSource::auxiliary, 523, -1E-05, 1, 1},
    // 72
    {"gtDyns.gasTurbine.stateOutletCC.gas.X[2] <= 1.00001",
     "(gtDyns.gasTurbine.stateOutletCC.gas.X[2])-(1.00001)", CrossingSource::auxiliary, 523, 1.00001, 0, 1},
    // 73
    {"gtDyns.gasTurbine.stateOutletCC.gas.X[3] >= -1E-05",
     "(gtDyns.gasTurbine.stateOutletCC.gas.X[3])-(-1E-05)", CrossingSource::auxiliary, 524, -1E-05, 1, 1},
    // 74
    {"gtDyns.gasTurbine.stateOutletCC.gas.X[3] <= 1.00001",
     "(gtDyns.gasTurbine.stateOutletCC.gas.X[3])-(1.00001)", CrossingSource::auxiliary, 524, 1.00001, 0, 1},
    // 75
    {"gtDyns.gasTurbine.stateOutletCC.gas.X[4] >= -1E-05",
     "(gtDyns.gasTurbine.stateOutletCC.gas.X[4])-(-1E-05)", CrossingSource::auxiliary, 525, -1E-05, 1, 1},
    // 76
    {"gtDyns.gasTurbine.stateOutletCC.gas.X[4] <= 1.00001",
     "(gtDyns.gasTurbine.stateOutletCC.gas.X[4])-(1.00001)", CrossingSource::auxiliary, 525, 1.00001, 0, 1},
    // 77
    {"gtDyns.gasTurbine.stateOutletCC.gas.X[5] >= -1E-05",
     "(gtDyns.gasTurbine.stateOutletCC.gas.X[5])-(-1E-05)", CrossingSource::auxiliary, 526, -1E-05, 1, 1},
    // 78
    {"gtDyns.gasTurbine.stateOutletCC.gas.X[5] <= 1.00001",
     "(gtDyns.gasTurbine.stateOutletCC.gas.X[5])-(1.00001)", CrossingSource::auxiliary, 526, 1.00001, 0, 1},
    // 79
    {"gtDyns.gasTurbine.stateOutletCC.T >= 200",
     "(gtDyns.gasTurbine.stateOutletCC.T)-(200)", CrossingSource::auxiliary, 534, 200.0, 1, 1},
    // 80
    {"gtDyns.gasTurbine.stateOutletCC.T <= 6000",
     "(gtDyns.gasTurbine.stateOutletCC.T)-(6000)", CrossingSource::auxiliary, 534, 6000.0, 0, 1},
    // 81
    {"gtDyns.SensT1.T >= 200",
     "(gtDyns.SensT1.T)-(200)", CrossingSource::auxiliary, 665, 200.0, 1, 1},
    // 82
    {"gtDyns.SensT1.T <= 6000",
     "(gtDyns.SensT1.T)-(6000)", CrossingSource::auxiliary, 665, 6000.0, 0, 1},
};
// clang-format on

constexpr char kUnknownRelation[] = "Relation number outside the relations of the model";

// Raises the model error kUnknownRelation for any j outside 1..kRelationCount and does nothing for
// a valid j. Both callers test the range themselves first and call it only on the bad path, so a
// valid j costs one comparison.
void checkRelationNumber(int j) {
    if (j < 1 || j > kRelationCount) RaiseError(kUnknownRelation);
}
}  // namespace

// Looks up relation j in kRelations, where the index is j itself because entry 0 is a placeholder.
// Passing it an unchecked j is how gasRelation, crossingArgument and relationHolds get their range
// check.
const GasRelation& gasRelation(int j) {
    // This is the same test that checkRelationNumber makes. It is repeated here so that a bad j
    // never reaches kRelations[j], which has only 83 entries.
    if (j < 1 || j > kRelationCount) {
        checkRelationNumber(j);
        // Reached only after the model error has been raised. Entry 0 gives the caller a valid
        // reference, and its null relation text is what relationHolds tests before it uses an
        // entry.
        return kRelations[0];
    }
    return kRelations[j];
}

double crossingArgument(const GasBody& b, int j) {
    const GasRelation& r = gasRelation(j);
    switch (r.source) {
        case CrossingSource::state:
            return b.X[r.index];
        // The table stores "-W >= 0" and "-W <= 0" relations, such as 2 and 30, under the index of
        // W. The sign is applied here, so the crossing argument matches the relation text.
        case CrossingSource::negatedAuxiliary:
            return -b.W[r.index];
        case CrossingSource::auxiliary:
            // The auxiliary case leaves the switch so that the single return after it reads
            // W[index]. Any other enum value also ends there.
            break;
    }
    return b.W[r.index];
}

// Writes the scale max(x, -x, c) and returns the signed distance of x from the bound. The three
// tests run in order. For x = -3 and c = 1, the first test fails and -x = 3 > 1, so the scale is
// 3. For x = 0.5 the scale is c = 1. For a NaN x both comparisons are false, so the scale is c.
double crossingValue(double x, double bound, double c, double* scale) {
    if (x > c) {
        *scale = x;
    } else if (-x > c) {
        *scale = -x;
    } else {
        *scale = c;
    }
    // The returned value does not depend on c or on the scale. For relation 14 with a temperature
    // of 250, it gives 250 - 200 = 50, and its sign tells which side of the bound x lies on.
    return x - bound;
}

// Runs one relation evaluation with all of its data passed in: x, bound, texts and the less and
// equal flags. relationHolds fills these from the table. The steps must run in the order below,
// because the indicator and the returned value use what evaluateModelRelation leaves in the
// record.
bool relationPattern(const GasBody& b, int j, double x, double bound, const char* relationText,
                     const char* crossingText, int less, int equal) {
    // j must be checked before any record array is indexed. relationCrossing, relationScale and
    // relationHysteresis are indexed by j - 1, while crossingActive and relationState are indexed
    // by j. A bad j would therefore touch slots outside the relation block.
    if (j < 1 || j > kRelationCount) {
        checkRelationNumber(j);
        return false;
    }
    InstanceData* R = b.R;
    // The crossing value and scale are written on every pass, not only during event iteration. The
    // scale argument c = 1.0 keeps relationScale at 1 or more.
    R->relationCrossing[j - 1] = crossingValue(x, bound, 1.0, &R->relationScale[j - 1]);
    // The runtime's relation routine runs only while iterationActive is non-zero. It reads the
    // crossing just stored, along with the texts, j, intInfo[1] and the operator flags. Outside
    // event iteration, relationHysteresis and relationState keep the values from the last
    // iterating pass, so the relation's value cannot change between events.
    if (R->iterationActive != 0) {
        evaluateModelRelation(R, relationText, crossingText, j, static_cast<uint32_t>(b.intInfo[1]), less, equal);
    }
    // The indicator is the crossing minus the hysteresis offset written by the routine, so its
    // sign change can differ from that of x - bound. For relation 14 with a crossing of 50 and an
    // offset h, the indicator is 50 - h.
    const double indicator = R->relationCrossing[j - 1] - R->relationHysteresis[j - 1];
    // Relation j owns the event-indicator pair Z[2j-2] and Z[2j-1], and both get the same value.
    // For relation 14 these are Z[26] and Z[27].
    b.Z[2 * j - 2] = indicator;
    b.Z[2 * j - 1] = indicator;
    // Marks relation j as computed in this pass. This record uses j, not j - 1, as its index, like
    // relationState.
    R->crossingActive[j] = 1;
    // The result is the stored state, as decided by the routine in this pass or in the last
    // iterating one, with any non-zero value read as true. The crossing value computed here does
    // not decide it directly.
    return R->relationState[j] != 0;
}

// Evaluates relation j from the table. It reads the argument with crossingArgument and passes the
// entry's bound, relation text, crossing text, less flag and equal flag to relationPattern. For
// relation 4 these are W[267], 1.00001, less 0 and equal 1.
bool relationHolds(const GasBody& b, int j) {
    const GasRelation& r = gasRelation(j);
    // Only entry 0 has a null relation text, and gasRelation returns it only after raising the
    // model error for a bad j. Returning false there keeps relationPattern and crossingArgument
    // from running with that entry.
    if (r.relation == nullptr) return false;
    return relationPattern(b, j, crossingArgument(b, j), r.bound, r.relation, r.crossing, r.less, r.equal);
}

}  // namespace gas_turbine
