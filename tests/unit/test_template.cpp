// The model-interface template: resources folder, string slots, record reset, dimensions.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "array_record.h"
#include "host_logging.h"
#include "runtime_status.h"
#include "template.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
// Each case stores the given text with one '/' appended, unless it already ends in '/' or '\\',
// and an empty text stays empty. A 1500-character text is cut so that the separator still fits:
// 1022 characters plus '/' gives length 1023. A null text clears the folder.
TEST(ResourcesFolder, SetOnARecordAddsOneTrailingSeparator) {
    InstanceData* record = new InstanceData{};
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {{"C:\\data", "C:\\data/"}, {"C:/data/", "C:/data/"}, {"/srv/r\\", "/srv/r\\"}, {"", ""}};
    for (const auto& c : cases) {
        setResourcesDirectory(record, c.given);
        EXPECT_STREQ(record->resourcesFolder, c.stored) << c.given;
    }
    setResourcesDirectory(record, std::string(1500, 'r').c_str());
    EXPECT_EQ(strlen(record->resourcesFolder), 1023u);
    EXPECT_EQ(record->resourcesFolder[1022], '/');
    setResourcesDirectory(record, nullptr);
    EXPECT_STREQ(record->resourcesFolder, "");
    delete record;
}

// The folder is found three levels above the library file, which drops the file name, the platform
// directory and "binaries", and then "resources/" is added. For example,
// "/x/binaries/linux64/lib.so" gives "/x/" + "resources/". A path too shallow for that, or an
// empty one, falls back to the relative "resources/".
TEST(ResourcesFolder, DerivedFromTheLibraryPath) {
    const struct {
        const char* library;
        const char* folder;
    } cases[] = {
        {"/x/binaries/linux64/lib.so", "/x/resources/"},
        {"/opt/models/m/binaries/linux32/m.so", "/opt/models/m/resources/"},
        {"/a/lib.so", "resources/"},
        {"", "resources/"},
    };
    for (const auto& c : cases) {
        char folder[1000];
        ASSERT_TRUE(resourcesFolderFromLibraryPath(c.library, folder, sizeof(folder)));
        EXPECT_STREQ(folder, c.folder) << c.library;
    }
    // "/x/resources/" needs 14 bytes with its terminator, so an 8-byte buffer makes the call
    // report failure.
    char tiny[8];
    EXPECT_FALSE(resourcesFolderFromLibraryPath("/x/binaries/linux64/lib.so", tiny, sizeof(tiny)));
}

// Without its own folder, a record gets the folder derived from the library, which ends in the 10
// characters "resources/". A folder set on the record takes precedence. A null record still gets
// the derived folder.
TEST(ResourcesFolder, RecordFolderWinsOverTheDerivedOne) {
    InstanceData* record = new InstanceData{};
    const std::string derived = resourcesDirectory(record);
    EXPECT_NE(derived, "TrovaneResources/");
    EXPECT_EQ(derived.substr(derived.size() - 10), "resources/");
    setResourcesDirectory(record, "/own");
    EXPECT_STREQ(resourcesDirectory(record), "/own/");
    EXPECT_EQ(resourcesDirectory(nullptr), derived);
    delete record;
}

// Only file URIs with an empty or "localhost" authority are accepted, and "file:/path" counts as
// well. Percent escapes are decoded, so "%41%62" gives "Ab", and a trailing '/' is added. Another
// host, another scheme, a bare path, a bad escape, an escaped NUL or a null location leave the
// folder empty.
TEST(ResourcesFolder, InstantiationTakesLocalFileUrisOnly) {
    const struct {
        const char* location;
        const char* folder;
    } cases[] = {
        {"file:///tmp/model/resources", "/tmp/model/resources/"},
        {"file:///C:/model/resources", "/C:/model/resources/"},
        {"file:/tmp/r", "/tmp/r/"},
        {"file://localhost/tmp/with%20space/", "/tmp/with space/"},
        {"file:///tmp/%41%62", "/tmp/Ab/"},
        {"file://otherhost/tmp/r", ""},
        {"http://example.org/r", ""},
        {"/tmp/plain/path", ""},
        {"file:///tmp/bad%zz", ""},
        {"file:///tmp/nul%00cut", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        // The instance is still created when the location is refused; only its folder stays empty.
        UnitInstance unit("unit", 1, c.location);
        ASSERT_NE(unit.instance, nullptr);
        EXPECT_STREQ(unit.instance->instanceData->resourcesFolder, c.folder) << (c.location ? c.location : "NULL");
    }
}

// A slot holds at most 499 characters. 499 'e's are stored silently. A 500-character text keeps
// its first 499 and logs two lines: a heading and the kept text.
TEST(StringSlots, TextsAreCutAt499CharactersWithATwoLineReport) {
    UnitInstance unit;
    InstanceData* record = unit.instance->instanceData;
    setEvaluatingInstance(unit.instance);
    const std::string exact(499, 'e');
    setStringVariable(record, exact.c_str(), 0);
    EXPECT_EQ(getStringVariable(record, 0), exact);
    EXPECT_TRUE(unit.host.lines().empty());

    const std::string longer = std::string(499, 'l') + "X";
    setStringVariable(record, longer.c_str(), 0);
    EXPECT_EQ(getStringVariable(record, 0), longer.substr(0, 499));
    EXPECT_EQ(unit.host.messages(), (std::vector<std::string>{"Truncated string variable to", longer.substr(0, 499)}));

    // Slot indices 1 and -1 each log an internal error and leave slot 0 as it was. Reading index 5
    // yields an empty string.
    unit.host.clear();
    setStringVariable(record, "ignored", 1);
    setStringVariable(record, "ignored", -1);
    EXPECT_EQ(unit.host.messages(), (std::vector<std::string>{"Internal error in String handling.",
                                                               "Internal error in String handling."}));
    EXPECT_EQ(getStringVariable(record, 0), longer.substr(0, 499));
    EXPECT_STREQ(getStringVariable(record, 5), "");
    setEvaluatingInstance(nullptr);
}

// The array must have exactly as many elements as there are string slots (one here). Two elements
// are refused with a report; after dims[0] becomes 1, the first element lands in slot 0.
TEST(StringSlots, ArraysMustFitTheSlots) {
    UnitInstance unit;
    InstanceData* record = unit.instance->instanceData;
    setEvaluatingInstance(unit.instance);
    int32_t dims[1] = {2};
    char first[] = "one";
    char second[] = "two";
    char* data[2] = {first, second};
    StringArray two{1, dims, data};
    setStringArray(record, &two, 0);
    EXPECT_EQ(unit.host.messages(), std::vector<std::string>{"Internal error in String array handling."});
    dims[0] = 1;
    setStringArray(record, &two, 0);
    EXPECT_STREQ(getStringVariable(record, 0), "one");
    setEvaluatingInstance(nullptr);
}

// The destructor callback appends the int behind each destroyed object, so the test sees both how
// often and in what order destruction happened.
int destroyedOrder[4];
int destroyedCount = 0;
void recordDestruction(void* object, InstanceData*) { destroyedOrder[destroyedCount++] = *static_cast<int*>(object); }

// A reset calls each external object's destructor and clears its pointer. It also zeroes the work
// area, the relation state and the stored-valid flag, and sets every time stamp to -1e33.
TEST(InstanceRecord, ResetDestroysExternalObjectsAndRestoresTimeStamps) {
    InstanceData* record = new InstanceData{};
    int marker = 7;
    record->externalObjects[0] = {&marker, recordDestruction};
    record->workArea[0] = 3.0;
    record->relationState[0] = 3;
    record->storedValid = 1;
    destroyedCount = 0;
    resetInstance(record);
    EXPECT_EQ(destroyedCount, 1);
    EXPECT_EQ(destroyedOrder[0], 7);
    EXPECT_EQ(record->externalObjects[0].object, nullptr);
    EXPECT_EQ(record->workArea[0], 0.0);
    EXPECT_EQ(record->relationState[0], 0);
    EXPECT_EQ(record->storedValid, 0);
    for (double stamp : record->timeStamps) EXPECT_EQ(stamp, -1e33);

    // An entry without a destructor is cleared with no call, so the count stays at 1.
    record->externalObjects[0] = {&marker, nullptr};
    resetInstance(record);
    EXPECT_EQ(destroyedCount, 1);
    EXPECT_EQ(record->externalObjects[0].object, nullptr);
    delete record;
}

// A fresh instance carries the default homotopy values, and its record points at the instance's
// own info arrays.
TEST(InstanceRecord, InstancesStartAsCopiesOfTheDefaultRecord) {
    UnitInstance unit;
    InstanceData* record = unit.instance->instanceData;
    EXPECT_EQ(record->homotopyLambda, 1.0);
    EXPECT_EQ(record->homotopyStep, 0.1);
    EXPECT_EQ(record->realInfo, unit.instance->realInfo);
    EXPECT_EQ(record->intInfo, unit.instance->intInfo);
    EXPECT_EQ(instanceSize(), sizeof(InstanceData));
}

// The full query returns thirteen values and the driver query eleven. They agree except at index
// 6, which is 1 in the full query and 0 in the driver query.
TEST(ModelDimensions, QueriesAgreeWithTheModelConstants) {
    int v[13];
    modelDimensionsFull(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12]);
    const int expected[13] = {2, 0, 1, 1, 3, 6, 1, 1, 1, 0, 0, 0, 0};
    for (int k = 0; k < 13; ++k) EXPECT_EQ(v[k], expected[k]) << k;
    int d[11];
    modelDimensionsDriver(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &d[10]);
    const int expectedDriver[11] = {2, 0, 1, 1, 3, 6, 0, 1, 1, 0, 0};
    for (int k = 0; k < 11; ++k) EXPECT_EQ(d[k], expectedDriver[k]) << k;
}

// With nx = 2, nominals has nx + 1 = 3 entries, all 1.0. The strings table has nstr + 1 entries,
// the last one null. The first string has room up to index 500, which holds the terminator.
TEST(InstanceLayout, ArraysHaveOneElementMoreThanTheirCounts) {
    UnitInstance unit;
    ModelInstance* m = unit.instance;
    EXPECT_EQ(m->nx, 2u);
    EXPECT_EQ(m->ni, 2u);
    EXPECT_EQ(m->nstr, 1u);
    EXPECT_EQ(m->x[0], 1.0);
    EXPECT_EQ(m->p[2], 0.5);
    EXPECT_EQ(m->u[0], 0.5);
    for (size_t k = 0; k <= m->nx; ++k) EXPECT_EQ(m->nominals[k], 1.0);
    EXPECT_STREQ(m->strings[0], "start text");
    EXPECT_EQ(m->strings[0][500], '\0');
    EXPECT_EQ(m->strings[1], nullptr);
    EXPECT_EQ(m->nextSampleTime, 1e100);
    EXPECT_EQ(m->instanceState, kStateInstantiated);
}
}  // namespace
