// The whole array runtime for generated model code: the array stacks and marks, the Real,
// Integer and String families, their arithmetic, and the helpers.
#pragma once

#include "array_helpers.h"
#include "array_record.h"
#include "array_stacks.h"
#include "integer_array.h"
#include "integer_array_arithmetic.h"
#include "real_array.h"
#include "real_array_arithmetic.h"
#include "string_array.h"
