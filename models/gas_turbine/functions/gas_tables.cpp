// The table objects of the gas-turbine model: constructors that build a one- or two-dimensional
// table object into a slot of the bound instance's externalObjects (the slot index is the
// handle), their destructors, and the look-ups. An object is one malloc block (header, copied
// table, slopes), so it can be freed from any path; the tables come from the model's parameter
// matrices ("NoName" as table and file name).
#include <stdlib.h>
#include <string.h>

#include "c_locale.h"
#include "gas_media_internal.h"
#include "gas_table_interpolation.h"
#include "instance_data.h"
#include "messages.h"

namespace {
using gas_media::EnterFunction;
using gas_media::FunctionScope;
using gas_media::kFailedResult;
using gas_media::LeaveFunction;

constexpr char kSourceError[] = "Table source error\n";
constexpr char kMemoryError[] = "Memory allocation error\n";
constexpr char kSmoothnessError[] = "Unknown smoothness kind\n";
constexpr char kNoName[] = "NoName";
constexpr int32_t kSlots = sizeof(InstanceData::externalObjects) / sizeof(ExternalObjectSlot);

// Tags that tell the two kinds of objects apart in a slot.
constexpr uint32_t kTag1D = 0x54314401u;
constexpr uint32_t kTag2D = 0x54324402u;

// Header of a table object; the copied table, its slopes and (1-D) the column numbers follow.
struct TableObject {
    uint32_t tag;
    int32_t smoothness;
    int32_t rows;
    int32_t columns;
    int32_t selected;  // 1-D: number of selected columns
    int32_t reserved;
    double* table;         // rows x columns, row-major
    double* slopes;        // 1-D: Akima slopes per column; 2-D: p, q, r of the map
    int32_t* columnIndex;  // 1-D: selected table columns, 0-based
};

void raiseFormatted(const char* format, int32_t a, int32_t b) {
    char text[256];
    SnprintfC(text, sizeof(text), format, a, b);
    RaiseError(text);
}

bool isNoName(const char* name) { return name != nullptr && strcmp(name, kNoName) == 0; }

// A table argument as rows x columns, or false after reporting why it cannot be used.
bool tableShape(const RealArray* table, int32_t minRows, int32_t minColumns, int32_t* rows, int32_t* columns) {
    if (table == nullptr || table->ndims != 2 || table->dims == nullptr || table->data == nullptr ||
        table->dims[0] < minRows || table->dims[1] < minColumns || table->dims[0] > 100000 ||
        table->dims[1] > 100000) {
        raiseFormatted("Table matrix needs at least %d rows and %d columns\n", minRows, minColumns);
        return false;
    }
    *rows = table->dims[0];
    *columns = table->dims[1];
    return true;
}

// True when values[k * stride], k < n, increase strictly.
bool strictlyIncreasing(const double* values, int32_t stride, int32_t n) {
    for (int32_t k = 1; k < n; ++k)
        if (!(values[k * stride] > values[(k - 1) * stride])) return false;
    return true;
}

// One block for the header, the table copy, slopeCount doubles and indexCount ints.
TableObject* allocateObject(uint32_t tag, int32_t rows, int32_t columns, int32_t slopeCount, int32_t indexCount) {
    const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    const size_t size = sizeof(TableObject) + sizeof(double) * (cells + static_cast<size_t>(slopeCount)) +
                        sizeof(int32_t) * static_cast<size_t>(indexCount);
    TableObject* object = static_cast<TableObject*>(malloc(size));
    if (object == nullptr) {
        RaiseError(kMemoryError);
        return nullptr;
    }
    object->tag = tag;
    object->rows = rows;
    object->columns = columns;
    object->selected = indexCount;
    object->reserved = 0;
    object->table = reinterpret_cast<double*>(object + 1);
    object->slopes = object->table + cells;
    object->columnIndex = reinterpret_cast<int32_t*>(object->slopes + slopeCount);
    return object;
}

TableObject* make1D(const char* tableName, const char* fileName, const RealArray* table, const IntegerArray* columns,
                    int smoothness) {
    int32_t rows = 0, cols = 0;
    if (!isNoName(tableName) || !isNoName(fileName)) {
        RaiseError(kSourceError);
        return nullptr;
    }
    if (!tableShape(table, 1, 2, &rows, &cols)) return nullptr;
    const int32_t selected = columns != nullptr && columns->ndims == 1 && columns->dims != nullptr ? columns->dims[0] : 0;
    if (selected < 1 || selected > 100000 || columns->data == nullptr) {
        raiseFormatted("No columns of the table matrix are selected (%d of %d)\n", selected, cols);
        return nullptr;
    }
    for (int32_t k = 0; k < selected; ++k) {
        if (columns->data[k] < 2 || columns->data[k] > cols) {
            raiseFormatted("The column index %d is out of range for a table matrix of %d columns\n", columns->data[k],
                           cols);
            return nullptr;
        }
    }
    if (!strictlyIncreasing(table->data, cols, rows)) {
        RaiseError("The values of the first column of the table matrix are not strictly increasing\n");
        return nullptr;
    }
    TableObject* object = allocateObject(kTag1D, rows, cols, rows * cols, selected);
    if (object == nullptr) return nullptr;
    object->smoothness = smoothness;
    memcpy(object->table, table->data, sizeof(double) * static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int32_t k = 0; k < selected; ++k) object->columnIndex[k] = columns->data[k] - 1;
    for (int32_t c = 1; c < cols; ++c)
        gas_tables::akimaSlopes(gas_tables::Column{object->table, cols, object->table + c, cols, rows},
                                object->slopes + c, cols);
    return object;
}

// The map of a 2-D object: the u1 grid (the first column, copied behind the slopes p, q, r),
// the u2 grid (the first row) and the values; p, q and r share the layout of the table.
gas_tables::MapGrid mapOf(const TableObject* object) {
    const int32_t cells = object->rows * object->columns;
    gas_tables::MapGrid grid;
    grid.n1 = object->rows - 1;
    grid.n2 = object->columns - 1;
    grid.zStride = object->columns;
    grid.x = object->slopes + 3 * cells;
    grid.y = object->table + 1;
    grid.z = object->table + object->columns + 1;
    grid.p = object->slopes + object->columns + 1;
    grid.q = grid.p + cells;
    grid.r = grid.q + cells;
    return grid;
}

TableObject* make2D(const char* tableName, const char* fileName, const RealArray* table, int smoothness) {
    int32_t rows = 0, cols = 0;
    if (!isNoName(tableName) || !isNoName(fileName)) {
        RaiseError(kSourceError);
        return nullptr;
    }
    if (!tableShape(table, 2, 2, &rows, &cols)) return nullptr;
    if (!strictlyIncreasing(table->data + cols, cols, rows - 1) || !strictlyIncreasing(table->data + 1, 1, cols - 1)) {
        RaiseError("The grid values of the table matrix are not strictly increasing\n");
        return nullptr;
    }
    TableObject* object = allocateObject(kTag2D, rows, cols, 3 * rows * cols + rows, 0);
    if (object == nullptr) return nullptr;
    object->smoothness = smoothness;
    memcpy(object->table, table->data, sizeof(double) * static_cast<size_t>(rows) * static_cast<size_t>(cols));
    const gas_tables::MapGrid grid = mapOf(object);
    double* u1Grid = object->slopes + 3 * rows * cols;
    for (int32_t i = 1; i < rows; ++i) u1Grid[i - 1] = object->table[i * cols];
    double* p = object->slopes + cols + 1;
    gas_tables::mapSlopes(grid, p, p + rows * cols, p + 2 * rows * cols);
    return object;
}

// The slot table entry of a handle, or null after reporting a handle outside the table.
ExternalObjectSlot* slotOf(int slot) {
    if (slot < 0 || slot >= kSlots) {
        raiseFormatted("Table handle %d is outside the %d table slots\n", slot, kSlots);
        return nullptr;
    }
    return GetExternalObjects() + slot;
}

// The slot's part of a constructor, after the slot check: the old object destroyed when the
// constructor recreates it, and the constructor's destructor registered.
void prepareSlot(ExternalObjectSlot* entry, int recreate, void (*destructor)(void*, InstanceData*)) {
    if (entry->destructor != nullptr && entry->object != nullptr && recreate != 0) {
        void* old = entry->object;
        entry->object = nullptr;
        entry->destructor(old, BoundInstanceOrDefault());
    } else if (entry->destructor == nullptr) {
        entry->object = nullptr;
    }
    entry->destructor = destructor;
}

// The object of a handle when it is a table object of the given kind, else null after a report.
const TableObject* objectOf(int tableID, uint32_t tag) {
    const ExternalObjectSlot* entry = slotOf(tableID);
    if (entry == nullptr) return nullptr;
    const TableObject* object = static_cast<const TableObject*>(entry->object);
    if (object == nullptr || object->tag != tag) {
        raiseFormatted("No table object of this kind in slot %d (of %d)\n", tableID, kSlots);
        return nullptr;
    }
    if (object->smoothness < 1 || object->smoothness > 3 || (tag == kTag2D && object->smoothness == 3)) {
        RaiseError(kSmoothnessError);
        return nullptr;
    }
    return object;
}

double lookUp2D(const char* name, int tableID, double u1, double u2, double du1, double du2, bool wantDerivative) {
    FunctionScope scope;
    EnterFunction(&scope, name, false);
    const TableObject* object = objectOf(tableID, kTag2D);
    double result = kFailedResult;
    if (object != nullptr) {
        const gas_tables::MapGrid grid = mapOf(object);
        double derivative = 0.0;
        const double value = gas_tables::interpolate2D(grid, object->smoothness, u1, u2, du1, du2, &derivative);
        result = wantDerivative ? derivative : value;
    }
    LeaveFunction(&scope);
    return result;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Constructors and destructors
// ---------------------------------------------------------------------------------------------

int Modelica_Blocks_Types_ExternalCombiTable1D(const char* tableName, const char* fileName, const RealArray* table,
                                               const IntegerArray* columns, int smoothness, int slot, int recreate) {
    FunctionScope scope;
    EnterFunction(&scope, "Modelica.Blocks.Types.ExternalCombiTable1D", false);
    ExternalObjectSlot* entry = slotOf(slot);
    if (entry != nullptr) {
        prepareSlot(entry, recreate, Modelica_Blocks_Types_ExternalCombiTable1D_destructor);
        if (entry->object == nullptr) entry->object = make1D(tableName, fileName, table, columns, smoothness);
    }
    LeaveFunction(&scope);
    return slot;
}

void Modelica_Blocks_Types_ExternalCombiTable1D_destructor(void* object, InstanceData* /*record*/) { free(object); }

int Modelica_Blocks_Types_ExternalCombiTable2D(const char* tableName, const char* fileName, const RealArray* table,
                                               int smoothness, int slot, int recreate) {
    FunctionScope scope;
    EnterFunction(&scope, "Modelica.Blocks.Types.ExternalCombiTable2D", false);
    ExternalObjectSlot* entry = slotOf(slot);
    if (entry != nullptr) {
        prepareSlot(entry, recreate, Modelica_Blocks_Types_ExternalCombiTable2D_destructor);
        if (entry->object == nullptr) entry->object = make2D(tableName, fileName, table, smoothness);
    }
    LeaveFunction(&scope);
    return slot;
}

void Modelica_Blocks_Types_ExternalCombiTable2D_destructor(void* object, InstanceData* /*record*/) { free(object); }

// ---------------------------------------------------------------------------------------------
// Look-ups
// ---------------------------------------------------------------------------------------------

double Modelica_Blocks_Tables_CombiTable1D_getTableValue(int tableID, int column, double u,
                                                         double /*tableOnFileRead*/) {
    FunctionScope scope;
    EnterFunction(&scope, "Modelica.Blocks.Tables.CombiTable1D.getTableValue", false);
    const TableObject* object = objectOf(tableID, kTag1D);
    double result = kFailedResult;
    if (object != nullptr) {
        if (column < 1 || column > object->selected) {
            raiseFormatted("The column index %d is out of range for a table of %d selected columns\n", column,
                           object->selected);
        } else {
            const int32_t c = object->columnIndex[column - 1];
            const gas_tables::Column values{object->table, object->columns, object->table + c, object->columns,
                                            object->rows};
            result = gas_tables::interpolate1D(values, object->slopes + c, object->smoothness, u);
        }
    }
    LeaveFunction(&scope);
    return result;
}

double Modelica_Blocks_Tables_CombiTable2D_getTableValue(int tableID, double u1, double u2,
                                                         double /*tableOnFileRead*/) {
    return lookUp2D("Modelica.Blocks.Tables.CombiTable2D.getTableValue", tableID, u1, u2, 0.0, 0.0, false);
}

double Modelica_Blocks_Tables_CombiTable2D_getDerTableValue(int tableID, double u1, double u2,
                                                            double /*tableOnFileRead*/, double u1_der,
                                                            double u2_der) {
    return lookUp2D("Modelica.Blocks.Tables.CombiTable2D.getDerTableValue", tableID, u1, u2, u1_der, u2_der, true);
}
