// One explicit "C" locale for every number conversion, whatever the host process's locale is:
// conversions, character tests, formatted output and formatted input.
#pragma once

#include <locale.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

// The handle, created on first use; NULL when it cannot be created (the process locale applies).
locale_t CLocale();
// Frees the handle; the next conversion creates a new one.
void FreeCLocale();

// ---------------------------------------------------------------------------------------------
// Conversions and character tests. A character test takes a value 0..255 (an unsigned char);
// any other value, EOF included, is in no class, and case conversion returns it unchanged.
// ---------------------------------------------------------------------------------------------

double AtofC(const char* text);
// Base 10; a value beyond the int range is clamped to it.
int AtoiC(const char* text);
int IsAlnumC(int c);
int IsAlphaC(int c);
int IsDigitC(int c);
int IsLowerC(int c);
int IsUpperC(int c);
int IsSpaceC(int c);
int ToUpperC(int c);
int ToLowerC(int c);

// ---------------------------------------------------------------------------------------------
// Formatted output
// ---------------------------------------------------------------------------------------------

// sprintf without a length bound: the caller provides the room. Returns the count written.
int FormatC(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int FprintfC(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int VfprintfC(FILE* stream, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
// Writes at most n - 1 characters and always terminates; returns the count, or -1 when cut.
int VsnprintfC(char* buffer, size_t n, const char* format, va_list arguments) __attribute__((format(printf, 3, 0)));
int SnprintfC(char* buffer, size_t n, const char* format, ...) __attribute__((format(printf, 3, 4)));

// ---------------------------------------------------------------------------------------------
// Formatted input. Each returns the number of fields assigned, or EOF when the input ended
// before the first conversion. Word and text destinations hold the stated widths plus the NUL.
// ---------------------------------------------------------------------------------------------

// Room of the text destinations of the relation and quoted-text scans (characters + NUL).
inline constexpr size_t kScanSignSize = 16;
inline constexpr size_t kScanTextSize = 256;

// From a stream, one fixed format each.
int ScanStreamCWord(FILE* stream, char* word);                                  // "%255s"
// Characters up to a '[' (at most 255), then the next non-blank character: two scans in a row;
// returns the fields assigned by both, or EOF when both met the end of the input.
int ScanStreamCUpToBracket(FILE* stream, char* text, char* next);              // "%255[^[]", "%1s"
int ScanStreamCDouble(FILE* stream, double* value);                            // " %lg"
int ScanStreamCThreeDoubles(FILE* stream, double* a, double* b, double* c);    // " %lg %lg %lg"
int ScanStreamCFloat(FILE* stream, float* value);                              // " %g"
int ScanStreamCInt(FILE* stream, int* value);                                  // " %d"
int ScanStreamCThreeUnsigned(FILE* stream, unsigned* a, unsigned* b, unsigned* c);  // " %u %u %u"
int ScanStreamCThreeInts(FILE* stream, int* a, int* b, int* c);                // " %d %d %d"
// A relation sign, a quoted text and a word before a closing parenthesis:
// " %[<>=] \"%[^\"]\" %s)" with the widths of kScanSignSize and kScanTextSize.
int ScanStreamCRelationQuotedWord(FILE* stream, char* sign, char* text, char* word);

// From a text, one fixed format each.
int ScanStringCInt(const char* text, int* value);                             // " %d"
int ScanStringCIntC(const char* text, int* value);                            // "%i": decimal, 0 octal, 0x hex
int ScanStringCFiveInts(const char* text, int* a, int* b, int* c, int* d, int* e);  // " %d %d %d %d %d"
int ScanStringCSlashTriple(const char* text, int* a, int* b, int* c);         // "%i/%i/%i"
int ScanStringCSlashPair(const char* text, int* a, int* b);                   // "%i/%i"
int ScanStringCDoubleSlashPair(const char* text, int* a, int* b);             // "%i//%i"
int ScanStringCFloat(const char* text, float* value);                         // " %g"
int ScanStringCUnsigned(const char* text, unsigned* value);                   // "%u"
int ScanStringCUnsignedAfterBlanks(const char* text, unsigned* value);        // " %u"
int ScanStringCIncludeName(const char* text, char* name);                     // "#include \"%[^\"]\"" (255)
int ScanStringCVersion(const char* text, char* version);                      // "( version = \"%[^\"]\" )" (255)
int ScanStringCFloatComma(const char* text, float* value);                    // " %g,"
int ScanStringCDouble(const char* text, double* value);                       // " %lg"
int ScanStringCDoubleWord(const char* text, double* value, char* word);       // "%lg %49s"
int ScanStringCRelationWord(const char* text, char* sign, char* word);        // " %[<>=] %s)"
int ScanStringCFourFloats(const char* text, float* a, float* b, float* c, float* d);  // "%g,%g,%g,%g,"
int ScanStringCFourInts(const char* text, int* a, int* b, int* c, int* d);    // "%i,%i,%i,%i,"
int ScanStringCDoubleChar(const char* text, double* value, char* c);          // "%lg %c"
int ScanStringCWordLength(const char* text, char* word, int* consumed);       // "%255s%n"
int ScanStringCWord(const char* text, char* word);                            // "%255s"

// From a text with the caller's format, for one to five destinations; each destination is the
// address of an object of the type its conversion expects.
int ScanStringCFormat1(const char* text, const char* format, void* first);
int ScanStringCFormat2(const char* text, const char* format, void* first, void* second);
int ScanStringCFormat3(const char* text, const char* format, void* first, void* second, void* third);
int ScanStringCFormat4(const char* text, const char* format, void* first, void* second, void* third,
                       void* fourth);
int ScanStringCFormat5(const char* text, const char* format, void* first, void* second, void* third,
                       void* fourth, void* fifth);
