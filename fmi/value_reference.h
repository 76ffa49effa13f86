// Value references: bits 0-23 index, bits 24-27 category, bits 28-31 demand level.
#pragma once

#include <stddef.h>

#include "fmi2_types.h"

struct ModelInstance;

enum VariableCategory : unsigned {
    kCategoryParameter = 1,
    kCategoryState = 2,
    kCategoryDerivative = 3,
    kCategoryOutput = 4,
    kCategoryInput = 5,
    kCategoryAuxiliary = 6,
    kCategoryString = 8,
    kCategoryInputReadOnly = 10,
    kCategoryBlockA = 11,
    kCategoryBlockA2 = 12,
    kCategoryStringReadOnly = 13,
    kCategoryParameterReadOnly = 14,
    kCategoryTime = 15,
};

inline constexpr fmi2ValueReference kTimeReference = 0xFFFFFFFFu;

inline unsigned referenceIndex(fmi2ValueReference vr) { return vr & 0xFFFFFFu; }
inline unsigned referenceCategory(fmi2ValueReference vr) { return (vr >> 24) & 0xFu; }
inline unsigned referenceDemand(fmi2ValueReference vr) { return vr >> 28; }

// The real array a category lives in and its count; NULL for categories without one.
double* categoryArray(ModelInstance* instance, unsigned category, size_t* count);
