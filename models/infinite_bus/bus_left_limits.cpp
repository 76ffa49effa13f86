// The left-limit store of the infinite-bus model without noise: the 24 iteration variables of the
// simulation system at the two latest time points at which they were stored, each group with its
// time stamps, from which the simulation system extrapolates its start guesses. The store itself
// is shared (left_limit_store.h); this file gives the variables and their restart values.
#include "left_limit_store.h"

namespace {
// ---------------------------------------------------------------------------------------------
// The stored variables, in the order of the simulation system's iteration variables
// ---------------------------------------------------------------------------------------------
constexpr StoredVariable kStored[model_config::kStoredLeftLimits] = {
    {113, RestartSource::zero, 0, 0},              // 0  line_4.n.ii
    {170, RestartSource::copy, 185, 0},            // 1  infiniteGen.id
    {260, RestartSource::copy, 312, 0},            // 2  generator.gENROU.id
    {261, RestartSource::copy, 311, 0},            // 3  generator.gENROU.iq
    {35, RestartSource::zero, 0, 0},               // 4  transformer.n.ir
    {36, RestartSource::zero, 0, 0},               // 5  transformer.n.ii
    {60, RestartSource::zero, 0, 0},               // 6  line_2.p.ii
    {128, RestartSource::zero, 0, 0},              // 7  line_5.p.ir
    {133, RestartSource::negated, 210, 0},         // 8  line_5.n.ii
    {132, RestartSource::negated, 209, 0},         // 9  line_5.n.ir
    {130, RestartSource::realPart, 146, 147},      // 10 line_5.n.vr
    {131, RestartSource::imaginaryPart, 146, 147}, // 11 line_5.n.vi
    {129, RestartSource::zero, 0, 0},              // 12 line_5.p.ii
    {87, RestartSource::zero, 0, 0},               // 13 line_3.p.ii
    {62, RestartSource::imaginaryPart, 78, 79},    // 14 line_2.n.vi
    {91, RestartSource::zero, 0, 0},               // 15 line_3.n.ii
    {89, RestartSource::imaginaryPart, 104, 105},  // 16 line_3.n.vi
    {90, RestartSource::zero, 0, 0},               // 17 line_3.n.ir
    {88, RestartSource::realPart, 104, 105},       // 18 line_3.n.vr
    {86, RestartSource::zero, 0, 0},               // 19 line_3.p.ir
    {61, RestartSource::realPart, 78, 79},         // 20 line_2.n.vr
    {59, RestartSource::zero, 0, 0},               // 21 line_2.p.ir
    {171, RestartSource::copy, 186, 0},            // 22 infiniteGen.iq
    {112, RestartSource::zero, 0, 0},              // 23 line_4.n.ir
};

}  // namespace

// In: time, W, intInfo ([3], [4], [12]) and the record; mode 0 (head), 1 (end of a pass) or 2
// (end of the initial phase); flag 1 under inline integration at demand 4. Out: the stored
// values, their time stamps and the snapshot of the copy mode in the record.
void storeLeftLimits(double* time, double*, double*, double*, double*, int*, int*, double*, double*, double* W,
                     double*, double*, int* intInfo, char**, InstanceData* R, int mode, int flag) {
    storeLeftLimitPairs(*time, W, intInfo, R, mode, flag, kStored);
}
