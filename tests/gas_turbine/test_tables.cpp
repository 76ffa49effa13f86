// The table objects of the gas-turbine model: one-dimensional look-ups for each smoothness kind
// with their extrapolation, two-dimensional maps and their derivatives, and the handling of the
// instance's object slots by the constructors.
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "array_helpers.h"
#include "gas_media_functions.h"
#include "gas_table_interpolation.h"
#include "host_logging.h"
#include "instance_data.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {

int closedObjects = 0;
void countingDestructor(void* object, InstanceData*) {
    ++closedObjects;
    free(object);
}

// A bound instance whose slots the constructors fill; errors() keeps the reported error lines.
class Tables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        GetThreadContext()->functionStack = nullptr;
        closedObjects = 0;
    }
    void TearDown() override {
        GetThreadContext()->functionStack = nullptr;
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    ExternalObjectSlot* slots() const { return unit.instance->instanceData->externalObjects; }
    // Error text and innermost frame of a call that must raise.
    std::pair<std::string, std::string> errorOf(const std::function<void()>& call) {
        unit.host.clear();
        EXPECT_TRUE(raises(call));
        GetThreadContext()->functionStack = nullptr;
        const std::vector<std::string> lines = unit.host.messages();
        if (lines.size() < 4) return {"", ""};
        return {lines[1], lines[3]};
    }
    int make1D(std::vector<double>& table, int rows, int cols, std::vector<int32_t>& columns, int smoothness, int slot,
               int recreate = 1) {
        RealArray t = RealArrayView(table.data(), 2, rows, cols);
        IntegerArray c{1, columnsSize, columns.data()};
        columnsSize[0] = static_cast<int32_t>(columns.size());
        return Modelica_Blocks_Types_ExternalCombiTable1D("NoName", "NoName", &t, &c, smoothness, slot, recreate);
    }
    int make2D(std::vector<double>& table, int rows, int cols, int smoothness, int slot, int recreate = 1) {
        RealArray t = RealArrayView(table.data(), 2, rows, cols);
        return Modelica_Blocks_Types_ExternalCombiTable2D("NoName", "NoName", &t, smoothness, slot, recreate);
    }
    int32_t columnsSize[1] = {0};
    UnitInstance unit;
};

// u | y1 | y2, with y1 = 2u + 1 and y2 = u^2.
std::vector<double> valveTable() { return {0, 1, 0, 1, 3, 1, 2, 5, 4, 4, 9, 16}; }

TEST_F(Tables, OneDimensionalLookUpsInterpolateAndExtrapolate) {
    std::vector<double> table = valveTable();
    std::vector<int32_t> columns = {3, 2};
    struct Case {
        int smoothness, column;
        double u, expected;
    };
    const Case cases[] = {
        {kTableLinearSegments, 2, 0.5, 2.0},    {kTableLinearSegments, 2, 5.0, 11.0},
        {kTableLinearSegments, 2, -1.0, -1.0},  {kTableLinearSegments, 1, 3.0, 10.0},
        {kTableLinearSegments, 1, 6.0, 28.0},   {kTableConstantSegments, 1, 2.5, 4.0},
        {kTableConstantSegments, 1, 9.0, 16.0}, {kTableConstantSegments, 1, -3.0, 0.0},
        {kTableContinuousDerivative, 2, 2.7, 6.4}, {kTableContinuousDerivative, 2, 7.0, 15.0},
        {kTableContinuousDerivative, 1, 2.0, 4.0},
    };
    for (const Case& c : cases) {
        const int handle = make1D(table, 4, 3, columns, c.smoothness, 0);
        EXPECT_EQ(handle, 0);
        EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable1D_getTableValue(handle, c.column, c.u, 0.0), c.expected, 1e-12)
            << "smoothness " << c.smoothness << " column " << c.column << " at " << c.u;
    }
}

TEST_F(Tables, ContinuousDerivativeSplineHasNoKinkAtItsPoints) {
    std::vector<double> table = {0, 0, 1, 1, 2, 0.5, 3, 3, 5, 2};
    std::vector<int32_t> columns = {2};
    make1D(table, 5, 2, columns, kTableContinuousDerivative, 3);
    auto y = [](double u) { return Modelica_Blocks_Tables_CombiTable1D_getTableValue(3, 1, u, 0.0); };
    const double h = 1e-6;
    for (int row : {1, 2, 3, 4}) {
        const double knot = table[2 * row];
        EXPECT_NEAR(y(knot), table[2 * row + 1], 1e-12);
        const double left = (y(knot) - y(knot - h)) / h;
        const double right = (y(knot + h) - y(knot)) / h;
        EXPECT_NEAR(left, right, 1e-4) << knot;
    }
    // Linear segments do kink there.
    make1D(table, 5, 2, columns, kTableLinearSegments, 3);
    EXPECT_GT(fabs((y(1.0 + h) - y(1.0)) / h - (y(1.0) - y(1.0 - h)) / h), 1.0);
}

// z = 1 + 2 u1 - 3 u2 + 0.5 u1 u2 on the grid u1 {0, 1, 3}, u2 {10, 20, 40, 50}.
std::vector<double> bilinearMap() {
    std::vector<double> t = {0, 10, 20, 40, 50};
    for (double u1 : {0.0, 1.0, 3.0}) {
        t.push_back(u1);
        for (double u2 : {10.0, 20.0, 40.0, 50.0}) t.push_back(1 + 2 * u1 - 3 * u2 + 0.5 * u1 * u2);
    }
    return t;
}

TEST_F(Tables, MapsReproduceBilinearDataWithTheirPartialDerivatives) {
    std::vector<double> map = bilinearMap();
    for (int smoothness : {kTableLinearSegments, kTableContinuousDerivative}) {
        const int handle = make2D(map, 4, 5, smoothness, 2);
        for (double u1 : {0.0, 0.4, 2.2, 3.0}) {
            for (double u2 : {10.0, 17.0, 45.0}) {
                SCOPED_TRACE(std::to_string(smoothness) + " " + std::to_string(u1) + " " + std::to_string(u2));
                EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getTableValue(handle, u1, u2, 0.0),
                            1 + 2 * u1 - 3 * u2 + 0.5 * u1 * u2, 1e-9);
                EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(handle, u1, u2, 0.0, 1.0, 0.0),
                            2 + 0.5 * u2, 1e-9);
                EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(handle, u1, u2, 0.0, 0.0, 1.0),
                            -3 + 0.5 * u1, 1e-9);
            }
        }
        // Beyond the grid: linear continuation from the edge.
        EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getTableValue(handle, 4.0, 30.0, 0.0),
                    (1 + 2 * 3.0 - 3 * 30.0 + 0.5 * 3.0 * 30.0) + (2 + 0.5 * 30.0) * 1.0, 1e-9);
    }
}

TEST_F(Tables, MapsContinueBilinearlyBeyondTheirCorners) {
    std::vector<double> map = bilinearMap();
    // Beyond each corner the last cell continues with its cross term, so the data stay bilinear:
    // at (4, 60) the value is -51 (not -56 from the edge slopes alone) and d/du1 32 (not 27).
    struct Corner {
        double u1, u2;
    };
    const Corner corners[] = {{4.0, 60.0}, {-1.0, 5.0}, {-2.5, 57.0}, {3.5, -4.0}};
    for (int smoothness : {kTableLinearSegments, kTableContinuousDerivative}) {
        const int handle = make2D(map, 4, 5, smoothness, 2);
        for (const Corner& c : corners) {
            SCOPED_TRACE(std::to_string(smoothness) + " " + std::to_string(c.u1) + " " + std::to_string(c.u2));
            EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getTableValue(handle, c.u1, c.u2, 0.0),
                        1 + 2 * c.u1 - 3 * c.u2 + 0.5 * c.u1 * c.u2, 1e-9);
            EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(handle, c.u1, c.u2, 0.0, 1.0, 0.0),
                        2 + 0.5 * c.u2, 1e-9);
            EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(handle, c.u1, c.u2, 0.0, 0.0, 1.0),
                        -3 + 0.5 * c.u1, 1e-9);
        }
    }
}

// A non-separable map z[i][j] over u1 {0, 1, 2, 4} and u2 {0, 1, 3}.
// Its cross derivatives by Akima's bivariate method, e.g. at node (u1 1, u2 1): the u1 chords of
// its column are 1, 2, 0.5, extended by 0 before, so the u1 weights are |0.5 - 2| = 1.5 for the
// cells before and |1 - 0| = 1 for those after (fractions 0.6, 0.4); the u2 chords of its row are
// 1, 0.5, extended by 1.5 before and 0 after, so the u2 weights are equal. The four cross
// differences around it are 1, 0.5 (cells before in u1) and 1, 2 (after), and
// r = 0.6 * (1 + 0.5) / 2 + 0.4 * (1 + 2) / 2 = 21/20. Border nodes use cross differences
// continued linearly beyond the grid; along the row u1 = 0 every u2 chord vanishes, so its nodes
// take equal u2 weights.
TEST(MapSlopes, CrossDerivativesAreAkimaWeightedMeansOfCrossDifferences) {
    const double u1[] = {0, 1, 2, 4};
    const double u2[] = {0, 1, 3};
    // clang-format off
    const double z[] = {0, 0, 0,
                        0, 1, 2,
                        1, 3, 8,
                        2, 4, 10};
    const double expected[] = {13.0 / 8,  3.0 / 8,   -7.0 / 8,
                               3.0 / 4,   21.0 / 20, 5.0 / 4,
                               1.0 / 12,  19.0 / 20, 14.0 / 9,
                               -7.0 / 16, -9.0 / 16, -11.0 / 16};
    // clang-format on
    double p[12], q[12], r[12];
    const gas_tables::MapGrid grid{u1, u2, z, p, q, r, 4, 3, 3};
    gas_tables::mapSlopes(grid, p, q, r);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(r[k], expected[k], 1e-14) << "node " << k / 3 << ", " << k % 3;
}

// The compressor's pressure-ratio and efficiency maps of the model (u1 the beta line 1..5, u2 the
// speed 95..105), with values and both slopes evaluated independently by the bivariate Akima
// method: inside cells, beyond one edge and beyond a corner.
// clang-format off
std::vector<double> pressureRatioMap() {
    return {0, 95,   100,  105,
            1, 22.6, 27.0, 32.0,
            2, 22.0, 26.6, 30.8,
            3, 20.8, 25.5, 29.0,
            4, 19.0, 24.3, 27.1,
            5, 17.0, 21.5, 24.2};
}
std::vector<double> efficiencyMap() {
    return {0, 95,    100,   105,
            1, 0.825, 0.81,  0.805,
            2, 0.84,  0.829, 0.82,
            3, 0.832, 0.822, 0.815,
            4, 0.825, 0.812, 0.79,
            5, 0.795, 0.78,  0.765};
}
// clang-format on

TEST_F(Tables, CompressorMapsFollowTheBivariateAkimaMethod) {
    std::vector<double> pressureRatio = pressureRatioMap();
    std::vector<double> efficiency = efficiencyMap();
    make2D(pressureRatio, 6, 4, kTableContinuousDerivative, 4);
    make2D(efficiency, 6, 4, kTableContinuousDerivative, 3);
    struct Case {
        int handle;
        double u1, u2, value, byU1, byU2;
    };
    const Case cases[] = {
        {4, 4.3456, 97.189, 20.9287963269, -2.27661893427, 1.1018711741},
        {4, 1.5, 103.0, 29.6611928571, -0.699614285714, 0.917478571429},
        {4, 2.7, 95.5, 21.7470614951, -1.28124571196, 0.993448590217},
        {4, 0.2, 90.0, 19.38, -1.1, 0.692},
        {4, 6.3788, 112.8, 24.5785544, -1.762, 0.649548},
        {3, 3.8377, 102.23, 0.806361197659, -0.017682485618, -0.00371459618662},
        {3, 4.9, 96.0, 0.79631270752, -0.0427840309333, -0.00285735944},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.handle) + " " + std::to_string(c.u1) + " " + std::to_string(c.u2));
        const double scale = fabs(c.value);
        EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getTableValue(c.handle, c.u1, c.u2, 0.0), c.value,
                    1e-10 * scale);
        EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(c.handle, c.u1, c.u2, 0.0, 1.0, 0.0), c.byU1,
                    1e-10 * scale);
        EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(c.handle, c.u1, c.u2, 0.0, 0.0, 1.0), c.byU2,
                    1e-10 * scale);
    }
    // An unrounded operating point of the efficiency map, against another implementation's figures.
    EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getTableValue(3, 3.837656114185223, 102.23206725584156, 0.0),
                0.8063542941, 1e-10);
    EXPECT_NEAR(
        Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(3, 3.837656114185223, 102.23206725584156, 0.0, 1.0, 0.0),
        -0.0176886, 1e-7);
}

TEST_F(Tables, SmoothMapDerivativeMatchesCentralDifferences) {
    std::vector<double> map = {0, 0.5, 0.8, 1.0, 1.1};
    for (double u1 : {2.0, 4.0, 7.0, 8.0, 12.0}) {
        map.push_back(u1);
        for (double u2 : {0.5, 0.8, 1.0, 1.1}) map.push_back(sin(u1 / 3) * u2 * u2 + u1 * u2);
    }
    const int handle = make2D(map, 6, 5, kTableContinuousDerivative, 5);
    const double h = 1e-6;
    for (double u1 : {3.1, 5.5, 9.9, 13.0}) {
        for (double u2 : {0.6, 0.95, 1.2}) {
            auto z = [&](double a, double b) { return Modelica_Blocks_Tables_CombiTable2D_getTableValue(handle, a, b, 0.0); };
            const double d1 = (z(u1 + h, u2) - z(u1 - h, u2)) / (2 * h);
            const double d2 = (z(u1, u2 + h) - z(u1, u2 - h)) / (2 * h);
            EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(handle, u1, u2, 0.0, 1.0, 0.0), d1, 1e-6);
            EXPECT_NEAR(Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(handle, u1, u2, 0.0, 0.3, -2.0),
                        0.3 * d1 - 2.0 * d2, 1e-6);
        }
    }
}

TEST_F(Tables, ConstructorsRenewKeepOrReplaceTheSlotObject) {
    std::vector<double> table = valveTable();
    std::vector<int32_t> columns = {2};
    // A foreign object with a destructor: recreate closes it exactly once.
    slots()[1] = {malloc(8), countingDestructor};
    EXPECT_EQ(make1D(table, 4, 3, columns, kTableLinearSegments, 1), 1);
    EXPECT_EQ(closedObjects, 1);
    void* first = slots()[1].object;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(slots()[1].destructor, &Modelica_Blocks_Types_ExternalCombiTable1D_destructor);
    // Without recreate the object stays.
    EXPECT_EQ(make1D(table, 4, 3, columns, kTableLinearSegments, 1, 0), 1);
    EXPECT_EQ(slots()[1].object, first);
    // An object without a destructor is not trusted: dropped, not closed, and replaced.
    static char foreign[64];
    slots()[4] = {foreign, nullptr};
    EXPECT_EQ(make2D(table, 4, 3, kTableLinearSegments, 4, 0), 4);
    EXPECT_NE(slots()[4].object, static_cast<void*>(foreign));
    EXPECT_EQ(slots()[4].destructor, &Modelica_Blocks_Types_ExternalCombiTable2D_destructor);
    EXPECT_EQ(closedObjects, 1);
    // With recreate a table object of the slot is renewed through its own destructor.
    slots()[1].destructor = countingDestructor;
    EXPECT_EQ(make1D(table, 4, 3, columns, kTableLinearSegments, 1, 1), 1);
    EXPECT_EQ(closedObjects, 2);
    EXPECT_NE(slots()[1].object, nullptr);
}

TEST_F(Tables, BadTablesAndHandlesAreModelErrorsOfTheirFunction) {
    std::vector<double> table = valveTable();
    std::vector<int32_t> columns = {2}, outside = {4};
    std::vector<double> falling = {0, 1, 2, 3, 1, 5};
    RealArray t = RealArrayView(table.data(), 2, 4, 3);
    struct Case {
        std::function<void()> call;
        const char* error;
        const char* frame;
    };
    const Case cases[] = {
        {[&] { Modelica_Blocks_Types_ExternalCombiTable2D("NoName", "maps.txt", &t, 2, 1, 1); },
         "Table source error\n", "Modelica.Blocks.Types.ExternalCombiTable2D"},
        {[&] { make1D(table, 4, 3, columns, 7, 0); Modelica_Blocks_Tables_CombiTable1D_getTableValue(0, 1, 1.0, 0.0); },
         "Unknown smoothness kind\n", "Modelica.Blocks.Tables.CombiTable1D.getTableValue"},
        {[&] { Modelica_Blocks_Tables_CombiTable2D_getTableValue(3, 1.0, 1.0, 0.0); },
         "No table object of this kind in slot 3 (of 6)\n", "Modelica.Blocks.Tables.CombiTable2D.getTableValue"},
        {[&] { Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(6, 1.0, 1.0, 0.0, 1.0, 0.0); },
         "Table handle 6 is outside the 6 table slots\n", "Modelica.Blocks.Tables.CombiTable2D.getDerTableValue"},
        {[&] { make1D(table, 4, 3, columns, 1, 0); Modelica_Blocks_Tables_CombiTable1D_getTableValue(0, 2, 1.0, 0.0); },
         "The column index 2 is out of range for a table of 1 selected columns\n",
         "Modelica.Blocks.Tables.CombiTable1D.getTableValue"},
        {[&] { make1D(table, 4, 3, outside, 1, 0); },
         "The column index 4 is out of range for a table matrix of 3 columns\n",
         "Modelica.Blocks.Types.ExternalCombiTable1D"},
        {[&] { make1D(falling, 3, 2, columns, 1, 0); },
         "The values of the first column of the table matrix are not strictly increasing\n",
         "Modelica.Blocks.Types.ExternalCombiTable1D"},
    };
    for (const Case& c : cases) {
        const auto error = errorOf(c.call);
        EXPECT_EQ(error.first, c.error);
        EXPECT_EQ(error.second, c.frame);
    }
}

}  // namespace
