// The model-exchange run. Rows: one at the start, one after every step, and two at every event
// (the values before and after the event iteration, with the same time).
#include "me_run.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "time_grid.h"

namespace {
constexpr int kMaxEventIterations = 1000;
// A state event is located to this relative accuracy in time.
constexpr double kEventTimeTolerance = 1e-10;
// Steps a run may take beyond its grid (for events), so that a chattering model still ends.
constexpr double kExtraSteps = 1e6;

class ModelExchangeRun {
public:
    ModelExchangeRun(HostSession& session, RunCounters* counters)
        : session_(session),
          fmu_(session.fmu),
          counters_(counters),
          grid_(session.options),
          nx_(session.options.states),
          nz_(session.options.indicators),
          t_(session.options.startTime) {
        for (std::vector<double>* v : {&x_, &xNew_, &xMid_, &xStage_, &k1_, &k2_, &k3_, &k4_}) v->assign(nx_, 0.0);
        for (std::vector<double>* v : {&z_, &zNew_, &zMid_}) v->assign(nz_, 0.0);
        const HostOptions& options = session.options;
        maxSteps_ = (options.stopTime - options.startTime) / options.step + kExtraSteps;
    }

    RunEnd run() {
        counters_->time = t_;
        if (!session_.instantiate(fmi2ModelExchange) || !session_.initialize()) return RunEnd::failed;
        instance_ = session_.instance;
        if (!iterateEvents()) return RunEnd::failed;
        if (terminated_) return terminatedByModel();
        if (!accept(fmu_.enterContinuousTimeMode(instance_), "fmi2EnterContinuousTimeMode") || !readStates() ||
            !session_.writeRow(t_)) {
            return RunEnd::failed;
        }
        // Changes at the start time: an event right after initialisation.
        if (grid_.changeDue(t_) && (!handleEvent() || (!terminated_ && !session_.writeRow(t_)))) return RunEnd::failed;
        while (!terminated_ && !grid_.finished(t_)) {
            if (static_cast<double>(counters_->steps) >= maxSteps_) {
                fprintf(stderr, "error: more than %.0f steps at t = %.16g (events too close together)\n", maxSteps_,
                        t_);
                return RunEnd::failed;
            }
            if (!step()) return RunEnd::failed;
        }
        return terminated_ ? terminatedByModel() : RunEnd::completed;
    }

private:
    bool accept(fmi2Status status, const char* call) { return session_.accept(status, call, t_); }

    RunEnd terminatedByModel() {
        fprintf(stderr, "terminated by model at t = %.16g\n", t_);
        return RunEnd::terminatedByModel;
    }

    // Puts the instance at (t, x).
    bool moveTo(double t, const std::vector<double>& x) {
        return accept(fmu_.setTime(instance_, t), "fmi2SetTime") &&
               accept(fmu_.setContinuousStates(instance_, x.data(), nx_), "fmi2SetContinuousStates");
    }

    bool derivatives(double t, const std::vector<double>& x, std::vector<double>* dx) {
        return moveTo(t, x) && accept(fmu_.getDerivatives(instance_, dx->data(), nx_), "fmi2GetDerivatives");
    }

    // One classical Runge-Kutta step of size h from (t0, x0) into *x1.
    bool rungeKutta(double t0, const std::vector<double>& x0, double h, std::vector<double>* x1) {
        auto stage = [&](const std::vector<double>& k, double factor) {
            for (size_t i = 0; i < nx_; ++i) xStage_[i] = x0[i] + factor * h * k[i];
        };
        if (!derivatives(t0, x0, &k1_)) return false;
        stage(k1_, 0.5);
        if (!derivatives(t0 + 0.5 * h, xStage_, &k2_)) return false;
        stage(k2_, 0.5);
        if (!derivatives(t0 + 0.5 * h, xStage_, &k3_)) return false;
        stage(k3_, 1.0);
        if (!derivatives(t0 + h, xStage_, &k4_)) return false;
        for (size_t i = 0; i < nx_; ++i) (*x1)[i] = x0[i] + h / 6.0 * (k1_[i] + 2.0 * k2_[i] + 2.0 * k3_[i] + k4_[i]);
        return true;
    }

    bool indicators(std::vector<double>* z) {
        return nz_ == 0 || accept(fmu_.getEventIndicators(instance_, z->data(), nz_), "fmi2GetEventIndicators");
    }

    bool readStates() {
        return accept(fmu_.getContinuousStates(instance_, x_.data(), nx_), "fmi2GetContinuousStates") &&
               indicators(&z_);
    }

    bool crossed(const std::vector<double>& after) const {
        for (size_t k = 0; k < nz_; ++k) {
            if ((z_[k] > 0.0) != (after[k] > 0.0)) return true;
        }
        return false;
    }

    // Narrows the step to the first crossing by bisection, re-integrating from the step start;
    // leaves *target, xNew_ and zNew_ at the first point past the crossing, and the instance there.
    bool locateCrossing(double* target) {
        double low = t_;
        double high = *target;
        while (high - low > kEventTimeTolerance * std::max(1.0, fabs(high))) {
            double middle = low + 0.5 * (high - low);
            if (!rungeKutta(t_, x_, middle - t_, &xMid_) || !moveTo(middle, xMid_) || !indicators(&zMid_)) return false;
            if (crossed(zMid_)) {
                high = middle;
                xNew_.swap(xMid_);
                zNew_.swap(zMid_);
            } else {
                low = middle;
            }
        }
        *target = high;
        return moveTo(high, xNew_);
    }

    // fmi2NewDiscreteStates until the model needs no more; takes the next time event.
    bool iterateEvents() {
        fmi2EventInfo info{};
        for (int call = 0;; ++call) {
            if (call == kMaxEventIterations) {
                fprintf(stderr, "error: event iteration at t = %.16g did not converge in %d calls\n", t_, call);
                return false;
            }
            if (!accept(fmu_.newDiscreteStates(instance_, &info), "fmi2NewDiscreteStates")) return false;
            if (info.terminateSimulation != fmi2False) {
                terminated_ = true;
                return true;
            }
            if (info.newDiscreteStatesNeeded == fmi2False) break;
        }
        nextTimeEvent_ = INFINITY;
        if (info.nextEventTimeDefined != fmi2False) {
            if (isfinite(info.nextEventTime) && !grid_.reached(info.nextEventTime, t_)) {
                nextTimeEvent_ = info.nextEventTime;
            } else {
                fprintf(stderr, "warning: next event time %.16g at t = %.16g ignored\n", info.nextEventTime, t_);
            }
        }
        return true;
    }

    // An event at t_: event mode, the --at changes due, event iteration, continuous-time mode.
    bool handleEvent() {
        if (!accept(fmu_.enterEventMode(instance_), "fmi2EnterEventMode")) return false;
        while (const TimedSetting* change = grid_.takeDueChange(t_)) {
            if (!session_.setReal(change->vr, change->value, t_)) return false;
        }
        ++counters_->events;
        if (!iterateEvents()) return false;
        if (terminated_) return true;
        return accept(fmu_.enterContinuousTimeMode(instance_), "fmi2EnterContinuousTimeMode") && readStates();
    }

    // One step to the next point (grid, change, time event or stop), shortened to a state event.
    bool step() {
        double target = grid_.next(t_, nextTimeEvent_);
        if (!rungeKutta(t_, x_, target - t_, &xNew_) || !moveTo(target, xNew_) || !indicators(&zNew_)) return false;
        bool stateEvent = crossed(zNew_);
        if (stateEvent && !locateCrossing(&target)) return false;
        t_ = target;
        x_.swap(xNew_);
        z_.swap(zNew_);
        fmi2Boolean stepEvent = fmi2False;
        fmi2Boolean terminate = fmi2False;
        if (!accept(fmu_.completedIntegratorStep(instance_, fmi2True, &stepEvent, &terminate),
                    "fmi2CompletedIntegratorStep")) {
            return false;
        }
        ++counters_->steps;
        counters_->time = t_;
        if (!session_.writeRow(t_)) return false;
        if (terminate != fmi2False) {
            terminated_ = true;
            return true;
        }
        bool timeEvent = grid_.reached(nextTimeEvent_, t_);
        if (!stateEvent && !timeEvent && !grid_.changeDue(t_) && stepEvent == fmi2False) return true;
        if (timeEvent) nextTimeEvent_ = INFINITY;
        return handleEvent() && (terminated_ || session_.writeRow(t_));
    }

    HostSession& session_;
    FmuLibrary& fmu_;
    RunCounters* counters_;
    TimeGrid grid_;
    fmi2Component instance_ = nullptr;
    const size_t nx_;
    const size_t nz_;
    double t_;
    double nextTimeEvent_ = INFINITY;
    double maxSteps_ = 0.0;
    bool terminated_ = false;
    std::vector<double> x_, xNew_, xMid_, xStage_, k1_, k2_, k3_, k4_;
    std::vector<double> z_, zNew_, zMid_;
};
}  // namespace

RunEnd runModelExchange(HostSession& session, RunCounters* counters) {
    ModelExchangeRun run(session, counters);
    return run.run();
}
