// FMU states through the fmi2 API: taking and restoring them, their byte images, images a host
// got wrong or made up, co-simulation continued from a restored state, and memory over many
// cycles.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
// Value references of model A. kTime reads the instance time, as expectSavedPoint finds it equal
// to the time passed to setTime.
constexpr fmi2ValueReference kParameter1 = 0x01000001;
constexpr fmi2ValueReference kState0 = 0x02000000;
constexpr fmi2ValueReference kState1 = 0x02000001;
constexpr fmi2ValueReference kDerivative0 = 0x23000000;
constexpr fmi2ValueReference kInput0 = 0x05000000;
constexpr fmi2ValueReference kString0 = 0x08000000;
constexpr fmi2ValueReference kTime = 0xFFFFFFFF;

// Expected map text of model A's images, compared together with its terminating zero at offset 8.
// Its size also fixes where LayoutA's offsets begin.
constexpr char kMap[] = "ifif#f#f#f#f#f#f#f#f#f#s#fiiiiiiiiiiiUfiS(fffff)S(iiiiiiiiiii)B";
// Every malformed image is refused with this one message, so the cases below differ only in their
// input.
constexpr char kImageRefused[] =
    "fmi2DeSerializeFMUstate: the image is truncated or is not an FMU state of this library";

using Image = std::vector<fmi2Byte>;

// Copies four bytes at any offset through memcpy, so unaligned offsets work. The word is in host
// byte order, which is how the tests read and write every image word.
uint32_t readWord(const Image& image, size_t at) {
    uint32_t value = 0;
    memcpy(&value, image.data() + at, 4);
    return value;
}

void writeWord(Image& image, size_t at, uint32_t value) { memcpy(image.data() + at, &value, 4); }

// An unreadable path yields an empty image, which the refusal loop stops at with its non-empty
// assertion.
[[maybe_unused]] Image readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Image(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the parts of an image of test model A lie (nx 2, np 6, nu 1, ny 1, nw 3, ni 2, nA 0,
// nB 0, one string).
struct LayoutA {
    // Twenty-nine reals of eight bytes each lie between x0 and the first string.
    static constexpr size_t kReals = 3 + 3 + 7 + 2 + 2 + 4 + 3 + 3 + 1 + 1;
    // The eight header bytes checked below (the text tpl, a flag byte and the total-length word)
    // come first, followed by the map text with its zero.
    size_t fixedLengths = 8 + sizeof(kMap);
    // x0 comes after eleven 4-byte words and sixteen more bytes past the map.
    size_t x0 = fixedLengths + 11 * 4 + 16;
    size_t string0 = x0 + kReals * 8;
    size_t time = 0;
    size_t instanceState = 0;
    size_t recordSize = 0;
    size_t record = 0;

    // The strings have variable length, so later offsets depend on the image. Each of the two
    // strings is a 4-byte length that counts one byte more than is stored, with zero meaning none.
    // For example, saved text has length 11 and takes 4 + 10 = 14 bytes.
    explicit LayoutA(const Image& image) {
        size_t at = string0;
        for (int k = 0; k < 2; ++k) {
            uint32_t length = readWord(image, at);
            at += 4 + (length > 0 ? length - 1 : 0);
        }
        time = at;
        // instanceState lies past an 8-byte double and a 4-byte word after time. recordSize lies
        // at time + 156 (8 + 44 + 8 + 8 + 4 + 40 + 44), and the record's bytes begin after that
        // size word.
        instanceState = time + 8 + 4;
        recordSize = time + 8 + 11 * 4 + 8 + 8 + 4 + 5 * 8 + 11 * 4;
        record = recordSize + 4;
    }
};

class FmuState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu.load(TEST_MODEL_A_PATH)) << fmu.error;
        bytesBefore = RecordingHost::outstandingBytes();
        // The FMU state tests use model A in model-exchange mode; the co-simulation fixture below
        // uses model B.
        c = fmu.instantiate("a", fmi2ModelExchange, TEST_MODEL_A_GUID, nullptr, host.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override {
        fmu.freeInstance(c);
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << "host memory not returned";
        EXPECT_EQ(RecordingHost::foreignFrees(), 0);
    }

    // Setup, entering and leaving initialisation, one newDiscreteStates and then continuous-time
    // mode, in this order, bring the instance into continuous-time mode. From there moveAway may
    // enter event mode.
    void toContinuousTimeMode() {
        ASSERT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
        fmi2EventInfo info{};
        ASSERT_EQ(fmu.newDiscreteStates(c, &info), fmi2OK);
        ASSERT_EQ(fmu.enterContinuousTimeMode(c), fmi2OK);
    }
    double real(fmi2ValueReference vr) {
        double value = NAN;
        EXPECT_EQ(fmu.getReal(c, &vr, 1, &value), fmi2OK) << std::hex << vr;
        return value;
    }
    void setReal(fmi2ValueReference vr, double value) { ASSERT_EQ(fmu.setReal(c, &vr, 1, &value), fmi2OK); }
    std::string text() {
        fmi2String value = nullptr;
        EXPECT_EQ(fmu.getString(c, &kString0, 1, &value), fmi2OK);
        // A null result becomes the text (null), since building a std::string from a null pointer
        // is undefined.
        return value != nullptr ? value : "(null)";
    }
    void setText(const char* value) { ASSERT_EQ(fmu.setString(c, &kString0, 1, &value), fmi2OK); }

    // A running instance at t = 0.5 with chosen values, and a state of it.
    fmi2FMUstate savedPoint() {
        toContinuousTimeMode();
        // Each value differs from what moveAway sets, so every field shows whether it came back.
        // The state is taken at t = 0.5.
        setReal(kState0, 1.25);
        setReal(kParameter1, 7.5);
        setReal(kInput0, -0.75);
        setText("saved text");
        EXPECT_EQ(fmu.setTime(c, 0.5), fmi2OK);
        fmi2FMUstate state = nullptr;
        EXPECT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
        EXPECT_NE(state, nullptr);
        return state;
    }
    void moveAway() {
        // Changes every field the saved point fixed, moves time to 2.0 and enters event mode, so a
        // restore must also bring back the mode.
        setReal(kState0, -3.0);
        setReal(kParameter1, 0.0);
        setReal(kInput0, 9.0);
        setText("changed");
        ASSERT_EQ(fmu.setTime(c, 2.0), fmi2OK);
        ASSERT_EQ(fmu.enterEventMode(c), fmi2OK);
    }
    // Besides each saved field, checks one derived value. The derivative -1.0 * 1.25 - 0.75 = -2.0
    // is computed from the restored state and input, and is exactly representable, so it is
    // compared with EXPECT_EQ.
    void expectSavedPoint() {
        EXPECT_EQ(real(kState0), 1.25);
        EXPECT_EQ(real(kParameter1), 7.5);
        EXPECT_EQ(real(kInput0), -0.75);
        EXPECT_EQ(real(kTime), 0.5);
        EXPECT_EQ(text(), "saved text");
        // x0' = -p0 x0 + u0 at the saved point.
        EXPECT_EQ(real(kDerivative0), -1.0 * 1.25 - 0.75);
    }
    // Queries the size first, then serializes into a buffer of exactly that size. A buffer one
    // byte shorter is expected to fail.
    Image serialize(fmi2FMUstate state) {
        size_t size = 0;
        EXPECT_EQ(fmu.serializedFMUstateSize(c, state, &size), fmi2OK);
        Image image(size);
        EXPECT_EQ(fmu.serializeFMUstate(c, state, image.data(), image.size()), fmi2OK);
        return image;
    }
    // Passes the handle by reference so that freeFMUstate's nulling reaches the caller's variable.
    void freeState(fmi2FMUstate& state) { EXPECT_EQ(fmu.freeFMUstate(c, &state), fmi2OK); }

    FmuLibrary fmu;
    RecordingHost host;
    fmi2Component c = nullptr;
    long long bytesBefore = 0;
};

// ---------------------------------------------------------------- get, set, free

TEST_F(FmuState, SetBringsBackValuesTimeStringAndMode) {
    fmi2FMUstate state = savedPoint();
    moveAway();
    ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
    expectSavedPoint();
    // Back in continuous-time mode: event mode may be entered again.
    EXPECT_EQ(fmu.enterEventMode(c), fmi2OK);
    freeState(state);
    // freeFMUstate leaves the caller's handle null.
    EXPECT_EQ(state, nullptr);
}

TEST_F(FmuState, GetWithAStateOverwritesItInPlace) {
    fmi2FMUstate state = savedPoint();
    // getFMUstate on a non-null handle reuses it. The same pointer comes back, holding the newer
    // value x0 = 4.5.
    const fmi2FMUstate first = state;
    setReal(kState0, 4.5);
    ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
    EXPECT_EQ(state, first);
    setReal(kState0, -1.0);
    ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
    EXPECT_EQ(real(kState0), 4.5);
    freeState(state);
}

TEST_F(FmuState, AStateCanBeRestoredAgainAndOutlivesLaterChanges) {
    fmi2FMUstate state = savedPoint();
    // Restoring does not consume the state: three rounds of moving away and restoring all land on
    // the same point.
    for (int round = 0; round < 3; ++round) {
        moveAway();
        ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
        expectSavedPoint();
    }
    freeState(state);
}

// A call that would leave the host without the state it asked for (a restore from nothing, an
// image never read) is an error; the others are warnings. Either way the logged status is the
// returned one and the instance goes on as before.
TEST_F(FmuState, MissingArgumentsAreRefusedWithTheirMessages) {
    fmi2FMUstate state = savedPoint();
    Image image = serialize(state);
    // The derivative before the refusals; each case must leave it unchanged, so no refusal touched
    // the instance.
    const double derivative = real(kDerivative0);
    size_t size = 0;
    fmi2FMUstate out = nullptr;
    struct Case {
        const char* message;
        fmi2Status status;
        std::function<fmi2Status()> call;
    };
    // Serializing into a buffer one byte short of the queried size is refused as a failed tpl_dump
    // with a warning. A restore from null and deserialisation without a source or a target are
    // errors.
    const std::vector<Case> cases = {
        {"fmi2SetFMUstate: FMUstate == NULL", fmi2Error, [&] { return fmu.setFMUstate(c, nullptr); }},
        {"fmi2GetFMUstate: FMUstate == NULL", fmi2Warning, [&] { return fmu.getFMUstate(c, nullptr); }},
        {"fmi2SerializedFMUstateSize: FMUstate == NULL", fmi2Warning,
         [&] { return fmu.serializedFMUstateSize(c, nullptr, &size); }},
        {"fmi2SerializedFMUstateSize: size == NULL", fmi2Warning,
         [&] { return fmu.serializedFMUstateSize(c, state, nullptr); }},
        {"fmi2SerializeFMUstate: FMUstate == NULL", fmi2Warning,
         [&] { return fmu.serializeFMUstate(c, nullptr, image.data(), image.size()); }},
        {"fmi2SerializeFMUstate: serializedState == NULL", fmi2Warning,
         [&] { return fmu.serializeFMUstate(c, state, nullptr, image.size()); }},
        {"fmi2DeSerializeFMUstate: serializedState == NULL", fmi2Error,
         [&] { return fmu.deSerializeFMUstate(c, nullptr, image.size(), &out); }},
        {"fmi2DeSerializeFMUstate: FMUstate == NULL", fmi2Error,
         [&] { return fmu.deSerializeFMUstate(c, image.data(), image.size(), nullptr); }},
        {"fmi2SerializeFMUstate: tpl_dump failed", fmi2Warning,
         [&] { return fmu.serializeFMUstate(c, state, image.data(), image.size() - 1); }},
    };
    for (const Case& test : cases) {
        host.clear();
        EXPECT_EQ(test.call(), test.status) << test.message;
        // Exactly one log line per refusal, carrying the status that was returned.
        ASSERT_EQ(host.lines().size(), 1u) << test.message;
        EXPECT_EQ(host.lines()[0].message, test.message);
        EXPECT_EQ(host.lines()[0].status, test.status) << test.message;
        EXPECT_EQ(real(kDerivative0), derivative) << "after " << test.message;
    }
    // None of the refused deserialisations wrote to out.
    EXPECT_EQ(out, nullptr);
    // Freeing through a null pointer, or through a pointer to null, returns fmi2OK.
    EXPECT_EQ(fmu.freeFMUstate(c, nullptr), fmi2OK);
    fmi2FMUstate none = nullptr;
    EXPECT_EQ(fmu.freeFMUstate(c, &none), fmi2OK);
    // Nothing was changed by the refusals.
    moveAway();
    ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
    expectSavedPoint();
    freeState(state);
}

TEST_F(FmuState, TraceLinesWithLoggingOn) {
    fmi2FMUstate state = savedPoint();
    // Logging is turned on after the state is taken, so only the three calls below are traced,
    // each as its bare function name.
    ASSERT_EQ(fmu.setDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
    host.clear();
    ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
    ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
    ASSERT_EQ(fmu.freeFMUstate(c, &state), fmi2OK);
    const std::vector<std::string> expected = {"fmi2GetFMUstate", "fmi2SetFMUstate", "fmi2FreeFMUstate"};
    EXPECT_EQ(host.messages(), expected);
}

// ---------------------------------------------------------------- images

TEST_F(FmuState, ImageRoundTripRestoresTheSavedPoint) {
    fmi2FMUstate state = savedPoint();
    Image image = serialize(state);
    ASSERT_GT(image.size(), 8u);
    // The header holds the text tpl at offset 0, the whole image length as a word at offset 4, and
    // the map text at offset 8.
    EXPECT_EQ(memcmp(image.data(), "tpl", 3), 0);
    EXPECT_EQ(readWord(image, 4), image.size());
    EXPECT_EQ(memcmp(image.data() + 8, kMap, sizeof(kMap)), 0);

    moveAway();
    fmi2FMUstate restored = nullptr;
    ASSERT_EQ(fmu.deSerializeFMUstate(c, image.data(), image.size(), &restored), fmi2OK);
    ASSERT_NE(restored, nullptr);
    // Deserialising creates a new state, distinct from the one the image came from, whose own
    // image is byte for byte the same.
    EXPECT_NE(restored, state);
    // The image of the restored state is the same image.
    EXPECT_EQ(serialize(restored), image);
    ASSERT_EQ(fmu.setFMUstate(c, restored), fmi2OK);
    expectSavedPoint();
    freeState(restored);
    freeState(state);
}

TEST_F(FmuState, ImageSizeFollowsTheStringTexts) {
    fmi2FMUstate state = savedPoint();
    size_t before = 0;
    ASSERT_EQ(fmu.serializedFMUstateSize(c, state, &before), fmi2OK);
    // getFMUstate on the existing handle refreshes it with a text five characters longer.
    setText("saved text plus");
    ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
    size_t after = 0;
    ASSERT_EQ(fmu.serializedFMUstateSize(c, state, &after), fmi2OK);
    // The image grows by exactly the five added characters, so a string is stored at its own
    // length.
    EXPECT_EQ(after, before + 5);
    EXPECT_EQ(serialize(state).size(), after);
    freeState(state);
}

TEST_F(FmuState, ALongStringInAnImageIsCutAtFiveHundredCharacters) {
    fmi2FMUstate state = savedPoint();
    Image image = serialize(state);
    LayoutA layout(image);
    const uint32_t oldLength = readWord(image, layout.string0);
    const std::string longText(700, 'q');
    // Builds a copy with the first string replaced. It takes the bytes before the string, a length
    // word of 701, 700 q's with no terminator, and then everything after the old string, skipping
    // 4 + oldLength - 1 bytes (14 for saved text). Finally the total length at offset 4 is
    // rewritten to match.
    Image crafted(image.begin(), image.begin() + static_cast<long>(layout.string0));
    crafted.resize(crafted.size() + 4);
    writeWord(crafted, layout.string0, static_cast<uint32_t>(longText.size() + 1));
    crafted.insert(crafted.end(), longText.begin(), longText.end());
    crafted.insert(crafted.end(), image.begin() + static_cast<long>(layout.string0 + 4 + oldLength - 1), image.end());
    writeWord(crafted, 4, static_cast<uint32_t>(crafted.size()));

    fmi2FMUstate restored = nullptr;
    ASSERT_EQ(fmu.deSerializeFMUstate(c, crafted.data(), crafted.size(), &restored), fmi2OK);
    ASSERT_EQ(fmu.setFMUstate(c, restored), fmi2OK);
    // The longer string is accepted, but only its first 500 characters are kept.
    EXPECT_EQ(text(), std::string(500, 'q'));
    EXPECT_EQ(real(kState0), 1.25);
    freeState(restored);
    freeState(state);
}

TEST_F(FmuState, PointersInAnImageAreNeverTaken) {
    fmi2FMUstate state = savedPoint();
    Image image = serialize(state);
    LayoutA layout(image);
    // The record starts with the status-array pointers; an image is free to carry any bytes there.
    memset(image.data() + layout.record, 0x41, 16);
    fmi2FMUstate restored = nullptr;
    // The overwritten bytes are not checked on load; the restored state must come with pointers of
    // its own.
    ASSERT_EQ(fmu.deSerializeFMUstate(c, image.data(), image.size(), &restored), fmi2OK);
    moveAway();
    ASSERT_EQ(fmu.setFMUstate(c, restored), fmi2OK);
    // A changed state forces an evaluation, which reaches the status arrays through the record.
    setReal(kState1, 0.25);
    // The derivative -2.0 and the output at 0x14000000 equal to x0 + x1 = 1.5 show that the
    // evaluation ran on the restored values.
    EXPECT_EQ(real(kDerivative0), -1.0 * 1.25 - 0.75);
    EXPECT_EQ(real(0x14000000), 1.25 + 0.25);
    freeState(restored);
    freeState(state);
}

TEST_F(FmuState, BrokenAndForeignImagesAreRefused) {
    fmi2FMUstate state = savedPoint();
    const Image good = serialize(state);
    const LayoutA layout(good);

    // An image of model B, made in its own scope so its library and instance are gone before the
    // cases run. It shares the host callbacks, so its allocations fall under the same counters.
    Image foreign;
    {
        FmuLibrary b;
        ASSERT_TRUE(b.load(TEST_MODEL_B_PATH)) << b.error;
        fmi2Component cb =
            b.instantiate("b", fmi2ModelExchange, TEST_MODEL_B_GUID, nullptr, host.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(cb, nullptr);
        fmi2FMUstate sb = nullptr;
        ASSERT_EQ(b.getFMUstate(cb, &sb), fmi2OK);
        size_t size = 0;
        ASSERT_EQ(b.serializedFMUstateSize(cb, sb, &size), fmi2OK);
        foreign.resize(size);
        ASSERT_EQ(b.serializeFMUstate(cb, sb, foreign.data(), foreign.size()), fmi2OK);
        b.freeFMUstate(cb, &sb);
        b.freeInstance(cb);
    }

    struct Case {
        const char* name;
        std::function<Image()> make;
        const char* message;
    };
    // Returns a maker that copies the good image and applies one edit. The edit is captured by
    // value and good by reference; good outlives every maker.
    auto edited = [&](std::function<void(Image&)> edit) {
        return [&good, edit] {
            Image image = good;
            edit(image);
            return image;
        };
    };
    // Truncations, extensions, header edits, field edits placed through LayoutA, and images from
    // elsewhere. Each must be refused with the same single message.
    const std::vector<Case> cases = {
        {"single byte", [] { return Image(1); }, kImageRefused},
        {"header only", [&] { return Image(good.begin(), good.begin() + 8); }, kImageRefused},
        {"one byte short", [&] { return Image(good.begin(), good.end() - 1); }, kImageRefused},
        {"half", [&] { return Image(good.begin(), good.begin() + static_cast<long>(good.size() / 2)); }, kImageRefused},
        {"one byte long", edited([](Image& i) { i.push_back(0); }), kImageRefused},
        {"magic", edited([](Image& i) { i[0] ^= 0x20; }), kImageRefused},
        {"byte order flag", edited([](Image& i) { i[3] = 0x03; }), kImageRefused},
        {"length field", edited([](Image& i) { writeWord(i, 4, readWord(i, 4) + 1); }), kImageRefused},
        {"map text", edited([](Image& i) { i[9] = 'd'; }), kImageRefused},
        {"fixed length", edited([&](Image& i) { writeWord(i, layout.fixedLengths, 4); }), kImageRefused},
        {"string length beyond the end", edited([&](Image& i) { writeWord(i, layout.string0, 0xFFFFFFF0u); }),
         kImageRefused},
        {"string length one too long",
         edited([&](Image& i) { writeWord(i, layout.string0, readWord(i, layout.string0) + 1); }), kImageRefused},
        {"record size", edited([&](Image& i) { writeWord(i, layout.recordSize, readWord(i, layout.recordSize) - 8); }),
         kImageRefused},
        {"record size huge", edited([&](Image& i) { writeWord(i, layout.recordSize, 0xFFFFFFFFu); }), kImageRefused},
        {"image of another library", [&] { return foreign; }, kImageRefused},
#ifdef TEST_MODEL_A32_IMAGE
        {"image of the 32-bit library", [] { return readFile(TEST_MODEL_A32_IMAGE); }, kImageRefused},
        {"image of the 32-bit library, one byte short",
         [] {
             // The same 32-bit image with its last byte dropped.
             Image image = readFile(TEST_MODEL_A32_IMAGE);
             image.pop_back();
             return image;
         },
         kImageRefused},
#endif
        {"noise", [&] {
             Image image(good.size());
             // A deterministic byte pattern of the good image's length, unrelated to any field of
             // the format.
             for (size_t k = 0; k < image.size(); ++k) image[k] = static_cast<fmi2Byte>((k * 7919u) >> 3);
             return image;
         },
         kImageRefused},
        {"unknown instance state", edited([&](Image& i) { writeWord(i, layout.instanceState, 42); }), kImageRefused},
    };
    // Baseline for checking that no refusal changes the instance.
    const double derivative = real(kDerivative0);
    for (const Case& test : cases) {
        const Image image = test.make();
        ASSERT_FALSE(image.empty()) << test.name;
        const long long bytes = RecordingHost::outstandingBytes();
        host.clear();
        int sentinel = 0;
        // out starts out pointing at a local sentinel, so the check below shows that a refusal
        // writes null rather than leaving the old value.
        fmi2FMUstate out = &sentinel;
        EXPECT_EQ(fmu.deSerializeFMUstate(c, image.data(), image.size(), &out), fmi2Error) << test.name;
        EXPECT_EQ(out, nullptr) << test.name;
        ASSERT_EQ(host.lines().size(), 1u) << test.name;
        EXPECT_EQ(host.lines()[0].message, test.message) << test.name;
        EXPECT_EQ(host.lines()[0].status, fmi2Error) << test.name;
        // A refusal keeps no memory: outstanding bytes equal the count taken just before the call.
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytes) << test.name;
        // The instance goes on as before the refusal.
        EXPECT_EQ(real(kDerivative0), derivative) << test.name;
        // The instance still accepts setTime after every refusal.
        EXPECT_EQ(fmu.setTime(c, 0.5), fmi2OK) << test.name;
    }
    // The instance is untouched and the good image still loads.
    fmi2FMUstate restored = nullptr;
    ASSERT_EQ(fmu.deSerializeFMUstate(c, good.data(), good.size(), &restored), fmi2OK);
    moveAway();
    ASSERT_EQ(fmu.setFMUstate(c, restored), fmi2OK);
    expectSavedPoint();
    freeState(restored);
    freeState(state);
}

TEST_F(FmuState, AFlippedDataByteLoadsAsThatValue) {
    fmi2FMUstate state = savedPoint();
    Image image = serialize(state);
    LayoutA layout(image);
    const double changed = 6.5;
    // Overwrites x0 with 6.5. The image is accepted and the new value loads, so data bytes are
    // taken as they are and layout.x0 is confirmed as x0's offset.
    memcpy(image.data() + layout.x0, &changed, sizeof(changed));
    fmi2FMUstate restored = nullptr;
    ASSERT_EQ(fmu.deSerializeFMUstate(c, image.data(), image.size(), &restored), fmi2OK);
    ASSERT_EQ(fmu.setFMUstate(c, restored), fmi2OK);
    EXPECT_EQ(real(kState0), 6.5);
    freeState(restored);
    freeState(state);
}

TEST_F(FmuState, ThousandCyclesReturnEveryByte) {
    fmi2FMUstate state = savedPoint();
    // The image is made once and the state freed before the baseline, so the baseline holds no
    // state.
    const Image image = serialize(state);
    freeState(state);
    const long long bytes = RecordingHost::outstandingBytes();
    // Each round takes, restores and frees a state, then deserialises the image, queries its size
    // and frees it. Losing even one byte per round would leave at least 1000 bytes outstanding.
    for (int k = 0; k < 1000; ++k) {
        fmi2FMUstate taken = nullptr;
        ASSERT_EQ(fmu.getFMUstate(c, &taken), fmi2OK);
        ASSERT_EQ(fmu.setFMUstate(c, taken), fmi2OK);
        ASSERT_EQ(fmu.freeFMUstate(c, &taken), fmi2OK);
        fmi2FMUstate loaded = nullptr;
        ASSERT_EQ(fmu.deSerializeFMUstate(c, image.data(), image.size(), &loaded), fmi2OK);
        size_t size = 0;
        ASSERT_EQ(fmu.serializedFMUstateSize(c, loaded, &size), fmi2OK);
        ASSERT_EQ(fmu.freeFMUstate(c, &loaded), fmi2OK);
    }
    EXPECT_EQ(RecordingHost::outstandingBytes(), bytes);
}

// ---------------------------------------------------------------- co-simulation

constexpr fmi2ValueReference kStateB[3] = {0x02000000, 0x02000001, 0x02000002};

class FmuStateCoSimulation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu.load(TEST_MODEL_B_PATH)) << fmu.error;
        bytesBefore = RecordingHost::outstandingBytes();
        c = fmu.instantiate("cs", fmi2CoSimulation, TEST_MODEL_B_GUID, nullptr, host.callbacks(), fmi2False, fmi2False);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override {
        fmu.freeInstance(c);
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << "host memory not returned";
        EXPECT_EQ(RecordingHost::foreignFrees(), 0);
    }
    // No stop time is defined, so runs of any length are accepted.
    void initialize() {
        ASSERT_EQ(fmu.setupExperiment(c, fmi2True, 1e-8, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    }
    double now() {
        double time = NAN;
        EXPECT_EQ(fmu.getRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
        return time;
    }
    // The states after each of n steps of 0.1 from the current time.
    std::vector<double> run(int steps) {
        std::vector<double> trajectory;
        // Starts from the FMU's last successful time, so after a restore the communication points
        // follow the restored time. fmi2False as doStep's last argument tells the FMU that earlier
        // states may still be set. The trajectory holds three values per step.
        double t = now();
        for (int k = 0; k < steps; ++k) {
            EXPECT_EQ(fmu.doStep(c, t, 0.1, fmi2False), fmi2OK) << t;
            t += 0.1;
            double x[3];
            EXPECT_EQ(fmu.getReal(c, kStateB, 3, x), fmi2OK);
            trajectory.insert(trajectory.end(), x, x + 3);
        }
        return trajectory;
    }
    void expectSameContinuation(const std::vector<double>& expected, const std::vector<double>& actual) {
        ASSERT_EQ(expected.size(), actual.size());
        // Compares element-wise with a 1e-6 tolerance; the index in a failure message is step * 3
        // + state.
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-6) << k;
    }

    FmuLibrary fmu;
    RecordingHost host;
    fmi2Component c = nullptr;
    long long bytesBefore = 0;
};

TEST_F(FmuStateCoSimulation, RestoringMidRunReproducesTheContinuation) {
    initialize();
    run(10);
    const double u1 = 0.5;
    const fmi2ValueReference input1 = 0x05000001;
    // The input is set before the state is taken, so the state includes u1 = 0.5 and the
    // continuation after a restore uses it.
    ASSERT_EQ(fmu.setReal(c, &input1, 1, &u1), fmi2OK);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
    const std::vector<double> first = run(20);
    ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
    // Ten steps of 0.1 came before the state, so the restored time is 1.0.
    EXPECT_NEAR(now(), 1.0, 1e-12);
    expectSameContinuation(first, run(20));
    // A restored run can be restored again.
    ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
    expectSameContinuation(first, run(20));
    EXPECT_EQ(fmu.freeFMUstate(c, &state), fmi2OK);
}

TEST_F(FmuStateCoSimulation, RestoringAfterTerminationSetsTheIntegratorUpAgain) {
    initialize();
    run(5);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
    const std::vector<double> first = run(10);
    // Even after terminate, restoring leads to the same ten steps, so the restore sets integration
    // up again.
    ASSERT_EQ(fmu.terminate(c), fmi2OK);
    ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
    expectSameContinuation(first, run(10));
    EXPECT_EQ(fmu.freeFMUstate(c, &state), fmi2OK);
}

TEST_F(FmuStateCoSimulation, ADeserialisedStateContinuesTheRun) {
    initialize();
    run(5);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
    size_t size = 0;
    ASSERT_EQ(fmu.serializedFMUstateSize(c, state, &size), fmi2OK);
    Image image(size);
    ASSERT_EQ(fmu.serializeFMUstate(c, state, image.data(), size), fmi2OK);
    // The handle is freed before the first run, so only the image carries the saved point.
    ASSERT_EQ(fmu.freeFMUstate(c, &state), fmi2OK);
    const std::vector<double> first = run(10);

    fmi2FMUstate loaded = nullptr;
    ASSERT_EQ(fmu.deSerializeFMUstate(c, image.data(), size, &loaded), fmi2OK);
    ASSERT_EQ(fmu.setFMUstate(c, loaded), fmi2OK);
    expectSameContinuation(first, run(10));
    EXPECT_EQ(fmu.freeFMUstate(c, &loaded), fmi2OK);
}

TEST_F(FmuStateCoSimulation, AStateFromBeforeInitialisationResetsTheInstance) {
    fmi2FMUstate fresh = nullptr;
    // Taken right after instantiation, before setupExperiment.
    ASSERT_EQ(fmu.getFMUstate(c, &fresh), fmi2OK);
    initialize();
    const std::vector<double> first = run(5);
    ASSERT_EQ(fmu.setFMUstate(c, fresh), fmi2OK);
    // Restoring that state leaves the instance uninitialised, so a step is refused with a warning.
    EXPECT_EQ(fmu.doStep(c, 0.0, 0.1, fmi2False), fmi2Warning);
    // The next initialisation starts from the start values again, with no integrator left over.
    initialize();
    // After initialising again, the same five steps as the first run come out from the start
    // values.
    expectSameContinuation(first, run(5));
    EXPECT_EQ(fmu.freeFMUstate(c, &fresh), fmi2OK);
}

// The final statistics report counts the work undone by restoring as rejected.
TEST_F(FmuStateCoSimulation, RestoringMovesUndoneWorkToTheRejectedCounters) {
    ASSERT_EQ(fmu.setDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
    initialize();
    run(3);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
    run(10);
    // The ten steps taken after the state was saved are undone by this restore.
    ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
    host.clear();
    ASSERT_EQ(fmu.terminate(c), fmi2OK);
    const std::vector<std::string> lines = host.messages();
    size_t heading = 0;
    while (heading < lines.size() && lines[heading] != "Rejected count") ++heading;
    ASSERT_LT(heading + 3, lines.size());
    // Each of the three lines after the Rejected count heading must start with four spaces and its
    // label. The number after ": " is parsed with atoi.
    auto count = [&](size_t at, const char* label) {
        const std::string& line = lines[at];
        EXPECT_EQ(line.rfind(std::string("    ") + label, 0), 0u) << line;
        return atoi(line.substr(line.find(": ") + 2).c_str());
    };
    // Exactly the ten undone external steps. Internal steps and evaluations only need to be
    // positive, since their counts depend on the integrator.
    EXPECT_EQ(count(heading + 1, "Number of external steps"), 10);
    EXPECT_GT(count(heading + 2, "Number of internal steps"), 0);
    EXPECT_GT(count(heading + 3, "Number of f function evaluations"), 0);
    EXPECT_EQ(fmu.freeFMUstate(c, &state), fmi2OK);
}
}  // namespace

#ifdef GOVERNOR_PATH
// The governor library in co-simulation: a step change of its input drives its relations, and a
// restored state (taken directly or through an image) continues as the first run did.
TEST(FmuStateGovernor, RestoredRunsRepeatTheContinuation) {
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(GOVERNOR_PATH)) << fmu.error;
    RecordingHost host;
    const long long bytesBefore = RecordingHost::outstandingBytes();
    fmi2Component c =
        fmu.instantiate("governor", fmi2CoSimulation, GOVERNOR_GUID, nullptr, host.callbacks(), fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    const fmi2ValueReference deadZoneInput = 0x05000000;
    const fmi2ValueReference electricalPower = 0x05000001;
    const fmi2ValueReference observed[5] = {0x14000000, 0x02000000, 0x02000001, 0x02000002, 0x02000003};
    const double power = 0.5;
    ASSERT_EQ(fmu.setupExperiment(c, fmi2True, 1e-6, 0.0, fmi2False, 0.0), fmi2OK);
    // Electrical power is set before initialisation, so the run starts from it.
    ASSERT_EQ(fmu.setReal(c, &electricalPower, 1, &power), fmi2OK);
    ASSERT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    double t = 0.0;
    // Advances the shared t, which doStep checks as the communication point, and records five
    // values per step.
    auto run = [&](int steps) {
        std::vector<double> trajectory;
        for (int k = 0; k < steps; ++k) {
            EXPECT_EQ(fmu.doStep(c, t, 0.1, fmi2False), fmi2OK) << t;
            t += 0.1;
            double values[5];
            EXPECT_EQ(fmu.getReal(c, observed, 5, values), fmi2OK);
            trajectory.insert(trajectory.end(), values, values + 5);
        }
        return trajectory;
    };
    auto expectSame = [](const std::vector<double>& expected, const std::vector<double>& actual) {
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            // The tolerance is 1e-5 relative to the expected value, with 1e-5 as the absolute
            // floor for values below 1.
            EXPECT_NEAR(actual[k], expected[k], 1e-5 * fmax(1.0, fabs(expected[k]))) << k;
        }
    };
    run(10);
    const double step = 0.05;
    // The step change in the dead-zone input is set after ten steps and before the state is taken,
    // so both continuations start from it.
    ASSERT_EQ(fmu.setReal(c, &deadZoneInput, 1, &step), fmi2OK);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmu.getFMUstate(c, &state), fmi2OK);
    size_t size = 0;
    ASSERT_EQ(fmu.serializedFMUstateSize(c, state, &size), fmi2OK);
    Image image(size);
    // The image is written at once, from the same state that setFMUstate restores later.
    ASSERT_EQ(fmu.serializeFMUstate(c, state, image.data(), size), fmi2OK);
    const double saved = t;
    const std::vector<double> first = run(30);

    ASSERT_EQ(fmu.setFMUstate(c, state), fmi2OK);
    // t must go back to the saved time, or doStep would receive a communication point that no
    // longer matches the restored time.
    t = saved;
    expectSame(first, run(30));

    fmi2FMUstate loaded = nullptr;
    ASSERT_EQ(fmu.deSerializeFMUstate(c, image.data(), size, &loaded), fmi2OK);
    // The deserialised state must reproduce the same thirty steps as the direct restore.
    ASSERT_EQ(fmu.setFMUstate(c, loaded), fmi2OK);
    t = saved;
    expectSame(first, run(30));

    EXPECT_EQ(fmu.freeFMUstate(c, &loaded), fmi2OK);
    EXPECT_EQ(fmu.freeFMUstate(c, &state), fmi2OK);
    fmu.freeInstance(c);
    // Both states and the instance are freed, so every byte allocated through the host must be
    // back.
    EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore);
}
#endif
