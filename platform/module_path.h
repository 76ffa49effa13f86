// The file path of this shared library.
#pragma once

#include <stddef.h>

// Writes the path into buffer (at most size - 1 characters, always terminated) and returns its
// length; 0 and an empty buffer when the path cannot be found.
size_t platformModulePath(char* buffer, size_t size);
