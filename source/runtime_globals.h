// The runtime's process-wide block of simulator state.
#pragma once

#include <stdint.h>
#include <stdio.h>

typedef void (*RuntimeMessageCallback)(int type, const char* text, const char* third);

struct RuntimeGlobals {
    FILE* outputStream;
    FILE* logStream;
    const char* logName;
    const char* modelName;
    int32_t namePrefix;
    int32_t quietOutput;
    RuntimeMessageCallback messageCallback;
    double* realInfo;
    int32_t* intInfo;
};

// The block the runtime works on; libraries never replace the static default block.
RuntimeGlobals* runtimeGlobals();
