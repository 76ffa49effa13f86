// The initialisation system "initialization.nonlinear[1]" of the infinite-bus model without
// noise: its 26 unknowns with their names and start guesses, its storage in the instance record,
// and its run through the nonlinear-system block (finite-difference Jacobian of the solver, the
// model's own continuation or the driver's global homotopy when the plain solve fails, the kept
// iterate while the host forms a Jacobian).
#include <math.h>

#include "bus_initial.h"
#include "nonlinear_block.h"

namespace infinite_bus {
namespace {
constexpr int kInitSize = model_config::kInitSystemSize;

// How an unknown starts: kind Z (0.0, first solve after an initialisation only) or kind S (a start
// expression of the head's start values, taken again at each fresh start).
enum class Start {
    Zero,      // 0.0
    Negated,   // -W[a]
    Copy,      // W[a]
    PolarRe,   // W[a] * cos(rad(W[b]))
    PolarIm,   // W[a] * sin(rad(W[b]))
};

// Place of a variable: W index, or kState6 / kState7 for the damper fluxes.
constexpr int kState6 = -1;
constexpr int kState7 = -2;

struct Unknown {
    const char* name;
    int place;
    Start start;
    int a;
    int b;
};

// The unknowns in solver order.
constexpr Unknown kUnknowns[kInitSize] = {
    {"line_4.n.ir", 112, Start::Zero, 0, 0},
    {"line_4.n.ii", 113, Start::Zero, 0, 0},
    {"line_2.p.ir", 59, Start::Zero, 0, 0},
    {"line_5.p.ii", 129, Start::Zero, 0, 0},
    {"line_5.n.ii", 133, Start::Negated, 210, 0},
    {"line_5.n.ir", 132, Start::Negated, 209, 0},
    {"line_5.n.vi", 131, Start::PolarIm, 146, 147},
    {"line_5.n.vr", 130, Start::PolarRe, 146, 147},
    {"line_5.p.ir", 128, Start::Zero, 0, 0},
    {"line_3.p.ir", 86, Start::Zero, 0, 0},
    {"line_2.n.vr", 61, Start::PolarRe, 78, 79},
    {"line_3.n.vr", 88, Start::PolarRe, 104, 105},
    {"line_3.n.ir", 90, Start::Zero, 0, 0},
    {"line_3.n.ii", 91, Start::Zero, 0, 0},
    {"line_3.n.vi", 89, Start::PolarIm, 104, 105},
    {"line_3.p.ii", 87, Start::Zero, 0, 0},
    {"line_2.n.vi", 62, Start::PolarIm, 78, 79},
    {"line_2.p.ii", 60, Start::Zero, 0, 0},
    {"transformer.n.ii", 36, Start::Zero, 0, 0},
    {"infiniteGen.id", 170, Start::Copy, 185, 0},
    {"infiniteGen.iq", 171, Start::Copy, 186, 0},
    {"transformer.n.ir", 35, Start::Zero, 0, 0},
    {"generator.gENROU.PSIkd", kState6, Start::Copy, 319, 0},
    {"generator.gENROU.id", 260, Start::Copy, 312, 0},
    {"generator.gENROU.iq", 261, Start::Copy, 311, 0},
    {"generator.gENROU.PSIkq", kState7, Start::Copy, 320, 0},
};

// The names table as the solver takes it.
struct NamesTable {
    const char* names[kInitSize];
};
constexpr NamesTable namesTable() {
    NamesTable t{};
    for (int k = 0; k < kInitSize; ++k) t.names[k] = kUnknowns[k].name;
    return t;
}
constexpr NamesTable kNames = namesTable();

struct Nominals {
    double values[kInitSize];
};
constexpr Nominals unitNominals() {
    Nominals n{};
    for (double& v : n.values) v = 1.0;
    return n;
}
constexpr Nominals kNominals = unitNominals();

double* variableOf(const BusBody& b, int k) {
    const int place = kUnknowns[k].place;
    if (place == kState6) return &b.X[6];
    if (place == kState7) return &b.X[7];
    return &b.W[place];
}

double startValueOf(const double* W, const Unknown& u) {
    switch (u.start) {
        case Start::Negated: return -W[u.a];
        case Start::Copy: return W[u.a];
        case Start::PolarRe: return W[u.a] * cos(radians(W[u.b]));
        case Start::PolarIm: return W[u.a] * sin(radians(W[u.b]));
        case Start::Zero: break;
    }
    return 0.0;
}

void applyStartValues(void* context, int zeroStart, int startCondition) {
    const BusBody& b = *static_cast<const BusBody*>(context);
    for (int k = 0; k < kInitSize; ++k) {
        const Unknown& u = kUnknowns[k];
        if (u.start == Start::Zero) {
            if (zeroStart != 0) *variableOf(b, k) = 0.0;
        } else if (startCondition != 0) {
            *variableOf(b, k) = startValueOf(b.W, u);
        }
    }
}

int evaluateResidual(void* context, double* residual, int) {
    initialResiduals(*static_cast<const BusBody*>(context), residual);
    return 0;
}
}  // namespace

int solveInitialSystem(const BusBody& b) {
    InstanceData* R = b.R;
    double* wk = R->workArea;
    int32_t* workInts = R->modelData.workInts;
    double* variables[kInitSize];
    for (int k = 0; k < kInitSize; ++k) variables[k] = variableOf(b, k);

    NonlinearSystem system{};
    system.n = kInitSize;
    system.k = 1;
    system.mode = 2;
    system.startStatus = -10;
    system.tag = kInitTag;
    system.names = kNames.names;
    system.nominal = kNominals.values;
    system.ownContinuation = 1;
    system.failureToMixedWord = 0;
    system.storage = NonlinearStorage{wk + kInitIterate,
                                      wk + kInitResidual,
                                      wk + kInitJacobian,
                                      wk + kInitSolverWork,
                                      kInitSolverWorkLength,
                                      wk + kInitKeptIterate,
                                      wk + kInitKeptResidual,
                                      workInts + kInitSolverState,
                                      workInts + kInitKeptFlag,
                                      workInts + kInitResetCount};
    system.variables = variables;
    system.context = const_cast<BusBody*>(&b);
    system.applyStartValues = applyStartValues;
    system.evaluateResidual = evaluateResidual;
    const NonlinearCall call{R,           b.intInfo, b.QiErr, *b.demand, *b.levelDone, &R->modelData.solverFailureCode,
                             &R->modelData.solverAdviceShown};
    return runNonlinearBlock(&system, &call);
}
}  // namespace infinite_bus
