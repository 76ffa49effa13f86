// The registry of built-in tables.
#include "usertab.h"

#include <string.h>

#include "c_locale.h"
#include "messages.h"

namespace {

constexpr char kNotFound[] =
    "The table matrix \"%s\" was not found in the user\nsupplied function \"usertab\" on file \"usertab\".\n";
// Filled with nipo first and the table's own dimension count second, so TestTable_3 asked for with
// nipo 1 reads "1D-interpolation required for 2D-table "TestTable_3"".
constexpr char kWrongDimensions[] = "%dD-interpolation required for %dD-table \"%s\"\n";
constexpr int kMessageSize = 512;

// Elements row after row.
constexpr double kTable1[] = {0, 0, 1, 1, 2, 4, 3, 9, 4, 16, 5, 25};
// Four rows of three columns, matching its registry entry of 4 and 3.
constexpr double kTable2[] = {0, 0, 0, 1, 2, 0.5, 2, 4, 1, 3, 6, 1.5};
// First row: a corner element that is not read, then the abscissas of the second input;
// first column: the abscissas of the first input.
constexpr double kTable3[] = {0, 0, 2, 4, 0, 0, 5, 15, 1, 3, 10, 20, 2, 6, 15, 25};

// One registered table; its elements array holds rows x columns values, row after row.
struct UserTable {
    const char* name;
    const double* elements;
    int interpolationDimensions;
    int rows;
    int columns;
};

// Searched from the top by exact name.
constexpr UserTable userTableRegistry[] = {
    {"TestTable_1", kTable1, 1, 6, 2},
    {"TestTable_2", kTable2, 1, 4, 3},
    {"TestTable_3", kTable3, 2, 4, 4},
};

}  // namespace

int usertab(const char* tableName, int nipo, int sizes[2], int* colWise, double** table) {
    // A null name is treated as empty, matches no entry and ends in the not-found error.
    const char* name = tableName != nullptr ? tableName : "";
    char text[kMessageSize];
    for (const UserTable& entry : userTableRegistry) {
        if (strcmp(entry.name, name) != 0) continue;
        if (nipo != entry.interpolationDimensions) {
            SnprintfC(text, sizeof(text), kWrongDimensions, nipo, entry.interpolationDimensions, name);
            RaiseError(text);
            return 1;
        }
        // Each output pointer is optional; the table pointer refers to the registry's own array,
        // not a copy.
        if (table != nullptr) *table = const_cast<double*>(entry.elements);
        if (colWise != nullptr) *colWise = 0;
        if (sizes != nullptr) {
            sizes[0] = entry.rows;
            sizes[1] = entry.columns;
        }
        return 0;
    }
    // Reached only when no entry's name matched.
    SnprintfC(text, sizeof(text), kNotFound, name);
    RaiseError(text);
    return 1;
}
