// The array stacks: allocation limits and their reports, marks, the simple-string area,
// persistent storage, array records from size lists, the row-major index and the subscript
// walkers.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "array_stacks.h"
#include "host_logging.h"
#include "instance_data.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "thread_slot.h"
#include "unit_instance.h"

namespace {

// Builds the exact text a failed runtime check leaves in the host log, so reported() can match a
// whole report. For example, ("Index out of bounds", "(j>=1)&&(j<=dim)") gives "  Index out of
// bounds\n  Failed condition: (j>=1)&&(j<=dim)\n": two leading spaces on each line and a closing
// newline.
std::string failedCondition(const std::string& message, const std::string& condition) {
    return "  " + message + "\n  Failed condition: " + condition + "\n";
}

// Report texts the allocators log when a stack is exhausted. They are compared character for
// character through failedCondition, so any change to the runtime's wording must be copied here
// exactly, spelling included.
const std::string kRealsMessage =
    "Out of memory for reals\nIt could due to too large matrices, infinite recursion, or uninitialized "
    "variables.\nYou can change the memory size by setting the variable Advanced.RealBufferSize.";
const std::string kIntegersMessage =
    "Out of memory for integers\nIt could due to too large matrices, infinite recursion, or uninitialized "
    "variables.\nYou can increase the size of 'Integerbuffer' in quarvo/source/matrixop.";
const std::string kSizesMessage =
    "Out of memory for array dimensions\nIt could due to too many matrices, infinite recursion, or "
    "uninitialized variables.\nYou can increase the size of 'Sizebuffer' in quarvo/source/matrixop.";
const std::string kStringsMessage =
    "Out of memory for strings\nIt could due to too large matrices, infinite recursion, or uninitialized "
    "variables.\nYou can increase the size of 'Stringbuffer' in quarvo/source/matrixop.";

// Fresh stacks on this thread, runtime texts routed to a test instance bound to the thread.
class ArrayStacks : public ::testing::Test {
protected:
    // Every test starts with the test instance bound both as evaluating instance and to the
    // thread, a zero error code, and all marks back at the start of the stacks. The assertion
    // stops the test before a null instance is bound anywhere.
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        *ErrorCodeRef() = 0;
        ResetMarks();
    }
    // Undoes SetUp. The thread context outlives the fixture, so whatever is left in it here would
    // be seen by the next test that runs on this thread.
    void TearDown() override {
        ResetMarks();
        ThreadRuntimeContext* context = GetThreadContext();
        context->functionStack = nullptr;
        memset(&context->jumpBuffer, 0, sizeof(context->jumpBuffer));  // no stale trap for later tests
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    // True when the host log holds the full two-line report for this message and condition.
    bool reported(const std::string& message, const std::string& condition) const {
        return unit.host.logged(failedCondition(message, condition));
    }
    // Snapshot of where the next allocation on each of the four thread stacks will start. Tests
    // compare snapshots taken before and after a call to prove what it took or released.
    static StackPlaces places() { return GetThreadContext()->currentMark.place; }

    UnitInstance unit;
};

// Compares only the four stack positions, ignoring everything else in the records.
bool samePlaces(const StackPlaces& a, const StackPlaces& b) {
    return a.Realbuffer == b.Realbuffer && a.Integerbuffer == b.Integerbuffer && a.Sizebuffer == b.Sizebuffer &&
           a.Stringbuffer == b.Stringbuffer;
}

// =============================================================================================
// Allocation limits
// =============================================================================================

struct StackCase {
    const char* name;
    int32_t capacity;
    // Wraps the typed allocator so all four stacks share one signature. The returned pointer is
    // the block start, which for a zero request is the current place.
    const void* (*alloc)(int32_t n);
    const std::string* message;
    const char* condition;
};

// Thread stacks hold 500000 reals, 50000 integers, 50000 sizes and 10000 strings. Each condition
// uses a strict "<" against the end pointer, which is why a request for the whole capacity is
// refused.
const StackCase kThreadStacks[] = {
    {"reals", 500000, [](int32_t n) -> const void* { return AllocReals(n); }, &kRealsMessage,
     "currentMark.place.Realbuffer<EndRealbuffer"},
    {"integers", 50000, [](int32_t n) -> const void* { return AllocIntegers(n); }, &kIntegersMessage,
     "currentMark.place.Integerbuffer<EndIntegerbuffer"},
    {"sizes", 50000, [](int32_t n) -> const void* { return AllocSizes(n); }, &kSizesMessage,
     "currentMark.place.Sizebuffer<EndSizebuffer"},
    {"strings", 10000, [](int32_t n) -> const void* { return AllocStrings(n); }, &kStringsMessage,
     "currentMark.place.Stringbuffer<EndStringbuffer"},
};

// For each stack, the usable room is one element less than its capacity. For the strings stack,
// 10000 is refused and 9999 is served from the start. After that, one more element is refused
// while zero still succeeds.
TEST_F(ArrayStacks, LastElementOfAThreadStackIsNeverHandedOut) {
    for (const StackCase& stack : kThreadStacks) {
        SCOPED_TRACE(stack.name);
        ResetMarks();
        unit.host.clear();
        // A zero request takes nothing and returns the current place. Right after ResetMarks, that
        // place is the start of the stack.
        const void* start = stack.alloc(0);

        // The refusal must trap, set the error code to 1 and log this stack's own message and
        // condition.
        EXPECT_TRUE(raises([&] { stack.alloc(stack.capacity); }));
        EXPECT_EQ(*ErrorCodeRef(), 1);
        EXPECT_TRUE(reported(*stack.message, stack.condition));
        *ErrorCodeRef() = 0;

        // The refused request took nothing: one element less still fits, from the start.
        const void* block = nullptr;
        EXPECT_FALSE(raises([&] { block = stack.alloc(stack.capacity - 1); }));
        EXPECT_EQ(block, start);
        // With capacity minus one taken, the place sits on the last element, and no further
        // element can be handed out.
        EXPECT_TRUE(raises([&] { stack.alloc(1); }));
        EXPECT_FALSE(raises([&] { stack.alloc(0); }));
        // A negative count is refused like an oversized one, even when zero would succeed.
        EXPECT_TRUE(raises([&] { stack.alloc(-1); }));
    }
}

// The refused negative request must leave every stack position where it was, not only the reals
// stack.
TEST_F(ArrayStacks, NegativeRequestIsRefusedAndLeavesThePlace) {
    AllocReals(10);
    StackPlaces before = places();
    EXPECT_TRUE(raises([] { AllocReals(-5); }));
    EXPECT_TRUE(reported(kRealsMessage, "currentMark.place.Realbuffer<EndRealbuffer"));
    EXPECT_TRUE(samePlaces(places(), before));
}

// Same table for the persistent stacks. Their capacities come from the header, and their reports
// name the persistent marks.
const StackCase kPersistentStacks[] = {
    {"reals", kPersistentRealStackSize, [](int32_t n) -> const void* { return AllocRealsNon(n); }, &kRealsMessage,
     "currentMarkNon.place.Realbuffer<EndRealbufferNon"},
    {"integers", kPersistentIntegerStackSize, [](int32_t n) -> const void* { return AllocIntegersNon(n); },
     &kIntegersMessage, "currentMarkNon.place.Integerbuffer<EndIntegerbufferNon"},
    {"sizes", kPersistentSizeStackSize, [](int32_t n) -> const void* { return AllocSizesNon(n); }, &kSizesMessage,
     "currentMarkNon.place.Sizebuffer<EndSizebufferNon"},
    {"strings", kPersistentStringStackSize, [](int32_t n) -> const void* { return AllocStringsNon(n); },
     &kStringsMessage, "currentMarkNon.place.Stringbuffer<EndStringbufferNon"},
};

// Persistent stacks are not rewound between tests, so this checks only requests that fail whatever
// earlier tests took. The whole capacity never fits, and -1 is always refused. The final compare
// proves the refused calls took nothing.
TEST_F(ArrayStacks, PersistentStacksRefuseOversizedRequestsWithTheirOwnCondition) {
    for (const StackCase& stack : kPersistentStacks) {
        SCOPED_TRACE(stack.name);
        unit.host.clear();
        const void* cursor = stack.alloc(0);
        EXPECT_TRUE(raises([&] { stack.alloc(stack.capacity); }));
        EXPECT_TRUE(reported(*stack.message, stack.condition));
        EXPECT_TRUE(raises([&] { stack.alloc(-1); }));
        EXPECT_EQ(stack.alloc(0), cursor);  // nothing was taken
    }
}

// Exhausting a persistent stack is for good, so it is done in a child process that runs this
// test alone: there the persistent stacks start empty.
class ArrayStacksDeathTest : public ::testing::Test {
protected:
    // The "threadsafe" style makes the death-test child start afresh and run only this test. The
    // previous setting is kept so it can be restored for later tests.
    void SetUp() override {
        style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, style_); }

private:
    std::string style_;
};

// Runs in the death-test child, which reports only its exit status. So each failed expectation
// returns its own nonzero code (1 to 5), and 0 means every step behaved.
int exhaustPersistentReals() {
    BindInstance(nullptr);
    if (!raises([] { AllocRealsNon(kPersistentRealStackSize); })) return 1;
    double* block = nullptr;
    if (raises([&] { block = AllocRealsNon(kPersistentRealStackSize - 1); })) return 2;
    // Writing the last element of the block checks that the whole block is real memory.
    block[kPersistentRealStackSize - 2] = 1.0;
    if (!raises([] { AllocRealsNon(1); })) return 3;
    if (raises([] { AllocRealsNon(0); })) return 4;
    // The refused requests above must have left the error code at 1.
    return *ErrorCodeRef() == 1 ? 0 : 5;
}

TEST_F(ArrayStacksDeathTest, PersistentRequestOfExactlyTheRoomLeftFails) {
    // Passes only if the child exits with status 0. The empty pattern accepts any stderr output.
    EXPECT_EXIT(exit(exhaustPersistentReals()), ::testing::ExitedWithCode(0), "");
}

// Persistent blocks are handed out back to back: the 2-element block starts right after the
// 3-element one. That is why writing five values through the first pointer fills both. Neither
// ResetMarks nor scratch writes on the thread stack may touch them.
TEST_F(ArrayStacks, PersistentBlocksFollowEachOtherAndSurviveResetMarks) {
    double* first = AllocRealsNon(3);
    double* second = AllocRealsNon(2);
    EXPECT_EQ(second, first + 3);
    for (int k = 0; k < 5; ++k) first[k] = k + 0.5;
    ResetMarks();
    double* scratch = AllocReals(5);
    for (int k = 0; k < 5; ++k) scratch[k] = -1.0;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(first[k], k + 0.5);
}

// Two threads each take 400 one-element persistent blocks. All 800 addresses must be distinct, so
// no element is handed to both threads.
TEST_F(ArrayStacks, ConcurrentPersistentAllocationsNeverShareAnElement) {
    constexpr int kPerThread = 400;
    std::vector<int32_t*> blocks[2];
    auto take = [](std::vector<int32_t*>* out) {
        for (int k = 0; k < kPerThread; ++k) out->push_back(AllocIntegersNon(1));
    };
    std::thread one(take, &blocks[0]);
    std::thread two(take, &blocks[1]);
    one.join();
    two.join();
    std::set<int32_t*> distinct(blocks[0].begin(), blocks[0].end());
    distinct.insert(blocks[1].begin(), blocks[1].end());
    EXPECT_EQ(distinct.size(), 2u * kPerThread);
}

// A second thread gets stacks of its own. Its first allocation is its own start, and this thread's
// block lies outside the other thread's reals range.
TEST_F(ArrayStacks, EachThreadHasItsOwnStacks) {
    double* mine = AllocReals(1);
    uintptr_t theirs = 0, theirStart = 0, theirEnd = 0;
    std::thread other([&] {
        theirs = reinterpret_cast<uintptr_t>(AllocReals(1));
        ThreadRuntimeContext* context = GetThreadContext();
        theirStart = reinterpret_cast<uintptr_t>(context->startMark.place.Realbuffer);
        theirEnd = reinterpret_cast<uintptr_t>(context->EndRealbuffer);
        // Stacks and context go as the thread-end hook takes them, also where it is not linked.
        freeThreadContext(context);
        // Clears the thread's slot after its context is freed.
        platformSlotSet(nullptr);
    });
    other.join();
    EXPECT_EQ(theirs, theirStart);  // the other thread started on fresh stacks of its own
    auto own = reinterpret_cast<uintptr_t>(mine);
    // Outside the half-open range [theirStart, theirEnd).
    EXPECT_TRUE(own < theirStart || own >= theirEnd);
    // The other thread's allocation left this thread's place one element past its own block.
    EXPECT_EQ(AllocReals(0), mine + 1);
}

// =============================================================================================
// Lifecycle
// =============================================================================================

TEST_F(ArrayStacks, ReleasedStacksAreClearedAndComeBackFreshAndZeroFilled) {
    // The values written here must not show up in the stacks handed out after release.
    double* reals = AllocReals(4);
    for (int k = 0; k < 4; ++k) reals[k] = 7.0;
    // Release must null every mark, end pointer and string pointer of the context. Later code then
    // sees "no stacks" rather than freed memory.
    ReleaseThreadStacks();

    ThreadRuntimeContext* context = GetThreadContext();
    const StackPlaces none{};
    EXPECT_TRUE(samePlaces(context->startMark.place, none));
    EXPECT_TRUE(samePlaces(context->startMark.saved, none));
    EXPECT_TRUE(samePlaces(context->currentMark.place, none));
    EXPECT_TRUE(samePlaces(context->currentMark.saved, none));
    EXPECT_EQ(context->EndRealbuffer, nullptr);
    EXPECT_EQ(context->EndIntegerbuffer, nullptr);
    EXPECT_EQ(context->EndSizebuffer, nullptr);
    EXPECT_EQ(context->EndStringbuffer, nullptr);
    EXPECT_EQ(context->stringmark, nullptr);
    EXPECT_EQ(context->startsimplestring, nullptr);
    EXPECT_EQ(context->Endsimplestring, nullptr);
    // Releasing again, and freeing a null stack set, must both be harmless.
    ReleaseThreadStacks();  // again: nothing to free
    FreeArrayStacks(nullptr);

    // The next allocation builds new stacks from scratch: 500000 reals and a 10000-byte
    // simple-string area. The new stacks read as zeros even though the old ones held 7.0.
    double* fresh = AllocReals(4);
    int32_t* integers = AllocIntegers(4);
    ASSERT_NE(context->EndRealbuffer, nullptr);
    EXPECT_EQ(fresh, context->startMark.place.Realbuffer);
    EXPECT_EQ(context->EndRealbuffer - fresh, 500000);
    EXPECT_EQ(context->Endsimplestring - context->startsimplestring, 10000);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fresh[k], 0.0);
        EXPECT_EQ(integers[k], 0);
    }
}

// Each mark operation, run on released stacks, must create them before use. A non-null reals end
// proves it.
TEST_F(ArrayStacks, FirstMarkOperationAllocatesTheStacks) {
    using MarkOperation = void (*)();
    const MarkOperation operations[] = {
        [] { GetMark(); },       [] { GetMarkPlace(nullptr); }, [] { ReleaseMark(); },
        [] { GetStringMark(); }, [] { SetStringMark(nullptr); },
    };
    for (MarkOperation operation : operations) {
        ReleaseThreadStacks();
        operation();
        EXPECT_NE(GetThreadContext()->EndRealbuffer, nullptr);
    }
}

// =============================================================================================
// Marks
// =============================================================================================

TEST_F(ArrayStacks, NestedMarksRestoreLikeAStack) {
    // A mark holds two positions: the live place and the saved place. GetMark returns the whole
    // old mark and saves the current place. RestoreMark puts a returned mark back whole, so
    // restoring in reverse order unwinds both allocations and saved places.
    const StackPlaces start = places();
    ArrayMark first = GetMark();
    AllocReals(10);
    AllocIntegers(3);
    AllocSizes(2);
    AllocStrings(1);
    const StackPlaces afterFirst = places();
    ArrayMark second = GetMark();
    AllocReals(20);
    AllocIntegers(5);
    AllocSizes(4);
    AllocStrings(2);

    RestoreMark(second);
    EXPECT_TRUE(samePlaces(places(), afterFirst));
    EXPECT_TRUE(samePlaces(GetThreadContext()->currentMark.saved, start));  // first's saved half is back
    RestoreMark(first);
    EXPECT_TRUE(samePlaces(places(), start));
}

// The returned mark is exactly the mark before the call. Afterwards, the saved half equals the
// place the call found.
TEST_F(ArrayStacks, GetMarkReturnsTheOldMarkAndSavesThePlace) {
    AllocReals(7);
    const ArrayMark live = GetThreadContext()->currentMark;
    ArrayMark returned = GetMark();
    EXPECT_TRUE(samePlaces(returned.place, live.place));
    EXPECT_TRUE(samePlaces(returned.saved, live.saved));
    EXPECT_TRUE(samePlaces(GetThreadContext()->currentMark.saved, live.place));
}

// ReleaseMark rewinds the place to the saved position and leaves that position in force. Repeated
// releases therefore keep returning to the same point.
TEST_F(ArrayStacks, ReleaseMarkDropsWhatWasTakenSinceTheLastGetMark) {
    AllocReals(5);
    GetMark();
    const StackPlaces marked = places();
    ReleaseMark();  // directly after GetMark: nothing to release
    EXPECT_TRUE(samePlaces(places(), marked));

    AllocReals(100);
    AllocStrings(3);
    ReleaseMark();
    EXPECT_TRUE(samePlaces(places(), marked));
    AllocIntegers(9);
    ReleaseMark();  // the saved place stays in force
    EXPECT_TRUE(samePlaces(places(), marked));
}

// GetMarkPlace works like GetMark but saves the place after the result. The result's 4 reals then
// survive ReleaseMark, while the 50 temporaries go. Restoring the entry mark frees the result as
// well.
TEST_F(ArrayStacks, GetMarkPlaceMovesTheSavedPlaceBehindAResult) {
    ArrayMark entry = GetMark();
    double* result = AllocReals(4);
    StackPlaces copied{};
    ArrayMark returned = GetMarkPlace(&copied);
    EXPECT_TRUE(samePlaces(copied, returned.place));
    EXPECT_EQ(copied.Realbuffer, result + 4);
    AllocReals(50);
    ReleaseMark();  // temporaries go, the result stays
    EXPECT_EQ(AllocReals(0), result + 4);
    RestoreMark(entry);
    EXPECT_EQ(AllocReals(0), result);
}

// =============================================================================================
// Simple-string area
// =============================================================================================

TEST_F(ArrayStacks, StringMarkIsSetAndANullMarkIgnored) {
    // The string mark starts at the start of the area. A null mark is ignored, and ResetMarks puts
    // the mark back at the start.
    ThreadRuntimeContext* context = GetThreadContext();
    char* start = GetStringMark();
    EXPECT_EQ(start, context->startsimplestring);
    SetStringMark(start + 12);
    EXPECT_EQ(GetStringMark(), start + 12);
    SetStringMark(nullptr);
    EXPECT_EQ(GetStringMark(), start + 12);
    ResetMarks();
    EXPECT_EQ(GetStringMark(), start);
}

TEST_F(ArrayStacks, KeepStringReleasesTheAreaDownToTheMark) {
    // Area layout (offsets from the start): "below" at 0, "junk" at 20, "kept" at 25, a text
    // from 40 that runs past the string mark of its case, and "overlap" at 52.
    char* area = GetThreadContext()->startsimplestring;
    static const char kLiteral[] = "literal";

    // Rules shown by the cases. A text within [mark, string mark) that also ends there is moved
    // down to the mark, and the string mark is set just past its terminator: 20 + 5 = 25 for
    // "kept". A text outside that range stays where it is, and the string mark drops to the mark.
    // A text that starts inside but runs past the string mark stays put, and the string mark is
    // not moved.
    const struct {
        const char* name;
        int sOffset;  // -1: the literal
        int markOffset;
        int stringmarkOffset;
        int expectedOffset;  // -1: s itself
        int expectedStringmark;
        const char* expectedText;
    } cases[] = {
        {"literal", -1, 20, 30, -1, 20, "literal"},
        {"string made after the mark", 25, 20, 30, 20, 25, "kept"},
        {"string overlapping its new place", 52, 50, 60, 50, 58, "overlap"},
        {"string already at the mark", 25, 25, 30, 25, 30, "kept"},
        {"string below the mark", 0, 20, 30, -1, 20, "below"},
        {"string at the string mark", 25, 20, 25, -1, 20, "kept"},
        {"string running past the string mark", 40, 20, 45, -1, 45, "long text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The area is refilled for every case because the previous case's move overwrote part of
        // it. For example, "kept" copied to offset 20 replaces "junk".
        memcpy(area + 0, "below", 6);
        memcpy(area + 20, "junk", 5);
        memcpy(area + 25, "kept", 5);
        memcpy(area + 40, "long text", 10);
        memcpy(area + 52, "overlap", 8);
        const char* s = c.sOffset < 0 ? kLiteral : area + c.sOffset;
        SetStringMark(area + c.stringmarkOffset);
        const char* kept = KeepString(s, area + c.markOffset);
        EXPECT_EQ(kept, c.expectedOffset < 0 ? s : area + c.expectedOffset);
        EXPECT_STREQ(kept, c.expectedText);
        EXPECT_EQ(GetStringMark(), area + c.expectedStringmark);
    }
}

// =============================================================================================
// Persistent strings
// =============================================================================================

TEST_F(ArrayStacks, PersistStringCopiesOnlyStringsOfTheSimpleStringArea) {
    // Only texts inside the simple-string area are copied. Literals, null and texts already
    // persistent come back unchanged. The copy must survive ResetMarks and the area being
    // overwritten.
    static const char kLiteral[] = "a literal";
    EXPECT_EQ(PersistString(kLiteral), kLiteral);
    EXPECT_EQ(PersistString(nullptr), nullptr);

    char* area = GetStringMark();
    memcpy(area, "made at run time", 17);
    SetStringMark(area + 17);
    const char* kept = PersistString(area);
    EXPECT_NE(kept, area);
    EXPECT_STREQ(kept, "made at run time");
    EXPECT_EQ(PersistString(kept), kept);  // a persistent copy needs no further copy

    ResetMarks();
    memset(area, 'x', 17);
    EXPECT_STREQ(kept, "made at run time");
}

// The array is updated in place, and the same element pointer is returned. Only elements pointing
// into the area are replaced, by persistent copies.
TEST_F(ArrayStacks, PersistStringArrayReplacesOnlyAreaElements) {
    static char literal[] = "fixed";
    char* area = GetStringMark();
    memcpy(area, "temp", 5);
    SetStringMark(area + 5);
    char** elements = AllocStrings(2);
    elements[0] = literal;
    elements[1] = area;
    int32_t dims[] = {2};
    StringArray a{1, dims, elements};

    StringArray result = PersistStringArray(a);
    EXPECT_EQ(result.data, elements);
    EXPECT_EQ(elements[0], literal);
    EXPECT_NE(elements[1], area);
    memset(area, 'y', 5);
    EXPECT_STREQ(elements[1], "temp");
}

// Runs in the death-test child without the fixture. Its own UnitInstance supplies the host log
// that is checked, and the evaluating instance is cleared again before that instance is destroyed.
// The text is 999 'p' bytes plus a terminator, so each copy needs 1000 bytes.
int exhaustPersistentStringArea() {
    UnitInstance unit;
    setEvaluatingInstance(unit.instance);
    BindInstance(nullptr);
    ResetMarks();
    char* area = GetStringMark();
    memset(area, 'p', 999);
    area[999] = '\0';
    SetStringMark(area + 1000);
    // Copies of 1000 bytes must stay below the end of the 100000-byte area: 99 fit.
    int copies = 0;
    while (copies <= 100 && !raises([&] { PersistString(area); })) ++copies;
    setEvaluatingInstance(nullptr);
    if (copies != 99) return 1;
    if (*ErrorCodeRef() != 1) return 2;
    return unit.host.logged(failedCondition("Room to allocate string", "startstringmarkNon+len+1<Endsimplestring"))
               ? 0
               : 3;
}

TEST_F(ArrayStacksDeathTest, FullPersistentStringAreaIsAModelError) {
    EXPECT_EXIT(exit(exhaustPersistentStringArea()), ::testing::ExitedWithCode(0), "");
}

// =============================================================================================
// Array records from size lists
// =============================================================================================

template <typename Array, Array (*Make)(int32_t, va_list)>
Array fromList(int32_t ndims, ...) {
    // Bridges the variadic size list to the Make functions that take a va_list. The list must be
    // ended before returning.
    va_list sizes;
    va_start(sizes, ndims);
    Array a = Make(ndims, sizes);
    va_end(sizes);
    return a;
}

// A shape and its element count, the product of its first ndims sizes. Zero dimensions make a
// scalar with 1 element, and a zero size makes 0 elements. Sizes past ndims are ignored.
struct ShapeCase {
    int32_t ndims;
    int32_t sizes[3];
    int32_t elements;
};

const ShapeCase kShapes[] = {
    {0, {0, 0, 0}, 1},
    {1, {5, 0, 0}, 5},
    {2, {2, 3, 0}, 6},
    {3, {2, 0, 4}, 0},
    {3, {4, 3, 2}, 24},
};

template <typename Array, Array (*Make)(int32_t, va_list)>
void checkThreadConstruction(const ShapeCase& shape, const void* expectedData) {
    int32_t* sizesBefore = GetThreadContext()->currentMark.place.Sizebuffer;
    Array a = fromList<Array, Make>(shape.ndims, shape.sizes[0], shape.sizes[1], shape.sizes[2]);
    EXPECT_EQ(a.ndims, shape.ndims);
    EXPECT_EQ(a.dims, sizesBefore);
    for (int32_t k = 0; k < shape.ndims; ++k) EXPECT_EQ(a.dims[k], shape.sizes[k]);
    EXPECT_EQ(GetThreadContext()->currentMark.place.Sizebuffer, sizesBefore + shape.ndims);
    EXPECT_EQ(static_cast<const void*>(a.data), expectedData);
}

// Each constructor advances its element stack by the shape's product. For {4, 3, 2} that is 24,
// for {2, 0, 4} it is 0, and for a scalar it is 1.
TEST_F(ArrayStacks, ConstructArgsTakesSizesAndElementsFromTheThreadStacks) {
    for (const ShapeCase& shape : kShapes) {
        SCOPED_TRACE(shape.ndims);
        ResetMarks();
        checkThreadConstruction<RealArray, RealConstructArgs>(shape, places().Realbuffer);
        EXPECT_EQ(places().Realbuffer, GetThreadContext()->startMark.place.Realbuffer + shape.elements);
        checkThreadConstruction<IntegerArray, IntegerConstructArgs>(shape, places().Integerbuffer);
        EXPECT_EQ(places().Integerbuffer, GetThreadContext()->startMark.place.Integerbuffer + shape.elements);
        checkThreadConstruction<StringArray, StringConstructArgs>(shape, places().Stringbuffer);
        EXPECT_EQ(places().Stringbuffer, GetThreadContext()->startMark.place.Stringbuffer + shape.elements);
    }
}

// Only the sizes are stored: data stays null and the reals stack does not move. The persistent
// variant keeps its sizes off the thread stack.
TEST_F(ArrayStacks, SizesFromArgsMakesARecordWithoutElements) {
    RealArray shape = fromList<RealArray, SizesFromArgs>(2, 7, 9);
    EXPECT_EQ(shape.ndims, 2);
    EXPECT_EQ(shape.dims[0], 7);
    EXPECT_EQ(shape.dims[1], 9);
    EXPECT_EQ(shape.data, nullptr);
    EXPECT_EQ(places().Sizebuffer, shape.dims + 2);
    EXPECT_EQ(places().Realbuffer, GetThreadContext()->startMark.place.Realbuffer);

    RealArray lasting = fromList<RealArray, SizesFromArgsNon>(1, 11);
    EXPECT_EQ(lasting.dims[0], 11);
    EXPECT_EQ(places().Sizebuffer, shape.dims + 2);  // not on the thread stack
}

// Shapes with no valid element count are refused with the element stack's report. For {-2, -3},
// the product 6 would fit, so each size is checked on its own. 65536 × 65536 is 2^32, which is one
// past what 32 bits hold. A negative dimension count is reported against the sizes stack.
TEST_F(ArrayStacks, ImpossibleShapesAreReportedAsExhaustedElementStacks) {
    const struct {
        const char* name;
        int32_t sizes[2];
    } shapes[] = {{"negative size", {-2, 3}}, {"two negative sizes", {-2, -3}}, {"product beyond 32 bits", {65536, 65536}}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        unit.host.clear();
        EXPECT_TRUE(raises([&] { fromList<RealArray, RealConstructArgs>(2, shape.sizes[0], shape.sizes[1]); }));
        EXPECT_TRUE(reported(kRealsMessage, "currentMark.place.Realbuffer<EndRealbuffer"));
        EXPECT_TRUE(raises([&] { fromList<IntegerArray, IntegerConstructArgs>(2, shape.sizes[0], shape.sizes[1]); }));
        EXPECT_TRUE(reported(kIntegersMessage, "currentMark.place.Integerbuffer<EndIntegerbuffer"));
        EXPECT_TRUE(raises([&] { StringConstructNon(2, shape.sizes[0], shape.sizes[1]); }));
        EXPECT_TRUE(reported(kStringsMessage, "currentMarkNon.place.Stringbuffer<EndStringbufferNon"));
    }
    EXPECT_TRUE(raises([] { fromList<RealArray, RealConstructArgs>(-1); }));
    EXPECT_TRUE(reported(kSizesMessage, "currentMark.place.Sizebuffer<EndSizebuffer"));
}

// Persistent constructors leave the thread places untouched. Each one's elements end exactly where
// the next persistent request would start. A scalar string array takes one element, and all of
// them survive ResetMarks.
TEST_F(ArrayStacks, ConstructNonArraysLiveOutsideTheThreadStacks) {
    const StackPlaces before = places();
    RealArray reals = RealConstructNon(2, 2, 3);
    IntegerArray integers = IntegerConstructNon(1, 4);
    StringArray strings = StringConstructNon(0);
    EXPECT_TRUE(samePlaces(places(), before));
    ASSERT_EQ(reals.ndims, 2);
    EXPECT_EQ(reals.dims[0], 2);
    EXPECT_EQ(reals.dims[1], 3);
    ASSERT_EQ(integers.ndims, 1);
    EXPECT_EQ(integers.dims[0], 4);
    EXPECT_EQ(strings.ndims, 0);
    EXPECT_EQ(AllocRealsNon(0), reals.data + 6);
    EXPECT_EQ(AllocIntegersNon(0), integers.data + 4);
    EXPECT_EQ(AllocStringsNon(0), strings.data + 1);

    for (int k = 0; k < 6; ++k) reals.data[k] = k;
    ResetMarks();
    RealArray scratch = fromList<RealArray, RealConstructArgs>(1, 6);
    for (int k = 0; k < 6; ++k) scratch.data[k] = -1;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(reals.data[k], k);
}

// Similar makes new sizes equal to the source's, with room for elements on the thread stack.
// Duplicate also copies the elements, and for strings it copies the pointers, not the texts.
// Changing the originals afterwards must not reach the copies.
TEST_F(ArrayStacks, SimilarAndDuplicateMakeNewDimsAndElements) {
    int32_t dims[] = {2, 2};
    double reals[] = {1.5, 2.5, 3.5, 4.5};
    int32_t integers[] = {7, 8, 9, 10};
    static char first[] = "first";
    static char second[] = "second";
    char* texts[] = {first, second, first, second};
    RealArray r{2, dims, reals};
    IntegerArray i{2, dims, integers};
    StringArray s{2, dims, texts};

    RealArray rs = RealSimilar(r);
    EXPECT_EQ(RealMatchingSizes(rs, r), 1);
    EXPECT_NE(rs.dims, dims);
    EXPECT_EQ(AllocReals(0), rs.data + 4);

    RealArray rd = RealDuplicate(r);
    IntegerArray id = IntegerDuplicate(i);
    StringArray sd = StringDuplicate(s);
    dims[0] = 99;
    reals[0] = integers[0] = 0;
    texts[0] = nullptr;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rd.data[k], k + 1.5);
        EXPECT_EQ(id.data[k], k + 7);
    }
    EXPECT_EQ(rd.dims[0], 2);
    EXPECT_EQ(id.dims[0], 2);
    EXPECT_EQ(sd.dims[0], 2);
    EXPECT_EQ(sd.data[0], first);  // the pointer, not a copy of the text
    EXPECT_EQ(sd.data[3], second);

    IntegerArray is = IntegerSimilar(id);
    StringArray ss = StringSimilar(sd);
    EXPECT_EQ(IntegerMatchingSizes(is, id), 1);
    EXPECT_EQ(StringMatchingSizes(ss, sd), 1);
    EXPECT_EQ(AllocStrings(0), ss.data + 4);
}

// =============================================================================================
// Linear index and matching sizes
// =============================================================================================

TEST_F(ArrayStacks, LinearIndexIsRowMajor) {
    // Subscripts are one-based, and the last subscript varies fastest. For {2, 3}, (2, 1) gives
    // (2−1)·3 + (1−1) = 3. For {2, 3, 4}, (2, 3, 4) gives ((1·3) + 2)·4 + 3 = 23. With no
    // dimensions the index is 0.
    const int32_t matrix[] = {2, 3};
    const int32_t box[] = {2, 3, 4};
    EXPECT_EQ(LinearIndex(2, matrix, 2, 1), 3);
    EXPECT_EQ(LinearIndex(2, matrix, 1, 1), 0);
    EXPECT_EQ(LinearIndex(2, matrix, 1, 3), 2);
    EXPECT_EQ(LinearIndex(2, matrix, 2, 3), 5);
    EXPECT_EQ(LinearIndex(3, box, 2, 3, 4), 23);
    EXPECT_EQ(LinearIndex(3, box, 1, 2, 1), 4);
    EXPECT_EQ(LinearIndex(0, nullptr), 0);
}

// Each subscript is checked against its own dimension. The case (2, 4) fails on the 3 columns even
// though the matrix holds 6 elements.
TEST_F(ArrayStacks, LinearIndexRefusesSubscriptsOutsideTheirDimension) {
    const int32_t matrix[] = {2, 3};
    const struct {
        int first, second;
    } outside[] = {{2, 0}, {2, 4}, {0, 1}, {3, 1}, {-1, 2}};
    for (const auto& subscripts : outside) {
        SCOPED_TRACE(testing::Message() << subscripts.first << "," << subscripts.second);
        unit.host.clear();
        *ErrorCodeRef() = 0;
        EXPECT_TRUE(raises([&] { LinearIndex(2, matrix, subscripts.first, subscripts.second); }));
        EXPECT_EQ(*ErrorCodeRef(), 1);
        EXPECT_TRUE(reported("Index out of bounds", "(j>=1)&&(j<=dim)"));
    }
}

// Returns 1 when the number of dimensions and each size match, otherwise 0, whatever the elements.
// Two scalars match even with different size pointers, because no size is compared.
TEST_F(ArrayStacks, MatchingSizesComparesShapesOnly) {
    int32_t d23[] = {2, 3}, d23b[] = {2, 3}, d32[] = {3, 2}, d6[] = {6};
    double x[6] = {}, y[6] = {1, 2, 3, 4, 5, 6};
    const struct {
        const char* name;
        RealArray a, b;
        int expected;
    } cases[] = {
        {"same sizes, other elements", {2, d23, x}, {2, d23b, y}, 1},
        {"swapped sizes", {2, d23, x}, {2, d32, x}, 0},
        {"other number of dimensions", {2, d23, x}, {1, d6, x}, 0},
        {"two scalars", {0, nullptr, x}, {0, d6, y}, 1},
        {"scalar and vector", {0, nullptr, x}, {1, d6, y}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RealMatchingSizes(c.a, c.b), c.expected);
        EXPECT_EQ(IntegerMatchingSizes(IntegerArray{c.a.ndims, c.a.dims, nullptr},
                                       IntegerArray{c.b.ndims, c.b.dims, nullptr}),
                  c.expected);
        EXPECT_EQ(StringMatchingSizes(StringArray{c.a.ndims, c.a.dims, nullptr},
                                      StringArray{c.b.ndims, c.b.dims, nullptr}),
                  c.expected);
    }
}

// =============================================================================================
// Subscript lists and walkers
// =============================================================================================

SubscriptDescriptor* decode(SubscriptDescriptor* descriptors, int capacity, ...) {
    va_list items;
    va_start(items, capacity);
    SubscriptDescriptor* result = DecodeSubscripts(items, descriptors, capacity);
    va_end(items);
    return result;
}

TEST_F(ArrayStacks, DecodeSubscriptsReadsEveryKind) {
    int32_t vectorDims[] = {2};
    int32_t vectorData[] = {3, 1};
    IntegerArray vector{1, vectorDims, vectorData};
    SubscriptDescriptor p[kSubscriptDescriptorCapacity];
    // Each item is a kind code followed by its values. Code 0 has no values. Code 1 reads start
    // and stop, with step 1. Code 2 reads start, step and stop. Code 3 reads an integer array
    // pointer. Code 4 reads one index. Code 9 is unknown, and code 5 ends the list. The call
    // returns the descriptor array it was given.
    EXPECT_EQ(decode(p, kSubscriptDescriptorCapacity, 0, 1, 2, 4, 2, 1, 3, 7, 3, &vector, 4, 5, 9, 5), p);

    EXPECT_EQ(p[0].kind, kSubscriptAll);
    EXPECT_EQ(p[1].kind, kSubscriptRange);
    EXPECT_EQ(p[1].start, 2);
    EXPECT_EQ(p[1].step, 1);
    EXPECT_EQ(p[1].stop, 4);
    EXPECT_EQ(p[2].kind, kSubscriptSteppedRange);
    EXPECT_EQ(p[2].start, 1);
    EXPECT_EQ(p[2].step, 3);
    EXPECT_EQ(p[2].stop, 7);
    EXPECT_EQ(p[3].kind, kSubscriptVector);
    EXPECT_EQ(p[3].vector.ndims, 1);
    EXPECT_EQ(p[3].vector.dims, vectorDims);
    EXPECT_EQ(p[3].vector.data, vectorData);
    EXPECT_EQ(p[4].kind, kSubscriptIndex);
    EXPECT_EQ(p[4].index, 5);
    EXPECT_EQ(p[5].kind, 9);  // unknown kinds carry no values
    EXPECT_EQ(p[6].kind, kSubscriptEnd);
}

TEST_F(ArrayStacks, DecodeSubscriptsKeepsFourSlotsInReserve) {
    SubscriptDescriptor p[6];
    // Capacity 6: item 1 is the last with i + 4 < 6, so one item and the end marker fit.
    EXPECT_FALSE(raises([&] { decode(p, 6, 4, 1, 5); }));
    // Two items break the four-slot reserve. The call traps and logs the va_list report.
    EXPECT_TRUE(raises([&] { decode(p, 6, 4, 1, 4, 2, 5); }));
    EXPECT_EQ(*ErrorCodeRef(), 1);
    EXPECT_TRUE(reported("Out of memory for va_list", "i+4<num_VA_handler"));
}

// A 3 x 4 source holding 1..12 in row-major order.
struct WalkCase {
    const char* name;
    std::vector<SubscriptDescriptor> items;  // without the end marker
    std::vector<int32_t> resultDims;
    int blockLength;
    std::vector<int> selected;  // zero-based source indices in result order
};

// Builds every kind from one helper. The index is filled from start, so an index item takes its
// subscript as the second argument.
SubscriptDescriptor item(int32_t kind, int32_t start = 0, int32_t step = 0, int32_t stop = 0) {
    SubscriptDescriptor d{};
    d.kind = kind;
    d.start = start;
    d.step = step;
    d.stop = stop;
    d.index = start;
    return d;
}

int32_t kColumnsFourAndOne[] = {4, 1};
int32_t kVectorDims[] = {2};

// A vector subscript choosing column 4 and then column 1, in that order.
SubscriptDescriptor vectorItem() {
    SubscriptDescriptor d = item(kSubscriptVector);
    d.vector = IntegerArray{1, kVectorDims, kColumnsFourAndOne};
    return d;
}

// Expected indices follow from the row-major 3 × 4 layout. For example, rows 1 and 3 with columns
// {4, 1} pick 0·4+3 = 3, 0, 2·4+3 = 11 and 8.
std::vector<WalkCase> walkCases() {
    return {
        {"second row: index 2", {item(kSubscriptIndex, 2)}, {4}, 4, {4, 5, 6, 7}},
        {"second column: all, index 2", {item(kSubscriptAll), item(kSubscriptIndex, 2)}, {3}, 1, {1, 5, 9}},
        {"rows 2:3", {item(kSubscriptRange, 2, 1, 3)}, {2, 4}, 4, {4, 5, 6, 7, 8, 9, 10, 11}},
        {"rows 1:2:3, columns {4, 1}",
         {item(kSubscriptSteppedRange, 1, 2, 3), vectorItem()},
         {2, 2},
         1,
         {3, 0, 11, 8}},
        {"element (3, 1)", {item(kSubscriptIndex, 3), item(kSubscriptIndex, 1)}, {}, 1, {8}},
        {"columns 2:2:4 of all rows", {item(kSubscriptAll), item(kSubscriptSteppedRange, 2, 2, 4)}, {3, 2}, 1,
         {1, 3, 5, 7, 9, 11}},
    };
}

TEST_F(ArrayStacks, SubscriptWalkCopiesTheSelectionDensely) {
    int32_t sourceDims[] = {3, 4};
    double source[12];
    for (int k = 0; k < 12; ++k) source[k] = k + 1;
    RealArray a{2, sourceDims, source};
    for (WalkCase c : walkCases()) {
        SCOPED_TRACE(c.name);
        c.items.push_back(item(kSubscriptEnd));
        // One extra element holding -1 follows the result, to catch any write past the selection.
        std::vector<double> result(c.selected.size() + 1, -1.0);
        RealArray r{static_cast<int32_t>(c.resultDims.size()), c.resultDims.data(), result.data()};
        RealSubscriptWalk(r, 0, 0, a, 0, 0, c.blockLength, c.items.data());
        for (size_t k = 0; k < c.selected.size(); ++k) EXPECT_EQ(result[k], source[c.selected[k]]) << k;
        EXPECT_EQ(result.back(), -1.0);  // nothing written past the result
    }
}

// The target starts all zero, and the values are 100, 101 and so on in selection order. Only the
// selected positions may change, each receiving its value in result order.
TEST_F(ArrayStacks, SubscriptAssignWalkWritesOnlyTheSelection) {
    int32_t targetDims[] = {3, 4};
    for (WalkCase c : walkCases()) {
        SCOPED_TRACE(c.name);
        c.items.push_back(item(kSubscriptEnd));
        std::vector<double> values(c.selected.size());
        for (size_t k = 0; k < values.size(); ++k) values[k] = 100.0 + static_cast<double>(k);
        double target[12] = {};
        RealArray b{static_cast<int32_t>(c.resultDims.size()), c.resultDims.data(), values.data()};
        RealSubscriptAssignWalk(RealArray{2, targetDims, target}, 0, 0, b, 0, 0, c.blockLength, c.items.data());
        double expected[12] = {};
        for (size_t k = 0; k < c.selected.size(); ++k) expected[c.selected[k]] = values[k];
        for (int k = 0; k < 12; ++k) EXPECT_EQ(target[k], expected[k]) << k;
    }
}

// The same row-2 walk on integers and strings, copying a block of 3. The fourth integer slot is a
// sentinel that must stay -1. The string walkers move pointers, not text.
TEST_F(ArrayStacks, IntegerAndStringWalkersCopyWholeElements) {
    int32_t dims[] = {2, 3};
    int32_t rowDims[] = {3};
    int32_t integers[] = {1, 2, 3, 4, 5, 6};
    static char t1[] = "a", t2[] = "b", t3[] = "c", t4[] = "d", t5[] = "e", t6[] = "f";
    char* texts[] = {t1, t2, t3, t4, t5, t6};
    const SubscriptDescriptor secondRow[] = {item(kSubscriptIndex, 2), item(kSubscriptEnd)};

    int32_t rowOfIntegers[4] = {-1, -1, -1, -1};
    IntegerSubscriptWalk(IntegerArray{1, rowDims, rowOfIntegers}, 0, 0, IntegerArray{2, dims, integers}, 0, 0, 3,
                         secondRow);
    EXPECT_EQ(std::vector<int32_t>(rowOfIntegers, rowOfIntegers + 4), (std::vector<int32_t>{4, 5, 6, -1}));

    char* rowOfTexts[3] = {};
    StringSubscriptWalk(StringArray{1, rowDims, rowOfTexts}, 0, 0, StringArray{2, dims, texts}, 0, 0, 3, secondRow);
    EXPECT_EQ(rowOfTexts[0], t4);
    EXPECT_EQ(rowOfTexts[2], t6);

    int32_t newRow[] = {40, 50, 60};
    IntegerSubscriptAssignWalk(IntegerArray{2, dims, integers}, 0, 0, IntegerArray{1, rowDims, newRow}, 0, 0, 3,
                               secondRow);
    EXPECT_EQ(std::vector<int32_t>(integers, integers + 6), (std::vector<int32_t>{1, 2, 3, 40, 50, 60}));

    char* newTexts[] = {t1, t1, t1};
    StringSubscriptAssignWalk(StringArray{2, dims, texts}, 0, 0, StringArray{1, rowDims, newTexts}, 0, 0, 3,
                              secondRow);
    EXPECT_EQ(texts[2], t3);
    EXPECT_EQ(texts[3], t1);
    EXPECT_EQ(texts[5], t1);
}

// Unknown kind 7 and a null descriptor list must both leave the result and the source untouched.
TEST_F(ArrayStacks, WalkersStopAtAMissingOrUnknownDescriptor) {
    int32_t dims[] = {2};
    double source[] = {1, 2};
    double result[] = {-1, -1};
    const SubscriptDescriptor unknown[] = {item(7), item(kSubscriptEnd)};
    RealArray r{1, dims, result};
    RealArray a{1, dims, source};
    RealSubscriptWalk(r, 0, 0, a, 0, 0, 1, unknown);
    RealSubscriptWalk(r, 0, 0, a, 0, 0, 1, nullptr);
    RealSubscriptAssignWalk(a, 0, 0, r, 0, 0, 1, unknown);
    EXPECT_EQ(result[0], -1);
    EXPECT_EQ(result[1], -1);
    EXPECT_EQ(source[0], 1);
}

TEST_F(ArrayStacks, StridedCopyReadsColumnMajorAndWritesRowMajor) {
    int32_t aDims[] = {2, 3, 4};
    int32_t rDims[] = {4, 3, 2};
    double a[24], r[24];
    for (int k = 0; k < 24; ++k) a[k] = k;
    // The source is read with its first subscript varying fastest and written with its last
    // subscript varying fastest.
    RealStridedCopy(RealArray{3, rDims, r}, 0, RealArray{3, aDims, a}, 0, 1, 0);
    // r holds a with its dimensions reversed: r(i, j, k) = a(k, j, i).
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k) EXPECT_EQ(r[(i * 3 + j) * 2 + k], a[i + 4 * j + 12 * k]);

    int32_t mDims[] = {2, 3}, tDims[] = {3, 2};
    int32_t matrix[] = {1, 2, 3, 4, 5, 6};
    int32_t transposed[6] = {};
    // A 2 × 3 matrix holding 1 to 6 row-major copies into 3 × 2 as {1, 4, 2, 5, 3, 6}, which is
    // its transpose.
    IntegerStridedCopy(IntegerArray{2, tDims, transposed}, 0, IntegerArray{2, mDims, matrix}, 0, 1, 0);
    EXPECT_EQ(std::vector<int32_t>(transposed, transposed + 6), (std::vector<int32_t>{1, 4, 2, 5, 3, 6}));

    static char x[] = "x", y[] = "y";
    int32_t vDims[] = {2};
    char* texts[] = {x, y};
    char* copied[2] = {};
    // With one dimension the read and write orders agree, so the pointers are copied straight
    // across.
    StringStridedCopy(StringArray{1, vDims, copied}, 0, StringArray{1, vDims, texts}, 0, 1, 0);
    EXPECT_EQ(copied[0], x);
    EXPECT_EQ(copied[1], y);
}
}  // namespace
