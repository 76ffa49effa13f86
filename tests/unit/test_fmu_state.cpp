// FMU states inside the library: what a state owns, what a restore keeps of the instance, the
// words an image leaves out, and tpl failures turned into messages.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <utility>
#include <string>
#include <vector>

#include "fmi_bodies.h"
#include "fmu_state.h"
#include "fmu_state_image.h"
#include "model_instance.h"
#include "record_regions.h"
#include "template.h"
#include "unit_instance.h"

namespace {
// Counts calls of countDestruction over the whole file and is never reset, so every test can only
// check that it is still zero: neither taking, restoring nor freeing a state may run the
// destructor of an external object.
int destroyed = 0;
// Has the shape of an external object's destructor, so it can fill the destructor slot of a
// record; it ignores both arguments and only counts.
void countDestruction(void*, InstanceData*) { ++destroyed; }

// A fixed non-null pointer value that no test allocates or dereferences. It is planted in a
// state's pointer fields to see that a restore ignores them, and preset in an out-parameter to see
// that a failing call overwrites it with nullptr.
void* const kForeign = reinterpret_cast<void*>(static_cast<uintptr_t>(0x41414140));

// Asks for the image size, then serialises into a buffer of exactly that size. EXPECT is used
// rather than ASSERT because gtest's fatal assertions only work in functions returning void; on
// failure the caller still gets a vector, possibly empty or unfilled.
std::vector<fmi2Byte> imageOf(ModelInstance* m, fmi2FMUstate state) {
    size_t size = 0;
    EXPECT_EQ(fmiSerializedFMUstateSize(m, state, &size), fmi2OK);
    std::vector<fmi2Byte> image(size);
    EXPECT_EQ(fmiSerializeFMUstate(m, state, image.data(), size), fmi2OK);
    return image;
}

// A state is a separate ModelInstance with its own record. Every place where the instance's record
// points to something the instance owns must be null in that copy, so the state shares no memory
// with the instance.
TEST(FmuStateRecord, AStateHoldsNoAddressOfItsInstance) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    InstanceData* record = m->instanceData;
    int object = 0;
    double matrix[4] = {};
    // Fills one of each kind of owned pointer so the copy below has something to clear in each
    // place: an external object with a destructor, the Jacobian arrays (all four on the same local
    // matrix), the string slots and a profiling name.
    record->externalObjects[0] = {&object, countDestruction};
    registerJacobianArrays(record, matrix, matrix, matrix, matrix, 1, 1, 1, 0, 0, 0, 0, nullptr);
    initStringSlots(record);
    record->profilingTable[0].name = "block";

    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmiGetFMUstate(m, &state), fmi2OK);
    // The state handle is a ModelInstance pointer; its instanceData must be a record of its own
    // and not null.
    const InstanceData* copy = static_cast<ModelInstance*>(state)->instanceData;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->realInfo, nullptr);
    EXPECT_EQ(copy->intInfo, nullptr);
    EXPECT_EQ(copy->externalObjects[0].object, nullptr);
    EXPECT_EQ(copy->externalObjects[0].destructor, nullptr);
    EXPECT_EQ(copy->jacobianArrays.a, nullptr);
    EXPECT_EQ(copy->jacobianArrays.registered, 0);
    EXPECT_EQ(copy->stringSlotPointers[0], nullptr);
    EXPECT_EQ(copy->profilingTable[0].name, nullptr);
    // Values are copied all the same.
    EXPECT_EQ(copy->homotopyLambda, record->homotopyLambda);
    // Marks the handle as a state rather than a live instance.
    EXPECT_EQ(static_cast<ModelInstance*>(state)->isFMUstate, 1);

    // Cleared before the state is freed so that the record keeps no address of the local object
    // once the test ends; destroyed staying at 0 then shows that freeing the state called no
    // destructor.
    record->externalObjects[0] = {nullptr, nullptr};
    EXPECT_EQ(fmiFreeFMUstate(m, &state), fmi2OK);
    EXPECT_EQ(destroyed, 0);
}

// A restore takes values from the state, never what the instance owns: whatever a state's
// record holds in those places (an image may hold any bytes) is ignored, and counts that index
// arrays of the record are kept inside them.
TEST(FmuStateRecord, RestoreKeepsWhatTheInstanceOwns) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    InstanceData* record = m->instanceData;
    int object = 0;
    double matrix[4] = {};
    record->externalObjects[0] = {&object, countDestruction};
    registerJacobianArrays(record, matrix, matrix, matrix, matrix, 1, 1, 1, 0, 0, 0, 0, nullptr);
    initStringSlots(record);
    record->profilingTable[0].name = "block";
    setResourcesDirectory(record, "/instance/resources");
    // A by-value snapshot of the instance's record after setup, taken before any state exists; the
    // owned fields are compared against it after the restore.
    const InstanceData kept = *record;

    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmiGetFMUstate(m, &state), fmi2OK);
    InstanceData* copy = static_cast<ModelInstance*>(state)->instanceData;
    // Every field set from here on holds something a restore must not take as it is: addresses the
    // instance does not own, a destructor, unterminated text and counts far outside their arrays.
    // Only workArea and modelTime are plain values the restore must take.
    copy->realInfo = static_cast<double*>(kForeign);
    copy->intInfo = static_cast<int32_t*>(kForeign);
    copy->externalObjects[0] = {kForeign, countDestruction};
    copy->jacobianArrays.a = static_cast<double*>(kForeign);
    copy->jacobianArrays.registered = 1;
    copy->stringSlotPointers[0] = static_cast<char*>(kForeign);
    copy->profilingTable[0].name = static_cast<const char*>(kForeign);
    // Fills the whole slot with 'x' and leaves no terminating byte.
    memset(copy->stringSlots[0], 'x', sizeof(copy->stringSlots[0]));
    // The resources folder too is filled with 'r' and no terminator; the restore keeps the
    // instance's folder instead.
    memset(copy->resourcesFolder, 'r', sizeof(copy->resourcesFolder));
    // 2^30, far more entries than profilingTable has.
    copy->profilingCount = 1 << 30;
    copy->storedCount = -7;
    copy->workArea[0] = 42.5;
    copy->modelTime = 3.25;

    // Restores the altered state into the instance it came from.
    ASSERT_EQ(fmiSetFMUstate(m, state), fmi2OK);
    // The record's info pointers again point at the instance's own realInfo and intInfo arrays,
    // not at kForeign.
    EXPECT_EQ(record->realInfo, m->realInfo);
    EXPECT_EQ(record->intInfo, m->intInfo);
    EXPECT_EQ(record->externalObjects[0].object, &object);
    EXPECT_EQ(record->jacobianArrays.a, matrix);
    // registered is one of the kept counts: it equals the snapshot, not the 1 planted in the copy.
    EXPECT_EQ(record->jacobianArrays.registered, kept.jacobianArrays.registered);
    EXPECT_EQ(record->stringSlotPointers[0], kept.stringSlotPointers[0]);
    EXPECT_STREQ(record->profilingTable[0].name, "block");
    // The instance's folder is kept, reading with a trailing slash after the "/instance/resources"
    // given to setResourcesDirectory.
    EXPECT_STREQ(record->resourcesFolder, "/instance/resources/");
    // The slot's text does come from the state, but its last byte is made a terminator, so of the
    // all-'x' slot exactly size minus one characters are readable.
    EXPECT_EQ(strnlen(record->stringSlots[0], sizeof(record->stringSlots[0])), sizeof(record->stringSlots[0]) - 1);
    // A count that indexes profilingTable is brought back within the table's number of entries.
    EXPECT_LE(record->profilingCount, static_cast<int32_t>(sizeof(record->profilingTable) / sizeof(ProfilingEntry)));
    // The negative storedCount of -7 comes back as 0.
    EXPECT_EQ(record->storedCount, 0);
    // Plain values are taken from the state, as planted in its copy.
    EXPECT_EQ(record->workArea[0], 42.5);
    EXPECT_EQ(record->modelTime, 3.25);

    // Freed while the state's copy still names countDestruction with kForeign. destroyed staying
    // at 0 shows that freeing a state runs no destructor of its record.
    EXPECT_EQ(fmiFreeFMUstate(m, &state), fmi2OK);
    record->externalObjects[0] = {nullptr, nullptr};
    EXPECT_EQ(destroyed, 0);
}

// Readable address ranges of this process's own code, data, heap and stacks. The sanitizers'
// shadow areas are left out: they span terabytes, so that any large number would fall in them.
std::vector<std::pair<uintptr_t, uintptr_t>> mappedRanges() {
    // 2^32 bytes: a readable mapping larger than this is taken as a shadow area and skipped.
    constexpr uintptr_t kLargestRange = uintptr_t{1} << 32;
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    // Linux only. If the file cannot be opened, the empty list makes the caller's ASSERT fail
    // rather than let the scan pass with nothing mapped.
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == nullptr) return ranges;
    char line[1024];
    while (fgets(line, sizeof(line), maps) != nullptr) {
        unsigned long low = 0, high = 0;
        char permissions[8] = {};
        // Each line begins "low-high perms" in hex, and a line that does not parse into all three
        // is skipped. %7s leaves room for the terminator in the 8-byte buffer.
        if (sscanf(line, "%lx-%lx %7s", &low, &high, permissions) != 3) continue;
        if (permissions[0] != 'r' || high - low > kLargestRange) continue;
        ranges.emplace_back(low, high);
    }
    fclose(maps);
    return ranges;
}

// A word of a record that points into this process is an address the record shares with its
// instance: it must lie in one of the regions a state clears and a restore keeps. The run uses
// the delay mode, so that the record holds a delay area too.
TEST(FmuStateRecord, NoAddressLivesOutsideTheRegionsAnInstanceKeeps) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    InstanceData* record = m->instanceData;
    // Switches the run to the delay mode before initialisation; p[4] must be positive or the test
    // stops at the next line.
    m->p[3] = model_config::kModeDelay;
    ASSERT_GT(m->p[4], 0.0);
    // Walks the instance through the FMI 2.0 order: initialisation mode, then event mode via
    // fmiNewDiscreteStates, then continuous-time mode, where time can be set and derivatives read.
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
    fmi2EventInfo info{};
    ASSERT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
    ASSERT_EQ(fmiEnterContinuousTimeMode(m), fmi2OK);
    double derivatives[2] = {};
    const fmi2ValueReference delayed = 0x36000002;
    // Five steps at times 0.1 to 0.5, each evaluating the derivatives and reading the value
    // reference delayed, so the delay mode has run at several times before the delay area is
    // checked.
    for (int k = 1; k <= 5; ++k) {
        ASSERT_EQ(fmiSetTime(m, 0.1 * k), fmi2OK);
        ASSERT_EQ(fmiGetDerivatives(m, derivatives, 2), fmi2OK);
        double value = 0.0;
        ASSERT_EQ(fmiGetReal(m, &delayed, 1, &value), fmi2OK);
    }
    ASSERT_NE(record->delayArea, nullptr) << "the run must make a delay buffer";
    int object = 0;
    double matrix[4] = {};
    record->externalObjects[0] = {&object, countDestruction};
    registerJacobianArrays(record, matrix, matrix, matrix, matrix, 1, 1, 1, 0, 0, 0, 0, nullptr);
    initStringSlots(record);
    record->profilingTable[0].name = "block";

    // One flag per byte of InstanceData, set for every byte inside a region that a state clears
    // and a restore keeps.
    std::vector<bool> kept(sizeof(InstanceData), false);
    record_regions::forEachInstanceRegion([&](RecordRegion region) {
        for (size_t k = 0; k < region.size; ++k) kept[region.offset + k] = true;
    });
    const auto ranges = mappedRanges();
    ASSERT_FALSE(ranges.empty());
    auto mapped = [&](uintptr_t value) {
        for (const auto& range : ranges)
            if (value >= range.first && value < range.second) return true;
        return false;
    };
    int addresses = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    // Steps through every pointer-aligned offset where a whole word still fits. A word whose value
    // falls in any readable mapping counts as an address, and its first byte must be marked kept.
    for (size_t offset = 0; offset + sizeof(uintptr_t) <= sizeof(InstanceData); offset += alignof(void*)) {
        uintptr_t word = 0;
        // memcpy reads the word without an aligned or typed load of whatever field lies there.
        memcpy(&word, bytes + offset, sizeof(word));
        if (!mapped(word)) continue;
        ++addresses;
        EXPECT_TRUE(kept[offset]) << "an address at offset " << offset << " of the record";
    }
    // realInfo, intInfo, the table object and its destructor, the four arrays, the string slots,
    // the profiling name and the delay area at least: the scan sees addresses.
    EXPECT_GE(addresses, 10);
    // Takes the local object out of the record before the test ends.
    record->externalObjects[0] = {nullptr, nullptr};
}

// Fields copied into a state come back on restore, but previousX is neither copied into the state
// nor overwritten in the instance by a restore.
TEST(FmuStateRecord, CopiedFieldsGoBothWaysButPreviousStatesStay) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    m->time = 1.5;
    m->levelDone = 3;
    m->instanceState = kStateEventMode;
    m->fixedStepCounter = 12;
    m->nextSampleTime = 4.0;
    m->firstEvent = 1;
    m->tolerance = 1e-6;
    m->realInfo[4] = 0.5;
    m->intInfo[12] = 9;
    m->previousX[0] = 8.0;
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmiGetFMUstate(m, &state), fmi2OK);
    auto* s = static_cast<ModelInstance*>(state);
    // The state's previousX is zero even though the instance held 8.0 when the state was taken.
    EXPECT_EQ(s->previousX[0], 0.0);
    // Every copied field is changed to a different value, so equality after the restore proves
    // each one came from the state.
    m->time = 0.0;
    m->levelDone = 0;
    m->instanceState = kStateContinuousTimeMode;
    m->fixedStepCounter = 0;
    m->nextSampleTime = 1e100;
    m->firstEvent = 0;
    m->tolerance = 0.0;
    m->realInfo[4] = 0.0;
    m->intInfo[12] = 0;
    m->previousX[0] = -2.0;
    ASSERT_EQ(fmiSetFMUstate(m, state), fmi2OK);
    EXPECT_EQ(m->time, 1.5);
    EXPECT_EQ(m->levelDone, 3);
    EXPECT_EQ(m->instanceState, kStateEventMode);
    EXPECT_EQ(m->fixedStepCounter, 12u);
    EXPECT_EQ(m->nextSampleTime, 4.0);
    EXPECT_EQ(m->firstEvent, 1);
    EXPECT_EQ(m->tolerance, 1e-6);
    EXPECT_EQ(m->realInfo[4], 0.5);
    EXPECT_EQ(m->intInfo[12], 9);
    // previousX keeps the -2.0 set after the state was taken.
    EXPECT_EQ(m->previousX[0], -2.0);
    EXPECT_EQ(fmiFreeFMUstate(m, &state), fmi2OK);
}

// A state taken in initialisation mode holds its own copy of how that mode began, an image of it
// brings one too, and a restore gives the instance one of its own: none shares memory.
TEST(FmuStateRecord, TheStartOfInitialisationIsCopiedNeverShared) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    // Sets up the experiment and enters initialisation mode so the instance holds an
    // initializationStart to be copied.
    ASSERT_EQ(fmiSetupExperiment(m, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    ASSERT_NE(m->initializationStart, nullptr);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmiGetFMUstate(m, &state), fmi2OK);
    const std::vector<fmi2Byte> image = imageOf(m, state);
    fmi2FMUstate loaded = nullptr;
    // A second state, built from the image, is restored into the instance. Three starts then
    // exist: in the instance, in state and in loaded.
    ASSERT_EQ(fmiDeSerializeFMUstate(m, image.data(), image.size(), &loaded), fmi2OK);
    ASSERT_EQ(fmiSetFMUstate(m, loaded), fmi2OK);
    const ModelInstance* starts[] = {m->initializationStart, static_cast<ModelInstance*>(state)->initializationStart,
                                     static_cast<ModelInstance*>(loaded)->initializationStart};
    // Collects the five blocks of every start; each insert must add a new address, so the 15
    // blocks of the three starts are all distinct.
    std::set<const void*> blocks;
    for (const ModelInstance* start : starts) {
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->nx, m->nx);
        // Compares np + 1 doubles of p against the instance's start.
        EXPECT_EQ(memcmp(start->p, m->initializationStart->p, (m->np + 1) * sizeof(double)), 0);
        // Each start's whole record matches the instance's start byte for byte, so the copies hold
        // equal values in separate memory.
        EXPECT_EQ(memcmp(start->instanceData, m->initializationStart->instanceData, sizeof(InstanceData)), 0);
        for (const void* block : {static_cast<const void*>(start), static_cast<const void*>(start->x),
                                  static_cast<const void*>(start->p), static_cast<const void*>(start->intInfo),
                                  static_cast<const void*>(start->instanceData)}) {
            EXPECT_TRUE(blocks.insert(block).second) << block;
        }
    }
    // Both states are freed through the instance, the loaded one first.
    EXPECT_EQ(fmiFreeFMUstate(m, &loaded), fmi2OK);
    EXPECT_EQ(fmiFreeFMUstate(m, &state), fmi2OK);
}

TEST(FmuStateImage, TheLastTwoIntInfoWordsAreNotInAnImage) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    // Words 0 to 10 hold values the library writes there (an image with others is refused);
    // words 11 and 12 hold values no image may bring back.
    const int32_t words[13] = {0, 0x402, 1, 1, 1, 0, 1, 0, 108, 1, 0, 111, 112};
    // Writes the 13 words into the instance's intInfo before taking the state.
    for (int k = 0; k < 13; ++k) m->intInfo[k] = words[k];
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmiGetFMUstate(m, &state), fmi2OK);
    const std::vector<fmi2Byte> image = imageOf(m, state);
    fmi2FMUstate loaded = nullptr;
    ASSERT_EQ(fmiDeSerializeFMUstate(m, image.data(), image.size(), &loaded), fmi2OK);
    auto* l = static_cast<ModelInstance*>(loaded);
    EXPECT_EQ(l->isFMUstate, 1);
    // Words 0 to 10 survive the round trip through the image unchanged.
    for (int k = 0; k < 11; ++k) EXPECT_EQ(l->intInfo[k], words[k]) << k;
    // Words 11 and 12 come back as zero, whatever the instance held.
    EXPECT_EQ(l->intInfo[11], 0);
    EXPECT_EQ(l->intInfo[12], 0);
    // A loaded state's record holds no info pointer, the same as a state taken directly.
    EXPECT_EQ(l->instanceData->realInfo, nullptr);
    // workArea values in the loaded record equal the instance's byte for byte.
    EXPECT_EQ(memcmp(&l->instanceData->workArea, &m->instanceData->workArea, sizeof(m->instanceData->workArea)), 0);
    EXPECT_EQ(fmiFreeFMUstate(m, &loaded), fmi2OK);
    EXPECT_EQ(fmiFreeFMUstate(m, &state), fmi2OK);
}

// An image whose time or status reals are not numbers would restore a run that cannot go on.
TEST(FmuStateImage, NonFiniteTimesAndStatusRealsAreRefused) {
    // A label for the failure message, and a function that spoils a state before it is serialised.
    struct Case {
        const char* what;
        void (*spoil)(ModelInstance*);
    };
    const Case cases[] = {
        {"time", [](ModelInstance* s) { s->time = NAN; }},
        {"infinite time", [](ModelInstance* s) { s->time = INFINITY; }},
        {"tolerance", [](ModelInstance* s) {
             // toleranceDefined is set alongside, so the NaN sits in a tolerance marked as
             // defined.
             s->toleranceDefined = 1;
             s->tolerance = NAN;
         }},
        {"next sample", [](ModelInstance* s) { s->nextSampleTime = NAN; }},
        {"time event", [](ModelInstance* s) { s->realInfo[2] = NAN; }},
        {"inline step", [](ModelInstance* s) { s->realInfo[0] = -INFINITY; }},
    };
    // Each case uses a fresh instance, so the spoiled state of one case cannot reach the next.
    for (const Case& c : cases) {
        UnitInstance unit;
        ModelInstance* m = unit.instance;
        fmi2FMUstate state = nullptr;
        ASSERT_EQ(fmiGetFMUstate(m, &state), fmi2OK);
        // The state itself is spoiled, and serialising it still succeeds; only deserialising
        // refuses.
        c.spoil(static_cast<ModelInstance*>(state));
        const std::vector<fmi2Byte> image = imageOf(m, state);
        // Clears the log so the single refusal message is the only line counted.
        unit.host.clear();
        // Preset to kForeign so the call is seen to reset the handle to nullptr on refusal.
        fmi2FMUstate loaded = kForeign;
        EXPECT_EQ(fmiDeSerializeFMUstate(m, image.data(), image.size(), &loaded), fmi2Error) << c.what;
        EXPECT_EQ(loaded, nullptr) << c.what;
        ASSERT_EQ(unit.host.lines().size(), 1u) << c.what;
        EXPECT_EQ(unit.host.lines()[0].message,
                  "fmi2DeSerializeFMUstate: the image is truncated or is not an FMU state of this library")
            << c.what;
        EXPECT_EQ(unit.host.lines()[0].status, fmi2Error) << c.what;
        // The spoiled state is still freed normally.
        EXPECT_EQ(fmiFreeFMUstate(m, &state), fmi2OK);
    }
}

// Also for an image of a state taken in initialisation mode, which carries how that mode began:
// a prefix as long as an image without it is refused too.
TEST(FmuStateImage, TheImageCheckReadsOnlyWhatItIsGiven) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    // Image size of a state taken outside initialisation, kept from the first pass for the second.
    size_t plainSize = 0;
    // The second pass enters initialisation mode on the same instance, so its image also carries
    // the start and is longer.
    for (bool initialising : {false, true}) {
        if (initialising) {
            ASSERT_EQ(fmiSetupExperiment(m, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
            ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
        }
        fmi2FMUstate state = nullptr;
        ASSERT_EQ(fmiGetFMUstate(m, &state), fmi2OK);
        const std::vector<fmi2Byte> image = imageOf(m, state);
        const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
        // The complete image is accepted by the check.
        EXPECT_TRUE(imageMatchesLibrary(m, bytes, image.size()));
        if (initialising) {
            ASSERT_GT(image.size(), plainSize);
        } else {
            plainSize = image.size();
        }
        // Prefix lengths are plainSize, then 0 to 199 one by one, then every 97th from 200 (200,
        // 297, 394, ...). On the first pass plainSize equals the image size and is skipped below;
        // on the second it is a proper prefix.
        std::vector<size_t> sizes = {plainSize};
        for (size_t size = 0; size < image.size(); size += (size < 200 ? 1 : 97)) sizes.push_back(size);
        // Every prefix is refused; each one is copied to a heap block of its exact size, so that a
        // read past it would be seen by the address sanitizer.
        for (size_t size : sizes) {
            // Only sizes shorter than the image are tried.
            if (size >= image.size()) continue;
            std::vector<unsigned char> prefix(bytes, bytes + size);
            EXPECT_FALSE(imageMatchesLibrary(m, prefix.data(), prefix.size())) << size;
        }
        // A null pointer is refused even with the full size.
        EXPECT_FALSE(imageMatchesLibrary(m, nullptr, image.size()));
        EXPECT_EQ(fmiFreeFMUstate(m, &state), fmi2OK);
    }
}

// ---------------------------------------------------------------- tpl running out of memory

// An allocator for tpl that fails from a chosen call on and keeps track of its blocks, so that
// what tpl leaves behind when it gives up can be returned at the end of the test.
struct FailingTplAllocator {
    // Static so that plain function pointers, which carry no object, can reach them. calls counts
    // every allocate and reallocate; failFrom is the number of the first call to fail.
    static long long calls;
    static long long failFrom;
    // Addresses tpl currently holds through this allocator, kept in a function-local static.
    static std::set<void*>& blocks() {
        static std::set<void*> live;
        return live;
    }
    static void* allocate(size_t size) {
        // With failFrom = 3, calls 1 and 2 succeed and call 3 and every later one return null;
        // failFrom = 1 fails from the first.
        if (++calls >= failFrom) return nullptr;
        void* block = malloc(size);
        if (block != nullptr) blocks().insert(block);
        return block;
    }
    static void* reallocate(void* block, size_t size) {
        // A failing reallocate returns null and leaves the old block in place and still tracked,
        // as realloc does.
        if (++calls >= failFrom) return nullptr;
        void* moved = realloc(block, size);
        if (moved != nullptr) {
            // Erased before inserting, so a block that realloc returns at the same address stays
            // tracked.
            blocks().erase(block);
            blocks().insert(moved);
        }
        return moved;
    }
    static void release(void* block) {
        // Releasing null does nothing, as with free.
        if (block == nullptr) return;
        blocks().erase(block);
        free(block);
    }
    static void releaseLeftovers() {
        // Frees every block tpl still held when it gave up.
        for (void* block : blocks()) free(block);
        blocks().clear();
    }
};
long long FailingTplAllocator::calls = 0;
long long FailingTplAllocator::failFrom = 0;

struct TplAllocatorScope {
    // Installs the failing allocator for the scope's lifetime.
    TplAllocatorScope() {
        setTplAllocator(FailingTplAllocator::allocate, FailingTplAllocator::reallocate, FailingTplAllocator::release);
    }
    ~TplAllocatorScope() {
        // Passing nulls takes the failing allocator out before the leftovers are freed. Being a
        // destructor, it also runs when an ASSERT leaves the test early, so no later test runs
        // with the failing allocator.
        setTplAllocator(nullptr, nullptr, nullptr);
        FailingTplAllocator::releaseLeftovers();
    }
};

// True only for an exact match with one of texts.
bool oneOf(const std::string& line, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        if (line == text) return true;
    return false;
}

TEST(FmuStateImage, TplRunningOutOfMemoryEndsTheCallNotTheProcess) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmiGetFMUstate(m, &state), fmi2OK);
    const std::vector<fmi2Byte> image = imageOf(m, state);
    // Bytes the host has handed out and not yet got back, counted before any failure; each failing
    // deserialisation must end at the same count.
    const long long hostBytes = RecordingHost::outstandingBytes();
    const std::vector<std::string> sizeFailures = {"createTplMap: tpl_map returned NULL",
                                                   "fmi2SerializedFMUstateSize: tpl_pack failed",
                                                   "fmi2SerializedFMUstateSize: tpl_dump failed"};
    const std::vector<std::string> loadFailures = {"createTplMap: tpl_map returned NULL",
                                                   "fmi2DeSerializeFMUstate: tpl_load failed",
                                                   "fmi2DeSerializeFMUstate: tpl_unpack failed"};
    int sizeFailuresSeen = 0;
    int loadFailuresSeen = 0;
    {
        TplAllocatorScope scope;
        // Raises failFrom by one each round until the call succeeds, so every allocation point of
        // the size query is made to fail in turn.
        for (long long failFrom = 1;; ++failFrom) {
            FailingTplAllocator::calls = 0;
            FailingTplAllocator::failFrom = failFrom;
            unit.host.clear();
            size_t size = 0;
            fmi2Status status = fmiSerializedFMUstateSize(m, state, &size);
            if (status == fmi2OK) {
                EXPECT_EQ(size, image.size());
                break;
            }
            // A failed size query reports a warning, while a failed load below reports an error.
            ASSERT_EQ(status, fmi2Warning) << failFrom;
            ASSERT_EQ(unit.host.lines().size(), 1u) << failFrom;
            EXPECT_TRUE(oneOf(unit.host.lines()[0].message, sizeFailures)) << unit.host.lines()[0].message;
            ++sizeFailuresSeen;
            // Bounds the loop in case success never comes.
            ASSERT_LT(failFrom, 1000);
        }
        for (long long failFrom = 1;; ++failFrom) {
            FailingTplAllocator::calls = 0;
            FailingTplAllocator::failFrom = failFrom;
            unit.host.clear();
            int sentinel = 0;
            // Preset to a local address so the call is seen to set the handle to nullptr.
            fmi2FMUstate loaded = &sentinel;
            fmi2Status status = fmiDeSerializeFMUstate(m, image.data(), image.size(), &loaded);
            if (status == fmi2OK) {
                EXPECT_EQ(fmiFreeFMUstate(m, &loaded), fmi2OK);
                break;
            }
            ASSERT_EQ(status, fmi2Error) << failFrom;
            EXPECT_EQ(loaded, nullptr);
            ASSERT_EQ(unit.host.lines().size(), 1u) << failFrom;
            EXPECT_TRUE(oneOf(unit.host.lines()[0].message, loadFailures)) << unit.host.lines()[0].message;
            EXPECT_EQ(unit.host.lines()[0].status, fmi2Error) << failFrom;
            // Nothing the host allocated for a partly built state is left behind.
            EXPECT_EQ(RecordingHost::outstandingBytes(), hostBytes) << failFrom;
            ++loadFailuresSeen;
            ASSERT_LT(failFrom, 1000);
        }
    }
    EXPECT_GT(sizeFailuresSeen, 0);
    EXPECT_GT(loadFailuresSeen, 0);
    // With memory again, everything works as before.
    EXPECT_EQ(imageOf(m, state), image);
    EXPECT_EQ(fmiFreeFMUstate(m, &state), fmi2OK);
}
}  // namespace
