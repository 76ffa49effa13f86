// Messages of generated code and the runtime, and model-error reports. Every line goes to the
// host logger of the instance under evaluation through fmuMessageSink; a report at error level
// sets the error-code word to 1 and unwinds to the innermost trap of the thread.
//
// Functions here that may raise hold no object with a destructor: longjmp leaves their frames.
#include "messages.h"

#include <math.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdlib.h>

#include "c_locale.h"
#include "host_logging.h"
#include "option_bits.h"
#include "runtime_status.h"
#include "thread_context.h"

namespace {
constexpr int kLevelMessage = 0;
constexpr int kLevelWarning = 1;
constexpr int kLevelError = 2;
constexpr int32_t kErrorRaised = 1;
constexpr int32_t kTerminateRequested = -999;
constexpr int32_t kStopRequested = -998;

constexpr size_t kShortLineSize = 256;    // titled values: 160 characters of title and a number
constexpr size_t kReportTextSize = 2048;  // error texts: two 400-character expressions and numbers
constexpr size_t kVectorLineSize = 2000;  // LogVector: at most 1999 characters
constexpr size_t kMatrixLineSize = 1024;  // LogMatrix: rows break after 200 characters
constexpr size_t kMatrixRowBreak = 200;

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Appends formatted text behind the used part of a buffer; a cut result fills the buffer.
struct TextBuffer {
    char* data;
    size_t size;
    size_t used;

    void append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (used + 1 >= size) return;
        va_list arguments;
        va_start(arguments, format);
        int written = VsnprintfC(data + used, size - used, format, arguments);
        va_end(arguments);
        used = written < 0 ? size - 1 : used + static_cast<size_t>(written);
    }
    void clear() {
        used = 0;
        data[0] = '\0';
    }
};

// Marks the error and leaves for the innermost trap. Without an armed trap on this thread
// (no evaluation is running) there is nowhere to go: the caller gets control back.
void unwindToTrap() {
    *ErrorCodeRef() = kErrorRaised;
    ThreadRuntimeContext* context = GetThreadContext();
    if (context->trapArmed == 0) return;
    longjmp(context->jumpBuffer, 1);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Plain messages
// ---------------------------------------------------------------------------------------------

// Sends text now at level 0.
void LogMessage(const char* text) { fmuMessageSink(text, 1, kLevelMessage); }

// Sends text now at the given level (0 message, 1 warning, 2 error).
void LogLevelMessage(int level, const char* text) { fmuMessageSink(text, 1, level); }

// Keeps text to be sent in front of the next line of the instance.
void PendingMessage(const char* text) { fmuMessageSink(text, 0, kLevelMessage); }

// In: level, title, value. Sends "title value" with the value in 16 significant digits.
void LogValue(int level, const char* title, double value) {
    char line[kShortLineSize];
    SnprintfC(line, sizeof(line), "%.160s %.16G", orEmpty(title), value);
    LogLevelMessage(level, line);
}

void LogMessageValue(const char* title, double value) { LogValue(kLevelMessage, title, value); }

// LogMessageValue for use inside an expression; always 0.
int LogMessageValueExpr(const char* title, double value) {
    LogMessageValue(title, value);
    return 0;
}

void LogMessageInteger(const char* text, int value) {
    char line[kShortLineSize];
    SnprintfC(line, sizeof(line), "%.160s %i", orEmpty(text), value);
    LogMessage(line);
}

void LogIndexedValue(const char* text, int i, int j, double value) {
    char line[kShortLineSize];
    SnprintfC(line, sizeof(line), "  %.160s[%i, %i] = %G", orEmpty(text), i, j, value);
    LogMessage(line);
}

// In: name, n values. One line "name = {v1, v2, ...}", cut at 1999 characters.
void LogVector(const char* name, const double* values, int n) {
    char line[kVectorLineSize];
    TextBuffer text{line, sizeof(line), 0};
    text.clear();
    text.append("%s = {", orEmpty(name));
    for (int k = 0; k < n && values != nullptr; ++k) {
        if (k > 0) text.append(", ");
        text.append("%G", values[k]);
    }
    text.append("}");
    LogMessage(line);
}

// In: name, column-major values with leading dimension. The matrix as Modelica text, one row
// per line; a row longer than 200 characters continues on further lines.
void LogMatrix(const char* name, const double* values, int rows, int columns, int leadingDimension) {
    char line[kMatrixLineSize];
    TextBuffer text{line, sizeof(line), 0};
    text.clear();
    text.append("%s = {", orEmpty(name));
    LogMessage(line);
    LogMessage("");
    for (int i = 1; i <= rows && values != nullptr; ++i) {
        text.clear();
        text.append("{");
        for (int j = 1; j <= columns; ++j) {
            if (j > 1) text.append(", ");
            if (text.used > kMatrixRowBreak) {
                LogMessage(line);
                text.clear();
            }
            ptrdiff_t index = (i - 1) + static_cast<ptrdiff_t>(leadingDimension) * (j - 1);
            text.append("%G", values[index]);
        }
        text.append(i < rows ? "}, " : "}");
        LogMessage(line);
    }
    LogMessage("");
    LogMessage("};");
}

// ---------------------------------------------------------------------------------------------
// Model-error reports
// ---------------------------------------------------------------------------------------------

namespace {
constexpr char kWarningTitle[] = "Warning: The following was detected at time:";
constexpr char kErrorTitle[] = "Error: The following error was detected at time:";
constexpr char kFunctionStackHeading[] = "The stack of functions is:";
constexpr char kFailedConditionFormat[] = "  %.400s\n  Failed condition: %.400s\n";
constexpr char kDivisionFormat[] = "\nModel error - division by zero: (%.400s) / (%.400s) = (%g) / (%g)\n";
constexpr char kDomainFormat[] = "\nModel error - %s (%.400s) = %s (%g)\n";
constexpr char kPowerFormat[] = "\nModel error - power: (%.400s) ^ (%.400s) = (%g) ^ (%g)\n";
constexpr char kSingularFormat[] = "Error: %s for %.400s = (%.200s)/(%.200s) = %g/%g";
constexpr char kAlwaysSingular[] = "Scalar system is always singular";
constexpr char kInconsistentSingular[] = "Singular inconsistent scalar system";
constexpr char kMinimumNormFormat[] = "Singular scalar system. Using minimum norm solution for %.400s = %g\n";
constexpr char kTerminated[] = "Simulation successfully terminated";
constexpr int kAlwaysSingularFlag = 1;
constexpr int kRaiseSingularFlag = 2;
}  // namespace

// In: text, level (1 warning, otherwise error). Sends the time, the text and the active
// functions innermost first, emptying the function stack; returns only at level 1.
void ReportRuntimeError(const char* text, int level) {
    ThreadRuntimeContext* context = GetThreadContext();
    const bool quiet = (runtimeIntInfo()[1] & kOptionQuiet) != 0;
    if (!quiet) {
        LogValue(level, level == kLevelWarning ? kWarningTitle : kErrorTitle, CurrentTime());
        LogLevelMessage(level, text);
        if (context->functionStack != nullptr) LogLevelMessage(level, kFunctionStackHeading);
    }
    while (context->functionStack != nullptr) {
        FunctionFrame* frame = context->functionStack;
        if (!quiet) LogLevelMessage(level, frame->name);
        context->functionStack = frame->next;
    }
    if (level == kLevelWarning) return;
    unwindToTrap();
}

void RaiseError(const char* text) {
    ReportRuntimeError(text, kLevelError);
    unwindToTrap();  // returns only when no trap is armed
}

// In: condition value and text, message. Raises when the condition is 0.
void RuntimeAssert(int condition, const char* conditionText, const char* message) {
    if (condition != 0) return;
    char text[kReportTextSize];
    SnprintfC(text, sizeof(text), kFailedConditionFormat, orEmpty(message), orEmpty(conditionText));
    RaiseError(text);
}

// In: condition value and text, message, level, once-flag (may be NULL). Level 1 reports a
// warning (once per flag) and returns; any other level raises.
void ModelAssert(int condition, const char* conditionText, const char* message, int level, int* onceFlag) {
    if (condition != 0) return;
    if (level == kLevelWarning && onceFlag != nullptr && *onceFlag == 1) return;
    char text[kReportTextSize];
    SnprintfC(text, sizeof(text), kFailedConditionFormat, orEmpty(message), orEmpty(conditionText));
    if (level != kLevelWarning) RaiseError(text);
    if (onceFlag != nullptr) *onceFlag = 1;
    ReportRuntimeError(text, kLevelWarning);
}

void DivisionError(const char* numeratorText, double numerator, const char* denominatorText, double denominator) {
    char text[kReportTextSize];
    SnprintfC(text, sizeof(text), kDivisionFormat, orEmpty(numeratorText), orEmpty(denominatorText), numerator,
              denominator);
    RaiseError(text);
}

// a/b; a zero denominator (of either sign) is a model error, a NaN one divides.
double SafeDivide(double a, const char* aText, double b, const char* bText) {
    if (b == 0.0) DivisionError(aText, a, bText, b);
    return a / b;
}

void DomainError(const char* argumentText, double value, const char* functionName) {
    char text[kReportTextSize];
    SnprintfC(text, sizeof(text), kDomainFormat, orEmpty(functionName), orEmpty(argumentText), orEmpty(functionName),
              value);
    RaiseError(text);
}

// sqrt(x) for x >= 0 (so -0.0 too); a negative or NaN argument is a model error.
double SafeSqrt(double x, const char* xText) {
    if (!(x >= 0.0)) DomainError(xText, x, "sqrt");
    return sqrt(x);
}

void PowerError(const char* baseText, double base, const char* exponentText, double exponent) {
    char text[kReportTextSize];
    SnprintfC(text, sizeof(text), kPowerFormat, orEmpty(baseText), orEmpty(exponentText), base, exponent);
    RaiseError(text);
}

// a^b; 0 to a power <= 0 and a negative base with a non-integer (or NaN) exponent are model
// errors. A NaN base goes to pow.
double SafePower(double a, const char* aText, double b, const char* bText) {
    if (a == 0.0 && b <= 0.0) PowerError(aText, a, bText, b);
    if (a < 0.0 && !(floor(b) == b)) PowerError(aText, a, bText, b);
    return pow(a, b);
}

double ScalarMax(double a, double b) { return a > b ? a : b; }

// In: variable name, numerator and denominator texts and values, flags (1 always singular,
// 2 raise). Reports a scalar equation x = numerator/denominator with a zero denominator.
void SingularScalarError(const char* name, const char* numeratorText, const char* denominatorText, double numerator,
                         double denominator, int flags) {
    const char* kind = (flags & kAlwaysSingularFlag) != 0 ? kAlwaysSingular : kInconsistentSingular;
    char text[kReportTextSize];
    SnprintfC(text, sizeof(text), kSingularFormat, kind, orEmpty(name), orEmpty(numeratorText),
              orEmpty(denominatorText), numerator, denominator);
    if ((flags & kRaiseSingularFlag) != 0) RaiseError(text);
    LogMessage(text);
}

void SingularScalarWarning(const char* name, double value) {
    char text[kReportTextSize];
    SnprintfC(text, sizeof(text), kMinimumNormFormat, orEmpty(name), value);
    LogMessage(text);
}

// Modelica terminate(): reported once per evaluation, then the error-code word holds -999.
void TerminateSimulation(const char* text) {
    int32_t* errorCode = ErrorCodeRef();
    if (*errorCode == kTerminateRequested) return;
    LogMessage(kTerminated);
    LogMessage(text);
    *errorCode = kTerminateRequested;
}

void StopSimulation() { *ErrorCodeRef() = kStopRequested; }
