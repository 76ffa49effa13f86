// Call glue through which generated code calls the file, environment and string-scanning
// functions of the Modelica Standard Library C code: each call's results come back as one
// record. The library functions allocate their result strings with ModelicaAllocateString and
// report failures with ModelicaError, which unwinds to the thread's trap.
//
// The glue is inline: a library links the Modelica C functions only when its model calls
// them, and only a model that calls the glue needs them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "array_record.h"
#include "array_stacks.h"
#include "string_array.h"
#include "thread_context.h"

// ---------------------------------------------------------------------------------------------
// The Modelica library functions called here (C linkage, as the library defines them)
// ---------------------------------------------------------------------------------------------

extern "C" {
const char* ModelicaInternal_readLine(const char* fileName, int lineNumber, int* endOfFile);
int ModelicaInternal_countLines(const char* fileName);
void ModelicaInternal_readFile(const char* fileName, const char** string, size_t nLines);
void ModelicaInternal_getenv(const char* name, int convertToSlash, const char** content, int* exist);
void ModelicaInternal_readDirectory(const char* directory, int nFiles, const char** files);
void ModelicaStrings_scanInteger(const char* string, int startIndex, int unsignedNumber, int* nextIndex,
                                 int* integerNumber);
void ModelicaStrings_scanReal(const char* string, int startIndex, int unsignedNumber, int* nextIndex, double* number);
void ModelicaStrings_scanString(const char* string, int startIndex, int* nextIndex, const char** result);
void ModelicaStrings_scanIdentifier(const char* string, int startIndex, int* nextIndex, const char** identifier);
}

// ---------------------------------------------------------------------------------------------
// Result records
// ---------------------------------------------------------------------------------------------

struct ReadLineResult {
    const char* line;
    int endOfFile;
};

struct EnvironmentResult {
    const char* content;
    int exist;
};

struct ScanIntegerResult {
    int nextIndex;
    int number;
};

struct ScanRealResult {
    int nextIndex;
    double number;
};

struct ScanStringResult {
    int nextIndex;
    const char* string;
};

struct ScanIdentifierResult {
    int nextIndex;
    const char* identifier;
};

// ---------------------------------------------------------------------------------------------
// Glue
// ---------------------------------------------------------------------------------------------

// In: file name, 1-based line number. Out: {the line, end-of-file flag}.
inline ReadLineResult ReadLineRecord(const char* fileName, int lineNumber) {
    ReadLineResult result{"", 0};
    result.line = ModelicaInternal_readLine(fileName, lineNumber, &result.endOfFile);
    return result;
}

// In: file name. Out: the String vector of all its lines.
inline StringArray ReadFileArray(const char* fileName) {
    const int lines = ModelicaInternal_countLines(fileName);
    StringArray result = StringConstructVector(lines);
    // The count the vector really has: never more elements than were allocated.
    const int count = StringNrElements(result);
    ModelicaInternal_readFile(fileName, const_cast<const char**>(result.data), count > 0 ? size_t(count) : 0);
    return result;
}

// In: variable name, convert-to-slash flag. Out: {content, exist flag}, {"", 0} to begin with.
// The call runs under a function frame of its own, so that a report names the library function.
inline EnvironmentResult GetEnvironmentRecord(const char* name, int convertToSlash) {
    ThreadRuntimeContext* context = GetThreadContext();
    const uintptr_t savedWord = context->frameWord;
    FunctionFrame frame{"ModelicaInternal_getenv", context->functionStack};
    context->functionStack = &frame;
    EnvironmentResult result{"", 0};
    ModelicaInternal_getenv(name, convertToSlash, &result.content, &result.exist);
    context->functionStack = frame.next;
    context->frameWord = savedWord;
    return result;
}

// In: directory name, number of entries n. Out: the String vector of the n entry names. The
// vector stays on the caller's stacks; what the fill and the reader take is released.
inline StringArray ReadDirectoryArray(const char* directory, int n) {
    StringArray result = StringConstruct(1, n);
    const int count = StringNrElements(result);
    const ArrayMark mark = GetMark();
    StringFill(result, "");
    ModelicaInternal_readDirectory(directory, count > 0 ? count : 0, const_cast<const char**>(result.data));
    RestoreMark(mark);
    return result;
}

// In: text, 1-based start index, unsigned flag. Out: {next index, number}.
inline ScanIntegerResult ScanIntegerRecord(const char* string, int startIndex, int unsignedNumber) {
    ScanIntegerResult result{0, 0};
    ModelicaStrings_scanInteger(string, startIndex, unsignedNumber, &result.nextIndex, &result.number);
    return result;
}

inline ScanRealResult ScanRealRecord(const char* string, int startIndex, int unsignedNumber) {
    ScanRealResult result{0, 0.0};
    ModelicaStrings_scanReal(string, startIndex, unsignedNumber, &result.nextIndex, &result.number);
    return result;
}

// In: text, start index. Out: {next index, the quoted string's contents}.
inline ScanStringResult ScanStringRecord(const char* string, int startIndex) {
    ScanStringResult result{0, ""};
    ModelicaStrings_scanString(string, startIndex, &result.nextIndex, &result.string);
    return result;
}

inline ScanIdentifierResult ScanIdentifierRecord(const char* string, int startIndex) {
    ScanIdentifierResult result{0, ""};
    ModelicaStrings_scanIdentifier(string, startIndex, &result.nextIndex, &result.identifier);
    return result;
}
