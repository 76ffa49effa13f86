// The last section of chunk 5: the external 2-D table object of the turbine efficiency map is
// built anew in slot 5 of the instance's table objects, in the initial phase while no global
// homotopy runs or while it stands at lambda 0. The look-ups of the later sections take its
// handle from W[395].

#include "array_helpers.h"
#include "gas_conventions.h"
#include "gas_init_b.h"
#include "gas_media_functions.h"

namespace gas_turbine {
namespace {
constexpr char kConstructorCall[] =
    "Modelica.Blocks.Types.ExternalCombiTable2D(\"NoName\", \"NoName\", gtDyns.gasTurbine.turbine.Eta.table, "
    "Modelica.Blocks.Types.Smoothness.ContinuousDerivative, 5, 1)";
constexpr char kNoName[] = "NoName";
// The map gtDyns.gasTurbine.turbine.Eta.table: 5 x 4, row by row from W[374].
constexpr int kTable = 374;
constexpr int kRows = 5;
constexpr int kColumns = 4;
constexpr int kSlot = 5;
constexpr int kHandle = 395;
}  // namespace

void turbineEfficiencyTableSection(const GasBody& b) {
    if (!initialLambdaZeroGate(b)) return;
    beginCallText(kConstructorCall);
    const RealArray table = RealArrayView(&b.W[kTable], 2, kRows, kColumns);
    const int handle =
        Modelica_Blocks_Types_ExternalCombiTable2D(kNoName, kNoName, &table, kTableContinuousDerivative, kSlot, 1);
    b.W[kHandle] = handle;
    endCallText();
}

}  // namespace gas_turbine
