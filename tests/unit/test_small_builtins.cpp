// Small built-ins: shape codes, material packing, the one-slot memory, the splice function and
// its derivatives, record helpers, and the call glue to the Modelica library's C functions
// (replaced here by stand-ins that record what the glue passes).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "array_stacks.h"
#include "host_logging.h"
#include "instance_data.h"
#include "modelica_library_glue.h"
#include "modelica_utilities.h"
#include "real_array.h"
#include "runtime_trap.h"
#include "small_builtins.h"
#include "thread_context.h"
#include "unit_instance.h"

// ---------------------------------------------------------------------------------------------
// Stand-ins for the Modelica library functions behind the glue
// ---------------------------------------------------------------------------------------------

namespace {
const char* const kFileLines[] = {"first", "second", "third"};
// Only two entries, so a request for three leaves one slot for the glue to fill.
const char* const kDirectoryEntries[] = {"a.txt", "b.mat"};

struct LibraryCall {
    std::string function;
    const char* innermostFrame = nullptr;  // functionStack's name when the function ran
    const FunctionFrame* frameBelow = nullptr;
    int count = -1;
};
LibraryCall lastCall;

void recordCall(const char* function, int count = -1) {
    const FunctionFrame* top = GetThreadContext()->functionStack;
    lastCall.function = function;
    lastCall.innermostFrame = top != nullptr ? top->name : nullptr;
    lastCall.frameBelow = top != nullptr ? top->next : nullptr;
    lastCall.count = count;
}
}  // namespace

extern "C" {
const char* ModelicaInternal_readLine(const char* fileName, int lineNumber, int* endOfFile) {
    // The file name goes into the function field and the line number into count.
    recordCall(fileName, lineNumber);
    // Out of range: end-of-file is set and an empty string is allocated with
    // ModelicaAllocateString(0).
    if (lineNumber < 1 || lineNumber > 3) {
        *endOfFile = 1;
        return ModelicaAllocateString(0);
    }
    *endOfFile = 0;
    // Duplicated so the result lives in Modelica-allocated string storage, as a library result
    // would.
    return ModelicaDuplicateString(kFileLines[lineNumber - 1]);
}

int ModelicaInternal_countLines(const char* fileName) {
    recordCall("countLines");
    // Any name but "lines.txt" raises through ModelicaFormatError; ReadFileArray surfaces this as
    // its error for a missing file.
    if (strcmp(fileName, "lines.txt") != 0) ModelicaFormatError("Not possible to open file \"%s\"", fileName);
    return 3;
}

void ModelicaInternal_readFile(const char* fileName, const char** string, size_t nLines) {
    recordCall(fileName, static_cast<int>(nLines));
    // Fills at most the three known lines, whatever nLines asks for.
    for (size_t i = 0; i < nLines && i < 3; ++i) string[i] = ModelicaDuplicateString(kFileLines[i]);
}

void ModelicaInternal_getenv(const char* name, int convertToSlash, const char** content, int* exist) {
    recordCall(name);
    GetThreadContext()->frameWord = 5;  // a function may change the word; the glue restores it
    // Raises before content or exist is written.
    if (strcmp(name, "FAIL") == 0) ModelicaError("Environment not readable");
    // Any other name leaves content and exist untouched, so the glue must supply their defaults
    // ("" and 0).
    if (strcmp(name, "HOME") == 0) {
        *content = convertToSlash != 0 ? "C:/Users/model" : "C:\\Users\\model";
        *exist = 1;
    }
}

void ModelicaInternal_readDirectory(const char* directory, int nFiles, const char** files) {
    recordCall(directory, nFiles);
    // Fills at most two entries; the rest stay as the glue left them.
    for (int i = 0; i < nFiles && i < 2; ++i) files[i] = kDirectoryEntries[i];
}

void ModelicaStrings_scanInteger(const char* string, int startIndex, int unsignedNumber, int* nextIndex,
                                 int* integerNumber) {
    recordCall(string, startIndex);
    *nextIndex = startIndex + 3;
    *integerNumber = unsignedNumber != 0 ? 7 : -7;
}

void ModelicaStrings_scanReal(const char* string, int startIndex, int unsignedNumber, int* nextIndex, double* number) {
    recordCall(string, startIndex);
    *nextIndex = startIndex + 4;
    *number = unsignedNumber != 0 ? 2.5 : -2.5;
}

void ModelicaStrings_scanString(const char* string, int startIndex, int* nextIndex, const char** result) {
    recordCall(string, startIndex);
    *nextIndex = startIndex + 5;
    *result = "quoted";
}

void ModelicaStrings_scanIdentifier(const char* string, int startIndex, int* nextIndex, const char** identifier) {
    recordCall(string, startIndex);
    *nextIndex = startIndex + 2;
    *identifier = "id";
}
}  // extern "C"

namespace {

using Lines = std::vector<std::string>;

// The text a failed runtime check reports: message and condition, each indented by two blanks.
std::string failedCondition(const std::string& message, const std::string& condition) {
    return "  " + message + "\n  Failed condition: " + condition + "\n";
}

class SmallBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        // Binds the instance for host reports and its data for the thread context. Model time 2.0
        // is what the error report prints as "at time: 2".
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        unit.instance->instanceData->modelTime = 2.0;
        *ErrorCodeRef() = 0;
        // Empties the function stack, so only frames pushed inside a test appear in reports.
        ResetCallStack();
        lastCall = LibraryCall{};
    }
    void TearDown() override {
        ResetCallStack();
        // Zeroes the thread's jump buffer, so no jump target stored inside this test's frames
        // remains for the next test.
        memset(&GetThreadContext()->jumpBuffer, 0, sizeof(jmp_buf));
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    Lines messages() const { return unit.host.messages(); }
    // The error text of the single report sent since the last clear.
    std::string reportedText() const {
        Lines lines = messages();
        // A report reaches the host as two lines, with the error text second; any other count
        // yields a marker that makes the mismatch visible in the failure output.
        return lines.size() == 2 ? lines[1] : "<" + std::to_string(lines.size()) + " lines>";
    }

    UnitInstance unit;
};

// ---------------------------------------------------------------------------------------------
// Animation
// ---------------------------------------------------------------------------------------------

TEST(ShapeCode, NamesOfTheTableAndNumbers) {
    // Names in the table map to 101 to 112, with "tyre" an alias of "tire". The match is exact and
    // case-sensitive, so "Box" and "box " fail it. Anything else gives 200 plus a leading integer:
    // leading blanks are skipped, trailing text is ignored, no digits or null give 0, and overflow
    // stops at 2147483647.
    const struct {
        const char* name;
        double code;
    } cases[] = {
        {"box", 101},
        {"sphere", 102},
        {"cylinder", 103},
        {"cone", 104},
        {"pipe", 105},
        {"beam", 106},
        {"wirebox", 107},
        {"gearwheel", 108},
        {"vector", 109},
        {"pipecylinder", 110},
        {"spring", 111},
        {"tire", 112},
        {"tyre", 112},
        {"Box", 200},
        {"box ", 200},
        {"17", 217},
        {"  17abc", 217},
        {"-3", 197},
        {"", 200},
        {"x5", 200},
        {"99999999999", 200.0 + 2147483647.0},
        {nullptr, 200},
    };
    for (const auto& c : cases) EXPECT_EQ(ShapeCode(c.name), c.code) << (c.name != nullptr ? c.name : "NULL");
}

// Red, green and blue each take two digits and the fourth argument one: {0.5, 0.5, 0.5, 0.5} packs
// as 49|49|49|4 = 4949494. Negative values, NaN and minus infinity give 0; values at or above 1
// and plus infinity give 99 or 9.
TEST(PackMaterial, DigitsAreLimitedToTheirRanges) {
    const struct {
        double r, g, b, s, packed;
    } cases[] = {
        {1, 0, 0, 0, 9900000},
        {0.5, 0.5, 0.5, 0.5, 4949494},
        {-1, -1, -1, -1, 0},
        {5, 5, 5, 5, 9999999},
        {0.126, 0.02, 0.999, 0.16, 1201991},
        {NAN, 0.5, NAN, NAN, 49000},
        {INFINITY, -INFINITY, 0, INFINITY, 9900009},
    };
    for (const auto& c : cases) EXPECT_EQ(PackMaterial(c.r, c.g, c.b, c.s), c.packed) << c.r << " " << c.s;
}

// ---------------------------------------------------------------------------------------------
// One-slot memory
// ---------------------------------------------------------------------------------------------

TEST_F(SmallBuiltins, MemoryMustBeANonEmptyVector) {
    double memory[3] = {4.5, 1, 2};
    // Both 1×3 and 3×1 count as a vector; the value is element 0.
    EXPECT_EQ(getMemory(memory, 1, 3), 4.5);
    EXPECT_EQ(getMemory(memory, 3, 1), 4.5);

    // A zero flag stores nothing but still returns 0.
    EXPECT_EQ(putMemory(0, memory, 1, 3, 9.0), 0.0);
    EXPECT_EQ(memory[0], 4.5);
    // A store writes element 0 only.
    EXPECT_EQ(putMemory(1, memory, 1, 3, 9.0), 0.0);
    EXPECT_EQ(memory[0], 9.0);
    EXPECT_EQ(memory[1], 1.0);

    const struct {
        std::function<void()> call;
        const char* text;
    } refusals[] = {
        {[&] { getMemory(memory, 1, 1); }, "Memory argument to getMemory must be a vector."},
        {[&] { putMemory(1, memory, 1, 1, 3.0); }, "Memory argument to putMemory must be a vector."},
        {[&] { getMemory(memory, 1, 0); }, "Memory argument to getMemory must not be empty."},
        {[&] { putMemory(1, nullptr, 1, 3, 3.0); }, "Memory argument to putMemory must not be empty."},
    };
    for (const auto& r : refusals) {
        unit.host.clear();
        // Each refusal raises, and the report's text names the function and the rule broken: a 1×1
        // is no vector, and zero size or a null pointer counts as empty.
        EXPECT_TRUE(raises(r.call)) << r.text;
        EXPECT_EQ(reportedText(), r.text);
    }
    EXPECT_EQ(memory[0], 9.0);  // a refused store writes nothing
}

// ---------------------------------------------------------------------------------------------
// Splice function
// ---------------------------------------------------------------------------------------------

TEST(Splice, BlendValues) {
    // The blend is 0.5 at x = 0. It is 1 from x = dx upward and 0 from x = -dx downward, and dx =
    // 0 gives 0 at x = 0. A negative dx mirrors x.
    EXPECT_EQ(SpliceBlend(0, 1), 0.5);
    EXPECT_EQ(SpliceBlend(2, 1), 1.0);
    EXPECT_EQ(SpliceBlend(-2, 1), 0.0);
    EXPECT_EQ(SpliceBlend(1, 1), 1.0);
    EXPECT_EQ(SpliceBlend(-1, 1), 0.0);
    EXPECT_EQ(SpliceBlend(0, 0), 0.0);
    EXPECT_EQ(SpliceBlend(0.5, -1), SpliceBlend(-0.5, 1));
    // Inside the band, the check at x = 0.5, dx = 1 matches (1 + tanh(tan(pi x / (2 dx)))) / 2.
    EXPECT_NEAR(SpliceBlend(0.5, 1), (1 + tanh(1.0)) / 2, 1e-15);  // tan(pi/4) = 1
    EXPECT_LT(SpliceBlend(-0.5, 1), 0.5);
}

// The analytic derivatives against central differences along x(t) = x + x_der·t and so on.
TEST(Splice, DerivativesMatchDifferenceQuotients) {
    const struct {
        double x, dx, x_der, dx_der;
    } points[] = {{0.3, 1, 2, 0.5}, {-0.7, 2, -1, 0.3}, {0.5, -1, 1, 0.2}, {0.0, 1, 1, 0}, {0.9, 1, 0.1, -0.4}};
    // Step of the central differences; the tolerance below is relative, 1e-6 times (1 +
    // |numeric|).
    const double h = 1e-6;
    for (const auto& p : points) {
        auto blend = [&](double t) { return SpliceBlend(p.x + p.x_der * t, p.dx + p.dx_der * t); };
        const double numeric = (blend(h) - blend(-h)) / (2 * h);
        EXPECT_NEAR(SpliceBlendDer(p.x, p.dx, p.x_der, p.dx_der), numeric, 1e-6 * (1 + fabs(numeric))) << p.x;

        const double pos = 3, neg = -1, pos_der = 0.7, neg_der = -0.2;
        // Both branches move along their own rates, so SpliceFunctionDer must include the blend's
        // derivative times (pos - neg) as well as the weighted branch rates.
        auto spliced = [&](double t) {
            const double y = blend(t);
            return y * (pos + pos_der * t) + (1 - y) * (neg + neg_der * t);
        };
        const double numericSplice = (spliced(h) - spliced(-h)) / (2 * h);
        EXPECT_NEAR(SpliceFunctionDer(pos, neg, p.x, p.dx, pos_der, neg_der, p.x_der, p.dx_der), numericSplice,
                    1e-6 * (1 + fabs(numericSplice)))
            << p.x;
    }
    // Outside the band the blend is flat, so its derivative is exactly 0 whatever the rates.
    EXPECT_EQ(SpliceBlendDer(2, 1, 5, 5), 0.0);
    EXPECT_EQ(SpliceBlendDer(-1, 1, 5, 5), 0.0);
}

TEST(Splice, AnInactiveBranchDoesNotEnterTheDerivative) {
    // At x = 5 with dx = 1 only the positive branch counts. An infinite or NaN rate of the other
    // branch must not leak in, as multiplying it by a zero weight would give NaN.
    EXPECT_EQ(SpliceFunctionDer(1, 2, 5, 1, 3, INFINITY, 1, 1), 3.0);
    EXPECT_EQ(SpliceFunctionDer(1, 2, 5, 1, 3, NAN, 1, 1), 3.0);
    EXPECT_EQ(SpliceFunctionDer(1, 2, -5, 1, NAN, -4, 1, 1), -4.0);
    EXPECT_EQ(SpliceFunctionDer(INFINITY, 2, -5, 1, 0.5, -4, 1, 1), -4.0);
}

// ---------------------------------------------------------------------------------------------
// Records, sizes and pointer rows
// ---------------------------------------------------------------------------------------------

TEST_F(SmallBuiltins, RecordOfTwoRealsAndAnArrayKeepsTheFieldOrder) {
    RealArray x = RealConstructVector(2);
    RealRealArrayFields record{};
    // The arguments come in reverse field order. The array is taken by its pointers: data and dims
    // are the same as x's.
    EXPECT_EQ(RealRealArrayRecord(&record, 300.0, x, 1e5), &record);
    EXPECT_EQ(record.first, 1e5);  // the last argument is the first field
    EXPECT_EQ(record.second, 300.0);
    EXPECT_EQ(record.array.data, x.data);
    EXPECT_EQ(record.array.dims, x.dims);
}

TEST_F(SmallBuiltins, RecordArraySizesDropTheRecordLength) {
    IntegerArray sizes{};
    // From a 4×5 array the last dimension is dropped, leaving the one-element vector {4}; from
    // 2×3×6 it leaves {2, 3}.
    RecordArraySizes(&sizes, RealConstruct(2, 4, 5));
    ASSERT_EQ(sizes.ndims, 1);
    EXPECT_EQ(sizes.dims[0], 1);
    EXPECT_EQ(sizes.data[0], 4);

    RecordArraySizes(&sizes, RealConstruct(3, 2, 3, 6));
    ASSERT_EQ(sizes.dims[0], 2);
    EXPECT_EQ(sizes.data[0], 2);
    EXPECT_EQ(sizes.data[1], 3);

    // The dimension index is 1-based: dimension 2 of 4×5 is 5.
    EXPECT_EQ(RealSizeByValue(RealConstruct(2, 4, 5), 2), 5);

    // A zero-dimensional array fails the record check and raises.
    EXPECT_TRUE(raises([&] { RecordArraySizes(&sizes, RealConstruct(0)); }));
    EXPECT_EQ(reportedText(), failedCondition("Error in record logic", "b.ndims>0 && b.dims[0]>0"));
}

TEST_F(SmallBuiltins, BlockViewsShareTheArray) {
    RealArray x = RealConstruct(3, 2, 3, 4);
    RealArray view{};
    // Fixing the first a dimensions at block b of the 2×3×4 array: a = 1 gives 2 blocks of 3×4 =
    // 12 values, so block 1 starts at offset 12.
    EXPECT_EQ(RealArrayBlockByValue(&view, 1, 1, x), &view);
    EXPECT_EQ(view.ndims, 2);
    EXPECT_EQ(view.dims, x.dims + 1);
    EXPECT_EQ(view.data, x.data + 12);

    // a = 2 gives 2×3 = 6 blocks of 4 values, and block 5 starts at 5×4 = 20.
    RealArrayBlockByValue(&view, 2, 5, x);
    EXPECT_EQ(view.ndims, 1);
    EXPECT_EQ(view.data, x.data + 20);

    RealArrayBlockByValue(&view, 0, 0, x);
    EXPECT_EQ(view.ndims, 3);
    EXPECT_EQ(view.data, x.data);

    // Rejected: b equal to the block count (2 or 6), a negative a or b, and a greater than ndims.
    for (auto [a, b] : {std::pair{1, 2}, std::pair{2, 6}, std::pair{-1, 0}, std::pair{4, 0}, std::pair{1, -1}}) {
        unit.host.clear();
        EXPECT_TRUE(raises([&] { RealArrayBlockByValue(&view, a, b, x); })) << a << " " << b;
        EXPECT_EQ(reportedText(), failedCondition("Block outside the array", "a>=0 && a<=x.ndims && b>=0 && b<blocks"));
    }
}

TEST_F(SmallBuiltins, PointerRowsFillColumnMajorUntilTheMatrixIsFull) {
    int values[3] = {1, 2, 3};
    void* matrix[3 * 2];
    // Every slot starts pointing at values[2], so a slot the call left untouched can be told from
    // one it wrote.
    for (void*& slot : matrix) slot = &values[2];
    int rows = 0;
    void* first[1] = {&values[0]};
    void* second[3] = {&values[1], &values[0], &values[2]};

    // A 3×2 matrix stored column-major: (row r, column c) is slot r + 3c. Columns past the list's
    // length are set to null.
    EXPECT_EQ(AppendPointerRow(matrix, 3, 2, &rows, first, 1), 2);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(matrix[0], &values[0]);
    EXPECT_EQ(matrix[3], nullptr);  // (1, 2): beyond the list

    // A list longer than the column count is cut to the first two entries.
    AppendPointerRow(matrix, 3, 2, &rows, second, 3);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(matrix[1], &values[1]);
    EXPECT_EQ(matrix[4], &values[0]);

    // An empty list nulls the whole row but still uses it up.
    AppendPointerRow(matrix, 3, 2, &rows, first, 0);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(matrix[2], nullptr);
    EXPECT_EQ(matrix[5], nullptr);

    // With all 3 rows used, the append raises and rows stays 3.
    EXPECT_TRUE(raises([&] { AppendPointerRow(matrix, 3, 2, &rows, first, 1); }));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(reportedText(), failedCondition("No room for another row in the pointer matrix", "r>=0 && r<l && n>=0"));
}

TEST(StringOrEmpty, NullBecomesEmpty) {
    const char* text = "t";
    // A non-null string comes back as the same pointer.
    EXPECT_EQ(StringOrEmpty(text), text);
    EXPECT_STREQ(StringOrEmpty(nullptr), "");
}

// ---------------------------------------------------------------------------------------------
// Call glue
// ---------------------------------------------------------------------------------------------

TEST_F(SmallBuiltins, FileGlueReturnsLinesAndTheirEnd) {
    // The glue passes the line number through unchanged (count 2). Past the end it returns "" with
    // endOfFile 1.
    ReadLineResult line = ReadLineRecord("lines.txt", 2);
    EXPECT_STREQ(line.line, "second");
    EXPECT_EQ(line.endOfFile, 0);
    EXPECT_EQ(lastCall.count, 2);
    line = ReadLineRecord("lines.txt", 4);
    EXPECT_STREQ(line.line, "");
    EXPECT_EQ(line.endOfFile, 1);

    // The vector is sized by countLines (3) and then filled by readFile with nLines 3.
    StringArray all = ReadFileArray("lines.txt");
    ASSERT_EQ(all.ndims, 1);
    ASSERT_EQ(all.dims[0], 3);
    EXPECT_EQ(lastCall.count, 3);
    EXPECT_STREQ(all.data[0], "first");
    EXPECT_STREQ(all.data[2], "third");

    // countLines' error for a missing file propagates as a raise with its text unchanged.
    EXPECT_TRUE(raises([] { ReadFileArray("missing.txt"); }));
    EXPECT_EQ(reportedText(), "Not possible to open file \"missing.txt\"");
}

TEST_F(SmallBuiltins, DirectoryGlueFillsUnreadEntriesWithEmptyStrings) {
    ThreadRuntimeContext* context = GetThreadContext();
    const ArrayMark before = context->currentMark;
    // Slots the reader left unfilled become "".
    StringArray entries = ReadDirectoryArray("folder", 3);
    ASSERT_EQ(entries.ndims, 1);
    ASSERT_EQ(entries.dims[0], 3);
    EXPECT_EQ(lastCall.function, "folder");
    EXPECT_EQ(lastCall.count, 3);
    EXPECT_STREQ(entries.data[0], "a.txt");
    EXPECT_STREQ(entries.data[1], "b.mat");
    EXPECT_STREQ(entries.data[2], "");
    // The vector stays on the caller's stacks; the mark taken around the fill is given back.
    EXPECT_EQ(context->currentMark.place.Stringbuffer, entries.data + 3);
    EXPECT_EQ(context->currentMark.saved.Stringbuffer, before.saved.Stringbuffer);

    // Counts the String stack cannot hold never reach the reader.
    for (int n : {-1, 10000, 2147483647}) {
        lastCall = LibraryCall{};
        EXPECT_TRUE(raises([n] { ReadDirectoryArray("folder", n); })) << n;
        EXPECT_EQ(lastCall.count, -1) << n;
    }
}

TEST_F(SmallBuiltins, EnvironmentGlueRunsUnderItsOwnFrame) {
    ThreadRuntimeContext* context = GetThreadContext();
    FunctionFrame outer{"Pkg.caller", nullptr};
    context->functionStack = &outer;
    context->frameWord = 77;

    EnvironmentResult home = GetEnvironmentRecord("HOME", 1);
    EXPECT_STREQ(home.content, "C:/Users/model");
    EXPECT_EQ(home.exist, 1);
    EXPECT_STREQ(lastCall.innermostFrame, "ModelicaInternal_getenv");
    EXPECT_EQ(lastCall.frameBelow, &outer);
    EXPECT_EQ(context->functionStack, &outer);
    EXPECT_EQ(context->frameWord, 77u);

    EnvironmentResult missing = GetEnvironmentRecord("UNSET", 0);
    EXPECT_STREQ(missing.content, "");
    EXPECT_EQ(missing.exist, 0);

    EXPECT_TRUE(raises([] { GetEnvironmentRecord("FAIL", 0); }));
    // The error report gives the time from SetUp, the text, and then the function stack, innermost
    // frame first.
    EXPECT_EQ(messages(), (Lines{"Error: The following error was detected at time: 2", "Environment not readable",
                                 "The stack of functions is:", "ModelicaInternal_getenv", "Pkg.caller"}));
}

TEST_F(SmallBuiltins, ScanGlueKeepsIndexAndValueApart) {
    ScanIntegerResult integer = ScanIntegerRecord("  12", 2, 1);
    EXPECT_EQ(integer.nextIndex, 5);
    EXPECT_EQ(integer.number, 7);
    EXPECT_EQ(ScanIntegerRecord("-12", 1, 0).number, -7);

    ScanRealResult real = ScanRealRecord("2.5", 3, 0);
    EXPECT_EQ(real.nextIndex, 7);
    EXPECT_EQ(real.number, -2.5);

    ScanStringResult string = ScanStringRecord("\"quoted\"", 1);
    EXPECT_EQ(string.nextIndex, 6);
    EXPECT_STREQ(string.string, "quoted");

    ScanIdentifierResult identifier = ScanIdentifierRecord("id x", 4);
    EXPECT_EQ(identifier.nextIndex, 6);
    EXPECT_STREQ(identifier.identifier, "id");
    EXPECT_EQ(lastCall.function, "id x");
    EXPECT_EQ(lastCall.count, 4);
}

}  // namespace
