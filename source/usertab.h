// The built-in tables that the Modelica table code obtains for tables declared as coming from
// a user function.
#pragma once

extern "C" {
// Looks up tableName: sizes[0] rows and sizes[1] columns, *colWise 0 (stored row after row)
// and *table the registry's own elements; 0. An unknown name, or a table of another number
// of interpolation dimensions than nipo, is a model error (does not return).
int usertab(const char* tableName, int nipo, int sizes[2], int* colWise, double** table);
}
