// Loading and unloading of further shared libraries.
#pragma once

// Loads the library at path with its own symbols kept local; NULL when it cannot be loaded.
void* platformLoadLibrary(const char* path);
void platformFreeLibrary(void* handle);
