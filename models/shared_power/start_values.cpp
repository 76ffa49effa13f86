// Start values of the infinite-bus models shared by both (see start_values.h).
#include "start_values.h"

#include <math.h>

#include "messages.h"

void sharedStartValues(const StartPlaces& P, double* W) {
    // Each block pointer adds the model's distance to W, so Wn[k] is W[P.network + k]; with all
    // distances 0 the places are those of the model without noise.
    double* Wn = W + P.network;
    const double* Wd = W + P.loadData;
    double* Wv = W + P.loadValues;
    double* Wm = W + P.machine;
    Wn[162] = Wn[180];
    Wn[163] = Wn[181];
    Wn[166] = Wn[156];
    Wn[167] = Wn[175];
    Wn[168] = Wn[183];
    Wn[169] = Wn[184];
    Wn[170] = Wn[185];
    Wn[171] = Wn[186];
    // Per-unit start powers: P_0 and Q_0 divided by the base S_b.
    Wn[172] = SafeDivide(Wn[158], "infiniteGen.P_0", Wn[160], "infiniteGen.S_b");
    Wn[173] = SafeDivide(Wn[159], "infiniteGen.Q_0", Wn[160], "infiniteGen.S_b");
    Wv[200] = Wv[204];
    Wv[201] = Wd[188];
    Wm[252] = Wm[229];
    Wm[253] = Wm[316];
    Wm[254] = Wm[265];
    // Magnitude and angle of the start current whose components are ir0 and ii0.
    Wm[255] = SafeSqrt(Wm[269] * Wm[269] + Wm[270] * Wm[270], "generator.gENROU.ir0^2+generator.gENROU.ii0^2");
    Wm[256] = atan2(Wm[270], Wm[269]);
    Wm[257] = SafeDivide(Wm[231], "generator.gENROU.P_0", Wm[233], "generator.gENROU.S_b");
    Wm[258] = SafeDivide(Wm[232], "generator.gENROU.Q_0", Wm[233], "generator.gENROU.S_b");
    Wm[259] = Wm[315];
    Wm[260] = Wm[312];
    Wm[261] = Wm[311];
    Wm[262] = Wm[313];
    Wm[263] = Wm[314];
    Wm[276] = Wm[321];
    Wm[277] = Wm[322];
    Wm[278] = Wm[309];
    Wm[279] = Wm[308];
    // These two copy the same ir0 and ii0 places.
    Wm[251] = Wm[270];
    Wm[250] = Wm[269];
}
