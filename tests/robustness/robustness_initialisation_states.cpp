// FMU states and the start of initialisation: a state that does not carry how initialisation
// began (taken elsewhere, or an image written before states carried it) leaves the instance none,
// so a value set before the restore is gone; and when carrying it fails for want of memory, the
// call is an error with a message and the instance goes on as if it had not been made.
#include <stdio.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "run_recorder.h"

namespace {
using Image = std::vector<fmi2Byte>;

struct Assignment {
    std::vector<fmi2ValueReference> references;
    std::vector<double> values;
};

// Values that move each model's initialisation: its input change and, where one acts on parts of
// the model that only the first initialisation evaluation computes, a parameter.
Assignment changeOf(const LibraryInfo& library) {
    Assignment change;
    if (const InputChange* input = inputChangeOf(library)) change = {input->references, input->values};
    const std::string name = library.name;
    if (name == "Norbek_Source_Alderon" || name == "Norbek_Source_Brisvale") {
        change.references.push_back(reference(kCategoryParameter, 4));
        change.values.push_back(name == "Norbek_Source_Alderon" ? 95.96 : 69225326.34);
    }
    return change;
}

Image readFile(const std::string& path) {
    Image bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return bytes;
}

class InitialisationStates : public ::testing::TestWithParam<std::tuple<LibraryInfo, fmi2Type>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fmu_.load(library().path)) << fmu_.error;
        recorder_ = std::make_unique<RunRecorder>(fmu_, library(), type());
        change_ = changeOf(library());
    }
    void TearDown() override { RecordingHost::failAllocationFrom(0); }

    const LibraryInfo& library() const { return std::get<0>(GetParam()); }
    fmi2Type type() const { return std::get<1>(GetParam()); }

    fmi2Status set(fmi2Component c, const Assignment& assignment) {
        return fmu_.setReal(c, assignment.references.data(), assignment.references.size(), assignment.values.data());
    }

    // A fresh instance, set up; with `change` set before initialisation when asked.
    fmi2Component instantiated(RecordingHost& host, bool changed = false) {
        fmi2Component c =
            fmu_.instantiate("states", type(), library().guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        if (c == nullptr) return nullptr;
        useFixedSeeds(fmu_, c, library());
        EXPECT_EQ(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        if (changed) {
            EXPECT_EQ(set(c, change_), fmi2OK);
        }
        return c;
    }
    fmi2Component initialising(RecordingHost& host, bool changed = false) {
        fmi2Component c = instantiated(host, changed);
        if (c != nullptr) {
            EXPECT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
        }
        return c;
    }

    // Leaves initialisation mode and runs a short while; the instance is freed.
    RunRecord finish(fmi2Component c) {
        RunRecord run;
        run.statuses.push_back(fmu_.exitInitializationMode(c));
        recorder_->run(c, run, 4);
        fmu_.freeInstance(c);
        return run;
    }

    // The run of a fresh instance, with `change` set before initialisation or not at all.
    RunRecord reference(bool changed) {
        RecordingHost host;
        fmi2Component c = initialising(host, changed);
        if (c == nullptr) return {};
        return finish(c);
    }

    Image imageOf(fmi2Component c, fmi2FMUstate state) {
        size_t size = 0;
        Image image;
        if (fmu_.serializedFMUstateSize(c, state, &size) != fmi2OK) return image;
        image.resize(size);
        EXPECT_EQ(fmu_.serializeFMUstate(c, state, image.data(), size), fmi2OK);
        return image;
    }

    // The image of a state taken at the start of initialisation.
    Image initialisationImage() {
        RecordingHost host;
        fmi2Component c = initialising(host);
        if (c == nullptr) return {};
        fmi2FMUstate state = nullptr;
        Image image;
        if (fmu_.getFMUstate(c, &state) == fmi2OK) image = imageOf(c, state);
        fmu_.freeFMUstate(c, &state);
        fmu_.freeInstance(c);
        return image;
    }

    // How many allocations a call makes.
    template <typename Call>
    static long long allocationsOf(Call call) {
        RecordingHost::failAllocationFrom(0);
        call();
        return RecordingHost::allocationsMade();
    }

    // Fails the host's allocations from the k-th of `call` on; the call must fail as an error,
    // with "memory allocation failed" logged as one.
    template <typename Call>
    void failingFrom(long long k, RecordingHost& host, const char* what, Call call) {
        host.clear();
        RecordingHost::failAllocationFrom(k);
        const fmi2Status status = call();
        RecordingHost::failAllocationFrom(0);
        EXPECT_EQ(status, fmi2Error) << what << ", allocation " << k;
        bool reported = false;
        for (const LoggedLine& line : host.lines())
            reported = reported || (line.status == fmi2Error && line.message == "memory allocation failed");
        EXPECT_TRUE(reported) << what << ", allocation " << k;
    }

    FmuLibrary fmu_;
    std::unique_ptr<RunRecorder> recorder_;
    Assignment change_;
};

// A value set in initialisation mode is gone once the instance restores a state that does not
// carry how initialisation began: one taken before it, or an image of one taken in it written
// before states carried that (test model A's images of an older build).
TEST_P(InitialisationStates, AStateWithoutTheStartLeavesNoneInTheInstance) {
    const RunRecord unchanged = reference(false);
    ASSERT_FALSE(unchanged.values.empty());
    ASSERT_FALSE(reference(true) == unchanged) << "the change does not move the run";

    {
        RecordingHost host;
        fmi2Component c = instantiated(host);
        ASSERT_NE(c, nullptr);
        fmi2FMUstate before = nullptr;
        ASSERT_EQ(fmu_.getFMUstate(c, &before), fmi2OK);
        ASSERT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
        ASSERT_EQ(set(c, change_), fmi2OK);
        ASSERT_EQ(fmu_.setFMUstate(c, before), fmi2OK);
        ASSERT_EQ(fmu_.freeFMUstate(c, &before), fmi2OK);
        ASSERT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
        EXPECT_EQ(finish(c), unchanged) << "after restoring a state taken before initialisation";
    }

    if (std::string(library().name) != "TestModelA") return;
    const std::string file = std::string(STATE_IMAGE_FIXTURES) + "/TestModelA_" +
                             (type() == fmi2ModelExchange ? "me" : "cs") + "_initialization.state";
    const Image older = readFile(file);
    ASSERT_FALSE(older.empty()) << file;
    for (bool changedBefore : {false, true}) {
        RecordingHost host;
        fmi2Component c = initialising(host);
        ASSERT_NE(c, nullptr);
        if (changedBefore) {
            ASSERT_EQ(set(c, change_), fmi2OK);
        }
        fmi2FMUstate state = nullptr;
        ASSERT_EQ(fmu_.deSerializeFMUstate(c, older.data(), older.size(), &state), fmi2OK) << host.messages().back();
        ASSERT_EQ(fmu_.setFMUstate(c, state), fmi2OK);
        // Written again, the image is the same bytes.
        EXPECT_EQ(imageOf(c, state), older);
        ASSERT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
        EXPECT_EQ(finish(c), unchanged) << "after restoring an older image"
                                        << (changedBefore ? ", changed before" : "");
    }
}

// Every allocation that carrying the start needs, failed in turn: taking a state in initialisation
// mode, reading its image, and restoring it once the instance has left that mode. The call is an
// error with a message, the instance goes on as before it, and once memory is back the same calls
// give the run of the value set before initialisation.
TEST_P(InitialisationStates, CarryingTheStartFailsCleanly) {
    const RunRecord changed = reference(true);
    const Image image = initialisationImage();
    ASSERT_FALSE(image.empty());
    const long long bytesBefore = RecordingHost::outstandingBytes();

    // Taking the state makes the state's record first, then the start, then (in co-simulation)
    // the integrator's copy: the start's allocations are those a state taken in initialisation
    // mode makes beyond one taken after it.
    long long plain = 0;
    long long carrying = 0;
    long long later = 0;
    {
        RecordingHost host;
        fmi2Component c = instantiated(host);
        ASSERT_NE(c, nullptr);
        fmi2FMUstate state = nullptr;
        plain = allocationsOf([&] { fmu_.getFMUstate(c, &state); });
        ASSERT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
        ASSERT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
        carrying = allocationsOf([&] { fmu_.getFMUstate(c, &state); });
        ASSERT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
        ASSERT_EQ(fmu_.exitInitializationMode(c), fmi2OK);
        later = allocationsOf([&] { fmu_.getFMUstate(c, &state); });
        ASSERT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
        fmu_.freeInstance(c);
    }
    const long long start = carrying - later;
    ASSERT_GT(start, 0) << "a state taken in initialisation mode carries nothing more";
    for (long long k = plain + 1; k <= plain + start; ++k) {
        RecordingHost host;
        fmi2Component c = initialising(host);
        ASSERT_NE(c, nullptr);
        fmi2FMUstate state = nullptr;
        failingFrom(k, host, "fmi2GetFMUstate", [&] { return fmu_.getFMUstate(c, &state); });
        EXPECT_EQ(state, nullptr);
        ASSERT_EQ(fmu_.getFMUstate(c, &state), fmi2OK);
        ASSERT_EQ(fmu_.setFMUstate(c, state), fmi2OK);
        ASSERT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
        ASSERT_EQ(set(c, change_), fmi2OK);
        EXPECT_EQ(finish(c), changed) << "fmi2GetFMUstate, allocation " << k;
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << "fmi2GetFMUstate, allocation " << k;
    }

    // Reading the image: the state's record, then the start.
    for (long long k = plain + 1; k <= plain + start; ++k) {
        RecordingHost host;
        fmi2Component c = initialising(host);
        ASSERT_NE(c, nullptr);
        fmi2FMUstate state = nullptr;
        failingFrom(k, host, "fmi2DeSerializeFMUstate",
                    [&] { return fmu_.deSerializeFMUstate(c, image.data(), image.size(), &state); });
        EXPECT_EQ(state, nullptr);
        ASSERT_EQ(fmu_.deSerializeFMUstate(c, image.data(), image.size(), &state), fmi2OK);
        ASSERT_EQ(fmu_.setFMUstate(c, state), fmi2OK);
        ASSERT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
        ASSERT_EQ(set(c, change_), fmi2OK);
        EXPECT_EQ(finish(c), changed) << "fmi2DeSerializeFMUstate, allocation " << k;
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << "fmi2DeSerializeFMUstate, allocation " << k;
    }

    // Restoring the state once initialised: the instance keeps no start of its own any more.
    for (long long k = 1;; ++k) {
        RecordingHost host;
        fmi2Component c = initialising(host);
        ASSERT_NE(c, nullptr);
        fmi2FMUstate state = nullptr;
        ASSERT_EQ(fmu_.getFMUstate(c, &state), fmi2OK);
        ASSERT_EQ(fmu_.exitInitializationMode(c), fmi2OK);
        RecordingHost::failAllocationFrom(k);
        const fmi2Status status = fmu_.setFMUstate(c, state);
        const bool failed = RecordingHost::allocationsMade() >= k;
        RecordingHost::failAllocationFrom(0);
        if (!failed) {
            EXPECT_EQ(status, fmi2OK);
            ASSERT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
            fmu_.freeInstance(c);
            EXPECT_GT(k, 1) << "restoring a state taken in initialisation mode carries nothing";
            break;
        }
        EXPECT_EQ(status, fmi2Error) << "fmi2SetFMUstate, allocation " << k;
        EXPECT_TRUE(host.logged("memory allocation failed")) << "fmi2SetFMUstate, allocation " << k;
        // Not restored: the instance is still past initialisation, where leaving it is refused.
        EXPECT_EQ(fmu_.exitInitializationMode(c), fmi2Warning) << "fmi2SetFMUstate, allocation " << k;
        ASSERT_EQ(fmu_.setFMUstate(c, state), fmi2OK);
        ASSERT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
        ASSERT_EQ(set(c, change_), fmi2OK);
        EXPECT_EQ(finish(c), changed) << "fmi2SetFMUstate, allocation " << k;
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << "fmi2SetFMUstate, allocation " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, InitialisationStates,
                         ::testing::Combine(::testing::ValuesIn(kLibraries),
                                            ::testing::Values(fmi2ModelExchange, fmi2CoSimulation)),
                         typedCaseName);
}  // namespace
