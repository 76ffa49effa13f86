// The simple-string area of the calling thread: room for new strings, and concatenation.
// Functions here may raise: they hold no object with a destructor.
#include "simple_strings.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "array_stacks.h"
#include "messages.h"
#include "thread_context.h"

namespace {
constexpr char kRoomMessage[] = "Room to allocate string";
constexpr char kRoomCondition[] = "stringmark+len+1<Endsimplestring";

// The calling thread's context with its stacks allocated, unless the heap refused them (the
// area pointers then stay NULL and no string fits).
ThreadRuntimeContext* areaContext() {
    ThreadRuntimeContext* context = GetThreadContext();
    if (context->EndRealbuffer == nullptr) InitArrayStacks();
    return context;
}

// Whether n characters and a terminator fit below the end with at least one byte to spare,
// compared in size_t so that no pointer beyond the area is ever formed.
bool fits(const ThreadRuntimeContext* context, size_t n) {
    if (context->stringmark == nullptr || context->Endsimplestring == nullptr) return false;
    if (context->stringmark >= context->Endsimplestring) return false;
    const size_t room = static_cast<size_t>(context->Endsimplestring - context->stringmark);
    return room >= 2 && n <= room - 2;
}

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }
}  // namespace

bool SimpleStringFits(size_t n) { return fits(areaContext(), n); }

// In: length n. Out: room for n characters and a terminator at the old string mark.
char* AllocSimpleString(size_t n) {
    ThreadRuntimeContext* context = areaContext();
    if (!fits(context, n)) {
        RuntimeAssert(0, kRoomCondition, kRoomMessage);
        abort();  // reached only without an armed trap: there is no string to hand out
    }
    char* room = context->stringmark;
    context->stringmark += n + 1;
    return room;
}

// In: strings a and b (NULL counts as empty). Out: a followed by b, new in the area.
const char* StringConcat(const char* a, const char* b) {
    a = orEmpty(a);
    b = orEmpty(b);
    const size_t lengthA = strlen(a);
    const size_t lengthB = strlen(b);
    if (lengthB > SIZE_MAX - 1 - lengthA) {  // cannot be a real pair of strings; refuse all the same
        RuntimeAssert(0, kRoomCondition, kRoomMessage);
        abort();
    }
    char* result = AllocSimpleString(lengthA + lengthB);
    // The sources may lie in released parts of the area above the new string: move, not copy.
    memmove(result, a, lengthA);
    memmove(result + lengthA, b, lengthB);
    result[lengthA + lengthB] = '\0';
    return result;
}
