// Damaged images of the governor library: homotopy values that keep the continuation from ever
// ending, in the state's record and in the start of initialisation, and a restart request no
// model makes. Built with the governor's configuration, so the record's offsets are its own.
#include <stddef.h>

#include "image_refusal.h"
#include "instance_data.h"

namespace {
// The four states and the output.
const LibraryUnderTest kGovernor{
    GOVERNOR_PATH, GOVERNOR_GUID, 4, {0x02000000, 0x02000001, 0x02000002, 0x02000003, 0x04000000}};

constexpr TakenAt kInit = TakenAt::initializationMode;
constexpr TakenAt kRunning = TakenAt::running;

// A continuation in progress at lambda 0.5 whose step is `step`, in the record at `record`.
void stuckHomotopy(Image& image, size_t record, double step) {
    patchImage(image, record + offsetof(InstanceData, homotopyActive), int32_t{1});
    patchImage(image, record + offsetof(InstanceData, homotopyLambda), 0.5);
    patchImage(image, record + offsetof(InstanceData, homotopyStep), step);
}

void farLambda(Image& image, size_t record) {
    patchImage(image, record + offsetof(InstanceData, homotopyLambda), -1.6e265);
}

void endlessRestart(Image& image, size_t record) {
    patchImage(image, record + offsetof(InstanceData, restartRequest), int32_t{2147418112});
}

const DamagedImage kCases[] = {
    {"homotopy step 0", fmi2ModelExchange, kInit,
     [](Image& i, const StateImageLayout& l) { stuckHomotopy(i, l.record, 0.0); }, "homotopyStep = 0"},
    {"homotopy step -0.1", fmi2ModelExchange, kInit,
     [](Image& i, const StateImageLayout& l) { stuckHomotopy(i, l.record, -0.1); }, "homotopyStep = -0.1"},
    {"homotopy lambda -1.6e265", fmi2ModelExchange, kInit,
     [](Image& i, const StateImageLayout& l) { farLambda(i, l.record); }, "homotopyLambda = -1.6e+265"},
    {"homotopy step 0 in the start", fmi2ModelExchange, kInit,
     [](Image& i, const StateImageLayout& l) { stuckHomotopy(i, l.startRecord, 0.0); },
     "homotopyStep = 0 in the start of initialization"},
    {"homotopy lambda -1.6e265 in the start", fmi2ModelExchange, kInit,
     [](Image& i, const StateImageLayout& l) { farLambda(i, l.startRecord); },
     "homotopyLambda = -1.6e+265 in the start of initialization"},
    {"restart request in the start", fmi2CoSimulation, kInit,
     [](Image& i, const StateImageLayout& l) { endlessRestart(i, l.startRecord); },
     "restartRequest = 2147418112 in the start of initialization"},
    {"restart request between steps", fmi2CoSimulation, kRunning,
     [](Image& i, const StateImageLayout& l) { endlessRestart(i, l.record); }, "restartRequest = 2147418112"},
    {"homotopy step 0 between steps", fmi2CoSimulation, kRunning,
     [](Image& i, const StateImageLayout& l) { stuckHomotopy(i, l.record, 0.0); }, "homotopyStep = 0"},
};

class GovernorImages : public ::testing::TestWithParam<DamagedImage> {};

TEST_P(GovernorImages, AreRefusedAndTheInstanceGoesOn) { ImageRefusal(kGovernor, GetParam()).run(); }

INSTANTIATE_TEST_SUITE_P(Damaged, GovernorImages, ::testing::ValuesIn(kCases));
}  // namespace
