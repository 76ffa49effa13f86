// The String array family: pointers are copied, never texts; the dims report prints the texts;
// the reshapes, concatenation, record slices and the symmetric matrix move pointers.
#include <stddef.h>

#include "simple_strings.h"
#include "test_array_family_fixture.h"

namespace array_test {
namespace {

using StringArrayFamily = ArrayFamily;
using Texts = std::vector<char*>;
using Sizes = std::vector<int32_t>;

// Texts holds char*, so the constant texts are cast to compare by address with the elements.
// Nothing is written through the result.
char* t(const char* s) { return const_cast<char*>(s); }

// Four distinct constant texts whose addresses identify them. EXPECT_EQ on char* compares
// pointers, so a match below means the very same pointer was moved, not an equal copy of the text.
const char kP[] = "p";
const char kQ[] = "q";
const char kR[] = "r";
const char kS[] = "s";

// StringConstruct with 2 dims of sizes 2 and 3 takes 2*3 = 6 pointer slots from the String stack
// and none from the Real stack. The 1x4 matrix and the vector of 2 then take 4 + 2 more, 12 in
// all.
TEST_F(StringArrayFamily, ConstructionTakesPointersFromTheStringStack) {
    const StackPlaces before = places();
    StringArray a = StringConstruct(2, 2, 3);
    EXPECT_EQ(a.data, before.Stringbuffer);
    EXPECT_EQ(places().Stringbuffer, before.Stringbuffer + 6);
    EXPECT_EQ(places().Realbuffer, before.Realbuffer);
    EXPECT_EQ(dimsOf(StringConstructMatrix(1, 4)), (Sizes{1, 4}));
    EXPECT_EQ(dimsOf(StringConstructVector(2)), (Sizes{2}));
    EXPECT_EQ(places().Stringbuffer, before.Stringbuffer + 12);
}

// StringAssign copies b's pointers into a's own block. So a shows b's texts while its data block
// stays distinct from b's.
TEST_F(StringArrayFamily, AssignFillAndElementsShareTheTexts) {
    StringArray a = text({2}, {kP, kQ});
    StringArray b = text({2}, {kR, kS});
    StringAssign(a, b);
    EXPECT_EQ(a.data[0], kR);
    EXPECT_EQ(a.data[1], kS);
    EXPECT_NE(a.data, b.data);

    StringArray f = StringFill(text({2, 2}), kQ);
    for (char* element : elementsOf(f)) EXPECT_EQ(element, kQ);

    // Indices are 1-based and row-major. Element (2,1) of a 2x2 array is data[(2-1)*2 + (1-1)] =
    // data[2].
    StringSetElement(kP, f, 2, 1);
    EXPECT_EQ(StringGetElement(f, 2, 1), kP);
    EXPECT_EQ(f.data[2], kP);
    EXPECT_EQ(StringScalar(text({1, 1}, {kS})), kS);
}

// The report sends the number of dims, then each size, then each text, one message apiece. It
// returns the element count, here 2.
TEST_F(StringArrayFamily, PrintDimsWritesTheTextsAndCountsThem) {
    unit.host.clear();
    EXPECT_EQ(StringPrintDims(text({2}, {"a", "bc"})), 2);
    EXPECT_EQ(unit.host.messages(), (std::vector<std::string>{"Dims:  1", "  2", "a", "bc"}));
}

// For p q / r s in row-major order, the symmetric result keeps the upper triangle p, q, s and
// copies q below the diagonal. The transpose instead swaps q and r.
TEST_F(StringArrayFamily, SymmetricMirrorsTheUpperTriangle) {
    StringArray s = StringSymmetric(text({2, 2}, {kP, kQ, kR, kS}));
    EXPECT_EQ(elementsOf(s), (Texts{t(kP), t(kQ), t(kQ), t(kS)}));
    StringArray tr = StringTranspose(text({2, 2}, {kP, kQ, kR, kS}));
    EXPECT_EQ(elementsOf(tr), (Texts{t(kP), t(kR), t(kQ), t(kS)}));
}

TEST_F(StringArrayFamily, CompositionsMovePointers) {
    StringArray v = StringFromScalars(3, kP, kQ, kR);
    EXPECT_EQ(elementsOf(v), (Texts{t(kP), t(kQ), t(kR)}));
    StringArray grid = StringArrayOfArrays(2, v, StringFillNew(kS, 1, 3));
    EXPECT_EQ(dimsOf(grid), (Sizes{2, 3}));
    EXPECT_EQ(elementsOf(grid), (Texts{t(kP), t(kQ), t(kR), t(kS), t(kS), t(kS)}));
    // Concatenation along dimension 2 appends each row of the 2x1 array to the matching row of
    // grid. The rows become p q r | q and s s s | p, flattened row-major.
    StringArray wide = StringCat(2, 2, grid, text({2, 1}, {kQ, kP}));
    EXPECT_EQ(dimsOf(wide), (Sizes{2, 4}));
    EXPECT_EQ(elementsOf(wide), (Texts{t(kP), t(kQ), t(kR), t(kQ), t(kS), t(kS), t(kS), t(kP)}));
    StringArray repeated = StringFillArray(text({2}, {kP, kQ}), 1, 2);
    EXPECT_EQ(elementsOf(repeated), (Texts{t(kP), t(kQ), t(kP), t(kQ)}));

    // Promotion to 2 dims appends a trailing size of 1 and reuses v's data block rather than
    // copying pointers. StringVector of the promoted array returns that same block again.
    StringArray promoted = StringPromote(v, 2);
    EXPECT_EQ(dimsOf(promoted), (Sizes{3, 1}));
    EXPECT_EQ(promoted.data, v.data);
    EXPECT_EQ(elementsOf(StringPromoteScalar(kR, 2)), (Texts{t(kR)}));
    EXPECT_EQ(StringVector(promoted).data, v.data);
    EXPECT_EQ(dimsOf(StringMatrix(v)), (Sizes{3, 1}));
    EXPECT_EQ(StringSize(grid, 2), 3);
    EXPECT_EQ(elementsOf(StringSizes(grid)), (Sizes{2, 3}));
}

// Records of 4 words: a text pointer and an embedded String array record.
struct NamedRecord {
    // The pointer word of each record, read back as one String element per record by
    // StringRecordField.
    const char* name;
    StringArray tags;
};
// Record arrays are handed over as a Real array of doubles. Each record must therefore span whole
// double-sized words, and dims[1] below is that word count.
static_assert(sizeof(NamedRecord) % sizeof(double) == 0, "records are whole words");

TEST_F(StringArrayFamily, RecordSlicesOfTextFields) {
    char* firstTags[2] = {t(kP), t(kQ)};
    char* secondTags[2] = {t(kR), t(kS)};
    NamedRecord list[2] = {{"one", StringArrayView(firstTags, 1, 2)}, {"two", StringArrayView(secondTags, 1, 2)}};
    // The same memory viewed as a 2 x words Real array, the layout the record slice functions walk
    // with their byte offset.
    RealArray records{2, AllocSizes(2), reinterpret_cast<double*>(list)};
    records.dims[0] = 2;
    records.dims[1] = sizeof(NamedRecord) / sizeof(double);

    StringArray names = StringRecordField(records, offsetof(NamedRecord, name));
    EXPECT_EQ(elementsOf(names), (Texts{t(list[0].name), t(list[1].name)}));
    // Slicing an embedded array field stacks each record's 1x2 array as one row of the result,
    // giving dims {2, 2}.
    StringArray tags = StringRecordArrayField(records, offsetof(NamedRecord, tags));
    EXPECT_EQ(dimsOf(tags), (Sizes{2, 2}));
    EXPECT_EQ(elementsOf(tags), (Texts{t(kP), t(kQ), t(kR), t(kS)}));

    // Shrinking the second record's array to 1x1 makes the records unequal in shape. The slice is
    // then refused with a report naming the size check that failed.
    list[1].tags = StringArrayView(secondTags, 1, 1);
    EXPECT_TRUE(raisesReport([&] { StringRecordArrayField(records, offsetof(NamedRecord, tags)); },
                             "Can only slice homogenous record arrays", "StringMatchingSizes(elemi,elem)"));
}

// A text in the simple-string area does not outlive a reset of the marks once the area is reused.
// The persisted duplicate holds its own copy of that text, while a pointer outside the area, kP,
// is kept as it was.
TEST_F(StringArrayFamily, TextsOfTheSimpleStringAreaSurviveAResetOnlyWhenPersisted) {
    char* made = AllocSimpleString(5);
    strcpy(made, "hello");
    StringArray a = StringFromScalars(2, made, kP);
    ArrayMark mark = GetMark();
    StringArray kept = PersistStringArray(StringDuplicate(a));
    EXPECT_NE(kept.data[0], made);
    EXPECT_EQ(kept.data[1], kP);
    // Releasing the marks gives the area's room back, while a's first element still points into
    // it.
    RestoreMark(mark);
    ResetMarks();
    strcpy(AllocSimpleString(5), "xxxxx");  // the area is reused
    EXPECT_STREQ(a.data[0], "xxxxx");       // the unpersisted element now shows other text
    EXPECT_STREQ(kept.data[0], "hello");
}

}  // namespace
}  // namespace array_test
