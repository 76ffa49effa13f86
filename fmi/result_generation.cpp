// Internal result generation: sample points of an instance go into a ring buffer first,
// because a host may still roll the instance back to an earlier FMU state, and reach the
// result file 64 at a time when the ring is full, all at once when the host declares that it
// will not roll back, and at the end.
//
// A failing result file never stops the simulation: the failure is logged, the file is closed
// with what it holds, and result generation is switched off for the instance.
#include "result_generation.h"

#include <string.h>

#include <atomic>

#include "c_locale.h"
#include "host_logging.h"
#include "host_memory.h"
#include "instance_release.h"
#include "model_instance.h"
#include "result_generation_record.h"

namespace {

constexpr char kSettingUp[] = "Setting up result generation";
constexpr char kSetupFailed[] = "Failed to setup result generation, skipping it";
constexpr char kPrefix[] = "Result generation:";
constexpr char kDuplicate[] = "%s: duplicate sample point at t = %.4f (and others at t < %f) neglected.";
constexpr char kBufferFull[] =
    "%s: buffer full at t = %.4f, forcing file output for interval t = %.4f ... %.4f. To avoid this for FMI 2, set "
    "SetFMUStatePriorToCurrentPoint = fmiTrue in fmiDoStep. Will not warn about this again.";
constexpr char kExtensionFailed[] =
    "%s: buffer extension failed at t = %.4f, forcing file output for interval t = %.4f ... %.4f";
constexpr char kSwitchedOff[] = "%s writing the result file failed, result generation is switched off";
constexpr char kDefaultBase[] = "kvres_internal";
constexpr char kInternalSuffix[] = "_internal";
// Characters of an instance name that become an underscore in the file name.
constexpr char kReplaced[] = " \"()*,./:;<=>?[]\\|";
// Second value of the first point.
constexpr double kSecondValue = 1e-9;
constexpr double kNoSample = 1e100;  // as nextSampleTime before set-up

std::atomic<int> setupCounter{0};

// ---------------------------------------------------------------------------------------------
// Sample records
// ---------------------------------------------------------------------------------------------

// The value arrays of a sample in the order p, x, xd, y, u, w, with their lengths.
struct SampleFields {
    double** arrays[kResultSources];
    size_t counts[kResultSources];
};

SampleFields fieldsOf(const ModelInstance* instance, ResultSample* sample) {
    return SampleFields{{&sample->p, &sample->x, &sample->xd, &sample->y, &sample->u, &sample->w},
                        {instance->np, instance->nx, instance->nx, instance->ny, instance->nu, instance->nw}};
}

void freeSampleArrays(ModelInstance* instance, ResultSample* sample) {
    SampleFields fields = fieldsOf(instance, sample);
    for (double** array : fields.arrays) hostRelease(instance, *array);
}

// Releases the value arrays of slots [from, to).
void freeResultSlots(ModelInstance* instance, ResultGeneration* rg, int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k) freeSampleArrays(instance, rg->slots[k]);
}

// Gives the next 64 slots their value arrays, each sized for its own field; false (and no new
// slots) when an allocation fails.
bool extendResultBuffer(ModelInstance* instance, ResultGeneration* rg) {
    const int32_t first = rg->ringNext;
    const int32_t last = first + kResultBlock > kResultSlots ? kResultSlots : first + kResultBlock;
    for (int32_t k = first; k < last; ++k) {
        SampleFields fields = fieldsOf(instance, rg->slots[k]);
        for (int f = 0; f < kResultSources; ++f) {
            *fields.arrays[f] = hostAllocate<double>(instance, fields.counts[f] + 1);
            if (*fields.arrays[f] == nullptr) {
                freeResultSlots(instance, rg, first, k + 1);
                rg->allocatedSlots = first;
                return false;
            }
        }
    }
    rg->allocatedSlots = last;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing samples
// ---------------------------------------------------------------------------------------------

bool writeSample(ModelInstance* instance, ResultGeneration* rg, const ResultSample* s) {
    if (resultWriter(kWriterStartRow, instance, rg, s->time, kSecondValue, s->p, s->x, s->xd, s->y, s->u, s->w) != 0) {
        return false;
    }
    callDeclareStep(instance, rg, s->x, s->p);
    return resultWriter(kWriterEndRow, instance, rg, s->time, kSecondValue, s->p, s->x, s->xd, s->y, s->u, s->w) == 0;
}

// Writes the 64 oldest samples.
bool flushResultBlock(ModelInstance* instance, ResultGeneration* rg) {
    for (int32_t k = 0; k < kResultBlock; ++k) {
        if (!writeSample(instance, rg, rg->slots[(rg->ringStart + k) % kResultSlots])) return false;
    }
    rg->lastWrittenTime = rg->slots[(rg->ringStart + kResultBlock - 1) % kResultSlots]->time;
    rg->bufferedCount -= kResultBlock;
    rg->ringStart = (rg->ringStart + kResultBlock) % kResultSlots;
    return true;
}

// Writes every buffered sample.
bool flushAll(ModelInstance* instance, ResultGeneration* rg) {
    if (rg->bufferedCount <= 0) return true;
    for (int32_t k = 0; k < rg->bufferedCount; ++k) {
        const ResultSample* s = rg->slots[(rg->ringStart + k) % kResultSlots];
        if (!writeSample(instance, rg, s)) return false;
        rg->lastWrittenTime = s->time;
    }
    rg->ringStart = 0;
    rg->ringNext = 0;
    rg->bufferedCount = 0;
    return true;
}

void bufferResultSample(ModelInstance* instance, ResultGeneration* rg, double t) {
    ResultSample* slot = rg->slots[rg->ringNext];
    slot->time = t;
    SampleFields fields = fieldsOf(instance, slot);
    const double* sources[kResultSources] = {instance->p, instance->x, instance->xd,
                                             instance->y, instance->u, instance->w};
    for (int f = 0; f < kResultSources; ++f) {
        if (fields.counts[f] > 0 && sources[f] != nullptr) {
            memcpy(*fields.arrays[f], sources[f], fields.counts[f] * sizeof(double));
        }
    }
    rg->ringNext = (rg->ringNext + 1) % kResultSlots;
    rg->lastStoredTime = t;
    ++rg->bufferedCount;
}

int32_t newestSlot(const ResultGeneration* rg) { return (rg->ringNext + kResultSlots - 1) % kResultSlots; }

// The sample rules at the instance time; false when the file could not be written.
bool storeSample(ModelInstance* instance, ResultGeneration* rg, int forced) {
    const double t = instance->time;
    if (t < rg->lastWrittenTime || (t == rg->lastWrittenTime && forced == 0)) {
        if (rg->lastWrittenTime > rg->lastReportedTime) {
            logToImporter(instance, instance->instanceName, fmi2Warning, "", kDuplicate, kPrefix, t,
                          rg->lastWrittenTime);
            rg->lastReportedTime = rg->lastWrittenTime;
        }
        return true;
    }
    if (t < rg->lastStoredTime) {
        // Back in time: the buffered samples after t are dropped (written ones stay).
        while (rg->bufferedCount > 0 && rg->slots[newestSlot(rg)]->time > t) {
            rg->ringNext = newestSlot(rg);
            --rg->bufferedCount;
        }
        rg->lastStoredTime = rg->bufferedCount > 0 ? rg->slots[newestSlot(rg)]->time : -1.0;
    }
    const double interval = instance->realInfo != nullptr ? instance->realInfo[4] : 0.0;
    bool store = forced != 0;
    if (instance->fmuType == fmi2CoSimulation) {
        if (t >= instance->nextSampleTime) {
            ++rg->sampleCounter;
            // Without a positive interval there is no grid (the steps store their end points):
            // a grid time at or before t would stop the integration where it is.
            instance->nextSampleTime = interval > 0.0 ? static_cast<double>(rg->sampleCounter) * interval : kNoSample;
            store = true;
        }
    } else if ((t - rg->lastStoredTime) * 10.0 >= interval) {
        store = true;
    }
    if (!store) return true;
    if (rg->bufferedCount == rg->allocatedSlots) {
        if (rg->allocatedSlots == kResultSlots) {
            if (instance->fmuType == fmi2CoSimulation && rg->bufferFullWarned == 0) {
                logToImporter(instance, instance->instanceName, fmi2Warning, "", kBufferFull, kPrefix, t,
                              rg->slots[rg->ringStart]->time,
                              rg->slots[(rg->ringStart + kResultBlock - 1) % kResultSlots]->time);
                rg->bufferFullWarned = 1;
            }
            if (!flushResultBlock(instance, rg)) return false;
        } else if (!extendResultBuffer(instance, rg)) {
            logToImporter(instance, instance->instanceName, fmi2Warning, "", kExtensionFailed, kPrefix, t,
                          rg->slots[0]->time, rg->slots[newestSlot(rg)]->time);
            // The slots that exist are written out and used again from the first.
            if (!flushAll(instance, rg)) return false;
        }
    }
    bufferResultSample(instance, rg, t);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Record lifecycle
// ---------------------------------------------------------------------------------------------

void freeRecord(ModelInstance* instance) {
    ResultGeneration* rg = instance->resultGeneration;
    if (rg == nullptr) return;
    resultWriter(kWriterClose, instance, rg, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rg->slots != nullptr) {
        freeResultSlots(instance, rg, 0, rg->allocatedSlots);
        for (int32_t k = 0; k < kResultSlots; ++k) hostRelease(instance, rg->slots[k]);
        hostRelease(instance, rg->slots);
    }
    hostRelease(instance, instance->resultGeneration);
}

// After a failed write: the file is closed with what it holds and result generation is off.
void switchOff(ModelInstance* instance) {
    ResultGeneration* rg = instance->resultGeneration;
    if (rg != nullptr) {
        logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s", rg->writer.failure);
        logToImporter(instance, instance->instanceName, fmi2Warning, "", kSwitchedOff, kPrefix);
        rg->writerFailed = 1;
    }
    freeRecord(instance);
    instance->resultGeneration = nullptr;
    instance->resultGenerationOn = 0;
}

ResultGeneration* allocateRecord(ModelInstance* instance) {
    auto* rg = hostAllocate<ResultGeneration>(instance, 1);
    if (rg == nullptr) return nullptr;
    *rg = ResultGeneration{};
    instance->resultGeneration = rg;
    rg->slots = hostAllocate<ResultSample*>(instance, kResultSlots);
    if (rg->slots == nullptr) return nullptr;
    for (int32_t k = 0; k < kResultSlots; ++k) rg->slots[k] = nullptr;
    for (int32_t k = 0; k < kResultSlots; ++k) {
        rg->slots[k] = hostAllocate<ResultSample>(instance, 1);
        if (rg->slots[k] == nullptr) return nullptr;
        *rg->slots[k] = ResultSample{};
    }
    return extendResultBuffer(instance, rg) ? rg : nullptr;
}

bool setUp(ModelInstance* instance, int c) {
    ResultGeneration* rg = allocateRecord(instance);
    if (rg == nullptr) return false;
    rg->ringStart = 0;
    rg->ringNext = 0;
    rg->bufferFullWarned = 0;
    if (resultWriterSetup(instance, rg) != 0) return false;
    char name[kResultFileNameSize];
    if (!resultFileName(instance->instanceName, c, instance->instanceData != nullptr, name, sizeof(name))) return false;
    hostRelease(instance, rg->writer.fileName);
    const size_t length = strlen(name);
    rg->writer.fileName = hostAllocate<char>(instance, length + 1);
    if (rg->writer.fileName == nullptr) return false;
    memcpy(rg->writer.fileName, name, length + 1);
    if (resultWriterFirstPoint(instance, rg, instance->time, kSecondValue, instance->p, instance->x, instance->xd,
                               instance->y, instance->u, instance->w) != 0) {
        return false;
    }
    rg->sampleCounter = 0;
    rg->lastReportedTime = rg->lastWrittenTime = rg->lastStoredTime = -1.0;
    instance->nextSampleTime = instance->time;
    return storeSample(instance, rg, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// File name
// ---------------------------------------------------------------------------------------------

int resultGenerationSetupCount() { return setupCounter.load(); }

bool resultFileName(const char* instanceName, int c, bool hasInstanceData, char* name, int size) {
    char base[kResultFileNameSize];
    if (instanceName != nullptr && instanceName[0] != '\0') {
        if (SnprintfC(base, sizeof(base), "%s%s", instanceName, kInternalSuffix) < 0) return false;
        const size_t nameLength = strlen(instanceName);
        for (size_t k = 0; k < nameLength; ++k) {
            if (strchr(kReplaced, base[k]) != nullptr) base[k] = '_';
        }
    } else {
        SnprintfC(base, sizeof(base), "%s", kDefaultBase);
    }
    const int written = hasInstanceData && c > 0 ? SnprintfC(name, static_cast<size_t>(size), "%s%d.mat", base, c + 1)
                                                 : SnprintfC(name, static_cast<size_t>(size), "%s.mat", base);
    if (written < 0) return false;
    for (char* k = name; *k != '\0'; ++k) {
        if (*k == '/') *k = '_';
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------

// Sets up the record and the result file at the first successful evaluation.
void setupResultGeneration(ModelInstance* instance) {
    const int c = setupCounter.fetch_add(1);
    logToImporter(instance, instance->instanceName, fmi2OK, "", kSettingUp);
    if (instance->resultGeneration != nullptr) releaseResultGeneration(instance);
    if (!setUp(instance, c)) {
        ResultGeneration* rg = instance->resultGeneration;
        if (rg != nullptr && rg->writer.failure[0] != '\0') {
            logToImporter(instance, instance->instanceName, fmi2Warning, "", "%s", rg->writer.failure);
        }
        logToImporter(instance, instance->instanceName, fmi2Warning, "", kSetupFailed);
        if (rg != nullptr) rg->writerFailed = 1;
        finishResultGeneration(instance);
        instance->resultGenerationOn = 0;
    }
}

// Buffers a sample at the instance time under the sample rules.
void storeResultSample(ModelInstance* instance, int forced) {
    ResultGeneration* rg = instance->resultGeneration;
    if (rg == nullptr || rg->writerFailed != 0) return;
    if (!storeSample(instance, rg, forced)) switchOff(instance);
}

// Writes every buffered sample to the file.
void flushResultBuffer(ModelInstance* instance) {
    ResultGeneration* rg = instance->resultGeneration;
    if (rg == nullptr || rg->writerFailed != 0) return;
    if (!flushAll(instance, rg)) switchOff(instance);
}

// The final sample, every buffered sample, the closed file; the record is released.
void finishResultGeneration(ModelInstance* instance) {
    ResultGeneration* rg = instance->resultGeneration;
    if (rg == nullptr) return;
    if (rg->writerFailed == 0) {
        bool written = true;
        if (instance->time > rg->lastStoredTime) {
            rg->lastStoredTime = -1.0;
            written = storeSample(instance, rg, 0);
        }
        if (!written || !flushAll(instance, rg)) {
            switchOff(instance);
            return;
        }
    }
    freeRecord(instance);
    instance->resultGeneration = nullptr;
}

// Releases the record of an instance being freed; buffered samples still reach the file.
void releaseResultGeneration(ModelInstance* instance) {
    ResultGeneration* rg = instance->resultGeneration;
    if (rg == nullptr) return;
    if (rg->writerFailed == 0 && !flushAll(instance, rg)) {
        switchOff(instance);
        return;
    }
    freeRecord(instance);
    instance->resultGeneration = nullptr;
}
