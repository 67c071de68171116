#include "gds/instance_names.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/prefault.hpp"

namespace plover::gds {

namespace {

// 20 digits and a sign hold every 64-bit value.
constexpr std::size_t kMaxIntegerSize = 20;

inline char* write_integer(char* out, std::int64_t value) {
  return std::to_chars(out, out + kMaxIntegerSize + 1, value).ptr;
}

}  // namespace

char* NameArena::reserve(std::size_t size) {
  if (size > capacity_ - used_) {
    capacity_ = size > kChunkSize ? size : kChunkSize;
    // Left uninitialised: every byte handed out is written before it is read.
    chunks_.push_back(std::unique_ptr<char[]>(new char[capacity_]));
    prefault_for_writing(chunks_.back().get(), capacity_);
    used_ = 0;
  }
  return chunks_.back().get() + used_;
}

std::string_view NameArena::commit(std::size_t size) {
  if (size == 0) return {};
  const char* place = chunks_.back().get() + used_;
  used_ += size;
  return {place, size};
}

std::string_view NameArena::store(std::string_view text) {
  if (text.empty()) return {};
  char* place = reserve(text.size());
  std::memcpy(place, text.data(), text.size());
  return commit(text.size());
}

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

void append_array_index(std::string& out, std::int64_t column, std::int64_t row) {
  char buffer[kArrayIndexMaxSize];
  out.append(buffer, write_array_index(buffer, column, row));
}

}  // namespace plover::gds
