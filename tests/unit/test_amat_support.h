// Helpers of the matrix-file tests: a scratch folder, whole-file reads and writes, and an
// independent MAT version 4 reader (SciPy's loadmat, run through /usr/bin/python3).
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "amat.h"

namespace amat_test {

// A folder of its own under the temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/matrix_files_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::string command = "rm -rf '" + path_ + "'";
            if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path_.c_str());
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes the scratch folder the working folder while it lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) {
        char buffer[4096];
        if (getcwd(buffer, sizeof(buffer)) != nullptr) previous_ = buffer;
        if (chdir(folder.c_str()) != 0) perror("chdir");
    }
    ~WorkingFolder() {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) perror("chdir");
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string previous_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string fixture(const std::string& name) {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../fixtures/matrix_files/" + name;
}

// The record header fields at a byte offset of a MAT version 4 file.
struct RecordHeader {
    int32_t type, mrows, ncols, imagf, namlen;
};
inline RecordHeader recordHeaderAt(const std::string& bytes, size_t offset) {
    RecordHeader h{};
    if (offset + 20 <= bytes.size()) memcpy(&h, bytes.data() + offset, 20);
    return h;
}

// ---------------------------------------------------------------------------------------------
// SciPy
// ---------------------------------------------------------------------------------------------

// A matrix as SciPy delivers it: its element kind ('c' characters, 'f' float32, 'd' float64,
// 'i' int32), its shape, its elements in row order, and for characters its rows.
struct ScipyMatrix {
    char kind = '?';
    int rows = 0;
    int cols = 0;
    std::vector<double> values;
    std::vector<std::string> text;
};

inline constexpr char kScipyScript[] = R"PY(
import sys
import numpy as np
import scipy.io as sio
d = sio.loadmat(sys.argv[1], chars_as_strings=False, squeeze_me=False, appendmat=False)
for name, value in d.items():
    if name.startswith('__'):
        continue
    a = np.atleast_2d(np.asarray(value))
    kind = a.dtype.kind
    if kind in 'US':
        rows = ['x' + ''.join(r).encode('latin-1').hex() for r in a]
        print(name, 'c', a.shape[0], a.shape[1], *rows)
    else:
        code = {'f8': 'd', 'f4': 'f', 'i4': 'i'}.get(a.dtype.str[1:], '?')
        print(name, code, a.shape[0], a.shape[1], *[repr(float(x)) for x in a.flatten(order='C')])
)PY";

inline bool scipyAvailable() {
    return system("/usr/bin/python3 -c 'import scipy.io' >/dev/null 2>&1") == 0;
}

// Loads a file with scipy.io.loadmat; ok is false when Python fails.
inline std::map<std::string, ScipyMatrix> loadWithScipy(const std::string& path, bool* ok) {
    std::map<std::string, ScipyMatrix> result;
    std::string script;
    for (const char* c = kScipyScript; *c != '\0'; ++c) {
        if (*c == '\'') {
            script += "'\\''";
        } else {
            script += *c;
        }
    }
    std::string command = "/usr/bin/python3 -c '" + script + "' '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    *ok = pipe != nullptr;
    if (pipe == nullptr) return result;
    std::string output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
    *ok = pclose(pipe) == 0;
    if (!*ok) fprintf(stderr, "%s\n", output.c_str());
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        ScipyMatrix m;
        fields >> name >> m.kind >> m.rows >> m.cols;
        std::string item;
        while (fields >> item) {
            if (m.kind == 'c') {
                std::string row;
                for (size_t k = 1; k + 1 < item.size(); k += 2) {
                    row += static_cast<char>(std::stoi(item.substr(k, 2), nullptr, 16));
                }
                m.text.push_back(row);
            } else {
                m.values.push_back(std::stod(item));
            }
        }
        result[name] = m;
    }
    return result;
}

}  // namespace amat_test
