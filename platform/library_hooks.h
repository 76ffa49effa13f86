// Events of the library's lifetime, delivered to libraryEntry (model interface).
#pragma once

enum class LibraryEvent { processAttach, processDetach, threadAttach, threadDetach };

// Returns false when the library cannot work (no thread slot).
bool libraryEntry(LibraryEvent event);
