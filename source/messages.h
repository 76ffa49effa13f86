// Messages to the host and model-error reports. A report at error level sets the error-code
// word to 1 and unwinds to the innermost armed trap of the thread; only when no trap is armed
// (no evaluation is running on the thread) does it return to its caller.
#pragma once

void LogMessage(const char* text);
void LogLevelMessage(int level, const char* text);
void PendingMessage(const char* text);
void LogValue(int level, const char* title, double value);
void LogMessageValue(const char* title, double value);
int LogMessageValueExpr(const char* title, double value);
void LogMessageInteger(const char* text, int value);
void LogIndexedValue(const char* text, int i, int j, double value);
void LogVector(const char* name, const double* values, int n);
void LogMatrix(const char* name, const double* values, int rows, int columns, int leadingDimension);

void ReportRuntimeError(const char* text, int level);
void RaiseError(const char* text);
void RuntimeAssert(int condition, const char* conditionText, const char* message);
void ModelAssert(int condition, const char* conditionText, const char* message, int level, int* onceFlag);
void DivisionError(const char* numeratorText, double numerator, const char* denominatorText, double denominator);
double SafeDivide(double a, const char* aText, double b, const char* bText);
void DomainError(const char* argumentText, double value, const char* functionName);
double SafeSqrt(double x, const char* xText);
void PowerError(const char* baseText, double base, const char* exponentText, double exponent);
double SafePower(double a, const char* aText, double b, const char* bText);
double ScalarMax(double a, double b);
void SingularScalarError(const char* name, const char* numeratorText, const char* denominatorText, double numerator,
                         double denominator, int flags);
void SingularScalarWarning(const char* name, double value);
void TerminateSimulation(const char* text);
void StopSimulation();
