// A whole run of each library with the N-th call of the host's allocator failing, for every N the
// run makes: each call that does not answer fmi2OK says why through the logger during the call,
// with that status or worse; the instance the host holds stays usable up to fmi2FreeInstance,
// which gives the host every block back.
#include <string>
#include <tuple>
#include <vector>

#include "run_recorder.h"

namespace {
// This selects which of RecordingHost's two injection calls sweep makes for each N:
// failAllocationAt for onlyTheNth, failAllocationFrom for fromTheNthOn.
enum class FailureMode { onlyTheNth, fromTheNthOn };

// This indexes the names in fmi2Status order 0 to 5. Any other value is printed as "status N", so
// an out-of-range answer never reads past the array.
std::string statusName(int status) {
    static const char* const kNames[] = {"fmi2OK",    "fmi2Warning", "fmi2Discard",
                                         "fmi2Error", "fmi2Fatal",   "fmi2Pending"};
    return status >= 0 && status <= 5 ? kNames[status] : "status " + std::to_string(status);
}

// Drives one instance through its calls and notes every answer that came without a message.
class CheckedRun {
public:
    // Only references are held, so the library, host and LibraryInfo must outlive the run.
    CheckedRun(FmuLibrary& fmu, RecordingHost& host, const LibraryInfo& library, fmi2Type type)
        : fmu_(fmu), host_(host), library_(library), type_(type) {}

    const std::vector<std::string>& silent() const { return silent_; }
    // What the calls from the first fmi2Reset on answered, and the allocations made before it.
    const std::vector<fmi2Status>& afterReset() const { return afterReset_; }
    // This is the host's allocation count just before the first fmi2Reset. sweep compares it with
    // N to tell whether the injected failure came before the reset.
    long long allocationsBeforeReset() const { return allocationsBeforeReset_; }

    // The fixed call order is: set up, initialise with a read, early state and write, two steps, a
    // state round-trip and a directional derivative. Then the early state is restored, one step is
    // taken, both states are freed, and the instance is reset, re-initialised, stepped,
    // terminated, reset again and freed. Every call except instantiate and free goes through
    // check.
    void whole() {
        const size_t before = host_.lines().size();
        fmi2Component c =
            fmu_.instantiate("sweep", type_, library_.guid, nullptr, host_.callbacks(), fmi2False, fmi2False);
        if (c == nullptr) {
            // A NULL instance needs an fmi2Error or worse message logged during instantiation.
            // With no instance, nothing else can be called.
            if (!reported(before, fmi2Error)) silent_.push_back("fmi2Instantiate: NULL without a message");
            return;
        }
        check("fmi2SetupExperiment", [&] { return setUp(c); });
        check("fmi2EnterInitializationMode", [&] { return fmu_.enterInitializationMode(c); });
        const fmi2ValueReference parameter = reference(kCategoryParameter, 0);
        double value = 0.0;
        check("fmi2GetReal (initialisation mode)", [&] { return fmu_.getReal(c, &parameter, 1, &value); });
        // This state is taken in initialisation mode so that restoring it later puts the instance
        // back into that mode.
        fmi2FMUstate early = nullptr;
        check("fmi2GetFMUstate (initialisation mode)", [&] { return fmu_.getFMUstate(c, &early); });
        check("fmi2SetReal (initialisation mode)", [&] { return fmu_.setReal(c, &parameter, 1, &value); });
        check("fmi2ExitInitializationMode", [&] { return fmu_.exitInitializationMode(c); });
        steps(c, 2);
        fmi2FMUstate state = nullptr;
        check("fmi2GetFMUstate", [&] { return fmu_.getFMUstate(c, &state); });
        if (state != nullptr) images(c, state);
        derivative(c);
        // Setting the early state returns the instance to initialisation mode, so it must be
        // exited again and time_ restarted at 0 before stepping.
        if (early != nullptr) {
            check("fmi2SetFMUstate (initialisation mode)", [&] { return fmu_.setFMUstate(c, early); });
            check("fmi2ExitInitializationMode (restored)", [&] { return fmu_.exitInitializationMode(c); });
            time_ = 0.0;
            steps(c, 1);
        }
        check("fmi2FreeFMUstate", [&] { return fmu_.freeFMUstate(c, &state); });
        check("fmi2FreeFMUstate (initialisation mode)", [&] { return fmu_.freeFMUstate(c, &early); });
        // The count is read before resetDone_ is set, so the reset's own allocations and statuses
        // fall on the after-reset side.
        allocationsBeforeReset_ = RecordingHost::allocationsMade();
        resetDone_ = true;
        check("fmi2Reset", [&] { return fmu_.reset(c); });
        check("fmi2SetupExperiment (after reset)", [&] { return setUp(c); });
        // After the reset the experiment starts again at 0, so the step times must restart too.
        time_ = 0.0;
        check("fmi2EnterInitializationMode (after reset)", [&] { return fmu_.enterInitializationMode(c); });
        check("fmi2ExitInitializationMode (after reset)", [&] { return fmu_.exitInitializationMode(c); });
        steps(c, 1);
        check("fmi2Terminate", [&] { return fmu_.terminate(c); });
        check("fmi2Reset (terminated)", [&] { return fmu_.reset(c); });
        // fmi2FreeInstance returns nothing, so there is no status to check. The host's byte count
        // after it is what sweep checks.
        fmu_.freeInstance(c);
    }

private:
    // Setup uses no tolerance, start time 0 and no stop time.
    fmi2Status setUp(fmi2Component c) { return fmu_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0); }

    // A message of this status or worse among the lines logged since `before`.
    bool reported(size_t before, fmi2Status status) const {
        const std::vector<LoggedLine> lines = host_.lines();
        for (size_t k = before; k < lines.size(); ++k)
            if (lines[k].status >= status) return true;
        return false;
    }

    template <typename Call>
    fmi2Status check(const std::string& name, Call call) {
        // Counting the lines first limits the search to messages logged during this call.
        const size_t before = host_.lines().size();
        const fmi2Status status = call();
        // The message must be at least as severe as the answer. For example, fmi2Error with only a
        // warning logged is a finding.
        if (status != fmi2OK && !reported(before, status))
            silent_.push_back(name + ": " + statusName(status) + " without a message");
        // The instance stays usable: nothing it answers makes the host give it up.
        if (status == fmi2Fatal) silent_.push_back(name + ": fmi2Fatal on an instance that can go on");
        // From the first reset on, every status is recorded so sweep can compare the sequence with
        // the failure-free run.
        if (resetDone_) afterReset_.push_back(status);
        return status;
    }

    // Co-simulation takes count steps of 0.01 s. Model exchange runs event iteration, takes count
    // explicit Euler steps of 0.01 s, then enters event mode and iterates again. Both advance
    // time_.
    void steps(fmi2Component c, int count) {
        if (type_ == fmi2CoSimulation) {
            for (int step = 0; step < count; ++step) {
                check("fmi2DoStep", [&] { return fmu_.doStep(c, time_, 0.01, fmi2True); });
                time_ += 0.01;
            }
            return;
        }
        const size_t nx = static_cast<size_t>(library_.states);
        const size_t nz = static_cast<size_t>(library_.indicators);
        // The extra element gives each buffer storage even when the library has no states or no
        // indicators.
        std::vector<double> x(nx + 1), dx(nx + 1), z(nz + 1);
        fmi2EventInfo info{};
        // Setting the flag makes the iteration run at least once. The 10-pass cap bounds a library
        // that keeps asking or fails without clearing the flag.
        info.newDiscreteStatesNeeded = fmi2True;
        for (int pass = 0; pass < 10 && info.newDiscreteStatesNeeded; ++pass)
            check("fmi2NewDiscreteStates", [&] { return fmu_.newDiscreteStates(c, &info); });
        check("fmi2EnterContinuousTimeMode", [&] { return fmu_.enterContinuousTimeMode(c); });
        check("fmi2GetContinuousStates", [&] { return fmu_.getContinuousStates(c, x.data(), nx); });
        for (int step = 0; step < count; ++step) {
            check("fmi2GetDerivatives", [&] { return fmu_.getDerivatives(c, dx.data(), nx); });
            // This is an explicit Euler step: each state moves by 0.01 times its derivative.
            for (size_t k = 0; k < nx; ++k) x[k] += 0.01 * dx[k];
            time_ += 0.01;
            check("fmi2SetTime", [&] { return fmu_.setTime(c, time_); });
            check("fmi2SetContinuousStates", [&] { return fmu_.setContinuousStates(c, x.data(), nx); });
            check("fmi2GetEventIndicators", [&] { return fmu_.getEventIndicators(c, z.data(), nz); });
            fmi2Boolean enterEventMode = fmi2False, terminateSimulation = fmi2False;
            check("fmi2CompletedIntegratorStep",
                  [&] { return fmu_.completedIntegratorStep(c, fmi2True, &enterEventMode, &terminateSimulation); });
        }
        check("fmi2EnterEventMode", [&] { return fmu_.enterEventMode(c); });
        info.newDiscreteStatesNeeded = fmi2True;
        for (int pass = 0; pass < 10 && info.newDiscreteStatesNeeded; ++pass)
            check("fmi2NewDiscreteStates (event)", [&] { return fmu_.newDiscreteStates(c, &info); });
        check("fmi2EnterContinuousTimeMode (event)", [&] { return fmu_.enterContinuousTimeMode(c); });
    }

    // The state through an image and back into the instance.
    void images(fmi2Component c, fmi2FMUstate state) {
        size_t size = 0;
        if (check("fmi2SerializedFMUstateSize", [&] { return fmu_.serializedFMUstateSize(c, state, &size); }) != fmi2OK)
            return;
        std::vector<char> image(size);
        if (check("fmi2SerializeFMUstate", [&] { return fmu_.serializeFMUstate(c, state, image.data(), size); }) !=
            fmi2OK)
            return;
        fmi2FMUstate restored = nullptr;
        check("fmi2DeSerializeFMUstate", [&] { return fmu_.deSerializeFMUstate(c, image.data(), size, &restored); });
        // A NULL result means nothing was built, so there is nothing to set or free.
        if (restored == nullptr) return;
        check("fmi2SetFMUstate", [&] { return fmu_.setFMUstate(c, restored); });
        check("fmi2FreeFMUstate (image)", [&] { return fmu_.freeFMUstate(c, &restored); });
    }

    // The unknowns are all state derivatives and the knowns are all states. With every seed at
    // 1.0, the result is the Jacobian times a vector of ones, and only the call's status is
    // checked.
    void derivative(fmi2Component c) {
        std::vector<fmi2ValueReference> unknowns, knowns;
        for (int k = 0; k < library_.states; ++k) {
            unknowns.push_back(reference(kCategoryDerivative, static_cast<unsigned>(k)));
            knowns.push_back(reference(kCategoryState, static_cast<unsigned>(k)));
        }
        std::vector<double> seed(knowns.size(), 1.0), result(unknowns.size());
        check("fmi2GetDirectionalDerivative", [&] {
            return fmu_.getDirectionalDerivative(c, unknowns.data(), unknowns.size(), knowns.data(), knowns.size(),
                                                 seed.data(), result.data());
        });
    }

    FmuLibrary& fmu_;
    RecordingHost& host_;
    const LibraryInfo& library_;
    fmi2Type type_;
    // This is the simulation time the step helpers advance. It is restarted wherever the instance
    // restarts.
    double time_ = 0.0;
    std::vector<std::string> silent_;
    // This stays false until just before the first fmi2Reset and switches check to recording into
    // afterReset_.
    bool resetDone_ = false;
    long long allocationsBeforeReset_ = 0;
    std::vector<fmi2Status> afterReset_;
};

class AllocationSweep : public ::testing::TestWithParam<std::tuple<LibraryInfo, fmi2Type>> {
protected:
    // Each test loads the library once, and every run of the sweep reuses that load.
    void SetUp() override { ASSERT_TRUE(fmu_.load(library().path)) << fmu_.error; }
    // With 0, as in sweep's failure-free run, no allocation fails. TearDown clears injection even
    // when a test ends early.
    void TearDown() override { RecordingHost::failAllocationFrom(0); }

    const LibraryInfo& library() const { return std::get<0>(GetParam()); }
    fmi2Type type() const { return std::get<1>(GetParam()); }

    // Every N of the run, failing as `mode` says; the findings of all N in one list.
    void sweep(FailureMode mode) {
        long long calls = 0;
        std::vector<fmi2Status> expectedAfterReset;
        {
            RecordingHost host;
            CheckedRun run(fmu_, host, library(), type());
            RecordingHost::failAllocationAt(0);
            run.whole();
            calls = RecordingHost::allocationsMade();
            RecordingHost::failAllocationFrom(0);
            // If the run already has findings without injection, the sweep could not tell injected
            // failures apart, so it stops here.
            ASSERT_EQ(run.silent(), std::vector<std::string>{}) << "the run fails without any injected failure";
            expectedAfterReset = run.afterReset();
        }
        ASSERT_GT(calls, 0);
        std::vector<std::string> findings;
        // The counters are global to the host, so each run is judged by its change from these
        // values, not by zero.
        const long long bytesBefore = RecordingHost::outstandingBytes();
        const long long foreignBefore = RecordingHost::foreignFrees();
        for (long long n = 1; n <= calls; ++n) {
            RecordingHost host;
            CheckedRun run(fmu_, host, library(), type());
            if (mode == FailureMode::onlyTheNth) {
                RecordingHost::failAllocationAt(n);
            } else {
                RecordingHost::failAllocationFrom(n);
            }
            run.whole();
            // Injection is switched off right after the run, so nothing that follows meets a
            // failing allocation.
            RecordingHost::failAllocationFrom(0);
            const std::string at = "N = " + std::to_string(n) + ": ";
            for (const std::string& silent : run.silent()) findings.push_back(at + silent);
            // With one failure before it, the reset gives an instance that runs as if none had been.
            if (mode == FailureMode::onlyTheNth && run.allocationsBeforeReset() >= n &&
                run.afterReset() != expectedAfterReset)
                findings.push_back(at + "the run after fmi2Reset differs from the run without failures");
            // After fmi2FreeInstance, the outstanding bytes must be back at their level before the
            // sweep.
            if (RecordingHost::outstandingBytes() != bytesBefore) findings.push_back(at + "memory kept after the free");
            if (RecordingHost::foreignFrees() != foreignBefore) findings.push_back(at + "foreign or double free");
            // An assertion failure inside a run ends the sweep instead of repeating it for every
            // later N.
            if (HasFatalFailure()) return;
        }
        std::string listed;
        for (const std::string& finding : findings) listed += "\n  " + finding;
        // All findings go out in one failure message, each prefixed with its N.
        EXPECT_TRUE(findings.empty()) << findings.size() << " findings over " << calls << " allocations:" << listed;
    }

    FmuLibrary fmu_;
};

TEST_P(AllocationSweep, EveryFailedAllocationIsReportedAndLeavesTheInstanceUsable) { sweep(FailureMode::onlyTheNth); }

TEST_P(AllocationSweep, AllocationsFailingFromTheNthOnAreReportedAndLeaveTheInstanceUsable) {
    sweep(FailureMode::fromTheNthOn);
}

// Each library is swept both as model exchange and as co-simulation.
INSTANTIATE_TEST_SUITE_P(Libraries, AllocationSweep,
                         ::testing::Combine(::testing::ValuesIn(kLibraries),
                                            ::testing::Values(fmi2ModelExchange, fmi2CoSimulation)),
                         typedCaseName);
}  // namespace
