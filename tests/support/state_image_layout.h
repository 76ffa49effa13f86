// Where the fields of an FMU-state image lie, for tests that change single values of an image a
// library wrote. The array lengths are read from the image itself, so one reader serves every
// library; a state taken in initialisation mode also carries the start of initialisation.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

struct StateImageLayout {
    // Offsets into the image; start* are 0 when the image carries no start.
    size_t time = 0;
    size_t levelDone = 0;  // followed by the other ten integers of the instance
    size_t fixedStepCounter = 0;
    size_t nextSampleTime = 0;
    size_t auxiliarySettingAllowed = 0;
    size_t realInfo = 0;
    size_t intInfo = 0;
    size_t record = 0;
    size_t recordSize = 0;
    size_t initializationRestartDue = 0;
    size_t startLevelDone = 0;
    size_t startRealInfo = 0;
    size_t startIntInfo = 0;
    size_t startRecord = 0;
    size_t startRecordSize = 0;
    size_t course = 0;       // the three flags of the integrator's course; 0 when there is none
    size_t courseReals = 0;  // its reals
    bool valid = false;

    // The eleven integers after levelDone, in image order.
    enum InstanceWord {
        kLevelDone,
        kInstanceState,
        kTerminatedByModel,
        kResultGenerationOn,
        kInputsChanged,
        kNewDiscreteStatesNeeded,
        kLinearizationStale,
        kPerturbationActive,
        kInputChangedInStep,
        kFirstEvent,
        kEventPhaseFlag,
    };
    size_t instanceWord(InstanceWord word) const { return levelDone + 4 * static_cast<size_t>(word); }

    explicit StateImageLayout(const std::vector<char>& image) : bytes_(image) {
        // Header: "tpl", flags, total length, the map with its terminator.
        if (bytes_.size() < 8 || memcmp(bytes_.data(), "tpl", 3) != 0) return;
        at_ = 8;
        const char* map = bytes_.data() + at_;
        const size_t mapLength = strnlen(map, bytes_.size() - at_);
        const bool withCourse = mapLength >= strlen(kStateMap) + strlen(kCourseMap) &&
                                strcmp(map + mapLength - strlen(kCourseMap), kCourseMap) == 0;
        const bool withStart = mapLength > strlen(kStateMap) + (withCourse ? strlen(kCourseMap) : 0);
        at_ += mapLength + 1;
        uint32_t lengths[11] = {};
        uint32_t startLengths[10] = {};
        for (uint32_t& length : lengths) length = word();
        if (withStart) {
            for (uint32_t& length : startLengths) length = word();
        }
        const uint32_t courseLength = withCourse ? word() : 0;
        at_ += 4 + 8 + 4;  // toleranceDefined, tolerance, loggingOn
        skipArrays(lengths, 10);
        skipStrings(lengths[10]);
        time = at_;
        levelDone = time + 8;
        fixedStepCounter = levelDone + 11 * 4;
        nextSampleTime = fixedStepCounter + 8;
        auxiliarySettingAllowed = nextSampleTime + 8;
        realInfo = auxiliarySettingAllowed + 4;
        intInfo = realInfo + 5 * 8;
        at_ = intInfo + 11 * 4;
        recordSize = word();
        record = at_;
        at_ += recordSize;
        if (withStart) {
            initializationRestartDue = at_;
            startLevelDone = at_ + 4;
            at_ += 8;
            skipArrays(startLengths, 9);
            skipStrings(startLengths[9]);
            startRealInfo = at_;
            startIntInfo = at_ + 5 * 8;
            at_ = startIntInfo + 13 * 4;
            startRecordSize = word();
            startRecord = at_;
            at_ += startRecordSize;
        }
        if (withCourse) {
            course = at_;
            courseReals = at_ + 3 * 4;
            at_ = courseReals + 8 * static_cast<size_t>(courseLength);
        }
        valid = at_ == bytes_.size();
    }

    static constexpr char kStateMap[] = "ifif#f#f#f#f#f#f#f#f#f#s#fiiiiiiiiiiiUfiS(fffff)S(iiiiiiiiiii)B";
    // The integrator's course of a co-simulation state: whether a root is held, whether input
    // derivatives are set, whether an output stretch is open, then its reals (the held root's time
    // first).
    static constexpr char kCourseMap[] = "iiif#";

private:

    uint32_t word() {
        uint32_t value = 0;
        if (at_ + 4 <= bytes_.size()) memcpy(&value, bytes_.data() + at_, 4);
        at_ += 4;
        return value;
    }
    void skipArrays(const uint32_t* lengths, size_t count) {
        for (size_t k = 0; k < count; ++k) at_ += 8 * static_cast<size_t>(lengths[k]);
    }
    // Each string: its length + 1 (0 for NULL), then its characters.
    void skipStrings(uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t length = word();
            if (length > 0) at_ += length - 1;
        }
    }

    const std::vector<char>& bytes_;
    size_t at_ = 0;
};

// Writes a value at an offset of an image.
template <typename T>
void patchImage(std::vector<char>& image, size_t offset, T value) {
    memcpy(image.data() + offset, &value, sizeof(T));
}
