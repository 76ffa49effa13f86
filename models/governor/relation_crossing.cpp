// The governor's relations with crossing output.
#include "relation_crossing.h"

#include <math.h>

#include "instance_data.h"
#include "relations.h"

namespace {
// Distance of the crossing value from zero beyond which the relation counts as far, which lets it
// arm.
constexpr double kArmingDistance = 0.1;
constexpr uint32_t kOptionLogChanges = kRelationLogChanges;
constexpr uint32_t kOptionLogInitial = kRelationLogInitial;
}  // namespace

int relationWithCrossing(const char* relationText, const char* crossingText, int32_t* flagWord, double* hysteresis,
                         double* candidate, double eps, double x, double* indicators, int initCall, int evaluate,
                         int indicatorMode, uint32_t options, int* changed, int less, int negate, int32_t* active,
                         double largeBand, int allowGrowth, double, int firstPass) {
    // Bits 4 to 6 of the flag word hold a saved copy: 0x10 the value, 0x20 the armed bit and 0x40
    // the valid bit.
    uint32_t F = static_cast<uint32_t>(*flagWord);
    double& h = *hysteresis;
    const bool far = fabs(x) > kArmingDistance;

    // While active, evaluating and armed, the hysteresis is subtracted, so the result only changes
    // once x passes h.
    double v = (*active != 0 && (evaluate != 0 || initCall != 0) && (F & kCrossingArmed) != 0) ? x - h : x;
    const int raw = less != 0 ? (v < 0.0) : (v > 0.0);
    // flip is true when the comparison result differs from less. For example, less=1 and v=-0.2
    // give raw 1 and no flip, so the candidate is +eps.
    const bool flip = raw != less;

    uint32_t saved = 0;
    if (firstPass != 0 && evaluate != 0) {
        if (*active == 0 && initCall == 0) F = (F & 0xF) | (((F & 3) | 4) << 4);
        if (initCall == 0) saved = F & 0x70;
    }
    if (evaluate != 0 || initCall != 0) *candidate = flip ? -eps : eps;
    const uint32_t t = static_cast<uint32_t>(negate != 0 ? !raw : raw);

    // In indicator mode an unarmed, non-pending relation whose value differs is marked pending. If
    // the value agrees and x is far, the relation arms with h = ±eps.
    if (indicatorMode != 0 && (F & (kCrossingArmed | kCrossingPending)) == 0) {
        if ((F & kCrossingValue) != t) {
            F |= kCrossingPending;
        } else if (far) {
            F = t | kCrossingArmed;
            h = *candidate = flip ? -eps : eps;
        }
    }

    // A change is taken on an initial call, or when evaluating, armed or far, with the value
    // differing from t. Close to zero an unarmed relation holds its value.
    const bool taken =
        initCall != 0 || (evaluate != 0 && ((F & kCrossingArmed) != 0 || far) && (F & kCrossingValue) != t);
    if (taken) {
        if (initCall == 0) *changed = 1;
        if (*active != 0) {
            double newEps;
            // Growth example: with eps=1e-8 and h=1e-6 the new value is max(1e-8, min(1e-5, 1e-4))
            // = 1e-5. The caller's band is 1e-4, and growth is allowed only after 5 iterations.
            if (fabs(x) < largeBand && allowGrowth != 0) {
                newEps = fmax(eps, fmin(10.0 * fabs(h), largeBand));
                if (newEps > eps && (options & kOptionLogChanges) != 0) logEventEpsilonGrowth(relationText, newEps);
            } else {
                newEps = fmax(fabs(h), eps);
            }
            h = flip ? -newEps : newEps;
        } else {
            // An inactive relation keeps the candidate when |x| is under 100·eps, and otherwise
            // scales it by 1e-6.
            h = 100.0 * eps > fabs(x) ? *candidate : *candidate * 1e-6;
        }
        const bool quietInitial = initCall != 0 && ((options & kOptionLogInitial) == 0 ||
                                                    (*active != 0 && (F & kCrossingValue) == t));
        if ((options & kOptionLogChanges) != 0 && !quietInitial) logRelationChange(relationText, crossingText, static_cast<int>(t), x);
        // An active relation keeps only its armed bit beside the new value. An inactive one keeps
        // only the value. Pending and saved bits are dropped in both cases.
        F = *active != 0 ? (F & kCrossingArmed) | t : t;
        if (far) F |= kCrossingArmed;
    } else {
        // When the change is not taken, a valid saved copy that was armed or far and disagrees
        // with t still reports a change, once. The copy is then cleared.
        if ((saved & kCrossingSavedValid) != 0 && ((saved & 0x20) != 0 || far) && ((saved >> 4) & 1) != t) {
            if ((options & kOptionLogChanges) != 0) logRelationChange(relationText, crossingText, static_cast<int>(t), x);
            *changed = 1;
            saved = 0;
        }
        if (*active == 0 && evaluate != 0) {
            if (!far) F &= kCrossingValue;
            if (eps > fabs(x)) {
                h = *candidate;
            } else if (fabs(x) > largeBand && fabs(x) > 100.0 * eps) {
                h = *candidate * 1e-6;
            }
        }
        if ((F & kCrossingArmed) == 0) F = evaluate != 0 ? t : (F & kCrossingPending) | t;
        F |= saved;
    }

    *active = 1;
    // An unarmed relation gives both indicators a constant 0.1. An armed one gives |h| ∓ x, which
    // reaches zero at x = ±|h|.
    if ((F & kCrossingArmed) == 0) {
        indicators[0] = indicators[1] = 0.1;
    } else {
        const bool valueDiffers = (F & kCrossingValue) != static_cast<uint32_t>(less == negate);
        indicators[0] = indicators[1] = valueDiffers ? fabs(h) - x : fabs(h) + x;
    }
    *flagWord = static_cast<int32_t>(F);
    return static_cast<int>(F & kCrossingValue);
}

int evaluateRelationCrossing(InstanceData* record, const char* relationText, const char* crossingText, double* Z, int j,
                             int indicatorMode, double, uint32_t options, int less, int negate) {
    int changed = 0;
    // The relation number j indexes the flag and active arrays directly, but the other arrays at
    // j-1. For example, j=1 writes indicators Z[0] and Z[1].
    int value = relationWithCrossing(relationText, crossingText, &record->relationState[j],
                                     &record->relationHysteresis[j - 1], &record->relationIndicator[j - 1],
                                     record->eventEpsilon, record->relationCrossing[j - 1], Z + 2 * (j - 1),
                                     record->initialCall, record->iterationActive, indicatorMode, options, &changed,
                                     less, negate, &record->crossingActive[j], 1e-4, record->iterationCount > 5 ? 1 : 0,
                                     record->homotopyLambda, record->iterationCount == 1 ? 1 : 0);
    // Any reported change raises both the event flag and the crossing event flag.
    if (changed == 1) {
        record->eventDetected = 1;
        record->crossingEventFlag = 1;
    }
    return value;
}
