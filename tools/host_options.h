// Command line of the host: what to load, how to run it and which values to print.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "fmi2_types.h"

enum class RunMode {
    check,          // instantiate, set up, reset and free: a smoke test of the library
    modelExchange,  // the host integrates the states (fixed-step Runge-Kutta) and handles events
    coSimulation,   // the library integrates between communication points (fmi2DoStep)
};

// A Real value set before initialisation (--set vr=value).
struct RealSetting {
    fmi2ValueReference vr;
    double value;
};

// A Real value changed during the run (--at t:vr=value).
struct TimedSetting {
    double time;
    fmi2ValueReference vr;
    double value;
};

struct HostOptions {
    std::string library;
    std::string guid;
    std::string name = "instance";
    std::string resources;
    std::string csvPath;  // empty: standard output
    RunMode mode = RunMode::check;
    bool checkCoSimulation = false;  // --cs: the check instantiates for co-simulation
    bool logging = false;
    double startTime = 0.0;
    double stopTime = 1.0;
    double step = 0.01;
    bool toleranceDefined = false;
    double tolerance = 0.0;
    size_t states = 0;
    size_t indicators = 0;
    std::vector<RealSetting> settings;
    std::vector<TimedSetting> changes;  // ordered by time; equal times keep the command-line order
    std::vector<fmi2ValueReference> columns;
};

// Largest counts and grid sizes the host accepts, so that bad input cannot exhaust memory or time.
inline constexpr size_t kMaxVariableCount = 1000000;
inline constexpr double kMaxGridPoints = 1e8;

// Parses argv into *options; false with *error set (one line, no newline) on bad input.
bool parseHostOptions(int argc, char** argv, HostOptions* options, std::string* error);

// The usage text, with the program name given.
std::string hostUsage(const char* program);

// Parses a value reference: decimal or 0x-prefixed hexadecimal, at most 0xFFFFFFFF.
bool parseValueReference(const std::string& text, fmi2ValueReference* vr);
