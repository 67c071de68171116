#include "gds/instance_names.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace plover::gds {

namespace {

void append_integer(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 bytes hold every 64-bit value
  out.append(buffer, end);
}

}  // namespace

std::string_view NameArena::store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > capacity_ - used_) {
    capacity_ = text.size() > kChunkSize ? text.size() : kChunkSize;
    chunks_.push_back(std::make_unique<char[]>(capacity_));
    used_ = 0;
  }
  char* place = chunks_.back().get() + used_;
  std::memcpy(place, text.data(), text.size());
  used_ += text.size();
  return {place, text.size()};
}

std::int32_t truncate_angle(double degrees) {
  if (std::isnan(degrees)) return 0;
  if (degrees <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (degrees >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(degrees);  // truncates toward zero
}

void append_unnamed_reference(std::string& out, std::string_view cell, std::int64_t x, std::int64_t y,
                              double rotation, bool mirrored) {
  out.append(cell);
  out.push_back('_');
  append_integer(out, x);
  out.push_back('_');
  append_integer(out, y);
  if (rotation != 0.0) {
    out.append("_r");
    append_integer(out, truncate_angle(rotation));
  }
  if (mirrored) out.append("_m");
}

void append_array_index(std::string& out, std::int64_t column, std::int64_t row) {
  out.push_back('<');
  append_integer(out, column);
  out.push_back('.');
  append_integer(out, row);
  out.push_back('>');
}

}  // namespace plover::gds
