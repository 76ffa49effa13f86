// Runs a command-line host as a user does and parses the CSV it prints.
#pragma once

#include <ctype.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char ch : text) result += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return result + "'";
}

inline std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A file name of the running test, unique per process.
inline std::string tempPath(const char* stem) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return ::testing::TempDir() + stem + std::to_string(getpid()) + "_" + name;
}

// Runs a command line (program first) and collects standard output, standard error and exit code.
inline HostRun run(const std::vector<std::string>& command) {
    const std::string errPath = tempPath("host_err_");
    std::string line;
    for (const std::string& word : command) line += quoted(word) + " ";
    line += "2>" + quoted(errPath);
    HostRun result;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.out.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = readFile(errPath);
    remove(errPath.c_str());
    return result;
}

struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<double>> rows;  // rows[i][0] is the time
};

// Parses the host's CSV; every line must have the header's width and parse in full.
inline ::testing::AssertionResult parseCsv(const std::string& text, Csv* csv) {
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream items(line);
        std::string item;
        while (std::getline(items, item, ',')) fields.push_back(item);
        if (first) {
            csv->header = fields;
            first = false;
            continue;
        }
        if (fields.size() != csv->header.size()) return ::testing::AssertionFailure() << "bad width: " << line;
        std::vector<double> row;
        for (const std::string& field : fields) {
            char* end = nullptr;
            double value = strtod(field.c_str(), &end);
            if (field.empty() || *end != '\0') return ::testing::AssertionFailure() << "not a number: " << line;
            row.push_back(value);
        }
        csv->rows.push_back(row);
    }
    if (first) return ::testing::AssertionFailure() << "no header";
    return ::testing::AssertionSuccess();
}

// Rows whose time equals the previous row's: the right-hand values of events.
inline std::vector<size_t> eventRows(const Csv& csv) {
    std::vector<size_t> rows;
    for (size_t k = 1; k < csv.rows.size(); ++k)
        if (csv.rows[k][0] == csv.rows[k - 1][0]) rows.push_back(k);
    return rows;
}

