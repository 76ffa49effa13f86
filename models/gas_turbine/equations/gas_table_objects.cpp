// The table objects of the gas-turbine model: the fuel valve characteristic (one-dimensional) and
// the five turbomachine maps (two-dimensional), each in a fixed slot of the instance's
// externalObjects. The constructors read the matrices in place through array views; the handle
// kept in the tableID variable is the slot index as a double.
#include "array_helpers.h"
#include "gas_conventions.h"
#include "gas_init_a.h"
#include "gas_media_functions.h"
#include "messages.h"

namespace gas_turbine {
namespace {
// Where a table's matrix lives.
enum class MatrixSource { parameters, auxiliaries };

struct TableObject {
    const char* callText;
    bool oneDimensional;
    MatrixSource source;
    int first;  // DP or W index of element [0][0]
    int rows;
    int columns;
    int smoothness;
    int handle;  // W index of the tableID variable
};

// ---------------------------------------------------------------------------------------------
// The six tables, by slot
// ---------------------------------------------------------------------------------------------
constexpr TableObject kTableObjects[kTableObjectCount] = {
    {"Modelica.Blocks.Types.ExternalCombiTable1D(\"NoName\", \"NoName\", gtDyns.combiTable1D.table, "
     "gtDyns.combiTable1D.columns, Modelica.Blocks.Types.Smoothness.LinearSegments, 0, 1)",
     true, MatrixSource::parameters, 207, 5, 2, kTableLinearSegments, 691},
    {"Modelica.Blocks.Types.ExternalCombiTable2D(\"NoName\", \"NoName\", gtDyns.gasTurbine.compressor.Phic.table, "
     "Modelica.Blocks.Types.Smoothness.ContinuousDerivative, 1, 1)",
     false, MatrixSource::auxiliaries, 231, 6, 4, kTableContinuousDerivative, 256},
    {"Modelica.Blocks.Types.ExternalCombiTable2D(\"NoName\", \"NoName\", gtDyns.gasTurbine.turbine.Phic.table, "
     "Modelica.Blocks.Types.Smoothness.ContinuousDerivative, 2, 1)",
     false, MatrixSource::auxiliaries, 350, 5, 4, kTableContinuousDerivative, 371},
    {"Modelica.Blocks.Types.ExternalCombiTable2D(\"NoName\", \"NoName\", gtDyns.gasTurbine.compressor.Eta.table, "
     "Modelica.Blocks.Types.Smoothness.ContinuousDerivative, 3, 1)",
     false, MatrixSource::auxiliaries, 175, 6, 4, kTableContinuousDerivative, 200},
    {"Modelica.Blocks.Types.ExternalCombiTable2D(\"NoName\", \"NoName\", "
     "gtDyns.gasTurbine.compressor.PressRatio.table, Modelica.Blocks.Types.Smoothness.ContinuousDerivative, 4, 1)",
     false, MatrixSource::auxiliaries, 203, 6, 4, kTableContinuousDerivative, 228},
    {"Modelica.Blocks.Types.ExternalCombiTable2D(\"NoName\", \"NoName\", gtDyns.gasTurbine.turbine.Eta.table, "
     "Modelica.Blocks.Types.Smoothness.ContinuousDerivative, 5, 1)",
     false, MatrixSource::auxiliaries, 374, 5, 4, kTableContinuousDerivative, 395},
};

constexpr char kNoName[] = "NoName";
// W index of gtDyns.combiTable1D.columns, the valve table's one selected column.
constexpr int kValveColumns = 689;

bool knownSlot(int slot) { return slot >= 0 && slot < kTableObjectCount; }
}  // namespace

void buildTableObject(const GasBody& b, int slot) {
    RuntimeAssert(knownSlot(slot), "slot >= 0 and slot < 6", "Unknown table object");
    const TableObject& t = kTableObjects[slot];
    double* matrix = t.source == MatrixSource::parameters ? &b.DP[t.first] : &b.W[t.first];
    beginCallText(t.callText);
    const RealArray table = RealArrayView(matrix, 2, t.rows, t.columns);
    int handle;
    if (t.oneDimensional) {
        const IntegerArray columns = IntegerFromRealData(&b.W[kValveColumns], 1, 1);
        handle = Modelica_Blocks_Types_ExternalCombiTable1D(kNoName, kNoName, &table, &columns, t.smoothness, slot, 1);
    } else {
        handle = Modelica_Blocks_Types_ExternalCombiTable2D(kNoName, kNoName, &table, t.smoothness, slot, 1);
    }
    b.W[t.handle] = handle;
    endCallText();
}

}  // namespace gas_turbine

// An FMU state carries the matrices but not the objects built from them.
void rebuildExternalObjects(const ModelArguments& arguments) {
    for (int slot = 0; slot < gas_turbine::kTableObjectCount; ++slot) gas_turbine::buildTableObject(arguments, slot);
}
