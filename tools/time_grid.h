// The points a run has to land on: the output grid start + k*step, the times of the --at
// changes and the stop time. Times closer than epsilon() count as the same point.
#pragma once

#include <math.h>
#include <stddef.h>

#include <algorithm>
#include <vector>

#include "host_options.h"

class TimeGrid {
public:
    explicit TimeGrid(const HostOptions& options)
        : start_(options.startTime),
          stop_(options.stopTime),
          step_(options.step),
          epsilon_(1e-12 * std::max({1.0, fabs(options.startTime), fabs(options.stopTime)})),
          changes_(options.changes) {}

    double epsilon() const { return epsilon_; }
    // True when time counts as reached at t.
    bool reached(double time, double t) const { return time <= t + epsilon_; }
    bool finished(double t) const { return reached(stop_, t); }

    // The next point after t: grid point, change time or stop time, or limit when that is earlier.
    double next(double t, double limit) {
        while (reached(gridTime(gridIndex_), t) && gridTime(gridIndex_) < stop_) ++gridIndex_;
        double target = std::min(gridTime(gridIndex_), stop_);
        if (changeIndex_ < changes_.size()) target = std::min(target, changes_[changeIndex_].time);
        return std::min(target, limit);
    }

    // The next change due at t that has not been applied yet, or nullptr; each is handed out once.
    const TimedSetting* takeDueChange(double t) {
        if (changeIndex_ >= changes_.size() || !reached(changes_[changeIndex_].time, t)) return nullptr;
        return &changes_[changeIndex_++];
    }
    bool changeDue(double t) const { return changeIndex_ < changes_.size() && reached(changes_[changeIndex_].time, t); }

private:
    double gridTime(double k) const { return std::min(start_ + k * step_, stop_); }

    double start_;
    double stop_;
    double step_;
    double epsilon_;
    double gridIndex_ = 1.0;
    size_t changeIndex_ = 0;
    const std::vector<TimedSetting>& changes_;
};
