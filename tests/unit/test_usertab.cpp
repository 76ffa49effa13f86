// The built-in tables: shapes and elements, and the model errors for a wrong number of
// interpolation dimensions or an unknown name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_logging.h"
#include "instance_data.h"
#include "runtime_trap.h"
#include "thread_context.h"
#include "unit_instance.h"
#include "usertab.h"

namespace {

// Each test binds a fresh unit both as the evaluating instance and through BindInstance, and
// clears the error code; TearDown unbinds both.
class UserTables : public ::testing::Test {
protected:
    void SetUp() override {
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        *ErrorCodeRef() = 0;
    }
    void TearDown() override {
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    // Checks whether any logged line contains the text as a substring.
    bool reported(const std::string& text) const {
        for (const std::string& line : unit.host.messages())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    UnitInstance unit;
};

// On success, usertab returns 0, fills in rows and columns, sets colWise to 0 and points table at
// the elements, listed row by row. TestTable_3 is the one table accepted with nipo 2.
TEST_F(UserTables, ShapesAndElements) {
    struct Case {
        const char* name;
        int nipo, rows, columns;
        std::vector<double> elements;
    };
    const Case cases[] = {
        {"TestTable_1", 1, 6, 2, {0, 0, 1, 1, 2, 4, 3, 9, 4, 16, 5, 25}},
        {"TestTable_2", 1, 4, 3, {0, 0, 0, 1, 2, 0.5, 2, 4, 1, 3, 6, 1.5}},
        {"TestTable_3", 2, 4, 4, {0, 0, 2, 4, 0, 0, 5, 15, 1, 3, 10, 20, 2, 6, 15, 25}},
    };
    for (const Case& c : cases) {
        int sizes[2] = {-1, -1};
        int colWise = -1;
        double* table = nullptr;
        ASSERT_EQ(usertab(c.name, c.nipo, sizes, &colWise, &table), 0) << c.name;
        EXPECT_EQ(sizes[0], c.rows);
        EXPECT_EQ(sizes[1], c.columns);
        EXPECT_EQ(colWise, 0);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(std::vector<double>(table, table + c.rows * c.columns), c.elements) << c.name;
    }
    EXPECT_EQ(*ErrorCodeRef(), 0);
}

// A wrong interpolation dimension or an unknown name raises, logs the text and sets the error code
// to 1; the code is cleared before the next case. The outputs are left as they were: table stays
// null and sizes[0] stays -1.
TEST_F(UserTables, RefusalsAreModelErrors) {
    struct Case {
        const char* name;
        int nipo;
        const char* text;
    };
    const Case cases[] = {
        {"TestTable_3", 1, "1D-interpolation required for 2D-table \"TestTable_3\"\n"},
        {"TestTable_1", 0, "0D-interpolation required for 1D-table \"TestTable_1\"\n"},
        {"NoSuchTable", 1,
         "The table matrix \"NoSuchTable\" was not found in the user\nsupplied function \"usertab\" on file "
         "\"usertab\".\n"},
    };
    for (const Case& c : cases) {
        int sizes[2] = {-1, -1};
        int colWise = -1;
        double* table = nullptr;
        EXPECT_TRUE(raises([&] { usertab(c.name, c.nipo, sizes, &colWise, &table); })) << c.name;
        EXPECT_TRUE(reported(c.text)) << c.text;
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(sizes[0], -1);
        EXPECT_EQ(*ErrorCodeRef(), 1);
        *ErrorCodeRef() = 0;
    }
    // A name longer than the message buffer is cut, never overrun.
    const std::string longName(2000, 'q');
    int sizes[2];
    int colWise;
    double* table;
    // The 2000-character name must only raise.
    EXPECT_TRUE(raises([&] { usertab(longName.c_str(), 1, sizes, &colWise, &table); }));
}

}  // namespace
