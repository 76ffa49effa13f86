// The gas-turbine model's left-limit store: which variable each of the 23 slots keeps, the start
// values of the alternative initialisation, when a call stores, the split between the two groups,
// the time stamps and the shift of the previous values.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model_contract.h"

namespace {
constexpr int kSlots = model_config::kStoredLeftLimits;
constexpr double kOld = -7.0;        // every stored value before a call
constexpr double kOldStamp = -1e33;  // the stamps the driver sets at an initialisation call

// A record and the arrays of one call, with distinct values in every array.
struct Store {
    Store()
        : R(new InstanceData()),
          W(model_config::kAuxiliaries),
          F(model_config::kStates),
          DP(model_config::kParameters) {
        for (size_t i = 0; i < W.size(); ++i) W[i] = 1000.0 + double(i);
        for (size_t i = 0; i < F.size(); ++i) F[i] = -1.0 - double(i);
        for (size_t i = 0; i < DP.size(); ++i) DP[i] = 0.5 * double(i);
        for (int i = 0; i < kSlots; ++i) {
            R->storedValues[i] = kOld;
            R->previousStoredValues[i] = kOld - 1.0;
        }
        for (double& stamp : R->timeStamps) stamp = kOldStamp;
    }
    void call(double t, int mode, int flag) {
        storeLeftLimits(&t, nullptr, nullptr, nullptr, DP.data(), nullptr, nullptr, F.data(), nullptr, W.data(),
                        nullptr, nullptr, intInfo, nullptr, R.get(), mode, flag);
    }
    bool nothingStored() const {
        for (int i = 0; i < kSlots; ++i)
            if (R->storedValues[i] != kOld) return false;
        return R->timeStamps[kStampStored] == kOldStamp && R->timeStamps[kStampOther] == kOldStamp;
    }

    std::unique_ptr<InstanceData> R;
    std::vector<double> W, F, DP;
    int intInfo[16] = {};
};

// The variable of each slot, as the equation body reads it back.
struct SlotVariable {
    bool derivative;  // F, else W
    int index;
};
constexpr SlotVariable kSlotVariables[kSlots] = {
    {false, 456}, {false, 266}, {false, 695}, {true, 10}, {false, 477}, {false, 90},  {false, 261}, {false, 19},
    {false, 91},  {false, 39},  {false, 297}, {true, 2},  {true, 3},    {true, 4},    {true, 5},    {true, 6},
    {false, 418}, {true, 1},    {false, 416}, {true, 0},  {false, 519}, {false, 534}, {false, 665},
};

double current(const Store& s, int slot) {
    const SlotVariable& v = kSlotVariables[slot];
    return v.derivative ? s.F[v.index] : s.W[v.index];
}

TEST(GasLeftLimits, InitialisationCallStoresEverySlot) {
    Store s;
    s.R->initialCall = 1;
    s.call(0.0, 0, 0);
    for (int i = 0; i < kSlots; ++i) EXPECT_EQ(s.R->storedValues[i], current(s, i)) << "slot " << i;
    EXPECT_EQ(s.R->storedCount, 20);
    EXPECT_EQ(s.R->timeStamps[kStampStored], 0.0);
    EXPECT_EQ(s.R->timeStamps[kStampOther], 0.0);
    // No shift without event iteration and guess extrapolation: the previous values stay.
    for (int i = 0; i < kSlots; ++i) EXPECT_EQ(s.R->previousStoredValues[i], kOld - 1.0);
    EXPECT_EQ(s.R->timeStamps[kStampPreviousStored], kOldStamp);
}

TEST(GasLeftLimits, AlternativeInitialisationStoresStartValues) {
    Store s;
    s.R->initialCall = 1;
    s.R->restartRequest = 1;
    s.call(0.0, 0, 0);
    const double* DP = s.DP.data();
    const double* W = s.W.data();
    const double expected[kSlots] = {DP[166], DP[143], 0.0, 0.0, DP[178], DP[130], 3.0,  -W[489],
                                     0.0,     W[469],  0.0, 0.0, 0.0,     0.0,     0.0,  0.0,
                                     0.0,     0.0,     0.0, 0.0, 288.15,  288.15,  500.0};
    for (int i = 0; i < kSlots; ++i) EXPECT_EQ(s.R->storedValues[i], expected[i]) << "slot " << i;

    // Mode 2 (any value but exactly 1) stores the current values.
    Store t;
    t.R->initialCall = 1;
    t.R->restartRequest = 2;
    t.call(0.0, 0, 0);
    for (int i = 0; i < kSlots; ++i) EXPECT_EQ(t.R->storedValues[i], current(t, i)) << "slot " << i;
}

// Whether a call outside the initialisation call stores.
TEST(GasLeftLimits, WhenACallStores) {
    struct Case {
        const char* what;
        int mode;
        int flag;
        int iterationActive;
        int jacobian;       // intInfo[3]
        int extrapolation;  // intInfo[4]
        bool stores;
    };
    const Case cases[] = {
        {"mode 0 outside the initialisation call", 0, 0, 1, 0, 0, false},
        {"mode 0 with the last flag", 0, 1, 0, 0, 0, true},
        {"tail of a plain evaluation", 1, 0, 0, 0, 0, true},
        {"end of initialisation", 2, 0, 0, 0, 0, true},
        {"perturbed evaluation of a Jacobian", 1, 0, 0, 1, 0, false},
        {"Jacobian evaluation during event iteration", 1, 0, 1, 1, 0, true},
        {"guess extrapolation outside event iteration", 1, 0, 0, 0, 1, false},
        {"guess extrapolation in event iteration", 1, 0, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        Store s;
        s.R->iterationActive = c.iterationActive;
        s.R->storedCount = 20;
        s.intInfo[3] = c.jacobian;
        s.intInfo[4] = c.extrapolation;
        s.call(2.5, c.mode, c.flag);
        EXPECT_EQ(!s.nothingStored(), c.stores) << c.what;
        if (c.stores) {
            EXPECT_EQ(s.R->storedValues[0], s.W[456]) << c.what;
            EXPECT_EQ(s.R->timeStamps[kStampStored], 2.5) << c.what;
        }
    }
}

// The last flag (an event-indicator evaluation under inline integration) refreshes the first group
// only and shifts it when the time has moved on.
TEST(GasLeftLimits, LastFlagKeepsTheSecondGroup) {
    Store s;
    s.R->storedCount = 20;
    s.R->timeStamps[kStampStored] = 1.0;
    s.R->timeStamps[kStampOther] = 1.0;
    s.R->storedValues[0] = 11.0;
    s.call(2.0, 1, 1);
    EXPECT_EQ(s.R->storedValues[0], s.W[456]);
    EXPECT_EQ(s.R->storedValues[19], s.F[0]);
    for (int i = 20; i < kSlots; ++i) EXPECT_EQ(s.R->storedValues[i], kOld) << "slot " << i;
    EXPECT_EQ(s.R->timeStamps[kStampStored], 2.0);
    EXPECT_EQ(s.R->timeStamps[kStampOther], 1.0);
    // The shift of the first group.
    EXPECT_EQ(s.R->timeStamps[kStampPreviousStored], 1.0);
    EXPECT_EQ(s.R->previousStoredValues[0], 11.0);
    EXPECT_EQ(s.R->previousStoredValues[20], kOld - 1.0);
    EXPECT_EQ(s.R->storedCount, 20);
}

// In event iteration with guess extrapolation both groups shift: the first when the time has
// moved on, the second in every event-iteration call.
TEST(GasLeftLimits, EventIterationShiftsBothGroups) {
    Store s;
    s.R->storedCount = 20;
    s.R->iterationActive = 1;
    s.intInfo[4] = 1;
    s.R->timeStamps[kStampStored] = 3.0;
    s.R->timeStamps[kStampOther] = 3.0;
    s.R->storedValues[5] = 55.0;
    s.R->storedValues[21] = 77.0;
    s.call(3.0, 1, 0);
    // Same time: the first group does not shift, the second does.
    EXPECT_EQ(s.R->previousStoredValues[5], kOld - 1.0);
    EXPECT_EQ(s.R->timeStamps[kStampPreviousStored], kOldStamp);
    EXPECT_EQ(s.R->previousStoredValues[21], 77.0);
    EXPECT_EQ(s.R->timeStamps[kStampPreviousOther], 3.0);
    EXPECT_EQ(s.R->storedValues[21], s.W[534]);

    s.call(4.0, 1, 0);
    EXPECT_EQ(s.R->previousStoredValues[5], s.W[90]);
    EXPECT_EQ(s.R->timeStamps[kStampPreviousStored], 3.0);
}

// The split: every slot in the first group during the initialisation call, 20 after every store,
// and a split from a foreign record is clamped rather than followed out of the arrays.
TEST(GasLeftLimits, Split) {
    struct Case {
        int initialCall;
        int splitBefore;
        int flag;
        int firstKept;  // first slot that keeps its old value
    };
    const Case cases[] = {
        {1, 0, 1, kSlots},  // the initialisation call puts all slots in the first group
        {0, 20, 1, 20},    {0, 5, 1, 5}, {0, -3, 1, 0}, {0, 1000, 1, kSlots},
    };
    for (const Case& c : cases) {
        Store s;
        s.R->initialCall = c.initialCall;
        s.R->storedCount = c.splitBefore;
        s.call(1.0, 1, c.flag);
        for (int i = 0; i < kSlots; ++i) {
            EXPECT_EQ(s.R->storedValues[i], i < c.firstKept ? current(s, i) : kOld)
                << "split " << c.splitBefore << " slot " << i;
        }
        EXPECT_EQ(s.R->storedCount, 20);
    }
}
}  // namespace
