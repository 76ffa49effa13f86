/*
 * Turns a local file URI into a path in the caller's buffer. pathPart strips a known prefix but
 * keeps the leading '/', and resourceLocationToPath percent-decodes the rest.
 */
#include "resource_location.h"

#include <string.h>

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The absolute path part of the URI, or NULL when the form is not a local file URI.
const char* pathPart(const char* location) {
    // Order matters: "file:/" also matches the longer forms, and would leave "//..." that is then
    // rejected.
    static constexpr const char* kPrefixes[] = {"file://localhost/", "file:///", "file:/"};
    for (const char* prefix : kPrefixes) {
        size_t length = strlen(prefix);
        if (strncmp(location, prefix, length) != 0) continue;
        const char* path = location + length - 1;  // keep the '/'
        return path[1] == '/' ? nullptr : path;     // "file://host/..." names another machine
    }
    return nullptr;
}
}  // namespace

bool resourceLocationToPath(const char* location, char* path, size_t size) {
    if (path == nullptr || size == 0) return false;
    // Emptied first, so every false return leaves an empty path.
    path[0] = '\0';
    if (location == nullptr) return false;
    const char* in = pathPart(location);
    if (in == nullptr) return false;
    size_t out = 0;
    for (; *in != '\0'; ++in) {
        char c = *in;
        if (c == '%') {
            int high = hexValue(in[1]);
            // A bad first digit skips reading in[2], which may lie past the terminator.
            int low = high < 0 ? -1 : hexValue(in[2]);
            // "%00" is refused because it would cut the path short.
            if (low < 0 || (high == 0 && low == 0)) {
                path[0] = '\0';
                return false;
            }
            c = static_cast<char>(high * 16 + low);
            in += 2;
        }
        // One byte stays for the terminator, so size 4 holds at most 3 characters.
        if (out + 1 >= size) {
            path[0] = '\0';
            return false;
        }
        path[out++] = c;
    }
    path[out] = '\0';
    return true;
}
