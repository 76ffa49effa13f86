// Fixture and builders for the tests of the array families: fresh stacks on the test thread,
// runtime text routed to a test instance, arrays built from literal sizes and elements, and
// the exact failed-check report to look for.
//
// The builders take initializer lists and return plain records, so that they may be called
// inside a raises() body, which a model error leaves by longjmp.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "array_runtime.h"
#include "host_logging.h"
#include "instance_data.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace array_test {

inline std::string failedCondition(const std::string& message, const std::string& condition) {
    return "  " + message + "\n  Failed condition: " + condition + "\n";
}

inline bool samePlaces(const StackPlaces& a, const StackPlaces& b) {
    return a.Realbuffer == b.Realbuffer && a.Integerbuffer == b.Integerbuffer && a.Sizebuffer == b.Sizebuffer &&
           a.Stringbuffer == b.Stringbuffer;
}

inline StackPlaces places() { return GetThreadContext()->currentMark.place; }

// ---------------------------------------------------------------------------------------------
// Builders: sizes on the Size stack, elements on the family's stack, copied from the lists
// (left uninitialised when the element list is empty).
// ---------------------------------------------------------------------------------------------

template <typename Array, typename T, typename Take>
Array build(std::initializer_list<int32_t> dims, std::initializer_list<T> values, Take take) {
    Array a{static_cast<int32_t>(dims.size()), AllocSizes(static_cast<int32_t>(dims.size())), nullptr};
    int32_t k = 0;
    for (int32_t d : dims) a.dims[k++] = d;
    a.data = take(NrElementsOfDims(a.ndims, a.dims));
    k = 0;
    for (const T& v : values) a.data[k++] = v;
    return a;
}

inline RealArray real(std::initializer_list<int32_t> dims, std::initializer_list<double> values = {}) {
    return build<RealArray>(dims, values, AllocReals);
}
inline IntegerArray integer(std::initializer_list<int32_t> dims, std::initializer_list<int32_t> values = {}) {
    return build<IntegerArray>(dims, values, AllocIntegers);
}
inline StringArray text(std::initializer_list<int32_t> dims, std::initializer_list<const char*> values = {}) {
    StringArray a = build<StringArray>(dims, std::initializer_list<char*>{}, AllocStrings);
    int32_t k = 0;
    for (const char* v : values) a.data[k++] = const_cast<char*>(v);
    return a;
}
inline RealArray realVector(std::initializer_list<double> values) {
    return real({static_cast<int32_t>(values.size())}, values);
}
inline IntegerArray integerVector(std::initializer_list<int32_t> values) {
    return integer({static_cast<int32_t>(values.size())}, values);
}

// ---------------------------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------------------------

template <typename Array>
std::vector<int32_t> dimsOf(const Array& a) {
    return std::vector<int32_t>(a.dims, a.dims + a.ndims);
}

template <typename Array>
auto elementsOf(const Array& a) {
    using T = std::remove_pointer_t<decltype(a.data)>;
    const int32_t n = NrElementsOfDims(a.ndims, a.dims);
    return std::vector<T>(a.data, a.data + n);
}

// ---------------------------------------------------------------------------------------------
// Fixture
// ---------------------------------------------------------------------------------------------

class ArrayFamily : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        *ErrorCodeRef() = 0;
        ResetMarks();
    }
    void TearDown() override {
        ResetMarks();
        ThreadRuntimeContext* context = GetThreadContext();
        context->functionStack = nullptr;
        memset(&context->jumpBuffer, 0, sizeof(context->jumpBuffer));  // no stale trap for later tests
        *ErrorCodeRef() = 0;
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }

    // The failed-check report was logged.
    bool reported(const std::string& message, const std::string& condition) const {
        return unit.host.logged(failedCondition(message, condition));
    }

    // The body raises a model error that unwinds to the trap, sets the error code and logs the
    // failed-check report of message and condition.
    template <typename Body>
    ::testing::AssertionResult raisesReport(Body body, const std::string& message, const std::string& condition) {
        unit.host.clear();
        *ErrorCodeRef() = 0;
        if (!raises(body)) return ::testing::AssertionFailure() << "no model error";
        if (*ErrorCodeRef() != 1) return ::testing::AssertionFailure() << "error code " << *ErrorCodeRef();
        if (!reported(message, condition)) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            failure << "report not logged; lines:";
            for (const std::string& line : unit.host.messages()) failure << "\n[" << line << "]";
            return failure;
        }
        return ::testing::AssertionSuccess();
    }

    UnitInstance unit;
};

// A check of the runtime: the call that fails it, and the report it must give.
struct CheckCase {
    const char* name;
    void (*call)();
    const char* message;
    const char* condition;
};

}  // namespace array_test
