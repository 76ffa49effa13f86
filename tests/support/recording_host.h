// Host callbacks for tests: a logger that formats each message as a printf format (as real
// FMI 2.0 hosts do) and records it, and an allocator that counts what it hands out.
#pragma once

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fmi2_types.h"

// One recorded logger call: instanceName and category hold "(null)" when the caller passed null,
// and message is the text after printf formatting, cut to at most 16383 characters by the logger's
// buffer.
struct LoggedLine {
    std::string instanceName;
    fmi2Status status;
    std::string category;
    std::string message;
};

class RecordingHost {
public:
    // componentEnvironment is set to this, so the static logger can find the host that owns the
    // callbacks. The allocator callbacks are static, so their bookkeeping is shared by every
    // RecordingHost.
    RecordingHost() {
        callbacks_.logger = &RecordingHost::logger;
        callbacks_.allocateMemory = &RecordingHost::allocate;
        callbacks_.freeMemory = &RecordingHost::release;
        callbacks_.stepFinished = nullptr;
        callbacks_.componentEnvironment = this;
    }
    // Copies are refused because callbacks_.componentEnvironment points at this object, so a copy
    // would keep logging into the original.
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    const fmi2CallbackFunctions* callbacks() const { return &callbacks_; }
    fmi2CallbackFunctions* mutableCallbacks() { return &callbacks_; }

    // Returns a copy taken under the lock, so a caller can iterate over it while other threads
    // keep logging.
    std::vector<LoggedLine> lines() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const LoggedLine& line : lines()) texts.push_back(line.message);
        return texts;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.clear();
    }
    // Compares whole formatted messages for equality; a substring does not count as a match.
    bool logged(const std::string& message) const {
        for (const LoggedLine& line : lines())
            if (line.message == message) return true;
        return false;
    }

    // Bytes handed out and not yet returned, over every RecordingHost.
    static long long outstandingBytes() {
        std::lock_guard<std::mutex> guard(allocationMutex());
        long long total = 0;
        for (const auto& entry : allocations()) total += static_cast<long long>(entry.second);
        return total;
    }
    static size_t outstandingBlocks() {
        std::lock_guard<std::mutex> guard(allocationMutex());
        return allocations().size();
    }
    // The allocation with this ordinal (counted from 1) and every later one fails; 0 never.
    static void failAllocationFrom(long long ordinal) {
        // Resetting the count makes the ordinal count from this call: after failAllocationFrom(3),
        // requests 1 and 2 succeed and 3, 4, ... return null; failAllocationAt(3) fails only the
        // third.
        std::lock_guard<std::mutex> guard(allocationMutex());
        failFrom() = ordinal;
        failOnlyOne() = false;
        allocationCount() = 0;
    }
    // Only the allocation with this ordinal (counted from 1) fails; 0 never.
    static void failAllocationAt(long long ordinal) {
        std::lock_guard<std::mutex> guard(allocationMutex());
        failFrom() = ordinal;
        failOnlyOne() = true;
        allocationCount() = 0;
    }
    // Frees of blocks this allocator never handed out (or handed out and took back already).
    static long long foreignFrees() {
        std::lock_guard<std::mutex> guard(allocationMutex());
        return foreignFreeCount();
    }
    static long long allocationsMade() {
        std::lock_guard<std::mutex> guard(allocationMutex());
        return allocationCount();
    }

private:
    static std::mutex& allocationMutex() {
        static std::mutex mutex;
        return mutex;
    }
    // Maps each live block to count * size as requested, so a zero-byte request counts as one
    // block of 0 bytes. These function-local statics are built on first use and shared by all
    // hosts.
    static std::map<void*, size_t>& allocations() {
        static std::map<void*, size_t> table;
        return table;
    }
    static long long& failFrom() {
        static long long ordinal = 0;
        return ordinal;
    }
    static bool& failOnlyOne() {
        static bool only = false;
        return only;
    }
    static long long& foreignFreeCount() {
        static long long count = 0;
        return count;
    }
    static long long& allocationCount() {
        static long long count = 0;
        return count;
    }

    // The message is formatted before the host is checked; with a null environment the text is
    // dropped.
    static void logger(fmi2ComponentEnvironment environment, fmi2String instanceName, fmi2Status status,
                       fmi2String category, fmi2String message, ...) {
        char text[16384];
        va_list arguments;
        va_start(arguments, message);
        vsnprintf(text, sizeof(text), message, arguments);
        va_end(arguments);
        auto* host = static_cast<RecordingHost*>(environment);
        if (host == nullptr) return;
        std::lock_guard<std::mutex> guard(host->mutex_);
        host->lines_.push_back({instanceName != nullptr ? instanceName : "(null)", status,
                                category != nullptr ? category : "(null)", text});
    }

    static void* allocate(size_t count, size_t size) {
        std::lock_guard<std::mutex> guard(allocationMutex());
        // Refused requests are counted too, so the ordinals of failAllocationFrom and
        // failAllocationAt number every request.
        ++allocationCount();
        if (failFrom() != 0 && (failOnlyOne() ? allocationCount() == failFrom() : allocationCount() >= failFrom()))
            return nullptr;
        // A zero count or size is raised to 1 so calloc returns a distinct block that can be
        // tracked and freed; the table still records count * size.
        void* block = calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
        if (block != nullptr) allocations()[block] = count * size;
        return block;
    }

    static void release(void* block) {
        if (block == nullptr) return;
        std::lock_guard<std::mutex> guard(allocationMutex());
        // An unknown pointer, including one already freed, is counted and not passed to free, so a
        // double release does not free it twice.
        if (allocations().erase(block) == 0) {
            ++foreignFreeCount();
            return;
        }
        free(block);
    }

    fmi2CallbackFunctions callbacks_{};
    // Mutable so that the const lines() can lock it.
    mutable std::mutex mutex_;
    std::vector<LoggedLine> lines_;
};
