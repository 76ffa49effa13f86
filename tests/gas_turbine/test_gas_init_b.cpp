// The later initial sections of the gas-turbine model on a real, initialised instance:
// initialization.nonlinear[3] (residuals at the converged initialisation, analytic Jacobian
// against central differences at several homotopy lambdas), the simplified homotopy
// initialisation of lambda 0 (its three systems, their Jacobians, and its solution as a solution
// of the full loop at lambda 0), the validity asserts of the initial state and their texts, the
// turbine efficiency table section, and the last initial sections of chunk 6.
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "gas_bound_fixture.h"
#include "gas_init_b.h"
#include "gas_media_functions.h"

namespace {
using gas_turbine::GasBody;

// Bits of intInfo[1].
constexpr int kOptionSingularWarning = 0x1000;

class GasInitB : public GasInitialisedTest {
protected:
    // Starts a new initialisation call as the driver does: the blocks clear their storage.
    void newInitialisationCall() {
        R->initializationCount += 1;
        R->initialCall = 1;
        R->errorCode = 0;
        R->nonlinearTolerance = 1e-4;
        R->eventEpsilon = 1e-10;
        QiErr = 0;
    }
};

// One system's callbacks and variables, for the Jacobian checks.
struct SystemCase {
    const char* name;
    int n;
    int structuralEntries;
    void (*residual)(const GasBody&, double*);
    void (*jacobian)(const GasBody&, double*);
    double* (*variable)(const GasBody&, int);
};
double* pressDrop1Temperature(const GasBody& b, int) { return &b.W[456]; }
double* pressDrop2Temperature(const GasBody& b, int) { return &b.W[477]; }
const SystemCase kSystems[] = {
    {"initialization.nonlinear[3]", 13, 54, gas_turbine::initSystem3Residual, gas_turbine::initSystem3Jacobian,
     gas_turbine::initSystem3Variable},
    {"simplified 1", 11, 38, gas_turbine::simplifiedSystem1Residual, gas_turbine::simplifiedSystem1Jacobian,
     gas_turbine::simplifiedSystem1Variable},
    {"simplified 2", 1, 1, gas_turbine::simplifiedSystem2Residual, gas_turbine::simplifiedSystem2Jacobian,
     pressDrop1Temperature},
    {"simplified 3", 1, 1, gas_turbine::simplifiedSystem3Residual, gas_turbine::simplifiedSystem3Jacobian,
     pressDrop2Temperature},
};

// Compares the analytic Jacobian with central differences of the residuals at the current
// point; entries the Jacobian does not write must be exactly the structural zeros.
void checkJacobian(GasInitB& t, const SystemCase& s, const GasBody& b) {
    const int n = s.n;
    std::vector<double> analytic(n * n, NAN);
    std::vector<double> r(n, 0.0);
    ASSERT_FALSE(raises([&] {
        s.residual(b, r.data());
        s.jacobian(b, analytic.data());
    })) << t.allMessages();
    int written = 0;
    for (double v : analytic) written += isnan(v) ? 0 : 1;
    EXPECT_EQ(written, s.structuralEntries);

    for (int c = 0; c < n; ++c) {
        double* x = s.variable(b, c);
        const double x0 = *x;
        const double h = 1e-5 * fmax(fabs(x0), 1.0);
        std::vector<double> up(n), down(n);
        ASSERT_FALSE(raises([&] {
            *x = x0 + h;
            s.residual(b, up.data());
            *x = x0 - h;
            s.residual(b, down.data());
        }));
        *x = x0;
        for (int i = 0; i < n; ++i) {
            const double difference = (up[i] - down[i]) / (2.0 * h);
            const double a = isnan(analytic[i + n * c]) ? 0.0 : analytic[i + n * c];
            EXPECT_NEAR(a, difference, 1e-4 * (1.0 + fabs(difference)))
                << s.name << " entry (" << i << ", " << c << ")";
        }
    }
    // Leave the intermediate variables at the unperturbed point.
    ASSERT_FALSE(raises([&] { s.residual(b, r.data()); }));
}

// ---------------------------------------------------------------------------------------------
// initialization.nonlinear[3]
// ---------------------------------------------------------------------------------------------

// Residual scales: enthalpies in J/kg, the maps near 1, powers in W, species flows in kg/s.
constexpr double kInitSystem3Scale[13] = {1e3, 1e-6, 1e-6, 1e-6, 1e3, 1e3, 1e3, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6, 1e3};

TEST_F(GasInitB, InitialLoopResidualsVanishAtTheConvergedInitialisation) {
    ASSERT_EQ(R->homotopyLambda, 1.0);
    const std::vector<double> r = residuals(gas_turbine::initSystem3Residual, 13);
    for (int i = 0; i < 13; ++i) EXPECT_LT(fabs(r[i]), kInitSystem3Scale[i]) << "residual " << i;
    // The loop's composition stands for the whole flue-gas path, and its temperatures are those of
    // a running gas turbine.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(X[2 + i], W[652 + i]);
        EXPECT_EQ(W[267 + i], W[652 + i]);
        EXPECT_EQ(W[457 + i], W[652 + i]);
    }
    EXPECT_GT(X[1], 800.0);
    EXPECT_LT(X[1], 2500.0);
    EXPECT_GT(W[39], 0.0);
}

TEST_F(GasInitB, AnalyticJacobiansMatchCentralDifferences) {
    // The quadratic pressure-drop laws have coefficients 0 by default; the later points give them
    // values, so that every term of the laws enters.
    struct Point {
        double lambda;
        double temperatureShift;  // K added to the loop's temperatures
        double flowFactor;
        double pressureDrop1;  // DP[160]
        double pressureDrop2;  // DP[172]
    };
    const Point points[] = {{1.0, 0.0, 1.0, 0.0, 0.0},
                            {1.0, 60.0, 1.1, 2.0, 1.5},
                            {0.5, -40.0, 0.9, 2.0, 1.5},
                            {0.0, 25.0, 1.05, 3.0, 0.5}};
    for (const Point& p : points) {
        SCOPED_TRACE(p.lambda);
        R->homotopyLambda = p.lambda;
        DP[160] = p.pressureDrop1;
        DP[172] = p.pressureDrop2;
        X[1] += p.temperatureShift;
        W[266] += p.temperatureShift;
        W[456] += p.temperatureShift;
        W[477] += 0.5 * p.temperatureShift;
        W[39] *= p.flowFactor;
        for (const SystemCase& s : kSystems) {
            SCOPED_TRACE(s.name);
            checkJacobian(*this, s, b);
        }
    }
}

// The homotopy operators of the Jacobian blend the derivatives of both pressure-drop laws with
// the record's lambda: s16 (quadratic law only, its simplified derivative is 0) and s24 (both laws)
// have arguments that do not depend on lambda.
TEST_F(GasInitB, HomotopyInTheJacobianBlendsBothPressureDropLaws) {
    const double* s = R->workArea + gas_turbine::kInitSystem3JacobianTemporaries;
    std::vector<double> J(169, 0.0), r(13);
    double s16[3], s24[3];
    const double lambdas[3] = {1.0, 0.0, 0.5};
    R->homotopyUsed = 0;
    DP[160] = 2.0;
    DP[172] = 1.5;
    for (int k = 0; k < 3; ++k) {
        R->homotopyLambda = lambdas[k];
        ASSERT_FALSE(raises([&] {
            gas_turbine::initSystem3Residual(b, r.data());
            gas_turbine::initSystem3Jacobian(b, J.data());
        }));
        s16[k] = s[16];
        s24[k] = s[24];
    }
    EXPECT_NE(s16[0], 0.0);
    EXPECT_EQ(s16[1], 0.0);
    EXPECT_NEAR(s16[2], 0.5 * s16[0], 1e-12 * fabs(s16[0]));
    EXPECT_NE(s24[0], s24[1]);
    EXPECT_NEAR(s24[2], 0.5 * (s24[0] + s24[1]), 1e-12 * (fabs(s24[0]) + fabs(s24[1])));
    EXPECT_EQ(R->homotopyUsed, 1);
}

// A new initialisation call solves the loop again from its start guesses to the same point.
TEST_F(GasInitB, TheLoopSolvesAgainFromItsStartGuesses) {
    const double chamberT = X[1], flow = W[39], beta = W[261], oxygen = W[652];
    newInitialisationCall();
    for (int i = 0; i < 13; ++i) *gas_turbine::initSystem3Variable(b, i) = 0.0;
    bool goOn = false;
    ASSERT_FALSE(raises([&] { goOn = gas_turbine::solveInitSystem3(b); })) << allMessages();
    ASSERT_TRUE(goOn) << allMessages();
    EXPECT_EQ(QiErr, 0);
    EXPECT_NEAR(X[1], chamberT, 1e-3 * chamberT);
    EXPECT_NEAR(W[39], flow, 1e-3 * fabs(flow));
    EXPECT_NEAR(W[261], beta, 1e-3 * fabs(beta));
    EXPECT_NEAR(W[652], oxygen, 1e-3);
    EXPECT_EQ(W[418], W[441]);
    // The iterate kept in the record is the solution.
    EXPECT_EQ(R->workArea[919 + 11], X[1]);
    EXPECT_EQ(R->modelData.workInts[159], R->initializationCount);
}

// ---------------------------------------------------------------------------------------------
// Simplified homotopy initialisation (lambda 0)
// ---------------------------------------------------------------------------------------------

TEST_F(GasInitB, SimplifiedInitialisationSolvesTheLoopAtLambdaZero) {
    newInitialisationCall();
    R->homotopyLambda = 0.0;
    int result = -1;
    ASSERT_FALSE(raises([&] { result = gas_turbine::simplifiedHomotopyInitialization(b); })) << allMessages();
    ASSERT_EQ(result, 0) << allMessages();
    EXPECT_EQ(QiErr, 0);
    const std::vector<double> r1 = residuals(gas_turbine::simplifiedSystem1Residual, 11);
    const std::vector<double> r2 = residuals(gas_turbine::simplifiedSystem2Residual, 1);
    const std::vector<double> r3 = residuals(gas_turbine::simplifiedSystem3Residual, 1);
    EXPECT_LT(fabs(r2[0]), 1e3);
    EXPECT_LT(fabs(r3[0]), 1e3);
    // The closing equations: densities of both pressure drops.
    EXPECT_DOUBLE_EQ(W[455], X[0] / (gas_turbine::flueGasConstant(&W[457]) * W[456]));
    EXPECT_DOUBLE_EQ(W[476], W[90] / (W[483] * W[477]));
    EXPECT_EQ(W[418], W[441]);
    // The same point solves initialization.nonlinear[3] with the simplified pressure-drop laws.
    const std::vector<double> full = residuals(gas_turbine::initSystem3Residual, 13);
    for (int i = 0; i < 13; ++i) EXPECT_LT(fabs(full[i]), kInitSystem3Scale[i]) << "residual " << i;
    for (int i = 0; i < 11; ++i) EXPECT_LT(fabs(r1[i]), kInitSystem3Scale[i + 1]) << "residual " << i;
}

// With lambda exactly 0 the chunk's loop hands over to the simplified block; any other lambda
// solves the full loop (its storage then changes, the simplified block's does not).
TEST_F(GasInitB, OnlyLambdaExactlyZeroSelectsTheSimplifiedBlock) {
    struct Case {
        double lambda;
        bool simplified;
    };
    for (const Case& c : {Case{0.0, true}, Case{1e-9, false}, Case{1.0, false}}) {
        SCOPED_TRACE(c.lambda);
        newInitialisationCall();
        R->homotopyLambda = c.lambda;
        bool goOn = false;
        ASSERT_FALSE(raises([&] { goOn = gas_turbine::solveInitSystem3(b); })) << allMessages();
        EXPECT_TRUE(goOn) << allMessages();
        EXPECT_EQ(R->modelData.workInts[78] == R->initializationCount, c.simplified);
        EXPECT_EQ(R->modelData.workInts[159] == R->initializationCount, !c.simplified);
    }
}

// A zero divisor in every residual evaluation is caught by the block's trap ("First evaluation
// failed ..."), the solve fails and the chunk is left with QiErr set; a failing simplified block
// returns 2 and leaves the closing densities undone.
TEST_F(GasInitB, ALoopThatCannotBeEvaluatedLeavesTheChunk) {
    struct Case {
        double lambda;  // 0: the simplified block
        int parameter;
        const char* divisionText;
    };
    const Case cases[] = {
        // The full loop meets the intake pressure first inside the isentropic enthalpy, whose report
        // lists the call text.
        {1.0, 115,
         "ThermoPower.Media.Air.isentropicEnthalpyApproximation_Unique22(\ngtDyns.gasTurbine.compressor.pout, \n"},
        {0.0, 115, "/ (gtDyns.AirSource.p0) = (1) / (0)"},
        {0.0, 121, "/ (gtDyns.FlueGasesSink.p0) = (1) / (0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lambda << " " << c.parameter);
        newInitialisationCall();
        R->homotopyLambda = c.lambda;
        const double kept = DP[c.parameter];
        DP[c.parameter] = 0.0;
        W[455] = -7.0;
        W[476] = -7.0;
        unit.host.clear();
        bool goOn = true;
        ASSERT_FALSE(raises([&] { goOn = gas_turbine::solveInitSystem3(b); }));
        EXPECT_FALSE(goOn);
        EXPECT_EQ(QiErr, 1);
        EXPECT_EQ(R->errorCode, 0);
        EXPECT_TRUE(unit.host.logged("First evaluation failed for non-linear solver.\n")) << allMessages();
        EXPECT_TRUE(logged(c.divisionText)) << allMessages();
        if (c.lambda == 0.0) {
            EXPECT_EQ(W[455], -7.0);
            EXPECT_EQ(W[476], -7.0);
        }
        DP[c.parameter] = kept;
    }
}

// Chunk 5 at the start of the global homotopy: the simplified block settles the loop, the
// validity asserts evaluate their relations and the efficiency table is rebuilt; when the block
// fails, the chunk ends at once with its code in QiErr and neither runs.
TEST_F(GasInitB, ChunkFiveTakesTheSimplifiedPathAtLambdaZero) {
    struct Case {
        double sinkPressure;  // DP[121]; 0 makes the simplified block fail
        bool succeeds;
    };
    const double sink = DP[121];
    for (const Case& c : {Case{sink, true}, Case{0.0, false}}) {
        SCOPED_TRACE(c.sinkPressure);
        newInitialisationCall();
        R->homotopyActive = 1;
        R->homotopyLambda = 0.0;
        R->iterationActive = 1;
        intInfo[1] = 0x400;
        DP[121] = c.sinkPressure;
        W[395] = -1.0;
        b.Z[2] = b.Z[3] = 12345.0;  // relation 2, the first validity assert
        ASSERT_FALSE(raises([&] { gas_turbine::equationChunk5(b); })) << allMessages();
        EXPECT_EQ(QiErr, c.succeeds ? 0 : 1);
        EXPECT_EQ(R->modelData.workInts[78], R->initializationCount);  // the simplified block ran
        EXPECT_NE(R->modelData.workInts[159], R->initializationCount);  // the full loop did not
        EXPECT_EQ(W[395], c.succeeds ? 5.0 : -1.0);
        EXPECT_EQ(b.Z[2] != 12345.0, c.succeeds);
        DP[121] = sink;
    }
}

// ---------------------------------------------------------------------------------------------
// Validity asserts
// ---------------------------------------------------------------------------------------------

struct AssertCase {
    const char* name;
    bool state;  // the variable is in X, else in W
    int index;
    double value;
    const char* message;
    const char* condition;
};
const AssertCase kAssertCases[] = {
    {"air source flow reversed", false, 19, 0.5, "The compressor model does not support flow reversal",
     " -gtDyns.AirSource.flange.m_flow >= 0"},
    {"turbine inlet oxygen", false, 267, -0.00002,
     "Mass fraction X[1] = -2e-05of substance Oxygen\nof medium FlueGas is not in the range 0..1",
     "gtDyns.gasTurbine.turbine.gas_in.X[1] >= -1E-05 and gtDyns.gasTurbine.turbine.gas_in.X[1] <= 1.00001"},
    {"sink flow reversed", false, 39, -1.0, "The turbine model does not support flow reversal",
     "gtDyns.FlueGasesSink.flange.m_flow >= 0"},
    {"chamber pressure", true, 0, -5.0, "Pressure (= -5 Pa) of medium \"FlueGas\" is negative\n(Temperature = ",
     "gtDyns.gasTurbine.CombustionChamber1.fluegas.p >= 0.0"},
    {"chamber argon", true, 3, 1.5,
     "Mass fraction X[2] = 1.5of substance Argon\nof medium FlueGas is not in the range 0..1",
     "gtDyns.gasTurbine.CombustionChamber1.fluegas.X[2] >= -1E-05 and "
     "gtDyns.gasTurbine.CombustionChamber1.fluegas.X[2] <= 1.00001"},
    {"pressure drop 1 oxygen", false, 457, -0.5,
     "Mass fraction X[1] = -0.5of substance Oxygen\nof medium FlueGas is not in the range 0..1",
     "gtDyns.gasTurbine.PressDrop1.gas.X[1] >= -1E-05 and gtDyns.gasTurbine.PressDrop1.gas.X[1] <= 1.00001"},
    {"pressure drop 1 temperature", false, 456, 6500.0,
     "\nTemperature T (=6500 K = 200 K) is not in the allowed range\n200 K <= T <= 6000 K\nrequired from medium "
     "model \"FlueGas\".",
     "gtDyns.gasTurbine.PressDrop1.gas.T >= 200 and gtDyns.gasTurbine.PressDrop1.gas.T <= 6000"},
    {"compressor outlet pressure", false, 90, -1.0,
     "Pressure (= -1 Pa) of medium \"Air\" is negative\n(Temperature = ", "gtDyns.gasTurbine.compressor.pout >= 0.0"},
    {"compressor outlet temperature", false, 477, 150.0,
     "\nTemperature T (=150 K = 200 K) is not in the allowed range\n200 K <= T <= 6000 K\nrequired from medium "
     "model \"Air\".",
     "gtDyns.gasTurbine.PressDrop2.gas.T >= 200 and gtDyns.gasTurbine.PressDrop2.gas.T <= 6000"},
    {"sensor nitrogen", false, 656, 2.0,
     "Mass fraction X[5] = 2of substance Nitrogen\nof medium FlueGas is not in the range 0..1",
     "gtDyns.SensT1.gas.X[5] >= -1E-05 and gtDyns.SensT1.gas.X[5] <= 1.00001"},
};

TEST_F(GasInitB, ValidityAssertsPassAtTheInitialStateAndWriteTheirIndicators) {
    R->iterationActive = 1;
    for (int i = 2; i < 110; ++i) b.Z[i] = 12345.0;
    ASSERT_FALSE(raises([&] { gas_turbine::initialValidityAsserts(b); })) << allMessages();
    for (int j = 2; j <= 55; ++j) {
        EXPECT_EQ(R->crossingActive[j], 1) << "relation " << j;
        EXPECT_NE(b.Z[2 * j - 2], 12345.0) << "relation " << j;
        EXPECT_EQ(b.Z[2 * j - 2], b.Z[2 * j - 1]) << "relation " << j;
    }
}

TEST_F(GasInitB, AFailingValidityAssertReportsItsMessageAndCondition) {
    R->iterationActive = 1;
    for (const AssertCase& c : kAssertCases) {
        SCOPED_TRACE(c.name);
        double& v = c.state ? X[c.index] : W[c.index];
        const double kept = v;
        v = c.value;
        unit.host.clear();
        EXPECT_TRUE(raises([&] { gas_turbine::initialValidityAsserts(b); }));
        EXPECT_TRUE(logged(std::string("  ") + c.message)) << allMessages();
        EXPECT_TRUE(logged(std::string("\n  Failed condition: ") + c.condition + "\n")) << allMessages();
        v = kept;
        // The relation must see the restored value again before the next case.
        ASSERT_FALSE(raises([&] { gas_turbine::initialValidityAsserts(b); })) << allMessages();
    }
}

// A value on a bound and a value that is not a number both pass.
TEST_F(GasInitB, BoundsAndNaNPassTheValidityAsserts) {
    R->iterationActive = 1;
    for (double v : {1.00001, -1e-5, static_cast<double>(NAN)}) {
        W[267] = v;
        EXPECT_FALSE(raises([&] { gas_turbine::initialValidityAsserts(b); })) << v << allMessages();
    }
}

// ---------------------------------------------------------------------------------------------
// Turbine efficiency table object
// ---------------------------------------------------------------------------------------------

TEST_F(GasInitB, EfficiencyTableIsRebuiltOnlyInTheInitialPhaseAtLambdaZero) {
    struct Case {
        int initialCall;
        int modelPhase;
        int homotopyActive;
        double lambda;
        bool built;
    };
    const Case cases[] = {
        {1, 0, 0, 1.0, true}, {1, 0, 1, 0.0, true}, {1, 0, 1, 0.5, false}, {1, 3, 0, 1.0, false}, {0, 0, 0, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initialCall << " " << c.modelPhase << " " << c.homotopyActive << " "
                                        << c.lambda);
        R->initialCall = c.initialCall;
        R->modelPhase = c.modelPhase;
        R->homotopyActive = c.homotopyActive;
        R->homotopyLambda = c.lambda;
        W[395] = -1.0;
        levelDone = 3;
        const double corner = W[374 + 5];
        W[374 + 5] = corner + 0.125;  // first grid value of the map
        ASSERT_FALSE(raises([&] { gas_turbine::turbineEfficiencyTableSection(b); })) << allMessages();
        EXPECT_EQ(W[395], c.built ? 5.0 : -1.0);
        EXPECT_EQ(levelDone, c.built ? 0 : 3);
        EXPECT_EQ(R->sectionActive, c.built ? 1 : 0);
        if (c.built) {
            EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getTableValue(5, W[374 + 4], W[374 + 1], 1.0),
                        corner + 0.125, 1e-12 * (1.0 + fabs(corner)));
        }
        W[374 + 5] = corner;
        R->modelPhase = 0;
        R->homotopyActive = 0;
        R->homotopyLambda = 1.0;
    }
}

// ---------------------------------------------------------------------------------------------
// Last initial sections of chunk 6
// ---------------------------------------------------------------------------------------------

TEST_F(GasInitB, TorquesOutputAndSensorAreInSteadyState) {
    R->initialCall = 1;
    R->homotopyActive = 0;
    bool goOn = false;
    ASSERT_FALSE(raises([&] { goOn = gas_turbine::chunk6InitialSections(b); })) << allMessages();
    EXPECT_TRUE(goOn);
    // Energy balances of compressor and turbine.
    EXPECT_NEAR(F[10] * DP[128] * W[91], -W[19] * (W[88] - W[20]), 1e-9 * fabs(W[19] * W[88]));
    EXPECT_NEAR(-F[10] * W[297], -W[39] * (W[52] - W[440]) * DP[140], 1e-9 * fabs(W[39] * W[440]));
    EXPECT_DOUBLE_EQ(W[1], W[91] + W[297]);
    EXPECT_DOUBLE_EQ(W[693], -(W[91] + W[297]) * F[10]);
    EXPECT_DOUBLE_EQ(R->workArea[1061], 1.0 / DP[199]);
    EXPECT_NEAR(X[9], DP[198] * W[693], 1e-12 * fabs(W[693]));
    EXPECT_DOUBLE_EQ(b.Y[0], -(F[10] * W[1]) / (W[694] * 1000000.0));
}

TEST_F(GasInitB, SingularTorqueBalanceKeepsZeroOrFails) {
    struct Case {
        double airFlow;
        int options;
        bool raisesError;
        const char* line;  // expected fragment, or nullptr: nothing about the torque
    };
    const Case cases[] = {
        {0.0, 0, false, nullptr},
        {0.0, kOptionSingularWarning, false,
         "Singular scalar system. Using minimum norm solution for gtDyns.gasTurbine.compressor.tau = 0"},
        {-3.0, 0, true, "Error: Singular inconsistent scalar system for gtDyns.gasTurbine.compressor.tau"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.airFlow);
        R->initialCall = 1;
        F[10] = 0.0;
        W[19] = c.airFlow;
        W[88] = W[20] + 1000.0;
        W[39] = 0.0;
        intInfo[1] = c.options;
        unit.host.clear();
        const bool raised = raises([&] { gas_turbine::chunk6InitialSections(b); });
        EXPECT_EQ(raised, c.raisesError) << allMessages();
        if (c.line != nullptr) {
            EXPECT_TRUE(logged(c.line)) << allMessages();
        } else {
            EXPECT_FALSE(logged("gtDyns.gasTurbine.compressor.tau")) << allMessages();
        }
        if (!c.raisesError) {
            EXPECT_EQ(W[91], 0.0);
        }
    }
}

TEST_F(GasInitB, EndOfInitialisationHandsHomotopyStepsBack) {
    struct Case {
        double lambda;
        bool goOn;
        int errorCode;
        int activeAfter;
    };
    for (const Case& c : {Case{0.5, false, -996, 1}, Case{1.0, true, 0, 0}}) {
        SCOPED_TRACE(c.lambda);
        R->initialCall = 1;
        R->homotopyActive = 1;
        R->homotopyLambda = c.lambda;
        R->errorCode = 0;
        bool goOn = !c.goOn;
        ASSERT_FALSE(raises([&] { goOn = gas_turbine::chunk6InitialSections(b); })) << allMessages();
        EXPECT_EQ(goOn, c.goOn);
        EXPECT_EQ(R->errorCode, c.errorCode);
        EXPECT_EQ(R->homotopyActive, c.activeAfter);
        EXPECT_EQ(R->initialCall, 1);
        if (c.goOn) {
            EXPECT_EQ(R->homotopyLambda, 1.0);
        }
    }
}

TEST_F(GasInitB, SinkPressureAssertComparesTheParameterDirectly) {
    struct Case {
        double p0;
        bool fails;
    };
    for (const Case& c : {Case{0.0, false}, Case{-2.0, true}, Case{static_cast<double>(NAN), true}}) {
        SCOPED_TRACE(c.p0);
        R->initialCall = 1;
        R->homotopyActive = 0;
        DP[121] = c.p0;
        unit.host.clear();
        // intInfo[10] closes the first-pass sections (which would take the sink pressure as the
        // turbine outlet pressure); the end-of-initialisation section still runs.
        intInfo[10] = 1;
        const bool raised = raises([&] { gas_turbine::chunk6InitialSections(b); });
        intInfo[10] = 0;
        if (!c.fails) {
            EXPECT_FALSE(logged("gtDyns.FlueGasesSink.p0 >= 0.0")) << allMessages();
            continue;
        }
        EXPECT_TRUE(raised);
        EXPECT_TRUE(logged("  Pressure (= " + std::string(c.p0 < 0 ? "-2" : "nan") +
                           " Pa) of medium \"FlueGas\" is negative\n(Temperature = "))
            << allMessages();
        EXPECT_TRUE(logged("\n  Failed condition: gtDyns.FlueGasesSink.p0 >= 0.0\n")) << allMessages();
    }
}

}  // namespace
