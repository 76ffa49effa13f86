// Trajectory files: the text form byte for byte, the binary layout with a row-wise data
// matrix, and the trajectory record's refusals.
#include <gtest/gtest.h>

#include <string>

#include "atraj.h"
#include "test_amat_support.h"

using namespace amat_test;

namespace {

// Copies the text of the last refusal so it can be compared with whole expected messages.
std::string message() { return amatMessageBuffer; }

// A trajectory of the signals Time and x with two data matrices; data_1 holds 2 rows.
void fillTrajectory(atrajObject* t) {
    // A failing ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_EQ(atrajInit(t, 2, 0), 0);
    // Names, descriptions and data come from calloc, malloc and strdup and are handed to the
    // trajectory's matrices through amatDefineMatrix; the caller never frees them itself and later
    // calls atrajFree.
    char** names = static_cast<char**>(calloc(2, sizeof(char*)));
    names[0] = strdup("Time");
    names[1] = strdup("x");
    char** descriptions = static_cast<char**>(calloc(2, sizeof(char*)));
    descriptions[0] = strdup("Time in seconds");
    descriptions[1] = strdup("state");
    auto* info = static_cast<int32_t*>(malloc(8 * sizeof(int32_t)));
    // These eight values fill the 2 x 4 matrix column by column: index 1 is (2,1) and index 7 is
    // (2,4), so row 2, for x, reads 1, 2, 0, -1.
    const int32_t columnOrder[8] = {0, 1, 1, 2, 0, 0, -1, -1};
    memcpy(info, columnOrder, sizeof(columnOrder));
    auto* first = static_cast<float*>(malloc(4 * sizeof(float)));
    // Also column by column: (1,1) = 0, (2,1) = 10, (1,2) = 1, (2,2) = 2.
    const float firstValues[4] = {0, 10, 1, 2};
    memcpy(first, firstValues, sizeof(firstValues));
    amatDefineMatrix(t->name.name, 2, 0, charMatrix, names, &t->name);
    amatDefineMatrix(t->descriptionMatrix.name, 2, 0, charMatrix, descriptions, &t->descriptionMatrix);
    amatDefineMatrix(t->dataInfo.name, 2, 4, integerMatrix, info, &t->dataInfo);
    amatDefineMatrix(t->data[0].name, 2, 2, realMatrix, first, &t->data[0]);
    // data_2 starts with 0 rows of 2 columns; atrajPutRow appends its rows.
    amatDefineMatrix(t->data[1].name, 0, 2, realMatrix, malloc(2 * sizeof(float)), &t->data[1]);
}

TEST(AtrajText, WritesTheGoldenFileByteForByte) {
    ScratchFolder folder;
    const std::string path = folder.file("traj.txt");
    atrajObject t;
    fillTrajectory(&t);
    amatPutHandle h;
    // Index 1 picks data[1], data_2, as the matrix filled row by row.
    ASSERT_EQ(atrajPutOpen(path.c_str(), &t, 1, kTextFormat, &h), 0) << message();
    const float rows[2][2] = {{0.0f, 1.0f}, {0.5f, 1.25f}};
    for (const auto& row : rows) ASSERT_EQ(atrajPutRow(&h, row), 0);
    ASSERT_EQ(atrajPutClose(&h, &t, 1), 0) << message();
    // The data storage of the matrices up to the row-wise one is released, their names stay.
    EXPECT_EQ(t.data[0].data, nullptr);
    EXPECT_EQ(t.data[1].data, nullptr);
    EXPECT_STREQ(t.data[1].name, "data_2");
    atrajFree(&t);
    EXPECT_EQ(t.nData, 0);
    // The file is compared with the stored fixture byte for byte, after atrajFree has reset nData
    // to 0.
    EXPECT_EQ(readFile(path), readFile(fixture("trajectory_text.mat")));
}

TEST(AtrajBinary, RowWiseDataMatrixIsCurrentAfterEveryRow) {
    ScratchFolder folder;
    const std::string path = folder.file("traj.mat");
    atrajObject t;
    fillTrajectory(&t);
    amatPutHandle h;
    ASSERT_EQ(atrajPutOpen(path.c_str(), &t, 1, kBinaryFormat, &h), 0) << message();
    const float row[2] = {0.25f, -1.0f};
    for (int k = 0; k < 3; ++k) ASSERT_EQ(atrajPutRow(&h, row), 0);

    // Before the close the reader sees data_1 transposed on file and data_2 with 3 rows.
    amatGetHandle g;
    // The file is read while h is still open, so each row already written must be on file.
    ASSERT_EQ(amatGetOpen(path.c_str(), "Atrajectory", "1.1", &g), 0) << message();
    // The row-wise matrix is stored transposed, which the reader reports here; data_2 counts 3
    // rows after three puts.
    EXPECT_EQ(g.transposed, 1);
    const char* expectedNames[] = {"name", "description", "dataInfo", "data_1", "data_2"};
    const int32_t expectedRows[] = {2, 2, 2, 2, 3};
    for (int k = 0; k < 5; ++k) {
        amatrix m{};
        ASSERT_EQ(amatGetNextMatrix(&g, &m), 0) << message();
        EXPECT_STREQ(m.name, expectedNames[k]);
        EXPECT_EQ(m.nrow, expectedRows[k]) << expectedNames[k];
        if (k == 2) {
            const auto* info = static_cast<const int32_t*>(m.data);
            EXPECT_EQ(info[1], 1);   // (2,1): x is in data_1
            EXPECT_EQ(info[7], -1);  // (2,4)
        }
        if (k == 3) {
            EXPECT_EQ(static_cast<const float*>(m.data)[1], 10.0f);  // (2,1)
        }
        amatFreeMatrix(&m);
    }
    amatGetClose(&g);
    ASSERT_EQ(atrajPutClose(&h, &t, 1), 0);
    atrajFree(&t);

    const std::string bytes = readFile(path);
    // Each record before data_1 is a 20-byte header, the name with its terminator and the data:
    // "Aclass" is 7 bytes with 4 strings of 11; "name" is 5 with 2 strings of 4 ("Time");
    // "description" is 12 with 2 of 15 ("Time in seconds"); "dataInfo" is 9 with 8 int32 values.
    const size_t aclass = 20 + 7 + 4 * 11;
    const size_t name = 20 + 5 + 2 * 4;
    const size_t description = 20 + 12 + 2 * 15;
    const size_t dataInfo = 20 + 9 + 8 * 4;
    const RecordHeader data1 = recordHeaderAt(bytes, aclass + name + description + dataInfo);
    EXPECT_EQ(data1.type, 10);
    EXPECT_EQ(data1.mrows, 2);
    EXPECT_EQ(data1.ncols, 2);

    // scipy reads data_2 in its stored, transposed shape: 2 rows by 3 columns, where the reader
    // above reported 3 rows.
    if (!scipyAvailable()) GTEST_SKIP() << "python3-scipy is not installed (scripts/setup-deps.sh)";
    bool ok = false;
    auto matrices = loadWithScipy(path, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(matrices["data_2"].rows, 2);
    EXPECT_EQ(matrices["data_2"].cols, 3);
    EXPECT_EQ(matrices["dataInfo"].values, (std::vector<double>{0, 1, 1, 2, 0, 0, -1, -1}));
}

TEST(AtrajBinary, NegativeIndexWritesEverythingInNormalOrder) {
    ScratchFolder folder;
    const std::string path = folder.file("whole.mat");
    atrajObject t;
    fillTrajectory(&t);
    amatPutHandle h;
    // An index of -1 names no row-wise matrix, so everything is written at open, no stream stays
    // open and nothing is transposed.
    ASSERT_EQ(atrajPutOpen(path.c_str(), &t, -1, kBinaryFormat, &h), 0) << message();
    EXPECT_EQ(h.stream, nullptr);
    EXPECT_EQ(atrajPutClose(&h, &t, -1), 0);
    atrajFree(&t);
    amatGetHandle g;
    ASSERT_EQ(amatGetOpen(path.c_str(), "Atrajectory", "1.1", &g), 0) << message();
    EXPECT_EQ(g.transposed, 0);
    EXPECT_STREQ(static_cast<char**>(g.classMatrix.data)[3], "binNormal");
    amatGetClose(&g);
}

// Init names the data matrices data_1, data_2 and so on; resize is refused while nData is non-zero
// and on bad counts or types, leaving the record as it was.
TEST(AtrajRecord, InitResizeAndRefusals) {
    atrajObject t;
    ASSERT_EQ(atrajInit(&t, 2, 0), 0);
    EXPECT_STREQ(t.data[0].name, "data_1");
    EXPECT_STREQ(t.data[1].name, "data_2");
    EXPECT_EQ(t.data[1].type, realMatrix);
    EXPECT_EQ(t.dataInfo.type, integerMatrix);
    EXPECT_EQ(t.dataInfo.ncol, 4);

    EXPECT_EQ(atrajResize(&t, 3, 1), 1);
    EXPECT_EQ(message(), "traj->nData (=2) of function atrajResize must be zero.\n");
    EXPECT_EQ(t.nData, 2);
    EXPECT_STREQ(t.data[1].name, "data_2");
    atrajFree(&t);

    EXPECT_EQ(atrajInit(&t, -1, 0), 1);
    EXPECT_EQ(message(), "Input argument nData=-1 of function atrajInit must be >= 0.\n");
    EXPECT_EQ(atrajInit(&t, 0, 0), 0);
    EXPECT_EQ(atrajResize(&t, -2, 0), 1);
    EXPECT_EQ(message(), "Input argument nDataNew=-2 of function atrajResize must be >= 0.\n");
    // Type code 7 is refused and nData stays 0; code 3 is accepted below.
    EXPECT_EQ(atrajResize(&t, 1, 7), 1);
    EXPECT_EQ(t.nData, 0);
    EXPECT_EQ(atrajResize(&t, 1, 3), 0);
    EXPECT_EQ(t.data[0].type, doubleRowMatrix);
    atrajFree(&t);
    // A null record is accepted by init, but resize and putOpen refuse it.
    EXPECT_EQ(atrajInit(nullptr, 1, 0), 0);
    EXPECT_EQ(atrajResize(nullptr, 1, 0), 1);
    EXPECT_EQ(message(), "Unexpected null-pointer");
    amatPutHandle h;
    EXPECT_EQ(atrajPutOpen("x.mat", nullptr, 0, kBinaryFormat, &h), 1);
}

}  // namespace
