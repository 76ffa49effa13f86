// Angle helpers of the infinite-bus models.
#pragma once

inline constexpr double kHalfPi = 1.5707963267948966;

// Degrees to radians in the models' order of operations: (a * (1/180)) * pi.
inline double radians(double degrees) { return degrees * 0.005555555555555556 * 3.141592653589793; }
