/*
 * Finds this library's file path by asking dladdr which loaded object holds the address of a
 * file-local variable.
 */
#include "module_path.h"

#include <dlfcn.h>
#include <string.h>

namespace {
// Only its address is used.
int addressInsideThisLibrary;
}

size_t platformModulePath(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    Dl_info info;
    if (dladdr(&addressInsideThisLibrary, &info) == 0 || info.dli_fname == nullptr) return 0;
    size_t length = strlen(info.dli_fname);
    if (length >= size) return 0;
    memcpy(buffer, info.dli_fname, length + 1);
    return length;
}
