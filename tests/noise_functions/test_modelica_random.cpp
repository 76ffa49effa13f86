// The random-number layer under the noise model's functions: generator steps against known
// answers of an independent implementation, the process-wide impure generator with its id
// check, state-size check and lock, and the automatic seed.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include "modelica_random.h"
#include "noise_test_support.h"

namespace {

constexpr char kNotInitialized[] = "Function impureRandom not initialized with function initializeImpureRandom";

// The 33-word state that initializeImpureRandom stores for the seed 67867967.
const Words kImpureState67867967 = {
    -1105256224, 647994566,   -496915752,  -960967013,  40935975,   1675041885,  799735750,  -1276001101, 1676372291,
    -1326598405, 667644933,   -1346825926, 1456650008,  249510259,  -1111914005, 1927049034, 1993487502,  -808929803,
    -868010153,  -1914752297, 1408966589,  1178622,     290509738,  -1769325572, 1250211695, 1945282723,  336158241,
    -813924691,  286349806,   -1215337147, -1010828695, 1117147933, -2063533607};

struct StepCase {
    const char* label;
    void (*step)(const int32_t*, int32_t*, double*);
    Words in;
    Words out;
    double y;
};

const StepCase kStepCases[] = {
    {"xorshift64* {1, 2}", ModelicaRandom_xorshift64star, {1, 2}, {1898718301, -1041382294}, 0.2575342903011664},
    {"xorshift64* all ones", ModelicaRandom_xorshift64star, {-1, -1}, {-973078528, -114505243}, 0.4733396707506472},
    // Two consecutive xorshift128+ steps: the second tells the library's variant (which stores
    // the sum) from the textbook one (which would give 0.3260912847257359).
    {"xorshift128+ first",
     ModelicaRandom_xorshift128plus,
     {-1040894675, -1142393578, 1186220263, -1270376196},
     {1186220263, -1270376196, -1902792120, 957786133},
     0.7230019619588208},
    {"xorshift128+ second",
     ModelicaRandom_xorshift128plus,
     {1186220263, -1270376196, -1902792120, 957786133},
     {-1902792120, 957786133, 771594142, 747157511},
     0.6739611642387814},
};

TEST(ModelicaRandomLayer, GeneratorStepsGiveTheKnownStateWordsAndNumbers) {
    for (const StepCase& c : kStepCases) {
        Words out(c.out.size(), 0);
        double y = -1.0;
        c.step(c.in.data(), out.data(), &y);
        EXPECT_EQ(out, c.out) << c.label;
        EXPECT_EQ(y, c.y) << c.label;
    }
}

TEST(ModelicaRandomLayer, ZeroStateMapsToTheMiddleOfTheInterval) {
    const int32_t zero[4] = {0, 0, 0, 0};
    int32_t out[4] = {1, 1, 1, 1};
    double y = -1.0;
    ModelicaRandom_xorshift128plus(zero, out, &y);
    EXPECT_EQ(y, 0.5);
    EXPECT_EQ(Words(out, out + 4), (Words{0, 0, 0, 0}));
}

class ImpureGenerator : public NoiseFunctionTest {};

TEST_F(ImpureGenerator, DrawsFollowTheStoredStateAndAdvanceIt) {
    ModelicaRandom_setInternalState_xorshift1024star(kImpureState67867967.data(), 33, 715827883);
    EXPECT_EQ(ModelicaRandom_impureRandom_xorshift1024star(715827883), 0.018660680846204425);
    EXPECT_EQ(ModelicaRandom_impureRandom_xorshift1024star(715827883), 0.18502447944342726);
    // Storing the same state again starts the same sequence again.
    ModelicaRandom_setInternalState_xorshift1024star(kImpureState67867967.data(), 33, 715827883);
    EXPECT_EQ(ModelicaRandom_impureRandom_xorshift1024star(715827883), 0.018660680846204425);
    EXPECT_TRUE(messages().empty());
}

// True when another thread can take the impure generator's lock (it reseeds); a lock left held
// after an error would block it for good.
bool anotherThreadGetsTheLock() {
    return finishesOnAnotherThread([] {
        const int32_t words[33] = {};
        ModelicaRandom_setInternalState_xorshift1024star(words, 33, 1);
    });
}

TEST_F(ImpureGenerator, ErrorsCarryTheirTextsAndReleaseTheLockFirst) {
    ModelicaRandom_setInternalState_xorshift1024star(kImpureState67867967.data(), 33, 715827883);

    EXPECT_TRUE(raises([] { ModelicaRandom_impureRandom_xorshift1024star(12345); }));
    EXPECT_EQ(messages(), (Lines{kErrorTitleLine, kNotInitialized}));
    EXPECT_EQ(*ErrorCodeRef(), 1);
    EXPECT_TRUE(anotherThreadGetsTheLock());

    unit.host.clear();
    const Words tooLong(34, 7);
    EXPECT_TRUE(raises([&] { ModelicaRandom_setInternalState_xorshift1024star(tooLong.data(), 34, 715827883); }));
    EXPECT_EQ(messages(), (Lines{kErrorTitleLine, "External state vector is too large. Should be 33.\n"}));
    EXPECT_TRUE(anotherThreadGetsTheLock());

    // The refused state changed nothing: the id stored last (1, by the other thread) still holds.
    EXPECT_FALSE(raises([] { ModelicaRandom_impureRandom_xorshift1024star(1); }));
}

TEST_F(ImpureGenerator, ShortStateTakesTheMissingWordsAsZero) {
    Words shortState(kImpureState67867967.begin(), kImpureState67867967.begin() + 32);
    ModelicaRandom_setInternalState_xorshift1024star(shortState.data(), 32, 9);
    const double fromShort = ModelicaRandom_impureRandom_xorshift1024star(9);
    shortState.push_back(0);
    ModelicaRandom_setInternalState_xorshift1024star(shortState.data(), 33, 9);
    EXPECT_EQ(ModelicaRandom_impureRandom_xorshift1024star(9), fromShort);
}

struct SeedCase {
    int32_t ms, sec, min, hour;
    int64_t pid;
    int32_t seed;
};

TEST(ModelicaRandomLayer, AutomaticSeedWrapsLikeUnsigned32BitArithmetic) {
    const SeedCase cases[] = {
        {0, 0, 0, 0, 0, 1},
        {999, 59, 59, 23, 1, 86406007},
        {0, 0, 0, 0, 357501, -2147458788},       // 6007*pid just past the signed range
        {999, 59, 59, 23, 4194304, -488219648},  // the largest Linux process id
        {123, 4, 5, 6, -1, 21898117},
    };
    for (const SeedCase& c : cases)
        EXPECT_EQ(AutomaticSeedFromClock(c.ms, c.sec, c.min, c.hour, c.pid), c.seed) << c.pid;
}

TEST(ModelicaRandomLayer, AutomaticSeedFollowsTheLocalClockAndTheProcess) {
    const int32_t seed = ModelicaRandom_automaticGlobalSeed(0.0);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const int32_t later = AutomaticSeedFromClock(int32_t(now.tv_nsec / 1000000), local.tm_sec, local.tm_min,
                                                 local.tm_hour, int64_t(getpid()));
    // The clock terms count milliseconds since midnight: the seed is at most a second older.
    const uint32_t elapsed = uint32_t(later) - uint32_t(seed);
    EXPECT_LT(elapsed, 1000u);
}

}  // namespace
