// Modelica.Math.Special: the inverse error function by the rational approximations of
// Boost.Math (seven ranges, each a ratio of two polynomials), and the polynomial evaluation it
// uses.
#include <math.h>
#include <stdint.h>

#include "array_stacks.h"
#include "messages.h"
#include "modelica_function.h"
#include "noise_functions.h"
#include "real_array.h"

namespace {
// Function names handed to EnterModelicaFunction as each frame's label, and to DomainError as the
// function that raised the error.
constexpr char kErfInv[] = "Modelica.Math.Special.erfInv";
constexpr char kErfInvUtil[] = "Modelica.Math.Special.Internal.erfInvUtil";
constexpr char kPolyEval[] = "Modelica.Math.Special.Internal.polyEval";
constexpr char kLogName[] = "Modelica.Math.log";

// ---------------------------------------------------------------------------------------------
// Coefficients in ascending powers: range k has the numerator Pk and the denominator Qk.
// ---------------------------------------------------------------------------------------------

// clang-format off
constexpr double kP1[] = {-0.0005087819496582806, -0.008368748197417368, 0.03348066254097446, -0.012692614766297404,
                          -0.03656379714117627, 0.02198786811111689, 0.008226878746769157, -0.005387729650712429};
// Every denominator starts with 1.0, so polyEval of any Qk at zero gives 1.
constexpr double kQ1[] = {1.0, -0.9700050433032906, -1.5657455823417585, 1.5622155839842302,
                          0.662328840472003, -0.7122890234154284, -0.05273963823400997, 0.07952836873415717,
                          -0.0023339375937419, 0.0008862163904564247};
constexpr double kP2[] = {-0.20243350835593876, 0.10526468069939171, 8.3705032834312, 17.644729840837403,
                          -18.851064805871424, -44.6382324441787, 17.445385985570866, 21.12946554483405,
                          -3.6719225470772936};
constexpr double kQ2[] = {1.0, 6.242641248542475, 3.971343795334387, -28.66081804998,
                          -20.14326346804852, 48.560921310873994, 10.826866735546016, -22.643693341313973,
                          1.7211476576120028};
constexpr double kP3[] = {-0.1311027816799519, -0.16379404719331705, 0.11703015634199525, 0.38707973897260434,
                          0.3377855389120359, 0.14286953440815717, 0.029015791000532906, 0.0021455899538880526,
                          -6.794655751811263e-07, 2.8522533178221704e-08, -6.81149956853777e-10};
constexpr double kQ3[] = {1.0, 3.4662540724256723, 5.381683457070069, 4.778465929458438,
                          2.5930192162362027, 0.848854343457902, 0.15226433829533179, 0.011059242293464892};
constexpr double kP4[] = {-0.0350353787183178, -0.0022242652921344794, 0.018557330651423107, 0.009508047013259196,
                          0.0018712349281955923, 0.00015754461742496055, 4.60469890584318e-06, -2.304047769118826e-10,
                          2.6633922742578204e-12};
constexpr double kQ4[] = {1.0, 1.3653349817554064, 0.7620591645536234, 0.22009110576413124,
                          0.03415891436709477, 0.00263861676657016, 7.646752923027944e-05};
constexpr double kP5[] = {-0.016743100507663373, -0.0011295143874558028, 0.001056288621524929, 0.00020938631748758808,
                          1.4962478375834237e-05, 4.4969678992770644e-07, 4.625961635228786e-09, -2.811287356288318e-14,
                          9.905570997331033e-17};
constexpr double kQ5[] = {1.0, 0.5914293448864175, 0.1381518657490833, 0.016074608709367652,
                          0.0009640118070051656, 2.7533547476472603e-05, 2.82243172016108e-07};
constexpr double kP6[] = {-0.002497821279189813, -7.79190719229054e-06, 2.5472303741302746e-05, 1.6239777734251093e-06,
                          3.963410113048012e-08, 4.116328311909442e-10, 1.4559628671867504e-12, -1.1676501239718427e-18};
constexpr double kQ6[] = {1.0, 0.2071231122144225, 0.01694108381209759, 0.0006905382656226846,
                          1.4500735981823264e-05, 1.4443775662814415e-07, 5.097612765997785e-10};
constexpr double kP7[] = {-0.0005390429110190785, -2.8398759004727723e-07, 8.994651148922914e-07, 2.2934585926592085e-08,
                          2.2556144486350015e-10, 9.478466275030226e-13, 1.3588013010892486e-15, -3.4889039339994887e-22};
constexpr double kQ7[] = {1.0, 0.08457462340018994, 0.002820929847262647, 4.682929219408942e-05,
                          3.999688121938621e-07, 1.6180929088790448e-09, 2.315586083102596e-12};
// clang-format on

constexpr int kRanges = 7;

// The lengths are int32_t so that they can go straight into the Real-array constructor and
// polyEval's element count.
struct RangeCoefficients {
    const double* p;
    int32_t pLength;
    const double* q;
    int32_t qLength;
    const char* pText;  // the guarded division's numerator and denominator texts
    const char* qText;
};

// The lengths are taken from the array sizes at compile time, so a table entry always matches the
// length of its coefficient array.
template <size_t P, size_t Q>
constexpr RangeCoefficients range(const double (&p)[P], const double (&q)[Q], const char* pText, const char* qText) {
    return {p, int32_t(P), q, int32_t(Q), pText, qText};
}

// Entry k holds range k+1. Only entry 0 is evaluated at p; the others are evaluated at a shifted
// variable xs.
constexpr RangeCoefficients kCoefficients[kRanges] = {
    range(kP1, kQ1, "Modelica.Math.Special.Internal.polyEval(P1, p)", "Modelica.Math.Special.Internal.polyEval(Q1, p)"),
    range(kP2, kQ2, "Modelica.Math.Special.Internal.polyEval(P2, xs)",
          "Modelica.Math.Special.Internal.polyEval(Q2, xs)"),
    range(kP3, kQ3, "Modelica.Math.Special.Internal.polyEval(P3, xs)",
          "Modelica.Math.Special.Internal.polyEval(Q3, xs)"),
    range(kP4, kQ4, "Modelica.Math.Special.Internal.polyEval(P4, xs)",
          "Modelica.Math.Special.Internal.polyEval(Q4, xs)"),
    range(kP5, kQ5, "Modelica.Math.Special.Internal.polyEval(P5, xs)",
          "Modelica.Math.Special.Internal.polyEval(Q5, xs)"),
    range(kP6, kQ6, "Modelica.Math.Special.Internal.polyEval(P6, xs)",
          "Modelica.Math.Special.Internal.polyEval(Q6, xs)"),
    range(kP7, kQ7, "Modelica.Math.Special.Internal.polyEval(P7, xs)",
          "Modelica.Math.Special.Internal.polyEval(Q7, xs)"),
};

// The constants Y of the seven ranges.
constexpr double kSmallP = 0.08913147449493408;
// Added to the range-2 ratio to form the divisor of g.
constexpr double kMiddleQ = 2.249481201171875;

// Ranges 3 to 7 of q < 0.25, by x = sqrt(-log(q)): below the bound, x - shift, the constant Y.
struct TailRange {
    double upperBound;
    double shift;
    double y;
};
// The bounds rise (3, 6, 18, 44, infinity), so the first bound above x picks the range. The
// infinite last bound catches every remaining x.
constexpr TailRange kTail[] = {
    {3.0, 1.125, 0.807220458984375},  {6.0, 3.0, 0.9399557113647461},       {18.0, 6.0, 0.9836282730102539},
    {44.0, 18.0, 0.9971456527709961}, {INFINITY, 44.0, 0.9994134902954102},
};
// Entry i of kTail belongs to kCoefficients[i + kFirstTailRange].
constexpr int kFirstTailRange = 2;  // index of range 3

// A local copy of n static coefficients on the thread's Real stack, kept behind the mark.
RealArray localCoefficients(const double* values, int32_t n) {
    // The array is built after the caller's mark was taken, so the caller's RestoreMark releases
    // it.
    RealArray a = RealConstruct(1, n);
    GetMarkPlace(nullptr);
    for (int32_t i = 0; i < n; ++i) a.data[i] = values[i];
    return a;
}

// log(q) of a positive q; anything else (NaN too) is a domain error.
double guardedLog(double q) {
    if (!(q > 0.0)) DomainError("q", q, kLogName);
    return log(q);
}
}  // namespace

// =============================================================================================
// Modelica.Math.Special
// =============================================================================================

double Modelica_Math_Special_erfInv(double u) {
    // The frame must be left on every path, which is why all cases assign y before the single
    // LeaveModelicaFunction.
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kErfInv);
    double y;
    if (u >= 1.0) {
        // The domain ends map to ±1e60 instead of an infinity, so no solver ever sees an infinite
        // value.
        y = 1e60;
    } else if (u <= -1.0) {
        y = -1e60;
    } else if (u == 0.0) {
        // Zero is returned exactly, without going through the approximation.
        y = 0.0;
    } else if (u < 0.0) {
        // By odd symmetry, erfInvUtil only ever sees p > 0 with q = 1 - p. For example, u = -0.3
        // gives p = 0.3 and q = 0.7, and the result is negated. A NaN u fails every test above and
        // takes the last branch.
        y = -Modelica_Math_Special_Internal_erfInvUtil(-u, 1.0 + u);
    } else {
        y = Modelica_Math_Special_Internal_erfInvUtil(u, 1.0 - u);
    }
    LeaveModelicaFunction(&f);
    return y;
}

// Preconditions: 0 < p < 1 and q = 1 - p. The branch tests on p and q rely on this pairing.
double Modelica_Math_Special_Internal_erfInvUtil(double p, double q) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kErfInvUtil);
    // The mark is taken before the fourteen local copies are built, so RestoreMark at the end
    // releases all of them. They are copied on every call, although each branch uses only one
    // range.
    ArrayMark mark = GetMark();
    RealArray P[kRanges];
    RealArray Q[kRanges];
    for (int k = 0; k < kRanges; ++k) {
        P[k] = localCoefficients(kCoefficients[k].p, kCoefficients[k].pLength);
        Q[k] = localCoefficients(kCoefficients[k].q, kCoefficients[k].qLength);
    }
    // r_k = polyEval(Pk, z) / polyEval(Qk, z), numerator first.
    auto ratio = [&P, &Q](int k, double z) {
        const double numerator = Modelica_Math_Special_Internal_polyEval(P[k], z);
        const double denominator = Modelica_Math_Special_Internal_polyEval(Q[k], z);
        return SafeDivide(numerator, kCoefficients[k].pText, denominator, kCoefficients[k].qText);
    };

    double y;
    if (p <= 0.5) {
        // Range 1 covers p up to 0.5. For example, p = 0.3 gives g = 0.3 * 10.3 = 3.09.
        const double g = p * (p + 10.0);
        y = g * kSmallP + g * ratio(0, p);
    } else if (q >= 0.25) {
        const double g = SafeSqrt(-2.0 * guardedLog(q), " -2*log(q)");
        const double xs = q - 0.25;
        y = SafeDivide(g, "g", kMiddleQ + ratio(1, xs), "y2+r");
    } else {
        // For q < 0.25, x = sqrt(-log q) is above sqrt(log 4), which is about 1.18. For example, q
        // = 1e-5 gives x ≈ 3.39. Since 3.39 is not below 3 but is below 6, the loop stops at k = 3
        // (range 4), with shift 3 and xs ≈ 0.39.
        const double x = SafeSqrt(-guardedLog(q), " -log(q)");
        int k = kFirstTailRange;
        while (!(x < kTail[k - kFirstTailRange].upperBound) && k < kRanges - 1) ++k;
        const TailRange& band = kTail[k - kFirstTailRange];
        const double xs = x - band.shift;
        // The result is (Y + r) * x, so the scaling by x follows the growth of the tail.
        y = band.y * x + ratio(k, xs) * x;
    }
    RestoreMark(mark);
    LeaveModelicaFunction(&f);
    return y;
}

double Modelica_Math_Special_Internal_polyEval(RealArray c, double x) {
    ModelicaFunctionFrame f;
    EnterModelicaFunction(&f, kPolyEval);
    ArrayMark mark = GetMark();
    const int32_t n = c.dims[0];
    // Horner's rule from the highest coefficient down, where c[1] is the constant term. For n = 3
    // the result is c1 + x * (c2 + x * c3). For n = 1 the loop does not run and c1 is returned.
    double p = RealGetElement(c, n);  // c[n]; an empty vector is an index error
    // data is 0-based while RealGetElement is 1-based, which is why element j is read as data[j -
    // 1].
    for (int32_t j = n - 1; j >= 1; --j) p = c.data[j - 1] + x * p;
    RestoreMark(mark);
    LeaveModelicaFunction(&f);
    return p;
}
