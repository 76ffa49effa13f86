// Fuzz target: byte images handed to fmi2DeSerializeFMUstate and, when accepted, restored with
// fmi2SetFMUstate, followed by the calls a host makes next. Compiled once per model; the model's
// model_config.h names it.
//
// Valid images of five kinds are taken at start-up: a model-exchange instance in initialisation
// mode (an image that carries the start of initialisation), in event mode and in continuous-time
// mode, and a co-simulation instance in initialisation mode and between steps, each after the
// host read the output and the time. The first byte of an input selects a kind and how the rest
// is read: as an image as it is, or as edits of the valid image of that kind (bytes, 32-bit
// words, doubles at any position, a new length, or chosen values written into the image's own
// fields: its integers, its reals and the words and doubles of the instance record it carries).
// The second byte shapes the host's calls after a restore.
//
// Every call must return (libFuzzer's -timeout catches one that does not), without a crash, a
// read or write out of bounds or a leak; a refused image must leave the state pointer NULL.
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <limits>
#include <vector>

#include "fmi2_types.h"
#include "model_config.h"
#include "model_instance.h"

namespace {
long long liveBlocks = 0;

void* allocate(size_t count, size_t size) {
    void* block = calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    if (block != nullptr) ++liveBlocks;
    return block;
}

void release(void* block) {
    if (block == nullptr) return;
    --liveBlocks;
    free(block);
}

// Formats each message as a host does, and drops it.
void logger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String message, ...) {
    char text[4096];
    va_list arguments;
    va_start(arguments, message);
    vsnprintf(text, sizeof(text), message, arguments);
    va_end(arguments);
}

fmi2CallbackFunctions callbacks{logger, allocate, release, nullptr, nullptr};

void check(bool condition, const char* what) {
    if (condition) return;
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

constexpr fmi2ValueReference kParameter = 0x01000000;  // p[0]
constexpr fmi2ValueReference kInput = 0x05000000;      // u[0]
constexpr fmi2ValueReference kString = 0x08000000;     // the first string variable
constexpr fmi2ValueReference kOutput = 0x14000000;     // y[0]
constexpr fmi2ValueReference kTime = 0xFFFFFFFF;
constexpr double kStep = 0.01;
// A host iterates event updates until none is needed; a damaged state may never get there, so
// the harness gives up after this many.
constexpr int kEventPasses = 20;

// The valid states an input starts from.
enum Kind : int { kMeInitialization, kMeEvent, kMeContinuous, kCsInitialization, kCsStep, kKinds };

// With FMU_FUZZ_STATS set, how far the inputs got is printed at exit: a check that the edits
// still reach the restore and the host's calls.
struct Counts {
    long inputs[kKinds] = {};
    long accepted[kKinds] = {};
    long restored[kKinds] = {};
    long modes[8] = {};  // instance state after a restore
    long remade = 0;
} counts;

void printCounts() {
    fprintf(stderr, "kind: inputs accepted restored\n");
    for (int k = 0; k < kKinds; ++k)
        fprintf(stderr, "%d: %ld %ld %ld\n", k, counts.inputs[k], counts.accepted[k], counts.restored[k]);
    fprintf(stderr, "restored into state:");
    for (long n : counts.modes) fprintf(stderr, " %ld", n);
    fprintf(stderr, "\ninstances made again: %ld\n", counts.remade);
}

// ---------------------------------------------------------------- valid states

// A place in an image where a chosen value is written: an integer of 4 or 8 bytes, or a double.
struct Slot {
    size_t offset;
    uint8_t width;
    bool real;
    uint16_t element;  // which element of the image's format, counted from 0
    uint32_t item;     // index in that element's array, or byte offset in its record
};
constexpr uint32_t kLengthItem = 0xFFFFFFFFu;  // the length word of a record

struct Seed {
    fmi2FMUstate state = nullptr;
    double time = 0.0;  // of the instance when the state was taken
    std::vector<fmi2Byte> image;
    std::vector<Slot> slots;
};

// One instance per FMU type, with the valid states it took.
struct Session {
    fmi2Type type;
    fmi2Component instance = nullptr;
    double parameter = 0.0;  // start values of what the host sets
    double input = 0.0;
    double output = 0.0;  // read in the valid state the session goes back to
};

Session sessions[2] = {{fmi2ModelExchange}, {fmi2CoSimulation}};
Seed seeds[kKinds];
bool imagesTaken = false;

Session& sessionOf(int kind) { return sessions[kind < kCsInitialization ? 0 : 1]; }
ModelInstance* record(const Session& session) { return static_cast<ModelInstance*>(session.instance); }

uint32_t word(const uint8_t* data) {
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
           static_cast<uint32_t>(data[3]) << 24;
}

// The slots of an image, found by walking its tpl layout: header, format text, the fixed lengths
// of its '#' elements, then the data. A record ('B') is raw struct memory, so each of its aligned
// words and doubles is a slot too: that is where the instance's counters and times live.
std::vector<Slot> slotsOf(const std::vector<fmi2Byte>& image) {
    std::vector<Slot> slots;
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    const size_t size = image.size();
    size_t at = 8;
    const size_t formatStart = at;
    while (at < size && bytes[at] != 0) ++at;
    check(at < size, "format text of a valid image");
    const char* format = reinterpret_cast<const char*>(bytes + formatStart);
    size_t lengthCount = 0;
    for (const char* c = format; *c != 0; ++c) lengthCount += *c == '#' ? 1 : 0;
    at += 1;
    std::vector<uint32_t> lengths;
    for (size_t k = 0; k < lengthCount; ++k, at += 4) {
        check(at + 4 <= size, "lengths of a valid image");
        lengths.push_back(word(bytes + at));
    }
    size_t nextLength = 0;
    uint16_t element = 0;
    for (const char* c = format; *c != 0; ++c) {
        if (*c == 'S' || *c == '(' || *c == ')' || *c == '#') continue;
        const uint32_t count = c[1] == '#' ? lengths[nextLength++] : 1;
        for (uint32_t k = 0; k < count; ++k) {
            switch (*c) {
                case 'i':
                case 'u':
                    slots.push_back({at, 4, false, element, k});
                    at += 4;
                    break;
                case 'I':
                case 'U':
                    slots.push_back({at, 8, false, element, k});
                    at += 8;
                    break;
                case 'f':
                    slots.push_back({at, 8, true, element, k});
                    at += 8;
                    break;
                case 's': {
                    check(at + 4 <= size, "string of a valid image");
                    const uint32_t length = word(bytes + at);
                    slots.push_back({at, 4, false, element, k});
                    at += 4 + (length > 0 ? length - 1 : 0);
                    break;
                }
                case 'B': {
                    check(at + 4 <= size, "record of a valid image");
                    const uint32_t length = word(bytes + at);
                    slots.push_back({at, 4, false, element, kLengthItem});
                    at += 4;
                    for (size_t offset = 0; offset + 4 <= length; offset += 4) {
                        slots.push_back({at + offset, 4, false, element, static_cast<uint32_t>(offset)});
                        if (offset % 8 == 0 && offset + 8 <= length) {
                            slots.push_back({at + offset, 8, true, element, static_cast<uint32_t>(offset)});
                        }
                    }
                    at += length;
                    break;
                }
                default:
                    check(false, "an element of a valid image this harness knows");
            }
        }
        ++element;
    }
    check(at == size, "layout of a valid image");
    return slots;
}

// Hosts read the time and the outputs before they take a state; a read of the time evaluates
// with the highest demand, which the state then holds.
void readAsHost(fmi2Component c) {
    const fmi2ValueReference references[] = {kOutput, kTime};
    double values[2] = {};
    check(fmi2GetReal(c, references, 2, values) == fmi2OK, "read the output and the time");
}

void takeSeed(Session& session, int kind) {
    readAsHost(session.instance);
    Seed& seed = seeds[kind];
    seed.state = nullptr;
    check(fmi2GetFMUstate(session.instance, &seed.state) == fmi2OK, "get state");
    seed.time = record(session)->time;
    if (imagesTaken) return;
    size_t size = 0;
    check(fmi2SerializedFMUstateSize(session.instance, seed.state, &size) == fmi2OK, "image size");
    seed.image.resize(size);
    check(fmi2SerializeFMUstate(session.instance, seed.state, seed.image.data(), size) == fmi2OK, "serialise");
    seed.slots = slotsOf(seed.image);
}

// The calls of one host sequence. On a valid state every call must succeed; on a restored
// damaged one any status is fine, but it must be one of the five, and fmi2Fatal ends the
// instance.
struct Calls {
    fmi2Component instance;
    bool valid;
    bool fatal = false;

    fmi2Status note(fmi2Status status, const char* what) {
        check(status >= fmi2OK && status <= fmi2Pending, "a status of the five");
        if (valid) check(status == fmi2OK, what);
        if (status == fmi2Fatal) fatal = true;
        return status;
    }
};

// Event updates until none is needed.
void eventUpdate(Calls& calls) {
    for (int pass = 0; pass < kEventPasses; ++pass) {
        fmi2EventInfo info{};
        const fmi2Status status = calls.note(fmi2NewDiscreteStates(calls.instance, &info), "new discrete states");
        if (status > fmi2Warning || info.newDiscreteStatesNeeded == fmi2False ||
            info.terminateSimulation != fmi2False) {
            return;
        }
    }
    check(!calls.valid, "event iteration of a valid state");
}

// One explicit Euler step as a host's integrator takes it.
void integratorStep(Calls& calls) {
    fmi2Component c = calls.instance;
    const ModelInstance* r = static_cast<ModelInstance*>(c);
    const size_t nx = r->nx;
    std::vector<double> x(nx + 1), dx(nx + 1), z(r->ni + 1);
    const double time = r->time;
    calls.note(fmi2GetContinuousStates(c, x.data(), nx), "get states");
    calls.note(fmi2GetDerivatives(c, dx.data(), nx), "get derivatives");
    calls.note(fmi2GetEventIndicators(c, z.data(), r->ni), "get event indicators");
    calls.note(fmi2SetTime(c, time + kStep), "set time");
    for (size_t k = 0; k < nx; ++k) x[k] += kStep * dx[k];
    fmi2Boolean enterEventMode = fmi2False;
    fmi2Boolean terminate = fmi2False;
    calls.note(fmi2SetContinuousStates(c, x.data(), nx), "set states");
    calls.note(fmi2CompletedIntegratorStep(c, fmi2True, &enterEventMode, &terminate), "completed step");
}

// Instantiates the session's FMU type and takes its valid states: in initialisation mode after
// a parameter was set there, and after initialisation (event mode and a step of continuous time
// in model exchange, two communication steps in co-simulation).
void prepare(Session& session) {
    fmi2Component c =
        fmi2Instantiate("fuzz", session.type, model_config::kGuid, nullptr, &callbacks, fmi2False, fmi2False);
    check(c != nullptr, "instantiate");
    session.instance = c;
    check(fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK, "setup");
    check(fmi2EnterInitializationMode(c) == fmi2OK, "enter initialisation");
    check(fmi2GetReal(c, &kParameter, 1, &session.parameter) == fmi2OK, "get parameter");
    check(fmi2GetReal(c, &kInput, 1, &session.input) == fmi2OK, "get input");
    const double parameter = session.parameter * 1.01;
    check(fmi2SetReal(c, &kParameter, 1, &parameter) == fmi2OK, "set parameter");
    const bool me = session.type == fmi2ModelExchange;
    takeSeed(session, me ? kMeInitialization : kCsInitialization);
    check(fmi2ExitInitializationMode(c) == fmi2OK, "exit initialisation");
    if (model_config::kStrings > 0) {
        const fmi2String value = "a text of the saved state";
        check(fmi2SetString(c, &kString, 1, &value) == fmi2OK, "set string");
    }
    if (me) {
        takeSeed(session, kMeEvent);
        Calls calls{c, true};
        eventUpdate(calls);
        check(fmi2EnterContinuousTimeMode(c) == fmi2OK, "continuous time");
        integratorStep(calls);
        takeSeed(session, kMeContinuous);
    } else {
        const double input = session.input + 0.01;
        check(fmi2SetReal(c, &kInput, 1, &input) == fmi2OK, "set input");
        check(fmi2DoStep(c, 0.0, kStep, fmi2True) == fmi2OK, "first step");
        check(fmi2DoStep(c, kStep, kStep, fmi2True) == fmi2OK, "second step");
        takeSeed(session, kCsStep);
    }
}

// The valid state an instance of the session goes back to after each input.
Seed& homeSeed(const Session& session) { return seeds[session.type == fmi2ModelExchange ? kMeContinuous : kCsStep]; }

// ---------------------------------------------------------------- inputs

enum Mode : int { kRaw, kBytes, kLength, kWords, kDoubles, kFields, kModes };

// Values that damaged images are known to carry into trouble: zeros of both signs, steps and
// tolerances far too small or too large, negative times, numbers that are none, and integers as
// doubles.
constexpr double kReals[] = {0.0,
                             -0.0,
                             -0.1,
                             1e-300,
                             0.5,
                             -1.6e265,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             2147418112.0,
                             1.0,
                             -1.0,
                             1e-12,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             1e300,
                             1e10,
                             0.01,
                             -1e-300,
                             100.0};
// A value byte as a double: one of the table, or a small whole number (model parameters that
// select a behaviour or count something).
double realFor(uint8_t value) {
    return value < 224 ? kReals[value % std::size(kReals)] : static_cast<double>(value - 224);
}

// Counters, flags, states and lengths at and past their limits.
constexpr int32_t kIntegers[] = {0,  1,  -1, 2,   3,          4,   5,  6,   7,     8,          9,         10,
                                 11, 12, 13, 100, 1000000000, 255, -2, 256, 65535, 0x7FFF0000, INT32_MAX, INT32_MIN};

template <typename T>
void put(std::vector<fmi2Byte>& image, size_t at, T value) {
    if (at + sizeof(T) <= image.size()) memcpy(image.data() + at, &value, sizeof(T));
}

// FMU_FUZZ_EXPLAIN=1 prints each edit with the place it hits, to tell a reproducer's story:
// element numbers count the elements of the image's format from 0 (see the maps in
// fmi/fmu_state_image.cpp), items are array indices or byte offsets in a record.
const bool explainEdits = getenv("FMU_FUZZ_EXPLAIN") != nullptr;

void explain(const Seed& seed, size_t at, const char* written) {
    if (!explainEdits) return;
    const Slot* hit = nullptr;
    for (const Slot& slot : seed.slots) {
        if (slot.offset > at) break;
        hit = &slot;
    }
    if (hit == nullptr) {
        fprintf(stderr, "edit at byte %zu (header): %s\n", at, written);
    } else {
        fprintf(stderr, "edit at byte %zu: element %u item %u%s +%zu: %s\n", at, hit->element, hit->item,
                hit->real ? " (real)" : "", at - hit->offset, written);
    }
}

// The image an input stands for. Edits are 5 bytes each: a position (or slot) word and a byte
// that gives the value or picks it from a table.
std::vector<fmi2Byte> imageFor(const Seed& seed, Mode mode, const uint8_t* data, size_t size) {
    if (mode == kRaw) return std::vector<fmi2Byte>(data, data + size);
    std::vector<fmi2Byte> image = seed.image;
    if (mode == kLength && size >= 2) {
        // A new length: cut or padded, and the length field optionally made to agree.
        const size_t length = (static_cast<size_t>(data[0]) << 8 | data[1]) % (seed.image.size() + 64);
        image.resize(length, static_cast<fmi2Byte>(data[0]));
        if ((data[1] & 1) != 0 && image.size() >= 8) put(image, 4, static_cast<uint32_t>(image.size()));
        if (explainEdits) fprintf(stderr, "length %zu of %zu\n", image.size(), seed.image.size());
        data += 2;
        size -= 2;
    }
    if (image.empty()) return image;
    char written[64];
    for (; size >= 5; data += 5, size -= 5) {
        const uint32_t position = word(data);
        const uint8_t value = data[4];
        size_t at = position % image.size();
        switch (mode) {
            case kWords: {
                const uint32_t bits = value < 128 ? static_cast<uint32_t>(value) : 0xFFFFFF00u | value;
                put(image, at, bits);
                snprintf(written, sizeof(written), "word %d", static_cast<int32_t>(bits));
                break;
            }
            case kDoubles:
                put(image, at, realFor(value));
                snprintf(written, sizeof(written), "double %.17g", realFor(value));
                break;
            case kFields: {
                const Slot& slot = seed.slots[position % seed.slots.size()];
                at = slot.offset;
                const int32_t integer = kIntegers[value % std::size(kIntegers)];
                if (slot.real) {
                    put(image, at, realFor(value));
                    snprintf(written, sizeof(written), "double %.17g", realFor(value));
                } else if (slot.width == 8) {
                    put(image, at, static_cast<int64_t>(integer));
                    snprintf(written, sizeof(written), "int64 %d", integer);
                } else {
                    put(image, at, integer);
                    snprintf(written, sizeof(written), "int32 %d", integer);
                }
                break;
            }
            default:
                image[at] = static_cast<fmi2Byte>(value);
                snprintf(written, sizeof(written), "byte 0x%02x", value);
                break;
        }
        explain(seed, at, written);
    }
    return image;
}

// ---------------------------------------------------------------- the host after a restore

// What a host does next with a restored instance, by the mode the restore left it in: sets a
// value, then finishes initialisation, takes a step or updates events. Statuses may be anything
// for a damaged state; every call must return.
void continueAsHost(Session& session, const Seed& seed, uint8_t choice) {
    fmi2Component c = session.instance;
    Calls calls{c, false};
    constexpr double kChanges[] = {0.0, 0.01, -0.1, 0.5};
    const double change = kChanges[choice % 4];
    const bool me = session.type == fmi2ModelExchange;
    // The time a step starts from: the one the host saved with the state, or the one restored.
    auto stepStart = [&] { return (choice & 8) != 0 ? seed.time : record(session)->time; };
    auto finishInitialisation = [&] {
        const double parameter = session.parameter + change;
        calls.note(fmi2SetReal(c, &kParameter, 1, &parameter), "set parameter");
        calls.note(fmi2ExitInitializationMode(c), "exit initialisation");
        if (me) {
            eventUpdate(calls);
            calls.note(fmi2EnterContinuousTimeMode(c), "continuous time");
            integratorStep(calls);
        } else {
            calls.note(fmi2DoStep(c, stepStart(), kStep, fmi2True), "step");
        }
    };
    const double input = session.input + change;
    switch (record(session)->instanceState) {
        case kStateInstantiated:
            calls.note(fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), "setup");
            calls.note(fmi2EnterInitializationMode(c), "enter initialisation");
            finishInitialisation();
            break;
        case kStateInitializationMode:
            finishInitialisation();
            break;
        case kStateTerminated:
            break;
        default:
            calls.note(fmi2SetReal(c, &kInput, 1, &input), "set input");
            if (!me) {
                calls.note(fmi2DoStep(c, stepStart(), kStep, (choice & 4) != 0 ? fmi2True : fmi2False), "step");
                break;
            }
            if (record(session)->instanceState == kStateContinuousTimeMode) {
                integratorStep(calls);
                calls.note(fmi2EnterEventMode(c), "event mode");
            }
            eventUpdate(calls);
            calls.note(fmi2EnterContinuousTimeMode(c), "continuous time");
            integratorStep(calls);
            break;
    }
    if (calls.fatal) {
        fmi2FreeInstance(c);
        session.instance = nullptr;
    }
}

// The valid state gives the same output every time it is restored: nothing of a damaged state
// outlives the restore of a valid one.
double readOutput(const Session& session) {
    double value = 0.0;
    check(fmi2GetReal(session.instance, &kOutput, 1, &value) == fmi2OK, "read the output of the valid state");
    return value;
}

void checkOutput(const Session& session) {
    const double value = readOutput(session);
    check(memcmp(&value, &session.output, sizeof(value)) == 0, "output of the valid state");
}

// Puts the session back to its valid state after an input; an instance that ended (terminated
// or fatal) is freed and made again with its valid states.
void recover(Session& session) {
    fmi2Component c = session.instance;
    if (c != nullptr && record(session)->instanceState != kStateTerminated && record(session)->terminatedByModel == 0) {
        const fmi2Status status = fmi2SetFMUstate(c, homeSeed(session).state);
        check(status == fmi2OK || status == fmi2Error, "restore the valid state");
        if (status == fmi2OK) {
            check(record(session)->instanceState == kStateContinuousTimeMode, "mode of the valid state");
            checkOutput(session);
            return;
        }
    }
    if (c != nullptr) fmi2FreeInstance(c);
    session.instance = nullptr;
    ++counts.remade;
    prepare(session);
    checkOutput(session);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (Session& session : sessions) prepare(session);
    imagesTaken = true;
    if (getenv("FMU_FUZZ_STATS") != nullptr) atexit(printCounts);
    for (Session& session : sessions) {
        session.output = readOutput(session);
        check(fmi2SetFMUstate(session.instance, homeSeed(session).state) == fmi2OK, "home");
        checkOutput(session);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int selector = data[0] % (kKinds * kModes);
    const int kind = selector % kKinds;
    const auto mode = static_cast<Mode>(selector / kKinds);
    const uint8_t choice = size >= 2 ? data[1] : 0;
    const size_t skipped = size >= 2 ? 2 : 1;
    Session& session = sessionOf(kind);
    if (explainEdits) fprintf(stderr, "kind %d, mode %d, host choice %u\n", kind, static_cast<int>(mode), choice);
    const std::vector<fmi2Byte> image = imageFor(seeds[kind], mode, data + skipped, size - skipped);
    const long long blocks = liveBlocks;
    ++counts.inputs[kind];
    int sentinel = 0;
    fmi2FMUstate state = &sentinel;
    const fmi2Byte* bytes = image.empty() ? seeds[kind].image.data() : image.data();
    const fmi2Status status = fmi2DeSerializeFMUstate(session.instance, bytes, image.size(), &state);
    if (status != fmi2OK) {
        check(status == fmi2Error, "refusal status");
        check(state == nullptr, "state pointer after a refusal");
        check(liveBlocks == blocks, "memory after a refusal");
        return 0;
    }
    check(state != nullptr && state != &sentinel, "state of an accepted image");
    ++counts.accepted[kind];
    const fmi2Status restored = fmi2SetFMUstate(session.instance, state);
    check(restored == fmi2OK || restored == fmi2Error, "restore status");
    if (restored == fmi2OK) {
        ++counts.restored[kind];
        const int32_t restoredMode = record(session)->instanceState;
        if (restoredMode >= 0 && restoredMode < 8) ++counts.modes[restoredMode];
        if (explainEdits) fprintf(stderr, "restored into state %d, time %g\n", restoredMode, record(session)->time);
        continueAsHost(session, seeds[kind], choice);
    }
    if (session.instance != nullptr) {
        check(fmi2FreeFMUstate(session.instance, &state) == fmi2OK && state == nullptr, "free");
    }
    recover(session);
    check(liveBlocks == blocks, "memory after an accepted image");
    return 0;
}
