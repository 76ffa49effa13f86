// The start operating point of the round-rotor machine (see machine_operating_point.h).
#include "machine_operating_point.h"

#include <math.h>

#include "messages.h"
#include "power_angles.h"
#include "power_function_calls.h"

// Every place here is relative to P.machine. machineStartCurrents reads Wm[265], Wm[271] and
// Wm[272] from this function, so this one must run first.
void machineStartPower(const MachinePlaces& P, double* W) {
    double* Wm = W + P.machine;
    // Wm[234] is scaled by 2π.
    Wm[264] = Wm[234] * 6.283185307179586;
    Wm[265] = radians(Wm[230]);
    // CoB is the machine base M_b over the system base S_b, and it rescales the current below to
    // the system base.
    Wm[266] = SafeDivide(Wm[235], "generator.gENROU.M_b", Wm[233], "generator.gENROU.S_b");
    Wm[267] = Wm[229] * cos(Wm[265]);
    Wm[268] = Wm[229] * sin(Wm[265]);
    // P_0 and Q_0 are expressed on the machine base M_b.
    Wm[271] = SafeDivide(Wm[231], "generator.gENROU.P_0", Wm[235], "generator.gENROU.M_b");
    Wm[272] = SafeDivide(Wm[232], "generator.gENROU.Q_0", Wm[235], "generator.gENROU.M_b");
    {
        const double CoB = Wm[266], p0 = Wm[271], q0 = Wm[272], vr0 = Wm[267], vi0 = Wm[268];
        // This is CoB·conj(S/V) in parts with the sign flipped. For example, CoB = 1, p0 = 1, q0 =
        // 0 and V = 1 at angle 0 give −1 and 0.
        Wm[269] = -SafeDivide(CoB * (p0 * vr0 + q0 * vi0),
                              "generator.gENROU.CoB*(generator.gENROU.p0*generator.gENROU.vr0+generator.gENROU.q0*"
                              "generator.gENROU.vi0)",
                              vr0 * vr0 + vi0 * vi0, "generator.gENROU.vr0^2+generator.gENROU.vi0^2");
        Wm[270] = -SafeDivide(CoB * (p0 * vi0 - q0 * vr0),
                              "generator.gENROU.CoB*(generator.gENROU.p0*generator.gENROU.vi0-generator.gENROU.q0*"
                              "generator.gENROU.vr0)",
                              vr0 * vr0 + vi0 * vi0, "generator.gENROU.vr0^2+generator.gENROU.vi0^2");
    }
}

void machineStartCurrents(const MachinePlaces& P, double* W) {
    double* Wm = W + P.machine;
    // Zs is taken from Wm[249] and Wm[275], and the terminal voltage is rebuilt from the stored
    // magnitude and angle.
    Wm[282] = Wm[249];
    Wm[283] = Wm[275];
    Wm[284] = Wm[229] * cos(Wm[265]);
    Wm[285] = Wm[229] * sin(Wm[265]);
    Wm[286] = Wm[271];
    Wm[287] = Wm[272];
    const double VtRe = Wm[284], VtIm = Wm[285], ZsRe = Wm[282], ZsIm = Wm[283];
    // It = conj(S/VT) on the machine base, built in the same form as the load's start current.
    Wm[288] = SafeDivide(Wm[286] * VtRe + Wm[287] * VtIm,
                         "generator.gENROU.S.re*generator.gENROU.VT.re+generator.gENROU.S.im*generator.gENROU.VT.im",
                         VtRe * VtRe + VtIm * VtIm,
                         "generator.gENROU.VT.re*generator.gENROU.VT.re+generator.gENROU.VT.im*generator.gENROU.VT.im");
    Wm[289] =
        -SafeDivide(Wm[287] * VtRe - Wm[286] * VtIm,
                    "generator.gENROU.S.im*generator.gENROU.VT.re-generator.gENROU.S.re*generator.gENROU.VT.im",
                    VtRe * VtRe + VtIm * VtIm,
                    "generator.gENROU.VT.re*generator.gENROU.VT.re+generator.gENROU.VT.im*generator.gENROU.VT.im");
    // Adds VT/Zs, computed as VT·conj(Zs)/|Zs|², to It. A zero Zs raises the division error.
    Wm[290] = Wm[288] + SafeDivide(VtRe * ZsRe + VtIm * ZsIm,
                                   "generator.gENROU.VT.re*generator.gENROU.Zs.re+generator.gENROU.VT.im*"
                                   "generator.gENROU.Zs.im",
                                   ZsRe * ZsRe + ZsIm * ZsIm,
                                   "generator.gENROU.Zs.re*generator.gENROU.Zs.re+generator.gENROU.Zs.im*"
                                   "generator.gENROU.Zs.im");
    Wm[291] = Wm[289] + SafeDivide(VtIm * ZsRe - VtRe * ZsIm,
                                   "generator.gENROU.VT.im*generator.gENROU.Zs.re-generator.gENROU.VT.re*"
                                   "generator.gENROU.Zs.im",
                                   ZsRe * ZsRe + ZsIm * ZsIm,
                                   "generator.gENROU.Zs.re*generator.gENROU.Zs.re+generator.gENROU.Zs.im*"
                                   "generator.gENROU.Zs.im");
    // PSIpp0 is the complex product Zs·(It + VT/Zs).
    Wm[292] = ZsRe * Wm[290] - ZsIm * Wm[291];
    Wm[293] = ZsRe * Wm[291] + ZsIm * Wm[290];
    // Both angles come from atan3 with reference 0, and their difference is the angle between the
    // flux and the current.
    Wm[294] = callAtan3("Modelica.Math.atan3(generator.gENROU.PSIpp0.im, generator.gENROU.PSIpp0.re, 0)", Wm[293],
                        Wm[292], 0.0);
    Wm[295] =
        callAtan3("Modelica.Math.atan3(generator.gENROU.It.im, generator.gENROU.It.re, 0)", Wm[289], Wm[288], 0.0);
    Wm[296] = Wm[294] - Wm[295];
    // The magnitude is taken as a power of 0.5. The saturation function then evaluates it against
    // S10 and S12 at 1 and 1.2.
    Wm[297] = SafePower(Wm[292] * Wm[292] + Wm[293] * Wm[293],
                        "generator.gENROU.PSIpp0.re^2+generator.gENROU.PSIpp0.im^2", 0.5, "0.5");
    Wm[298] = callSaturation(
        "OpenIPSL.NonElectrical.Functions.SE(generator.gENROU.abs_PSIpp0, generator.gENROU.S10, generator.gENROU.S12, "
        "1, 1.2)",
        Wm[297], Wm[247], Wm[248], 1.0, 1.2);
    // a is |PSIpp0| raised by the saturation term times (Xq − Xl)/(Xd − Xl). A zero Xd − Xl raises
    // the division error.
    Wm[299] = Wm[297] + SafeDivide(Wm[297] * Wm[298] * (Wm[242] - Wm[246]),
                                   "generator.gENROU.abs_PSIpp0*generator.gENROU.dsat*(generator.gENROU.Xq-"
                                   "generator.gENROU.Xl)",
                                   Wm[241] - Wm[246], "generator.gENROU.Xd-generator.gENROU.Xl");
    // b is |It| times (Wm[275] − Xq).
    Wm[300] = SafePower(Wm[288] * Wm[288] + Wm[289] * Wm[289], "generator.gENROU.It.re^2+generator.gENROU.It.im^2", 0.5,
                        "0.5") *
              (Wm[275] - Wm[242]);
    // This is 1/(b·sin(angle) − a). The rotor angle is atan(g·b·cos(angle)) plus the flux angle,
    // so it stays within ±π/2 of the flux angle.
    const double g = SafeDivide(1.0, "1.0", Wm[300] * sin(Wm[296]) - Wm[299],
                                "generator.gENROU.b*sin(generator.gENROU.ang_PSIpp0andIt)-generator.gENROU.a");
    Wm[301] = atan(g * Wm[300] * cos(Wm[296])) + Wm[294];
    // The cos and −sin of the rotor angle rotate PSIpp0 and It into the d and q parts in the four
    // lines below.
    Wm[302] = cos(Wm[301]);
    Wm[303] = -sin(Wm[301]);
    Wm[304] = Wm[292] * Wm[302] - Wm[293] * Wm[303];
    Wm[305] = Wm[292] * Wm[303] + Wm[293] * Wm[302];
    Wm[306] = Wm[288] * Wm[302] - Wm[289] * Wm[303];
    Wm[307] = -(Wm[288] * Wm[303] + Wm[289] * Wm[302]);
    Wm[308] = Wm[305];
    Wm[309] = Wm[304];
    // Multiplying by 1/π and then by 180 converts radians to degrees.
    Wm[310] = 0.3183098861837907 * Wm[301] * 180.0;
    Wm[311] = Wm[306];
    Wm[312] = Wm[307];
    // Ra is read relative to Wm, at the place P gives.
    const double iq0 = Wm[311], id0 = Wm[312], Ra = Wm[P.resistance];
    // The two axis voltage balances include the Ra drop, followed by the start power plus the loss
    // Ra·(iq0² + id0²).
    Wm[313] = Wm[245] * iq0 - Wm[308] - Ra * id0;
    Wm[314] = Wm[309] - Wm[244] * id0 - Ra * iq0;
    Wm[315] = Wm[271] + Ra * iq0 * iq0 + Ra * id0 * id0;
    // The two id0 terms together equal (Wm[241] − Wm[275])·id0.
    Wm[316] = Wm[298] * Wm[309] + Wm[309] + (Wm[243] - Wm[275]) * id0 + (Wm[241] - Wm[243]) * id0;
}
