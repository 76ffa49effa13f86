// A per-thread pointer slot whose destructor runs when a thread that set it ends.
#pragma once

bool platformSlotCreate(void (*destructor)(void*));
void platformSlotDelete();
void* platformSlotGet();
void platformSlotSet(void* value);
