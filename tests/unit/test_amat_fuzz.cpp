// A bounded fuzz run of the matrix-file reader as a unit test: mutations of valid text and
// binary files (bit flips, byte changes, cut ends, size fields set to extremes) are read whole;
// every read must end in a documented result code (the sanitizer build checks the memory).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "amat.h"
#include "test_amat_support.h"

using namespace amat_test;

namespace {

// Valid seeds: a binary file of every type in both storage orders, and a text file.
std::vector<std::string> seeds(const ScratchFolder& folder) {
    std::vector<std::string> result;
    // Both storage orders are written to the same path in turn, and the bytes are taken after each
    // close. An order whose open fails is skipped, which the seed count check in the test then
    // reports.
    for (int32_t bstruct : {kBinNormal, kBinTrans}) {
        const std::string path = folder.file("seed.mat");
        amatPutHandle h;
        if (amatPutOpen(path.c_str(), kBinaryFormat, bstruct, "Atrajectory", "1.1", nullptr, &h) != 0) continue;
        int32_t ints[4] = {1, 2, 3, 4};
        float floats[4] = {1, 2, 3, 4};
        double doubles[4] = {1, 2, 3, 4};
        const char* text[2] = {"ab", "cde"};
        amatrix m{};
        amatDefineMatrix("i", 2, 2, integerMatrix, ints, &m);
        amatPutMatrixPlain(&h, m);
        amatDefineMatrix("f", 2, 2, realMatrix, floats, &m);
        amatPutMatrixPlain(&h, m);
        amatDefineMatrix("d", 2, 2, doubleMatrix, doubles, &m);
        amatPutMatrixPlain(&h, m);
        amatDefineMatrix("c", 2, 0, charMatrix, text, &m);
        amatPutMatrixPlain(&h, m);
        // Only the transposed order also gets a matrix written row by row, through Rinit, two Rrow
        // calls and Rclose.
        if (bstruct == kBinTrans && amatPutRinit(&h, "rows", 2, realMatrix) == 0) {
            amatPutRrow(&h, floats);
            amatPutRrow(&h, floats + 2);
            amatPutRclose(&h);
        }
        amatPutClose(&h);
        result.push_back(readFile(path));
    }
    result.push_back(readFile(fixture("small_text.mat")));
    result.push_back(readFile(fixture("trajectory_text.mat")));
    return result;
}

// Applies one to four random edits. Each edit picks a position and does one of the following:
// flips a bit, replaces the byte, cuts the string there, overwrites the aligned 4-byte word with
// an extreme value, inserts 1 to 8 copies of a random byte, or inserts one character from newline,
// '#', parentheses, comma, backslash and 'n', which the text headers use.
std::string mutate(const std::string& seed, std::mt19937& random) {
    std::string s = seed;
    const int edits = 1 + static_cast<int>(random() % 4);
    // The loop stops once a cut has emptied the string, since random() % s.size() would then
    // divide by zero.
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = random() % s.size();
        switch (random() % 6) {
            case 0:
                s[at] = static_cast<char>(s[at] ^ (1 << (random() % 8)));
                break;
            case 1:
                s[at] = static_cast<char>(random());
                break;
            case 2:
                s.resize(at);
                break;
            case 3: {
                // A 32-bit field set to an extreme value.
                static const int32_t extremes[] = {0, -1, 1, INT32_MAX, INT32_MIN, 1000, 51, 65536, 0x40000000};
                const int32_t v = extremes[random() % (sizeof(extremes) / sizeof(extremes[0]))];
                // The position is aligned down to a multiple of 4: position 10 gives bytes 8 to
                // 11. The value is written in host byte order, and only when all 4 bytes lie
                // inside the string.
                const size_t field = (at / 4) * 4;
                if (field + 4 <= s.size()) memcpy(&s[field], &v, 4);
                break;
            }
            case 4:
                s.insert(at, 1 + random() % 8, static_cast<char>(random()));
                break;
            default:
                s.insert(at, std::string("\n#(,)\\n"), random() % 7, 1);
                break;
        }
    }
    return s;
}

// Each mutant is opened under two class names. Open may only return 0 to 5, and any non-zero
// result must leave the handle without a stream.
TEST(AmatFuzz, MutatedFilesGiveResultCodes) {
    ScratchFolder folder;
    const std::vector<std::string> valid = seeds(folder);
    ASSERT_EQ(valid.size(), 4u);
    // A fixed seed makes every run produce the same mutants, so a failure repeats.
    std::mt19937 random(20240611);
    const std::string path = folder.file("mutant.mat");
    int opened = 0, matrices = 0;
    for (int run = 0; run < 4000; ++run) {
        // run % 4 cycles through the four seeds in turn.
        writeFile(path, mutate(valid[run % valid.size()], random));
        for (const char* className : {"NoClass", "Atrajectory"}) {
            amatGetHandle h{};
            const int open = amatGetOpen(path.c_str(), className, nullptr, &h);
            ASSERT_TRUE(open >= 0 && open <= 5) << open;
            if (open != 0) {
                EXPECT_EQ(h.stream, nullptr);
                continue;
            }
            ++opened;
            for (int k = 0; k < 32; ++k) {
                amatrix m{};
                // k rotates the requested type over void, double and real-row. Every other read
                // passes doubleMatrix and a last argument of 1 instead of 0. A non-zero result
                // ends the reads of that file and must leave no data behind.
                const int32_t request = k % 3 == 0 ? voidMatrix : (k % 3 == 1 ? doubleMatrix : realRowMatrix);
                m.type = request;
                const int result = amatGetMatrix(&h, &m, k % 2 == 0 ? 0 : doubleMatrix, nullptr, k % 2);
                ASSERT_TRUE(result == 0 || result == 2 || result == 3 || result == 4) << result;
                if (result != 0) {
                    EXPECT_EQ(m.data, nullptr);
                    break;
                }
                ++matrices;
                EXPECT_GE(m.nrow, 0);
                EXPECT_GE(m.ncol, 0);
                // Each matrix is freed before the next read, so up to 32 reads per file do not
                // pile up.
                amatFreeMatrix(&m);
            }
            amatGetClose(&h);
        }
    }
    // The mutations leave many files readable in part.
    EXPECT_GT(opened, 1000);
    EXPECT_GT(matrices, 1000);
}

}  // namespace
