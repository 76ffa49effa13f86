// Shared by the tests of the noise model's functions: an instance of test model A that receives
// the runtime's texts, Integer vectors from lists, and calls made the way equation code makes
// them (the call text on the function-name stack, the stacks reset before and after).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_logging.h"
#include "instance_data.h"
#include "integer_array.h"
#include "real_array.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

using Lines = std::vector<std::string>;
using Words = std::vector<int32_t>;

inline constexpr char kErrorTitleLine[] = "Error: The following error was detected at time: 1.25";
inline constexpr char kStackHeading[] = "The stack of functions is:";

// Routes runtime texts to a fresh instance bound to this thread, at time 1.25.
class NoiseFunctionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        unit.instance->instanceData->modelTime = 1.25;
        *ErrorCodeRef() = 0;
        ResetCallStack();
    }
    void TearDown() override {
        ResetCallStack();
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    Lines messages() const { return unit.host.messages(); }

    UnitInstance unit;
};

inline IntegerArray integerVector(std::initializer_list<int32_t> values) {
    IntegerArray a = IntegerConstructVector(int32_t(values.size()));
    int32_t i = 0;
    for (int32_t v : values) a.data[i++] = v;
    return a;
}

inline IntegerArray integerVector(const Words& values) {
    IntegerArray a = IntegerConstructVector(int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) a.data[i] = values[i];
    return a;
}

inline Words wordsOf(IntegerArray a) {
    const int n = IntegerNrElements(a);
    return Words(a.data, a.data + n);
}

// Runs call under a trap as equation code makes a Modelica function call: the stacks reset, the
// call text as the only frame, the stacks reset again afterwards. True when a model error
// unwound.
template <typename Call>
bool raisesFromCall(const char* callText, Call call) {
    ThreadRuntimeContext* context = ResetCallStack();
    context->callTextFrame.name = callText;
    context->callTextFrame.next = nullptr;
    context->functionStack = &context->callTextFrame;
    context->frameWord = 0;
    const bool raised = raises(call);
    ResetCallStack();
    return raised;
}

// The report of a model error raised inside the functions (innermost first), then the call text.
inline Lines errorReport(const std::string& text, std::initializer_list<const char*> functions, const char* callText) {
    Lines lines{kErrorTitleLine, text, kStackHeading};
    for (const char* name : functions) lines.push_back(name);
    lines.push_back(callText);
    return lines;
}

// Runs work on a thread of its own and waits at most five seconds for it: true when it finished.
// A thread that blocks (on a lock left held, say) is left behind, detached.
inline bool finishesOnAnotherThread(std::function<void()> work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([done, work] {
        work();
        ResetCallStack();
        done->store(true);
    }).detach();
    for (int i = 0; i < 500 && !done->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done->load();
}
