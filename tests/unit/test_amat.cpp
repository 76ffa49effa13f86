// Matrix files: the text form byte for byte, MAT version 4 files of every type in both storage
// orders (read back by our reader and by SciPy), row-wise growing matrices, and the writer's
// and reader's refusals.
#include <float.h>
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "amat.h"
#include "test_amat_support.h"

using namespace amat_test;

namespace {

// Copies amatMessageBuffer into a std::string, so the tests can compare or search the text that
// the last amat call left there.
std::string message() { return amatMessageBuffer; }

// Owns what the reader allocated for a descriptor.
struct ReadMatrix {
    // Zero-initialised so that the destructor can hand amatFreeMatrix a descriptor the reader
    // never filled; the refusal tests check that data and name stay null.
    amatrix m{};
    ~ReadMatrix() { amatFreeMatrix(&m); }
    // Plain types are column-major, so element (i, j) is at i + j * nrow: in a 2 x 3 double
    // matrix, (1, 2) is element 5. Row types are arrays of row pointers. Any other type gives NaN,
    // which no expected value equals.
    double at(int i, int j) const {
        switch (m.type) {
            case integerMatrix:
                return static_cast<const int32_t*>(m.data)[i + j * m.nrow];
            case realMatrix:
                return static_cast<const float*>(m.data)[i + j * m.nrow];
            case doubleMatrix:
                return static_cast<const double*>(m.data)[i + j * m.nrow];
            case realRowMatrix:
                return static_cast<float* const*>(m.data)[i][j];
            case doubleRowMatrix:
                return static_cast<double* const*>(m.data)[i][j];
            default:
                return NAN;
        }
    }
    // A character row; "<absent>" for a NULL row.
    std::string row(int i) const {
        // The data of a character matrix is an array of row pointers. A null row is shown as
        // "<absent>" so that string comparisons can tell it from an empty row.
        const char* r = static_cast<char* const*>(m.data)[i];
        return r != nullptr ? r : "<absent>";
    }
};

// ---------------------------------------------------------------------------------------------
// The text form
// ---------------------------------------------------------------------------------------------

TEST(AmatText, WritesTheGoldenFileByteForByte) {
    ScratchFolder folder;
    const std::string path = folder.file("small.txt");
    amatPutHandle h;
    // Text format with class "Atrajectory", version "1.1" and no description; the golden fixture
    // fixes every byte the writer produces from this.
    ASSERT_EQ(amatPutOpen(path.c_str(), kTextFormat, kBinNormal, "Atrajectory", "1.1", nullptr, &h), 0);

    int32_t i[2] = {5, -12};
    int32_t j[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The infinities fix how the writer prints them; GoldenFileReadsBack gets them back as FLT_MAX
    // and -DBL_MAX.
    float f[3] = {2.0f, 2.5f, INFINITY};
    // Column-major 3 x 2: column 0 is 1, 20, 300 and column 1 is 12345678, 0.5, -inf, so row 0
    // reads (1, 12345678).
    double d[6] = {1, 20, 300, 12345678, 0.5, -INFINITY};
    double e[4] = {0.1, 0.25, -1.5, 3.75};
    double g[2] = {2, 0.5};
    // A backslash, an embedded newline and a null row are the character cases the text writer must
    // encode.
    const char* c[3] = {"a\\b", "x\ny", nullptr};
    amatrix m{};
    amatDefineMatrix("I", 2, 1, integerMatrix, i, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 0);
    amatDefineMatrix("J", 1, 8, integerMatrix, j, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 0);
    amatDefineMatrix("F", 1, 3, realMatrix, f, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 0);
    amatDefineMatrix("D", 3, 2, doubleMatrix, d, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 0);
    amatDefineMatrix("E", 1, 4, doubleMatrix, e, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 0);
    amatDefineMatrix("G", 2, 1, doubleMatrix, g, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 0);
    // Width 0 asks for the longest row as the width (see CharacterWidthDeclared).
    amatDefineMatrix("C", 3, 0, charMatrix, c, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 0);
    // The file is finished before it is compared, so the comparison sees the complete output.
    EXPECT_EQ(amatPutFinish(&h), 0);

    // A byte-for-byte comparison: any change in number formatting, spacing or escaping fails here.
    EXPECT_EQ(readFile(path), readFile(fixture("small_text.mat")));
}

TEST(AmatText, GoldenFileReadsBack) {
    amatGetHandle h;
    ASSERT_EQ(amatGetOpen(fixture("small_text.mat").c_str(), "Atrajectory", "1.1", &h), 0) << message();
    EXPECT_EQ(h.format, kTextFormat);
    // A text file reports transposed as 0.
    EXPECT_EQ(h.transposed, 0);
    struct Expected {
        const char* name;
        int32_t type, nrow, ncol;
        std::vector<double> rowMajor;
    };
    // The expected values are listed row by row, so D's column-major data appears as 1, 12345678,
    // 20, 0.5, ... The infinities come back clamped to FLT_MAX and -DBL_MAX.
    const Expected numeric[] = {
        {"I", integerMatrix, 2, 1, {5, -12}},
        {"J", integerMatrix, 1, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"F", realMatrix, 1, 3, {2.0, 2.5, FLT_MAX}},
        {"D", doubleMatrix, 3, 2, {1, 12345678, 20, 0.5, 300, -DBL_MAX}},
        {"E", doubleMatrix, 1, 4, {0.1, 0.25, -1.5, 3.75}},
        {"G", doubleMatrix, 2, 1, {2, 0.5}},
    };
    // Matrices come back in writing order. Each ReadMatrix frees what amatGetNextMatrix allocated
    // for it at the end of the iteration.
    for (const Expected& x : numeric) {
        ReadMatrix r;
        ASSERT_EQ(amatGetNextMatrix(&h, &r.m), 0) << message();
        EXPECT_STREQ(r.m.name, x.name);
        EXPECT_EQ(r.m.type, x.type) << x.name;
        ASSERT_EQ(r.m.nrow, x.nrow);
        ASSERT_EQ(r.m.ncol, x.ncol);
        for (int a = 0; a < x.nrow; ++a)
            for (int b = 0; b < x.ncol; ++b) EXPECT_EQ(r.at(a, b), x.rowMajor[a * x.ncol + b]) << x.name;
    }
    ReadMatrix c;
    ASSERT_EQ(amatGetNextMatrix(&h, &c.m), 0) << message();
    ASSERT_EQ(c.m.type, charMatrix);
    ASSERT_EQ(c.m.nrow, 3);
    EXPECT_EQ(c.row(0), "a\\b");
    EXPECT_EQ(c.row(1), "x\ny");
    // In the text form the null row comes back as an empty row, not as an absent one as in the
    // binary form.
    EXPECT_EQ(c.row(2), "");
    // Width 3 is the longest row: "a\\b" and "x\ny" both hold three characters.
    EXPECT_EQ(c.m.ncol, 3);
    ReadMatrix past;
    // Reading past the last matrix gives result 3 and an end-of-file message, with nothing
    // delivered.
    EXPECT_EQ(amatGetNextMatrix(&h, &past.m), 3);
    EXPECT_NE(message().find("End-of-File reached"), std::string::npos) << message();
    amatGetClose(&h);
}

TEST(AmatText, CharacterWidthDeclared) {
    ScratchFolder folder;
    const char* rows[2] = {"abcdefgh", "xy"};
    struct Case {
        int32_t ncol;
        const char* declaration;
    };
    // Width 0: the longest row. A width that reads every row back whole stays; one that would
    // cut a row on reading gives way to the longest row.
    const Case cases[] = {{0, "char T(2,8)\n"}, {5, "char T(2,5)\n"}, {3, "char T(2,8)\n"}};
    for (const Case& c : cases) {
        const std::string path = folder.file("w.txt");
        amatPutHandle h;
        ASSERT_EQ(amatPutOpen(path.c_str(), kTextFormat, kBinNormal, "", nullptr, nullptr, &h), 0);
        amatrix m{};
        amatDefineMatrix("T", 2, c.ncol, charMatrix, rows, &m);
        ASSERT_EQ(amatPutMatrixPlain(&h, m), 0);
        amatPutClose(&h);
        // The empty class name writes no class matrix, so the file is the "#1" line, the
        // declaration, both rows whole whatever the declared width, and a closing blank line.
        EXPECT_EQ(readFile(path), std::string("#1\n") + c.declaration + "abcdefgh\nxy\n\n") << c.ncol;
    }
}

TEST(AmatText, DeclarationsAcceptedAndRefused) {
    ScratchFolder folder;
    struct Case {
        const char* text;
        int result;
        int32_t nrow, ncol;
    };
    // Result 0 for a good declaration, 4 for a refused declaration or data, and 3 when the end of
    // the file comes before any declaration. Refused: the words real and integer, a space before
    // "(" or ",", a missing name, an overflowing, negative or too large dimension, too few
    // character rows, too few values and a non-number. Trailing words, comment lines and blank
    // lines among the values are accepted.
    const Case cases[] = {
        {"double A( 1, 2)\n1 2\n", 0, 1, 2},
        {"double A(1,2) trailing words\n# a comment\n1\n\n   2\n", 0, 1, 2},
        {"real A(1,1)\n1\n", 4, 0, 0},
        {"integer A(1,1)\n1\n", 4, 0, 0},
        {"double A (1,1)\n1\n", 4, 0, 0},
        {"double A(1 ,1)\n1\n", 4, 0, 0},
        {"double (1,1)\n1\n", 4, 0, 0},
        {"double A(99999999999,1)\n1\n", 4, 0, 0},
        {"double A(-1,1)\n1\n", 4, 0, 0},
        {"double A(2147483647,2147483647)\n1\n", 4, 0, 0},
        {"char A(3,2)\nab\n", 4, 0, 0},
        {"double A(2,2)\n1 2 3\n", 4, 0, 0},
        {"double A(1,2)\n1 x\n", 4, 0, 0},
        {"", 3, 0, 0},
        {"\n  # only a comment\n", 3, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("d.txt");
        // Each case gets the "#1" start line, so opening with "NoClass" succeeds and only the
        // declaration decides the result.
        writeFile(path, std::string("#1\n") + c.text);
        amatGetHandle h;
        ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &h), 0) << c.text;
        ReadMatrix r;
        EXPECT_EQ(amatGetNextMatrix(&h, &r.m), c.result) << c.text << message();
        if (c.result == 0) {
            EXPECT_EQ(r.m.nrow, c.nrow);
            EXPECT_EQ(r.m.ncol, c.ncol);
            // Both accepted cases declare a 1 x 2 matrix whose second value is 2.
            EXPECT_EQ(r.at(0, 1), 2.0);
        } else {
            // A refused declaration leaves the descriptor empty, with no data and no name to free.
            EXPECT_EQ(r.m.data, nullptr);
            EXPECT_EQ(r.m.name, nullptr);
        }
        amatGetClose(&h);
    }
}

TEST(AmatText, ScanFailureQuotesTheDeclaration) {
    ScratchFolder folder;
    const std::string path = folder.file("r.txt");
    writeFile(path, "#1\nreal A(1,1)\n1\n");
    amatGetHandle h;
    ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &h), 0);
    amatrix m{};
    EXPECT_EQ(amatGetNextMatrix(&h, &m), 4);
    // The whole message is pinned, including the path and the quoted declaration line.
    EXPECT_EQ(message(), "Error scanning the following declaration on file \"" + path +
                             "\":\nreal A(1,1)\nExpected is: <type> <name> (<row_dimension>, <column_dimension>)\n"
                             "where <type> is \"integer\", \"real\", \"double\" or \"char\" and\n<name> is the name "
                             "of the matrix.\n");
    amatGetClose(&h);
}

// ---------------------------------------------------------------------------------------------
// The binary form
// ---------------------------------------------------------------------------------------------

// The matrices every binary test writes: each type, with values that tell rows from columns.
struct Sample {
    // The flat arrays hold 2 x 3 column-major matrices; extremes such as INT32_MAX, 1e30f, 1e-300
    // and 1e300 show whether each type survives the round trip.
    int32_t ints[6] = {1, -2, 3, -4, 5, 2147483647};
    float floats[6] = {0.5f, 1.5f, 2.5f, 3.5f, -4.25f, 1e30f};
    double doubles[6] = {0.125, 1e-300, -2.5, 3.75, 1e300, -0.0};
    // The row types are 2 rows of 3 reached through floatRows and doubleRows.
    float floatRow0[3] = {1, 2, 3}, floatRow1[3] = {4, 5, 6.5f};
    double doubleRow0[3] = {-1, -2, -3}, doubleRow1[3] = {-4, -5, -6.5};
    float* floatRows[2] = {floatRow0, floatRow1};
    double* doubleRows[2] = {doubleRow0, doubleRow1};
    // The null third row comes back from a binary file as "<absent>".
    const char* text[3] = {"ab", "abcd", nullptr};

    // Element (i, j) of the 2 x 3 numeric matrices.
    double expected(int32_t type, int i, int j) const {
        // Flat types index i + 2 * j and row types [i][j]; doubleRowMatrix takes the default
        // branch. For example expected(integerMatrix, 1, 2) is ints[5], 2147483647.
        switch (type) {
            case integerMatrix:
                return ints[i + 2 * j];
            case realMatrix:
                return floats[i + 2 * j];
            case doubleMatrix:
                return doubles[i + 2 * j];
            case realRowMatrix:
                return floatRows[i][j];
            default:
                return doubleRows[i][j];
        }
    }
    // Any type not listed, which here means charMatrix, gets the text rows.
    void* data(int32_t type) {
        switch (type) {
            case integerMatrix:
                return ints;
            case realMatrix:
                return floats;
            case doubleMatrix:
                return doubles;
            case realRowMatrix:
                return floatRows;
            case doubleRowMatrix:
                return doubleRows;
            default:
                return text;
        }
    }
};

// Every numeric type, so each binary test covers them all in one file.
constexpr int32_t kNumericTypes[] = {integerMatrix, realMatrix, doubleMatrix, realRowMatrix, doubleRowMatrix};
// Indexed by type value (kNames[type]), so entry 0 is unused and the table follows the type
// numbering, with M_char under charMatrix.
constexpr const char* kNames[] = {"", "M_int", "M_float", "M_double", "M_char", "M_floatrows", "M_doublerows"};

// Writes the five numeric 2 x 3 matrices in kNumericTypes order, then the three-row character
// matrix with width 0, under class "Atest", version "2.0" and description "sample file".
void writeSampleFile(const std::string& path, int32_t bstruct, Sample& s) {
    amatPutHandle h;
    ASSERT_EQ(amatPutOpen(path.c_str(), kBinaryFormat, bstruct, "Atest", "2.0", "sample file", &h), 0) << message();
    for (int32_t type : kNumericTypes) {
        amatrix m{};
        amatDefineMatrix(kNames[type], 2, 3, type, s.data(type), &m);
        ASSERT_EQ(amatPutMatrixPlain(&h, m), 0) << message();
    }
    amatrix c{};
    amatDefineMatrix(kNames[charMatrix], 3, 0, charMatrix, s.text, &c);
    ASSERT_EQ(amatPutMatrixPlain(&h, c), 0) << message();
    ASSERT_EQ(amatPutFinish(&h), 0);
}

// The parameter is the bstruct value; the tests treat any nonzero value as binTrans.
class AmatBinary : public ::testing::TestWithParam<int32_t> {};

TEST_P(AmatBinary, EveryTypeReadsBackWithOurReader) {
    const int32_t bstruct = GetParam();
    ScratchFolder folder;
    Sample s;
    const std::string path = folder.file("sample.mat");
    writeSampleFile(path, bstruct, s);

    amatGetHandle h;
    ASSERT_EQ(amatGetOpen(path.c_str(), "Atest", "2.0", &h), 0) << message();
    EXPECT_EQ(h.format, kBinaryFormat);
    // The reader reports the storage order the file was written with.
    EXPECT_EQ(h.transposed, bstruct);
    // Four class rows: the class name, the version, the description and the storage order, as the
    // SciPy test spells out.
    ASSERT_EQ(h.classMatrix.nrow, 4);
    EXPECT_STREQ(static_cast<char**>(h.classMatrix.data)[2], "sample file");
    for (int32_t type : kNumericTypes) {
        ReadMatrix r;
        // Only the type is requested: with a null name and zero dimensions the next matrix in the
        // file is taken, so this loop follows the writing order.
        r.m.type = type;
        ASSERT_EQ(amatGetMatrix(&h, &r.m, 0, nullptr, 1), 0) << message();
        EXPECT_STREQ(r.m.name, kNames[type]);
        EXPECT_EQ(r.m.type, type);
        ASSERT_EQ(r.m.nrow, 2);
        ASSERT_EQ(r.m.ncol, 3);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(r.at(i, j), s.expected(type, i, j)) << kNames[type];
    }
    ReadMatrix c;
    ASSERT_EQ(amatGetNextMatrix(&h, &c.m), 0) << message();
    EXPECT_EQ(c.m.type, charMatrix);
    ASSERT_EQ(c.m.nrow, 3);
    // Width 4 is the longest row, "abcd"; the null row comes back absent, unlike in the text form.
    EXPECT_EQ(c.m.ncol, 4);
    EXPECT_EQ(c.row(0), "ab");
    EXPECT_EQ(c.row(1), "abcd");
    EXPECT_EQ(c.row(2), "<absent>");
    amatGetClose(&h);
}

TEST_P(AmatBinary, EveryTypeReadsBackWithScipy) {
    if (!scipyAvailable()) GTEST_SKIP() << "python3-scipy is not installed (scripts/setup-deps.sh)";
    const int32_t bstruct = GetParam();
    ScratchFolder folder;
    Sample s;
    const std::string path = folder.file("sample.mat");
    writeSampleFile(path, bstruct, s);
    bool ok = false;
    auto matrices = loadWithScipy(path, &ok);
    ASSERT_TRUE(ok);
    // Seven matrices: Aclass, the five numeric ones and M_char.
    ASSERT_EQ(matrices.size(), 7u);

    const ScipyMatrix& aclass = matrices["Aclass"];
    EXPECT_EQ(aclass.kind, 'c');
    // Class rows are padded with blanks to 11, the length of "sample file"; the last row names the
    // storage order.
    const std::vector<std::string> classRows = {"Atest      ", "2.0        ", "sample file",
                                                bstruct != 0 ? "binTrans   " : "binNormal  "};
    EXPECT_EQ(aclass.text, classRows);

    // SciPy's kind letter for each type value, indexed like kNames; row types show their element
    // type.
    const char kinds[] = {'?', 'i', 'f', 'd', 'c', 'f', 'd'};
    for (int32_t type : kNumericTypes) {
        const ScipyMatrix& m = matrices[kNames[type]];
        EXPECT_EQ(m.kind, kinds[type]) << kNames[type];
        // A "binTrans" file shows a MAT version 4 reader the transpose.
        const int rows = bstruct != 0 ? 3 : 2;
        const int cols = bstruct != 0 ? 2 : 3;
        ASSERT_EQ(m.rows, rows) << kNames[type];
        ASSERT_EQ(m.cols, cols);
        for (int a = 0; a < rows; ++a) {
            for (int b = 0; b < cols; ++b) {
                // Maps SciPy's (a, b) back to the sample's (i, j); under binTrans they swap, so
                // SciPy's (2, 1) is sample element (1, 2).
                const int i = bstruct != 0 ? b : a;
                const int j = bstruct != 0 ? a : b;
                EXPECT_EQ(m.values[a * cols + b], s.expected(type, i, j)) << kNames[type];
            }
        }
    }
    const ScipyMatrix& c = matrices["M_char"];
    EXPECT_EQ(c.kind, 'c');
    if (bstruct != 0) {
        // Under binTrans SciPy sees each column of the padded 3 x 4 block as a row: column 0 of
        // "ab  ", "abcd" and the blank null row is "aa ".
        EXPECT_EQ(c.text, (std::vector<std::string>{"aa ", "bb ", " c ", " d "}));
    } else {
        // In normal order each row is padded to width 4, and the null row is all blanks.
        EXPECT_EQ(c.text, (std::vector<std::string>{"ab  ", "abcd", "    "}));
    }
}

// Runs each parameterised test once per storage order and names the instances by that order.
INSTANTIATE_TEST_SUITE_P(StorageOrders, AmatBinary, ::testing::Values(kBinNormal, kBinTrans),
                         [](const ::testing::TestParamInfo<int32_t>& order) {
                             return std::string(order.param != 0 ? "binTrans" : "binNormal");
                         });

TEST(AmatBinaryLayout, RecordsAndCharacterBytes) {
    ScratchFolder folder;
    const char* rows[2] = {"ab", "abcd"};
    double values[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        int32_t bstruct;
        const char* characters;
    };
    // The 2 x 4 character block of "ab  " and "abcd": normal order stores it column-major, so the
    // rows interleave ("aabb c d"), while binTrans stores each row in one piece.
    const Case cases[] = {{kBinNormal, "aabb c d"}, {kBinTrans, "ab  abcd"}};
    for (const Case& c : cases) {
        const std::string path = folder.file("layout.mat");
        amatPutHandle h;
        ASSERT_EQ(amatPutOpen(path.c_str(), kBinaryFormat, c.bstruct, "Atrajectory", nullptr, nullptr, &h), 0);
        amatrix m{};
        amatDefineMatrix("c", 2, 0, charMatrix, rows, &m);
        ASSERT_EQ(amatPutMatrixPlain(&h, m), 0);
        amatDefineMatrix("d", 2, 3, doubleMatrix, values, &m);
        ASSERT_EQ(amatPutMatrixPlain(&h, m), 0);
        amatPutClose(&h);

        const std::string bytes = readFile(path);
        // "Aclass": always normal order, 4 rows of width 11, blank padded.
        const RecordHeader aclass = recordHeaderAt(bytes, 0);
        EXPECT_EQ(aclass.type, 51);
        EXPECT_EQ(aclass.mrows, 4);
        EXPECT_EQ(aclass.ncols, 11);
        EXPECT_EQ(aclass.imagf, 0);
        EXPECT_EQ(aclass.namlen, 7);
        std::string classBytes = bytes.substr(27, 44);
        std::string rowsText[4];
        // The class bytes are column-major, so byte k belongs to row k % 4.
        for (int k = 0; k < 44; ++k) rowsText[k % 4] += classBytes[k];
        EXPECT_EQ(rowsText[0], "Atrajectory");
        EXPECT_EQ(rowsText[1], "           ");
        EXPECT_EQ(rowsText[2], "           ");
        EXPECT_EQ(rowsText[3], c.bstruct != 0 ? "binTrans   " : "binNormal  ");

        // The second record starts at 27 + 44 = 71: a 20-byte header plus 2 bytes for "c" and its
        // terminator, then 8 character bytes.
        const size_t second = 27 + 44;
        const RecordHeader ch = recordHeaderAt(bytes, second);
        // Under binTrans the header carries the swapped dimensions.
        EXPECT_EQ(ch.mrows, c.bstruct != 0 ? 4 : 2);
        EXPECT_EQ(ch.ncols, c.bstruct != 0 ? 2 : 4);
        EXPECT_EQ(bytes.substr(second + 22, 8), c.characters);

        // The third record starts at 71 + 22 + 8 = 101; its 48 data bytes must end the file.
        const size_t third = second + 22 + 8;
        const RecordHeader dh = recordHeaderAt(bytes, third);
        EXPECT_EQ(dh.type, 0);
        EXPECT_EQ(dh.mrows, c.bstruct != 0 ? 3 : 2);
        EXPECT_EQ(dh.ncols, c.bstruct != 0 ? 2 : 3);
        double stored[6];
        ASSERT_EQ(bytes.size(), third + 22 + sizeof(stored));
        memcpy(stored, bytes.data() + third + 22, sizeof(stored));
        const double normal[6] = {1, 2, 3, 4, 5, 6};
        // The 2 x 3 values were given column-major, so the rows are 1, 3, 5 and 2, 4, 6; binTrans
        // stores them row after row.
        const double transposed[6] = {1, 3, 5, 2, 4, 6};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(stored[k], c.bstruct != 0 ? transposed[k] : normal[k]);
    }
}

TEST(AmatBinaryLayout, SingleMatrixFileHasNoClass) {
    ScratchFolder folder;
    const std::string path = folder.file("single.mat");
    double v[2] = {1, 2};
    amatrix m{};
    amatDefineMatrix("A", 1, 2, doubleMatrix, v, &m);
    ASSERT_EQ(amatPutSingle(path.c_str(), kBinaryFormat, m), 0);
    // A single-matrix file starts directly with the matrix; namlen 2 is "A" plus its terminator.
    const RecordHeader first = recordHeaderAt(readFile(path), 0);
    EXPECT_EQ(first.type, 0);
    EXPECT_EQ(first.mrows, 1);
    EXPECT_EQ(first.ncols, 2);
    EXPECT_EQ(first.namlen, 2);

    amatGetHandle h;
    // Opening it with a class name fails with 1, because the first record, read as the class
    // matrix, is double and not char; the stream is left null.
    EXPECT_EQ(amatGetOpen(path.c_str(), "Atrajectory", nullptr, &h), 1);
    EXPECT_NE(message().find("because matrix should be of type \"char\" and not of type \"double\"."),
              std::string::npos)
        << message();
    EXPECT_EQ(h.stream, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Row-wise matrices
// ---------------------------------------------------------------------------------------------

TEST(AmatRows, BinaryHeaderIsCurrentAfterEveryRow) {
    ScratchFolder folder;
    for (int32_t type : {realMatrix, doubleMatrix}) {
        const std::string path = folder.file("rows.mat");
        amatPutHandle h;
        // Row-wise writing requires binTrans (see the refusal test).
        ASSERT_EQ(amatPutOpen(path.c_str(), kBinaryFormat, kBinTrans, "Atrajectory", nullptr, nullptr, &h), 0);
        ASSERT_EQ(amatPutRinit(&h, "data_2", 2, type), 0) << message();
        // The row matrix header follows the class record: 20 header bytes, 7 for "Aclass", and 44
        // data bytes for 4 rows of the 11 characters of "Atrajectory".
        const size_t start = static_cast<size_t>(h.rowHeaderPosition);
        EXPECT_EQ(start, 20u + 7u + 44u);
        const float rows[3][2] = {{0.0f, 1.0f}, {0.5f, 1.25f}, {1.0f, -2.0f}};
        for (const auto& row : rows) ASSERT_EQ(amatPutRrow(&h, row), 0) << message();
        // Before the close: the file is complete.
        const std::string open = readFile(path);
        const RecordHeader rh = recordHeaderAt(open, start);
        // The header type is 10 for float and 0 for double.
        EXPECT_EQ(rh.type, type == realMatrix ? 10 : 0);
        EXPECT_EQ(rh.mrows, 2);
        // Under binTrans the header holds the row width as mrows and the rows written so far as
        // ncols, so it is rewritten after every row.
        EXPECT_EQ(rh.ncols, 3);
        const size_t elementSize = type == realMatrix ? 4 : 8;
        // The file ends right after the data: 20 header bytes, 7 for "data_2" and its terminator,
        // and 3 x 2 elements.
        EXPECT_EQ(open.size(), start + 20 + 7 + 6 * elementSize);
        ASSERT_EQ(amatPutRclose(&h), 0);
        amatPutClose(&h);

        amatGetHandle g;
        ASSERT_EQ(amatGetOpen(path.c_str(), "Atrajectory", nullptr, &g), 0) << message();
        ReadMatrix r;
        ASSERT_EQ(amatGetNextMatrix(&g, &r.m), 0) << message();
        // The reader undoes the transposition, so the rows come back as 3 rows of 2.
        EXPECT_EQ(r.m.type, type);
        ASSERT_EQ(r.m.nrow, 3);
        ASSERT_EQ(r.m.ncol, 2);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_EQ(r.at(i, j), rows[i][j]);
        amatGetClose(&g);
    }
}

TEST(AmatRows, TextDeclarationKeepsItsLength) {
    ScratchFolder folder;
    const std::string path = folder.file("rows.txt");
    amatPutHandle h;
    ASSERT_EQ(amatPutOpen(path.c_str(), kTextFormat, kBinTrans, "", nullptr, nullptr, &h), 0);
    ASSERT_EQ(amatPutRinit(&h, "data_2", 3, realMatrix), 0);
    // The declaration carries 29 spaces of padding, so that later counts can be written over it in
    // place: "float data_2 (0,3)" and "float data_2(2,3) " are both 18 characters.
    EXPECT_EQ(readFile(path), "#1\nfloat data_2 (0,3)" + std::string(29, ' ') + "\n");
    const float row[3] = {1, 2, 3};
    ASSERT_EQ(amatPutRrow(&h, row), 0);
    ASSERT_EQ(amatPutRrow(&h, row), 0);
    const std::string declaration = "float data_2(2,3) " + std::string(29, ' ') + "\n";
    // Each value is printed in E notation with 7 decimals, right-aligned in 15 characters.
    const std::string values = "  1.0000000E+00  2.0000000E+00  3.0000000E+00\n";
    EXPECT_EQ(readFile(path), "#1\n" + declaration + values + values);
    ASSERT_EQ(amatPutRclose(&h), 0);
    amatPutClose(&h);
    // Closing the row matrix appends the blank line that ends it.
    EXPECT_EQ(readFile(path), "#1\n" + declaration + values + values + "\n");

    // Closed without rows: declared with 0 rows, and readable.
    ASSERT_EQ(amatPutOpen(path.c_str(), kTextFormat, kBinTrans, "", nullptr, nullptr, &h), 0);
    // Reopening the path starts a new file that replaces the one above.
    ASSERT_EQ(amatPutRinit(&h, "empty", 7, realMatrix), 0);
    ASSERT_EQ(amatPutRclose(&h), 0);
    amatPutClose(&h);
    amatGetHandle g;
    ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &g), 0);
    ReadMatrix r;
    ASSERT_EQ(amatGetNextMatrix(&g, &r.m), 0) << message();
    // The declared column count survives with no rows written.
    EXPECT_EQ(r.m.nrow, 0);
    EXPECT_EQ(r.m.ncol, 7);
    amatGetClose(&g);
}

TEST(AmatRows, ResumedReadingPicksUpAppendedRows) {
    ScratchFolder folder;
    const std::string path = folder.file("grow.mat");
    amatPutHandle w;
    ASSERT_EQ(amatPutOpen(path.c_str(), kBinaryFormat, kBinTrans, "Atrajectory", "1.1", nullptr, &w), 0);
    ASSERT_EQ(amatPutRinit(&w, "data_2", 2, realMatrix), 0);
    float row[2] = {0, 0};
    // Twelve rows are written while the writer stays open, so the reader below sees a file that is
    // still growing.
    for (int k = 0; k < 12; ++k) {
        row[0] = static_cast<float>(k);
        row[1] = static_cast<float>(10 * k);
        ASSERT_EQ(amatPutRrow(&w, row), 0);
    }

    amatGetHandle g;
    ASSERT_EQ(amatGetOpen(path.c_str(), "Atrajectory", "1.1", &g), 0);
    // The position after the open, past the class matrix, is where the data_2 header starts; the
    // later reads rewind to it.
    const int64_t header = ftello(g.stream);
    ReadMatrix r;
    // A row-matrix request gives row pointers, which the resumed read can extend.
    r.m.type = realRowMatrix;
    ASSERT_EQ(amatGetMatrix(&g, &r.m, 0, nullptr, 1), 0) << message();
    EXPECT_EQ(r.m.nrow, 12);
    EXPECT_EQ(r.m.rowsRead, 12);
    EXPECT_EQ(r.m.rowCapacity, 12);
    // Where the read of the first 12 rows ended; passed back so the next read resumes there.
    int64_t resume = ftello(g.stream);

    for (int k = 12; k < 30; ++k) {
        row[0] = static_cast<float>(k);
        row[1] = static_cast<float>(10 * k);
        ASSERT_EQ(amatPutRrow(&w, row), 0);
    }
    // Rewinds to the header, which the writer has updated to 30 rows, then resumes at resume with
    // the same descriptor; every row count grows to 30.
    ASSERT_EQ(fseeko(g.stream, header, SEEK_SET), 0);
    ASSERT_EQ(amatGetMatrix(&g, &r.m, 0, &resume, 1), 0) << message();
    EXPECT_EQ(r.m.nrow, 30);
    EXPECT_EQ(r.m.rowsRead, 30);
    EXPECT_EQ(r.m.rowCapacity, 30);
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(r.at(k, 0), k);
        EXPECT_EQ(r.at(k, 1), 10 * k);
    }
    // A descriptor that is not a row matrix read earlier is refused.
    amatrix wrong{};
    float storage[4];
    amatDefineMatrix("data_2", 2, 2, realMatrix, storage, &wrong);
    ASSERT_EQ(fseeko(g.stream, header, SEEK_SET), 0);
    // A plain realMatrix descriptor together with a resume position is refused with 4.
    EXPECT_EQ(amatGetMatrix(&g, &wrong, 0, &resume, 1), 4);
    EXPECT_NE(message().find("Programming error when reading matrix"), std::string::npos) << message();
    amatGetClose(&g);
    amatPutRclose(&w);
    amatPutClose(&w);
}

// ---------------------------------------------------------------------------------------------
// Writer refusals
// ---------------------------------------------------------------------------------------------

TEST(AmatWriterRefusals, ResultsAndMessages) {
    ScratchFolder folder;
    const std::string path = folder.file("w.mat");
    amatPutHandle h;
    ASSERT_EQ(amatPutOpen(path.c_str(), kBinaryFormat, kBinNormal, "Atrajectory", nullptr, nullptr, &h), 0);
    amatrix m{};
    double v = 1;

    // An unspecified type is refused with 1 and a message naming voidMatrix.
    amatDefineMatrix("V", 1, 1, voidMatrix, &v, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 1);
    EXPECT_EQ(message(), "Error when writing matrix \"V(1,1)\" to file \"" + path +
                             "\":\nThe datatype of the matrix is not specified (matrix.type = voidMatrix).\n");
    // 9 is not one of the matrix types, so the writer gives its "should never occur" message.
    amatDefineMatrix("T", 1, 1, 9, &v, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 1);
    EXPECT_EQ(message(), "Error should never occur when writing matrix \"T(1,1)\" to\nfile \"" + path +
                             "\" (matrix.type = 9)\n");
    // Negative rows, and null data for a non-empty matrix, are refused with 1; the messages are
    // not checked.
    amatDefineMatrix("N", -1, 1, doubleMatrix, &v, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 1);
    amatDefineMatrix("Z", 2, 2, doubleMatrix, nullptr, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 1);
    // A null name, like the null handle below, gives 4 and the null-pointer message.
    amatDefineMatrix(nullptr, 1, 1, doubleMatrix, &v, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 4);
    EXPECT_EQ(message(), "Unexpected null-pointer");
    EXPECT_EQ(amatPutMatrix(nullptr, &m, nullptr, nullptr, 0, ' '), 4);

    // Row-wise writing takes only realMatrix or doubleMatrix.
    EXPECT_EQ(amatPutRinit(&h, "R", 2, integerMatrix), 1);
    EXPECT_EQ(message(), "Wrong argument \"type\" (= 1) in function amatPutRinit,\nwhen initializing writing of matrix "
                         "\"R\" to file \"" +
                             path + "\".\n(type = realMatrix or doubleMatrix required).\n");
    // This handle was opened binNormal, so even a valid type is refused.
    EXPECT_EQ(amatPutRinit(&h, "R", 2, realMatrix), 1);
    EXPECT_EQ(message(), "In order to write matrix \"R\" row-wise to file \"" + path +
                             "\",\nthe file has to be opened with \"bstruct = binTrans\" and not\nwith \"bstruct = "
                             "binNormal\" (function amatPutOpen).\n");
    EXPECT_EQ(amatPutRrow(&h, nullptr), 4);
    // The refusals kept the file open and intact: a good matrix still goes in.
    amatDefineMatrix("ok", 1, 1, doubleMatrix, &v, &m);
    EXPECT_EQ(amatPutMatrixPlain(&h, m), 0);
    amatPutClose(&h);
    // All arguments null gives 4.
    EXPECT_EQ(amatPutOpen(nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr), 4);

    const std::string missing = folder.file("no/such/folder/x.mat");
    EXPECT_EQ(amatPutOpen(missing.c_str(), kBinaryFormat, kBinNormal, "", nullptr, nullptr, &h), 1);
    // Only the start of the message is checked (rfind at 0): the error opening the file, with the
    // system's reason.
    EXPECT_EQ(message().rfind("Error opening file \"" + missing + "\": No such file or directory, please make sure", 0),
              0u)
        << message();
}

TEST(AmatWriterRefusals, StandardOutputHasNoRowWiseMatrices) {
    amatPutHandle h;
    // An empty path writes to standard output, and the handle keeps no path.
    ASSERT_EQ(amatPutOpen("", kBinaryFormat, kBinTrans, "", nullptr, nullptr, &h), 0);
    EXPECT_EQ(h.stream, stdout);
    EXPECT_EQ(h.path, nullptr);
    EXPECT_EQ(amatPutRinit(&h, "data_2", 3, realMatrix), 1);
    EXPECT_EQ(message(), "Not possible to use functions amatPutRxxx, in order to write\nmatrix \"data_2\" row-wise, "
                         "because output stream is no file, but stdout.\n");
    amatPutClose(&h);
    // Closing clears the handle's stream but leaves standard output open, as the checks below
    // confirm.
    EXPECT_EQ(h.stream, nullptr);
    // Standard output stays open.
    EXPECT_GE(fflush(stdout), 0);
    EXPECT_NE(fileno(stdout), -1);
}

// ---------------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------------

TEST(AmatReader, OpeningRules) {
    ScratchFolder folder;
    const std::string path = folder.file("open.txt");
    amatGetHandle h;
    struct Case {
        std::string bytes;
        const char* className;
        const char* version;
        int result;
        const char* messagePart;
    };
    // A text class matrix of 3 rows of width 5: class "Atraj", version "1.1" and a description.
    const std::string aclass = "char Aclass(3,5)\nAtraj\n1.1\nabout\n";
    // Results: 5 for a bad start, 4 for a file cut short, 2 for a class mismatch, 3 for a version
    // mismatch and 1 for a class matrix of the wrong type. A null version accepts any version, a
    // null class name compares as "", and the class matrix may be named "class" or "Aclass".
    const Case cases[] = {
        {"#2\n", "NoClass", nullptr, 5, "\"#1\" expected, but \"#2\" found."},
        {"#", "NoClass", nullptr, 4, "End-Of-File reached."},
        {"", "NoClass", nullptr, 5, "Error reading first character"},
        // Nothing after a byte-order mark: no first character either.
        {"\xEF\xBB\xBF", "NoClass", nullptr, 5, "Error reading first character"},
        {"\xEF\xBB\xBF#", "NoClass", nullptr, 4, "End-Of-File reached."},
        {"\xEF\xBB\xBF#1\n" + aclass, "Atraj", "1.1", 0, ""},
        {"#1\n" + aclass, "Atraj", "1.1", 0, ""},
        {"#1\n" + aclass, "Atraj", nullptr, 0, ""},
        {"#1\n" + aclass, "Other", "1.1", 2, "the required class name (= \"Other\")"},
        {"#1\n" + aclass, nullptr, "1.1", 2, "the required class name (= \"\")"},
        {"#1\n" + aclass, "Atraj", "1.2", 3, "the version number  (= \"1.1\")"},
        {"#1\nchar class(3,5)\nAtraj\n1.1\nabout\n", "Atraj", "1.1", 0, ""},
        {"#1\nchar Bclass(3,5)\nAtraj\n1.1\nabout\n", "Atraj", "1.1", 2, "has not the name \"class\" or \"Aclass\""},
        {"#1\nchar Aclass(2,5)\nAtraj\n1.1\n", "Atraj", "1.1", 5, "has less than 3 rows"},
        {"#1\ndouble Aclass(1,1)\n1\n", "Atraj", "1.1", 1, "should be of type \"char\""},
        {"#1\n", "Atraj", "1.1", 4, "End-of-File reached"},
    };
    for (const Case& c : cases) {
        writeFile(path, c.bytes);
        EXPECT_EQ(amatGetOpen(path.c_str(), c.className, c.version, &h), c.result) << c.bytes << message();
        EXPECT_NE(message().find(c.messagePart), std::string::npos) << c.bytes << message();
        // After a failed open the handle holds no stream and no path, so it needs no close.
        if (c.result == 0) {
            EXPECT_EQ(h.format, kTextFormat);
            amatGetClose(&h);
        } else {
            EXPECT_EQ(h.stream, nullptr);
            EXPECT_EQ(h.path, nullptr);
        }
    }
    EXPECT_EQ(amatGetOpen(nullptr, "NoClass", nullptr, &h), 4);
    EXPECT_EQ(amatGetOpen(folder.file("missing").c_str(), "NoClass", nullptr, &h), 5);
    EXPECT_EQ(message(), "Not possible to open file \"" + folder.file("missing") + "\": No such file or directory\n");

    // The whole message of a file that holds only a byte-order mark.
    writeFile(path, "\xEF\xBB\xBF");
    EXPECT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &h), 5);
    EXPECT_EQ(message(), "Error reading first character from file \"" + path + "\":\nEnd-Of-File reached.\n");
    EXPECT_EQ(h.stream, nullptr);

    // EF not followed by BB BF: a binary file from its very first byte (here: a bad one).
    writeFile(path, "\xEF\x01\x02\x03");
    // The open succeeds as binary; the bad bytes only fail with 4 when a record is read.
    ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &h), 0);
    EXPECT_EQ(h.format, kBinaryFormat);
    amatrix m{};
    EXPECT_EQ(amatGetNextMatrix(&h, &m), 4);
    amatGetClose(&h);
}

TEST(AmatReader, NoClassDeliversAclassFirst) {
    ScratchFolder folder;
    const std::string path = folder.file("n.mat");
    amatPutHandle w;
    // A file that holds only its class matrix.
    ASSERT_EQ(amatPutOpen(path.c_str(), kBinaryFormat, kBinNormal, "Atrajectory", nullptr, nullptr, &w), 0);
    amatPutClose(&w);
    amatGetHandle h;
    // "NoClass" skips the class check and leaves the class matrix to be delivered as the first
    // matrix.
    ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &h), 0);
    ReadMatrix r;
    ASSERT_EQ(amatGetNextMatrix(&h, &r.m), 0);
    EXPECT_STREQ(r.m.name, "Aclass");
    ASSERT_EQ(r.m.nrow, 4);
    // Blank rows are absent once trimmed.
    EXPECT_EQ(r.row(1), "<absent>");
    // Trailing blanks are trimmed, so "binNormal  " comes back as "binNormal".
    EXPECT_EQ(r.row(3), "binNormal");
    amatGetClose(&h);
    // An absent version row compares as an empty text.
    ASSERT_EQ(amatGetOpen(path.c_str(), "Atrajectory", "", &h), 0) << message();
    amatGetClose(&h);
}

TEST(AmatReader, RequestsAndDeliveredTypes) {
    ScratchFolder folder;
    const std::string path = folder.file("req.mat");
    amatPutHandle w;
    ASSERT_EQ(amatPutOpen(path.c_str(), kBinaryFormat, kBinNormal, "", nullptr, nullptr, &w), 0);
    float floats[2] = {1.5f, 2.5f};
    int32_t ints[2] = {7, -8};
    std::vector<double> tall(12, 1.0);
    // Both rows end in blanks and the second is all blank, so the effect of trimBlanks shows.
    const char* padded[2] = {"ab  ", "    "};
    amatrix m{};
    amatDefineMatrix("F", 1, 2, realMatrix, floats, &m);
    ASSERT_EQ(amatPutMatrixPlain(&w, m), 0);
    amatDefineMatrix("I", 2, 1, integerMatrix, ints, &m);
    ASSERT_EQ(amatPutMatrixPlain(&w, m), 0);
    amatDefineMatrix("T", 12, 1, doubleMatrix, tall.data(), &m);
    ASSERT_EQ(amatPutMatrixPlain(&w, m), 0);
    // An empty 0 x 3 matrix with null data is accepted.
    amatDefineMatrix("E", 0, 3, doubleMatrix, nullptr, &m);
    ASSERT_EQ(amatPutMatrixPlain(&w, m), 0);
    amatDefineMatrix("C", 2, 0, charMatrix, padded, &m);
    ASSERT_EQ(amatPutMatrixPlain(&w, m), 0);
    amatPutClose(&w);

    struct Case {
        const char* name;
        int32_t nrow, ncol, type, defaultPrecision, trimBlanks;
        int result;
        int32_t delivered;
        const char* messagePart;
    };
    // Requested dimensions: positive means exactly that many, negative means at most its absolute
    // value, and 0 means any number; T has 12 rows, so -10 is refused and -12 accepted. The table
    // pins the type delivered for each requested type and defaultPrecision, and the refusals of
    // char against numeric and of a wrong name.
    const Case cases[] = {
        {"F", 0, 0, doubleMatrix, 0, 1, 0, realMatrix, ""},
        {"F", 0, 0, voidMatrix, doubleMatrix, 1, 0, doubleMatrix, ""},
        {"F", 1, 2, integerMatrix, 0, 1, 0, integerMatrix, ""},
        {"F", 2, 0, voidMatrix, 0, 1, 2, 0, "because row dimension = 2 required."},
        {"F", 0, -1, voidMatrix, 0, 1, 2, 0, "because column dimension <= 1 required."},
        {"F", 0, 0, charMatrix, 0, 1, 2, 0, "should be of type \"char\" and not of type \"real\"."},
        {"I", 0, 0, voidMatrix, 0, 1, 0, integerMatrix, ""},
        {"I", 0, 0, doubleMatrix, 0, 1, 0, doubleMatrix, ""},
        {"T", -10, 0, voidMatrix, 0, 1, 2, 0, "because row dimension <= 10 required."},
        {"T", -12, 1, voidMatrix, 0, 1, 0, doubleMatrix, ""},
        {"E", 5, 5, voidMatrix, 0, 1, 0, doubleMatrix, "because number of matrix elements is zero."},
        {"C", 0, 0, doubleMatrix, 0, 1, 2, 0, "should be of type \"integer\", \"real\" or \"double\""},
        {"C", 0, 0, voidMatrix, 0, 0, 0, charMatrix, ""},
        {"C", 0, 0, voidMatrix, 0, 1, 0, charMatrix, ""},
        {"Q", 0, 0, voidMatrix, 0, 1, 2, 0, "because matrix-name = \"Q\" required."},
    };
    for (const Case& c : cases) {
        amatGetHandle h;
        ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &h), 0);
        // Skip to the matrix by reading the ones before it.
        int result = 0;
        ReadMatrix r;
        for (;;) {
            ReadMatrix skip;
            const int64_t at = ftello(h.stream);
            if (amatGetNextMatrix(&h, &skip.m) != 0) break;
            // In the Q case the loop stops at F, so the request for the name "Q" meets matrix F.
            if (strcmp(skip.m.name, c.name) == 0 || (c.name[0] == 'Q' && skip.m.name[0] == 'F')) {
                // Rewinds to the start of the matrix found, so that amatGetMatrix reads it.
                ASSERT_EQ(fseeko(h.stream, at, SEEK_SET), 0);
                break;
            }
        }
        // The name is set only in the Q case; it is a string literal, so it is cleared before the
        // destructor passes the descriptor to amatFreeMatrix.
        r.m.name = const_cast<char*>(c.name[0] == 'Q' ? "Q" : nullptr);
        r.m.nrow = c.nrow;
        r.m.ncol = c.ncol;
        r.m.type = c.type;
        result = amatGetMatrix(&h, &r.m, c.defaultPrecision, nullptr, c.trimBlanks);
        EXPECT_EQ(result, c.result) << c.name << " " << c.type << message();
        EXPECT_NE(message().find(c.messagePart), std::string::npos) << c.name << message();
        if (result == 0) {
            EXPECT_EQ(r.m.type, c.delivered) << c.name;
            if (c.name[0] == 'F') {
                // Asked for integers, F's 2.5 comes back as 2.
                EXPECT_EQ(r.at(0, 1), c.type == integerMatrix ? 2.0 : 2.5);
            }
            if (c.name[0] == 'I') {
                EXPECT_EQ(r.at(1, 0), -8.0);
            }
            if (c.name[0] == 'E') {
                EXPECT_EQ(r.m.nrow, 0);
                EXPECT_EQ(r.m.ncol, 3);
            }
            if (c.name[0] == 'C') {
                // With trimming the rows lose their padding, the blank row becomes absent and the
                // width drops from 4 to 2.
                EXPECT_EQ(r.row(0), c.trimBlanks != 0 ? "ab" : "ab  ");
                EXPECT_EQ(r.row(1), c.trimBlanks != 0 ? "<absent>" : "    ");
                EXPECT_EQ(r.m.ncol, c.trimBlanks != 0 ? 2 : 4);
            }
        } else {
            EXPECT_EQ(r.m.data, nullptr);
        }
        if (c.name[0] == 'Q') r.m.name = nullptr;
        amatGetClose(&h);
    }
}

TEST(AmatReader, CallerStorageNeedsExactRequest) {
    ScratchFolder folder;
    const std::string path = folder.file("s.mat");
    double values[6] = {1, 2, 3, 4, 5, 6};
    amatrix m{};
    amatDefineMatrix("A", 2, 3, doubleMatrix, values, &m);
    ASSERT_EQ(amatPutSingle(path.c_str(), kBinaryFormat, m), 0);
    struct Case {
        int32_t nrow, ncol, type;
        int result;
    };
    // With caller storage the request must give exact positive dimensions and a type, or the
    // result is 4 with a programming-error message. A 3 x 3 request against the 2 x 3 file gives
    // 2, and a realMatrix request fills the storage with floats.
    const Case cases[] = {{2, 3, doubleMatrix, 0}, {0, 3, doubleMatrix, 4}, {2, -3, doubleMatrix, 4},
                          {2, 3, voidMatrix, 4},   {3, 3, doubleMatrix, 2}, {2, 3, realMatrix, 0}};
    for (const Case& c : cases) {
        // Nine doubles of room; storage[6] staying 0 shows that nothing is written past the six
        // elements.
        double storage[9] = {0};
        amatGetHandle h;
        ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &h), 0);
        amatrix r{};
        amatDefineMatrix(nullptr, c.nrow, c.ncol, c.type, storage, &r);
        EXPECT_EQ(amatGetMatrix(&h, &r, 0, nullptr, 1), c.result) << c.nrow << c.ncol << c.type << message();
        if (c.result == 0 && c.type == doubleMatrix) {
            EXPECT_EQ(storage[5], 6.0);
        }
        if (c.result == 0 && c.type == realMatrix) {
            EXPECT_EQ(reinterpret_cast<float*>(storage)[5], 6.0f);
        }
        EXPECT_EQ(storage[6], 0.0);
        if (c.result == 4) {
            EXPECT_NE(message().find("Programming error"), std::string::npos) << message();
        }
        // r is a plain amatrix with no ReadMatrix around it, so the name the reader filled in is
        // freed here.
        free(r.name);
        amatGetClose(&h);
    }
}

// ---------------------------------------------------------------------------------------------
// Malformed binary files
// ---------------------------------------------------------------------------------------------

std::string int32Bytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Builds a record by hand: five int32 header fields in native byte order, then the name and data
// bytes as given, with no check, so cases can contradict their own headers.
std::string record(int32_t type, int32_t mrows, int32_t ncols, int32_t imagf, int32_t namlen, const std::string& name,
                   const std::string& data) {
    return int32Bytes(type) + int32Bytes(mrows) + int32Bytes(ncols) + int32Bytes(imagf) + int32Bytes(namlen) + name +
           data;
}

TEST(AmatMalformed, BinaryRecordsGiveResultCodes) {
    ScratchFolder folder;
    const std::string path = folder.file("bad.mat");
    // Eight bytes of data, one double's worth.
    const std::string eight(8, '\x01');
    // A valid record: type 0 (double), 1 x 1, name "A" with its terminator (namlen 2), 30 bytes in
    // all.
    const std::string good = record(0, 1, 1, 0, 2, std::string("A\0", 2), eight);
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        const char* messagePart;
    };
    // Cuts at 12, 21 and 25 bytes fall inside the header, the name and the data. The types follow
    // MAT version 4, 10 * precision + kind: 30 has precision 3, 2 has kind 2, and 11 is text with
    // precision 1. A huge row count with no columns has no elements and is accepted. In "char as
    // doubles", type 1 stores text as doubles, and the test expects the row "bc".
    const Case cases[] = {
        {"good", good, 0, ""},
        {"header cut", good.substr(0, 12), 4, "End-Of-File reached."},
        {"name cut", good.substr(0, 21), 4, "Length of the matrix name (= 2)"},
        {"name cut inside", record(0, 1, 1, 0, 4, std::string("AB", 2), ""), 4, "Length of the matrix name (= 4)"},
        {"data cut", good.substr(0, 25), 4, "Error when reading numeric data of matrix \"A(1,1)\""},
        {"negative type", record(-1, 1, 1, 0, 2, std::string("A\0", 2), eight), 4, "'-v4'"},
        {"type 1000", record(1000, 1, 1, 0, 2, std::string("A\0", 2), eight), 4, "'-v4'"},
        {"kind 2", record(2, 1, 1, 0, 2, std::string("A\0", 2), eight), 4, "Wrong type flag (= 2)"},
        {"precision 3", record(30, 1, 1, 0, 2, std::string("A\0", 2), eight), 4, "Wrong precision flag (= 3)"},
        {"char precision 1", record(11, 1, 1, 0, 2, std::string("A\0", 2), eight), 4,
         "Wrong precision flag (= 1) of character matrix"},
        {"imaginary", record(0, 1, 1, 1, 2, std::string("A\0", 2), eight + eight), 4, "imaginary part"},
        {"namlen 0", record(0, 1, 1, 0, 0, "", eight), 4, "Length of the matrix name (= 0)"},
        {"namlen negative", record(0, 1, 1, 0, -5, "A", eight), 4, "Length of the matrix name (= -5)"},
        {"namlen huge", record(0, 1, 1, 0, 0x7fffffff, "A", eight), 4, "Length of the matrix name"},
        {"namlen past end", record(0, 1, 1, 0, 200, std::string("A\0", 2), eight), 4, "Length of the matrix name"},
        {"no terminator", record(0, 1, 1, 0, 2, "AB", eight), 4, "not terminated"},
        {"early terminator", record(0, 1, 1, 0, 3, std::string("A\0B", 3), eight), 4, "not terminated"},
        {"negative rows", record(0, -1, 1, 0, 2, std::string("A\0", 2), eight), 4, "Wrong row dimension (= -1)"},
        {"negative columns", record(0, 1, -7, 0, 2, std::string("A\0", 2), eight), 4, "Wrong column dimension (= -7)"},
        {"huge dimensions", record(0, 0x7fffffff, 0x7fffffff, 0, 2, std::string("A\0", 2), eight), 4,
         "Error when reading numeric data"},
        {"huge rows no columns", record(0, 0x7fffffff, 0, 0, 2, std::string("A\0", 2), ""), 0, ""},
        {"huge char rows", record(51, 0x7fffffff, 0, 0, 2, std::string("A\0", 2), ""), 4, "Error reading data of text"},
        {"huge char width", record(51, 2, 0x40000000, 0, 2, std::string("A\0", 2), "ab"), 4, "End-Of-File"},
        {"char as doubles", record(1, 1, 2, 0, 2, std::string("A\0", 2), std::string("\0\0\0\0\0\x80\x58\x40", 8) +
                                                                             std::string("\0\0\0\0\0\xC0\x58\x40", 8)),
         0, ""},
        {"empty", "", 3, "End-Of-File reached."},
    };
    for (const Case& c : cases) {
        writeFile(path, c.bytes);
        amatGetHandle h;
        // The empty file fails at the open with 5 and is skipped, so its result 3 is never read.
        ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &h), c.bytes.empty() ? 5 : 0) << c.what;
        if (c.bytes.empty()) continue;
        ReadMatrix r;
        EXPECT_EQ(amatGetNextMatrix(&h, &r.m), c.result) << c.what << ": " << message();
        EXPECT_NE(message().find(c.messagePart), std::string::npos) << c.what << ": " << message();
        // A refused record leaves the descriptor with no data.
        if (c.result != 0) {
            EXPECT_EQ(r.m.data, nullptr) << c.what;
        }
        if (std::string(c.what) == "char as doubles") {
            EXPECT_EQ(r.row(0), "bc");
        }
        amatGetClose(&h);
    }
}

}  // namespace
