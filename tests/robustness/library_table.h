// One row per library under test: what a host must know to drive it blind.
#pragma once

#include <ostream>

struct LibraryInfo {
    const char* name;
    const char* path;
    const char* guid;
    int states;
    int indicators;
    bool singleInstance;  // refuses a second instance in the same process
};

// Test names and messages show the library's name.
inline void PrintTo(const LibraryInfo& library, std::ostream* out) { *out << library.name; }
