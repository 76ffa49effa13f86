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
