// The head of the gas-turbine body and its two parameter chunks on a real instance: the
// first-call block, the boundary-state checks with their messages, the map copies and
// table-source names (equationChunk2), and the design-parameter and composition checks of the
// first initial pass (equationChunk4).
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "array_helpers.h"
#include "gas_head.h"
#include "gas_media_functions.h"
#include "host_logging.h"
#include "model_instance.h"
#include "runtime_trap.h"
#include "template.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
using namespace gas_turbine;

// Marker written into every auxiliary before each test; an entry still equal to it was not written
// by the code under test.
constexpr double kUnset = -4242.0;

// An instance of the gas-turbine model at its defaults, bound to the test's thread, with every
// auxiliary variable set to a marker so that what a section writes shows.
class GasHead : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(R());
        for (int i = 0; i < model_config::kAuxiliaries; ++i) W()[i] = kUnset;
        // The flags are cleared so each test sets only the ones its case needs.
        R()->modelPhase = 0;
        R()->initialCall = 0;
        R()->restartRequest = 0;
        R()->parameterChanged = 0;
        R()->homotopyActive = 0;
        R()->homotopyLambda = 1.0;
        R()->errorCode = 0;
        R()->reiterateRequest = 0;
        unit.host.clear();
    }
    void TearDown() override {
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }

    // The accessors read through the instance on each call, so they follow its current arrays.
    InstanceData* R() const { return unit.instance->instanceData; }
    double* W() const { return unit.instance->w; }
    double* DP() const { return unit.instance->p; }
    // Model-call arguments over the instance's own arrays, info arrays and record, for calling
    // single chunks directly.
    GasBody body() {
        ModelInstance* m = unit.instance;
        return {&demand,         &levelDone, &m->time,        m->x,  nullptr, m->u, m->p,
                nullptr,         nullptr,    m->xd,           m->y,  m->w,    m->z, m->modelRealInfo,
                m->modelIntInfo, m->strings, m->instanceData, &QiErr};
    }
    // The head alone: the chunk guard is closed by a pending pass repeat.
    void runHead() {
        // A pending pass repeat closes the chunk guard, so modelEquations runs only its head. If
        // the head raises, the reset after the call is skipped, which is why the tests that raise
        // clear reiterateRequest themselves.
        R()->reiterateRequest = 1;
        ModelInstance* m = unit.instance;
        modelEquations(&demand, &levelDone, &m->time, m->x, nullptr, m->u, m->p, nullptr, nullptr, m->xd, m->y, m->w,
                       m->z, m->modelRealInfo, m->modelIntInfo, m->strings, m->instanceData, &QiErr, 0);
        R()->reiterateRequest = 0;
    }
    // String slot i of the instance record, as a std::string, so it compares directly with
    // literals.
    std::string slot(int i) const { return getStringVariable(R(), i); }
    // Everything the host logger received, as one text.
    std::string log() const {
        std::string all;
        for (const std::string& line : unit.host.messages()) all += line + "\n";
        return all;
    }

    // levelDone starts at 3, so the first-call block's reset to 0 shows.
    UnitInstance unit{"gas head"};
    int demand = 0;
    int levelDone = 3;
    int QiErr = 0;
};

// ---------------------------------------------------------------------------------------------
// First-call block
// ---------------------------------------------------------------------------------------------

TEST_F(GasHead, FirstCallBlockFillsConstantsRecordsAndSlots) {
    R()->initialCall = 1;
    runHead();
    EXPECT_EQ(levelDone, 0);
    EXPECT_EQ(W()[1110], 0.23);
    EXPECT_EQ(W()[1116], 0.968);
    struct Value {
        int index;
        double value;
    };
    // Pairs of auxiliary index and the value the block must write. W[85] is 300 K in degrees
    // Celsius, and the literal keeps the rounding of 300 − 273.15, so the subtraction must be done
    // the same way.
    const Value values[] = {
        {0, 0.0},
        {684, 0.0},
        {682, 1.0},
        {687, 1.0},
        {535, 1.0},
        {11, 1.0},
        {173, 1.0},
        {345, 1.0},
        {666, 2.0},
        {689, 2.0},
        {403, 3.0},
        {73, 300.0},
        {85, 26.850000000000023},
        {298, 0.0},
        {48, 0.23},
        {51, 0.75},
        {445, 0.23},
        {450, 0.02},
        {452, 0.968},
        {43, 0.02},
        {45, 0.968},
        {497, 0.23},
        {95, 0.23},
        {503, 0.23},
        {506, 0.75},
        {70, 100000.0},
        {82, 300.0},
        {291, 100000.0},
        {292, 300.0},
        {649, 0.0},
        {1113, 0.75},
        {1114, 0.02},
    };
    for (const Value& v : values) EXPECT_EQ(W()[v.index], v.value) << "W[" << v.index << "]";
    // Entries the block does not write keep their marker.
    EXPECT_EQ(W()[1], kUnset);
    EXPECT_EQ(W()[52], kUnset);
}

// The species records in the order MM, Hf, H0, Tlimit, alow[7], blow[2], ahigh[7], bhigh[2], R.
TEST_F(GasHead, SpeciesRecordsAndNames) {
    R()->initialCall = 1;
    runHead();
    struct Record {
        int slot;
        const char* name;
        int first;
        GasSpecies species;
        double MM;
        double R;
    };
    // Each species record starts at W[first], laid out as MM 0, Hf 1, H0 2, Tlimit 3, alow 4..10,
    // blow 11..12, ahigh 13..19, bhigh 20..21, R 22; so first+21 is bhigh[1]. A non-positive MM,
    // as in the N2 row, skips only the molar-mass check.
    const Record records[] = {
        {14, "O2", 696, GasSpecies::O2, 0.0319988, 259.8369938872708},
        {17, "N2", 765, GasSpecies::N2, -1.0, 296.8033869505308},
        {19, "Ar", 811, GasSpecies::Ar, 0.039948, 208.1323720837088},
        {20, "H2O", 834, GasSpecies::H2O, 0.01801528, 461.5233290850878},
        {21, "CO2", 857, GasSpecies::CO2, 0.0440095, 188.9244822140674},
        {25, "CH4", 949, GasSpecies::CH4, 0.01604246, 518.2791167938085},
        {31, "CH4", 1087, GasSpecies::CH4, 0.01604246, 518.2791167938085},
    };
    for (const Record& r : records) {
        EXPECT_EQ(slot(r.slot), r.name) << "slot " << r.slot;
        if (r.MM > 0.0) {
            EXPECT_EQ(W()[r.first], r.MM) << r.name;
        }
        EXPECT_EQ(W()[r.first + 22], r.R) << r.name;
        // Limits and coefficients are compared with the library's own species data, so the test
        // checks where they are placed, not their values.
        const SpeciesData* data = GasSpeciesRecord(r.species);
        EXPECT_EQ(W()[r.first + 3], data->Tswitch) << r.name;
        EXPECT_EQ(W()[r.first + 4], data->alow.data[0]) << r.name;
        EXPECT_EQ(W()[r.first + 13], data->ahigh.data[0]) << r.name;
        EXPECT_EQ(W()[r.first + 21], data->bhigh.data[1]) << r.name;
    }
    // Slots 14..17 hold the air species in the air medium's order.
    const char* air[] = {"O2", "H2O", "Ar", "N2"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(slot(14 + i), air[i]);
    EXPECT_EQ(slot(0), "noName");
    // Slot 0 holds "noName" with a lowercase n, unlike the other unnamed slots.
    for (int i : {7, 9, 11, 12, 13}) EXPECT_EQ(slot(i), "NoName") << "slot " << i;
}

TEST_F(GasHead, FirstCallBlockStoresStartGuessesOutsideTheHomotopy) {
    for (int homotopyActive : {0, 1}) {
        R()->initialCall = 1;
        R()->homotopyActive = homotopyActive;
        R()->homotopyLambda = 0.0;
        // The first start guess is set to the marker, so only a copy made in this round can change
        // it.
        R()->modelData.startGuesses[0] = kUnset;
        W()[58] = 123.0;  // the first guess, gtDyns.gasTurbine.compressor.gas_in.T
        runHead();
        // With the homotopy inactive, W[58] is copied into the first start guess; with it active,
        // the guess keeps its marker even at lambda 0.
        EXPECT_EQ(R()->modelData.startGuesses[0], homotopyActive == 0 ? 123.0 : kUnset);
    }
}

TEST_F(GasHead, FirstCallBlockOnlyInInitialPasses) {
    struct Case {
        int initialCall;
        int restartRequest;
        int phase;
        bool runs;
    };
    // Read from the rows: initialCall 1 in phase 0 runs the block, as do restartRequest 1 in phase
    // 2 and restartRequest 2 without initialCall. No flag does not run it, and phase 3 stops even
    // an initialisation call.
    const Case cases[] = {{1, 0, 0, true}, {0, 1, 2, true}, {0, 2, 0, true}, {0, 0, 0, false}, {1, 0, 3, false}};
    for (const Case& c : cases) {
        // W[1116] is one of the block's constants (0.968); resetting it to the marker each round
        // shows whether this round ran the block.
        W()[1116] = kUnset;
        R()->initialCall = c.initialCall;
        R()->restartRequest = c.restartRequest;
        R()->modelPhase = c.phase;
        runHead();
        EXPECT_EQ(W()[1116] == 0.968, c.runs) << c.initialCall << " " << c.restartRequest << " " << c.phase;
    }
}

// ---------------------------------------------------------------------------------------------
// Boundary states and compressor map copies (parameter sections)
// ---------------------------------------------------------------------------------------------

TEST_F(GasHead, BoundaryStateChecks) {
    struct Case {
        int parameter;
        double value;
        const char* message;  // NULL: no failure
        const char* condition;
    };
    // Each row breaks one boundary parameter. message is a fragment of the expected text and
    // condition is what follows "Failed condition: "; a null message means the value is accepted,
    // as zero pressure and exactly 6000 K are.
    const Case cases[] = {
        {115, -1.0, "Pressure (= -1 Pa) of medium \"Air\" is negative\n(Temperature = 244.4 K)",
         "gtDyns.AirSource.p0 >= 0.0"},
        {115, 0.0, nullptr, nullptr},
        {116, 199.5,
         "\nTemperature T (=199.5 K = 200 K) is not in the allowed range\n200 K <= T <= 6000 K\nrequired from medium "
         "model \"Air\".",
         "gtDyns.AirSource.T >= 200 and gtDyns.AirSource.T <= 6000"},
        {121, -2e5, "Pressure (= -200000 Pa) of medium \"FlueGas\" is negative\n(Temperature = 800 K)",
         "gtDyns.FlueGasesSink.p0 >= 0.0"},
        {122, 6001.0, "(=6001 K = 200 K) is not in the allowed range",
         "gtDyns.FlueGasesSink.T >= 200 and gtDyns.FlueGasesSink.T <= 6000"},
        {202, 6000.0, nullptr, nullptr},
        {202, 6000.0001, "required from medium model \"NaturalGas\".",
         "gtDyns.FuelSource.T >= 200 and gtDyns.FuelSource.T <= 6000"},
        {202, NAN, "required from medium model \"NaturalGas\".", "gtDyns.FuelSource.T"},
    };
    for (const Case& c : cases) {
        const double saved = DP()[c.parameter];
        // parameterChanged is set for every row, so the parameter sections that hold the checks
        // run.
        DP()[c.parameter] = c.value;
        R()->parameterChanged = 1;
        R()->errorCode = 0;
        unit.host.clear();
        const bool raised = raises([this] { runHead(); });
        // A raise skips runHead's own reset of reiterateRequest, so it is cleared here; the
        // parameter is then restored, so the next row starts from the defaults.
        R()->reiterateRequest = 0;
        DP()[c.parameter] = saved;
        EXPECT_EQ(raised, c.message != nullptr) << c.parameter << " = " << c.value;
        if (c.message == nullptr) continue;
        EXPECT_NE(log().find(c.message), std::string::npos) << log();
        EXPECT_NE(log().find(std::string("Failed condition: ") + c.condition), std::string::npos) << log();
        // A failed assertion leaves 1 in the record's error code.
        EXPECT_EQ(R()->errorCode, 1);
    }
}

// The checks run only while the parameters changed and no homotopy step above lambda 0 runs.
TEST_F(GasHead, ParameterSectionsGate) {
    struct Case {
        int parameterChanged;
        int homotopyActive;
        double lambda;
        bool runs;
    };
    // Read from the rows: unchanged parameters skip the checks, an active homotopy at lambda 0
    // still runs them, and a lambda of 0.3 or NaN stops them.
    const Case cases[] = {
        {1, 0, 1.0, true}, {0, 0, 1.0, false}, {1, 1, 0.0, true}, {1, 1, 0.3, false}, {1, 1, NAN, false}};
    for (const Case& c : cases) {
        // DP[115] −1 is a negative air-source pressure, so the head raises exactly when the
        // section runs.
        DP()[115] = -1.0;
        W()[55] = kUnset;
        R()->parameterChanged = c.parameterChanged;
        R()->homotopyActive = c.homotopyActive;
        R()->homotopyLambda = c.lambda;
        const bool raised = raises([this] { runHead(); });
        R()->reiterateRequest = 0;
        EXPECT_EQ(raised, c.runs) << c.parameterChanged << " " << c.homotopyActive << " " << c.lambda;
        // With valid parameters the second section copies the maps.
        DP()[115] = 34300.0;
        runHead();
        // W[55] equals DP[183] only when the section ran; otherwise it keeps its marker.
        EXPECT_EQ(W()[55] == DP()[183], c.runs);
    }
}

TEST_F(GasHead, CompressorMapCopies) {
    // The distinct values 3.0 + 0.25·k trace each copy to a single source index; DP[27], for
    // example, is 9.75.
    for (int k = 0; k < model_config::kParameters; ++k) DP()[k] = 3.0 + 0.25 * k;
    // Only the boundary parameters are set to valid values, so the state checks pass and the
    // copies are reached.
    DP()[115] = 1e5;  // valid boundary states
    DP()[116] = DP()[122] = DP()[202] = 300.0;
    R()->parameterChanged = 1;
    runHead();
    EXPECT_EQ(W()[55], DP()[183]);
    EXPECT_EQ(W()[100], DP()[185]);
    // Two pairs of destination blocks take DP[27..50] and DP[3..26], 24 entries each.
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(W()[537 + k], DP()[27 + k]) << k;
        EXPECT_EQ(W()[101 + k], DP()[27 + k]) << k;
        EXPECT_EQ(W()[561 + k], DP()[3 + k]) << k;
        EXPECT_EQ(W()[125 + k], DP()[3 + k]) << k;
    }
    EXPECT_EQ(W()[585], DP()[51]);
    EXPECT_EQ(W()[150], DP()[52]);
    EXPECT_EQ(W()[587], DP()[53]);
    EXPECT_EQ(W()[151], kUnset);  // the rest is equationChunk2's
}

// ---------------------------------------------------------------------------------------------
// equationChunk2: map layouts and table sources
// ---------------------------------------------------------------------------------------------

TEST_F(GasHead, Chunk2CompletesTheMapLayouts) {
    for (int k = 0; k < model_config::kParameters; ++k) DP()[k] = 1.0 + 0.5 * k;
    R()->parameterChanged = 1;
    DP()[115] = 1e5;
    DP()[116] = DP()[122] = DP()[202] = 300.0;
    runHead();
    // The selectors are set to 1 as the first-call block would, before the chunk is called with
    // the section open.
    W()[173] = W()[345] = 1.0;
    R()->sectionActive = 1;
    equationChunk2(body());
    // The five tables as the table objects read them.
    struct Layout {
        int first;
        int source;  // DP index of the same block
        int count;
    };
    // Each triple names the first W index, the first DP index and a count; {151, 53, 22}, for
    // example, means W[151..172] equal DP[53..74]. DP[75..94] appears at several destinations, and
    // W[305] and W[609] take 40 entries each.
    const Layout layouts[] = {{175, 3, 24},  {203, 51, 24}, {231, 27, 24}, {350, 75, 20}, {374, 95, 20},
                              {305, 75, 40}, {609, 75, 40}, {151, 53, 22}, {588, 54, 21}};
    for (const Layout& l : layouts) {
        for (int k = 0; k < l.count; ++k) EXPECT_EQ(W()[l.first + k], DP()[l.source + k]) << l.first << "+" << k;
    }
    EXPECT_EQ(W()[263], DP()[184]);
    EXPECT_EQ(W()[304], DP()[185]);
}

TEST_F(GasHead, Chunk2TableSources) {
    struct Case {
        double compressorSelector;
        double turbineSelector;
        const char* compressorSlots[6];
        const char* turbineSlots[2];
        double compressorFlag;
        double turbineFlag;
    };
    // Selector 1 leaves every table slot "NoName" and every flag 0. Compressor selector 2 names
    // the compressor tables, alternating with "noName", and sets its three flags. A NaN turbine
    // selector names the turbine tables and sets its two flags, like any selector other than 1.
    const Case cases[] = {
        {1.0, 1.0, {"NoName", "NoName", "NoName", "NoName", "NoName", "NoName"}, {"NoName", "NoName"}, 0.0, 0.0},
        {2.0, 1.0, {"tabEta", "noName", "tabPR", "noName", "tabPhic", "noName"}, {"NoName", "NoName"}, 1.0, 0.0},
        {1.0, NAN, {"NoName", "NoName", "NoName", "NoName", "NoName", "NoName"}, {"tabPhic", "tabEta"}, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        W()[173] = c.compressorSelector;
        W()[345] = c.turbineSelector;
        R()->sectionActive = 1;
        equationChunk2(body());
        for (int i = 0; i < 6; ++i) EXPECT_EQ(slot(1 + i), c.compressorSlots[i]) << "slot " << 1 + i;
        EXPECT_EQ(slot(8), c.turbineSlots[0]);
        EXPECT_EQ(slot(10), c.turbineSlots[1]);
        // Flags 174, 202 and 230 follow the compressor tables, and 349 and 373 follow the turbine
        // tables.
        for (int flag : {174, 202, 230}) EXPECT_EQ(W()[flag], c.compressorFlag) << "W[" << flag << "]";
        for (int flag : {349, 373}) EXPECT_EQ(W()[flag], c.turbineFlag) << "W[" << flag << "]";
    }
}

// The chunk continues the head's section: closed section, or an error code other than -999,
// leave everything as it was.
TEST_F(GasHead, Chunk2Guard) {
    struct Case {
        int sectionActive;
        int QiErr;
        int reiterate;
        bool runs;
    };
    // Read from the rows: the chunk runs only with the section open, no pending repeat, and QiErr
    // 0 or −999.
    const Case cases[] = {{1, 0, 0, true},  {1, -999, 0, true},  {0, 0, 0, false},
                          {1, 1, 0, false}, {1, -997, 0, false}, {1, 0, 1, false}};
    for (const Case& c : cases) {
        // With compressor selector 1, W[174] becomes 0.0 only when the chunk runs, so the marker
        // tells a skipped call apart.
        W()[174] = kUnset;
        W()[173] = 1.0;
        R()->sectionActive = c.sectionActive;
        R()->reiterateRequest = c.reiterate;
        QiErr = c.QiErr;
        equationChunk2(body());
        EXPECT_EQ(W()[174] == 0.0, c.runs) << c.sectionActive << " " << c.QiErr << " " << c.reiterate;
    }
}

// ---------------------------------------------------------------------------------------------
// equationChunk4: design parameters and compositions
// ---------------------------------------------------------------------------------------------

class GasChunk4 : public GasHead {
protected:
    // The chunk on the defaults, as the first initial pass reaches it.
    bool runChunk4() {
        // W[599] is seeded from DP[65] before the chunk runs.
        W()[599] = DP()[65];
        W()[173] = W()[345] = 1.0;  // the selectors as the first-call block sets them
        R()->sectionActive = 1;
        R()->errorCode = 0;
        QiErr = 0;
        unit.host.clear();
        // Returns whether a model error was raised; the log and error code are cleared first, so
        // each call reports only itself.
        return raises([this] { equationChunk4(body()); });
    }
};

TEST_F(GasChunk4, DefaultsGiveTheDesignValues) {
    ASSERT_FALSE(runChunk4()) << log();
    // Traced from the defaults: W[473] is 26000·2·1/102², W[493] is 19000·4.7·1/100², and W[347]
    // is 157.08/√1400.
    EXPECT_DOUBLE_EQ(W()[473], 26000.0 * 2.0 * 1.0 / (102.0 * 102.0));
    EXPECT_DOUBLE_EQ(W()[493], 19000.0 * 4.7 * 1.0 / (100.0 * 100.0));
    EXPECT_DOUBLE_EQ(W()[347], 157.08 / sqrt(1400.0));
    EXPECT_EQ(W()[694], 10.0);
    EXPECT_EQ(W()[478], 0.23);
    for (int i : {201, 229, 257, 372, 396, 692}) EXPECT_EQ(W()[i], 1.0) << "W[" << i << "]";
    const struct {
        int w;
        int dp;
    } copies[] = {{397, 186}, {398, 187}, {401, 188}, {469, 190}, {470, 192}, {472, 194}, {489, 189},
                  {490, 191}, {492, 193}, {670, 203}, {671, 204}, {672, 205}, {163, 65},  {172, 74},
                  {600, 66},  {608, 74},  {263, 184}, {304, 185}, {648, 114}};
    // Each pair is a direct copy of a design parameter into an auxiliary and must match exactly.
    for (const auto& c : copies) EXPECT_EQ(W()[c.w], DP()[c.dp]) << "W[" << c.w << "]";
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(slot(i), "NoName");
    EXPECT_EQ(QiErr, 0);
}

// The fuel enthalpy is the natural-gas enthalpy at the fuel temperature and composition.
TEST_F(GasChunk4, FuelEnthalpy) {
    // A composition other than the default, so the stored enthalpy must come from these
    // parameters.
    DP()[202] = 350.0;
    DP()[203] = 0.1;
    DP()[204] = 0.1;
    DP()[205] = 0.8;
    ASSERT_FALSE(runChunk4()) << log();
    double X[3] = {0.1, 0.1, 0.8};
    const RealArray view = RealArrayView(X, 1, 3);
    // The expected enthalpy comes from calling the natural-gas enthalpy function directly with the
    // same temperature and fractions; ResetCallStack then clears the thread's call stack.
    const double expected = ThermoPower_Media_NaturalGas_h_TX_Unique47(350.0, &view, 1, 2, 0.0);
    ResetCallStack();
    EXPECT_EQ(W()[686], expected);
    EXPECT_GT(W()[686], 0.0);  // above 25 degrees C
}

TEST_F(GasChunk4, FailuresStopThePass) {
    struct Case {
        int parameter;
        double value;
        const char* text1;
        const char* text2;
    };
    // Each row breaks one parameter. Non-positive or NaN nominal drops and densities fail their
    // assertions, and a zero nominal flow is a division by zero in the wnom² divisor. A negative
    // turbine design temperature fails the sqrt check. Fractions outside −1e-5..1.00001 fail with
    // the substance named.
    const Case cases[] = {
        {192, 0.0, "Please set a positive value for dpnom", "Failed condition: gtDyns.gasTurbine.PressDrop1.dpnom > 0"},
        {194, -1.0, "Please set a positive value for rhonom",
         "Failed condition: gtDyns.gasTurbine.PressDrop1.rhonom > 0"},
        {191, NAN, "Please set a positive value for dpnom", "Failed condition: gtDyns.gasTurbine.PressDrop2.dpnom > 0"},
        {193, 0.0, "Please set a positive value for rhonom",
         "Failed condition: gtDyns.gasTurbine.PressDrop2.rhonom > 0"},
        {190, 0.0, "division by zero", "(gtDyns.gasTurbine.PressDrop1.wnom^2)"},
        {189, 0.0, "division by zero", "(gtDyns.gasTurbine.PressDrop2.wnom^2)"},
        {184, -1.0, "Model error - sqrt (gtDyns.gasTurbine.turbine.Tdes_in) = sqrt (-1)", "sqrt"},
        {203, 1.00002,
         "Mass fraction X[1] = 1.00002of substance Nitrogen\nof medium NaturalGas is not in the range 0..1",
         "Failed condition: gtDyns.FuelSource.gas.X[1] >= -1E-05 and gtDyns.FuelSource.gas.X[1] <= 1.00001"},
        {204, -0.5, "Mass fraction X[2] = -0.5of substance Carbondioxide", "gtDyns.FuelSource.gas.X[2] >= -1E-05"},
        {205, 2.0, "Mass fraction X[3] = 2of substance Methane", "gtDyns.FuelSource.gas.X[3] <= 1.00001"},
        {117, 1.5, "Mass fraction X[1] = 1.5of substance Oxygen\nof medium Air is not in the range 0..1",
         "Failed condition: gtDyns.gasTurbine.PressDrop2.gas.X[1] >= -1E-05 and "
         "gtDyns.gasTurbine.PressDrop2.gas.X[1] <= 1.00001"},
    };
    for (const Case& c : cases) {
        const double saved = DP()[c.parameter];
        DP()[c.parameter] = c.value;
        const bool raised = runChunk4();
        // The parameter is restored at once, so each row breaks only its own value.
        DP()[c.parameter] = saved;
        EXPECT_TRUE(raised) << c.parameter << " = " << c.value;
        EXPECT_NE(log().find(c.text1), std::string::npos) << log();
        EXPECT_NE(log().find(c.text2), std::string::npos) << log();
        EXPECT_EQ(R()->errorCode, 1);
    }
}

// Bounds of the fraction checks are inclusive.
TEST_F(GasChunk4, FractionBoundsPass) {
    // The bounds themselves, 1.00001 and −1e-5, must pass.
    for (double value : {1.00001, -1e-5}) {
        DP()[205] = value;
        EXPECT_FALSE(runChunk4()) << value << "\n" << log();
    }
}
}  // namespace
