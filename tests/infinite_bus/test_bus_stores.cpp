// The two stores of the infinite-bus model without noise: the left-limit store (the simulation
// system's iteration variables at the two latest time points, its groups, the copy mode and the
// restart sources) and the guess store of the initialisation system's iteration variables.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "bus_simulation_system.h"
#include "bus_test_support.h"
#include "model_contract.h"

namespace {
constexpr int kStored = model_config::kStoredLeftLimits;

class BusLeftLimits : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(bus.model(), nullptr);
        R = bus.record();
        for (int i = 0; i < model_config::kAuxiliaries; ++i) bus.W()[i] = 1000.0 + i;
        for (int k = 0; k < kStored; ++k) {
            R->storedValues[k] = 10.0 + k;
            R->previousStoredValues[k] = 50.0 + k;
            R->pendingStoredValues[k] = 90.0 + k;
        }
        R->timeStamps[kStampStored] = 1.0;
        R->timeStamps[kStampPreviousStored] = 0.5;
        R->timeStamps[kStampOther] = 1.0;
        R->timeStamps[kStampPreviousOther] = 0.5;
        R->timeStamps[kStampPending] = -1e33;
        R->storedCount = kStored;
        R->storedValid = 0;
        R->initialCall = 0;
        R->iterationActive = 0;
        R->restartRequest = 0;
        for (int i : {3, 4, 12}) bus.intInfo()[i] = 0;
    }
    void store(double t, int mode, int flag) {
        storeLeftLimits(&t, bus.X(), nullptr, nullptr, bus.DP(), nullptr, nullptr, bus.F(), bus.Y(), bus.W(), nullptr,
                        nullptr, bus.intInfo(), nullptr, R, mode, flag);
    }
    // The normal source of stored value k: the simulation system's iteration variable k.
    double source(int k) const { return bus.W()[infinite_bus::bus_simulation::kVariables[k]]; }
    std::vector<double> current() const { return {R->storedValues, R->storedValues + kStored}; }
    std::vector<double> previous() const { return {R->previousStoredValues, R->previousStoredValues + kStored}; }

    BusInstance bus;
    InstanceData* R = nullptr;
};

TEST_F(BusLeftLimits, HeadCallOutsideTheInitialisationChangesNothing) {
    const std::vector<double> before = current();
    store(2.0, 0, 0);
    EXPECT_EQ(current(), before);
    EXPECT_EQ(R->timeStamps[kStampStored], 1.0);
    EXPECT_EQ(R->timeStamps[kStampOther], 1.0);
    // The same call acts during the initialisation call, where every value is in group A.
    R->initialCall = 1;
    R->storedCount = 0;
    store(2.0, 0, 0);
    EXPECT_EQ(R->storedCount, kStored);
    for (int k = 0; k < kStored; ++k) EXPECT_EQ(R->storedValues[k], source(k)) << k;
}

// When the store acts (stores the values with a new time stamp) and when it leaves them alone,
// with mode 1 unless stated.
struct ActingCase {
    const char* name;
    int mode;
    int flag;
    int iterationActive;
    int intInfo3;
    int intInfo4;
    bool acts;
};

TEST_F(BusLeftLimits, ActsOnlyUnderItsConditions) {
    const ActingCase cases[] = {
        {"plain step end", 1, 0, 0, 0, 0, true},
        {"host Jacobian in progress", 1, 0, 0, 1, 0, false},
        {"intInfo[4] set", 1, 0, 0, 0, 1, false},
        {"event iteration", 1, 0, 1, 1, 1, true},
        {"event iteration, head call", 0, 0, 1, 0, 0, false},
        {"flag", 0, 1, 0, 1, 1, true},
    };
    for (const ActingCase& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        R->iterationActive = c.iterationActive;
        bus.intInfo()[3] = c.intInfo3;
        bus.intInfo()[4] = c.intInfo4;
        store(2.0, c.mode, c.flag);
        EXPECT_EQ(R->storedValues[5] == source(5), c.acts);
        EXPECT_EQ(R->timeStamps[kStampStored] == 2.0, c.acts);
    }
}

TEST_F(BusLeftLimits, AdvancesToANewTimePointOnlyWhenTimeHasMovedOn) {
    R->iterationActive = 1;
    bus.intInfo()[4] = 1;
    // Same time point: current values and stamps overwritten, previous ones kept.
    const std::vector<double> previousBefore = previous();
    store(1.0, 1, 0);
    EXPECT_EQ(previous(), previousBefore);
    EXPECT_EQ(R->timeStamps[kStampPreviousStored], 0.5);
    for (int k = 0; k < kStored; ++k) EXPECT_EQ(R->storedValues[k], source(k)) << k;
    // Later time: the current point becomes the previous one first.
    const std::vector<double> currentBefore = current();
    bus.W()[170] = -4.0;
    store(1.5, 1, 0);
    EXPECT_EQ(previous(), currentBefore);
    EXPECT_EQ(R->timeStamps[kStampPreviousStored], 1.0);
    EXPECT_EQ(R->timeStamps[kStampStored], 1.5);
    EXPECT_EQ(R->storedValues[1], -4.0);
}

TEST_F(BusLeftLimits, GroupBAdvancesInEveryEventIterationPass) {
    // At instance start every value is in group B.
    R->storedCount = 0;
    R->iterationActive = 1;
    bus.intInfo()[4] = 1;
    const std::vector<double> currentBefore = current();
    store(1.0, 1, 0);
    EXPECT_EQ(previous(), currentBefore);
    EXPECT_EQ(R->timeStamps[kStampPreviousOther], 1.0);
    // Group A (empty) keeps its stamps: time has not moved on.
    EXPECT_EQ(R->timeStamps[kStampPreviousStored], 0.5);
}

TEST_F(BusLeftLimits, RestartPassStoresTheStartValues) {
    R->restartRequest = 1;
    store(2.0, 1, 0);
    const double* W = bus.W();
    const double rad = 0.005555555555555556 * 3.141592653589793;
    struct Expected {
        int k;
        double value;
    };
    for (Expected e : {Expected{0, 0.0}, Expected{1, W[185]}, Expected{2, W[312]}, Expected{3, W[311]},
                       Expected{8, -W[210]}, Expected{9, -W[209]}, Expected{10, W[146] * cos(W[147] * rad)},
                       Expected{11, W[146] * sin(W[147] * rad)}, Expected{14, W[78] * sin(W[79] * rad)},
                       Expected{16, W[104] * sin(W[105] * rad)}, Expected{18, W[104] * cos(W[105] * rad)},
                       Expected{20, W[78] * cos(W[79] * rad)}, Expected{22, W[186]}, Expected{23, 0.0}}) {
        EXPECT_EQ(R->storedValues[e.k], e.value) << e.k;
    }
}

TEST_F(BusLeftLimits, CopyModeTakesOneSnapshotAndWritesTheChosenSide) {
    const std::vector<double> currentBefore = current();
    bus.intInfo()[12] = 4;
    store(3.0, 1, 0);
    EXPECT_EQ(R->storedValid, 1);
    EXPECT_EQ(R->timeStamps[kStampPending], 1.0);
    EXPECT_TRUE(std::equal(currentBefore.begin(), currentBefore.end(), R->pendingStoredValues));
    EXPECT_EQ(current(), currentBefore);
    for (int k = 0; k < kStored; ++k) EXPECT_EQ(R->previousStoredValues[k], source(k)) << k;
    EXPECT_EQ(R->timeStamps[kStampPreviousStored], 3.0);
    EXPECT_EQ(R->timeStamps[kStampPreviousOther], 3.0);
    EXPECT_EQ(R->timeStamps[kStampStored], 1.0);

    // The snapshot stays while it is held; mode 12 writes the current side.
    bus.intInfo()[12] = 12;
    bus.W()[113] = -8.0;
    store(4.0, 1, 0);
    EXPECT_EQ(R->pendingStoredValues[0], currentBefore[0]);
    EXPECT_EQ(R->storedValues[0], -8.0);
    EXPECT_EQ(R->timeStamps[kStampStored], 4.0);
    EXPECT_EQ(R->timeStamps[kStampOther], 4.0);
    EXPECT_EQ(R->timeStamps[kStampPending], 1.0);
}

TEST_F(BusLeftLimits, FlaggedCallWithWordOneTouchesOnlyGroupB) {
    // Five values in group A, the rest in group B.
    R->storedCount = 5;
    bus.intInfo()[12] = 1;
    const std::vector<double> currentBefore = current();
    const std::vector<double> previousBefore = previous();
    store(2.0, 1, 1);
    EXPECT_EQ(R->timeStamps[kStampStored], 1.0);
    EXPECT_EQ(R->timeStamps[kStampPreviousStored], 0.5);
    EXPECT_EQ(R->timeStamps[kStampOther], 2.0);
    EXPECT_EQ(R->timeStamps[kStampPreviousOther], 1.0);
    for (int k = 0; k < kStored; ++k) {
        if (k < 5) {
            EXPECT_EQ(R->storedValues[k], currentBefore[k]) << k;
            EXPECT_EQ(R->previousStoredValues[k], previousBefore[k]) << k;
        } else {
            EXPECT_EQ(R->storedValues[k], source(k)) << k;
            EXPECT_EQ(R->previousStoredValues[k], currentBefore[k]) << k;
        }
    }
}

TEST_F(BusLeftLimits, GroupSizeFromABadRecordStaysInsideTheStore) {
    for (int32_t bad : {-3, 25, 1 << 30}) {
        SetUp();
        R->storedCount = bad;
        R->iterationActive = 1;
        bus.intInfo()[4] = 1;
        bus.intInfo()[12] = 4;
        store(2.0, 1, 0);  // snapshot of group A
        bus.intInfo()[12] = 0;
        // An empty group A (negative size) snapshots nothing; a size past the store, all 24.
        EXPECT_EQ(R->pendingStoredValues[kStored - 1], bad < 0 ? 90.0 + kStored - 1 : 10.0 + kStored - 1) << bad;
        store(3.0, 1, 1);  // advance of both groups
        EXPECT_EQ(R->timeStamps[kStampStored], 3.0) << bad;
        // Group A moves its current values to the previous ones; an empty group A keeps what the
        // copy mode wrote there.
        EXPECT_EQ(R->previousStoredValues[0], bad < 0 ? source(0) : 10.0) << bad;
    }
}

// ---------------------------------------------------------------------------------------------
// Guess store
// ---------------------------------------------------------------------------------------------
class BusGuesses : public BusLeftLimits {
protected:
    void guesses(int flag) {
        double t = 0.0;
        saveRestoreGuesses(&t, bus.X(), nullptr, nullptr, bus.DP(), nullptr, nullptr, bus.F(), bus.Y(), bus.W(),
                           nullptr, nullptr, bus.intInfo(), nullptr, R, flag);
    }
    model_config::ModelData& data() { return R->modelData; }
};

TEST_F(BusGuesses, SnapshotHoldsTheSameVariablesAsTheLeftLimitStorePlusTheDamperFluxes) {
    for (int k = 0; k < model_config::kStates; ++k) bus.X()[k] = 100.0 + k;
    for (double& v : data().savedGuesses) v = -1.0;
    std::vector<double> W(bus.W(), bus.W() + model_config::kAuxiliaries);
    guesses(1);
    EXPECT_EQ(std::vector<double>(bus.W(), bus.W() + model_config::kAuxiliaries), W);
    for (double v : data().savedGuesses) EXPECT_EQ(v, -1.0);
    // The snapshot: the 24 network variables of the simulation system, in another order, and the
    // states X[6], X[7] at places 22 and 25.
    EXPECT_EQ(data().guessSnapshot[22], 106.0);
    EXPECT_EQ(data().guessSnapshot[25], 107.0);
    std::vector<double> network;
    for (int j = 0; j < model_config::kInitSystemSize; ++j)
        if (j != 22 && j != 25) network.push_back(data().guessSnapshot[j]);
    std::vector<double> stored;
    for (int k = 0; k < kStored; ++k) stored.push_back(source(k));
    std::sort(network.begin(), network.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(network, stored);
    // The first places in the system's order: line_4.n.ir, line_4.n.ii, line_2.p.ir.
    EXPECT_EQ(data().guessSnapshot[0], bus.W()[112]);
    EXPECT_EQ(data().guessSnapshot[1], bus.W()[113]);
    EXPECT_EQ(data().guessSnapshot[2], bus.W()[59]);
}

TEST_F(BusGuesses, SaveThenRestoreGivesBackTheSavedValues) {
    for (int k = 0; k < model_config::kStates; ++k) bus.X()[k] = 100.0 + k;
    R->homotopyStepReduced = 0;
    guesses(0);
    const std::vector<double> W(bus.W(), bus.W() + model_config::kAuxiliaries);
    const std::vector<double> X(bus.X(), bus.X() + model_config::kStates);
    for (int i = 0; i < model_config::kAuxiliaries; ++i) bus.W()[i] = -2.0;
    for (int k = 0; k < model_config::kStates; ++k) bus.X()[k] = -3.0;
    R->homotopyStepReduced = 1;
    guesses(0);
    for (int k = 0; k < model_config::kStates; ++k) {
        EXPECT_EQ(bus.X()[k], k == 6 || k == 7 ? X[k] : -3.0) << k;
    }
    int restored = 0;
    for (int i = 0; i < model_config::kAuxiliaries; ++i) {
        if (bus.W()[i] != -2.0) {
            EXPECT_EQ(bus.W()[i], W[i]) << i;
            ++restored;
        }
    }
    EXPECT_EQ(restored, 24);
    // A snapshot call never reads back.
    EXPECT_EQ(bus.W()[112], W[112]);
}
}  // namespace
