// Turns the host's resource location (a file URI) into a folder path.
#pragma once

#include <stddef.h>

// Accepts "file:///p", "file:/p" and "file://localhost/p" and percent-decodes p; the path
// keeps its leading '/'. Returns false, leaving path empty, for any other form.
bool resourceLocationToPath(const char* location, char* path, size_t size);
