#include "gds/instance_names.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace plover::gds {

namespace {

// Two decimal digits per entry: "00", "01", ... "99".
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

inline unsigned decimal_length(std::uint64_t value) {
  // From the bit length (1233 / 4096 ~ log10 2): one digit too many at most.
  value |= 1;  // 0 has one digit, as 1 has
  const unsigned guess = (static_cast<unsigned>(std::bit_width(value)) * 1233) >> 12;
  return guess + 1 - (value < kPowersOfTen[guess]);
}

// Millions of names are composed per load, so digits are written two at a
// time from the end, in 32-bit arithmetic where the value allows it.
template <class Unsigned>
inline void write_digits(char* end, Unsigned value) {
  while (value >= 100) {
    const auto pair = static_cast<unsigned>(value % 100);
    value /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs.data() + 2 * pair, 2);
  }
  if (value >= 10) {
    std::memcpy(end - 2, kDigitPairs.data() + 2 * value, 2);
  } else {
    end[-1] = static_cast<char>('0' + value);
  }
}

inline char* write_integer(char* out, std::int64_t value) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  char* end = out + decimal_length(magnitude);
  if (magnitude <= 0xFFFF'FFFFu) {
    write_digits(end, static_cast<std::uint32_t>(magnitude));
  } else {
    write_digits(end, magnitude);
  }
  return end;
}

}  // namespace

std::int32_t truncate_angle(double degrees) {
  if (std::isnan(degrees)) return 0;
  if (degrees <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (degrees >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(degrees);  // truncates toward zero
}

char* write_unnamed_reference(char* out, std::string_view cell, std::int64_t x, std::int64_t y, double rotation,
                              bool mirrored) {
  if (!cell.empty()) std::memcpy(out, cell.data(), cell.size());
  out += cell.size();
  *out++ = '_';
  out = write_integer(out, x);
  *out++ = '_';
  out = write_integer(out, y);
  if (rotation != 0.0) {
    *out++ = '_';
    *out++ = 'r';
    out = write_integer(out, truncate_angle(rotation));
  }
  if (mirrored) {
    *out++ = '_';
    *out++ = 'm';
  }
  return out;
}

char* write_array_index(char* out, std::int64_t column, std::int64_t row) {
  *out++ = '<';
  out = write_integer(out, column);
  *out++ = '.';
  out = write_integer(out, row);
  *out++ = '>';
  return out;
}

void append_unnamed_reference(std::string& out, std::string_view cell, std::int64_t x, std::int64_t y,
                              double rotation, bool mirrored) {
  char buffer[kUnnamedReferenceMaxExtra];
  out.append(cell);
  // The cell name is already in `out`; compose the rest after an empty cell.
  out.append(buffer, write_unnamed_reference(buffer, {}, x, y, rotation, mirrored));
}

}  // namespace plover::gds
