/*
 * Wraps dlopen and dlclose, refusing a null or empty path and a null handle.
 */
#include "library_loader.h"

#include <dlfcn.h>

void* platformLoadLibrary(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void platformFreeLibrary(void* handle) {
    if (handle != nullptr) dlclose(handle);
}
