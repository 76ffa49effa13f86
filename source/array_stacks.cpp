// The per-thread array stacks and the persistent stacks: allocation on first use, release,
// marks, the simple-string area, array records from size lists, the row-major index, and the
// subscript walkers shared by the three array families.
#include "array_stacks.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <type_traits>

#include "messages.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Report texts
// ---------------------------------------------------------------------------------------------

constexpr char kRealsExhausted[] =
    "Out of memory for reals\nIt could due to too large matrices, infinite recursion, or uninitialized "
    "variables.\nYou can change the memory size by setting the variable Advanced.RealBufferSize.";
// Each exhausted-stack message is reported together with the condition text of the stack that ran
// out. A thread stack and its persistent counterpart of the same element kind share one message.
constexpr char kIntegersExhausted[] =
    "Out of memory for integers\nIt could due to too large matrices, infinite recursion, or uninitialized "
    "variables.\nYou can increase the size of 'Integerbuffer' in quarvo/source/matrixop.";
constexpr char kSizesExhausted[] =
    "Out of memory for array dimensions\nIt could due to too many matrices, infinite recursion, or "
    "uninitialized variables.\nYou can increase the size of 'Sizebuffer' in quarvo/source/matrixop.";
constexpr char kStringsExhausted[] =
    "Out of memory for strings\nIt could due to too large matrices, infinite recursion, or uninitialized "
    "variables.\nYou can increase the size of 'Stringbuffer' in quarvo/source/matrixop.";

// Condition texts handed to RuntimeAssert beside the message. The thread and persistent stacks of
// one element kind share a message but have distinct condition texts, so a report tells which of
// the two ran out.
constexpr char kRealsCondition[] = "currentMark.place.Realbuffer<EndRealbuffer";
constexpr char kIntegersCondition[] = "currentMark.place.Integerbuffer<EndIntegerbuffer";
constexpr char kSizesCondition[] = "currentMark.place.Sizebuffer<EndSizebuffer";
constexpr char kStringsCondition[] = "currentMark.place.Stringbuffer<EndStringbuffer";
constexpr char kRealsNonCondition[] = "currentMarkNon.place.Realbuffer<EndRealbufferNon";
constexpr char kIntegersNonCondition[] = "currentMarkNon.place.Integerbuffer<EndIntegerbufferNon";
constexpr char kSizesNonCondition[] = "currentMarkNon.place.Sizebuffer<EndSizebufferNon";
constexpr char kStringsNonCondition[] = "currentMarkNon.place.Stringbuffer<EndStringbufferNon";

// Texts for the three other checks: room in the persistent text area (PersistString), subscript
// bounds (LinearIndexArgs) and descriptor capacity (DecodeSubscripts).
constexpr char kPersistRoomMessage[] = "Room to allocate string";
constexpr char kPersistRoomCondition[] = "startstringmarkNon+len+1<Endsimplestring";
constexpr char kIndexMessage[] = "Index out of bounds";
constexpr char kIndexCondition[] = "(j>=1)&&(j<=dim)";
constexpr char kItemsMessage[] = "Out of memory for va_list";
constexpr char kItemsCondition[] = "i+4<num_VA_handler";

// ---------------------------------------------------------------------------------------------
// Thread stacks
// ---------------------------------------------------------------------------------------------

void setAllPlaces(ArrayMark* mark, const StackPlaces& places) {
    // saved is set equal to place, so a ReleaseMark before any GetMark leaves the stacks where
    // they are.
    mark->place = places;
    mark->saved = places;
}

// The calling thread's context with its stacks allocated (unless the heap refused them).
ThreadRuntimeContext* stackedContext() {
    // EndRealbuffer serves as the allocated flag for all four thread stacks, since InitArrayStacks
    // sets every end or none. After a refused allocation the ends stay null and the next call
    // tries again.
    ThreadRuntimeContext* context = GetThreadContext();
    if (context->EndRealbuffer == nullptr) InitArrayStacks();
    return context;
}

// Reports an exhausted stack; RuntimeAssert unwinds to the thread's trap.
[[noreturn]] void raiseExhausted(const char* condition, const char* message) {
    // A condition of 0 fails unconditionally, so every caller that gets here reports its condition
    // text and message.
    RuntimeAssert(0, condition, message);
    abort();  // not reached: a failed assertion never returns
}

// Takes n elements from [place, end). The check comes before the bump, so a refused request
// leaves the place where it was and never forms a pointer beyond the end.
template <typename T>
T* bumpThreadStack(T** place, T* end, int32_t n, const char* condition, const char* message) {
    // The refusal uses >=, so at least one element of each stack stays free: with 5 elements left,
    // n 4 is granted and n 5 refused. A null place and a negative n, such as the -1 of
    // checkedElementCount, are refused as exhaustion. An n of 0 returns the current place without
    // moving it.
    if (*place == nullptr || n < 0 || n >= end - *place) raiseExhausted(condition, message);
    T* block = *place;
    *place += n;
    return block;
}

// ---------------------------------------------------------------------------------------------
// Persistent stacks: static storage that only grows. The cursors move by compare-and-swap, so
// two threads that build package constants at the same time never share a block.
// ---------------------------------------------------------------------------------------------

template <typename T, int32_t Capacity>
struct PersistentStack {
    // Blocks are handed out from the front of this static storage and never given back.
    T storage[Capacity];
    // Count of elements already handed out, starting at 0; only the compare-and-swap below moves
    // it.
    std::atomic<int32_t> used;
};

// One persistent stack per element kind, plus persistentText for the characters PersistString
// copies.
PersistentStack<double, kPersistentRealStackSize> persistentReals;
PersistentStack<int32_t, kPersistentIntegerStackSize> persistentIntegers;
PersistentStack<int32_t, kPersistentSizeStackSize> persistentSizes;
PersistentStack<char*, kPersistentStringStackSize> persistentStrings;
PersistentStack<char, kPersistentStringAreaSize> persistentText;

template <typename T, int32_t Capacity>
T* bumpPersistentStack(PersistentStack<T, Capacity>* stack, int32_t n, const char* condition,
                       const char* message) {
    // The load is a first guess. Whenever another thread moved the count first, or the weak
    // exchange fails spuriously, compare_exchange_weak rewrites used with the current count, and
    // the loop repeats the room check before retrying.
    int32_t used = stack->used.load(std::memory_order_relaxed);
    do {
        // Same >= rule as the thread stacks: one element always stays free, and a negative n is
        // refused.
        if (n < 0 || n >= Capacity - used) raiseExhausted(condition, message);
    } while (!stack->used.compare_exchange_weak(used, used + n, std::memory_order_relaxed));
    // used now holds the count this thread reserved from, so storage + used is its own block of n
    // elements.
    return stack->storage + used;
}

// Whether p lies in [begin, end); compared as addresses, since p may belong to another object.
bool liesWithin(const void* p, const void* begin, const void* end) {
    auto address = reinterpret_cast<uintptr_t>(p);
    return address >= reinterpret_cast<uintptr_t>(begin) && address < reinterpret_cast<uintptr_t>(end);
}

// ---------------------------------------------------------------------------------------------
// One algorithm for the three element families
// ---------------------------------------------------------------------------------------------

template <typename Array>
using ElementOf = std::remove_pointer_t<decltype(Array::data)>;

// thread means the calling thread's stacks, which marks release; persistent means the static
// stacks, which never shrink.
enum class Storage { thread, persistent };

template <typename T, Storage where>
T* takeElements(int32_t n) {
    // The element type is chosen at compile time, and any type other than the three fails to
    // compile.
    constexpr bool thread = where == Storage::thread;
    if constexpr (std::is_same_v<T, double>) {
        return thread ? AllocReals(n) : AllocRealsNon(n);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return thread ? AllocIntegers(n) : AllocIntegersNon(n);
    } else {
        static_assert(std::is_same_v<T, char*>, "elements are Real, Integer or String");
        return thread ? AllocStrings(n) : AllocStringsNon(n);
    }
}

// Product of the sizes (1 for no dimensions); -1 for a negative size or a product beyond the
// 32-bit range, which the element allocation then refuses.
int32_t checkedElementCount(int32_t ndims, const int32_t* dims) {
    // Multiplying only while count is at most INT32_MAX keeps the int64 product below 2^62, so it
    // cannot overflow.
    constexpr int64_t kLimit = INT32_MAX;
    int64_t count = 1;
    bool empty = false;
    for (int32_t k = 0; k < ndims; ++k) {
        // Negative sizes are checked even after a zero size, so {0, -2} gives -1, not 0.
        if (dims[k] < 0) return -1;
        if (dims[k] == 0) empty = true;
        // Example: {2, 3} gives 6 and {} gives 1. {70000, 70000} reaches 4900000000, above the
        // limit, and gives -1.
        if (!empty && count <= kLimit) count *= dims[k];
    }
    // A zero size empties the array whatever the other sizes are: {0, 70000, 70000} gives 0.
    if (empty) return 0;
    return count > kLimit ? -1 : static_cast<int32_t>(count);
}

template <Storage where>
RealArray sizesFromList(int32_t ndims, va_list sizes) {
    // The RealArray only carries ndims and dims here. data stays null and each caller puts its own
    // elements in.
    RealArray record{ndims, nullptr, nullptr};
    record.dims = where == Storage::thread ? AllocSizes(ndims) : AllocSizesNon(ndims);
    // Each size is read as int, the type an int32_t argument has after passing through the
    // variadic list.
    for (int32_t k = 0; k < ndims; ++k) record.dims[k] = va_arg(sizes, int);
    return record;
}

template <typename Array, Storage where>
Array constructFromList(int32_t ndims, va_list sizes) {
    // Dims are taken before the elements, both from the same storage kind.
    RealArray shape = sizesFromList<where>(ndims, sizes);
    Array a{shape.ndims, shape.dims, nullptr};
    // A negative size or an oversized product arrives as -1, which the element allocation refuses
    // as exhaustion.
    a.data = takeElements<ElementOf<Array>, where>(checkedElementCount(a.ndims, a.dims));
    return a;
}

template <typename Array>
Array similar(Array a) {
    // The copy always goes on the thread stacks, whatever a came from, and the dims are copied so
    // r does not share a's dims. The elements are allocated but not filled.
    Array r{a.ndims, AllocSizes(a.ndims), nullptr};
    if (a.ndims > 0) memcpy(r.dims, a.dims, sizeof(int32_t) * static_cast<size_t>(a.ndims));
    r.data = takeElements<ElementOf<Array>, Storage::thread>(checkedElementCount(r.ndims, r.dims));
    return r;
}

template <typename Array>
Array duplicate(Array a) {
    Array r = similar(a);
    // For an empty array the count is 0; it is never -1 here, because similar would already have
    // been refused. For strings only the pointers are copied, not the characters.
    int32_t count = checkedElementCount(r.ndims, r.dims);
    if (count > 0) memcpy(r.data, a.data, sizeof(ElementOf<Array>) * static_cast<size_t>(count));
    return r;
}

template <typename Array>
int matchingSizes(const Array& a, const Array& b) {
    // Returns 1 only for the same number of dimensions and equal sizes in each; otherwise 0.
    if (a.ndims != b.ndims) return 0;
    for (int32_t k = 0; k < a.ndims; ++k)
        if (a.dims[k] != b.dims[k]) return 0;
    return 1;
}

template <typename Array>
void copyBlock(Array to, int toBlock, Array from, int fromBlock, int c) {
    // Block indices are in units of c elements: toBlock 2 with c 3 writes elements 6 to 8. memmove
    // tolerates overlap when to and from share data.
    if (c <= 0) return;
    memmove(to.data + static_cast<ptrdiff_t>(toBlock) * c, from.data + static_cast<ptrdiff_t>(fromBlock) * c,
            sizeof(ElementOf<Array>) * static_cast<size_t>(c));
}

// A null descriptor, or a kind below 0 or above kSubscriptEnd, stops a walk silently, and nothing
// below it is copied.
bool walkable(const SubscriptDescriptor* p) { return p != nullptr && p->kind >= 0 && p->kind <= kSubscriptEnd; }

template <typename Array>
void subscriptWalk(Array r, int o, int e, Array a, int s, int g, int c, const SubscriptDescriptor* p) {
    if (!walkable(p)) return;
    const SubscriptDescriptor* next = p + 1;
    switch (p->kind) {
        case kSubscriptAll: {
            // All keeps every position, so both offsets advance by the same i.
            int na = a.dims[g];
            for (int i = 0; i < na; ++i) subscriptWalk(r, o * na + i, e + 1, a, s * na + i, g + 1, c, next);
            break;
        }
        case kSubscriptRange:
        case kSubscriptSteppedRange: {
            int na = a.dims[g];
            // The count comes from r's size in dimension e, and stop is not read. The 0-based
            // source position is start - 1 + i*step: start 2, step 3 and r.dims[e] 3 give 1, 4 and
            // 7.
            int nr = r.dims[e];
            for (int i = 0; i < nr; ++i)
                subscriptWalk(r, o * nr + i, e + 1, a, s * na + p->start - 1 + i * p->step, g + 1, c, next);
            break;
        }
        case kSubscriptVector: {
            int na = a.dims[g];
            int nr = r.dims[e];
            // Each vector entry is a 1-based position in a; the i-th lands at position i of r's
            // dimension e.
            int m = p->vector.dims[0];
            for (int i = 0; i < m; ++i)
                subscriptWalk(r, o * nr + i, e + 1, a, s * na + p->vector.data[i] - 1, g + 1, c, next);
            break;
        }
        case kSubscriptIndex:
            // A single index drops the dimension, so e and o stay while a's offset moves to index
            // - 1. Example: a is 3 x 4, descriptors are Index 2, All, End, and c is 1. Index gives
            // s 1, then All copies a's elements 4 to 7 to r's elements 0 to 3.
            subscriptWalk(r, o, e, a, s * a.dims[g] + p->index - 1, g + 1, c, next);
            break;
        default:  // kSubscriptEnd
            // Copies c elements from a's block s to r's block o.
            copyBlock(r, o, a, s, c);
            break;
    }
}

template <typename Array>
void subscriptAssignWalk(Array t, int o, int e, Array b, int s, int g, int c, const SubscriptDescriptor* p) {
    if (!walkable(p)) return;
    const SubscriptDescriptor* next = p + 1;
    switch (p->kind) {
        case kSubscriptAll: {
            int nb = b.dims[g];
            for (int i = 0; i < nb; ++i) subscriptAssignWalk(t, o * nb + i, e + 1, b, s * nb + i, g + 1, c, next);
            break;
        }
        case kSubscriptRange:
        case kSubscriptSteppedRange: {
            int nt = t.dims[e];
            int nb = b.dims[g];
            // The count is b's size in dimension g, and t's position is start - 1 + i*step: start
            // 3, step 2 and b.dims[g] 2 give t positions 2 and 4.
            for (int i = 0; i < nb; ++i)
                subscriptAssignWalk(t, o * nt + p->start - 1 + i * p->step, e + 1, b, s * nb + i, g + 1, c, next);
            break;
        }
        case kSubscriptVector: {
            int nt = t.dims[e];
            int nb = b.dims[g];
            int m = p->vector.dims[0];
            for (int i = 0; i < m; ++i)
                subscriptAssignWalk(t, o * nt + p->vector.data[i] - 1, e + 1, b, s * nb + i, g + 1, c, next);
            break;
        }
        case kSubscriptIndex:
            // An index fixes one position of t and advances e but not g. b has no dimension there,
            // so its offset s stays.
            subscriptAssignWalk(t, o * t.dims[e] + p->index - 1, e + 1, b, s, g, c, next);
            break;
        default:  // kSubscriptEnd
            // Copies c elements from b's block s to t's block o.
            copyBlock(t, o, b, s, c);
            break;
    }
}

template <typename Array>
void stridedCopy(Array r, int o, Array a, int s, int t, int k) {
    if (r.ndims <= 0) {  // a scalar: its one element
        r.data[o] = a.data[s];
        return;
    }
    int n = r.dims[k];
    // Sizes come from r.dims, but the last level is chosen by a.ndims: it is reached at k =
    // a.ndims - 1.
    if (k < a.ndims - 1) {
        for (int i = 0; i < n; ++i) stridedCopy(r, o * n + i, a, s + i * t, t * n, k + 1);
    } else {
        for (int i = 0; i < n; ++i) r.data[o * n + i] = a.data[s + i * t];
    }
}

}  // namespace

// =============================================================================================
// Stack lifecycle
// =============================================================================================

void InitArrayStacks() {
    ThreadRuntimeContext* context = GetThreadContext();
    // A fallback context never gets stacks of its own, and a context that already has stacks keeps
    // them.
    if (context->EndRealbuffer != nullptr || IsFallbackContext(context)) return;
    // calloc zero-fills the blocks; all five are kept or none.
    auto* reals = static_cast<double*>(calloc(kRealStackSize, sizeof(double)));
    auto* integers = static_cast<int32_t*>(calloc(kIntegerStackSize, sizeof(int32_t)));
    auto* sizes = static_cast<int32_t*>(calloc(kSizeStackSize, sizeof(int32_t)));
    auto* strings = static_cast<char**>(calloc(kStringStackSize, sizeof(char*)));
    auto* simple = static_cast<char*>(calloc(kSimpleStringAreaSize, 1));
    // On any failure all five are freed (free of null does nothing) and the ends stay null.
    if (reals == nullptr || integers == nullptr || sizes == nullptr || strings == nullptr || simple == nullptr) {
        free(reals);
        free(integers);
        free(sizes);
        free(strings);
        free(simple);
        return;
    }
    // startMark keeps the bases for ResetMarks and FreeArrayStacks, while currentMark moves with
    // each allocation.
    const StackPlaces starts{reals, integers, sizes, strings};
    setAllPlaces(&context->startMark, starts);
    setAllPlaces(&context->currentMark, starts);
    context->EndRealbuffer = reals + kRealStackSize;
    context->EndIntegerbuffer = integers + kIntegerStackSize;
    context->EndSizebuffer = sizes + kSizeStackSize;
    context->EndStringbuffer = strings + kStringStackSize;
    context->startsimplestring = simple;
    context->stringmark = simple;
    context->Endsimplestring = simple + kSimpleStringAreaSize;
}

void FreeArrayStacks(ThreadRuntimeContext* context) {
    // A null context or one without stacks is left alone, so a second call does nothing.
    if (context == nullptr || context->EndRealbuffer == nullptr) return;
    // startMark holds the calloc bases; the current places may lie anywhere inside them.
    free(context->startMark.place.Realbuffer);
    free(context->startMark.place.Integerbuffer);
    free(context->startMark.place.Sizebuffer);
    free(context->startMark.place.Stringbuffer);
    free(context->startsimplestring);
    // Clearing every pointer lets a later InitArrayStacks allocate afresh.
    const StackPlaces none{};
    setAllPlaces(&context->startMark, none);
    setAllPlaces(&context->currentMark, none);
    context->EndRealbuffer = nullptr;
    context->EndIntegerbuffer = nullptr;
    context->EndSizebuffer = nullptr;
    context->EndStringbuffer = nullptr;
    context->startsimplestring = nullptr;
    context->stringmark = nullptr;
    context->Endsimplestring = nullptr;
}

// =============================================================================================
// Marks and the simple-string area
// =============================================================================================

void ResetMarks() {
    // Drops everything on the thread stacks and in the simple-string area; the persistent stacks
    // keep their contents.
    ThreadRuntimeContext* context = stackedContext();
    context->currentMark = context->startMark;
    context->stringmark = context->startsimplestring;
}

ArrayMark GetMark() {
    ThreadRuntimeContext* context = stackedContext();
    // Returns the mark as it was, saved places included, then makes the current places the new
    // saved ones. Example: with place P0 and saved S, GetMark returns {P0, S} and sets saved to
    // P0. After allocating up to P1, ReleaseMark goes back to P0, and RestoreMark({P0, S}) also
    // brings S back.
    ArrayMark mark = context->currentMark;
    context->currentMark.saved = context->currentMark.place;
    return mark;
}

ArrayMark GetMarkPlace(StackPlaces* place) {
    ArrayMark mark = GetMark();
    // Also reports the places when place is not null.
    if (place != nullptr) *place = mark.place;
    return mark;
}

void ReleaseMark() {
    ThreadRuntimeContext* context = stackedContext();
    // Only place moves and saved stays, so repeated ReleaseMark calls all return to the same
    // point.
    context->currentMark.place = context->currentMark.saved;
}

// Replaces both the places and the saved places.
void RestoreMark(ArrayMark mark) { stackedContext()->currentMark = mark; }

char* GetStringMark() { return stackedContext()->stringmark; }

void SetStringMark(char* mark) {
    ThreadRuntimeContext* context = stackedContext();
    // A null mark leaves the string mark where it is.
    if (mark != nullptr) context->stringmark = mark;
}

const char* KeepString(const char* s, char* mark) {
    ThreadRuntimeContext* context = stackedContext();
    auto address = reinterpret_cast<uintptr_t>(s);
    // A string outside [mark, stringmark) is not in the part being released: the area above mark
    // is freed and s returned as it is.
    if (address < reinterpret_cast<uintptr_t>(mark) || address >= reinterpret_cast<uintptr_t>(context->stringmark)) {
        context->stringmark = mark;
        return s;
    }
    size_t n = strlen(s) + 1;
    // If s with its terminator runs past stringmark, s is returned and stringmark stays put.
    if (n > static_cast<size_t>(context->stringmark - s)) return s;
    // Example: mark M, s at M+10 holding "ab", stringmark M+13. The 3 bytes move down to M and
    // stringmark becomes M+3; memmove allows the overlap.
    memmove(mark, s, n);
    context->stringmark = mark + n;
    return mark;
}

// =============================================================================================
// Allocation
// =============================================================================================

double* AllocReals(int32_t n) {
    ThreadRuntimeContext* c = stackedContext();
    // Thread allocations bump currentMark.place, so a later ReleaseMark or RestoreMark takes them
    // back.
    return bumpThreadStack(&c->currentMark.place.Realbuffer, c->EndRealbuffer, n, kRealsCondition, kRealsExhausted);
}

int32_t* AllocIntegers(int32_t n) {
    ThreadRuntimeContext* c = stackedContext();
    return bumpThreadStack(&c->currentMark.place.Integerbuffer, c->EndIntegerbuffer, n, kIntegersCondition,
                           kIntegersExhausted);
}

int32_t* AllocSizes(int32_t n) {
    ThreadRuntimeContext* c = stackedContext();
    return bumpThreadStack(&c->currentMark.place.Sizebuffer, c->EndSizebuffer, n, kSizesCondition, kSizesExhausted);
}

char** AllocStrings(int32_t n) {
    ThreadRuntimeContext* c = stackedContext();
    return bumpThreadStack(&c->currentMark.place.Stringbuffer, c->EndStringbuffer, n, kStringsCondition,
                           kStringsExhausted);
}

// Persistent allocations bypass the marks, and nothing here ever gives them back.
double* AllocRealsNon(int32_t n) { return bumpPersistentStack(&persistentReals, n, kRealsNonCondition, kRealsExhausted); }

int32_t* AllocIntegersNon(int32_t n) {
    return bumpPersistentStack(&persistentIntegers, n, kIntegersNonCondition, kIntegersExhausted);
}

int32_t* AllocSizesNon(int32_t n) { return bumpPersistentStack(&persistentSizes, n, kSizesNonCondition, kSizesExhausted); }

char** AllocStringsNon(int32_t n) {
    return bumpPersistentStack(&persistentStrings, n, kStringsNonCondition, kStringsExhausted);
}

// =============================================================================================
// Array records from size lists
// =============================================================================================

RealArray SizesFromArgs(int32_t ndims, va_list sizes) { return sizesFromList<Storage::thread>(ndims, sizes); }
// Dims on the persistent size stack, for records that outlive the marks.
RealArray SizesFromArgsNon(int32_t ndims, va_list sizes) { return sizesFromList<Storage::persistent>(ndims, sizes); }

RealArray RealConstructArgs(int32_t ndims, va_list sizes) {
    return constructFromList<RealArray, Storage::thread>(ndims, sizes);
}
IntegerArray IntegerConstructArgs(int32_t ndims, va_list sizes) {
    return constructFromList<IntegerArray, Storage::thread>(ndims, sizes);
}
StringArray StringConstructArgs(int32_t ndims, va_list sizes) {
    return constructFromList<StringArray, Storage::thread>(ndims, sizes);
}

// Dims and elements both persistent; nothing goes on the thread stacks.
RealArray RealConstructNonArgs(int32_t ndims, va_list sizes) {
    return constructFromList<RealArray, Storage::persistent>(ndims, sizes);
}
IntegerArray IntegerConstructNonArgs(int32_t ndims, va_list sizes) {
    return constructFromList<IntegerArray, Storage::persistent>(ndims, sizes);
}
StringArray StringConstructNonArgs(int32_t ndims, va_list sizes) {
    return constructFromList<StringArray, Storage::persistent>(ndims, sizes);
}

// Variadic front end: the sizes follow ndims.
RealArray RealConstructNon(int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    RealArray a = RealConstructNonArgs(ndims, sizes);
    va_end(sizes);
    return a;
}

IntegerArray IntegerConstructNon(int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    IntegerArray a = IntegerConstructNonArgs(ndims, sizes);
    va_end(sizes);
    return a;
}

StringArray StringConstructNon(int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    StringArray a = StringConstructNonArgs(ndims, sizes);
    va_end(sizes);
    return a;
}

// A new array of a's shape on the thread stacks, elements unset.
RealArray RealSimilar(RealArray a) { return similar(a); }
IntegerArray IntegerSimilar(IntegerArray a) { return similar(a); }
StringArray StringSimilar(StringArray a) { return similar(a); }

// Like Similar, with a's elements copied in; String copies the pointers.
RealArray RealDuplicate(RealArray a) { return duplicate(a); }
IntegerArray IntegerDuplicate(IntegerArray a) { return duplicate(a); }
StringArray StringDuplicate(StringArray a) { return duplicate(a); }

// =============================================================================================
// Indexing, shapes and persistent strings
// =============================================================================================

int LinearIndexArgs(int32_t ndims, const int32_t* dims, va_list subscripts) {
    uint32_t index = 0;  // 32-bit like the result; unsigned so that a view with huge dims only wraps
    // Row-major: each subscript multiplies the index so far by the next size. Dims {3, 4} with
    // subscripts 2, 3 give (2-1)*4 + (3-1) = 6, and ndims 0 gives 0.
    for (int32_t k = 0; k < ndims; ++k) {
        int j = va_arg(subscripts, int);
        int dim = dims[k];
        // Each subscript is 1-based and checked against its own size before use.
        RuntimeAssert((j >= 1) && (j <= dim), kIndexCondition, kIndexMessage);
        index = index * static_cast<uint32_t>(dim) + static_cast<uint32_t>(j - 1);
    }
    return static_cast<int>(index);
}

int LinearIndex(int32_t ndims, const int32_t* dims, ...) {
    va_list subscripts;
    // va_start names dims, the last named parameter.
    va_start(subscripts, dims);
    int index = LinearIndexArgs(ndims, dims, subscripts);
    va_end(subscripts);
    return index;
}

// 1 when both shapes agree, per matchingSizes.
int RealMatchingSizes(RealArray a, RealArray b) { return matchingSizes(a, b); }
int IntegerMatchingSizes(IntegerArray a, IntegerArray b) { return matchingSizes(a, b); }
int StringMatchingSizes(StringArray a, StringArray b) { return matchingSizes(a, b); }

const char* PersistString(const char* s) {
    // GetThreadContext rather than stackedContext, so no stacks are allocated here. Without stacks
    // the area bounds are null and no string lies within them.
    ThreadRuntimeContext* context = GetThreadContext();
    // Only strings in the simple-string area are copied; null and any other string come back
    // unchanged.
    if (s == nullptr || !liesWithin(s, context->startsimplestring, context->Endsimplestring)) return s;
    size_t length = strlen(s);
    int32_t used = persistentText.used.load(std::memory_order_relaxed);
    do {
        size_t room = static_cast<size_t>(kPersistentStringAreaSize - used);
        // Length plus terminator must stay below the room left, like the >= rule on the stacks.
        // The check repeats after each failed compare-and-swap.
        if (length + 1 >= room) raiseExhausted(kPersistRoomCondition, kPersistRoomMessage);
    } while (!persistentText.used.compare_exchange_weak(used, used + static_cast<int32_t>(length + 1),
                                                         std::memory_order_relaxed));
    // used holds the offset this thread reserved.
    char* copy = persistentText.storage + used;
    memcpy(copy, s, length + 1);
    return copy;
}

StringArray PersistStringArray(StringArray a) {
    // Rewrites a's element pointers in place and returns the same record; strings outside the area
    // keep their pointers.
    int32_t count = StringNrElements(a);
    for (int32_t i = 0; i < count; ++i) a.data[i] = const_cast<char*>(PersistString(a.data[i]));
    return a;
}

// =============================================================================================
// Subscript lists and walkers
// =============================================================================================

SubscriptDescriptor* DecodeSubscripts(va_list items, SubscriptDescriptor* descriptors, int capacity) {
    for (int i = 0;; ++i) {
        // The check comes before each descriptor, so at most capacity - 4 descriptors, the end
        // included, are decoded: capacity 10 accepts i 0 to 5.
        RuntimeAssert(i + 4 < capacity, kItemsCondition, kItemsMessage);
        SubscriptDescriptor* p = descriptors + i;
        // The kind is read first, then that kind's arguments in order.
        p->kind = va_arg(items, int);
        switch (p->kind) {
            case kSubscriptRange:
                p->start = va_arg(items, int);
                // A plain range gets step 1. stop is stored, though the walkers count from r's or
                // b's sizes.
                p->step = 1;
                p->stop = va_arg(items, int);
                break;
            case kSubscriptSteppedRange:
                p->start = va_arg(items, int);
                p->step = va_arg(items, int);
                p->stop = va_arg(items, int);
                break;
            case kSubscriptVector:
                // The record is copied from the pointer; its dims and data remain the caller's.
                p->vector = *va_arg(items, IntegerArray*);
                break;
            case kSubscriptIndex:
                p->index = va_arg(items, int);
                break;
            case kSubscriptEnd:
                // The end descriptor is stored too, so the walkers find kSubscriptEnd after the
                // last dimension.
                return descriptors;
            default:
                // An unknown kind reads no further arguments and takes one slot; the walkers stop
                // at it.
                break;
        }
    }
}

// Per-family entry points into the same walk.
void RealSubscriptWalk(RealArray r, int o, int e, RealArray a, int s, int g, int c, const SubscriptDescriptor* p) {
    subscriptWalk(r, o, e, a, s, g, c, p);
}
void IntegerSubscriptWalk(IntegerArray r, int o, int e, IntegerArray a, int s, int g, int c,
                          const SubscriptDescriptor* p) {
    subscriptWalk(r, o, e, a, s, g, c, p);
}
void StringSubscriptWalk(StringArray r, int o, int e, StringArray a, int s, int g, int c,
                         const SubscriptDescriptor* p) {
    subscriptWalk(r, o, e, a, s, g, c, p);
}

// Per-family entry points into the same assignment walk.
void RealSubscriptAssignWalk(RealArray t, int o, int e, RealArray b, int s, int g, int c,
                             const SubscriptDescriptor* p) {
    subscriptAssignWalk(t, o, e, b, s, g, c, p);
}
void IntegerSubscriptAssignWalk(IntegerArray t, int o, int e, IntegerArray b, int s, int g, int c,
                                const SubscriptDescriptor* p) {
    subscriptAssignWalk(t, o, e, b, s, g, c, p);
}
void StringSubscriptAssignWalk(StringArray t, int o, int e, StringArray b, int s, int g, int c,
                               const SubscriptDescriptor* p) {
    subscriptAssignWalk(t, o, e, b, s, g, c, p);
}

// Per-family entry points into the same strided copy.
void RealStridedCopy(RealArray r, int o, RealArray a, int s, int t, int k) { stridedCopy(r, o, a, s, t, k); }
void IntegerStridedCopy(IntegerArray r, int o, IntegerArray a, int s, int t, int k) { stridedCopy(r, o, a, s, t, k); }
void StringStridedCopy(StringArray r, int o, StringArray a, int s, int t, int k) { stridedCopy(r, o, a, s, t, k); }
