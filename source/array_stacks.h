// The array stacks of the model runtime: the per-thread bump stacks with their marks and the
// simple-string area, the process-wide persistent stacks, array records built from size lists,
// the row-major linear index, and the decoded subscript lists and copy walkers that the
// subscripting operations of the Real, Integer and String families share.
//
// Every failure here is a model error: RuntimeAssert reports it and unwinds to the thread's trap.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "array_record.h"
#include "thread_context.h"

// Capacities of the process-wide persistent stacks (elements; bytes for the string area).
inline constexpr int32_t kPersistentRealStackSize = 70000;
inline constexpr int32_t kPersistentIntegerStackSize = 50000;
inline constexpr int32_t kPersistentSizeStackSize = 50000;
inline constexpr int32_t kPersistentStringStackSize = 10000;
inline constexpr int32_t kPersistentStringAreaSize = 100000;

// ---------------------------------------------------------------------------------------------
// Marks and the simple-string area. Each allocates the thread's stacks on first use.
// ---------------------------------------------------------------------------------------------

// Returns the live mark unchanged, then saves the current places as its second half.
ArrayMark GetMark();
// GetMark, and copies the returned current places into *place when place is not NULL.
ArrayMark GetMarkPlace(StackPlaces* place);
// Drops everything taken since the last GetMark (current places := saved places).
void ReleaseMark();
// Makes mark the live mark, both halves.
void RestoreMark(ArrayMark mark);
// Next free byte of the thread's simple-string area.
char* GetStringMark();
// Sets the next free byte of the simple-string area; NULL is ignored.
void SetStringMark(char* mark);
// Releases the simple-string area down to mark while keeping s: s itself when it lies outside
// the released part, else a copy moved down to mark.
const char* KeepString(const char* s, char* mark);

// ---------------------------------------------------------------------------------------------
// Allocation: the start of a block of n elements; the last element of a stack is never handed
// out, and a negative n is refused like an exhausted stack.
// ---------------------------------------------------------------------------------------------

double* AllocReals(int32_t n);
int32_t* AllocIntegers(int32_t n);
int32_t* AllocSizes(int32_t n);
char** AllocStrings(int32_t n);
double* AllocRealsNon(int32_t n);
int32_t* AllocIntegersNon(int32_t n);
int32_t* AllocSizesNon(int32_t n);
char** AllocStringsNon(int32_t n);

// ---------------------------------------------------------------------------------------------
// Array records from size lists. The list forms (...Args) read ndims int sizes from a va_list;
// the plain forms take the sizes as variadic int arguments.
// ---------------------------------------------------------------------------------------------

// A record of ndims dimensions with the sizes on the thread's Size stack and no elements
// (data NULL); the other families take its ndims and dims.
RealArray SizesFromArgs(int32_t ndims, va_list sizes);
// The same on the persistent Size stack.
RealArray SizesFromArgsNon(int32_t ndims, va_list sizes);

// New arrays with uninitialised elements on the thread stacks. A negative size, or an element
// count beyond the 32-bit range, is reported as the element stack's exhaustion.
RealArray RealConstructArgs(int32_t ndims, va_list sizes);
IntegerArray IntegerConstructArgs(int32_t ndims, va_list sizes);
StringArray StringConstructArgs(int32_t ndims, va_list sizes);

// New arrays on the persistent stacks: they live as long as the process.
RealArray RealConstructNon(int32_t ndims, ...);
IntegerArray IntegerConstructNon(int32_t ndims, ...);
StringArray StringConstructNon(int32_t ndims, ...);
RealArray RealConstructNonArgs(int32_t ndims, va_list sizes);
IntegerArray IntegerConstructNonArgs(int32_t ndims, va_list sizes);
StringArray StringConstructNonArgs(int32_t ndims, va_list sizes);

// Same shape as a, new dims, uninitialised elements.
RealArray RealSimilar(RealArray a);
IntegerArray IntegerSimilar(IntegerArray a);
StringArray StringSimilar(StringArray a);
// Same shape and elements as a, all new (String: the pointers are copied, not the texts).
RealArray RealDuplicate(RealArray a);
IntegerArray IntegerDuplicate(IntegerArray a);
StringArray StringDuplicate(StringArray a);

// ---------------------------------------------------------------------------------------------
// Indexing, shapes and persistent strings.
// ---------------------------------------------------------------------------------------------

// Zero-based row-major index of ndims 1-based subscripts; each must lie in 1..its size.
int LinearIndex(int32_t ndims, const int32_t* dims, ...);
int LinearIndexArgs(int32_t ndims, const int32_t* dims, va_list subscripts);

// 1 when a and b have the same ndims and sizes (elements are not looked at), else 0.
int RealMatchingSizes(RealArray a, RealArray b);
int IntegerMatchingSizes(IntegerArray a, IntegerArray b);
int StringMatchingSizes(StringArray a, StringArray b);

// A string of the thread's simple-string area copied to the persistent string area; any
// other string is returned unchanged.
const char* PersistString(const char* s);
// PersistString on every element, written back into a's elements; returns a.
StringArray PersistStringArray(StringArray a);

// ---------------------------------------------------------------------------------------------
// Subscript lists. An item is a kind code followed by its values, each one int argument; the
// vector item passes the address of an IntegerArray.
// ---------------------------------------------------------------------------------------------

enum SubscriptKind : int32_t {
    kSubscriptAll = 0,           // ":"
    kSubscriptRange = 1,         // start, stop
    kSubscriptSteppedRange = 2,  // start, step, stop
    kSubscriptVector = 3,        // IntegerArray* of indices
    kSubscriptIndex = 4,         // index; the dimension is dropped
    kSubscriptEnd = 5,           // end of the list
};

// Descriptor arrays of the subscripting operations hold this many items.
inline constexpr int kSubscriptDescriptorCapacity = 100;

// One decoded item; only the fields of its kind are meaningful.
struct SubscriptDescriptor {
    int32_t kind;
    int32_t start;  // kinds 1 and 2
    int32_t step;   // kinds 1 (always 1) and 2
    int32_t stop;   // kinds 1 and 2
    int32_t index;  // kind 4
    IntegerArray vector;  // kind 3: a copy of the record
};

// Decodes the items up to and including the end marker into descriptors; each item i needs
// i + 4 < capacity. Returns descriptors.
SubscriptDescriptor* DecodeSubscripts(va_list items, SubscriptDescriptor* descriptors, int capacity);

// Copies the selection p of a into the dense r. Offsets o (in r) and s (in a) count blocks of
// the dimensions walked so far; e and g are the current dimensions of r and a; c is the block
// length left after the last item. The first call passes o = s = e = g = 0.
void RealSubscriptWalk(RealArray r, int o, int e, RealArray a, int s, int g, int c, const SubscriptDescriptor* p);
void IntegerSubscriptWalk(IntegerArray r, int o, int e, IntegerArray a, int s, int g, int c,
                          const SubscriptDescriptor* p);
void StringSubscriptWalk(StringArray r, int o, int e, StringArray a, int s, int g, int c,
                         const SubscriptDescriptor* p);

// Copies the dense b into the selection p of t; arguments as for the walk above, with o and e
// on the target t and s and g on the source b.
void RealSubscriptAssignWalk(RealArray t, int o, int e, RealArray b, int s, int g, int c,
                             const SubscriptDescriptor* p);
void IntegerSubscriptAssignWalk(IntegerArray t, int o, int e, IntegerArray b, int s, int g, int c,
                                const SubscriptDescriptor* p);
void StringSubscriptAssignWalk(StringArray t, int o, int e, StringArray b, int s, int g, int c,
                               const SubscriptDescriptor* p);

// Writes r (holding a's dims in reverse order) in row-major order while reading a in
// column-major order. The first call passes o = 0, s = 0, t = 1, k = 0.
void RealStridedCopy(RealArray r, int o, RealArray a, int s, int t, int k);
void IntegerStridedCopy(IntegerArray r, int o, IntegerArray a, int s, int t, int k);
void StringStridedCopy(StringArray r, int o, StringArray a, int s, int t, int k);
