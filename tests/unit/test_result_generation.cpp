// Internal result generation, switched on the test-only way (resultGenerationOn set before
// initialisation): the file name rules, the trajectory file of a run (read by our reader and
// by SciPy), buffer flushes, the rollback of buffered samples, and failures that switch the
// feature off without stopping the simulation.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amat.h"
#include "fmi_bodies.h"
#include "model_instance.h"
#include "result_generation.h"
#include "result_generation_record.h"
#include "test_amat_support.h"
#include "unit_instance.h"

using namespace amat_test;

namespace {

// The file name the next set-up gives an instance of test model A (it has an InstanceData
// record): the set-up counter is process-wide.
std::string nextFileName(const std::string& base) {
    // The first set-up in the process gets base.mat and later ones append the count plus one, so
    // with two set-ups done the next name is base3.mat; each test calls this before initialise, so
    // the count it reads is the one that set-up will use.
    const int c = resultGenerationSetupCount();
    return c > 0 ? base + std::to_string(c + 1) + ".mat" : base + ".mat";
}

// Initialises a model-exchange instance with result generation switched on.
void initialise(ModelInstance* m) {
    // The flag must be set before initialisation; the four calls then take the instance into
    // continuous-time mode, and the run test expects start-time rows from these steps.
    m->resultGenerationOn = 1;
    ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
    ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
    fmi2EventInfo info{};
    ASSERT_EQ(fmiNewDiscreteStates(m, &info), fmi2OK);
    ASSERT_EQ(fmiEnterContinuousTimeMode(m), fmi2OK);
}

// The matrices of a result file as our reader sees it.
struct ResultFile {
    // openResult stays -1 until amatGetOpen is called and keeps its nonzero result on failure,
    // with every vector left empty.
    int openResult = -1;
    std::vector<std::string> names;
    std::vector<std::string> signalNames, signalDescriptions;
    std::vector<int32_t> dataInfo;
    std::vector<float> firstPoint;
    std::vector<float> times;
};

ResultFile readResult(const std::string& path) {
    ResultFile r;
    amatGetHandle h;
    r.openResult = amatGetOpen(path.c_str(), "Atrajectory", "1.1", &h);
    if (r.openResult != 0) return r;
    amatrix m{};
    // Matrices are read in file order until amatGetNextMatrix returns nonzero, and each is freed
    // after its values are copied out.
    while (amatGetNextMatrix(&h, &m) == 0) {
        r.names.push_back(m.name);
        const std::string name = m.name;
        if (m.type == charMatrix) {
            // The character matrix named name fills signalNames; any other character matrix, here
            // description, fills signalDescriptions, one string per row.
            auto& target = name == "name" ? r.signalNames : r.signalDescriptions;
            for (int i = 0; i < m.nrow; ++i) target.push_back(static_cast<char**>(m.data)[i]);
        } else if (m.type == integerMatrix) {
            r.dataInfo.assign(static_cast<int32_t*>(m.data), static_cast<int32_t*>(m.data) + m.nrow * m.ncol);
        } else {
            // Of a real matrix only the first m.nrow values are kept: data_1 goes to firstPoint
            // and any other, here data_2, to times.
            auto* values = static_cast<float*>(m.data);
            (name == "data_1" ? r.firstPoint : r.times).assign(values, values + m.nrow);
        }
        amatFreeMatrix(&m);
    }
    amatGetClose(&h);
    return r;
}

bool logged(const RecordingHost& host, const std::string& text) { return host.logged(text); }

int countLogged(const RecordingHost& host, const std::string& start) {
    int n = 0;
    // rfind(start, 0) == 0 is a prefix test, so lines that merely contain start further on are not
    // counted.
    for (const std::string& line : host.messages()) n += line.rfind(start, 0) == 0 ? 1 : 0;
    return n;
}

TEST(ResultFileName, NamingRules) {
    struct Case {
        const char* instance;
        int c;
        bool instanceData;
        const char* expected;
    };
    // Spaces, dots and each of the listed punctuation characters become underscores before
    // _internal is appended; an empty name falls back to kvres; a positive count adds count + 1
    // only when the instance has an InstanceData record, as the third row without one shows.
    const Case cases[] = {
        {"my model.1", 0, true, "my_model_1_internal.mat"},
        {"my model.1", 1, true, "my_model_1_internal2.mat"},
        {"my model.1", 1, false, "my_model_1_internal.mat"},
        {"", 0, true, "kvres_internal.mat"},
        {"", 4, true, "kvres_internal5.mat"},
        {"a/b\\c:d\"e(f)g*h,i;j<k=l>m?n[o]p|q", 0, true, "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_internal.mat"},
    };
    for (const Case& c : cases) {
        char name[kResultFileNameSize];
        ASSERT_TRUE(resultFileName(c.instance, c.c, c.instanceData, name, sizeof(name))) << c.instance;
        EXPECT_STREQ(name, c.expected);
    }
    char name[kResultFileNameSize];
    // A 260-character name cannot fit into kResultFileNameSize, and resultFileName then returns
    // false.
    EXPECT_FALSE(resultFileName(std::string(260, 'x').c_str(), 0, true, name, sizeof(name)));
}

// Each test runs with a fresh scratch folder as working directory, so result files land there;
// members are destroyed in reverse order, so the previous working directory is restored before
// folder is destroyed.
class ResultGenerationRun : public ::testing::Test {
protected:
    ScratchFolder folder;
    WorkingFolder cwd{folder.path()};
};

TEST_F(ResultGenerationRun, ModelExchangeRunWritesTheTrajectoryFile) {
    std::string file;
    {
        UnitInstance unit("my model.1");
        ModelInstance* m = unit.instance;
        file = folder.file(nextFileName("my_model_1_internal"));
        initialise(m);
        EXPECT_TRUE(logged(unit.host, "Setting up result generation"));
        ASSERT_NE(m->resultGeneration, nullptr);
        EXPECT_EQ(m->resultGenerationOn, 1);
        // More points than the ring holds: the oldest blocks reach the file on the way.
        for (int k = 1; k <= 500; ++k) {
            ASSERT_EQ(fmiSetTime(m, k * 0.01), fmi2OK);
            fmi2Boolean enterEventMode = fmi2False, terminate = fmi2False;
            ASSERT_EQ(fmiCompletedIntegratorStep(m, fmi2False, &enterEventMode, &terminate), fmi2OK);
        }
        // A lastWrittenTime of at least 1.0 shows that rows reached the file while the run was
        // still going, before terminateDispatch releases the result generation record.
        EXPECT_GE(m->resultGeneration->lastWrittenTime, 1.0);
        EXPECT_EQ(terminateDispatch(m), fmi2OK);
        EXPECT_EQ(m->resultGeneration, nullptr);
        // Nothing in the run was refused or warned about.
        for (const LoggedLine& line : unit.host.lines()) EXPECT_EQ(line.status, fmi2OK) << line.message;
    }
    // The file is read only after unit has left its scope and the instance is gone.
    const ResultFile r = readResult(file);
    ASSERT_EQ(r.openResult, 0) << amatMessageBuffer;
    EXPECT_EQ(r.names, (std::vector<std::string>{"name", "description", "dataInfo", "data_1", "data_2"}));
    EXPECT_EQ(r.signalNames, std::vector<std::string>{"Time"});
    EXPECT_EQ(r.signalDescriptions, std::vector<std::string>{"Time in seconds"});
    EXPECT_EQ(r.dataInfo, (std::vector<int32_t>{0, 1, 0, -1}));
    EXPECT_EQ(r.firstPoint, (std::vector<float>{0.0f, 1e-9f}));
    // The start point (set-up, end of initialisation, continuous-time mode), then every step.
    ASSERT_GE(r.times.size(), 501u);
    // The rows before the 500 steps are the start points, all at time 0; their number is not fixed
    // by the test.
    const size_t starts = r.times.size() - 500;
    for (size_t k = 0; k < starts; ++k) EXPECT_EQ(r.times[k], 0.0f);
    // Times are stored as floats, so each step is compared with (k + 1)*0.01 rounded to float.
    for (size_t k = 0; k < 500; ++k) EXPECT_EQ(r.times[starts + k], static_cast<float>((k + 1) * 0.01)) << k;

    // The SciPy checks run only where python3-scipy is installed; the file checks above always
    // run.
    if (!scipyAvailable()) GTEST_SKIP() << "python3-scipy is not installed (scripts/setup-deps.sh)";
    bool ok = false;
    auto matrices = loadWithScipy(file, &ok);
    ASSERT_TRUE(ok);
    for (const char* name : {"Aclass", "name", "description", "dataInfo", "data_1", "data_2"}) {
        EXPECT_EQ(matrices.count(name), 1u) << name;
    }
    EXPECT_EQ(matrices["Aclass"].text[0], "Atrajectory");
    EXPECT_EQ(matrices["Aclass"].text[3], "binTrans   ");
    // A MAT version 4 reader sees the time column of data_2 as one row.
    EXPECT_EQ(matrices["data_2"].rows, 1);
    ASSERT_EQ(matrices["data_2"].cols, static_cast<int>(r.times.size()));
    // The last entry of the time row is 5.0, the time after 500 steps of 0.01.
    EXPECT_EQ(matrices["data_2"].values.back(), static_cast<double>(5.0f));
    // ... and the name rows as columns.
    EXPECT_EQ(matrices["name"].text, (std::vector<std::string>{"T", "i", "m", "e"}));
}

TEST_F(ResultGenerationRun, RollbackDropsBufferedSamplesOnly) {
    std::string file;
    {
        UnitInstance unit("", 1);
        ModelInstance* m = unit.instance;
        file = folder.file(nextFileName("kvres_internal"));
        initialise(m);
        for (int k = 1; k <= 30; ++k) {
            m->time = k * 0.01;
            storeResultSample(m, 0);
        }
        // The host will not go back before 0.3: everything so far reaches the file.
        flushResultBuffer(m);
        // A flush writes every buffered sample, so nothing stays buffered and the newest written
        // time is 0.3.
        EXPECT_EQ(m->resultGeneration->bufferedCount, 0);
        EXPECT_DOUBLE_EQ(m->resultGeneration->lastWrittenTime, 0.3);
        for (int k = 31; k <= 100; ++k) {
            m->time = k * 0.01;
            storeResultSample(m, 0);
        }
        // A restored state at 0.505: the buffered samples after it are dropped.
        m->time = 0.505;
        storeResultSample(m, 0);
        // The restored time 0.505 drops the buffered samples 0.51 to 1.00: 0.31 to 0.50 are 20
        // samples, plus 0.505 itself, which gives 21.
        EXPECT_DOUBLE_EQ(m->resultGeneration->lastStoredTime, 0.505);
        EXPECT_EQ(m->resultGeneration->bufferedCount, 21);
        // A restored state before the written part: nothing buffered changes, one warning.
        m->time = 0.2;
        storeResultSample(m, 0);
        m->time = 0.25;
        // Times before the written 0.3 are neglected whether or not the sample is forced; the
        // second such time, 0.25, adds no second warning.
        storeResultSample(m, 1);
        EXPECT_EQ(countLogged(unit.host, "Result generation:: duplicate sample point at t = 0.2000 "
                                         "(and others at t < 0.300000) neglected."),
                  1);
        EXPECT_EQ(countLogged(unit.host, "Result generation:: duplicate"), 1);
        // A forced sample at the time of the newest written row is kept (an event's value).
        m->time = 0.6;
        storeResultSample(m, 0);
        flushResultBuffer(m);
        // After the flush 0.6 is the newest written row: the forced sample at 0.6 is kept, the
        // unforced one is neglected with a second duplicate warning.
        storeResultSample(m, 1);
        storeResultSample(m, 0);
        EXPECT_EQ(countLogged(unit.host, "Result generation:: duplicate"), 2);
        finishResultGeneration(m);
        EXPECT_EQ(m->resultGeneration, nullptr);
    }
    const ResultFile r = readResult(file);
    ASSERT_EQ(r.openResult, 0) << amatMessageBuffer;
    std::vector<float> expected;
    for (int k = 1; k <= 50; ++k) expected.push_back(static_cast<float>(k * 0.01));
    expected.push_back(0.505f);
    expected.push_back(0.6f);
    expected.push_back(0.6f);
    ASSERT_GE(r.times.size(), expected.size());
    // Only the last rows are compared, since the start rows before 0.01 vary in number.
    const std::vector<float> tail(r.times.end() - static_cast<long>(expected.size()), r.times.end());
    EXPECT_EQ(tail, expected);
}

TEST_F(ResultGenerationRun, FullRingWarnsOnceInCoSimulation) {
    UnitInstance unit("cs");
    ModelInstance* m = unit.instance;
    const std::string file = folder.file(nextFileName("cs_internal"));
    initialise(m);
    // The type is switched after initialise, so set-up ran as model exchange; it is switched back
    // once the file is finished.
    m->fmuType = fmi2CoSimulation;
    m->realInfo[4] = 0.001;  // a sample grid of 1 ms
    // buffered counts the rows already in the ring after initialise, the start rows.
    const int buffered = m->resultGeneration->bufferedCount;
    for (int k = 1; k <= 1000; ++k) {
        m->time = k * 0.001;
        storeResultSample(m, 0);
    }
    // With buffered start rows, sample k occupies slot buffered + k, so sample kResultSlots -
    // buffered + 1 finds the ring full; the forced output covers the first kResultBlock slots,
    // from time 0 to sample kResultBlock - buffered.
    const int filled = kResultSlots - buffered + 1;  // the sample that finds the ring full
    char expected[400];
    snprintf(expected, sizeof(expected),
             "Result generation:: buffer full at t = %.4f, forcing file output for interval t = %.4f ... %.4f. To "
             "avoid this for FMI 2, set SetFMUStatePriorToCurrentPoint = fmiTrue in fmiDoStep. Will not warn about "
             "this again.",
             filled * 0.001, 0.0, (kResultBlock - buffered) * 0.001);
    EXPECT_TRUE(logged(unit.host, expected)) << expected;
    EXPECT_EQ(countLogged(unit.host, "Result generation:: buffer full"), 1);
    finishResultGeneration(m);
    m->fmuType = fmi2ModelExchange;
    const ResultFile r = readResult(file);
    ASSERT_EQ(r.openResult, 0) << amatMessageBuffer;
    // No sample is lost: the file holds the start rows and all 1000 samples, ending at 1.0.
    EXPECT_EQ(r.times.size(), static_cast<size_t>(buffered + 1000));
    EXPECT_EQ(r.times.back(), 1.0f);
}

// The models' result interval is 0: co-simulation then stores the communication points and
// never aims the integrator at a sample time it has passed.
TEST_F(ResultGenerationRun, CoSimulationStepsStoreTheirEndPoints) {
    std::string file;
    {
        UnitInstance unit("steps", 1, nullptr, fmi2CoSimulation);
        ModelInstance* m = unit.instance;
        file = folder.file(nextFileName("steps_internal"));
        ASSERT_EQ(m->realInfo[4], 0.0);
        m->resultGenerationOn = 1;
        // The experiment runs from 0 to a stop time of 1.0, which the ten steps of 0.1 reach.
        ASSERT_EQ(fmiSetupExperiment(m, fmi2False, 0.0, 0.0, fmi2True, 1.0), fmi2OK);
        ASSERT_EQ(enterInitializationModeDispatch(m), fmi2OK);
        ASSERT_EQ(exitInitializationModeDispatch(m), fmi2OK);
        for (int k = 0; k < 10; ++k) ASSERT_EQ(fmiDoStep(m, k * 0.1, 0.1, fmi2False), fmi2OK) << k;
        EXPECT_EQ(m->time, 1.0);
        EXPECT_EQ(terminateDispatch(m), fmi2OK);
        for (const LoggedLine& line : unit.host.lines()) EXPECT_EQ(line.status, fmi2OK) << line.message;
    }
    const ResultFile r = readResult(file);
    ASSERT_EQ(r.openResult, 0) << amatMessageBuffer;
    ASSERT_GE(r.times.size(), 11u);
    // The last ten rows are the step end points 0.1 to 1.0, as floats.
    const std::vector<float> tail(r.times.end() - 10, r.times.end());
    std::vector<float> expected;
    for (int k = 1; k <= 10; ++k) expected.push_back(static_cast<float>(k * 0.1));
    EXPECT_EQ(tail, expected);

    if (!scipyAvailable()) GTEST_SKIP() << "python3-scipy is not installed (scripts/setup-deps.sh)";
    bool ok = false;
    auto matrices = loadWithScipy(file, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(matrices["data_2"].cols, static_cast<int>(r.times.size()));
    EXPECT_EQ(matrices["data_2"].values.back(), static_cast<double>(1.0f));
}

TEST_F(ResultGenerationRun, FailedExtensionForcesOutputAndGoesOn) {
    UnitInstance unit("grow");
    ModelInstance* m = unit.instance;
    const std::string file = folder.file(nextFileName("grow_internal"));
    initialise(m);
    // From here the buffer cannot be extended: allocatedSlots stays at kResultBlock, each failed
    // extension is logged and forces output, and result generation stays on.
    RecordingHost::failAllocationFrom(1);
    for (int k = 1; k <= 200; ++k) {
        m->time = k * 0.01;
        storeResultSample(m, 0);
    }
    RecordingHost::failAllocationFrom(0);
    EXPECT_EQ(m->resultGeneration->allocatedSlots, kResultBlock);
    EXPECT_GE(countLogged(unit.host, "Result generation:: buffer extension failed at t = "), 3);
    EXPECT_EQ(m->resultGenerationOn, 1);
    finishResultGeneration(m);
    const ResultFile r = readResult(file);
    ASSERT_EQ(r.openResult, 0) << amatMessageBuffer;
    ASSERT_GE(r.times.size(), 200u);
    // The file holds at least the 200 samples and ends at 2.0.
    EXPECT_EQ(r.times.back(), 2.0f);
}

TEST_F(ResultGenerationRun, FailuresSwitchResultGenerationOff) {
    {
        // A name whose file name does not fit.
        UnitInstance unit(std::string(300, 'n').c_str());
        ModelInstance* m = unit.instance;
        // The 300-character name has no file name that fits, so set-up fails; the instance still
        // reaches continuous-time mode and keeps working through setTime and terminate.
        initialise(m);
        EXPECT_TRUE(logged(unit.host, "Failed to setup result generation, skipping it"));
        EXPECT_EQ(m->resultGenerationOn, 0);
        EXPECT_EQ(m->resultGeneration, nullptr);
        EXPECT_EQ(m->instanceState, kStateContinuousTimeMode);
        EXPECT_EQ(fmiSetTime(m, 0.1), fmi2OK);
        EXPECT_EQ(terminateDispatch(m), fmi2OK);
    }
    {
        // A working folder that no longer exists: the file cannot be opened.
        const std::string gone = folder.file("gone");
        // The folder is entered and then removed, so the working directory no longer exists when
        // the result file is opened.
        ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
        WorkingFolder inside(gone);
        ASSERT_EQ(rmdir(gone.c_str()), 0);
        UnitInstance unit("lost");
        ModelInstance* m = unit.instance;
        const std::string name = nextFileName("lost_internal");
        initialise(m);
        EXPECT_TRUE(logged(unit.host, "Failed to open result " + name));
        EXPECT_TRUE(logged(unit.host, "Failed to setup result generation, skipping it"));
        EXPECT_EQ(m->resultGenerationOn, 0);
        EXPECT_EQ(m->resultGeneration, nullptr);
        EXPECT_EQ(terminateDispatch(m), fmi2OK);
    }
}

// Freeing the instance without terminateDispatch still writes the buffered samples, and every
// block taken from the host is given back.
TEST_F(ResultGenerationRun, FreeingTheInstanceWritesBufferedSamples) {
    std::string file;
    const size_t blocksBefore = RecordingHost::outstandingBlocks();
    {
        UnitInstance unit("freed");
        ModelInstance* m = unit.instance;
        file = folder.file(nextFileName("freed_internal"));
        initialise(m);
        for (int k = 1; k <= 10; ++k) {
            m->time = k * 0.5;
            storeResultSample(m, 0);
        }
    }
    const ResultFile r = readResult(file);
    ASSERT_EQ(r.openResult, 0) << amatMessageBuffer;
    ASSERT_FALSE(r.times.empty());
    EXPECT_EQ(r.times.back(), 5.0f);
    EXPECT_EQ(RecordingHost::outstandingBlocks(), blocksBefore);
}

}  // namespace
