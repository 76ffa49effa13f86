// Pieces of the head, equationChunk2 and equationChunk4 that two of them share: the auxiliary
// layouts of the five turbomachine maps and the table-source flags and names of the maps.
#pragma once

#include "gas_sections.h"

namespace gas_turbine {
// The map copies that follow the parameter blocks already in place (W[101..172] and the
// pressure-ratio twins): the table layouts W[175..198], W[203..226], W[231..254], the turbine
// design values W[263], W[304], the turbine map blocks W[609..648] and W[305..344] and their
// table layouts W[350..369], W[374..393].
void copyMapTableLayouts(const GasBody& b);

// The table-on-file flags W[174], W[202], W[230] (selector W[173]) and W[349], W[373] (selector
// W[345]), and the table and file names of the maps in string slots 1 to 6, 8 and 10.
void setMapTableSources(const GasBody& b);
}  // namespace gas_turbine
