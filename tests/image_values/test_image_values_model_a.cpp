// Damaged images of test model A, model exchange and co-simulation, taken in initialisation mode
// and while running. Built with the model's configuration, so the record's offsets are its own.
#include <stddef.h>

#include <limits>

#include "image_refusal.h"
#include "instance_data.h"

namespace {
// Two states, so in model exchange goOn also reads two derivatives; the three value references are
// read after the run goes on and must match an instance that never saw the damaged image.
const LibraryUnderTest kModelA{TEST_MODEL_A_PATH, TEST_MODEL_A_GUID, 2, {0x02000000, 0x02000001, 0x04000000}};

constexpr TakenAt kInit = TakenAt::initializationMode;
constexpr TakenAt kRunning = TakenAt::running;

// Writes value at a field offset inside the state's record; T is deduced from the argument, so the
// literal's type (int32_t{1} against 0.5) is what reaches patchImage.
template <typename T>
void inRecord(Image& image, const StateImageLayout& layout, size_t field, T value) {
    patchImage(image, layout.record + field, value);
}
// Same, but inside the record kept for the start of initialisation, which the layout finds only in
// images taken in initialisation mode.
template <typename T>
void inStartRecord(Image& image, const StateImageLayout& layout, size_t field, T value) {
    patchImage(image, layout.startRecord + field, value);
}

// A fixed inline step of 1e-300 with inline integration on: a step of 0.01 would take 1e298.
void inlineSteps(Image& image, const StateImageLayout& layout) {
    // The first word of realInfo, the word the refusal names as realInfo[0].
    patchImage(image, layout.realInfo, 1e-300);
    // intInfo words are four bytes wide, so 5 * 4 reaches intInfo[5], the word that turns inline
    // integration on.
    patchImage(image, layout.intInfo + 5 * 4, int32_t{1});
}

// Each case names itself for test output through PrintTo, picks the interface and when the image
// is taken, damages a copy of a good image, and gives the text expected after kNeverWritten.
const DamagedImage kCases[] = {
    {"inline steps of 1e-300, co-simulation in initialisation mode", fmi2CoSimulation, kInit, inlineSteps,
     "realInfo[0] = 1e-300"},
    {"inline steps of 1e-300, co-simulation between steps", fmi2CoSimulation, kRunning, inlineSteps,
     "realInfo[0] = 1e-300"},
    {"inline integration alone", fmi2CoSimulation, kRunning,
     [](Image& i, const StateImageLayout& l) { patchImage(i, l.intInfo + 5 * 4, int32_t{1}); }, "intInfo[5] = 1"},
    {"inline integration and a step event in the start", fmi2CoSimulation, kInit,
     [](Image& i, const StateImageLayout& l) {
         // Two words change in the start, but the expected message names only the record's
         // inlineIntegration field.
         inStartRecord(i, l, offsetof(InstanceData, inlineIntegration), int32_t{1});
         patchImage(i, l.startIntInfo + 6 * 4, int32_t{1});
     },
     "inlineIntegration = 1 in the start of initialization"},
    {"inline step counter", fmi2CoSimulation, kRunning,
     [](Image& i, const StateImageLayout& l) { patchImage(i, l.fixedStepCounter, uint64_t{5}); },
     "fixedStepCounter = 5"},
    {"error code in the start", fmi2CoSimulation, kInit,
     [](Image& i, const StateImageLayout& l) { inStartRecord(i, l, offsetof(InstanceData, errorCode), 12345); },
     "errorCode = 12345 in the start of initialization"},
    {"homotopy without a step", fmi2ModelExchange, kInit,
     [](Image& i, const StateImageLayout& l) {
         // An active continuation at lambda 0.5 with step 0 never advances, like stuckHomotopy in
         // the governor's cases.
         inRecord(i, l, offsetof(InstanceData, homotopyActive), int32_t{1});
         inRecord(i, l, offsetof(InstanceData, homotopyLambda), 0.5);
         inRecord(i, l, offsetof(InstanceData, homotopyStep), 0.0);
     },
     "homotopyStep = 0"},
    {"restart request", fmi2ModelExchange, kRunning,
     [](Image& i, const StateImageLayout& l) {
         inRecord(i, l, offsetof(InstanceData, restartRequest), int32_t{2147418112});
     },
     "restartRequest = 2147418112"},
    {"iteration count far below zero", fmi2ModelExchange, kRunning,
     [](Image& i, const StateImageLayout& l) {
         // Set to one above the smallest int32_t.
         inRecord(i, l, offsetof(InstanceData, iterationCount), int32_t{-2147483647});
     },
     "iterationCount = -2147483647"},
    {"a billion restart passes", fmi2ModelExchange, kRunning,
     [](Image& i, const StateImageLayout& l) {
         inRecord(i, l, offsetof(InstanceData, maxIterations), int32_t{1000000000});
     },
     "maxIterations = 1000000000"},
    {"model phase 1", fmi2ModelExchange, kRunning,
     [](Image& i, const StateImageLayout& l) { inRecord(i, l, offsetof(InstanceData, modelPhase), int32_t{1}); },
     "modelPhase = 1"},
    {"time stamp that is not a number", fmi2ModelExchange, kRunning,
     [](Image& i, const StateImageLayout& l) {
         // Element 2 of the timeStamps array starts 2 * sizeof(double) bytes into the field.
         inRecord(i, l, offsetof(InstanceData, timeStamps) + 2 * sizeof(double),
                  std::numeric_limits<double>::quiet_NaN());
     },
     "timeStamps[2] = nan"},
    {"instance state 2", fmi2ModelExchange, kRunning,
     [](Image& i, const StateImageLayout& l) {
         // instanceWord picks a word of the instance data by its index in the layout; 509 uses it
         // the same way for the event phase flag.
         patchImage(i, l.instanceWord(StateImageLayout::kInstanceState), int32_t{2});
     },
     "instanceState = 2"},
    {"event phase flag", fmi2ModelExchange, kRunning,
     [](Image& i, const StateImageLayout& l) {
         patchImage(i, l.instanceWord(StateImageLayout::kEventPhaseFlag), int32_t{1});
     },
     "eventPhaseFlag = 1"},
    {"unknown option bit", fmi2ModelExchange, kRunning,
     [](Image& i, const StateImageLayout& l) { patchImage(i, l.intInfo + 1 * 4, int32_t{0x10000000}); },
     "intInfo[1] = 268435456"},
    {"restart due of 7", fmi2ModelExchange, kInit,
     [](Image& i, const StateImageLayout& l) { patchImage(i, l.initializationRestartDue, int32_t{7}); },
     "initializationRestartDue = 7"},
    {"level done of the start beyond any demand", fmi2ModelExchange, kInit,
     [](Image& i, const StateImageLayout& l) { patchImage(i, l.startLevelDone, int32_t{16}); },
     "levelDone = 16 in the start of initialization"},
    {"held root flag of 2", fmi2CoSimulation, kRunning,
     [](Image& i, const StateImageLayout& l) { patchImage(i, l.course, int32_t{2}); }, "rootPending = 2"},
    {"held root before the time the step ended at", fmi2CoSimulation, kRunning,
     [](Image& i, const StateImageLayout& l) {
         // The running co-simulation image is taken after doStep from 0 to 0.01, so a held root at
         // 0.005 lies before the time that step ended at.
         patchImage(i, l.course, int32_t{1});
         patchImage(i, l.courseReals, 0.005);
     },
     "pendingRootTime = 0.005"},
    {"held root at no time", fmi2CoSimulation, kRunning,
     [](Image& i, const StateImageLayout& l) {
         // The same held root flag, now with a time that is not a number.
         patchImage(i, l.course, int32_t{1});
         patchImage(i, l.courseReals, std::numeric_limits<double>::quiet_NaN());
     },
     "pendingRootTime = nan"},
    {"input derivatives active of -1", fmi2CoSimulation, kRunning,
     [](Image& i, const StateImageLayout& l) { patchImage(i, l.course + 4, int32_t{-1}); },
     "inputDerivativesActive = -1"},
    {"output stretch from no time", fmi2CoSimulation, kInit,
     [](Image& i, const StateImageLayout& l) {
         // The fourth double of the course reals (3 * 8 bytes in), named previousOutputsTime in
         // the message.
         patchImage(i, l.courseReals + 3 * 8, std::numeric_limits<double>::infinity());
     },
     "previousOutputsTime = inf"},
    {"last intInfo word of the start", fmi2ModelExchange, kInit,
     [](Image& i, const StateImageLayout& l) { patchImage(i, l.startIntInfo + 12 * 4, int32_t{-5}); },
     "intInfo[12] = -5 in the start of initialization"},
};

// The empty fixture only carries the case parameter; all the work is in ImageRefusal::run.
class ModelAImages : public ::testing::TestWithParam<DamagedImage> {};

TEST_P(ModelAImages, AreRefusedAndTheInstanceGoesOn) { ImageRefusal(kModelA, GetParam()).run(); }

// Makes one test per entry of kCases, each shown by the case's name.
INSTANTIATE_TEST_SUITE_P(Damaged, ModelAImages, ::testing::ValuesIn(kCases));
}  // namespace
