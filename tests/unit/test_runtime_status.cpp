// Status-array registration, the tick counter and the UTF-8 to UTF-16 copy.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "runtime_status.h"
#include "unit_instance.h"

namespace {
TEST(RuntimeStatus, RegistrationFollowsTheLastInstanceAndIsWithdrawnOnFree) {
    auto* first = new UnitInstance("first");
    EXPECT_EQ(runtimeIntInfo(), first->instance->intInfo);
    {
        UnitInstance second("second");
        EXPECT_EQ(runtimeIntInfo(), second.instance->intInfo);
        EXPECT_EQ(runtimeRealInfo(), second.instance->realInfo);
    }
    // The freed instance's arrays are no longer reachable; readers get a zeroed block.
    EXPECT_NE(runtimeIntInfo(), nullptr);
    EXPECT_EQ(runtimeIntInfo()[1], 0);
    int32_t* firstIntInfo = first->instance->intInfo;
    delete first;
    EXPECT_NE(runtimeIntInfo(), firstIntInfo);
}

TEST(RuntimeStatus, RegistrationBelongsToItsThreadAndAFreeOnAnotherThreadWithdrawsIt) {
    std::unique_ptr<UnitInstance> made;
    std::atomic<int> stage{0};
    int32_t* seenWhileAlive = nullptr;
    int32_t* seenAfterFree = nullptr;
    std::thread maker([&] {
        made = std::make_unique<UnitInstance>("maker");
        seenWhileAlive = runtimeIntInfo();
        stage.store(1);
        while (stage.load() < 2) std::this_thread::yield();
        seenAfterFree = runtimeIntInfo();
    });
    while (stage.load() < 1) std::this_thread::yield();
    ASSERT_NE(made->instance, nullptr);
    int32_t* const arrays = made->instance->intInfo;
    EXPECT_NE(runtimeIntInfo(), arrays) << "another thread's instance is not this thread's";
    made.reset();  // freed on this thread
    stage.store(2);
    maker.join();
    EXPECT_EQ(seenWhileAlive, arrays);
    ASSERT_NE(seenAfterFree, nullptr);
    EXPECT_NE(seenAfterFree, arrays) << "the maker thread must not reach the freed arrays";
    EXPECT_EQ(seenAfterFree[1], 0);
}

TEST(RuntimeStatus, ClockTicksKeepGrowingAcrossAWrap) {
    double before = clockTicksFromReading(4000000000L);
    double after = clockTicksFromReading(5);
    EXPECT_GT(after, before);
    EXPECT_EQ(after, 4294967296.0 + 5);
    EXPECT_EQ(clockTicksFromReading(-1), 0.0);
    EXPECT_GE(clockTicks(), 0.0);
}

TEST(RuntimeStatus, Utf8ToWide) {
    const struct {
        const char* utf8;
        std::u16string wide;
    } cases[] = {
        {"\x41\xC3\xA9", u"\u0041\u00E9"},
        {"\xE2\x82\xAC!", u"\u20AC!"},
        {"ab\xC3", u"ab"},
        {"x\xE2\x82", u"x"},
        {"", u""},
    };
    for (const auto& c : cases) {
        char16_t* wide = utf8ToWide(c.utf8);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::u16string(wide), c.wide) << c.utf8;
        free(wide);
    }
    EXPECT_EQ(utf8ToWide(nullptr), nullptr);
}
}  // namespace
