// The runtime's own output channel: typed lines to the streams or callback of the runtime
// globals, the numbered error texts of kverru_, and the solvers' print routines.
#pragma once

void runtimeOutput(int type, const char* text);
void writeTypedMessage(int type, const char* text);
void messageWithBanner(const int* type, const char* text, int length);
int writeMessage(const char* text, int length);
void closeRuntimeLog(int mode);
const char* runtimeModelName();
int kverru_(int* type, int* number, double* reals, int* integers, char* strings, int stringLength);
void formatErrorText(int type, const char* routine, const char* text, const double* reals, const int* integers,
                     const char* strings, int stringLength);

void printLine(int type, const char* text);
void printText(int type, const char* text, int length);
void printTextLog(const char* text, int length);
void printValue(int type, const char* text, const double* value, int length);
void printValueLog(const char* text, const double* value, int length);
void printInteger(int type, const char* text, const int* value, int length);
void printIntegerLog(const char* text, const int* value, int length);
void printVector(int type, const char* name, const double* values, const int* n, int nameLength);
void printVectorLog(const char* name, const double* values, const int* n, int nameLength);
void printVectorIndented(int type, const char* name, const double* values, const int* n, int nameLength,
                         int indentation);
