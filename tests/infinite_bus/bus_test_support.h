// A real instance of the infinite-bus model without noise, with the block arguments of one model
// call laid over its arrays, bound to the test's thread so that runtime text reaches its logger.
#pragma once

#include <string>

#include "bus_sections.h"
#include "host_logging.h"
#include "model_instance.h"
#include "thread_context.h"
#include "unit_instance.h"

class BusInstance {
public:
    BusInstance() {
        setEvaluatingInstance(unit.instance);
        BindInstance(record());
    }
    ~BusInstance() {
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    BusInstance(const BusInstance&) = delete;
    BusInstance& operator=(const BusInstance&) = delete;

    ModelInstance* model() const { return unit.instance; }
    InstanceData* record() const { return unit.instance->instanceData; }
    double* W() const { return unit.instance->w; }
    double* X() const { return unit.instance->x; }
    double* DP() const { return unit.instance->p; }
    double* F() const { return unit.instance->xd; }
    double* Y() const { return unit.instance->y; }
    int* intInfo() const { return unit.instance->modelIntInfo; }

    // The arguments of a model call over the instance's arrays and this object's demand,
    // levelDone and QiErr.
    infinite_bus::BusBody body() {
        ModelInstance* m = unit.instance;
        return {&demand, &levelDone,       &m->time,         m->x,       nullptr,      m->u,
                m->p,    nullptr,          nullptr,          m->xd,      m->y,         m->w,
                m->z,    m->modelRealInfo, m->modelIntInfo,  m->strings, m->instanceData, &QiErr};
    }

    // True when a logged line contains text.
    bool loggedContaining(const std::string& text) const {
        for (const std::string& line : unit.host.messages())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    UnitInstance unit;
    int demand = 0;
    int levelDone = 0;
    int QiErr = 0;
};
