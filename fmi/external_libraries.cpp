// Loading and unloading of the model's external libraries, and the UTF-8 to UTF-16 copy.
#include <stdlib.h>
#include <string.h>

#include "library_loader.h"
#include "runtime_status.h"

namespace {
// "./name" and ".\name" name a library in the folder of this library.
bool namesOwnFolder(const char* name) { return name[0] == '.' && (name[1] == '/' || name[1] == '\\'); }

// Counts only up to the last '/', so a backslash in the module path is not a separator here. With
// no '/' the result is 0.
size_t folderLength(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? static_cast<size_t>(slash - path) : 0;
}

// Builds the path that dlopen is given; NULL when it does not fit or cannot be allocated.
char* libraryPath(const char* name, const char* modulePath) {
    // Any other name, or no module path, is duplicated as given.
    if (!namesOwnFolder(name) || modulePath == nullptr || modulePath[0] == '\0') return strdup(name);
    size_t folder = folderLength(modulePath);
    const char* file = name + 2;
    // Example: name "./ext.so" with module path "/opt/m/mod.so" gives folder 6, length 6 + 1 + 6 +
    // 1 = 14 and the path "/opt/m/ext.so".
    size_t length = folder + 1 + strlen(file) + 1;
    auto* path = static_cast<char*>(malloc(length));
    if (path == nullptr) return nullptr;
    memcpy(path, modulePath, folder);
    path[folder] = '/';
    strcpy(path + folder + 1, file);
    return path;
}
}  // namespace

// Each input byte yields at most one UTF-16 unit, so length + 1 units (2 * length + 2 bytes) hold
// the result and its terminator. A sequence cut off by the end of the text stops the conversion
// there. Example: the bytes 0xC3 0xA9 give ((0xC3 << 6) & 0x7FF) | 0x29 = 0xE9.
char16_t* utf8ToWide(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = strlen(text);
    auto* wide = static_cast<char16_t*>(malloc(2 * length + 2));
    if (wide == nullptr) return nullptr;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    size_t out = 0;
    for (size_t k = 0; k < length;) {
        unsigned lead = in[k];
        if (lead < 0x80) {
            wide[out++] = static_cast<char16_t>(lead);
            k += 1;
        } else if ((lead & 0xE0) == 0xC0) {
            if (k + 1 >= length) break;
            wide[out++] = static_cast<char16_t>(((lead << 6) & 0x7FF) | (in[k + 1] & 0x3F));
            k += 2;
        } else {
            if (k + 2 >= length) break;
            unsigned value = ((in[k + 1] << 6) & 0xFFF) | (in[k + 2] & 0x3F) | (lead << 12);
            wide[out++] = static_cast<char16_t>(value & 0xFFFF);
            k += 3;
        }
    }
    wide[out] = 0;
    return wide;
}

// table is NULL-terminated, and handles is sized from it on the first load. Only slots still NULL
// are loaded, so loading again retries the libraries that failed and keeps the loaded ones. A load
// of 0 frees every slot and the array, leaving *handles NULL.
void loadExternalLibraries(const char* const* table, void*** handles, int load, const char* modulePath) {
    if (table == nullptr || handles == nullptr) return;
    if (load != 0) {
        if (table[0] == nullptr) return;
        if (*handles == nullptr) {
            size_t count = 0;
            while (table[count] != nullptr) ++count;
            *handles = static_cast<void**>(calloc(count, sizeof(void*)));
            if (*handles == nullptr) return;
        }
        for (size_t k = 0; table[k] != nullptr; ++k) {
            if ((*handles)[k] != nullptr) continue;
            char* path = libraryPath(table[k], modulePath);
            (*handles)[k] = platformLoadLibrary(path);
            free(path);
        }
        return;
    }
    if (*handles == nullptr) return;
    for (size_t k = 0; table[k] != nullptr; ++k) {
        platformFreeLibrary((*handles)[k]);
        (*handles)[k] = nullptr;
    }
    free(*handles);
    *handles = nullptr;
}
