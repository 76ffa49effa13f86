// libFuzzer target of the matrix-file reader: the input is a file, read with and without a
// class matrix, every matrix in turn; the reader must give a result code for any input.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "amat.h"

namespace {
const char* scratchFile() {
    static char path[64] = "";
    if (path[0] == '\0') snprintf(path, sizeof(path), "/tmp/fuzz_amat_%d.mat", static_cast<int>(getpid()));
    return path;
}

void readAll(const char* path, const char* className, int32_t trimBlanks) {
    amatGetHandle handle{};
    if (amatGetOpen(path, className, nullptr, &handle) != 0) return;
    for (int k = 0; k < 64; ++k) {
        amatrix m{};
        if (amatGetMatrix(&handle, &m, k % 2 == 0 ? 0 : doubleMatrix, nullptr, trimBlanks) != 0) break;
        amatFreeMatrix(&m);
    }
    amatGetClose(&handle);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fopen(scratchFile(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);
    readAll(scratchFile(), "NoClass", 1);
    readAll(scratchFile(), "Atrajectory", 0);
    return 0;
}
