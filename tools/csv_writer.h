// The simulation result as CSV: a header "time,<vr>,..." and one row per printed point.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "fmi2_types.h"

class CsvWriter {
public:
    CsvWriter() = default;
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;
    ~CsvWriter() { close(); }

    // Opens the file (empty path: standard output); false when it cannot be created.
    bool open(const std::string& path);
    // Writes the header: "time" and each value reference as 0x%08X.
    void header(const std::vector<fmi2ValueReference>& columns);
    void row(double time, const std::vector<double>& values);
    // Flushes and closes; false when any write failed.
    bool close();

private:
    FILE* file_ = nullptr;
    bool ownsFile_ = false;
};
