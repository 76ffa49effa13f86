// Load and unload hooks of the shared library, in place of a library entry point.
#include "library_hooks.h"

namespace {
__attribute__((constructor)) void onLibraryLoad() { libraryEntry(LibraryEvent::processAttach); }
__attribute__((destructor)) void onLibraryUnload() { libraryEntry(LibraryEvent::processDetach); }
}  // namespace
