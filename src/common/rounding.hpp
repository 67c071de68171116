#pragma once
// Rounding to integers as matching needs it: to the nearest, halves away
// from zero, and defined for every double. Coordinates near the 64-bit
// limits, after rotation and scaling, saturate instead of overflowing.

#include <cmath>
#include <cstdint>
#include <limits>

namespace plover {

// 2^63: the first double above every signed 64-bit integer.
inline constexpr double kInt64Bound = 9223372036854775808.0;

// Nearest integer, halves away from zero; saturates at the int64 limits,
// and NaN (which finite layouts never produce) gives 0.
inline std::int64_t round_to_int64(double value) {
  if (value > -kInt64Bound && value < kInt64Bound) {  // false for NaN
    // Without a library call: truncate, then step away from zero when the
    // dropped fraction (exact: below 2^52 it fits, above there is none) is
    // at least one half.
    std::int64_t whole = static_cast<std::int64_t>(value);
    const double fraction = value - static_cast<double>(whole);
    if (fraction >= 0.5) ++whole;
    if (fraction <= -0.5) --whole;
    return whole;
  }
  const double rounded = std::round(value);
  if (std::isnan(rounded)) return 0;
  if (rounded >= kInt64Bound) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -kInt64Bound) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

// Micrometres to whole nanometres.
inline std::int64_t to_nanometres(double micrometres) { return round_to_int64(1000.0 * micrometres); }

// Whether a micrometre difference, in whole nanometres, is farther than the
// tolerance. A difference beyond the int64 range (or NaN) exceeds every
// tolerance, so saturation can never make two far ports look close.
inline bool exceeds_tolerance(double difference_um, std::int64_t tolerance_nm) {
  // Doubles from 2^52 up are whole, so rounding never carries one across 2^63.
  const double scaled = std::fabs(1000.0 * difference_um);
  if (!(scaled < kInt64Bound)) return true;
  return round_to_int64(scaled) > tolerance_nm;
}

// a + b, clamped to the int64 range.
inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Floor division for a positive divisor: negative values go to the lower cell.
inline std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace plover
