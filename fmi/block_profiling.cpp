// The per-block timing report sent when an instance terminates.
#include "host_logging.h"
#include "model_exchange.h"
#include "model_instance.h"
#include "template.h"

namespace {
// The header prints "Name of block" (13 characters) followed by width - 13 spaces, so the
// narrowest column still lines up with it.
constexpr int kMinimumNameWidth = 14;
// Longer names are cut to this width by the %.*s precision in the row format.
constexpr int kMaximumNameWidth = 100;
}  // namespace

void printBlockProfiling(ModelInstance* instance) {
    int count = 0;
    ProfilingEntry* entries = blockProfilingTable(instance->instanceData, &count);
    // blockProfilingTable fills count. A null table or a count of zero or less means there is
    // nothing to report.
    if (entries == nullptr || count <= 0) return;
    bool anyCalls = false;
    double overhead = 0.0;
    long long totalCalls = 0;
    int width = kMinimumNameWidth;
    for (int i = 0; i < count; ++i) {
        const ProfilingEntry& entry = entries[i];
        if (entry.calls <= 0) continue;
        // The overhead is the smallest minimum among blocks that were called, taken as the fixed
        // cost of one call. For example, minima of 3e-6 and 2e-6 s give 2e-6 s.
        if (!anyCalls || entry.minimum < overhead) overhead = entry.minimum;
        anyCalls = true;
        totalCalls += entry.calls;
        int length = 0;
        if (entry.name != nullptr)
            while (entry.name[length] != '\0' && length < kMaximumNameWidth) ++length;
        if (length > width) width = length;
    }
    if (!anyCalls) return;
    // The total overhead is calls × overhead: 1000 calls at 2e-6 s print as 0.002 s.
    logToImporter(instance, instance->instanceName, fmi2OK, "",
                  "\nProfiling information for the blocks.\nEstimated overhead per call %11.2f[us] total %12.3f[s]\nthe "
                  "estimated overhead has been subtracted below.\nName of block%*s, Block, Total CPU[s], Mean[us]    ( "
                  "Min[us]    to Max[us]    ),   Called\n",
                  overhead * 1e6, static_cast<double>(totalCalls) * overhead, width - 13, "");
    for (int i = 0; i < count; ++i) {
        const ProfilingEntry& entry = entries[i];
        int calls = entry.calls;
        if (calls <= 0) continue;
        // Each block's total, mean, minimum and maximum have the per-call overhead taken off. The
        // block number printed is the table index i.
        double total = entry.total - calls * overhead;
        logToImporter(instance, "", fmi2OK, "", "%-*.*s: %5d, %12.3f, %11.2f (%11.2f to %11.2f), %8d\n", width, width,
                      entry.name != nullptr ? entry.name : "", i, total, total / calls * 1e6,
                      (entry.minimum - overhead) * 1e6, (entry.maximum - overhead) * 1e6, calls);
    }
}
