// Relations with crossing output: a flag-word relation that switches its crossing detection
// off while the crossing value stays within 0.1 of the threshold, and writes its own pair of
// event indicators.
#pragma once

#include <stdint.h>

struct InstanceData;

// Bits of the flag word.
inline constexpr uint32_t kCrossingValue = 0x1;
inline constexpr uint32_t kCrossingArmed = 0x2;
inline constexpr uint32_t kCrossingPending = 0x4;
inline constexpr uint32_t kCrossingSavedValid = 0x40;

int relationWithCrossing(const char* relationText, const char* crossingText, int32_t* flags, double* hysteresis,
                         double* candidate, double eps, double x, double* indicators, int initCall, int evaluate,
                         int indicatorMode, uint32_t options, int* changed, int less, int negate, int32_t* active,
                         double largeBand, int allowGrowth, double unused, int firstPass);

// Relation j (from 1) of the record with its slots; returns the relation's value.
int evaluateRelationCrossing(InstanceData* record, const char* relationText, const char* crossingText, double* Z, int j,
                             int indicatorMode, double unused, uint32_t options, int less, int negate);
