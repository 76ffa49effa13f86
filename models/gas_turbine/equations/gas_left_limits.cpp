// The left-limit store of the gas-turbine model: the latest values of the 23 quantities that the
// next evaluation reads back as start values (variables solved in line) and start guesses
// (iteration variables of the simulation systems), with the times they were stored at.
//
// Record words: storedValues (latest values), previousStoredValues (values before the last
// shift), storedCount (the split: slots below it form the first group, the rest the second) and
// the time stamps kStampStored / kStampPreviousStored of the first group and kStampOther /
// kStampPreviousOther of the second.
#include "model_contract.h"

namespace {
constexpr int kSlots = model_config::kStoredLeftLimits;
// In normal operation slots 0..19 form the first group, 20..22 (the iteration variables of the
// three level-3 temperature systems) the second.
constexpr int kNormalSplit = 20;

// Where a slot's variable lives, and what it stores while the alternative initialisation (mode 1)
// asks for start values instead of current values.
enum class Source { W, F };
enum class Start { Constant, Parameter, Auxiliary, NegatedAuxiliary };

struct LeftLimitSlot {
    Source source;
    int index;
    Start start;
    double startConstant;  // Start::Constant
    int startIndex;        // DP or W index of the other kinds
};

// ---------------------------------------------------------------------------------------------
// The slots, in store order
// ---------------------------------------------------------------------------------------------
constexpr LeftLimitSlot kLeftLimitSlots[kSlots] = {
    {Source::W, 456, Start::Parameter, 0.0, 166},        // 0 gtDyns.gasTurbine.PressDrop1.gas.T
    {Source::W, 266, Start::Parameter, 0.0, 143},        // 1 gtDyns.gasTurbine.turbine.gas_in.T
    {Source::W, 695, Start::Constant, 0.0, 0},           // 2 tM2EPConverter.omega_e
    {Source::F, 10, Start::Constant, 0.0, 0},            // 3 der(tM2EPConverter.shaft.phi)
    {Source::W, 477, Start::Parameter, 0.0, 178},        // 4 gtDyns.gasTurbine.PressDrop2.gas.T
    {Source::W, 90, Start::Parameter, 0.0, 130},         // 5 gtDyns.gasTurbine.compressor.pout
    {Source::W, 261, Start::Constant, 3.0, 0},           // 6 gtDyns.gasTurbine.compressor.beta
    {Source::W, 19, Start::NegatedAuxiliary, 0.0, 489},  // 7 gtDyns.AirSource.flange.m_flow
    {Source::W, 91, Start::Constant, 0.0, 0},            // 8 gtDyns.gasTurbine.compressor.tau
    {Source::W, 39, Start::Auxiliary, 0.0, 469},         // 9 gtDyns.FlueGasesSink.flange.m_flow
    {Source::W, 297, Start::Constant, 0.0, 0},           // 10 gtDyns.gasTurbine.turbine.tau
    {Source::F, 2, Start::Constant, 0.0, 0},             // 11 der(...CombustionChamber1.fluegas.X[1])
    {Source::F, 3, Start::Constant, 0.0, 0},             // 12 der(...CombustionChamber1.fluegas.X[2])
    {Source::F, 4, Start::Constant, 0.0, 0},             // 13 der(...CombustionChamber1.fluegas.X[3])
    {Source::F, 5, Start::Constant, 0.0, 0},             // 14 der(...CombustionChamber1.fluegas.X[4])
    {Source::F, 6, Start::Constant, 0.0, 0},             // 15 der(...CombustionChamber1.fluegas.X[5])
    {Source::W, 418, Start::Constant, 0.0, 0},           // 16 der(...CombustionChamber1.fluegas.u)
    {Source::F, 1, Start::Constant, 0.0, 0},             // 17 der(...CombustionChamber1.fluegas.T)
    {Source::W, 416, Start::Constant, 0.0, 0},           // 18 der(...CombustionChamber1.fluegas.d)
    {Source::F, 0, Start::Constant, 0.0, 0},             // 19 der(...CombustionChamber1.fluegas.p)
    {Source::W, 519, Start::Constant, 288.15, 0},        // 20 gtDyns.gasTurbine.stateInletCC.T
    {Source::W, 534, Start::Constant, 288.15, 0},        // 21 gtDyns.gasTurbine.stateOutletCC.T
    {Source::W, 665, Start::Constant, 500.0, 0},         // 22 gtDyns.SensT1.T
};

double currentValue(const LeftLimitSlot& slot, const double* F, const double* W) {
    return slot.source == Source::F ? F[slot.index] : W[slot.index];
}

double startValue(const LeftLimitSlot& slot, const double* DP, const double* W) {
    switch (slot.start) {
        case Start::Parameter:
            return DP[slot.startIndex];
        case Start::Auxiliary:
            return W[slot.startIndex];
        case Start::NegatedAuxiliary:
            return -W[slot.startIndex];
        case Start::Constant:
            break;
    }
    return slot.startConstant;
}

// The split as a slot count; a record restored from outside may hold anything.
int splitOf(const InstanceData* R) {
    const int split = R->storedCount;
    if (split < 0) return 0;
    return split > kSlots ? kSlots : split;
}
}  // namespace

// mode 0: the third chunk's call (stores only during the initialisation call); 1: the tail of
// every evaluation; 2: the end of the initialisation. flag: an event-indicator evaluation during
// inline integration (refreshes the first group only).
void storeLeftLimits(double* time, double*, double*, double*, double* DP, int*, int*, double* F, double*, double* W,
                     double*, double*, int* intInfo, char**, InstanceData* R, int mode, int flag) {
    if (R->initialCall != 0) R->storedCount = kSlots;
    const bool store = flag != 0 || R->initialCall != 0 || (mode != 0 && R->iterationActive != 0) ||
                       (mode != 0 && intInfo[4] == 0 && intInfo[3] == 0);
    if (!store) return;

    const double t = *time;
    const int split = splitOf(R);
    double* latest = R->storedValues;
    double* previous = R->previousStoredValues;
    double* stamps = R->timeStamps;
    if (flag != 0 || (R->iterationActive != 0 && intInfo[4] != 0)) {
        if (t > stamps[kStampStored]) {
            stamps[kStampPreviousStored] = stamps[kStampStored];
            for (int i = 0; i < split; ++i) previous[i] = latest[i];
        }
        if (flag == 0 && (t > stamps[kStampOther] || R->iterationActive != 0)) {
            stamps[kStampPreviousOther] = stamps[kStampOther];
            for (int i = split; i < kSlots; ++i) previous[i] = latest[i];
        }
    }
    stamps[kStampStored] = t;
    if (flag == 0) stamps[kStampOther] = t;

    const bool startValues = R->restartRequest == 1;
    for (int i = 0; i < kSlots; ++i) {
        if (flag != 0 && i >= split) continue;
        const LeftLimitSlot& slot = kLeftLimitSlots[i];
        latest[i] = startValues ? startValue(slot, DP, W) : currentValue(slot, F, W);
    }
    R->storedCount = kNormalSplit;
}
