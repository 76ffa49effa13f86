// What happens when the library is loaded or unloaded and when a thread ends.
#include "c_locale.h"
#include "event_log.h"
#include "library_hooks.h"
#include "thread_context.h"

bool libraryEntry(LibraryEvent event) {
    switch (event) {
        case LibraryEvent::processAttach:
            return threadContextsAttach();
        case LibraryEvent::threadDetach:
            // The thread slot's destructor frees an ending thread's context.
            return true;
        case LibraryEvent::processDetach:
            threadContextsDetach();
            FreeCLocale();
            resetEventLog();  // closes the event log this library opened
            return true;
        case LibraryEvent::threadAttach:
            return true;
    }
    return true;
}
