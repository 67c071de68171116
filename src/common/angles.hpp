#pragma once
// Degrees modulo 360, as std::fmod gives them (the sign of the dividend
// kept), without the library call for the values placements produce.

#include <cmath>

namespace plover {

inline double fmod_360(double degrees) {
  // Within one turn of the range the subtraction is exact (both operands lie
  // within a factor of two of each other), so it equals fmod.
  if (degrees >= 0.0) {
    if (degrees < 360.0) return degrees;
    if (degrees < 720.0) return degrees - 360.0;
  } else {
    if (degrees > -360.0) return degrees;
    if (degrees > -720.0) {
      const double turned = degrees + 360.0;
      return turned == 0.0 ? -0.0 : turned;  // fmod keeps the dividend's sign
    }
  }
  return std::fmod(degrees, 360.0);
}

}  // namespace plover
