// Relations with event hysteresis. The event indicators of relation j are x - h: the offset h
// keeps the indicator's zero a small distance (eps) beyond the threshold, on the far side from
// the relation's current value, so that the integrator sees a clean sign change.
//
// Runs inside model evaluations: holds no object with a destructor.
#include "relations.h"

#include <math.h>

#include "c_locale.h"
#include "event_log.h"
#include "messages.h"

namespace {
constexpr char kGrowthWarning[] = "Warning: Event epsilon of %.400s increased to %g.\n";
constexpr char kChangeText[] = "Expression %.400s became %s ( %.400s = %g )";
constexpr size_t kMessageSize = 1000;
constexpr double kFarFactor = 100.0;  // |x| beyond 100 eps: the offset shrinks to 1e-6 eps
constexpr double kFarOffsetScale = 1e-6;
constexpr double kGrowthFactor = 10.0;

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Offset of a relation without hysteresis in use: the candidate near the threshold, a tiny
// offset far from it.
double inactiveOffset(double candidate, double eps, double x) {
    return kFarFactor * eps > fabs(x) ? candidate : candidate * kFarOffsetScale;
}
}  // namespace

void relationWithHysteresis(const char* relationText, const char* crossingText, int32_t* state, double* hysteresis,
                            double* candidate, double eps, double x, int initCall, uint32_t options, int32_t* eventFlag,
                            int32_t* eventFlag2, int less, int negate, int hysteresisActive, double largeBand,
                            int allowGrowth) {
    if (state == nullptr || hysteresis == nullptr || candidate == nullptr) return;
    double& h = *hysteresis;
    const double v = hysteresisActive != 0 ? x - h : x;
    const int raw = less != 0 ? (v < 0.0) : (v > 0.0);
    const bool flip = raw != (less != 0 ? 1 : 0);
    *candidate = flip ? -eps : eps;
    const int32_t t = negate != 0 ? !raw : raw;

    if (*state == t && initCall == 0) {
        if (hysteresisActive != 0) return;
        if (eps > fabs(x)) {
            h = *candidate;
        } else if (fabs(x) > largeBand && fabs(x) > kFarFactor * eps) {
            h = *candidate * kFarOffsetScale;
        }
        return;
    }

    if (initCall == 0) {
        if (eventFlag != nullptr) *eventFlag = 1;
        if (eventFlag2 != nullptr) *eventFlag2 = 1;
    }
    if (hysteresisActive != 0) {
        double newEps;
        if (fabs(x) < largeBand && allowGrowth != 0) {
            newEps = fmax(eps, fmin(kGrowthFactor * fabs(h), largeBand));
            if (newEps > eps && (options & kRelationLogChanges) != 0) logEventEpsilonGrowth(relationText, newEps);
        } else {
            newEps = fmax(fabs(h), eps);
        }
        h = flip ? -newEps : newEps;
    } else {
        h = inactiveOffset(*candidate, eps, x);
    }

    const bool quietInitial =
        initCall != 0 && ((options & kRelationLogInitial) == 0 || (hysteresisActive != 0 && *state == t));
    if ((options & kRelationLogChanges) != 0 && !quietInitial) logRelationChange(relationText, crossingText, t, x);
    *state = t;
}

void logEventEpsilonGrowth(const char* relationText, double newEps) {
    char text[kMessageSize];
    SnprintfC(text, sizeof(text), kGrowthWarning, orEmpty(relationText), newEps);
    LogMessage(text);
}

void logRelationChange(const char* relationText, const char* crossingText, int value, double x) {
    char text[kMessageSize];
    SnprintfC(text, sizeof(text), kChangeText, orEmpty(relationText), value != 0 ? "true" : "false",
              orEmpty(crossingText), x);
    LogMessage(text);
    writeEventLog(-1, 0.0, 4, relationText, value);
}
