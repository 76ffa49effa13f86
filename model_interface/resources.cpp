// The library's own path and the resources folder of an instance or of the process.
#include <string.h>

#include "module_path.h"
#include "template.h"

namespace {
constexpr size_t kPathBufferSize = 1000;
constexpr size_t kRecordFolderLimit = 1022;

char ownPath[kPathBufferSize];
char globalFolderBuffer[kPathBufferSize];
const char* globalFolder = nullptr;
bool deriveFolderOnce = true;

// Cuts text just before its last '/', returning whether there was one.
bool cutAtLastSeparator(char* text) {
    char* separator = strrchr(text, '/');
    if (separator == nullptr) return false;
    *separator = '\0';
    return true;
}

// Copies text (at most limit characters) and makes sure it ends with a separator.
void copyFolder(char* target, size_t targetSize, const char* text, size_t limit) {
    size_t length = strlen(text);
    if (length > limit) length = limit;
    if (length > targetSize - 2) length = targetSize - 2;
    memcpy(target, text, length);
    target[length] = '\0';
    char last = length > 0 ? target[length - 1] : '\0';
    if (last != '/' && last != '\\') {
        target[length] = '/';
        target[length + 1] = '\0';
    }
}

void deriveGlobalFolder() {
    char path[kPathBufferSize];
    platformModulePath(path, sizeof(path));
    path[kPathBufferSize - 1] = '\0';
    if (resourcesFolderFromLibraryPath(path, globalFolderBuffer, sizeof(globalFolderBuffer))) {
        globalFolder = globalFolderBuffer;
    }
}
}  // namespace

// <root>/binaries/<platform>/<library>.so gives <root>/resources/.
bool resourcesFolderFromLibraryPath(const char* libraryPath, char* folder, size_t size) {
    static constexpr char kFolderName[] = "resources/";
    char path[kPathBufferSize];
    size_t length = strnlen(libraryPath, kPathBufferSize - 1);
    memcpy(path, libraryPath, length);
    path[length] = '\0';
    if (cutAtLastSeparator(path) && cutAtLastSeparator(path)) {
        char* separator = strrchr(path, '/');
        if (separator != nullptr) separator[1] = '\0';
    }
    if (strlen(path) + sizeof(kFolderName) > size) return false;
    strcpy(folder, path);
    strcat(folder, kFolderName);
    return true;
}

// The path is fixed while the library is loaded: it is read once (threads that race to the
// first call wait for it) and only read afterwards.
const char* modulePath() {
    static const char* const path = [] {
        platformModulePath(ownPath, sizeof(ownPath));
        return ownPath;
    }();
    return path;
}

const char* resourcesDirectory(InstanceData* record) {
    if (record != nullptr && record->resourcesFolder[0] != '\0') return record->resourcesFolder;
    if (deriveFolderOnce && globalFolder == nullptr) deriveGlobalFolder();
    deriveFolderOnce = false;
    return globalFolder != nullptr ? globalFolder : "TrovaneResources/";
}

void setResourcesDirectory(InstanceData* record, const char* text) {
    if (record != nullptr) {
        record->resourcesFolder[0] = '\0';
        if (text != nullptr && text[0] != '\0') {
            copyFolder(record->resourcesFolder, sizeof(record->resourcesFolder), text, kRecordFolderLimit);
        }
        return;
    }
    if (text == nullptr || text[0] == '\0') {
        globalFolder = nullptr;
        return;
    }
    copyFolder(globalFolderBuffer, sizeof(globalFolderBuffer), text, sizeof(globalFolderBuffer));
    globalFolder = globalFolderBuffer;
}

void setGlobalResourcesDirectory(const char* text) { setResourcesDirectory(nullptr, text); }
