// Every size and index check of the array families, the arithmetic and the helpers: the
// violation gives its exact failed-check report, sets the error code and unwinds to the trap.
// Element counts beyond the stacks are reported as the element stack's exhaustion.
#include <math.h>
#include <stddef.h>

#include "test_array_family_fixture.h"

namespace array_test {
namespace {

// A record of an array of records: one Real word and an embedded Real array record.
struct SliceRecord {
    double x;
    RealArray field;
};
// The record size counted in doubles, so n records can be seen as an n x kSliceWords Real matrix
// over the same memory.
constexpr int32_t kSliceWords = sizeof(SliceRecord) / sizeof(double);

// Views a list of records as a two-dimensional Real array without copying. Its sizes come from
// AllocSizes on the size stack: first the record count, then the words per record.
RealArray records(SliceRecord* list, int32_t n) {
    RealArray a{2, AllocSizes(2), reinterpret_cast<double*>(list)};
    a.dims[0] = n;
    a.dims[1] = kSliceWords;
    return a;
}

// Two records whose field arrays hold 2 and 3 elements, so slicing that field must fail the
// homogeneity check. The data are static so the records still point at live memory while the check
// reads them.
void inhomogeneousRecordSlice() {
    static double first[2] = {1, 2};
    static double second[3] = {1, 2, 3};
    static SliceRecord list[2];
    // realVector supplies the sizes, and its data pointer is then replaced by the static array.
    list[0].field = realVector({0, 0});
    list[0].field.data = first;
    list[1].field = realVector({0, 0, 0});
    list[1].field.data = second;
    RealRecordArrayField(records(list, 2), offsetof(SliceRecord, field));
}

// A record with no elements of its own: huge sizes over a tiny buffer. Only operations that
// refuse it before touching elements may receive it.
RealArray hugeVector(int32_t n) {
    // A single static element backs every huge vector, so only its dims claim n elements. An
    // operation that touched the elements would run past the buffer, which is why only refusing
    // operations may take it.
    static double nothing[1];
    RealArray a{1, AllocSizes(1), nothing};
    a.dims[0] = n;
    return a;
}

// Every index check in every family shares this message and condition text.
constexpr char kIndexMessage[] = "Index out of bounds";
constexpr char kIndexCondition[] = "(j>=1)&&(j<=dim)";

// Each case gives a name, a call that breaks one check, and the message and condition expected in
// the report. Indices count from 1: getting element (1, 4) of a 2 x 3 array fails the column bound
// 3, and setting (0, 1) fails the lower bound. RealMatrix of a 2 x 3 x 2 array fails because
// keeping the first two sizes gives 6 elements against 12. For cat the first argument is the
// dimension, so 0 and 3 fall outside a two-dimensional operand.
const CheckCase kRealFamilyChecks[] = {
    {"assign", [] { RealAssign(realVector({1, 2, 3}), realVector({1, 2})); }, "Array dimensions did not match",
     "RealMatchingSizes(a,b)"},
    {"element address", [] { RealElementAddress(real({2, 3}), 3, 1); }, kIndexMessage, kIndexCondition},
    {"get element", [] { RealGetElement(real({2, 3}), 1, 4); }, kIndexMessage, kIndexCondition},
    {"set element", [] { RealSetElement(1.0, real({2, 3}), 0, 1); }, kIndexMessage, kIndexCondition},
    {"size 0", [] { RealSize(real({2, 3}), 0); }, "Size must be between 1 and ndims of array",
     "(i>=1)&&(i<=a.ndims)"},
    {"size beyond", [] { RealSize(real({2, 3}), 3); }, "Size must be between 1 and ndims of array",
     "(i>=1)&&(i<=a.ndims)"},
    {"array of arrays", [] { RealArrayOfArrays(2, realVector({1, 2}), realVector({1, 2, 3})); },
     "Arrays in array must be of equal sizes", "RealMatchingSizes(first,next)"},
    {"record slice of nothing", [] { RealRecordArrayField(real({0, kSliceWords}), offsetof(SliceRecord, field)); },
     "Can only make record slices of non-empty arrays", "RealNrElements(a)>0"},
    {"record slice inhomogeneous", inhomogeneousRecordSlice, "Can only slice homogenous record arrays",
     "RealMatchingSizes(elemi,elem)"},
    {"cat ndims", [] { RealCat(1, 2, real({2, 1}), realVector({1})); }, "Number of dimensions must match for cat",
     "a.ndims==first.ndims"},
    {"cat sizes", [] { RealCat(2, 2, real({2, 1}), real({3, 1})); }, "Sizes must match for cat",
     "first.dims[j]==a.dims[j]"},
    {"cat dimension 0", [] { RealCat(0, 1, real({2, 1})); }, "Dimension must be between 1 and ndims for cat",
     "(k>=1)&&(k<=first.ndims)"},
    {"cat dimension beyond", [] { RealCat(3, 2, real({2, 1}), real({2, 1})); },
     "Dimension must be between 1 and ndims for cat", "(k>=1)&&(k<=first.ndims)"},
    {"promote", [] { RealPromote(real({1, 1, 1}), 2); }, "Promote cannot decrease number of dimensions",
     "n>=a.ndims"},
    {"scalar", [] { RealScalar(real({1, 2})); }, "scalar requires exactly one element", "RealNrElements(a)==1"},
    {"vector", [] { RealVector(real({2, 3})); }, "vector requires exactly one vector non-unit dimension",
     "!found_non_one"},
    {"matrix", [] { RealMatrix(real({2, 3, 2})); }, "matrix requires size(x,i)=1 for i>2",
     "RealNrElements(a)==RealNrElements(res)"},
};

// In these calls the result comes first and the operands after it; that is why "add result" passes
// a 3-vector first and two 2-vectors after. Each product case breaks exactly one check. For
// example, a 2 x 2 result with a 2 x 3 and a 2 x 2 operand passes the row check (2 against 2) and
// the column check (2 against 2) and fails only the inner match of 3 against 2. Dividing even an
// empty array by zero is refused.
const CheckCase kRealArithmeticChecks[] = {
    {"add arguments", [] { RealAdd(real({2}), real({2}), real({3})); }, "Add of arrays require arguments of matching size",
     "RealMatchingSizes(a,b)"},
    {"add result", [] { RealAdd(real({3}), real({2}), real({2})); }, "Add of arrays require result of matching size",
     "RealMatchingSizes(res,a)"},
    {"add new", [] { RealAddNew(real({2, 1}), real({2})); }, "Add of arrays require arguments of matching size",
     "RealMatchingSizes(a,b)"},
    {"subtract arguments", [] { RealSubtract(real({2}), real({2}), real({1, 2})); },
     "Subtract of arrays require arguments of matching size", "RealMatchingSizes(a,b)"},
    {"subtract result", [] { RealSubtract(real({2, 1}), real({2}), real({2})); },
     "Subtract of arrays require result of matching size", "RealMatchingSizes(res,a)"},
    {"scale result", [] { RealScale(real({3}), real({2}), 2.0); }, "Array times scalar require result of matching size",
     "RealMatchingSizes(res,a)"},
    {"negate result", [] { RealNegate(real({3}), real({2})); }, "Negating a matrix require result of matching size",
     "RealMatchingSizes(res,a)"},
    {"scale div by zero", [] { RealScaleDiv(real({0}), 0.0); }, "Division by zero in function RealScaleDiv", "t!=0"},
    {"relative difference", [] { RealRelativeDifference(realVector({1, 2}), realVector({1})); }, "Diff",
     "max_elem==RealNrElements(b)"},
    {"transpose", [] { RealTranspose(realVector({1, 2})); }, "transpose requires ndims>=2", "a.ndims>=2"},
    {"outer first", [] { RealOuterProduct(real({1, 1}), realVector({1})); },
     "Outerproduct require a vector as first argument", "a.ndims==1"},
    {"outer second", [] { RealOuterProduct(realVector({1}), real({1, 1})); },
     "Outerproduct require a vector as second argument", "b.ndims==1"},
    {"symmetric ndims", [] { RealSymmetric(realVector({1})); }, "symmetric requires ndims==2", "a.ndims==2"},
    {"symmetric square", [] { RealSymmetric(real({2, 3})); }, "symmetric requires square matrix",
     "a.dims[0]==a.dims[1]"},
    {"diagonal", [] { RealDiagonal(real({2, 2})); }, "diagonal requires vector input", "a.ndims==1"},
    {"cross vectors", [] { RealCross(real({3, 1}), realVector({1, 2, 3})); }, "cross requires vector input",
     "(x.ndims==1)&&(y.ndims==1)"},
    {"cross first", [] { RealCross(realVector({1, 2}), realVector({1, 2, 3})); },
     "cross requires 3-vector input for first argument", "x.dims[0]==3"},
    {"cross second", [] { RealCross(realVector({1, 2, 3}), realVector({1, 2, 3, 4})); },
     "cross requires 3-vector input for second argument", "y.dims[0]==3"},
    {"skew vector", [] { RealSkew(real({3, 1})); }, "skew requires vector input", "x.ndims==1"},
    {"skew length", [] { RealSkew(realVector({1, 2})); }, "skew requires 3-vector input", "x.dims[0]==3"},
    {"matrix product result", [] { RealMatrixProduct(real({2}), real({2, 2}), real({2, 2})); },
     "Matrix multiply gives a matrix as result", "res.ndims==2"},
    {"matrix product first", [] { RealMatrixProduct(real({2, 2}), real({2}), real({2, 2})); },
     "Matrix multiply requires that first operand is a matrix", "a.ndims==2"},
    {"matrix product second", [] { RealMatrixProduct(real({2, 2}), real({2, 2}), real({2, 2, 1})); },
     "Matrix multiply requires that second operand is a matrix", "b.ndims==2"},
    {"matrix product rows", [] { RealMatrixProduct(real({3, 2}), real({2, 2}), real({2, 2})); },
     "Matrix multiply requires that first dimension of result and first argument match", "res.dims[0]==a.dims[0]"},
    {"matrix product columns", [] { RealMatrixProduct(real({2, 3}), real({2, 2}), real({2, 2})); },
     "Matrix multiply requires that second dimension of result and second argument match", "res.dims[1]==b.dims[1]"},
    {"matrix product inner", [] { RealMatrixProduct(real({2, 2}), real({2, 3}), real({2, 2})); },
     "Matrix multiply requires that inner dimensions of operands match", "a.dims[1]==b.dims[0]"},
    {"matrix product new of a vector", [] { RealMatrixProductNew(real({2}), real({2, 2})); },
     "Matrix multiply requires that first operand is a matrix", "a.ndims==2"},
    {"matrix vector first", [] { RealMatrixVectorProduct(real({2}), real({2}), real({2})); },
     "Matrix times vector requires a matrix as first operand", "a.ndims==2"},
    {"matrix vector second", [] { RealMatrixVectorProduct(real({2}), real({2, 2}), real({2, 1})); },
     "Matrix times vector requires a vector as second operand", "b.ndims==1"},
    {"matrix vector result", [] { RealMatrixVectorProduct(real({2, 1}), real({2, 2}), real({2})); },
     "Matrix times vector gives a vector result", "res.ndims==1"},
    {"matrix vector rows", [] { RealMatrixVectorProduct(real({3}), real({2, 2}), real({2})); },
     "Matrix times vector: requires size(M*v,1)=size(M,1)", "res.dims[0]==a.dims[0]"},
    {"matrix vector inner", [] { RealMatrixVectorProductNew(real({2, 3}), real({2})); },
     "Matrix times vector: requires size(M,2)==size(v,1)", "a.dims[1]==b.dims[0]"},
    {"vector matrix first", [] { RealVectorMatrixProduct(real({2}), real({2, 2}), real({2, 2})); },
     "Vector times matrix requires a vector as first operand", "a.ndims==1"},
    {"vector matrix second", [] { RealVectorMatrixProduct(real({2}), real({2}), real({2})); },
     "Vector times matrix requires a matrix as second operand", "b.ndims==2"},
    {"vector matrix result", [] { RealVectorMatrixProduct(real({2, 1}), real({2}), real({2, 2})); },
     "Vector times matrix gives a vector result", "res.ndims==1"},
    {"vector matrix columns", [] { RealVectorMatrixProduct(real({2}), real({2}), real({2, 3})); },
     "Vector times matrix: requires size(v*M,1)=size(M,2)", "res.dims[0]==b.dims[1]"},
    {"vector matrix inner", [] { RealVectorMatrixProductNew(real({3}), real({2, 2})); },
     "Vector times matrix: requires size(v,1)=size(M,1)", "a.dims[0]==b.dims[0]"},
    {"scalar product first", [] { RealScalarProduct(real({1, 1}), real({1})); },
     "Scalar product requires vector as first operand", "a.ndims==1"},
    {"scalar product second", [] { RealScalarProduct(real({1}), real({1, 1})); },
     "Scalar product requires vector as second operand", "b.ndims==1"},
    {"scalar product sizes", [] { RealScalarProduct(real({2}), real({3})); },
     "Scalar product requires vectors of matching size", "a.dims[0]==b.dims[0]"},
    {"power exponent", [] { RealMatrixPower(real({2, 2}), -1); }, "Matrices can only be raised to positive integer",
     "n>=0"},
    {"power matrix", [] { RealMatrixPower(real({2}), 2); },
     "Matrix raised to a positive integer requires a matrix as first operand", "a.ndims==2"},
    {"power square", [] { RealMatrixPower(real({2, 3}), 2); },
     "Matrix raised to a positive integer requires a square matrix as first operand", "a.dims[0]==a.dims[1]"},
    {"range step 0", [] { RealRange(0, 1, 0); }, "range requires non-zero stride", "stride!=0"},
    {"linspace", [] { RealLinspace(0, 1, 1); }, "Linspace number of point>=2", "n>=2"},
};

// The same checks over Integer arrays, with the Integer names in the condition texts. The record
// slice case takes the records as a Real array, so its condition names RealNrElements. The second
// argument is the field offset, as in the Real case.
const CheckCase kIntegerFamilyChecks[] = {
    {"assign", [] { IntegerAssign(integer({2}), integer({3})); }, "Array dimensions did not match",
     "IntegerMatchingSizes(a,b)"},
    {"get element", [] { IntegerGetElement(integer({2, 3}), 3, 1); }, kIndexMessage, kIndexCondition},
    {"set element", [] { IntegerSetElement(1, integer({2}), 0); }, kIndexMessage, kIndexCondition},
    {"size", [] { IntegerSize(integer({2}), 2); }, "Size must be between 1 and ndims of array",
     "(i>=1)&&(i<=a.ndims)"},
    {"array of arrays", [] { IntegerArrayOfArrays(2, integer({2}), integer({1, 2})); },
     "Arrays in array must be of equal sizes", "IntegerMatchingSizes(first,next)"},
    {"record slice of nothing", [] { IntegerRecordArrayField(real({0, 4}), 8); },
     "Can only make record slices of non-empty arrays", "RealNrElements(a)>0"},
    {"cat sizes", [] { IntegerCat(1, 2, integer({1, 2}), integer({1, 3})); }, "Sizes must match for cat",
     "first.dims[j]==a.dims[j]"},
    {"cat dimension", [] { IntegerCat(2, 1, integer({3})); }, "Dimension must be between 1 and ndims for cat",
     "(k>=1)&&(k<=first.ndims)"},
    {"promote", [] { IntegerPromote(integer({1, 1}), 1); }, "Promote cannot decrease number of dimensions",
     "n>=a.ndims"},
    {"scalar", [] { IntegerScalar(integer({2})); }, "scalar requires exactly one element", "IntegerNrElements(a)==1"},
    {"vector", [] { IntegerVector(integer({2, 1, 2})); }, "vector requires exactly one vector non-unit dimension",
     "!found_non_one"},
    {"matrix", [] { IntegerMatrix(integer({1, 1, 2})); }, "matrix requires size(x,i)=1 for i>2",
     "IntegerNrElements(a)==IntegerNrElements(res)"},
    {"transpose", [] { IntegerTranspose(integer({2})); }, "transpose requires ndims>=2", "a.ndims>=2"},
    {"symmetric", [] { IntegerSymmetric(integer({1, 2})); }, "symmetric requires square matrix",
     "a.dims[0]==a.dims[1]"},
    {"add arguments", [] { IntegerAddNew(integer({2}), integer({3})); },
     "Add of arrays require arguments of matching size", "IntegerMatchingSizes(a,b)"},
    {"add result", [] { IntegerAdd(integer({1}), integer({2}), integer({2})); },
     "Add of arrays require result of matching size", "IntegerMatchingSizes(res,a)"},
    {"subtract arguments", [] { IntegerSubtractNew(integer({2}), integer({3})); },
     "Subtract of arrays require arguments of matching size", "IntegerMatchingSizes(a,b)"},
    {"subtract result", [] { IntegerSubtract(integer({1}), integer({2}), integer({2})); },
     "Subtract of arrays require result of matching size", "IntegerMatchingSizes(res,a)"},
    {"scale result", [] { IntegerScale(integer({1}), integer({2}), 3); },
     "Array times scalar require result of matching size", "IntegerMatchingSizes(res,a)"},
    {"negate result", [] { IntegerNegate(integer({1}), integer({2})); },
     "Negating a matrix require result of matching size", "IntegerMatchingSizes(res,a)"},
    {"outer", [] { IntegerOuterProduct(integer({1}), integer({1, 1})); },
     "Outerproduct require a vector as second argument", "b.ndims==1"},
    {"diagonal", [] { IntegerDiagonal(integer({1, 1})); }, "diagonal requires vector input", "a.ndims==1"},
    {"cross", [] { IntegerCross(integer({3}), integer({2})); }, "cross requires 3-vector input for second argument",
     "y.dims[0]==3"},
    {"skew", [] { IntegerSkew(integer({4})); }, "skew requires 3-vector input", "x.dims[0]==3"},
    {"matrix product", [] { IntegerMatrixProductNew(integer({2, 3}), integer({2, 3})); },
     "Matrix multiply requires that inner dimensions of operands match", "a.dims[1]==b.dims[0]"},
    {"matrix vector", [] { IntegerMatrixVectorProductNew(integer({2, 3}), integer({2})); },
     "Matrix times vector: requires size(M,2)==size(v,1)", "a.dims[1]==b.dims[0]"},
    {"vector matrix", [] { IntegerVectorMatrixProduct(integer({3}), integer({2}), integer({2, 2})); },
     "Vector times matrix: requires size(v*M,1)=size(M,2)", "res.dims[0]==b.dims[1]"},
    {"scalar product", [] { IntegerScalarProduct(integer({2}), integer({1})); },
     "Scalar product requires vectors of matching size", "a.dims[0]==b.dims[0]"},
    {"power", [] { IntegerMatrixPower(integer({2, 2}), -3); }, "Matrices can only be raised to positive integer",
     "n>=0"},
    {"range step 0", [] { IntegerRange(1, 5, 0); }, "range requires non-zero stride", "stride!=0"},
};

// text({}) has no dimensions, so transposing it fails ndims>=2. text({0}) has no elements, so it
// cannot be a scalar. A 2 x 1 array is two-dimensional but not square.
const CheckCase kStringFamilyChecks[] = {
    {"assign", [] { StringAssign(text({2}), text({3})); }, "Array dimensions did not match",
     "StringMatchingSizes(a,b)"},
    {"get element", [] { StringGetElement(text({2}), 3); }, kIndexMessage, kIndexCondition},
    {"array of arrays", [] { StringArrayOfArrays(2, text({1}), text({2})); }, "Arrays in array must be of equal sizes",
     "StringMatchingSizes(first,next)"},
    {"record slice of nothing", [] { StringRecordArrayField(real({0, 4}), 8); },
     "Can only make record slices of non-empty arrays", "RealNrElements(a)>0"},
    {"cat ndims", [] { StringCat(1, 2, text({1}), text({1, 1})); }, "Number of dimensions must match for cat",
     "a.ndims==first.ndims"},
    {"scalar", [] { StringScalar(text({0})); }, "scalar requires exactly one element", "StringNrElements(a)==1"},
    {"vector", [] { StringVector(text({2, 2})); }, "vector requires exactly one vector non-unit dimension",
     "!found_non_one"},
    {"matrix", [] { StringMatrix(text({1, 2, 3})); }, "matrix requires size(x,i)=1 for i>2",
     "StringNrElements(a)==StringNrElements(res)"},
    {"transpose", [] { StringTranspose(text({})); }, "transpose requires ndims>=2", "a.ndims>=2"},
    {"symmetric ndims", [] { StringSymmetric(text({2})); }, "symmetric requires ndims==2", "a.ndims==2"},
    {"symmetric square", [] { StringSymmetric(text({2, 1})); }, "symmetric requires square matrix",
     "a.dims[0]==a.dims[1]"},
};

// Judged by the conditions, ArrayWhen takes a condition, an evaluation and a state array. The
// first case gives 2 conditions against 3 evaluations, and the second gives a state of 1 element
// against 2 conditions.
const CheckCase kHelperChecks[] = {
    {"when shapes", [] { int fired = 0; ArrayWhen(integer({2}), integer({3}), integer({2}), 1, &fired); },
     "Internal error in array when.", "IntegerMatchingSizes(cond,eval)"},
    {"when state", [] { int fired = 0; ArrayWhen(integer({2}), integer({2}), integer({1}), 1, &fired); },
     "Internal error in array when.", "IntegerNrElements(state)==IntegerNrElements(cond)"},
    {"and", [] { BooleanAnd(integer({2}), integer({3})); }, "and of arrays require arguments of matching size",
     "IntegerMatchingSizes(a,b)"},
    {"or", [] { BooleanOr(integer({2, 1}), integer({2})); }, "or of arrays require arguments of matching size",
     "IntegerMatchingSizes(a,b)"},
    {"inverse of a vector", [] { RealMatrixInverse(real({2})); }, "Can only invert matrices", "A.ndims==2"},
    {"inverse of a non-square matrix", [] { RealMatrixInverse(real({2, 3})); }, "Can only invert square matrices",
     "A.dims[0]==A.dims[1]"},
};

// The exhaustion reports of the Real, Integer and String element stacks. Each has a condition
// requiring that the stack top stays below that stack's end.
constexpr char kRealsExhausted[] =
    "Out of memory for reals\nIt could due to too large matrices, infinite recursion, or uninitialized "
    "variables.\nYou can change the memory size by setting the variable Advanced.RealBufferSize.";
constexpr char kRealsCondition[] = "currentMark.place.Realbuffer<EndRealbuffer";
constexpr char kIntegersExhausted[] =
    "Out of memory for integers\nIt could due to too large matrices, infinite recursion, or uninitialized "
    "variables.\nYou can increase the size of 'Integerbuffer' in quarvo/source/matrixop.";
constexpr char kIntegersCondition[] = "currentMark.place.Integerbuffer<EndIntegerbuffer";
constexpr char kStringsExhausted[] =
    "Out of memory for strings\nIt could due to too large matrices, infinite recursion, or uninitialized "
    "variables.\nYou can increase the size of 'Stringbuffer' in quarvo/source/matrixop.";
constexpr char kStringsCondition[] = "currentMark.place.Stringbuffer<EndStringbuffer";

// Counts whose 32-bit product or sum wraps to something small or negative: they must never
// give a short array whose dims claim more elements.
const CheckCase kCountsBeyondTheStacks[] = {
    {"construct 2^32", [] { RealConstruct(2, 65536, 65536); }, kRealsExhausted, kRealsCondition},
    {"construct negative", [] { IntegerConstruct(1, -1); }, kIntegersExhausted, kIntegersCondition},
    {"construct vector negative", [] { RealConstructVector(-2); }, kRealsExhausted, kRealsCondition},
    {"construct matrix 2^32", [] { StringConstructMatrix(65536, 65536); }, kStringsExhausted, kStringsCondition},
    {"fill new 2^33", [] { RealFillNew(1.0, 3, 2, 65536, 65536); }, kRealsExhausted, kRealsCondition},
    {"fill array 2^32", [] { IntegerFillArray(integer({2}, {1, 2}), 2, 65536, 32768); }, kIntegersExhausted,
     kIntegersCondition},
    {"array of arrays 3*2^30", [] { RealArrayOfArrays(3, hugeVector(1 << 30), hugeVector(1 << 30), hugeVector(1 << 30)); },
     kRealsExhausted, kRealsCondition},
    {"cat sum beyond 2^31", [] { RealCat(1, 2, hugeVector(1500000000), hugeVector(1500000000)); }, kRealsExhausted,
     kRealsCondition},
    {"promote scalar negative", [] { RealPromoteScalar(1.0, -1); },
     "Out of memory for array dimensions\nIt could due to too many matrices, infinite recursion, or uninitialized "
     "variables.\nYou can increase the size of 'Sizebuffer' in quarvo/source/matrixop.",
     "currentMark.place.Sizebuffer<EndSizebuffer"},
    {"real range of 1e10 elements", [] { RealRange(0, 1e10, 1); }, kRealsExhausted, kRealsCondition},
    {"integer range of 2^31 elements", [] { IntegerRange(0, INT32_MAX, 1); }, kIntegersExhausted,
     kIntegersCondition},
};

// The marks are reset before each case so the leftovers of an earlier case cannot exhaust a stack
// or shift the next one. The scoped trace names the case in any failure.
class ArrayChecks : public ArrayFamily {
protected:
    void expectEveryCheckReported(const CheckCase* begin, const CheckCase* end) {
        for (const CheckCase* check = begin; check != end; ++check) {
            SCOPED_TRACE(check->name);
            ResetMarks();
            EXPECT_TRUE(raisesReport(check->call, check->message, check->condition));
        }
    }
};

TEST_F(ArrayChecks, RealFamilyChecksReportTheirConditionAndUnwind) {
    expectEveryCheckReported(std::begin(kRealFamilyChecks), std::end(kRealFamilyChecks));
}

TEST_F(ArrayChecks, RealArithmeticChecksReportTheirConditionAndUnwind) {
    expectEveryCheckReported(std::begin(kRealArithmeticChecks), std::end(kRealArithmeticChecks));
}

TEST_F(ArrayChecks, IntegerFamilyChecksUseTheIntegerConditionTexts) {
    expectEveryCheckReported(std::begin(kIntegerFamilyChecks), std::end(kIntegerFamilyChecks));
}

TEST_F(ArrayChecks, StringFamilyChecksUseTheStringConditionTexts) {
    expectEveryCheckReported(std::begin(kStringFamilyChecks), std::end(kStringFamilyChecks));
}

TEST_F(ArrayChecks, HelperChecksReportTheirConditionAndUnwind) {
    expectEveryCheckReported(std::begin(kHelperChecks), std::end(kHelperChecks));
}

// 65536 x 65536 is 2^32, which wraps to 0 in 32 bits. Two vectors of 1500000000 sum to 3000000000,
// above INT32_MAX. Each of these, like a negative count of -1 or -2, must be reported as
// exhaustion rather than give a short array. RealPromoteScalar with -1 dimensions exhausts the
// size stack instead, and a Real range from 0 to 1e10 in steps of 1 would need about 1e10
// elements.
TEST_F(ArrayChecks, CountsBeyondTheStacksAreReportedAsExhaustion) {
    expectEveryCheckReported(std::begin(kCountsBeyondTheStacks), std::end(kCountsBeyondTheStacks));
}

// The checks of a product come in their stated order: with every operand wrong, the first
// check named is the one reported.
TEST_F(ArrayChecks, ProductChecksComeInTheirOrder) {
    // With the result and both operands all vectors, the matrix product reports the result's shape
    // first.
    EXPECT_TRUE(raisesReport([] { RealMatrixProduct(real({2}), real({2}), real({2})); },
                             "Matrix multiply gives a matrix as result", "res.ndims==2"));
    // The result is wrong here as well, yet matrix times vector and vector times matrix report the
    // first operand before the result.
    EXPECT_TRUE(raisesReport([] { RealMatrixVectorProduct(real({2, 2}), real({2}), real({2, 2})); },
                             "Matrix times vector requires a matrix as first operand", "a.ndims==2"));
    EXPECT_TRUE(raisesReport([] { RealVectorMatrixProduct(real({2, 2}), real({2, 2}), real({2})); },
                             "Vector times matrix requires a vector as first operand", "a.ndims==1"));
    // A zero divisor is refused before the other checks, even of an empty array.
    EXPECT_TRUE(raisesReport([] { RealScaleDiv(real({0}), 0.0); }, "Division by zero in function RealScaleDiv", "t!=0"));
}

// Without an armed trap a failed check reports and comes back; the operation then gives up
// without touching anything out of bounds.
TEST_F(ArrayChecks, WithoutATrapAFailedCheckReturnsHarmlessly) {
    // With the trap disarmed, each failed check reports and returns instead of unwinding. The old
    // flag is restored at the end so later tests unwind again.
    ThreadRuntimeContext* context = GetThreadContext();
    const int32_t armed = context->trapArmed;
    context->trapArmed = 0;
    RealArray target = realVector({7, 8});
    // Assigning 3 elements into 2 is refused, and the target keeps 7 and 8.
    RealAssign(target, realVector({1, 2, 3}));
    EXPECT_EQ(elementsOf(target), (std::vector<double>{7, 8}));
    // Index 5 of a 2-vector yields an address outside the target's elements. The test only
    // compares that address and never dereferences it.
    double* scratch = RealElementAddress(target, 5);
    EXPECT_TRUE(scratch < target.data || scratch >= target.data + 2);
    // Subscript-assigning at index 9 writes nothing, and the range 1 to 3 of a 2-vector gives an
    // array of 0 elements.
    RealSubscriptAssign(realVector({1}), target, kSubscriptIndex, 9, kSubscriptEnd);
    EXPECT_EQ(elementsOf(target), (std::vector<double>{7, 8}));
    RealArray picked = RealSubscript(target, kSubscriptRange, 1, 3, kSubscriptEnd);
    EXPECT_EQ(NrElementsOfDims(picked.ndims, picked.dims), 0);
    // The failed checks leave the error code at 1, and both reports are still recorded by the
    // host.
    EXPECT_EQ(*ErrorCodeRef(), 1);
    EXPECT_TRUE(reported("Array dimensions did not match", "RealMatchingSizes(a,b)"));
    EXPECT_TRUE(reported("Range subscripting: end out of range", "(stop >=1)&&(stop <=a.dims[a_dim])"));
    context->trapArmed = armed;
}

}  // namespace
}  // namespace array_test
