// Call-sequence fuzzing: random sequences of all 44 functions with random states, value
// references, counts, NULL pointers, extreme values, step sizes and FMU-state images. Every call
// must return a valid status within a bounded time, and every byte taken from the host must be
// given back once the instances are freed. The seed is fixed (FMU_FUZZ_SEED overrides it), the
// running time per library is FMU_FUZZ_SECONDS (default set by the build).
#include <string.h>

#include <cmath>
#include <limits>
#include <random>

#include "robustness_support.h"

namespace {
// Limit on one call's wall time; a whole episode is allowed ten times this, 200 s.
constexpr double kSlowCallSeconds = 20.0;
// Applies instead of kSlowCallSeconds when any line logged during the call contains
// CV_TOO_MUCH_WORK.
constexpr double kWorkLimitSeconds = 120.0;
// Counts passed with non-null arrays are clamped to this, which keeps every access within the
// 256-entry arrays.
constexpr size_t kBuffer = 64;
// The value arrays also serve the state and event-indicator calls with the library's counts.
constexpr size_t kArray = 256;
// With logging on, every model evaluation is a line, and one step of a diverging model may take
// the integrator's full work limit of 100000 internal steps: a flood is well beyond that.
constexpr size_t kMaxLinesPerCall = 1000000;

// Keeps up to three live instances (one for single-instance libraries), picks one of 44 function
// indices per call with random arguments, and records each instance's FMU states so release can
// free them before freeInstance. A new Fuzzer is built per episode with seed plus episode number,
// so a failing episode can be replayed from its seed.
class Fuzzer {
public:
    // Two copies of the host's callbacks, one without a logger and one without an allocator, which
    // instantiate passes now and then.
    Fuzzer(FmuLibrary& fmu, const LibraryInfo& library, uint64_t seed) : fmu_(fmu), library_(library), random_(seed) {
        noLogger_ = *host_.callbacks();
        noLogger_.logger = nullptr;
        noAllocator_ = *host_.callbacks();
        noAllocator_.allocateMemory = nullptr;
    }

    // One episode: a few instances, a random call sequence, then everything freed.
    void episode(int calls) {
        // Stops early on a fatal failure; each iteration instantiates when no instance exists, or
        // otherwise with a 3% chance, then makes one call, and at the end every remaining instance
        // is released from the back.
        for (int k = 0; k < calls && !::testing::Test::HasFatalFailure(); ++k) {
            if (instances_.empty() || chance(0.03)) instantiate();
            callOne();
        }
        while (!instances_.empty()) release(instances_.size() - 1);
    }

    long long callsMade() const { return callsMade_; }

private:
    // time is the fuzzer's own record of the current time, moved by setTime and successful doStep
    // and set back to 0 by reset; states holds the FMU states obtained so far.
    struct Instance {
        fmi2Component c;
        fmi2Type type;
        double time;
        std::vector<fmi2FMUstate> states;
    };

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    // Requires n of at least 1, as n - 1 is the upper bound.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    int pickInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // 40% of the time one of the 13 special values (signed zeros, NaN, infinities, extremes, a
    // denormal, values just past the 32-bit integer range), otherwise uniform in [-10, 10).
    double randomReal() {
        static const double specials[] = {0.0,
                                          -0.0,
                                          1.0,
                                          -1.0,
                                          std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          1e308,
                                          -1e308,
                                          std::numeric_limits<double>::denorm_min(),
                                          1e-300,
                                          2147483648.0,
                                          -2147483649.0};
        if (chance(0.4)) return specials[pick(sizeof(specials) / sizeof(specials[0]))];
        return std::uniform_real_distribution<double>(-10.0, 10.0)(random_);
    }

    // Every integer is one of the eight special values, including both int limits.
    int randomInteger() {
        static const int specials[] = {0, 1, -1, 2, 3, 100, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
        return specials[pick(sizeof(specials) / sizeof(specials[0]))];
    }

    // Packs demand into bits 28 to 31, category into 24 to 27 and index into 0 to 23: demand 1,
    // category 2 and index 5 give 0x12000005. One draw in 20 is all ones instead.
    fmi2ValueReference randomReference() {
        if (chance(0.05)) return 0xFFFFFFFFu;
        unsigned category = chance(0.7) ? static_cast<unsigned>(pickInt(1, 6)) : static_cast<unsigned>(pickInt(0, 15));
        unsigned index = 0;
        switch (pickInt(0, 3)) {
            case 0: index = static_cast<unsigned>(pickInt(0, 3)); break;
            case 1: index = static_cast<unsigned>(pickInt(0, 400)); break;
            case 2: index = 0xFFFFFFu; break;
            default: index = static_cast<unsigned>(pickInt(0, 0xFFFFFF)); break;
        }
        unsigned demand = chance(0.8) ? static_cast<unsigned>(pickInt(0, 3)) : static_cast<unsigned>(pickInt(0, 15));
        return (demand << 28) | (category << 24) | index;
    }

    // A count and whether the arrays are passed: counts above the buffer only with NULL arrays.
    size_t randomCount() {
        // 10% zero, 45% from 1 to 4, otherwise from 1 to 64.
        if (chance(0.1)) return 0;
        if (chance(0.5)) return static_cast<size_t>(pickInt(1, 4));
        return static_cast<size_t>(pickInt(1, static_cast<int>(kBuffer)));
    }

    const char* randomString() {
        // Static, so the returned pointers stay valid after return while they sit in the strings
        // array for the call.
        static std::string longText(3000, 'x');
        static const char* texts[] = {"", "text", "%s%n%d%%", "\xff\xfe broken utf-8", nullptr};
        if (chance(0.15)) return longText.c_str();
        return texts[pick(5)];
    }

    // Counts every checked call and requires a status that validStatus accepts.
    void check(fmi2Status status, const char* what) {
        ++callsMade_;
        EXPECT_TRUE(validStatus(status)) << what << " returned " << status;
    }

    // Does nothing once 1 or 3 instances are live. Name, type (3% an arbitrary value from -1 to
    // 5), GUID (10% null or wrong), resource location and callbacks are all drawn at random, and
    // only non-null components are kept.
    void instantiate() {
        const bool single = library_.singleInstance;
        if (instances_.size() >= (single ? 1u : 3u)) return;
        const char* names[] = {"fuzz", "", "%s%s%s%n", nullptr};
        // longName lives only for this call, so the library must not keep the pointer past
        // instantiate.
        std::string longName(5000, 'n');
        const char* name = chance(0.1) ? longName.c_str() : names[chance(0.8) ? 0 : pick(4)];
        fmi2Type type = chance(0.5) ? fmi2ModelExchange : fmi2CoSimulation;
        if (chance(0.03)) type = static_cast<fmi2Type>(pickInt(-1, 5));
        const char* guid = chance(0.9) ? library_.guid : (chance(0.5) ? nullptr : "{not-the-guid}");
        const char* locations[] = {nullptr, "", "file:///tmp", "file:/nonexistent%20dir", "http://x/y", "%%%"};
        const char* location = locations[pick(6)];
        const fmi2CallbackFunctions* callbacks = host_.callbacks();
        if (chance(0.05)) callbacks = nullptr;
        else if (chance(0.05)) callbacks = &noLogger_;
        else if (chance(0.03)) callbacks = &noAllocator_;
        fmi2Component c = fmu_.instantiate(name, type, guid, location, callbacks, pickInt(0, 1), pickInt(0, 1));
        ++callsMade_;
        if (c != nullptr) instances_.push_back({c, type, 0.0, {}});
    }

    // Frees each state through a copy, so the stored handle stays as it was, and expects
    // freeFMUstate to set the copy to nullptr.
    void release(size_t which) {
        Instance& instance = instances_[which];
        for (fmi2FMUstate& state : instance.states) {
            fmi2FMUstate copy = state;
            check(fmu_.freeFMUstate(instance.c, &copy), "fmi2FreeFMUstate");
            EXPECT_EQ(copy, nullptr);
        }
        fmu_.freeInstance(instance.c);
        // Erasing shifts later instances, so no Instance pointer into instances_ may be used after
        // this.
        instances_.erase(instances_.begin() + static_cast<long>(which));
    }

    void callOne() {
        const bool nullComponent = chance(0.02);
        // 2% of calls use a null component; those, and calls made while no instance exists, work
        // on the static placeholder nobody instead of a real Instance.
        Instance* instance = instances_.empty() ? nullptr : &instances_[pick(instances_.size())];
        fmi2Component c = nullComponent || instance == nullptr ? nullptr : instance->c;
        static Instance nobody{nullptr, fmi2ModelExchange, 0.0, {}};
        if (instance == nullptr || nullComponent) instance = &nobody;

        // Stack arrays refilled with fresh random values on every call.
        fmi2ValueReference vr[kArray];
        double reals[kArray];
        int integers[kArray];
        const char* strings[kArray];
        for (size_t k = 0; k < kArray; ++k) {
            vr[k] = randomReference();
            reals[k] = randomReal();
            integers[k] = randomInteger();
            strings[k] = randomString();
        }
        size_t n = randomCount();
        const bool nullVr = chance(0.05);
        const bool nullValues = chance(0.05);
        // A count of up to 2^20 is drawn 30% of the time when either array is null, but the next
        // lines clamp it to 64 unless both are null: with only vrs null, n = 500000 becomes 64.
        if ((nullVr || nullValues) && chance(0.3)) n = static_cast<size_t>(pickInt(1, 1 << 20));
        if (!nullVr && !nullValues && n > kBuffer) n = kBuffer;
        if (nullVr && !nullValues && n > kBuffer) n = kBuffer;
        if (!nullVr && nullValues && n > kBuffer) n = kBuffer;
        fmi2ValueReference* vrs = nullVr ? nullptr : vr;

        // Indices 0 to 42 pick a named case in callFunction, and 43 falls to the default,
        // getStringStatus.
        const int function = pickInt(0, 43);
        // Clearing the log first means lines counts only this call's output.
        host_.clear();
        const auto callStart = std::chrono::steady_clock::now();
        callFunction(function, c, *instance, nullComponent, vr, reals, integers, strings, n, vrs, nullValues);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - callStart).count();
        const std::vector<LoggedLine> logged = host_.lines();
        const size_t lines = logged.size();
        if (trace_) {
            printf("call %d on %p (n %zu): host bytes %lld, instances %zu\n", function, c, n,
                   RecordingHost::outstandingBytes(), instances_.size());
        }
        // Parameters set to values such as 1e-300 make a model so stiff that CVODE crawls until its
        // work limit (100000 steps) ends the step with an error: bounded work, but under the
        // sanitizers it takes some 20 to 30 s.
        bool workLimit = false;
        for (const LoggedLine& line : logged)
            if (line.message.find("CV_TOO_MUCH_WORK") != std::string::npos) workLimit = true;
        EXPECT_LT(took, workLimit ? kWorkLimitSeconds : kSlowCallSeconds)
            << "function " << function << " took " << took << " s";
        // The message is streamed only when the expectation fails, that is with at least
        // kMaxLinesPerCall lines, so front and back always have an element.
        EXPECT_LT(lines, kMaxLinesPerCall) << "function " << function << " logged " << lines << " lines, the first: "
                                  << logged.front().message << "\n the last: " << logged.back().message;
    }

    void callFunction(int function, fmi2Component c, Instance& instanceRef, bool nullComponent, fmi2ValueReference* vr,
                      double* reals, int* integers, const char** strings, size_t n, fmi2ValueReference* vrs,
                      bool nullValues) {
        Instance* instance = &instanceRef;
        switch (function) {
            case 0: EXPECT_STREQ(fmu_.getTypesPlatform(), "default"); break;
            case 1: EXPECT_STREQ(fmu_.getVersion(), "2.0"); break;
            case 2: {
                const char* categories[] = {"logAll", nullptr, "", "%s"};
                // With nullValues, the count n (possibly up to 2^20) goes with a null category
                // array; otherwise 0 to 4 entries of the four-element array.
                check(fmu_.setDebugLogging(c, pickInt(0, 1), nullValues ? n : pick(5),
                                           nullValues ? nullptr : categories),
                      "fmi2SetDebugLogging");
                break;
            }
            case 3: instantiate(); break;
            case 4:
                // Releases the picked instance 30% of the time, finding its index by pointer
                // difference, which holds because instance points into instances_ whenever
                // nullComponent is false and instances_ is not empty.
                if (!nullComponent && !instances_.empty() && chance(0.3)) {
                    release(static_cast<size_t>(instance - instances_.data()));
                } else if (c == nullptr) {
                    fmu_.freeInstance(nullptr);
                }
                break;
            case 5:
                check(fmu_.setupExperiment(c, pickInt(0, 1), randomReal(), chance(0.7) ? 0.0 : randomReal(),
                                           pickInt(0, 1), chance(0.5) ? 10.0 : randomReal()),
                      "fmi2SetupExperiment");
                break;
            case 6: check(fmu_.enterInitializationMode(c), "fmi2EnterInitializationMode"); break;
            case 7: check(fmu_.exitInitializationMode(c), "fmi2ExitInitializationMode"); break;
            case 8: check(fmu_.terminate(c), "fmi2Terminate"); break;
            // The tracked time is set back to 0 whatever status reset returns.
            case 9: check(fmu_.reset(c), "fmi2Reset"); instance->time = 0.0; break;
            case 10: check(fmu_.getReal(c, vrs, n, nullValues ? nullptr : reals), "fmi2GetReal"); break;
            case 11: check(fmu_.getInteger(c, vrs, n, nullValues ? nullptr : integers), "fmi2GetInteger"); break;
            case 12: check(fmu_.getBoolean(c, vrs, n, nullValues ? nullptr : integers), "fmi2GetBoolean"); break;
            case 13: {
                check(fmu_.getString(c, vrs, n, nullValues ? nullptr : strings), "fmi2GetString");
                // Whatever came back must be readable text.
                if (!nullValues)
                    for (size_t k = 0; k < n && k < kBuffer; ++k)
                        if (strings[k] != nullptr) (void)strlen(strings[k]);
                break;
            }
            case 14: check(fmu_.setReal(c, vrs, n, nullValues ? nullptr : reals), "fmi2SetReal"); break;
            case 15: check(fmu_.setInteger(c, vrs, n, nullValues ? nullptr : integers), "fmi2SetInteger"); break;
            case 16: check(fmu_.setBoolean(c, vrs, n, nullValues ? nullptr : integers), "fmi2SetBoolean"); break;
            case 17: check(fmu_.setString(c, vrs, n, nullValues ? nullptr : strings), "fmi2SetString"); break;
            case 18: {
                fmi2FMUstate state = nullptr;
                check(fmu_.getFMUstate(c, chance(0.05) ? nullptr : &state), "fmi2GetFMUstate");
                if (state != nullptr) instance->states.push_back(state);
                break;
            }
            case 19:
                // Passes a null state 10% of the time and whenever the instance has none stored.
                check(fmu_.setFMUstate(c, instance->states.empty() || chance(0.1) ? nullptr
                                                                                 : instance->states[pick(instance->states.size())]),
                      "fmi2SetFMUstate");
                break;
            case 20: {
                // Null-handle frees go through with any component; a stored state is freed only
                // through a real component, which must null the stored handle before the entry is
                // erased.
                if (instance->states.empty() || chance(0.1)) {
                    fmi2FMUstate none = nullptr;
                    check(fmu_.freeFMUstate(c, chance(0.5) ? &none : nullptr), "fmi2FreeFMUstate");
                } else if (c != nullptr) {
                    size_t which = pick(instance->states.size());
                    check(fmu_.freeFMUstate(c, &instance->states[which]), "fmi2FreeFMUstate");
                    EXPECT_EQ(instance->states[which], nullptr);
                    instance->states.erase(instance->states.begin() + static_cast<long>(which));
                }
                break;
            }
            case 21: {
                size_t size = 12345;
                fmi2FMUstate state = instance->states.empty() || chance(0.1) ? nullptr : instance->states[pick(instance->states.size())];
                check(fmu_.serializedFMUstateSize(c, state, chance(0.05) ? nullptr : &size), "fmi2SerializedFMUstateSize");
                break;
            }
            case 22:
            // Two indices share the round trip, so it is picked twice as often as one function.
            case 23: serializeRoundTrip(c, *instance); break;
            case 24: {
                // Up to 8 unknowns taken from vr[0..7] and up to 8 knowns from vr[8..15]; reals
                // and out hold far more than 8 entries.
                const size_t unknowns = static_cast<size_t>(pickInt(0, 8));
                const size_t knowns = static_cast<size_t>(pickInt(0, 8));
                double out[kBuffer];
                check(fmu_.getDirectionalDerivative(c, chance(0.05) ? nullptr : vr, unknowns, chance(0.05) ? nullptr : vr + 8,
                                                    knowns, chance(0.05) ? nullptr : reals, chance(0.05) ? nullptr : out),
                      "fmi2GetDirectionalDerivative");
                break;
            }
            case 25: check(fmu_.enterEventMode(c), "fmi2EnterEventMode"); break;
            case 26: {
                fmi2EventInfo info{};
                check(fmu_.newDiscreteStates(c, chance(0.05) ? nullptr : &info), "fmi2NewDiscreteStates");
                break;
            }
            case 27: check(fmu_.enterContinuousTimeMode(c), "fmi2EnterContinuousTimeMode"); break;
            case 28: {
                fmi2Boolean event = 0;
                fmi2Boolean stop = 0;
                check(fmu_.completedIntegratorStep(c, pickInt(0, 1), chance(0.05) ? nullptr : &event,
                                                   chance(0.05) ? nullptr : &stop),
                      "fmi2CompletedIntegratorStep");
                break;
            }
            case 29: {
                // 60% of the time moves 0 to 0.20 in steps of 0.01 past the tracked time,
                // otherwise any randomReal, including NaN.
                double t = chance(0.6) ? instance->time + 0.01 * pickInt(0, 20) : randomReal();
                check(fmu_.setTime(c, t), "fmi2SetTime");
                instance->time = t;
                break;
            }
            case 30: check(fmu_.setContinuousStates(c, nullValues ? nullptr : reals, stateCount(n)), "fmi2SetContinuousStates"); break;
            case 31: check(fmu_.getDerivatives(c, nullValues ? nullptr : reals, stateCount(n)), "fmi2GetDerivatives"); break;
            case 32: check(fmu_.getEventIndicators(c, nullValues ? nullptr : reals, indicatorCount(n)), "fmi2GetEventIndicators"); break;
            case 33: check(fmu_.getContinuousStates(c, nullValues ? nullptr : reals, stateCount(n)), "fmi2GetContinuousStates"); break;
            case 34:
                check(fmu_.getNominalsOfContinuousStates(c, nullValues ? nullptr : reals, stateCount(n)),
                      "fmi2GetNominalsOfContinuousStates");
                break;
            case 35:
                check(fmu_.setRealInputDerivatives(c, vrs, n, nullValues ? nullptr : integers, nullValues ? nullptr : reals),
                      "fmi2SetRealInputDerivatives");
                break;
            case 36:
                // Fills the derivative orders -1 to 3 over the first 64 entries, which covers n
                // whenever the array is passed.
                for (size_t k = 0; k < kBuffer; ++k) integers[k] = pickInt(-1, 3);
                check(fmu_.getRealOutputDerivatives(c, vrs, n, nullValues ? nullptr : integers, nullValues ? nullptr : reals),
                      "fmi2GetRealOutputDerivatives");
                break;
            case 37: {
                static const double steps[] = {0.01, 0.1, 0.5, 1.0, 0.0, -0.1, 5.0};
                // Steps stay within a range a simulation can finish: a model with a sample every
                // 20 ms needs 5e9 events for a step of 1e8 s, a host's request, not a fault.
                static const double oddSteps[] = {std::numeric_limits<double>::quiet_NaN(),
                                                  std::numeric_limits<double>::infinity(), -1.0, 1e-300, 1e-15};
                // 85% from the common steps, including zero and negative ones; otherwise half the
                // odd steps, half randomReal scaled by 0.1.
                double h = chance(0.85) ? steps[pick(7)] : chance(0.5) ? oddSteps[pick(5)] : randomReal() * 1e-1;
                // Finite steps above 10 in magnitude become +10: 1e308 * 0.1 and -1e308 * 0.1 both
                // give 10. NaN and infinity pass through because isfinite rejects them.
                if (!(std::fabs(h) <= 10.0) && std::isfinite(h)) h = 10.0;
                double t = chance(0.8) ? instance->time : randomReal();
                fmi2Status status = fmu_.doStep(c, t, h, pickInt(0, 1));
                check(status, "fmi2DoStep");
                // The tracked time moves only on fmi2OK with a finite end time.
                if (status == fmi2OK && std::isfinite(t + h)) instance->time = t + h;
                break;
            }
            case 38: check(fmu_.cancelStep(c), "fmi2CancelStep"); break;
            case 39: {
                fmi2Status value = fmi2OK;
                check(fmu_.getStatus(c, randomKind(), chance(0.1) ? nullptr : &value), "fmi2GetStatus");
                break;
            }
            case 40: {
                double value = 0.0;
                check(fmu_.getRealStatus(c, randomKind(), chance(0.1) ? nullptr : &value), "fmi2GetRealStatus");
                break;
            }
            case 41: {
                int value = 0;
                check(fmu_.getIntegerStatus(c, randomKind(), chance(0.1) ? nullptr : &value), "fmi2GetIntegerStatus");
                break;
            }
            case 42: {
                fmi2Boolean value = 0;
                check(fmu_.getBooleanStatus(c, randomKind(), chance(0.1) ? nullptr : &value), "fmi2GetBooleanStatus");
                break;
            }
            default: {
                fmi2String value = nullptr;
                check(fmu_.getStringStatus(c, randomKind(), chance(0.1) ? nullptr : &value), "fmi2GetStringStatus");
                if (value != nullptr) (void)strlen(value);
                break;
            }
        }
    }

    // 70% the library's real count, otherwise n clamped to 64; the test asserts the real counts
    // fit the 256-entry arrays.
    size_t stateCount(size_t n) { return chance(0.7) ? static_cast<size_t>(library_.states) : (n > kBuffer ? kBuffer : n); }
    size_t indicatorCount(size_t n) {
        return chance(0.7) ? static_cast<size_t>(library_.indicators) : (n > kBuffer ? kBuffer : n);
    }
    // 90% one of kinds 0 to 3, otherwise anything from -2 to 40.
    fmi2StatusKind randomKind() { return static_cast<fmi2StatusKind>(chance(0.9) ? pickInt(0, 3) : pickInt(-2, 40)); }

    // Serialises a state (or not), damages the image in one of several ways, reads it back.
    void serializeRoundTrip(fmi2Component c, Instance& instance) {
        std::vector<char> image;
        if (!instance.states.empty() && c != nullptr) {
            fmi2FMUstate state = instance.states[pick(instance.states.size())];
            size_t size = 0;
            check(fmu_.serializedFMUstateSize(c, state, &size), "fmi2SerializedFMUstateSize");
            // Only images from 1 byte up to just under 2^26 bytes are serialised; 10% of the time
            // only half the size is given as the buffer length.
            if (size > 0 && size < (1u << 26)) {
                image.assign(size, 0);
                size_t given = chance(0.1) ? size / 2 : size;
                check(fmu_.serializeFMUstate(c, state, image.data(), given), "fmi2SerializeFMUstate");
            }
        }
        // Without a serialised image, a zero-filled buffer of 0 to 4000 bytes is used instead.
        if (image.empty()) image.assign(static_cast<size_t>(pickInt(0, 4000)), 0);
        switch (pickInt(0, 5)) {
            case 0: break;  // intact
            case 1:
                // The bound pickInt(1, 8) is drawn again at each iteration, so how many bytes
                // change varies with the draws.
                for (int k = 0; k < pickInt(1, 8) && !image.empty(); ++k) image[pick(image.size())] = static_cast<char>(pickInt(0, 255));
                break;
            case 2: image.resize(image.size() / 2); break;
            case 3:
                for (char& byte : image) byte = static_cast<char>(pickInt(0, 255));
                break;
            case 4: image.insert(image.end(), 100, '\x7f'); break;
            default:
                // A size field or length word blown up.
                if (image.size() > 16) memset(image.data() + pick(image.size() - 8), 0xff, 8);
                break;
        }
        fmi2FMUstate state = nullptr;
        // An empty image always goes with null data and size 0.
        check(fmu_.deSerializeFMUstate(c, image.empty() || chance(0.05) ? nullptr : image.data(), image.size(),
                                       chance(0.05) ? nullptr : &state),
              "fmi2DeSerializeFMUstate");
        // Only states obtained through a real component are kept, so that release can free them
        // through it.
        if (state != nullptr) {
            if (c != nullptr) {
                instance.states.push_back(state);
                if (chance(0.5)) check(fmu_.setFMUstate(c, state), "fmi2SetFMUstate");
            }
        }
    }

    FmuLibrary& fmu_;
    const LibraryInfo& library_;
    // Seeded per episode from the test's seed, so the sequence of draws is the same on every run
    // with that seed.
    std::mt19937_64 random_;
    RecordingHost host_;
    fmi2CallbackFunctions noLogger_{};
    fmi2CallbackFunctions noAllocator_{};
    std::vector<Instance> instances_;
    long long callsMade_ = 0;
    // Setting FMU_FUZZ_TRACE prints one line per call with the host's outstanding bytes.
    bool trace_ = getenv("FMU_FUZZ_TRACE") != nullptr;
};

class CallSequenceFuzz : public ::testing::TestWithParam<LibraryInfo> {};

TEST_P(CallSequenceFuzz, EveryCallAnswersAndNothingLeaks) {
    const LibraryInfo& library = GetParam();
    // stateCount and indicatorCount may return these counts, so they must fit the 256-entry
    // arrays.
    ASSERT_LE(static_cast<size_t>(library.indicators), kArray);
    ASSERT_LE(static_cast<size_t>(library.states), kArray);
    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(library.path)) << fmu.error;
    const double seconds = envSeconds("FMU_FUZZ_SECONDS", envSeconds("FMU_FUZZ_DEFAULT_SECONDS", 5.0));
    // The seed is read as a double through envSeconds and then converted to an integer.
    const uint64_t seed = static_cast<uint64_t>(envSeconds("FMU_FUZZ_SEED", 20240611.0));
    RecordingHost::failAllocationFrom(0);
    // Taken once before any episode; after each episode the outstanding bytes must be back to it.
    const long long bytesBefore = RecordingHost::outstandingBytes();
    const auto start = std::chrono::steady_clock::now();
    long long calls = 0;
    int episodes = 0;
    // Runs episodes of 300 calls until the time budget is spent or any failure occurs, each with
    // seed plus episode number.
    for (;; ++episodes) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > seconds || HasFailure()) break;
        Fuzzer fuzzer(fmu, library, seed + static_cast<uint64_t>(episodes));
        const auto episodeStart = std::chrono::steady_clock::now();
        fuzzer.episode(300);
        calls += fuzzer.callsMade();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - episodeStart).count();
        EXPECT_LT(took, kSlowCallSeconds * 10) << "episode " << episodes << " (seed " << seed + episodes << ") hung";
        ASSERT_EQ(RecordingHost::outstandingBytes(), bytesBefore) << "host memory kept after episode " << episodes
                                                                  << " (seed " << seed + episodes << ")";
        ASSERT_EQ(RecordingHost::foreignFrees(), 0) << "episode " << episodes;
    }
    EXPECT_GT(calls, 0);
    RecordProperty("calls", std::to_string(calls));
    printf("%s: %d episodes, %lld calls\n", library.name, episodes, calls);
}

// One test per entry of kLibraries, named by libraryName.
INSTANTIATE_TEST_SUITE_P(Libraries, CallSequenceFuzz, ::testing::ValuesIn(kLibraries), libraryName);
}  // namespace
