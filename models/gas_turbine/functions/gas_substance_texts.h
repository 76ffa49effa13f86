// Numerator and divisor texts of the checked divisions of the single-species functions, for
// the low and the high coefficient set (a text over 400 characters keeps its first 397 and
// "...").
#pragma once

namespace gas_media {

// Holds the expression texts of one checked division in the single-species functions. Only the
// numerator changes with the coefficient set, so the text for the set in use is picked by index
// while one divisor text serves both.
struct DivisionTexts {
    // Index 0 gives the text over data.alow and data.blow, and index 1 the same expression over
    // data.ahigh and data.bhigh. For example, kCpDerSecond.numerator[1] begins
    // "2.0*(data.R*(data.ahigh[1]". Each text is built from adjacent string literals that the
    // compiler joins into one constant.
    const char* numerator[2];  // low set, high set
    // Every divisor below mentions only T, never a coefficient, so one text fits both sets. For
    // example, kCpDerFirst divides by "T*T" and kHDerDerLast by "(T^2)^2".
    const char* divisor;
};

// cp_T:der, q1
constexpr DivisionTexts kCpDerFirst = {
    {"data.R*(T_der*(data.alow[2]+T*(data.alow[3]+T*(data.alow[4]+T*(data.alow[5]+T*(data.alow[6]+data"
     ".alow[7]*T)))))+T*(T_der*(data.alow[3]+T*(data.alow[4]+T*(data.alow[5]+T*(data.alow[6]+data.alow"
     "[7]*T))))+T*(T_der*(data.alow[4]+T*(data.alow[5]+T*(data.alow[6]+data.alow[7]*T)))+T*(T_der*(dat"
     "a.alow[5]+T*(data.alow[6]+data.alow[7]*T))+T*(T_der*(data.alow[6]+data.alow[7]*T)+T*(data.alow[7"
     "]*T_der))))))",
     "data.R*(T_der*(data.ahigh[2]+T*(data.ahigh[3]+T*(data.ahigh[4]+T*(data.ahigh[5]+T*(data.ahigh[6]"
     "+data.ahigh[7]*T)))))+T*(T_der*(data.ahigh[3]+T*(data.ahigh[4]+T*(data.ahigh[5]+T*(data.ahigh[6]"
     "+data.ahigh[7]*T))))+T*(T_der*(data.ahigh[4]+T*(data.ahigh[5]+T*(data.ahigh[6]+data.ahigh[7]*T))"
     ")+T*(T_der*(data.ahigh[5]+T*(data.ahigh[6]+data.ahigh[7]*T))+T*(T_der*(data.ahigh[6]+data.ahigh["
     "7]*T)+T*(data..."},
    "T*T"};

// cp_T:der, q2
constexpr DivisionTexts kCpDerSecond = {
    {"2.0*(data.R*(data.alow[1]+T*(data.alow[2]+T*(data.alow[3]+T*(data.alow[4]+T*(data.alow[5]+T*(dat"
     "a.alow[6]+data.alow[7]*T))))))*(T_der*T))",
     "2.0*(data.R*(data.ahigh[1]+T*(data.ahigh[2]+T*(data.ahigh[3]+T*(data.ahigh[4]+T*(data.ahigh[5]+T"
     "*(data.ahigh[6]+data.ahigh[7]*T))))))*(T_der*T))"},
    "(T*T)^2"};

// h_T:der, t2
constexpr DivisionTexts kHDerQuotient = {
    {"data.R*(T*(data.blow[1]+data.alow[2]*log(T)+T*(data.alow[3]+T*(0.5*data.alow[4]+T*(0.33333333333"
     "33333*data.alow[5]+T*(0.25*data.alow[6]+0.2*(data.alow[7]*T))))))-data.alow[1])*T_der",
     "data.R*(T*(data.bhigh[1]+data.ahigh[2]*log(T)+T*(data.ahigh[3]+T*(0.5*data.ahigh[4]+T*(0.3333333"
     "333333333*data.ahigh[5]+T*(0.25*data.ahigh[6]+0.2*(data.ahigh[7]*T))))))-data.ahigh[1])*T_der"},
    "T^2"};

// h_T:der:der, a2*T_der*T_der/(T*T)
constexpr DivisionTexts kHDerDerSquare = {
    {"data.alow[2]*T_der*T_der",
     "data.ahigh[2]*T_der*T_der"},
    "T^2"};

// h_T:der:der, t2 and t3
constexpr DivisionTexts kHDerDerMiddle = {
    {"data.R*(T_der*(data.blow[1]+data.alow[2]*log(T)+T*(data.alow[3]+T*(0.5*data.alow[4]+T*(0.3333333"
     "333333333*data.alow[5]+T*(0.25*data.alow[6]+0.2*(data.alow[7]*T))))))+T*(data.alow[2]*T_der/T+T_"
     "der*(data.alow[3]+T*(0.5*data.alow[4]+T*(0.3333333333333333*data.alow[5]+T*(0.25*data.alow[6]+0."
     "2*(data.alow[7]*T)))))+T*(T_der*(0.5*data.alow[4]+T*(0.3333333333333333*data.alow[5]+T*(0.25*dat"
     "a.alow[6]+0.2...",
     "data.R*(T_der*(data.bhigh[1]+data.ahigh[2]*log(T)+T*(data.ahigh[3]+T*(0.5*data.ahigh[4]+T*(0.333"
     "3333333333333*data.ahigh[5]+T*(0.25*data.ahigh[6]+0.2*(data.ahigh[7]*T))))))+T*(data.ahigh[2]*T_"
     "der/T+T_der*(data.ahigh[3]+T*(0.5*data.ahigh[4]+T*(0.3333333333333333*data.ahigh[5]+T*(0.25*data"
     ".ahigh[6]+0.2*(data.ahigh[7]*T)))))+T*(T_der*(0.5*data.ahigh[4]+T*(0.3333333333333333*data.ahigh"
     "[5]+T*(0.25*d..."},
    "T^2"};

// h_T:der:der, t4
constexpr DivisionTexts kHDerDerLast = {
    {"2.0*(data.R*(T*(data.blow[1]+data.alow[2]*log(T)+T*(data.alow[3]+T*(0.5*data.alow[4]+T*(0.333333"
     "3333333333*data.alow[5]+T*(0.25*data.alow[6]+0.2*(data.alow[7]*T))))))-data.alow[1])*T_der*(T*T_"
     "der))",
     "2.0*(data.R*(T*(data.bhigh[1]+data.ahigh[2]*log(T)+T*(data.ahigh[3]+T*(0.5*data.ahigh[4]+T*(0.33"
     "33333333333333*data.ahigh[5]+T*(0.25*data.ahigh[6]+0.2*(data.ahigh[7]*T))))))-data.ahigh[1])*T_d"
     "er*(T*T_der))"},
    "(T^2)^2"};

}  // namespace gas_media
