// The status arrays the runtime reads, the tick counter and the UTF-8 to UTF-16 copy.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <thread>

#include "evaluate_model.h"
#include "evaluation_driver.h"
#include "fmi_bodies.h"
#include "instance_data.h"
#include "messages.h"
#include "model_instance.h"
#include "option_bits.h"
#include "runtime_status.h"
#include "template.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
// An instance's status arrays are read only while an evaluation of it runs on this thread;
// instantiating binds nothing, so the runtime outside an evaluation reads a zeroed block of the
// thread's own.
TEST(RuntimeStatus, OutsideAnEvaluationTheRuntimeReadsAZeroedBlockOfItsThread) {
    UnitInstance unit("made here");
    ASSERT_NE(unit.instance, nullptr);
    unit.instance->intInfo[1] = kOptionQuiet;
    EXPECT_NE(runtimeIntInfo(), unit.instance->intInfo);
    EXPECT_NE(runtimeRealInfo(), unit.instance->realInfo);
    EXPECT_EQ(runtimeIntInfo()[1], 0);
    EXPECT_EQ(runtimeIntInfo(), runtimeIntInfo()) << "one block of the thread's own";
}

// A model without a per-instance record gives its arrays with the evaluation: the runtime reads
// those (here the quiet bit, which silences the division report), not another instance's.
TEST(RuntimeStatus, AnEvaluationWithoutARecordReadsTheArraysItWasGiven) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
    UnitInstance later("made later");
    InstanceData* record = m->instanceData;
    int32_t* const recordArrays = record->intInfo;
    record->intInfo = nullptr;
    record->realInfo = nullptr;
    m->intInfo[1] = kOptionQuiet;
    m->p[3] = model_config::kModeRuntimeError;
    m->levelDone = 0;
    unit.host.clear();
    EXPECT_EQ(evaluateModel(m, kDemandDerivatives, nullptr, nullptr), 1);
    record->intInfo = recordArrays;
    record->realInfo = m->realInfo;
    m->p[3] = model_config::kModeNormal;
    for (const LoggedLine& line : unit.host.lines()) {
        EXPECT_EQ(line.message.find("division by zero"), std::string::npos) << "the quiet bit was not read";
    }
    EXPECT_EQ(GetThreadContext()->boundIntInfo, nullptr);
    EXPECT_EQ(GetThreadContext()->boundRealInfo, nullptr);
}

// This thread (T1) makes I2 and I1, hands I1 to a helper thread (T2) and drives I2; T2 frees I1.
// A runtime read on T1 that began while I1 lived and goes on after T2 freed it must not reach
// I1's arrays: under the address sanitizer such a read is a use after free. The helper thread
// only frees; every check is made here.
TEST(RuntimeStatus, AnInstanceFreedOnAnotherThreadIsNeverReadHere) {
    UnitInstance second("I2");
    auto first = std::make_unique<UnitInstance>("I1");
    ASSERT_NE(first->instance, nullptr);
    const int32_t* const firstArrays = first->instance->intInfo;
    int32_t* const inProgress = runtimeIntInfo();

    ASSERT_EQ(enterInitializationModeDispatch(second.instance), fmi2OK);
    ASSERT_EQ(exitInitializationModeDispatch(second.instance), fmi2OK);
    std::thread freer([owned = std::move(first)]() mutable { owned.reset(); });
    freer.join();

    EXPECT_NE(inProgress, firstArrays);
    EXPECT_EQ(inProgress[1], 0);
    EXPECT_NE(runtimeIntInfo(), firstArrays);
    EXPECT_EQ(runtimeIntInfo()[1], 0);
    ReportRuntimeError("a warning outside an evaluation", 1);
    EXPECT_EQ(terminateDispatch(second.instance), fmi2OK);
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
