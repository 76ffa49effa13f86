// Communication points as hosts compute them, and the output derivatives a host reads at them:
// after a step that ended on a time event just past the host's point, the host goes on from
// its own point with any step size; points and stop times off by more than summing rounds to
// are refused; the order-1 output derivatives at points that end on an event come from the
// integration before it.
#include <math.h>

#include <string>
#include <vector>

#include "robustness_support.h"

namespace {
const LibraryInfo* libraryNamed(const char* name) {
    for (const LibraryInfo& library : kLibraries)
        if (std::string(library.name) == name) return &library;
    return nullptr;
}

struct Session {
    FmuLibrary fmu;
    RecordingHost host;
    fmi2Component c = nullptr;

    // False when the library is not built.
    bool start(const char* name, double stopTime = 0.0) {
        const LibraryInfo* library = libraryNamed(name);
        if (library == nullptr || !fmu.load(library->path)) return false;
        c = fmu.instantiate("points", fmi2CoSimulation, library->guid, nullptr, host.callbacks(), fmi2False, fmi2False);
        EXPECT_NE(c, nullptr);
        if (c == nullptr) return false;
        useFixedSeeds(fmu, c, *library);
        EXPECT_EQ(fmu.setupExperiment(c, fmi2True, 1e-7, 0.0, stopTime > 0.0 ? fmi2True : fmi2False, stopTime), fmi2OK);
        EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
        return true;
    }
    ~Session() {
        if (c != nullptr) fmu.freeInstance(c);
    }
    double time() {
        double t = NAN;
        EXPECT_EQ(fmu.getRealStatus(c, fmi2LastSuccessfulTime, &t), fmi2OK);
        return t;
    }
    // Steps of h summed from t up to (not past) end; returns the host's point.
    double sumSteps(double t, double h, double end) {
        while (t + 0.5 * h < end) {
            const fmi2Status status = fmu.doStep(c, t, h, fmi2True);
            EXPECT_EQ(status, fmi2OK) << "at " << t;
            if (status != fmi2OK) break;
            t += h;
        }
        return t;
    }
};

// The load step of the model without noise is a time event at 30 s. Summing 20 ms steps misses
// it by some 5e-13 s: the step ends on it, and the host goes on from its own point with any
// step, zero included.
TEST(CommunicationPoints, TheHostsOwnEndIsAcceptedAfterAStepEndedOnAnEvent) {
    Session run;
    if (!run.start("Norbek_Source_Brisvale_0ZaZozuv_64")) GTEST_SKIP() << "library not built";
    double t = run.sumSteps(0.0, 0.02, 30.0);
    ASSERT_LT(t, 30.0);
    ASSERT_EQ(run.time(), 30.0) << "the step ends on the load step";
    for (double h : {0.0, 1e-12, 1e-9, 1e-7, 1e-6, 0.02}) {
        EXPECT_EQ(run.fmu.doStep(run.c, t, h, fmi2True), fmi2OK) << "h = " << h;
        t += h;
    }
    EXPECT_EQ(complaints(run.host), std::vector<std::string>{});
    EXPECT_NEAR(run.time(), t, 1e-12);
}

// 2 ms steps summed to the load step end 6e-12 s before it, far more than a microsecond's share
// of rounding: the host's next steps of a microsecond from its own point are accepted all the same.
TEST(CommunicationPoints, SmallStepsFollowALongSum) {
    Session run;
    if (!run.start("Norbek_Source_Brisvale_0ZaZozuv_64")) GTEST_SKIP() << "library not built";
    double t = run.sumSteps(0.0, 0.002, 30.0);
    ASSERT_LT(t, 30.0);
    ASSERT_EQ(run.time(), 30.0) << "the step ends on the load step";
    for (double h : {1e-6, 0.0, 1e-6}) {
        EXPECT_EQ(run.fmu.doStep(run.c, t, h, fmi2True), fmi2OK) << "h = " << h;
        t += h;
    }
    EXPECT_EQ(complaints(run.host), std::vector<std::string>{});
}

// Points behind or ahead of the instance time by more than the check's rounding are refused,
// and nothing moves; the right point is accepted afterwards.
TEST(CommunicationPoints, WrongPointsAreRefused) {
    Session run;
    if (!run.start("Norbek_Source_Cendrik")) GTEST_SKIP() << "library not built";
    for (int k = 0; k < 10; ++k) ASSERT_EQ(run.fmu.doStep(run.c, k, 1.0, fmi2True), fmi2OK);
    struct Point {
        double tc, h;
    };
    for (const Point& point : {Point{10.0 - 1e-8, 0.1}, Point{10.0 - 1e-9, 1.0}, Point{10.0 - 1e-11, 0.001},
                               Point{10.0 + 2e-14, 0.1}, Point{10.0 - 2e-14, 0.0}}) {
        run.host.clear();
        EXPECT_EQ(run.fmu.doStep(run.c, point.tc, point.h, fmi2True), fmi2Warning) << point.tc;
        char expected[128];
        snprintf(expected, sizeof(expected), "fmi2DoStep: currentCommunicationPoint = %.16f, expected %.16f", point.tc,
                 10.0);
        EXPECT_EQ(run.host.messages(), std::vector<std::string>{expected});
        EXPECT_EQ(run.time(), 10.0);
    }
    EXPECT_EQ(run.fmu.doStep(run.c, 10.0, 0.1, fmi2True), fmi2OK);
}

// A last step past the stop time by more than summing its steps rounds to is refused; a host
// that ends a step 2e-8 s before a time event is not moved onto it.
TEST(CommunicationPoints, OnlyWhatSummingRoundsToIsAdjusted) {
    {
        Session run;
        if (!run.start("Norbek_Source_Cendrik", 60.0)) GTEST_SKIP() << "library not built";
        for (int k = 0; k < 59; ++k) ASSERT_EQ(run.fmu.doStep(run.c, k, 1.0, fmi2True), fmi2OK);
        run.host.clear();
        EXPECT_EQ(run.fmu.doStep(run.c, 59.0, 1.0 + 5e-8, fmi2True), fmi2Warning);
        ASSERT_EQ(run.host.messages().size(), 1u);
        EXPECT_EQ(run.host.messages()[0].rfind("fmi2DoStep: trying to compute past tStop = 60.000000", 0), 0u);
        EXPECT_EQ(run.time(), 59.0);
    }
    Session run;
    if (!run.start("Norbek_Source_Brisvale_0ZaZozuv_64")) GTEST_SKIP() << "library not built";
    for (int k = 0; k < 299; ++k) ASSERT_EQ(run.fmu.doStep(run.c, k * 0.1, 0.1, fmi2True), fmi2OK);
    const double early = 30.0 - 2e-8;
    ASSERT_EQ(run.fmu.doStep(run.c, 29.9, early - 29.9, fmi2True), fmi2OK);
    EXPECT_EQ(run.time(), early);
    EXPECT_EQ(run.fmu.doStep(run.c, early, 0.1, fmi2True), fmi2OK);
    EXPECT_EQ(complaints(run.host), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Output derivatives at the points of whole runs of the noise model
// ---------------------------------------------------------------------------------------------

class NoiseOutputDerivatives : public ::testing::TestWithParam<double> {};

TEST_P(NoiseOutputDerivatives, ComeFromTheIntegrationBeforeTheEventAtAPoint) {
    const double h = GetParam();
    Session run;
    if (!run.start("Norbek_Source_Brisvale", 60.0)) GTEST_SKIP() << "library not built";
    const fmi2ValueReference outputs[] = {reference(kCategoryOutput, 0), reference(kCategoryOutput, 1)};
    const fmi2Integer first[] = {1, 1};
    const int n = static_cast<int>(lround(60.0 / h));
    std::vector<std::vector<double>> y(static_cast<size_t>(n) + 1, std::vector<double>(2));
    std::vector<std::vector<double>> d(static_cast<size_t>(n) + 1, std::vector<double>(2));
    ASSERT_EQ(run.fmu.getReal(run.c, outputs, 2, y[0].data()), fmi2OK);
    for (int k = 0; k < n; ++k) {
        ASSERT_EQ(run.fmu.doStep(run.c, k * h, h, fmi2True), fmi2OK) << k;
        ASSERT_EQ(run.fmu.getReal(run.c, outputs, 2, y[static_cast<size_t>(k) + 1].data()), fmi2OK);
        ASSERT_EQ(run.fmu.getRealOutputDerivatives(run.c, outputs, 2, first, d[static_cast<size_t>(k) + 1].data()),
                  fmi2OK)
            << k;
    }
    EXPECT_EQ(complaints(run.host), std::vector<std::string>{});
    // Points that end on a noise sample (every 20 ms), away from the ends of the run.
    int checked = 0;
    for (int k = 2; k < n - 1; ++k) {
        const double t = k * h;
        if (fabs(t / 0.02 - nearbyint(t / 0.02)) > 1e-6) continue;
        for (size_t i = 0; i < 2; ++i) {
            const double here = d[static_cast<size_t>(k)][i];
            const double neighbours = fmax(fabs(d[static_cast<size_t>(k) - 1][i]), fabs(d[static_cast<size_t>(k) + 1][i]));
            if (y[static_cast<size_t>(k)][i] != y[static_cast<size_t>(k) - 1][i]) {
                EXPECT_NE(here, 0.0) << "output " << i << " at " << t;
            }
            EXPECT_LE(fabs(here), 1e3 * neighbours + 1e-12) << "output " << i << " at " << t;
            ++checked;
        }
    }
    EXPECT_GT(checked, n / 3);
    // Only first derivatives are estimated: higher orders are 0 with a warning.
    const fmi2Integer higher[] = {2, 3};
    double value[2] = {-1.0, -1.0};
    run.host.clear();
    EXPECT_EQ(run.fmu.getRealOutputDerivatives(run.c, outputs, 2, higher, value), fmi2Warning);
    EXPECT_EQ(value[0], 0.0);
    EXPECT_EQ(value[1], 0.0);
    EXPECT_TRUE(run.host.logged("fmi2GetRealOutputDerivatives: derivative order 2 is not supported"));
}

std::string stepName(const ::testing::TestParamInfo<double>& step) {
    return std::to_string(lround(step.param * 1000)) + "ms";
}

INSTANTIATE_TEST_SUITE_P(Runs, NoiseOutputDerivatives, ::testing::Values(0.01, 0.02, 0.1), stepName);
}  // namespace
