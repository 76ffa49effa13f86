// The model arrays that setters and evaluations write, each with its count (an array holds
// count + 1 reals). Copies that must give back exactly what the model computed from (the start
// of initialisation, the directional derivative's undo) take these; the nominals are not among
// them, since nothing evaluated changes them.
#pragma once

#include <stddef.h>

#include "model_instance.h"

struct ModelArray {
    double* ModelInstance::*array;
    size_t ModelInstance::*count;
};

inline constexpr ModelArray kModelArrays[] = {
    {&ModelInstance::x, &ModelInstance::nx},      {&ModelInstance::xd, &ModelInstance::nx},
    {&ModelInstance::p, &ModelInstance::np},      {&ModelInstance::u, &ModelInstance::nu},
    {&ModelInstance::y, &ModelInstance::ny},      {&ModelInstance::w, &ModelInstance::nw},
    {&ModelInstance::z, &ModelInstance::ni},      {&ModelInstance::blockA, &ModelInstance::nA},
    {&ModelInstance::blockB, &ModelInstance::nB},
};
