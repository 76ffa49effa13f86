// Serialising FMU states: the size of an image, writing one into the host's buffer and reading
// one back into a new state. The image is a tpl image of a fixed map. An image handed back by a
// host is outside input: it is checked against this library's own sizes before tpl sees it,
// every piece tpl unpacks is copied into memory of the state and released with tpl's allocator,
// and the values unpacked are checked against those the library writes (state_image_check.h).
//
// tpl is compiled into this library with its symbols hidden, so its global hooks are this
// library's alone: a host's tpl and other libraries never see them. Its default hooks print to
// standard error and end the process on a fatal error, so every tpl call of this library runs
// inside tplStep, which installs quiet hooks under the library's lock (the instances on all
// threads share them) and turns a fatal error into a return through an error trap.
#include "fmu_state_image.h"

#include <math.h>
#include <pthread.h>
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <tpl.h>

#include "fmi_bodies.h"
#include "cvode_state.h"
#include "fmu_state.h"
#include "host_logging.h"
#include "host_memory.h"
#include "model_config.h"
#include "model_instance.h"
#include "state_image_check.h"
#include "state_ownership.h"
#include "template.h"

// Defined by tpl.c but not declared in its header.
extern "C" {
extern tpl_hook_t tpl_hook;
}

namespace {
constexpr char kSizeName[] = "fmi2SerializedFMUstateSize";
constexpr char kSerializeName[] = "fmi2SerializeFMUstate";
constexpr char kDeserializeName[] = "fmi2DeSerializeFMUstate";
constexpr char kImageRefusedFormat[] = "%s: the image is truncated or is not an FMU state of this library";

// Which fields go into an image, in order; see createTplMap.
#define STATE_MAP "ifif#f#f#f#f#f#f#f#f#f#s#fiiiiiiiiiiiUfiS(fffff)S(iiiiiiiiiii)B"
// A state taken in initialisation mode also carries the instance as that mode began (see
// initialization_start.h), after the fields of every other state: whether a restart is due, its
// levelDone, its model arrays x, xd, p, u, y, w, z, blockA, blockB, its strings, realInfo, all 13
// intInfo words and its record. The format string tells the two kinds apart, so images of other
// states, and those written before a state carried this, read as they always did.
#define START_MAP "iif#f#f#f#f#f#f#f#f#s#S(fffff)S(iiiiiiiiiiiii)B"
// A co-simulation state carries its integrator's course (see cvode_state.h) after the fields of
// every other state and of the start: whether a root is held, whether input derivatives are set,
// whether an output stretch is open, and the course's reals. Images without it, written before
// states carried it, read as they always did.
#define COURSE_MAP "iiif#"
char mapFormat[] = STATE_MAP;
char startMapFormat[] = STATE_MAP START_MAP;
char courseMapFormat[] = STATE_MAP COURSE_MAP;
char startCourseMapFormat[] = STATE_MAP START_MAP COURSE_MAP;
#undef STATE_MAP
#undef START_MAP
#undef COURSE_MAP
constexpr unsigned char kImageFlags = 0x02;  // little-endian, NULL strings allowed
constexpr size_t kLeadingBytes = 4 + 8 + 4;  // toleranceDefined, tolerance, loggingOn
// time, 11 integers, fixedStepCounter, nextSampleTime, auxiliarySettingAllowed, realInfo, 11 intInfo words
constexpr size_t kTrailingBytes = 8 + 11 * 4 + 8 + 8 + 4 + 5 * 8 + 11 * 4;
// Of the start: restart due and levelDone; then realInfo and 13 intInfo words.
constexpr size_t kStartLeadingBytes = 2 * 4;
constexpr size_t kStartTrailingBytes = 5 * 8 + 13 * 4;
// Of the course: its three flags (its reals follow).
constexpr size_t kCourseFlagBytes = 3 * 4;

static_assert(sizeof(TplBuffer) == sizeof(tpl_bin), "the image descriptor is read by tpl as a tpl_bin");
static_assert(offsetof(TplBuffer, size) == offsetof(tpl_bin, sz), "the image descriptor is read by tpl as a tpl_bin");

ModelInstance* asInstance(fmi2Component c) { return static_cast<ModelInstance*>(c); }

// ---------------------------------------------------------------- tpl calls under a trap

thread_local jmp_buf* tplTrap = nullptr;
pthread_mutex_t tplLock = PTHREAD_MUTEX_INITIALIZER;
tpl_malloc_fcn* tplAllocator = malloc;
tpl_realloc_fcn* tplReallocate = realloc;
tpl_free_fcn* tplRelease = free;

int quietOops(const char*, ...) { return 0; }

// tpl calls its hooks only inside tplStep, where the thread's trap is set.
[[noreturn]] void trappedFatal(const char*, ...) {
    if (tplTrap != nullptr) longjmp(*tplTrap, 1);
    abort();
}

// Runs one tpl operation with this library's hooks; false when tpl gave up through its fatal
// hook (the operation did not complete). The operation holds no object with a destructor.
template <typename Operation>
bool tplStep(Operation operation) {
    pthread_mutex_lock(&tplLock);
    tpl_hook.oops = quietOops;
    tpl_hook.malloc = tplAllocator;
    tpl_hook.realloc = tplReallocate;
    tpl_hook.free = tplRelease;
    tpl_hook.fatal = trappedFatal;
    jmp_buf trap;
    jmp_buf* const outer = tplTrap;
    tplTrap = &trap;
    volatile bool completed = false;
    if (setjmp(trap) == 0) {
        operation();
        completed = true;
    }
    tplTrap = outer;
    pthread_mutex_unlock(&tplLock);
    return completed;
}

// The result of one tpl call, -1 when tpl gave up through its fatal hook.
template <typename Call>
int tplResult(Call call) {
    int result = -1;
    if (!tplStep([&] { result = call(); })) return -1;
    return result;
}

int fixedLength(size_t count) { return static_cast<int>(count + 1); }

// The fields every image holds, in the order of mapFormat; strings is the table the s# element
// packs from or unpacks into, descriptor the raw InstanceData bytes.
#define STATE_FIELDS(state, descriptor, strings)                                                                     \
    &state->toleranceDefined, &state->tolerance, &state->loggingOn, state->x, fixedLength(state->nx), state->xd,       \
        fixedLength(state->nx), state->p, fixedLength(state->np), state->u, fixedLength(state->nu), state->y,          \
        fixedLength(state->ny), state->w, fixedLength(state->nw), state->z, fixedLength(state->ni), state->nominals,   \
        fixedLength(state->nx), state->blockA, fixedLength(state->nA), state->blockB, fixedLength(state->nB), strings, \
        fixedLength(state->nstr), &state->time, &state->levelDone, &state->instanceState, &state->terminatedByModel,  \
        &state->resultGenerationOn, &state->inputsChanged, &state->newDiscreteStatesNeeded,                           \
        &state->linearizationStale, &state->perturbationActive, &state->inputChangedInStep, &state->firstEvent,       \
        &state->eventPhaseFlag, &state->fixedStepCounter, &state->nextSampleTime, &state->auxiliarySettingAllowed,    \
        state->realInfo, state->intInfo, descriptor

// The fields of the start a state carries, after those of the state.
#define START_FIELDS(state, start, startStrings, startDescriptor)                                                   \
    &state->initializationRestartDue, &start->levelDone, start->x, fixedLength(start->nx), start->xd,                 \
        fixedLength(start->nx), start->p, fixedLength(start->np), start->u, fixedLength(start->nu), start->y,          \
        fixedLength(start->ny), start->w, fixedLength(start->nw), start->z, fixedLength(start->ni), start->blockA,     \
        fixedLength(start->nA), start->blockB, fixedLength(start->nB), startStrings, fixedLength(start->nstr),         \
        start->realInfo, start->intInfo, startDescriptor

// The fields of the integrator's course, last in an image.
#define COURSE_FIELDS(flags, course) \
    &flags->rootHeld, &flags->inputDerivativesActive, &flags->stretchOpen, course.values, courseLength(course)

// The pieces of a state's kept start that an image holds apart from the start itself: the table
// its strings are packed from or unpacked into, and the descriptor of its raw record bytes.
struct StartPieces {
    char** strings;
    TplBuffer* descriptor;
};

// The integrator's course of a state, as an image holds it.
struct CoursePieces {
    IntegratorCourseFlags* flags;
    double* values;
    size_t length;
};

// Which map a state's image has: with the start of initialisation (a state taken in
// initialisation mode), with the integrator's course (a co-simulation state), or both.
struct MapShape {
    bool start;
    bool course;
};

int courseLength(const CoursePieces& course) { return static_cast<int>(course.length); }

// The map of a state of the given shape.
tpl_node* createTplMap(ModelInstance* state, MapShape shape, TplBuffer* descriptor, char** strings, StartPieces pieces,
                       CoursePieces course) {
    ModelInstance* start = state->initializationStart;
    IntegratorCourseFlags* flags = course.flags;
    if (!shape.start && !shape.course) return tpl_map(mapFormat, STATE_FIELDS(state, descriptor, strings));
    if (!shape.start) {
        return tpl_map(courseMapFormat, STATE_FIELDS(state, descriptor, strings), COURSE_FIELDS(flags, course));
    }
    if (!shape.course) {
        return tpl_map(startMapFormat, STATE_FIELDS(state, descriptor, strings),
                       START_FIELDS(state, start, pieces.strings, pieces.descriptor));
    }
    return tpl_map(startCourseMapFormat, STATE_FIELDS(state, descriptor, strings),
                   START_FIELDS(state, start, pieces.strings, pieces.descriptor), COURSE_FIELDS(flags, course));
}
#undef STATE_FIELDS
#undef START_FIELDS
#undef COURSE_FIELDS

// Builds the map under the trap; NULL (logged with the status given) when tpl could not.
tpl_node* guardedMap(ModelInstance* instance, ModelInstance* state, MapShape shape, TplBuffer* descriptor,
                     char** strings, StartPieces pieces, CoursePieces course, fmi2Status failure) {
    tpl_node* map = nullptr;
    if (descriptor == nullptr ||
        !tplStep([&] { map = createTplMap(state, shape, descriptor, strings, pieces, course); })) {
        map = nullptr;
    }
    if (map == nullptr) {
        logToImporter(instance, instance->instanceName, failure, "", "createTplMap: tpl_map returned NULL");
    }
    return map;
}

void freeMap(tpl_node* map) {
    tplStep([&] { tpl_free(map); });
}

uint32_t recordBytes(const ModelInstance* state) {
    return state->instanceData != nullptr ? static_cast<uint32_t>(instanceSize()) : 0u;
}

enum class PackFailure { none, map, memory, pack, dump };

// Packs a state and measures its image; with a buffer, also writes the image into it.
PackFailure packState(ModelInstance* instance, ModelInstance* state, size_t* needed, void* buffer, size_t bufferSize) {
    TplBuffer* descriptor = instance->tplBuffer;
    if (descriptor != nullptr) *descriptor = TplBuffer{state->instanceData, recordBytes(state)};
    const ModelInstance* start = state->initializationStart;
    TplBuffer startRecord{start != nullptr ? start->instanceData : nullptr, start != nullptr ? recordBytes(start) : 0u};
    IntegratorCourseFlags flags{};
    CoursePieces course{&flags, nullptr, integratorCourseLength(state)};
    const MapShape shape{start != nullptr, state->cvode != nullptr};
    if (shape.course) {
        course.values = hostAllocate<double>(instance, course.length);
        if (course.values == nullptr) return PackFailure::memory;
        integratorCourseOf(state, &flags, course.values);
    }
    tpl_node* map = guardedMap(instance, state, shape, descriptor, state->strings,
                               StartPieces{start != nullptr ? start->strings : nullptr, &startRecord}, course,
                               fmi2Warning);
    if (map == nullptr) {
        hostRelease(instance, course.values);
        return PackFailure::map;
    }
    PackFailure failure = PackFailure::none;
    size_t bytes = 0;
    if (tplResult([&] { return tpl_pack(map, 0); }) != 0) {
        failure = PackFailure::pack;
    } else if (tplResult([&] { return tpl_dump(map, TPL_GETSIZE, &bytes); }) != 0) {
        failure = PackFailure::dump;
    } else if (buffer != nullptr &&
               (bytes > bufferSize ||
                tplResult([&] { return tpl_dump(map, TPL_MEM | TPL_PREALLOCD, buffer, bufferSize); }) != 0)) {
        failure = PackFailure::dump;
    }
    freeMap(map);
    hostRelease(instance, course.values);
    *descriptor = TplBuffer{nullptr, 0};
    *needed = bytes;
    return failure;
}

fmi2Status reportPackFailure(ModelInstance* instance, PackFailure failure, const char* name) {
    switch (failure) {
        case PackFailure::none:
            return fmi2OK;
        case PackFailure::map:
            break;
        case PackFailure::memory:
            logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: memory allocation failed", name);
            break;
        case PackFailure::pack:
            logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: tpl_pack failed", name);
            break;
        case PackFailure::dump:
            logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: tpl_dump failed", name);
            break;
    }
    return fmi2Warning;
}

// ---------------------------------------------------------------- reading an image

// Reads little-endian words from a byte range and never past its end.
struct ImageReader {
    const unsigned char* at;
    size_t left;

    bool skip(size_t count) {
        if (count > left) return false;
        at += count;
        left -= count;
        return true;
    }
    bool word(uint32_t* value) {
        if (left < 4) return false;
        *value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
                 static_cast<uint32_t>(at[3]) << 24;
        return skip(4);
    }
    bool expect(const void* bytes, size_t count) {
        if (count > left || memcmp(at, bytes, count) != 0) return false;
        return skip(count);
    }
};

// The status reals are numbers; the time scale, realInfo[3], is +inf after a sample that starts
// at an infinite time.
bool finiteStatusReals(const double* realInfo) {
    constexpr size_t kTimeScale = 3;
    for (size_t k = 0; k < kRealInfoCount; ++k) {
        const bool infiniteScale = k == kTimeScale && realInfo[k] == INFINITY;
        if (!isfinite(realInfo[k]) && !infiniteScale) return false;
    }
    return true;
}

// A state of this library can only be in one of the instance states, and the times and status
// reals a run goes on from are numbers (a time that is not one would let steps "succeed"
// without integrating).
bool plausibleState(const ModelInstance* state) {
    if (state->instanceState < kStateInstantiated || state->instanceState > kStateTerminated) return false;
    if (!isfinite(state->time) || !isfinite(state->nextSampleTime)) return false;
    if (state->toleranceDefined != 0 && !isfinite(state->tolerance)) return false;
    return finiteStatusReals(state->realInfo);
}

void copyUnpackedString(char* buffer, const char* text) {
    size_t length = text != nullptr ? strnlen(text, kStringBufferSize - 1) : 0;
    if (length > 0) memcpy(buffer, text, length);
    memset(buffer + length, 0, kStringBufferSize - length);
}

// What the check of an image found.
struct ImageLayout {
    bool matches;        // an image of a state of this library
    MapShape shape;      // whether it carries the start of initialisation and the integrator's course
    size_t startStates;  // the state count of that start
};

// Checks the fixed lengths of a group of '#' elements against the counts expected.
template <size_t N>
bool expectLengths(ImageReader& reader, const size_t (&counts)[N]) {
    for (size_t count : counts) {
        uint32_t stored = 0;
        if (!reader.word(&stored) || stored != count + 1) return false;
    }
    return true;
}

// Skips the reals of the first N - 1 counts (count + 1 each) and the strings of the last.
template <size_t N>
bool skipArraysAndStrings(ImageReader& reader, const size_t (&counts)[N]) {
    size_t reals = 0;
    for (size_t k = 0; k + 1 < N; ++k) reals += counts[k] + 1;
    if (reals > reader.left / sizeof(double) || !reader.skip(reals * sizeof(double))) return false;
    // Each string is its length + 1 (0 for NULL) and the characters without the terminator.
    for (size_t k = 0; k <= counts[N - 1]; ++k) {
        uint32_t stored = 0;
        if (!reader.word(&stored) || (stored > 0 && !reader.skip(stored - 1))) return false;
    }
    return true;
}

bool skipRecord(ImageReader& reader, size_t expected) {
    uint32_t recordSize = 0;
    return reader.word(&recordSize) && recordSize == expected && reader.skip(recordSize);
}

ImageLayout readLayout(const ModelInstance* instance, const unsigned char* image, size_t size) {
    ImageLayout layout{false, MapShape{false, false}, 0};
    if (image == nullptr) return layout;
    ImageReader reader{image, size};
    uint32_t length = 0;
    if (!reader.expect("tpl", 3) || !reader.expect(&kImageFlags, 1) || !reader.word(&length) || length != size) {
        return layout;
    }
    if (reader.expect(startCourseMapFormat, sizeof(startCourseMapFormat))) {
        layout.shape = MapShape{true, true};
    } else if (reader.expect(startMapFormat, sizeof(startMapFormat))) {
        layout.shape = MapShape{true, false};
    } else if (reader.expect(courseMapFormat, sizeof(courseMapFormat))) {
        layout.shape = MapShape{false, true};
    } else if (!reader.expect(mapFormat, sizeof(mapFormat))) {
        return layout;
    }
    const bool carriesStart = layout.shape.start;
    const size_t counts[] = {instance->nx, instance->nx, instance->np, instance->nu, instance->ny,  instance->nw,
                             instance->ni, instance->nx, instance->nA, instance->nB, instance->nstr};
    if (!expectLengths(reader, counts)) return layout;
    // The start may have fewer states than the instance: co-simulation gives a model without
    // states its dummy state after initialisation began. Both of its state arrays have its count.
    uint32_t startLength = 0;
    if (carriesStart) {
        ImageReader peek = reader;
        if (!peek.word(&startLength) || startLength == 0 || startLength - 1 > instance->nx) return layout;
        layout.startStates = startLength - 1;
    }
    const size_t startCounts[] = {layout.startStates, layout.startStates, instance->np, instance->nu, instance->ny,
                                  instance->nw,       instance->ni,       instance->nA, instance->nB, instance->nstr};
    if (carriesStart && !expectLengths(reader, startCounts)) return layout;
    const size_t courseReals = integratorCourseLength(instance);
    uint32_t courseLength = 0;
    if (layout.shape.course && (!reader.word(&courseLength) || courseLength != courseReals)) return layout;
    if (!reader.skip(kLeadingBytes) || !skipArraysAndStrings(reader, counts) || !reader.skip(kTrailingBytes) ||
        !skipRecord(reader, instance->instanceData != nullptr ? instanceSize() : 0)) {
        return layout;
    }
    // A start always holds a record, also of a model evaluating on the default record.
    if (carriesStart && (!reader.skip(kStartLeadingBytes) || !skipArraysAndStrings(reader, startCounts) ||
                         !reader.skip(kStartTrailingBytes) || !skipRecord(reader, instanceSize()))) {
        return layout;
    }
    if (layout.shape.course && (!reader.skip(kCourseFlagBytes) || !reader.skip(courseReals * sizeof(double)))) {
        return layout;
    }
    layout.matches = reader.left == 0;
    return layout;
}

// A start belongs to a state in initialisation mode, with a record and status reals a run can
// go on from.
bool plausibleStart(const ModelInstance* state, const TplBuffer& record) {
    const ModelInstance* start = state->initializationStart;
    if (start == nullptr) return true;
    return state->instanceState == kStateInitializationMode && record.data != nullptr &&
           record.size == recordBytes(start) && finiteStatusReals(start->realInfo);
}

enum class UnpackFailure { none, map, load, unpack, refused, neverWritten, memory };

void releaseUnpackedStrings(char* (&strings)[model_config::kStrings + 1]) {
    for (char*& text : strings) {
        if (text != nullptr) tpl_hook.free(text);
        text = nullptr;
    }
}

// Moves an unpacked record into a state's own record, without the instance's regions.
void adoptUnpackedRecord(ModelInstance* state, const TplBuffer& record) {
    if (state->instanceData == nullptr || record.data == nullptr) return;
    memcpy(static_cast<void*>(state->instanceData), record.data, record.size);
    clearRecordPointers(state->instanceData);
}

// Loads a checked image into a freshly allocated state. The strings and the record bytes that
// tpl allocates are copied into the state's own buffers and released with tpl's free.
UnpackFailure unpackImage(ModelInstance* instance, ModelInstance* state, const unsigned char* image, size_t size,
                          const ImageLayout& layout) {
    char* unpackedStrings[model_config::kStrings + 1] = {};
    char* unpackedStartStrings[model_config::kStrings + 1] = {};
    TplBuffer startRecord{nullptr, 0};
    if (state->nstr != static_cast<size_t>(model_config::kStrings)) return UnpackFailure::unpack;
    if (layout.shape.start) {
        state->initializationStart = newStateRecord(instance, *instance, layout.startStates, true);
        if (state->initializationStart == nullptr) return UnpackFailure::memory;
    }
    IntegratorCourseFlags flags{};
    CoursePieces course{&flags, nullptr, integratorCourseLength(state)};
    if (layout.shape.course) {
        course.values = hostAllocate<double>(instance, course.length);
        if (course.values == nullptr) return UnpackFailure::memory;
    }
    TplBuffer* descriptor = instance->tplBuffer;
    if (descriptor != nullptr) *descriptor = TplBuffer{nullptr, 0};
    tpl_node* map = guardedMap(instance, state, layout.shape, descriptor, unpackedStrings,
                               StartPieces{unpackedStartStrings, &startRecord}, course, fmi2Error);
    if (map == nullptr) {
        hostRelease(instance, course.values);
        return UnpackFailure::map;
    }
    UnpackFailure failure = UnpackFailure::none;
    void* bytes = const_cast<unsigned char*>(image);
    if (tplResult([&] { return tpl_load(map, TPL_MEM, bytes, size); }) != 0) {
        failure = UnpackFailure::load;
    } else if (tplResult([&] { return tpl_unpack(map, 0); }) < 0) {
        failure = UnpackFailure::unpack;
    } else if ((descriptor->data == nullptr && recordBytes(state) != 0) || descriptor->size != recordBytes(state) ||
               !plausibleState(state) || !plausibleStart(state, startRecord)) {
        // A library without a per-instance record packs an empty record, which tpl unpacks as NULL.
        failure = UnpackFailure::refused;
    } else {
        for (size_t k = 0; k < state->nstr; ++k) copyUnpackedString(state->strings[k], unpackedStrings[k]);
        adoptUnpackedRecord(state, *descriptor);
        // An undefined tolerance is no value (older images may hold one that is not a number).
        if (state->toleranceDefined == 0) state->tolerance = 0.0;
        // Words 11 and 12 of intInfo are not part of an image.
        state->intInfo[11] = 0;
        state->intInfo[12] = 0;
        if (ModelInstance* start = state->initializationStart; start != nullptr) {
            for (size_t k = 0; k < start->nstr; ++k) copyUnpackedString(start->strings[k], unpackedStartStrings[k]);
            adoptUnpackedRecord(start, startRecord);
        }
        if (layout.shape.course && !adoptIntegratorCourse(state, flags, course.values)) {
            failure = UnpackFailure::memory;
        } else if (!stateImageValuesWritable(instance, state)) {
            // Checked on the state's own copies, which are aligned and typed; the check logs.
            failure = UnpackFailure::neverWritten;
        }
    }
    tplStep([&] {
        releaseUnpackedStrings(unpackedStrings);
        releaseUnpackedStrings(unpackedStartStrings);
        if (descriptor->data != nullptr) tpl_hook.free(descriptor->data);
        if (startRecord.data != nullptr) tpl_hook.free(startRecord.data);
    });
    *descriptor = TplBuffer{nullptr, 0};
    freeMap(map);
    hostRelease(instance, course.values);
    return failure;
}
}  // namespace

bool imageMatchesLibrary(const ModelInstance* instance, const unsigned char* image, size_t size) {
    return readLayout(instance, image, size).matches;
}

void setTplAllocator(void* (*allocate)(size_t), void* (*reallocate)(void*, size_t), void (*release)(void*)) {
    pthread_mutex_lock(&tplLock);
    const bool own = allocate != nullptr && reallocate != nullptr && release != nullptr;
    tplAllocator = own ? allocate : malloc;
    tplReallocate = own ? reallocate : realloc;
    tplRelease = own ? release : free;
    pthread_mutex_unlock(&tplLock);
}

fmi2Status fmiSerializedFMUstateSize(fmi2Component c, fmi2FMUstate state, size_t* size) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (refusedWithResultGeneration(instance, kSizeName)) return fmi2Warning;
    if (state == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: FMUstate == NULL", kSizeName);
        return fmi2Warning;
    }
    if (size == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: size == NULL", kSizeName);
        return fmi2Warning;
    }
    if (refusedUnknownState(instance, state, kSizeName)) return fmi2Error;
    // Measured every time: with string variables the size follows their texts.
    size_t bytes = 0;
    PackFailure failure = packState(instance, static_cast<ModelInstance*>(state), &bytes, nullptr, 0);
    if (failure != PackFailure::none) return reportPackFailure(instance, failure, kSizeName);
    *size = bytes;
    return fmi2OK;
}

fmi2Status fmiSerializeFMUstate(fmi2Component c, fmi2FMUstate state, fmi2Byte serializedState[], size_t size) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (refusedWithResultGeneration(instance, kSerializeName)) return fmi2Warning;
    if (state == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: FMUstate == NULL", kSerializeName);
        return fmi2Warning;
    }
    if (serializedState == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s: serializedState == NULL", kSerializeName);
        return fmi2Warning;
    }
    if (refusedUnknownState(instance, state, kSerializeName)) return fmi2Error;
    size_t bytes = 0;
    PackFailure failure = packState(instance, static_cast<ModelInstance*>(state), &bytes, serializedState, size);
    return reportPackFailure(instance, failure, kSerializeName);
}

// No state is made from an image that cannot be restored: every refusal is an error, so that a
// host accepting warnings does not go on without the state it asked for. The instance itself
// is left as it was.
fmi2Status fmiDeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size, fmi2FMUstate* state) {
    ModelInstance* instance = asInstance(c);
    if (instance == nullptr) return fmi2Error;
    if (refusedWithResultGeneration(instance, kDeserializeName)) return fmi2Warning;
    if (serializedState == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: serializedState == NULL", kDeserializeName);
        return fmi2Error;
    }
    if (state == nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: FMUstate == NULL", kDeserializeName);
        return fmi2Error;
    }
    *state = nullptr;
    const auto* image = reinterpret_cast<const unsigned char*>(serializedState);
    const ImageLayout layout = readLayout(instance, image, size);
    if (!layout.matches) {
        logToImporter(instance, instance->instanceName, fmi2Error, "", kImageRefusedFormat, kDeserializeName);
        return fmi2Error;
    }
    ModelInstance* fresh = nullptr;
    fmi2Status status = allocFMUstate(&fresh, instance);
    if (status != fmi2OK) return status;
    fresh->isFMUstate = 1;
    switch (unpackImage(instance, fresh, image, size, layout)) {
        case UnpackFailure::none:
            keepState(instance, fresh);
            *state = fresh;
            return fmi2OK;
        case UnpackFailure::map:
            break;
        case UnpackFailure::load:
            logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: tpl_load failed", kDeserializeName);
            break;
        case UnpackFailure::unpack:
            logToImporter(instance, instance->instanceName, fmi2Error, "", "%s: tpl_unpack failed", kDeserializeName);
            break;
        case UnpackFailure::refused:
            logToImporter(instance, instance->instanceName, fmi2Error, "", kImageRefusedFormat, kDeserializeName);
            break;
        case UnpackFailure::neverWritten:
            break;
        case UnpackFailure::memory:
            logToImporter(instance, instance->instanceName, fmi2Error, "", "memory allocation failed");
            break;
    }
    freeFMUstateRecord(fresh);
    return fmi2Error;
}
