// The first initial sections of the gas-turbine model on a real instance: the table objects in
// their slots, the compressor inlet temperature loops initialization.nonlinear[1] and [2] (their
// solution, analytic derivative and the homotopy fallback of [2]), the guess store, the third
// chunk's start values and first-initial-pass section, and the first sections of chunk 5 with
// their composition checks, actuator steady state, fuel flow and shaft speed.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "gas_bound_fixture.h"
#include "gas_init_a.h"
#include "gas_media_functions.h"

namespace {
using gas_turbine::GasBody;

// A table object's matrix and handle as the model lays them out.
struct TableLayout {
    int slot;
    bool inParameters;  // the matrix lives in DP (the valve table), else in W
    int first;
    int rows;
    int columns;
    int parameterCopy;  // DP block that the W matrix copies
    int handle;         // W index of the tableID variable
};
constexpr TableLayout kTables[] = {
    {0, true, 207, 5, 2, 207, 691}, {1, false, 231, 6, 4, 27, 256}, {2, false, 350, 5, 4, 75, 371},
    {3, false, 175, 6, 4, 3, 200},  {4, false, 203, 6, 4, 51, 228}, {5, false, 374, 5, 4, 95, 395},
};

class GasInitA : public GasBoundTest {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        bind();
        firstCallSettings(1);
        R->homotopyUsed = 0;
        R->homotopyActive = 0;
        R->homotopyLambda = 1.0;
        b = instanceBody();
        W = unit.instance->w;
        DP = unit.instance->p;
        X = unit.instance->x;
        fillTableMatrices();
        unit.host.clear();
    }
    // The W matrices of the maps as the parameter sections copy them, and the valve's column.
    void fillTableMatrices() {
        for (const TableLayout& t : kTables) {
            if (t.inParameters) continue;
            for (int i = 0; i < t.rows * t.columns; ++i) W[t.first + i] = DP[t.parameterCopy + i];
        }
        W[689] = 2.0;
    }
    double* matrix(const TableLayout& t) { return t.inParameters ? &DP[t.first] : &W[t.first]; }
    // The compressor inlet loop's inputs: air compositions and the source enthalpy at DP[116].
    void prepareInletLoop() {
        for (int i = 0; i < 4; ++i) W[3 + i] = W[59 + i] = DP[117 + i];
        ASSERT_FALSE(raises([&] { gas_turbine::airSourceEnthalpy(b); }));
    }

    GasBody b{};
    double* W = nullptr;
    double* DP = nullptr;
    double* X = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Table objects
// ---------------------------------------------------------------------------------------------

// Every table object is built in its slot, its handle is the slot, and it interpolates its own
// matrix exactly at the grid points (which also checks rows and columns).
TEST_F(GasInitA, TableObjectsAreBuiltInTheirSlotsFromTheirMatrices) {
    for (const TableLayout& t : kTables) {
        SCOPED_TRACE(t.slot);
        W[t.handle] = -1.0;
        ASSERT_FALSE(raises([&] { gas_turbine::buildTableObject(b, t.slot); })) << allMessages();
        EXPECT_EQ(W[t.handle], double(t.slot));
        EXPECT_NE(R->externalObjects[t.slot].object, nullptr);
        EXPECT_NE(R->externalObjects[t.slot].destructor, nullptr);
        const double* M = matrix(t);
        if (t.slot == 0) {
            for (int r = 0; r < t.rows; ++r) {
                EXPECT_DOUBLE_EQ(Modelica_Blocks_Tables_CombiTable1D_getTableValue(0, 1, M[r * 2], 1.0), M[r * 2 + 1]);
            }
            continue;
        }
        for (int r = 1; r < t.rows; ++r) {
            for (int c = 1; c < t.columns; ++c) {
                const double u1 = M[r * t.columns];
                const double u2 = M[c];
                EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getTableValue(t.slot, u1, u2, 1.0),
                            M[r * t.columns + c], 1e-12 * (1.0 + fabs(M[r * t.columns + c])))
                    << "row " << r << " column " << c;
            }
        }
    }
}

// Building again replaces the object with one made from the current matrix.
TEST_F(GasInitA, RebuildingATableObjectTakesTheNewMatrix) {
    const TableLayout& t = kTables[3];
    ASSERT_FALSE(raises([&] { gas_turbine::buildTableObject(b, t.slot); }));
    const double u1 = W[t.first + t.columns], u2 = W[t.first + 1];
    const double before = Modelica_Blocks_Tables_CombiTable2D_getTableValue(t.slot, u1, u2, 1.0);
    W[t.first + t.columns + 1] = before + 0.25;
    EXPECT_EQ(Modelica_Blocks_Tables_CombiTable2D_getTableValue(t.slot, u1, u2, 1.0), before);
    ASSERT_FALSE(raises([&] { gas_turbine::buildTableObject(b, t.slot); }));
    EXPECT_DOUBLE_EQ(Modelica_Blocks_Tables_CombiTable2D_getTableValue(t.slot, u1, u2, 1.0), before + 0.25);
}

// ---------------------------------------------------------------------------------------------
// initialization.nonlinear[1] and [2]
// ---------------------------------------------------------------------------------------------

struct InletSystemCase {
    int system;
    int residual;  // workReals places
    int iterate;
};
constexpr InletSystemCase kInletSystems[] = {{1, 31, 32}, {2, 69, 70}};

// From a start guess far from the solution both loops find the source temperature (the inlet
// gas has the source's composition), and the stored residual at the solution is near zero.
TEST_F(GasInitA, InletLoopsSolveToTheSourceTemperature) {
    for (const InletSystemCase& c : kInletSystems) {
        SCOPED_TRACE(c.system);
        prepareInletLoop();
        DP[131] = 700.0;
        W[58] = 0.0;
        bool solved = false;
        ASSERT_FALSE(raises([&] { solved = gas_turbine::solveCompressorInletTemperature(b, c.system); }));
        ASSERT_TRUE(solved) << allMessages();
        EXPECT_EQ(QiErr, 0);
        EXPECT_NEAR(W[58], DP[116], 1e-6 * DP[116]);
        EXPECT_EQ(R->workArea[c.iterate], W[58]);
        EXPECT_LT(fabs(R->workArea[c.residual]), 1e-6 * (1.0 + fabs(W[20])));
        EXPECT_NEAR(gas_turbine::compressorInletResidual(b, c.system), 0.0, 1e-6 * (1.0 + fabs(W[20])));
    }
    // The first loop keeps the enthalpy at its last iterate.
    EXPECT_NEAR(R->workArea[37], W[20], 1e-6 * (1.0 + fabs(W[20])));
}

// The analytic derivative of the residual matches central differences over the temperature range.
TEST_F(GasInitA, InletLoopDerivativeMatchesFiniteDifferences) {
    prepareInletLoop();
    for (double T : {220.0, 300.0, 800.0, 1500.0, 3000.0}) {
        SCOPED_TRACE(T);
        const double h = 1e-3 * T;
        double plus = 0.0, minus = 0.0, analytic = 0.0;
        ASSERT_FALSE(raises([&] {
            W[58] = T + h;
            plus = gas_turbine::compressorInletResidual(b, 2);
            W[58] = T - h;
            minus = gas_turbine::compressorInletResidual(b, 2);
            W[58] = T;
            analytic = gas_turbine::compressorInletJacobian(b);
        }));
        EXPECT_LT(analytic, 0.0);
        EXPECT_NEAR(analytic, (plus - minus) / (2.0 * h), 1e-6 * fabs(analytic));
    }
}

// A loop whose plain solve cannot succeed (the source enthalpy is not a number): the first loop
// leaves the chunk with the solver's failure; the second announces the homotopy and either asks
// the driver for its global homotopy (the model's homotopy operator was used) or fails its own.
TEST_F(GasInitA, FailedInletLoopFallsBackAsItsVariantSays) {
    constexpr char kHomotopyLine[] = "Trying to solve non-linear system using global homotopy-method.";
    struct Case {
        int system;
        int homotopyUsed;
        int options;
        int homotopyLines;
        int homotopyActive;
        int errorCode;
        bool qiErrSet;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 0, 0, true},          // no fallback in the first loop
        {2, 0, 0, 1, 0, 0, true},          // own continuation, which fails as well
        {2, 1, 0, 1, 1, -997, false},      // the driver's global homotopy is asked for
        {2, 1, 0x400, 0, 1, -997, false},  // the same without the log line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.system << " homotopyUsed " << c.homotopyUsed);
        prepareInletLoop();
        R->initializationCount += 1;  // a new initialisation: the loops start afresh
        W[20] = NAN;
        QiErr = 0;
        R->errorCode = 0;
        R->homotopyActive = 0;
        R->homotopyUsed = c.homotopyUsed;
        intInfo[1] = c.options;
        unit.host.clear();
        bool solved = true;
        ASSERT_FALSE(raises([&] { solved = gas_turbine::solveCompressorInletTemperature(b, c.system); }));
        EXPECT_FALSE(solved);
        EXPECT_EQ(count(kHomotopyLine), c.homotopyLines) << allMessages();
        EXPECT_EQ(R->homotopyActive, c.homotopyActive);
        EXPECT_EQ(R->errorCode, c.errorCode);
        EXPECT_EQ(QiErr != 0, c.qiErrSet);
    }
}

// ---------------------------------------------------------------------------------------------
// Guess store
// ---------------------------------------------------------------------------------------------

struct GuessSlot {
    bool state;
    int index;
};
constexpr GuessSlot kGuessSlots[model_config::kGuessCount] = {
    {false, 58},  {false, 656}, {false, 655}, {false, 654}, {false, 653}, {false, 652}, {true, 7},   {true, 1},
    {true, 0},    {false, 266}, {false, 261}, {false, 39},  {false, 456}, {false, 477}, {false, 90},
};

TEST_F(GasInitA, GuessStoreKeepsTheFifteenIterationVariables) {
    auto variable = [&](int slot) -> double& {
        return kGuessSlots[slot].state ? X[kGuessSlots[slot].index] : W[kGuessSlots[slot].index];
    };
    auto call = [&](int mode) { gas_turbine::saveRestoreGuessesFrom(b, mode); };
    for (int i = 0; i < model_config::kAuxiliaries; ++i) W[i] = 0.5 + i;
    for (int i = 0; i < model_config::kStates; ++i) X[i] = -0.5 - i;
    model_config::ModelData& data = R->modelData;
    for (int k = 0; k < model_config::kGuessCount; ++k) data.homotopyGuesses[k] = 9e9;

    // Mode 1: the start guesses, nothing else touched.
    call(1);
    for (int k = 0; k < model_config::kGuessCount; ++k) {
        EXPECT_EQ(data.startGuesses[k], variable(k)) << k;
        EXPECT_EQ(data.homotopyGuesses[k], 9e9) << k;
    }
    // Mode 0 store, then changed variables, then a restore: the stored point comes back, and
    // every other variable keeps its value.
    R->homotopyStepReduced = 0;
    call(0);
    for (int k = 0; k < model_config::kGuessCount; ++k) EXPECT_EQ(data.homotopyGuesses[k], variable(k)) << k;
    for (int k = 0; k < model_config::kGuessCount; ++k) variable(k) += 100.0;
    X[2] = 42.0;
    W[57] = 43.0;
    R->homotopyStepReduced = 1;
    call(0);
    for (int k = 0; k < model_config::kGuessCount; ++k) EXPECT_EQ(data.homotopyGuesses[k] + 0.0, variable(k)) << k;
    EXPECT_EQ(variable(0), 58.5);
    EXPECT_EQ(variable(8), -0.5);
    EXPECT_EQ(X[2], 42.0);
    EXPECT_EQ(W[57], 43.0);
    // The start guesses were never overwritten by mode 0.
    EXPECT_EQ(data.startGuesses[11], 39.5);
}

// ---------------------------------------------------------------------------------------------
// Chunk 3: start values, guess store and the first-initial-pass section
// ---------------------------------------------------------------------------------------------

// An initialisation pass without parameter change: the constant start values always, the start
// values from parameters and the guess store only while no homotopy step above 0 is under way,
// the steady-state section in every first initial pass.
TEST_F(GasInitA, ThirdChunkStartValuesFollowTheHomotopyState) {
    struct Case {
        int homotopyActive;
        double lambda;
        bool fromParameters;
    };
    for (const Case& c : {Case{0, 1.0, true}, Case{1, 0.0, true}, Case{1, 0.5, false}}) {
        SCOPED_TRACE(c.lambda);
        R->parameterChanged = 0;
        R->restartRequest = 0;
        R->modelPhase = 0;
        R->homotopyActive = c.homotopyActive;
        R->homotopyLambda = c.lambda;
        R->sectionActive = 0;
        levelDone = 3;
        W[261] = -1.0;
        X[0] = -1.0;
        b.F[10] = -2.0;
        for (int i = 0; i < 10; ++i) b.F[i] = 5.0;
        R->modelData.startGuesses[8] = -3.0;
        gas_turbine::equationChunk3(b);
        EXPECT_EQ(QiErr, 0) << allMessages();
        EXPECT_EQ(levelDone, 0);
        EXPECT_EQ(W[261], 3.0);
        EXPECT_EQ(W[665], 500.0);
        EXPECT_EQ(W[656], 0.7);
        EXPECT_EQ(X[0], c.fromParameters ? DP[201] : -1.0);
        EXPECT_EQ(R->modelData.startGuesses[8], c.homotopyActive == 0 ? X[0] : -3.0);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(b.F[i], 0.0) << i;
        EXPECT_EQ(b.F[10], -2.0);
        EXPECT_EQ(W[599], DP[65]);
        EXPECT_NE(R->sectionActive, 0);  // the first-initial-pass section stays open
    }
}

// A parameter pass outside the initialisation recomputes the boundary states and the design
// speeds; the compressor inlet temperature settles at the source temperature.
TEST_F(GasInitA, ThirdChunkParameterPassComputesBoundaryStates) {
    R->initialCall = 0;
    R->parameterChanged = 1;
    R->sectionActive = 1;
    W[55] = DP[183];
    W[100] = DP[185];
    W[263] = DP[184];
    W[304] = DP[185];
    gas_turbine::equationChunk3(b);
    ASSERT_EQ(QiErr, 0) << allMessages();
    EXPECT_EQ(W[694], DP[0]);
    EXPECT_NEAR(W[58], DP[116], 1e-6 * DP[116]);
    EXPECT_DOUBLE_EQ(W[259], DP[185] / sqrt(DP[183]));
    EXPECT_DOUBLE_EQ(W[347], DP[185] / sqrt(DP[184]));
    EXPECT_DOUBLE_EQ(W[2], DP[115] / (W[8] * DP[116]));
    EXPECT_DOUBLE_EQ(W[8], gas_turbine::airGasConstant(&DP[117]));
    EXPECT_DOUBLE_EQ(W[7], W[20] - W[8] * DP[116]);
    EXPECT_DOUBLE_EQ(W[57], DP[115] / (W[64] * W[58]));
    EXPECT_DOUBLE_EQ(W[72], 100000.0 / (300.0 * W[79]));
    EXPECT_DOUBLE_EQ(W[673], W[686] - W[674] * DP[202]);
    // Molar mass of air from the source composition: 1 / sum(X_i / MM_i).
    const double mm[4] = {0.0319988, 0.01801528, 0.039948, 0.0280134};
    double s = 0.0;
    for (int i = 0; i < 4; ++i) s += DP[117 + i] / mm[i];
    EXPECT_NEAR(W[9], 1.0 / s, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Chunk 5, first sections
// ---------------------------------------------------------------------------------------------


class GasChunk5First : public GasInitA {
protected:
    void SetUp() override {
        GasInitA::SetUp();
        R->restartRequest = 0;
        R->modelPhase = 0;
        R->iterationActive = 1;  // relations may change, as in the initialisation call
        R->sectionActive = 1;
        W[55] = DP[183];
        W[100] = DP[185];
        W[401] = DP[188];
        W[692] = 1.0;
        b.U[0] = 0.5;
        b.U[1] = 0.0;
        DP[195] = 1.0;
    }
    bool run() {
        bool goOn = false;
        const bool raised = raises([&] { goOn = gas_turbine::chunk5FirstSections(b); });
        return !raised && goOn;
    }
};

TEST_F(GasChunk5First, FirstPassSettlesActuatorFuelFlowAndShaftSpeed) {
    X[8] = 123.0;
    ASSERT_TRUE(run()) << allMessages();
    EXPECT_NEAR(W[58], DP[116], 1e-6 * DP[116]);
    EXPECT_EQ(X[8], 0.5);
    // The valve characteristic interpolated linearly at 0.5.
    const double* v = &DP[207];
    double expected = NAN;
    for (int r = 0; r + 1 < 5; ++r) {
        if (v[2 * r] <= 0.5 && 0.5 <= v[2 * r + 2]) {
            expected = v[2 * r + 1] + (0.5 - v[2 * r]) * (v[2 * r + 3] - v[2 * r + 1]) / (v[2 * r + 2] - v[2 * r]);
            break;
        }
    }
    EXPECT_NEAR(W[41], expected, 1e-12 * (1.0 + fabs(expected)));
    // The indicator pair: the crossing value less the relation's small hysteresis offset.
    EXPECT_EQ(b.Z[0], b.Z[1]);
    EXPECT_NEAR(b.Z[0], W[41], 1e-9 * (1.0 + fabs(W[41])));
    EXPECT_EQ(R->crossingActive[1], 1);
    EXPECT_DOUBLE_EQ(W[453], 62.334579609361654 * W[41] * DP[205]);
    EXPECT_DOUBLE_EQ(W[695], 6.283185307179586 * DP[1]);
    EXPECT_DOUBLE_EQ(b.F[10], W[695] / DP[218]);
    EXPECT_DOUBLE_EQ(W[258], 100 * b.F[10] / (sqrt(W[58]) * W[259]));
    EXPECT_DOUBLE_EQ(W[442], W[41] * W[401]);
    for (const TableLayout& table : kTables) {
        if (table.slot != 5) {
            EXPECT_EQ(W[table.handle], double(table.slot));
        }
    }
}

// Bad parameters stop the first pass with the model's own texts.
TEST_F(GasChunk5First, BadParametersStopThePassWithTheirMessages) {
    struct Case {
        int parameter;
        double value;
        const char* fragments[2];
    };
    const Case cases[] = {
        {118, 1.5,
         {"Mass fraction X[2] = 1.5of substance Water\nof medium Air is not in the range 0..1",
          "gtDyns.gasTurbine.PressDrop2.gas.X[2] >= -1E-05 and gtDyns.gasTurbine.PressDrop2.gas.X[2] <= 1.00001"}},
        {117, -0.5,
         {"Mass fraction X[1] = -0.5of substance Oxygen\nof medium Air",
          "gtDyns.AirSource.gas.X[1] >= -1E-05 and gtDyns.AirSource.gas.X[1] <= 1.00001"}},
        {126, 1.2,
         {"Mass fraction X[4] = 1.2of substance Carbondioxide\nof medium FlueGas",
          "gtDyns.FlueGasesSink.gas.X[4] >= -1E-05 and gtDyns.FlueGasesSink.gas.X[4] <= 1.00001"}},
        {115, -1.0, {"Pressure (= -1 Pa) of medium \"Air\" is negative\n(Temperature = ", "gtDyns.AirSource.p0 >= 0.0"}},
        {196, 0.0, {"(1.0) / (gtDyns.gasFlowActuator.T)", "division by zero"}},
        {218, 0.0, {"Scalar system is always singular", "der(tM2EPConverter.shaft.phi)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        const double saved = DP[c.parameter];
        DP[c.parameter] = c.value;
        R->sectionActive = 1;
        unit.host.clear();
        EXPECT_FALSE(run());
        for (const char* fragment : c.fragments) EXPECT_TRUE(logged(fragment)) << fragment << "\n" << allMessages();
        DP[c.parameter] = saved;
        R->errorCode = 0;
    }
}

// A valve characteristic that gives a negative fuel flow fails the flow-reversal check.
TEST_F(GasChunk5First, NegativeFuelFlowIsRefused) {
    for (int r = 0; r < 5; ++r) DP[207 + 2 * r + 1] = -1.0 - r;
    EXPECT_FALSE(run());
    EXPECT_TRUE(logged("The model does not support flow reversal")) << allMessages();
    EXPECT_TRUE(logged("gtDyns.gasTurbine.FuelInlet.m_flow >= 0")) << allMessages();
}
}  // namespace
