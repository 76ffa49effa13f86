// Images a library wrote, each with a value changed to one the library never writes: every one
// is refused at once with a line naming the value, makes no state, keeps no memory, and the
// instance goes on exactly as an instance that never saw it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"
#include "state_image_layout.h"

using Image = std::vector<fmi2Byte>;

struct LibraryUnderTest {
    const char* path;
    const char* guid;
    size_t states;
    std::vector<fmi2ValueReference> observed;  // read after the run went on
};

// Where the image is taken: in initialisation mode (it carries the start of initialisation), or
// running (co-simulation after a step, model exchange in continuous-time mode).
enum class TakenAt { initializationMode, running };

struct DamagedImage {
    const char* name;
    fmi2Type type;
    TakenAt takenAt;
    void (*damage)(Image& image, const StateImageLayout& layout);
    const char* refused;  // the field and value the message names
};

inline void PrintTo(const DamagedImage& damaged, std::ostream* out) { *out << damaged.name; }

inline constexpr char kNeverWritten[] = "fmi2DeSerializeFMUstate: the image holds a value this library never writes: ";
inline constexpr char kInStart[] = " in the start of initialization";

class ImageRefusal {
public:
    ImageRefusal(const LibraryUnderTest& library, const DamagedImage& damaged) : library_(library), case_(damaged) {}

    void run() {
        ASSERT_TRUE(fmu_.load(library_.path)) << fmu_.error;
        const std::vector<double> expected = valuesWithout();
        RecordingHost host;
        fmi2Component c = fmu_.instantiate("damaged", case_.type, library_.guid, nullptr, host.callbacks(), fmi2False,
                                           fmi2False);
        ASSERT_NE(c, nullptr);
        reach(c);
        const Image good = imageOf(c);
        StateImageLayout layout(good);
        ASSERT_TRUE(layout.valid);
        ASSERT_EQ(layout.startRecord != 0, case_.takenAt == TakenAt::initializationMode);
        Image damaged = good;
        case_.damage(damaged, layout);

        host.clear();
        const long long bytes = RecordingHost::outstandingBytes();
        int sentinel = 0;
        fmi2FMUstate state = &sentinel;
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(fmu_.deSerializeFMUstate(c, damaged.data(), damaged.size(), &state), fmi2Error);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
        EXPECT_EQ(state, nullptr);
        ASSERT_EQ(host.lines().size(), 1u);
        EXPECT_EQ(host.lines()[0].message, std::string(kNeverWritten) + case_.refused);
        EXPECT_EQ(host.lines()[0].status, fmi2Error);
        EXPECT_EQ(RecordingHost::outstandingBytes(), bytes);

        // The image as written still loads: the changed value alone was refused.
        fmi2FMUstate loaded = nullptr;
        EXPECT_EQ(fmu_.deSerializeFMUstate(c, good.data(), good.size(), &loaded), fmi2OK);
        EXPECT_EQ(fmu_.freeFMUstate(c, &loaded), fmi2OK);

        EXPECT_EQ(goOn(c), expected);
        fmu_.freeInstance(c);
    }

private:
    void reach(fmi2Component c) {
        ASSERT_EQ(fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmu_.enterInitializationMode(c), fmi2OK);
        if (case_.takenAt == TakenAt::running) leaveInitialization(c, 0.0);
    }
    void leaveInitialization(fmi2Component c, double step) {
        ASSERT_EQ(fmu_.exitInitializationMode(c), fmi2OK);
        if (case_.type == fmi2CoSimulation) {
            ASSERT_EQ(fmu_.doStep(c, 0.0, 0.01, fmi2True), fmi2OK);
            return;
        }
        fmi2EventInfo info{};
        do {
            ASSERT_EQ(fmu_.newDiscreteStates(c, &info), fmi2OK);
        } while (info.newDiscreteStatesNeeded == fmi2True);
        ASSERT_EQ(fmu_.enterContinuousTimeMode(c), fmi2OK);
        ASSERT_EQ(fmu_.setTime(c, step), fmi2OK);
    }

    // The run goes on from where the image was taken, and the values it reaches.
    std::vector<double> goOn(fmi2Component c) {
        if (case_.takenAt == TakenAt::initializationMode) {
            leaveInitialization(c, 0.01);
        } else if (case_.type == fmi2CoSimulation) {
            EXPECT_EQ(fmu_.doStep(c, 0.01, 0.01, fmi2True), fmi2OK);
        } else {
            EXPECT_EQ(fmu_.setTime(c, 0.02), fmi2OK);
        }
        std::vector<double> values(library_.observed.size());
        EXPECT_EQ(fmu_.getReal(c, library_.observed.data(), values.size(), values.data()), fmi2OK);
        if (case_.type == fmi2ModelExchange) {
            std::vector<double> derivatives(library_.states);
            EXPECT_EQ(fmu_.getDerivatives(c, derivatives.data(), derivatives.size()), fmi2OK);
            values.insert(values.end(), derivatives.begin(), derivatives.end());
        }
        return values;
    }

    std::vector<double> valuesWithout() {
        RecordingHost host;
        fmi2Component c = fmu_.instantiate("reference", case_.type, library_.guid, nullptr, host.callbacks(),
                                           fmi2False, fmi2False);
        EXPECT_NE(c, nullptr);
        if (c == nullptr) return {};
        reach(c);
        std::vector<double> values = goOn(c);
        fmu_.freeInstance(c);
        return values;
    }

    Image imageOf(fmi2Component c) {
        fmi2FMUstate state = nullptr;
        size_t size = 0;
        Image image;
        EXPECT_EQ(fmu_.getFMUstate(c, &state), fmi2OK);
        EXPECT_EQ(fmu_.serializedFMUstateSize(c, state, &size), fmi2OK);
        image.resize(size);
        EXPECT_EQ(fmu_.serializeFMUstate(c, state, image.data(), size), fmi2OK);
        EXPECT_EQ(fmu_.freeFMUstate(c, &state), fmi2OK);
        return image;
    }

    const LibraryUnderTest& library_;
    const DamagedImage& case_;
    FmuLibrary fmu_;
};
