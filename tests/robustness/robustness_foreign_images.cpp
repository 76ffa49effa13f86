// FMU-state images shown to the wrong library: every library refuses every other library's
// image as an error (no state is made), and the refusing instance runs on as if nothing had
// happened.
#include <string>
#include <vector>

#include "robustness_support.h"

namespace {
using Image = std::vector<fmi2Byte>;

// Sets up with a tolerance of 1e-8, start time 0 and no stop time, then enters and leaves
// initialisation mode; each call must answer fmi2OK so that the later doStep and getFMUstate calls
// start from an initialised instance.
void initialise(FmuLibrary& fmu, fmi2Component c) {
    EXPECT_EQ(fmu.setupExperiment(c, fmi2True, 1e-8, 0.0, fmi2False, 0.0), fmi2OK);
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
}

// The image of an initialised co-simulation instance.
Image imageOf(const LibraryInfo& library) {
    // Each image is made by its own loaded library and a fresh instance, both gone before
    // returning, so the returned bytes are all that survives.
    FmuLibrary fmu;
    EXPECT_TRUE(fmu.load(library.path)) << fmu.error;
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("maker", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    EXPECT_NE(c, nullptr) << library.name;
    if (c == nullptr) return {};
    useFixedSeeds(fmu, c, library);
    initialise(fmu, c);
    fmi2FMUstate state = nullptr;
    size_t size = 0;
    Image image;
    // If getting the state or its size fails, the image stays empty, and the test stops on its
    // ASSERT_FALSE.
    if (fmu.getFMUstate(c, &state) == fmi2OK && fmu.serializedFMUstateSize(c, state, &size) == fmi2OK) {
        image.resize(size);
        EXPECT_EQ(fmu.serializeFMUstate(c, state, image.data(), size), fmi2OK) << library.name;
    }
    // Called whether or not getFMUstate succeeded, so it may be handed a state still set to
    // nullptr.
    fmu.freeFMUstate(c, &state);
    fmu.freeInstance(c);
    return image;
}

// States and the first output after each of a few steps; with images, each step is preceded by
// the refusal of every one of them.
struct ImageRun {
    // For each of the three steps, every state value followed by output 0, appended in order: with
    // 2 states that makes 3 values a step and 9 in all.
    std::vector<double> values;
    std::vector<std::string> refusals;  // what went wrong with a refusal, empty when none did
};

// Called once per library with no images as the reference run and once with the foreign ones; both
// use the same seeds and setup, so any difference in values comes from the deserialisation
// attempts.
ImageRun runShownImages(const LibraryInfo& library, const std::vector<std::pair<std::string, Image>>& images) {
    ImageRun run;
    FmuLibrary fmu;
    EXPECT_TRUE(fmu.load(library.path)) << fmu.error;
    RecordingHost host;
    fmi2Component c =
        fmu.instantiate("restorer", fmi2CoSimulation, library.guid, nullptr, host.callbacks(), fmi2False, fmi2False);
    EXPECT_NE(c, nullptr) << library.name;
    if (c == nullptr) return run;
    useFixedSeeds(fmu, c, library);
    initialise(fmu, c);
    std::vector<fmi2ValueReference> vrs;
    for (int k = 0; k < library.states; ++k) vrs.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
    vrs.push_back(reference(kCategoryOutput, 0));
    std::vector<double> values(vrs.size());
    for (int step = 0; step < 3; ++step) {
        for (const auto& [maker, image] : images) {
            host.clear();
            // The state starts at a sentinel address, so a refusal that leaves it untouched can be
            // told apart from one that sets it to nullptr.
            int sentinel = 0;
            fmi2FMUstate state = &sentinel;
            const fmi2Status status = fmu.deSerializeFMUstate(c, image.data(), image.size(), &state);
            const std::vector<LoggedLine> lines = host.lines();
            // A refusal counts only when all four conditions hold: status fmi2Error, state set to
            // nullptr, exactly one logged line, and that line carrying this exact message at
            // fmi2Error.
            const bool refused =
                status == fmi2Error && state == nullptr && lines.size() == 1 &&
                lines[0].message ==
                    "fmi2DeSerializeFMUstate: the image is truncated or is not an FMU state of this library" &&
                lines[0].status == fmi2Error;
            if (!refused) run.refusals.push_back(maker + " (status " + std::to_string(status) + ")");
            // Frees only a state the library actually produced, never the sentinel or nullptr.
            if (state != nullptr && state != &sentinel) fmu.freeFMUstate(c, &state);
        }
        // Steps start at 0, 0.05 and 0.10 with size 0.05, so the run ends at 0.15.
        EXPECT_EQ(fmu.doStep(c, 0.05 * step, 0.05, fmi2True), fmi2OK) << library.name << " step " << step;
        EXPECT_EQ(fmu.getReal(c, vrs.data(), vrs.size(), values.data()), fmi2OK) << library.name;
        run.values.insert(run.values.end(), values.begin(), values.end());
    }
    fmu.freeInstance(c);
    return run;
}

TEST(ForeignImages, EveryLibraryRefusesEveryOtherLibrarysImageAndRunsOn) {
    std::vector<std::pair<std::string, Image>> images;
    for (const LibraryInfo& library : kLibraries) {
        images.emplace_back(library.name, imageOf(library));
        // An empty image would make refusing it trivial, so the test stops here.
        ASSERT_FALSE(images.back().second.empty()) << library.name;
    }
    for (const LibraryInfo& library : kLibraries) {
        std::vector<std::pair<std::string, Image>> foreign;
        // Drops only the entry whose name equals this library's, leaving every other library's
        // image.
        for (const auto& entry : images)
            if (entry.first != library.name) foreign.push_back(entry);
        const ImageRun alone = runShownImages(library, {});
        const ImageRun shown = runShownImages(library, foreign);
        EXPECT_EQ(shown.refusals, std::vector<std::string>{}) << library.name << " accepted or misreported these";
        EXPECT_EQ(shown.values, alone.values) << library.name << " ran differently after the refusals";
    }
}
}  // namespace
