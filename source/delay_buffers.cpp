// Delay buffers: rings of (abscissa, value) points in the delay area of an instance's record.
//
// Every walk over a ring moves towards one of its ends and stops there, so no loop runs more
// than size steps. A number that names no buffer reads back its inputs unchanged.
//
// Functions here may raise model errors: they hold no object with a destructor.
#include "delay_buffers.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "c_locale.h"
#include "instance_data.h"
#include "messages.h"
#include "thread_context.h"

namespace {
constexpr char kTooManyDelays[] =
    "The maximum number of delays (= %d) is reached.\nNo more delay memory is available\n";
constexpr char kAllocationFailed[] =
    "Failed to allocate memory for delay.\n You might decrease the number of delays\n  or the 'double "
    "Buffersize=%d;' in quarvo/source/kvblock5";
constexpr char kNotFinite[] = "The abscissa %g of delay %g is not a finite number.\n";
constexpr size_t kMessageSize = 256;

constexpr double kSpacingFactor = 1.4;  // points stay at least 1.4 / size apart
constexpr double kReplaceFactor = 0.7;  // a full ring drops its far end only for a real change
constexpr double kSeedDistance = 1e6;   // the seed point lies this far before t0 - |maxDelay|
constexpr double kLeftEndShift = 1e-8;  // a passed point kept just right of a new left end
constexpr double kRightEndShift = 0.999999999;
constexpr double kHistoryEdge = 1e-9;

// The area is allocated with its first buffer: most models never make one. A fresh record
// numbers its first buffer 1 (both counts 0), one whose buffers were freed numbers it 0.
DelayArea* areaToFill() {
    InstanceData* record = BoundInstanceOrDefault();
    if (record->delayArea == nullptr) {
        auto* fresh = static_cast<DelayArea*>(calloc(1, sizeof(DelayArea)));
        if (fresh == nullptr) return nullptr;
        if (record->delaysReleased != 0) {
            fresh->count = -1;
            fresh->spareCount = -1;
        }
        record->delayArea = fresh;
    }
    return record->delayArea;
}

int nextSlot(const DelayRecord& r, int i) { return i + 1 < r.size ? i + 1 : 0; }
int previousSlot(const DelayRecord& r, int i) { return i > 0 ? i - 1 : r.size - 1; }

// Position of slot i counted from the oldest point.
int ringOffset(const DelayRecord& r, int i) {
    const int d = i - r.oldest;
    return d < 0 ? d + r.size : d;
}

bool inRing(const DelayRecord& r, int i) { return i >= 0 && i < r.size && ringOffset(r, i) <= ringOffset(r, r.newest); }

// The buffer a number names, or NULL when it names none or has no storage.
DelayRecord* recordOf(double number) {
    DelayArea* a = delayArea();
    if (a == nullptr || !(number >= 0.0 && number < kDelayRecords)) return nullptr;
    const int index = static_cast<int>(number);
    if (index > a->count) return nullptr;
    DelayRecord* r = &a->records[index];
    return r->abscissa != nullptr && r->size >= kMinimumDelaySize ? r : nullptr;
}

// Raises for a non-finite abscissa; false when it returns (no trap armed).
bool finiteAbscissa(double s, double number) {
    if (isfinite(s)) return true;
    char text[kMessageSize];
    SnprintfC(text, sizeof(text), kNotFinite, s, number);
    RaiseError(text);
    return false;
}

// Slots of a new buffer: the given size rounded, raised to the minimum; -1 when too large.
int slotCount(double size) {
    if (!(size + 0.1 >= kMinimumDelaySize)) return kMinimumDelaySize;
    if (size + 0.1 >= kMaximumDelaySize + 1.0) return -1;
    return static_cast<int>(size + 0.1);
}

// The size a failed allocation reports: the slots it asked for, or the size as given.
int requestedSlots(double size) {
    const int slots = slotCount(size);
    return slots > 0 ? slots : size + 0.1 < INT32_MAX ? static_cast<int>(size + 0.1) : INT32_MAX;
}

// Mode 1: the new left end s with value in0.
void storeLeft(DelayRecord& r, double s, double in0) {
    double* a = r.abscissa;
    double* v = r.values;
    const double spacing = kSpacingFactor / r.size;
    int o = r.oldest;
    const int o1 = nextSlot(r, o);
    if (s < a[o]) {
        if (fabs(a[o1] - s) >= spacing) {
            const int o0 = previousSlot(r, o);
            if (o0 != r.newest) {
                o = o0;
            } else if (fabs(in0 - v[o0]) * kReplaceFactor / r.size <= fabs(in0 - v[o1]) + fabs(in0 - v[o])) {
                const int dropped = r.newest;
                r.newest = previousSlot(r, dropped);
                if (r.cursor == dropped) r.cursor = r.newest;
                o = o0;
            }
        }
    } else if (s > a[o]) {
        for (;;) {
            const int next = nextSlot(r, o);
            if (a[next] >= s) break;
            if (next == r.newest) {  // the newest point is never dropped
                a[next] = s + kLeftEndShift;
                break;
            }
            if (nextSlot(r, next) == r.newest) {
                a[next] = s + kLeftEndShift;
                if (a[r.newest] < a[next]) a[r.newest] = a[next];
                break;
            }
            if (r.cursor == o) r.cursor = next;
            o = next;
        }
    }
    r.oldest = o;
    a[o] = s;
    v[o] = in0;
}

// Mode 0: the new right end s + 1 with value in1.
void storeRight(DelayRecord& r, double s, double in1) {
    double* a = r.abscissa;
    double* v = r.values;
    const double spacing = kSpacingFactor / r.size;
    const double p = s + 1.0;
    int n = r.newest;
    const int m = previousSlot(r, n);
    if (a[n] < p) {
        if (fabs(a[m] - p) >= spacing) {
            const int n1 = nextSlot(r, n);
            if (n1 != r.oldest) {
                n = n1;
            } else if (fabs(in1 - v[n1]) * kReplaceFactor / r.size <= fabs(in1 - v[m]) + fabs(in1 - v[n])) {
                const int dropped = r.oldest;
                r.oldest = nextSlot(r, dropped);
                if (r.cursor == dropped) r.cursor = r.oldest;
                n = n1;
            }
        }
    } else if (a[n] > p) {
        for (;;) {
            const int previous = previousSlot(r, n);
            if (a[previous] <= p) break;
            if (previous == r.oldest) {  // the oldest point is never dropped
                a[previous] = s + kRightEndShift;
                break;
            }
            if (previousSlot(r, previous) == r.oldest) {
                a[previous] = s + kRightEndShift;
                if (a[r.oldest] > a[previous]) a[r.oldest] = a[previous];
                break;
            }
            if (r.cursor == n) r.cursor = previous;
            n = previous;
        }
    }
    r.newest = n;
    a[n] = p;
    v[n] = in1;
}

// The buffer's value at q, searched from the cursor. Mode 0 stops on the first point right of
// q, mode 1 on the first point at or right of q; the cursor keeps the point reached.
double readAt(DelayRecord& r, double q, int mode) {
    const double* a = r.abscissa;
    const double* v = r.values;
    int i = r.cursor;
    if (!inRing(r, i) || i == r.oldest) i = nextSlot(r, r.oldest);
    if (mode == 0) {
        while (i != r.newest && a[i] <= q) i = nextSlot(r, i);
        while (previousSlot(r, i) != r.oldest && a[previousSlot(r, i)] >= q) i = previousSlot(r, i);
    } else {
        while (i != r.newest && a[i] < q) i = nextSlot(r, i);
        while (previousSlot(r, i) != r.oldest && a[previousSlot(r, i)] > q) i = previousSlot(r, i);
    }
    r.cursor = i;
    const int k = previousSlot(r, i);
    if (q <= a[k]) return v[k];
    if (q >= a[i]) return v[i];
    return v[k] + (v[i] - v[k]) * (q - a[k]) / (a[i] - a[k]);
}
}  // namespace

double createDelay(double maxDelay, double size, double t0, double v0) {
    DelayArea* area = areaToFill();
    if (area == nullptr) {
        char text[kMessageSize];
        SnprintfC(text, sizeof(text), kAllocationFailed, requestedSlots(size));
        RaiseError(text);
        return -1.0;
    }
    DelayArea& delays = *area;
    if (delays.count >= kDelayRecords - 1) {
        char text[kMessageSize];
        SnprintfC(text, sizeof(text), kTooManyDelays, kDelayRecords);
        RaiseError(text);
        return -1.0;
    }
    const int number = (delays.count < -1 ? -1 : delays.count) + 1;
    delays.count = number;
    DelayRecord& r = delays.records[number];
    free(r.abscissa);
    r = DelayRecord{};
    r.maxDelay = maxDelay;
    if (!finiteAbscissa(t0, number) || !finiteAbscissa(maxDelay, number)) return number;
    const int slots = slotCount(size);
    double* block = slots > 0 ? static_cast<double*>(malloc(2 * static_cast<size_t>(slots) * sizeof(double))) : nullptr;
    if (block == nullptr) {
        char text[kMessageSize];
        SnprintfC(text, sizeof(text), kAllocationFailed, requestedSlots(size));
        RaiseError(text);
        return number;
    }
    r.abscissa = block;
    r.values = block + slots;
    r.size = slots;
    r.abscissa[0] = t0 - fabs(maxDelay) - kSeedDistance;
    r.abscissa[1] = t0;
    r.values[0] = v0;
    r.values[1] = v0;
    r.oldest = 0;
    r.newest = 1;
    r.cursor = 1;
    return number;
}

double createDelayWithHistory(double size, double b, double v) {
    const double number = createDelay(1.0, size, b + 1.0, v);
    DelayRecord* r = recordOf(number);
    if (r == nullptr) return number;
    const int n = r->size / 10;
    double* a = r->abscissa;
    a[0] = b;
    a[1] = b + kHistoryEdge;
    for (int j = 0; j < n; ++j) a[2 + j] = b + (j + 0.5) / n;
    a[n + 2] = b + 1.0 - kHistoryEdge;
    a[n + 3] = b + 1.0;
    for (int j = 0; j <= n + 3; ++j) r->values[j] = v;
    r->oldest = 0;
    r->newest = n + 3;
    r->cursor = 1;
    return number;
}

void storeDelayPoint(double in0, double in1, double s, int mode, double number) {
    if (!finiteAbscissa(s, number)) return;
    DelayRecord* r = recordOf(number);
    if (r == nullptr) return;
    if (mode != 0) {
        storeLeft(*r, s, in0);
    } else {
        storeRight(*r, s, in1);
    }
}

void delayValue(double in0, double in1, double s, int mode, double number, double* out0, double* out1) {
    double left = in0;
    double right = in1;
    DelayRecord* r = finiteAbscissa(s, number) ? recordOf(number) : nullptr;
    if (r != nullptr) {
        if (mode != 0) {
            right = readAt(*r, s + 1.0, 1);
        } else {
            left = readAt(*r, s, 0);
        }
    }
    if (out0 != nullptr) *out0 = left;
    if (out1 != nullptr) *out1 = right;
}

void delayStoreAndRead(double in0, double in1, double s, int mode, double number, double* out0, double* out1,
                       int store) {
    if (store != 0) storeDelayPoint(in0, in1, s, mode, number);
    delayValue(in0, in1, s, mode, number, out0, out1);
}

int delayPointCount(double number) {
    const DelayRecord* r = recordOf(number);
    return r != nullptr ? ringOffset(*r, r->newest) + 1 : 0;
}

DelayArea* delayArea() { return BoundInstanceOrDefault()->delayArea; }

void resetDelayCounters() {
    DelayArea* delays = delayArea();
    if (delays == nullptr) return;
    delays->counters[0] = 0;
    delays->counters[1] = 0;
}

void freeDelays() { freeInstanceDelays(BoundInstanceOrDefault()); }

void freeInstanceDelays(InstanceData* record) {
    if (record == nullptr) return;
    DelayArea* delays = record->delayArea;
    record->delaysReleased = 1;
    if (delays == nullptr) return;
    record->delayArea = nullptr;
    for (int k = 0; k < kDelayRecords; ++k) {
        free(delays->records[k].abscissa);
        free(delays->spareRecords[k].abscissa);
    }
    free(delays);
}
