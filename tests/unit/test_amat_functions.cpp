// The model-callable matrix-file functions: reading by name with their checks and messages,
// the list of names, writing with and without append, and the array views.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "amat.h"
#include "array_stacks.h"
#include "host_logging.h"
#include "instance_data.h"
#include "matrix_file_functions.h"
#include "runtime_trap.h"
#include "test_amat_support.h"
#include "thread_context.h"
#include "unit_instance.h"

using namespace amat_test;

namespace {

// Each test starts from a fresh unit instance that is both the evaluating instance and the bound
// instance data, with the error code at zero and the array stacks marked. Arrays the functions
// return are released when TearDown restores the mark, and the instance is unbound there.
class MatrixFileFunctions : public ::testing::Test {
protected:
    // The instance is set and bound before the error code is cleared and the mark is taken, so the
    // mark records the stack position this instance starts from. TearDown undoes the steps in
    // reverse.
    void SetUp() override {
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        *ErrorCodeRef() = 0;
        mark = GetMark();
        // A text file with "Aclass", a 2 x 3 double matrix A, an int matrix B, a 1 x 5 row V
        // and a character matrix S.
        text = folder.file("m.txt");
        // The text format is a "#1" header, then for each matrix a line with its type, name and
        // (rows,cols), then its rows, with a blank line between records. The last row of S, "cd",
        // is shorter than the declared 4 columns, and the reading test expects it back as written.
        writeFile(text,
                  "#1\nchar Aclass(3,5)\nAtraj\n1.1\nabout\n\n"
                  "double A(2,3)\n1 2 3\n4 5 6\n\n"
                  "int B(1,2)\n7 -8\n\n"
                  "double V(1,5)\n1 2 3 4 5\n\n"
                  "char S(2,4)\nab  \ncd\n");
    }
    // Restoring the mark gives back everything the test allocated on the array stacks. Clearing
    // both instance pointers last keeps a finished test's instance out of the next test.
    void TearDown() override {
        RestoreMark(mark);
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    // The report of the last model error: its text holds message and condition.
    bool reported(const std::string& message, const std::string& condition) const {
        // The report block must appear exactly: each of the two lines is indented by two spaces
        // and the condition is followed by a newline. For example "Only writing of matrices" with
        // "mat.ndims==2" becomes "  Only writing of matrices\n  Failed condition: mat.ndims==2\n",
        // so a condition that is only a prefix of the reported one does not match.
        const std::string report = "  " + message + "\n  Failed condition: " + condition + "\n";
        for (const std::string& line : unit.host.messages())
            if (line.find(report) != std::string::npos) return true;
        return false;
    }
    // Owns the instance and the host whose recorded messages the tests inspect.
    UnitInstance unit;
    // Holds the text file and every file the tests write, and is removed when the fixture goes.
    ScratchFolder folder;
    // Array stack position taken in SetUp and restored in TearDown.
    ArrayMark mark{};
    std::string text;
};

// A is read in row order, so its rows "1 2 3" and "4 5 6" give 1 to 6, and ReadMatrixSize gives
// rows before columns. Asking for one dimension turns the 1 x 5 matrix V into a vector of 5. The
// string read keeps the trailing spaces of "ab  " and gives "cd" as written.
TEST_F(MatrixFileFunctions, ReadingByName) {
    const RealArray a = RealReadMatrix(text.c_str(), "A", 2, 3);
    EXPECT_EQ(std::vector<double>(a.data, a.data + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    const IntegerArray size = ReadMatrixSize(text.c_str(), "A");
    EXPECT_EQ(size.data[0], 2);
    EXPECT_EQ(size.data[1], 3);
    const RealArray v = RealReadArray(text.c_str(), "V", 1);
    ASSERT_EQ(v.ndims, 1);
    EXPECT_EQ(v.dims[0], 5);
    EXPECT_EQ(v.data[4], 5.0);
    const IntegerArray b = IntegerReadArray(text.c_str(), "B", 2);
    EXPECT_EQ(b.data[1], -8);
    const StringArray s = StringReadArray(text.c_str(), "S", 1);
    ASSERT_EQ(s.dims[0], 2);
    EXPECT_STREQ(s.data[0], "ab  ");
    EXPECT_STREQ(s.data[1], "cd");
}

// Each case breaks exactly one check of one read function, and the test expects both a raised
// model error and a report naming that check's message and failed condition. In the file, Q is
// absent, A is a 2 x 3 double, B is 1 x 2 and S is a character matrix. So reading A as a vector
// fails because both of its sizes differ from 1, and reading B as a scalar fails because it holds
// 2 elements.
TEST_F(MatrixFileFunctions, ReadingFailuresAreModelErrors) {
    const std::string path = text;
    struct Case {
        std::function<void()> call;
        const char* message;
        const char* condition;
    };
    // The same missing name Q gives different reports: RealReadMatrix fails while reading the
    // header, and IntegerReadArray fails because the name is not found.
    const Case cases[] = {
        {[&] { RealReadMatrix(path.c_str(), "Q", 1, 1); }, "Error reading matrix header", "ret<=1"},
        {[&] { IntegerReadArray(path.c_str(), "Q", 1); }, "Read of matrix failed", "found"},
        {[&] { RealReadMatrix(path.c_str(), "A", 3, 3); }, "Matrix dimension incorrect",
         "rows==amatrix.nrow && cols==amatrix.ncol"},
        {[&] { RealReadArray(path.c_str(), "A", 1); }, "vector requires exactly one vector non-unit dimension",
         "!found_non_one"},
        {[&] { RealReadArray(path.c_str(), "A", 3); }, "Current version can only read scalars, vectors, and matrices",
         "(ndims<=2)&&(ndims>=1)"},
        {[&] { RealReadArray(path.c_str(), "S", 2); }, "No string matrices allowed",
         "amatrix.type==doubleMatrix || amatrix.type==realMatrix || amatrix.type==integerMatrix"},
        {[&] { IntegerReadArray(path.c_str(), "A", 2); }, "Integer matrix required", "amatrix.type==integerMatrix"},
        {[&] { StringReadArray(path.c_str(), "A", 1); }, "Only string matrices allowed", "amatrix.type==charMatrix"},
        {[&] { StringReadArray(path.c_str(), "S", 2); }, "Current version can only read scalars and vectors",
         "(ndims<=1)&&(ndims>=1)"},
        {[&] { RealReadMatrix("/no/such/file", "A", 1, 1); }, "Not possible to open file", "ret==0"},
        {[&] { IntegerReadScalar(path.c_str(), "B"); }, "scalar requires exactly one element", "IntegerNrElements(a)==1"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(raises(c.call)) << c.message;
        bool found = false;
        for (const std::string& line : unit.host.messages()) {
            // The condition is matched together with the "Failed condition: " prefix and its
            // newline, so another check whose condition merely contains this one does not count.
            if (line.find(c.message) != std::string::npos &&
                line.find(std::string("Failed condition: ") + c.condition + "\n") != std::string::npos) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.message << " / " << c.condition;
        // Host messages and the error code are cleared after each case, so one case's report
        // cannot satisfy a later case.
        unit.host.clear();
        *ErrorCodeRef() = 0;
    }
}

// ReadMatrixNames gives an n x 2 string matrix with one row per matrix in file order: the name,
// then a kind. The char matrices Aclass and S are listed as "Unknown", the doubles as "Real" and
// the int matrix as "Integer".
TEST_F(MatrixFileFunctions, NamesOfTheMatrices) {
    const StringArray names = ReadMatrixNames(text.c_str());
    ASSERT_EQ(names.ndims, 2);
    ASSERT_EQ(names.dims[0], 5);
    ASSERT_EQ(names.dims[1], 2);
    const std::vector<std::string> expected = {"Aclass", "Unknown", "A", "Real", "B", "Integer",
                                               "V",      "Real",    "S", "Unknown"};
    // The ten strings follow row order, so names and kinds alternate.
    EXPECT_EQ(std::vector<std::string>(names.data, names.data + 10), expected);
}

// The test writes A fresh, appends B, then appends A again. A matrix appended under an existing
// name replaces the old one and lands after the others, so the file ends as B, then A, and A holds
// the newest values.
TEST_F(MatrixFileFunctions, WritingAndAppending) {
    const std::string path = folder.file("w.mat");
    int32_t dims[2] = {2, 2};
    double values[4] = {1, 2, 3, 4};
    // The array points at dims and values, so setting values[0] before each write changes what
    // that write stores: 1 for the first A, 10 for B, 100 for the second A.
    RealArray m{2, dims, values};
    // The last argument selects append, and 0 writes the file anew. A successful write returns 1.
    ASSERT_EQ(RealWriteMatrix(path.c_str(), "A", m, 0), 1);
    values[0] = 10;
    ASSERT_EQ(RealWriteMatrix(path.c_str(), "B", m, 1), 1);
    values[0] = 100;
    ASSERT_EQ(RealWriteMatrix(path.c_str(), "A", m, 1), 1);
    // B kept, the new A after it; the file reads back row by row as written.
    const StringArray names = ReadMatrixNames(path.c_str());
    ASSERT_EQ(names.dims[0], 2);
    EXPECT_STREQ(names.data[0], "B");
    // Index 2 is the name in the second row, because each row holds a name and a kind.
    EXPECT_STREQ(names.data[2], "A");
    const RealArray a = RealReadMatrix(path.c_str(), "A", 2, 2);
    EXPECT_EQ(std::vector<double>(a.data, a.data + 4), (std::vector<double>{100, 2, 3, 4}));
    const RealArray b = RealReadMatrix(path.c_str(), "B", 2, 2);
    EXPECT_EQ(b.data[0], 10.0);

    // A file that cannot be read whole is not replaced.
    const std::string damaged = folder.file("damaged.mat");
    // Trailing junk makes the existing file unreadable as a whole. An append to it must therefore
    // return 0, leave every byte as it was and explain itself in amatMessageBuffer.
    writeFile(damaged, readFile(path) + "junk");
    const std::string before = readFile(damaged);
    EXPECT_EQ(RealWriteMatrix(damaged.c_str(), "C", m, 1), 0);
    EXPECT_EQ(readFile(damaged), before);
    EXPECT_NE(std::string(amatMessageBuffer).find("Not possible to append matrix \"C\""), std::string::npos)
        << amatMessageBuffer;
    // Appending to a missing file writes the matrix alone.
    const std::string fresh = folder.file("fresh.mat");
    // Appending to a file that does not exist yet succeeds and leaves exactly one matrix in it.
    EXPECT_EQ(RealWriteMatrix(fresh.c_str(), "A", m, 1), 1);
    EXPECT_EQ(ReadMatrixNames(fresh.c_str()).dims[0], 1);
    // Only matrices.
    int32_t vectorDims[1] = {4};
    // A one-dimensional array is refused as a raised model error rather than with a 0 return.
    EXPECT_TRUE(raises([&] { RealWriteMatrix(path.c_str(), "V", RealArray{1, vectorDims, values}, 0); }));
    EXPECT_TRUE(reported("Only writing of matrices", "mat.ndims==2"));
}

// An append keeps at most 19 other matrices. With 20 distinct names present, adding a 21st returns
// 0 and leaves the file untouched. Rewriting an existing name such as M3 keeps only the other 19,
// so it succeeds and the count stays 20.
TEST_F(MatrixFileFunctions, AppendingRefusesToDropMatrices) {
    const std::string path = folder.file("many.mat");
    int32_t dims[2] = {1, 1};
    double value = 1;
    RealArray m{2, dims, &value};
    // Twenty appends of new names, M0 to M19, each of which must still succeed.
    for (int k = 0; k < 20; ++k) {
        const std::string name = "M" + std::to_string(k);
        ASSERT_EQ(RealWriteMatrix(path.c_str(), name.c_str(), m, 1), 1) << k;
    }
    const std::string before = readFile(path);
    EXPECT_EQ(RealWriteMatrix(path.c_str(), "New", m, 1), 0);
    EXPECT_EQ(readFile(path), before);
    EXPECT_NE(std::string(amatMessageBuffer).find("holds more than 19 other matrices"), std::string::npos);
    // Replacing one of them keeps the other 19.
    EXPECT_EQ(RealWriteMatrix(path.c_str(), "M3", m, 1), 1);
    EXPECT_EQ(ReadMatrixNames(path.c_str()).dims[0], 20);
}

// WriteMatrices takes a path and a count, then for each matrix a name, a code, a number of
// dimensions and the value. With 0 dimensions the value is passed plainly, otherwise an array
// pointer is passed. In these calls code 1 goes with integers, 3 with reals and 4 with strings.
TEST_F(MatrixFileFunctions, WriteMatricesEntries) {
    const std::string path = folder.file("entries.mat");
    int32_t dims[2] = {2, 2};
    double reals[4] = {1, 2, 3, 4};
    RealArray r{2, dims, reals};
    int32_t vdims[1] = {3};
    int32_t ints[3] = {5, 6, 7};
    IntegerArray v{1, vdims, ints};
    WriteMatrices(path.c_str(), 4, "i", 1, 0, 42, "x", 3, 0, 2.5, "s", 4, 0, "text", "R", 3, 2, &r);
    // The integer vector goes to its own file and reads back with one dimension as 5, 6, 7.
    WriteMatrices(folder.file("v.mat").c_str(), 1, "v", 1, 1, &v);
    EXPECT_EQ(IntegerReadScalar(path.c_str(), "i"), 42);
    EXPECT_EQ(RealReadScalar(path.c_str(), "x"), 2.5);
    EXPECT_STREQ(StringReadScalar(path.c_str(), "s"), "text");
    const RealArray back = RealReadMatrix(path.c_str(), "R", 2, 2);
    EXPECT_EQ(std::vector<double>(back.data, back.data + 4), (std::vector<double>{1, 2, 3, 4}));
    const IntegerArray vb = IntegerReadArray(folder.file("v.mat").c_str(), "v", 1);
    EXPECT_EQ(std::vector<int32_t>(vb.data, vb.data + 3), (std::vector<int32_t>{5, 6, 7}));

    // Code 2 with a plain scalar makes the write itself fail, and the failure is reported as the
    // "ret==0" check.
    EXPECT_TRUE(raises([&] { WriteMatrices(path.c_str(), 1, "q", 2, 0, 1); }));
    EXPECT_TRUE(reported("Write of matrix must succeed", "ret==0"));
    // Three dimensions are refused before anything is written.
    EXPECT_TRUE(raises([&] { WriteMatrices(path.c_str(), 1, "q", 3, 3, &r); }));
    EXPECT_TRUE(reported("Current version can only write scalars, vectors and matrices", "ndims>=0 && ndims<=2"));
    char* texts[4] = {const_cast<char*>("a"), const_cast<char*>("b"), const_cast<char*>("c"),
                      const_cast<char*>("d")};
    StringArray s2{2, dims, texts};
    EXPECT_TRUE(raises([&] { WriteMatrices(path.c_str(), 1, "s", 4, 2, &s2); }));
    // An output file that cannot be opened is a model error even when there are no matrices to
    // write.
    EXPECT_TRUE(raises([&] { WriteMatrices("/no/such/folder/x.mat", 0); }));
    EXPECT_TRUE(reported("failed to open output file", "false"));
}

// The block views copy nothing. On a 2 x 3 x 2 array the view drops the first dimension, its dims
// point one past the original dims, and its data starts 6 elements in, the size of one 3 x 2
// block. A block index of 1 therefore selects the second block.
TEST_F(MatrixFileFunctions, ArrayBlockViews) {
    int32_t dims[3] = {2, 3, 2};
    double values[12];
    for (int k = 0; k < 12; ++k) values[k] = k;
    const RealArray view = RealArrayBlock(1, 1, RealArray{3, dims, values});
    EXPECT_EQ(view.ndims, 2);
    EXPECT_EQ(view.dims, dims + 1);
    EXPECT_EQ(view.data, values + 6);
    int32_t ints[4] = {0, 1, 2, 3};
    int32_t idims[2] = {2, 2};
    // In a 2 x 2 array one block is a row of 2, so the view starts at ints + 2. The string view
    // steps over the pointer array in the same way.
    EXPECT_EQ(IntegerArrayBlock(1, 1, IntegerArray{2, idims, ints}).data, ints + 2);
    char* texts[4] = {};
    EXPECT_EQ(StringArrayBlock(1, 1, StringArray{2, idims, texts}).data, texts + 2);
}

}  // namespace
