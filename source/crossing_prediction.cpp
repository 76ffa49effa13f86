// Prediction of zero crossings of the event indicators for fixed-step integration: from the
// last values of each indicator it estimates whether a crossing falls within the next two
// steps of length h and, if so, scales the derivatives so that the next step ends just past
// the crossing and the one after completes the two steps.
//
// The per-instance history lives in the record (predictionStep, predictionEvaluationTime,
// predictionOutputStep, and indicatorSpare: the current value and three earlier values of each
// indicator); the prediction window and step ratios are process-wide. No library switches the
// prediction on (intInfo[0] is 0).
#include "crossing_prediction.h"

#include <math.h>

#include "instance_data.h"

namespace {
constexpr double kFar = 1e30;
constexpr double kCrossingHorizon = 2.4;                  // linear crossing within 2.4 steps
constexpr double kLinearMargin = 0.19999999999999996;     // 1.2 - 1 in double precision
constexpr double kParabolaMargin = 0.040000000000000036;  // 1.04 - 1 in double precision
constexpr double kStrongDamping = 0.4;
constexpr double kWeakDamping = 0.7;
constexpr double kWindowStart = 0.9999999999;
constexpr double kWindowEnd = 1.9999999999;
constexpr int kHistoryDepth = 3;

enum HistoryRow { kCurrent = 0, kPrevious = 1, kBeforePrevious = 2, kOldest = 3 };

// Process-wide state of the prediction.
struct PredictionState {
    double lastPrediction;
    double windowLow;
    double windowHigh;
    double ratio;          // last interval / h
    double previousRatio;  // the interval before / h
    double best;
    double secondFactor;
    double historyTimes[3];
    int depth;  // earlier values available per indicator (at most 3)
};
PredictionState prediction{-kFar, -kFar, -kFar, 1.0, 1.0, 1.0, 1.0, {0.0, 0.0, 0.0}, 0};

// Steps ahead (in units of h) at which indicator i is predicted to cross zero; 0 when none.
double crossingSteps(const InstanceData* R, int i) {
    const double z = R->indicatorSpare[kCurrent][i];
    const double p1 = R->indicatorSpare[kPrevious][i];
    const double r1 = prediction.ratio;
    if (prediction.depth < 1 || !(r1 > 0.0)) return 0.0;
    const double slope = (z - p1) / r1;
    if (!(z * (z + kCrossingHorizon * slope) < 0.0)) return 0.0;
    double m = -z / slope + kLinearMargin;

    const double p2 = R->indicatorSpare[kBeforePrevious][i];
    const double r2 = prediction.previousRatio;
    if (prediction.depth >= 2 && r2 > 0.0 && fabs(z) < fabs(p1) && fabs(p1) < fabs(p2)) {
        // Parabola through (0, z), (-r1, p1), (-r1 - r2, p2) in units of h.
        const double d1 = (z - p1) / r1;
        const double d2 = (p1 - p2) / r2;
        const double curvature = (d1 - d2) / (r1 + r2);
        const double v = -(d1 + curvature * r1);  // minus the slope at the current point
        const double u = 4.0 * curvature * z;
        const bool shrankBefore = prediction.depth >= kHistoryDepth && fabs(p2) < fabs(R->indicatorSpare[kOldest][i]);
        const double damping = shrankBefore ? kStrongDamping : kWeakDamping;
        const double disc = u > 0.0 ? v * v - u * (1.0 + damping) : v * v - u * (1.0 - damping);
        if (disc >= 0.0) {
            const double root = sqrt(disc);
            const double denominator = -v - (v < 0.0 ? -root : root);
            const double D = kParabolaMargin - 2.0 * z / denominator;
            if (denominator != 0.0 && D > -0.5 && D < 2.5) m = D;
        }
    }
    return m;
}
}  // namespace

void PredictCrossings(InstanceData* R, double x, int initCall, int evaluated, double* Z, int nrel, double* F, int count,
                      double* realInfo, int*) {
    if (R == nullptr || Z == nullptr || realInfo == nullptr) return;
    if (nrel > model_config::kRelations) nrel = model_config::kRelations;
    if (nrel < 0) nrel = 0;
    const int indicators = 2 * nrel;

    if (initCall != 0) {
        R->predictionStep = 0.0;
        R->predictionEvaluationTime = kFar;
        prediction = PredictionState{-kFar, -kFar, -kFar, 1.0, 1.0, 1.0, 1.0, {x, x, x}, 0};
        for (auto& row : R->indicatorSpare) {
            for (double& value : row) value = 0.0;
        }
    }
    double& h = R->predictionStep;
    if (h == 0.0 && R->predictionEvaluationTime < x) h = x - R->predictionEvaluationTime;
    if (evaluated != 0) R->predictionEvaluationTime = x;

    const bool insideWindow = x >= prediction.windowLow && x < prediction.windowHigh;
    if (x > prediction.lastPrediction) {
        prediction.historyTimes[2] = prediction.historyTimes[1];
        prediction.historyTimes[1] = prediction.historyTimes[0];
        prediction.historyTimes[0] = x;
        prediction.previousRatio = prediction.ratio;
        if (h != 0.0) {
            const double end = insideWindow ? prediction.windowLow : x;
            prediction.ratio = (end - prediction.historyTimes[1]) / h;
        }
        for (int i = 0; i < indicators; ++i) {
            R->indicatorSpare[kOldest][i] = R->indicatorSpare[kBeforePrevious][i];
            R->indicatorSpare[kBeforePrevious][i] = R->indicatorSpare[kPrevious][i];
            R->indicatorSpare[kPrevious][i] = R->indicatorSpare[kCurrent][i];
        }
        if (initCall == 0 && prediction.depth < kHistoryDepth) prediction.depth += 1;
    }
    for (int i = 0; i < indicators; ++i) {
        R->indicatorSpare[kCurrent][i] = R->crossingActive[i / 2 + 1] != 0 ? Z[i] : 0.0;
    }

    if (h != 0.0 && x >= prediction.windowHigh) {
        double best = 0.0;
        const double untilTimeEvent = (realInfo[2] - x) / h;
        if (untilTimeEvent > 0.0 && untilTimeEvent < 2.0) best = untilTimeEvent;
        for (int i = 0; i < indicators; ++i) {
            const int j = i / 2 + 1;
            if (R->crossingActive[j] == 0 || !(Z[2 * j - 2] * Z[2 * j - 1] > 0.0)) continue;
            const double m = crossingSteps(R, i);
            if (m > 0.0 && m < 2.0 && m > best) best = m;
        }
        if (best == 0.0 || best == kFar || best >= 1.0) {
            prediction.secondFactor = 1.0;
            prediction.windowLow = x;
            prediction.windowHigh = x;
        } else {
            if (best < 0.0) best = 0.0;
            prediction.secondFactor = 2.0 - best;
            prediction.windowLow = x + kWindowStart * h;
            prediction.windowHigh = x + kWindowEnd * h;
        }
        prediction.best = best;
    }

    prediction.lastPrediction = x;
    R->predictionOutputStep = h;
    realInfo[1] = 1.0;
    double factor = 1.0;
    if (x < prediction.windowLow) {
        factor = prediction.best;
    } else if (x < prediction.windowHigh) {
        factor = prediction.secondFactor;
        prediction.historyTimes[0] = prediction.windowLow;
    } else {
        return;
    }
    realInfo[1] = factor;
    R->predictionOutputStep = factor * h;
    for (int k = 0; F != nullptr && k < count; ++k) F[k] *= factor;
}
