// Modelica.Math.Random as generated functions: seeded states and draws against known answers of
// an independent implementation, the input-length checks with their reports, the impure
// generator's id check, the frame and mark protocol, and reseed-and-draw sessions on two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "array_stacks.h"
#include "modelica_random.h"
#include "noise_functions.h"
#include "noise_test_support.h"

namespace {

// Upper bound of the local seeds drawn with impureRandomInteger(id, 1, kLocalSeedRange); draws
// must land in [1, 2^28].
constexpr int32_t kLocalSeedRange = 268435456;  // 2^28

struct InitialStateCase {
    const char* label;
    IntegerArray (*initialState)(int32_t, int32_t);
    int32_t localSeed, globalSeed;
    Words state;
};

// initialState's result stays on the array stacks, so the stacks are reset after each case,
// keeping the cases from piling up.
TEST_F(NoiseFunctionTest, InitialStatesAreTheSeedsAfterTenWarmUpDraws) {
    const InitialStateCase cases[] = {
        // Two zero seeds start from {126247697, 0}: the same state as those seeds given directly.
        {"64* zero seeds", Modelica_Math_Random_Generators_Xorshift64star_initialState, 0, 0, {659540452, 1607911816}},
        {"64* substitute",
         Modelica_Math_Random_Generators_Xorshift64star_initialState,
         126247697,
         0,
         {659540452, 1607911816}},
        {"64* seeded",
         Modelica_Math_Random_Generators_Xorshift64star_initialState,
         1,
         67867967,
         {-1040894675, -1142393578}},
        // The first pair is the xorshift64* state, the second one more draw from it.
        {"128+ seeded",
         Modelica_Math_Random_Generators_Xorshift128plus_initialState,
         1,
         67867967,
         {-1040894675, -1142393578, 1186220263, -1270376196}},
    };
    for (const InitialStateCase& c : cases) {
        EXPECT_EQ(wordsOf(c.initialState(c.localSeed, c.globalSeed)), c.state) << c.label;
        ResetCallStack();
    }
    // One draw from {126247697, 0} is not the zero-seed state: the warm-up draws are made.
    RandomResult one = Modelica_Math_Random_Generators_Xorshift64star_random(integerVector({126247697, 0}));
    // One draw from {126247697, 0} differs from the zero-seed state {659540452, 1607911816}, so
    // initialState makes more than one draw.
    EXPECT_EQ(wordsOf(one.stateOut), (Words{-1064264126, -1914035327}));
    EXPECT_EQ(one.result, 0.054353923013481964);
}

TEST_F(NoiseFunctionTest, Xorshift128plusDrawsTwiceInARowFromTheSeededState) {
    IntegerArray state = Modelica_Math_Random_Generators_Xorshift128plus_initialState(1, 67867967);
    RandomResult first = Modelica_Math_Random_Generators_Xorshift128plus_random(state);
    RandomResult second = Modelica_Math_Random_Generators_Xorshift128plus_random(first.stateOut);
    EXPECT_EQ(first.result, 0.7230019619588208);
    EXPECT_EQ(wordsOf(first.stateOut), (Words{1186220263, -1270376196, -1902792120, 957786133}));
    EXPECT_EQ(second.result, 0.6739611642387814);  // a textbook xorshift128+ gives 0.3260912847257359
    EXPECT_EQ(wordsOf(second.stateOut), (Words{-1902792120, 957786133, 771594142, 747157511}));
    // random returns its new state in stateOut and leaves the state passed in as it was.
    EXPECT_EQ(wordsOf(state), (Words{-1040894675, -1142393578, 1186220263, -1270376196}));  // input untouched
}

// Each shorter state is a prefix of the longer ones: n = 3 begins with the two words of n = 2. So
// words are added in sequence, not recomputed per length.
TEST_F(NoiseFunctionTest, StatesOfAnyLengthChainXorshift64starPairs) {
    const struct {
        int32_t n;
        Words state;
    } cases[] = {
        {1, {990292540}},
        {2, {990292540, -1430828061}},
        {3, {990292540, -1430828061, 1262674631}},
        {5, {990292540, -1430828061, 1262674631, -1777030885, 742365384}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wordsOf(Modelica_Math_Random_Utilities_initialStateWithXorshift64star(7, 11, c.n)), c.state) << c.n;
        ResetCallStack();
    }
    // At the impure generator's id and seed, the 33-word state starts and ends with the words
    // checked below.
    const Words impureState =
        wordsOf(Modelica_Math_Random_Utilities_initialStateWithXorshift64star(715827883, 67867967, 33));
    ASSERT_EQ(impureState.size(), 33u);
    EXPECT_EQ(impureState[0], -1105256224);
    EXPECT_EQ(impureState[31], 1117147933);
    EXPECT_EQ(impureState[32], -2063533607);
}

TEST_F(NoiseFunctionTest, EmptyStateIsAnIndexError) {
    // n = 0 fails an index check rather than returning an empty vector. The call text is still the
    // last report line.
    EXPECT_TRUE(raisesFromCall("f(0)", [] { Modelica_Math_Random_Utilities_initialStateWithXorshift64star(1, 2, 0); }));
    const Lines lines = messages();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find("Index out of bounds"), std::string::npos);
    EXPECT_EQ(lines.back(), "f(0)");
}

// ---------------------------------------------------------------------------------------------
// Reports
// ---------------------------------------------------------------------------------------------

struct LengthCheckCase {
    const char* callText;
    void (*call)();
    const char* condition;
    const char* function;
};

// Each wrong length gives the exact dimension-check report, with the function's frame and the call
// text. The error code is reset per case, so the check of 1 belongs to this call.
TEST_F(NoiseFunctionTest, WrongStateLengthsReportTheDimensionCheckWithTheStack) {
    const LengthCheckCase cases[] = {
        {"Modelica.Math.Random.Generators.Xorshift64star.random(s)",
         [] {
             Modelica_Math_Random_Generators_Xorshift64star_random(integerVector({1, 2, 3}));
         },
         "size(stateIn, 1) == 2", "Modelica.Math.Random.Generators.Xorshift64star.random"},
        {"Modelica.Math.Random.Generators.Xorshift128plus.random(sineNoiseInjection.noise_gen.state_.start)",
         [] {
             Modelica_Math_Random_Generators_Xorshift128plus_random(integerVector({1, 2, 3}));
         },
         "size(stateIn, 1) == 4", "Modelica.Math.Random.Generators.Xorshift128plus.random"},
        {"Modelica.Math.Random.Utilities.initializeImpureRandom.setInternalState(s, 1)",
         [] { Modelica_Math_Random_Utilities_initializeImpureRandom_setInternalState(IntegerFillNew(1, 1, 32), 1); },
         "size(rngState, 1) == 33", "Modelica.Math.Random.Utilities.initializeImpureRandom.setInternalState"},
    };
    for (const LengthCheckCase& c : cases) {
        unit.host.clear();
        *ErrorCodeRef() = 0;
        EXPECT_TRUE(raisesFromCall(c.callText, c.call)) << c.condition;
        EXPECT_EQ(messages(), errorReport(std::string("  Dimension check of input to function failed\n"
                                                      "  Failed condition: ") +
                                              c.condition + "\n",
                                          {c.function}, c.callText));
        EXPECT_EQ(*ErrorCodeRef(), 1);
    }
}

// The id returned for the seed is 715827883. Drawing with id 5 fails inside impureRandom, which is
// called from impureRandomInteger, so both frames appear, innermost first.
TEST_F(NoiseFunctionTest, ImpureDrawWithAnotherIdReportsThroughBothFunctions) {
    const int32_t id = Modelica_Math_Random_Utilities_initializeImpureRandom(67867967);
    EXPECT_EQ(id, 715827883);
    const char callText[] = "Modelica.Math.Random.Utilities.impureRandomInteger(globalSeed.id_impure, 1, 268435456)";
    EXPECT_TRUE(raisesFromCall(callText, [] { Modelica_Math_Random_Utilities_impureRandomInteger(5, 1, 10); }));
    EXPECT_EQ(messages(), errorReport("Function impureRandom not initialized with function initializeImpureRandom",
                                      {"Modelica.Math.Random.Utilities.impureRandom",
                                       "Modelica.Math.Random.Utilities.impureRandomInteger"},
                                      callText));
}

// ---------------------------------------------------------------------------------------------
// The impure generator through the Modelica functions
// ---------------------------------------------------------------------------------------------

struct SeededDraw {
    int32_t seed;
    int32_t localSeed;  // impureRandomInteger(id, 1, 2^28) right after the reseed
};

const SeededDraw kSeededDraws[] = {
    {67867967, 5009188}, {1, 66250504}, {0, 139887408}, {-5, 177096279}, {2147483647, 239679511},
};

// The seeds include 0, a negative value and INT32_MAX. Each local seed must equal the listed draw
// and lie in [1, 2^28]. Reseeding with 67867967 again restarts the same sequence of draws.
TEST_F(NoiseFunctionTest, ReseedThenDrawGivesTheLocalSeedOfTheGlobalSeed) {
    for (const SeededDraw& d : kSeededDraws) {
        const int32_t id = Modelica_Math_Random_Utilities_initializeImpureRandom(d.seed);
        const int32_t local = Modelica_Math_Random_Utilities_impureRandomInteger(id, 1, kLocalSeedRange);
        EXPECT_EQ(local, d.localSeed) << d.seed;
        EXPECT_GE(local, 1);
        EXPECT_LE(local, kLocalSeedRange);
    }
    Modelica_Math_Random_Utilities_initializeImpureRandom(67867967);
    EXPECT_EQ(Modelica_Math_Random_Utilities_impureRandom(kImpureRandomId), 0.018660680846204425);
    EXPECT_EQ(Modelica_Math_Random_Utilities_impureRandom(kImpureRandomId), 0.18502447944342726);
}

TEST_F(NoiseFunctionTest, ImpureIntegersStayWithinTheirBounds) {
    const struct {
        int32_t lo, hi;
    } bounds[] = {{5, 5}, {-3, 3}, {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {0, 1}};
    const int32_t id = Modelica_Math_Random_Utilities_initializeImpureRandom(42);
    for (const auto& b : bounds) {
        for (int i = 0; i < 200; ++i) {
            const int32_t y = Modelica_Math_Random_Utilities_impureRandomInteger(id, b.lo, b.hi);
            // ASSERT stops at the first draw out of bounds instead of reporting up to 200
            // failures.
            ASSERT_GE(y, b.lo) << b.lo << ".." << b.hi;
            ASSERT_LE(y, b.hi) << b.lo << ".." << b.hi;
        }
    }
    // Reversed bounds: the lower bound is applied first, then the upper one wins.
    EXPECT_EQ(Modelica_Math_Random_Utilities_impureRandomInteger(id, 10, 3), 3);
}

// ---------------------------------------------------------------------------------------------
// Frames and marks
// ---------------------------------------------------------------------------------------------

TEST_F(NoiseFunctionTest, FunctionsKeepOnlyTheirResultOnTheStacksAndRestoreTheFrame) {
    ThreadRuntimeContext* context = GetThreadContext();
    // A recognizable caller frame and frameWord value, to prove that the functions restore both on
    // return.
    FunctionFrame caller{"caller(x)", nullptr};
    context->functionStack = &caller;
    context->frameWord = 77;
    InitArrayStacks();
    const StackPlaces before = context->currentMark.place;

    IntegerArray state = Modelica_Math_Random_Generators_Xorshift128plus_initialState(3, 4);
    StackPlaces after = context->currentMark.place;
    // initialState(3, 4) leaves exactly its 4-word result and one size entry, and the result
    // starts where the mark stood.
    EXPECT_EQ(after.Integerbuffer - before.Integerbuffer, 4);  // the state, nothing more
    EXPECT_EQ(after.Sizebuffer - before.Sizebuffer, 1);
    EXPECT_EQ(after.Realbuffer, before.Realbuffer);
    EXPECT_EQ(state.data, before.Integerbuffer);

    const StackPlaces beforeImpure = context->currentMark.place;
    // initializeImpureRandom returns only a scalar, so everything it pushed must be released.
    Modelica_Math_Random_Utilities_initializeImpureRandom(8);
    after = context->currentMark.place;
    EXPECT_EQ(after.Integerbuffer, beforeImpure.Integerbuffer);  // no array result: all released
    EXPECT_EQ(after.Sizebuffer, beforeImpure.Sizebuffer);

    EXPECT_EQ(context->functionStack, &caller);
    EXPECT_EQ(context->frameWord, 77u);
    EXPECT_TRUE(messages().empty());
}

// ---------------------------------------------------------------------------------------------
// Reseed and draw on two threads
// ---------------------------------------------------------------------------------------------

struct SessionDraw {
    int32_t seed;
    int32_t localSeed;
};

// Uses the void* signature that ImpureRandomSession calls. The draw uses the id returned by this
// thread's own reseed.
void reseedAndDraw(void* argument) {
    auto* draw = static_cast<SessionDraw*>(argument);
    const int32_t id = Modelica_Math_Random_Utilities_initializeImpureRandom(draw->seed);
    std::this_thread::yield();  // widen the window another thread would need
    draw->localSeed = Modelica_Math_Random_Utilities_impureRandomInteger(id, 1, kLocalSeedRange);
}

// If another thread's reseed could fall between this thread's reseed and its draw, the draw would
// follow the other seed and count as wrong. The ready counter makes both threads start their 3000
// sessions together.
TEST(ImpureRandomSessions, TwoThreadsSeedingAtOnceEachGetTheDrawOfTheirOwnSeed) {
    constexpr int kRepetitions = 3000;
    const SeededDraw mine[2] = {kSeededDraws[0], kSeededDraws[1]};
    std::atomic<int> wrong[2] = {{0}, {0}};
    std::atomic<int> ready{0};
    auto worker = [&](int t) {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        for (int i = 0; i < kRepetitions; ++i) {
            SessionDraw draw{mine[t].seed, 0};
            ImpureRandomSession(reseedAndDraw, &draw);
            // The stacks are reset after each session, so 3000 sessions do not pile up on them.
            ResetCallStack();
            if (draw.localSeed != mine[t].localSeed) wrong[t].fetch_add(1);
        }
    };
    std::thread a(worker, 0);
    std::thread b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong[0].load(), 0);
    EXPECT_EQ(wrong[1].load(), 0);
}

// A session that an error leaves releases the lock before the error goes on to the caller's trap.
void drawWithAnotherId(void*) {
    Modelica_Math_Random_Utilities_initializeImpureRandom(3);
    Modelica_Math_Random_Utilities_impureRandom(99);
}

TEST_F(NoiseFunctionTest, SessionLeftByAnErrorPassesItOnWithoutTheLock) {
    // The error reaches raisesFromCall's trap. Only impureRandom's frame sits above the call text.
    EXPECT_TRUE(raisesFromCall("f()", [] { ImpureRandomSession(drawWithAnotherId, nullptr); }));
    EXPECT_EQ(messages(), errorReport("Function impureRandom not initialized with function initializeImpureRandom",
                                      {"Modelica.Math.Random.Utilities.impureRandom"}, "f()"));
    EXPECT_EQ(*ErrorCodeRef(), 1);

    // Another thread reseeds and draws in a session of its own: the lock is free.
    auto drawn = std::make_shared<SessionDraw>(SessionDraw{kSeededDraws[0].seed, 0});
    // The shared_ptr keeps the SessionDraw alive even if the detached thread outlives the test.
    // Finishing within five seconds shows that the lock was free.
    EXPECT_TRUE(finishesOnAnotherThread([drawn] { ImpureRandomSession(reseedAndDraw, drawn.get()); }));
    EXPECT_EQ(drawn->localSeed, kSeededDraws[0].localSeed);
}

}  // namespace
