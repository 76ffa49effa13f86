// String variables of the generated code: fixed 500-byte slots in the record.
#include <string.h>

#include "messages.h"
#include "array_record.h"
#include "template.h"

namespace {
constexpr int kSlotCount = model_config::kStringSlots;
// 499 characters leave room for the terminating NUL in each 500-byte slot.
constexpr size_t kSlotTextLimit = 499;

InstanceData* orDefault(InstanceData* record) { return record != nullptr ? record : defaultInstanceRecord(); }
}  // namespace

void initStringSlots(InstanceData* record) {
    record = orDefault(record);
    // Only the first pointer is tested, so once the slots are bound they are left alone.
    if (record->stringSlotPointers[0] != nullptr) return;
    for (int k = 0; k < kSlotCount; ++k) record->stringSlotPointers[k] = record->stringSlots[k];
}

void setStringVariable(InstanceData* record, const char* text, int i) {
    record = orDefault(record);
    // The slots are bound before the index check, so even a rejected call initialises them.
    initStringSlots(record);
    if (i < 0 || i >= kSlotCount) {
        LogMessage("Internal error in String handling.");
        return;
    }
    if (text == nullptr) text = "";
    // Scanning at most 500 characters detects overlong text without reading all of it: a
    // 600-character text gives 500, which exceeds 499, so 499 characters are kept.
    size_t length = strnlen(text, kSlotTextLimit + 1);
    bool truncated = length > kSlotTextLimit;
    if (truncated) length = kSlotTextLimit;
    char* slot = record->stringSlotPointers[i];
    memcpy(slot, text, length);
    slot[length] = '\0';
    if (truncated) {
        LogMessage("Truncated string variable to");
        LogMessage(slot);
    }
}

void setStringArray(InstanceData* record, const StringArray* array, int first) {
    if (array == nullptr) return;
    int count = StringNrElements(*array);
    // The whole range is checked first, so on failure no slot is written.
    if (first < 0 || first + count > kSlotCount) {
        LogMessage("Internal error in String array handling.");
        return;
    }
    for (int k = 0; k < count; ++k) setStringVariable(record, array->data[k], first + k);
}

const char* getStringVariable(InstanceData* record, int i) {
    record = orDefault(record);
    // An out-of-range index returns an empty literal without binding the slots.
    if (i < 0 || i >= kSlotCount) return "";
    initStringSlots(record);
    return record->stringSlotPointers[i];
}
