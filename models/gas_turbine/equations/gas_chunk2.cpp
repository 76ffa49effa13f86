// equationChunk2: the rest of the head's last parameter section: the compressor pressure-ratio
// map block, the table layouts of the five turbomachine maps, their table-on-file flags and the
// table and file names of the maps.
#include "gas_head.h"
#include "template.h"

namespace gas_turbine {
namespace {
// A selector other than exactly 1 (NaN included) takes the maps from files.
bool fromFile(double selector) { return !(selector == 1.0); }

double fileFlag(double selector) { return fromFile(selector) ? 1.0 : 0.0; }

void copyRange(double* target, const double* source, int count) {
    for (int k = 0; k < count; ++k) target[k] = source[k];
}

// ---------------------------------------------------------------------------------------------
// Table and file names: slot, text when the selector takes the map from a file, its selector
// ---------------------------------------------------------------------------------------------
struct MapNameSlot {
    int slot;
    const char* fileText;
    int selector;  // W index
};

constexpr char kNoName[] = "NoName";
constexpr MapNameSlot kMapNameSlots[] = {
    {1, "tabEta", 173},   // gtDyns.gasTurbine.compressor.Eta table name
    {2, "noName", 173},   // its file name
    {3, "tabPR", 173},    // gtDyns.gasTurbine.compressor.PressRatio table name
    {4, "noName", 173},   // its file name
    {5, "tabPhic", 173},  // gtDyns.gasTurbine.compressor.Phic table name
    {6, "noName", 173},   // its file name
    {8, "tabPhic", 345},  // gtDyns.gasTurbine.turbine.Phic table name
    {10, "tabEta", 345},  // gtDyns.gasTurbine.turbine.Eta table name
};

// Table-on-file flag and its selector (W indices).
struct MapFileFlag {
    int flag;
    int selector;
};
constexpr MapFileFlag kMapFileFlags[] = {{174, 173}, {202, 173}, {230, 173}, {349, 345}, {373, 345}};
}  // namespace

void copyMapTableLayouts(const GasBody& b) {
    double* W = b.W;
    const double* DP = b.DP;
    copyRange(&W[175], &W[125], 24);  // gtDyns.gasTurbine.compressor.Eta.table, 6 x 4
    copyRange(&W[203], &W[149], 24);  // gtDyns.gasTurbine.compressor.PressRatio.table, 6 x 4
    copyRange(&W[231], &W[101], 24);  // gtDyns.gasTurbine.compressor.Phic.table, 6 x 4
    W[263] = DP[184];                 // gtDyns.gasTurbine.turbine.Tdes_in
    W[304] = DP[185];                 // gtDyns.gasTurbine.turbine.Ndesign
    for (int i = 0; i < 40; ++i) {    // the turbine flow and efficiency maps
        W[609 + i] = DP[75 + i];
        W[305 + i] = DP[75 + i];
    }
    copyRange(&W[350], &W[305], 20);  // gtDyns.gasTurbine.turbine.Phic.table, 5 x 4
    copyRange(&W[374], &W[325], 20);  // gtDyns.gasTurbine.turbine.Eta.table, 5 x 4
}

void setMapTableSources(const GasBody& b) {
    double* W = b.W;
    for (const MapFileFlag& f : kMapFileFlags) W[f.flag] = fileFlag(W[f.selector]);
    for (const MapNameSlot& s : kMapNameSlots) {
        setStringVariable(b.R, fromFile(W[s.selector]) ? s.fileText : kNoName, s.slot);
    }
}

void equationChunk2(const GasBody& b) {
    if (!chunkGuard(b) || b.R->sectionActive == 0) return;
    double* W = b.W;
    const double* DP = b.DP;
    // The rest of the compressor pressure-ratio map block (the head copied its first entries).
    copyRange(&W[151], &DP[53], 22);
    copyRange(&W[588], &DP[54], 21);
    copyMapTableLayouts(b);
    setMapTableSources(b);
    handBackErrorCode(b);
}
}  // namespace gas_turbine
