// Fuzz target: byte images handed to fmi2DeSerializeFMUstate and, when accepted, restored with
// fmi2SetFMUstate into a running instance of test model A. An input is either taken as an image
// as it is, or read as edits (byte flips, a new length) of a valid image of the instance, so that
// mutations reach past the header. Every call must end without a crash, a read or write out of
// bounds or a leak; a refused image must leave the state pointer NULL. With FMU_FUZZ_EVALUATE set
// in the environment the model is also evaluated after each accepted restore (a deeper run that
// reaches the model code with whatever values an image carried).
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fmi2_types.h"
#include "model_config.h"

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
fmi2Component instance = nullptr;
fmi2FMUstate validState = nullptr;
std::vector<fmi2Byte> validImage;
// FMU_FUZZ_EVALUATE=1 also evaluates the model after each accepted restore.
const bool evaluateAfterRestore = getenv("FMU_FUZZ_EVALUATE") != nullptr;

void check(bool condition, const char* what) {
    if (condition) return;
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

void prepare() {
    instance =
        fmi2Instantiate("fuzz", fmi2ModelExchange, model_config::kGuid, nullptr, &callbacks, fmi2False, fmi2False);
    check(instance != nullptr, "instantiate");
    check(fmi2SetupExperiment(instance, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK, "setup");
    check(fmi2EnterInitializationMode(instance) == fmi2OK, "enter initialisation");
    check(fmi2ExitInitializationMode(instance) == fmi2OK, "exit initialisation");
    fmi2EventInfo info{};
    check(fmi2NewDiscreteStates(instance, &info) == fmi2OK, "new discrete states");
    check(fmi2EnterContinuousTimeMode(instance) == fmi2OK, "continuous time");
    const fmi2ValueReference text = 0x08000000;
    const fmi2String value = "a text of the saved state";
    check(fmi2SetString(instance, &text, 1, &value) == fmi2OK, "set string");
    check(fmi2GetFMUstate(instance, &validState) == fmi2OK, "get state");
    size_t size = 0;
    check(fmi2SerializedFMUstateSize(instance, validState, &size) == fmi2OK, "image size");
    validImage.resize(size);
    check(fmi2SerializeFMUstate(instance, validState, validImage.data(), size) == fmi2OK, "serialise");
}

uint32_t word(const uint8_t* data) {
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
           static_cast<uint32_t>(data[3]) << 24;
}

// The image an input stands for.
std::vector<fmi2Byte> imageFor(const uint8_t* data, size_t size) {
    const uint8_t mode = data[0] % 4;
    data += 1;
    size -= 1;
    if (mode == 0) return std::vector<fmi2Byte>(data, data + size);
    std::vector<fmi2Byte> image = validImage;
    if (mode == 2 && size >= 2) {
        // A new length: cut or padded, and the length field optionally made to agree.
        const size_t length = (static_cast<size_t>(data[0]) << 8 | data[1]) % (validImage.size() + 64);
        image.resize(length, static_cast<fmi2Byte>(data[0]));
        if ((data[1] & 1) != 0 && image.size() >= 8) {
            const uint32_t total = static_cast<uint32_t>(image.size());
            memcpy(image.data() + 4, &total, 4);
        }
        data += 2;
        size -= 2;
    }
    if (image.empty()) return image;
    // Edits of 5 bytes each: a position and the byte to write there (mode 1, 2) or a 32-bit word
    // written at the position (mode 3, for lengths and counts).
    for (; size >= 5; data += 5, size -= 5) {
        const size_t at = word(data) % image.size();
        if (mode == 3 && at + 4 <= image.size()) {
            const uint32_t value = data[4] < 128 ? data[4] : 0xFFFFFF00u | data[4];
            memcpy(image.data() + at, &value, 4);
        } else {
            image[at] = static_cast<fmi2Byte>(data[4]);
        }
    }
    return image;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<fmi2Byte> image = imageFor(data, size);
    const long long blocks = liveBlocks;
    int sentinel = 0;
    fmi2FMUstate state = &sentinel;
    const fmi2Byte* bytes = image.empty() ? validImage.data() : image.data();
    const fmi2Status status = fmi2DeSerializeFMUstate(instance, bytes, image.size(), &state);
    if (status != fmi2OK) {
        check(status == fmi2Error, "refusal status");
        check(state == nullptr, "state pointer after a refusal");
        check(liveBlocks == blocks, "memory after a refusal");
        return 0;
    }
    check(state != nullptr && state != &sentinel, "state of an accepted image");
    if (fmi2SetFMUstate(instance, state) == fmi2OK && evaluateAfterRestore) {
        const fmi2ValueReference references[3] = {0x23000000, 0x14000000, 0x36000000};
        double values[3];
        fmi2GetReal(instance, references, 3, values);
    }
    check(fmi2FreeFMUstate(instance, &state) == fmi2OK && state == nullptr, "free");
    check(fmi2SetFMUstate(instance, validState) == fmi2OK, "restore the valid state");
    check(liveBlocks == blocks, "memory after an accepted image");
    return 0;
}
