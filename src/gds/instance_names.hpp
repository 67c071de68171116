#pragma once
// Names of placed instances, and the arena that holds the composed ones so
// that a million-element array costs no allocation per element.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plover::gds {

// Append-only text storage; stored views stay valid for the arena's life.
class NameArena {
 public:
  std::string_view store(std::string_view text);

 private:
  static constexpr std::size_t kChunkSize = 1 << 16;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t used_ = 0;      // bytes used in the last chunk
  std::size_t capacity_ = 0;  // size of the last chunk
};

// Degrees as a signed 32-bit integer: truncated toward zero, saturated at the
// type's limits, 0 for NaN.
std::int32_t truncate_angle(double degrees);

// The name of a reference without a name property: cell_x_y, then "_r" and
// the truncated angle when the rotation is not 0.0, then "_m" when mirrored.
// For an array, x and y are the array origin.
void append_unnamed_reference(std::string& out, std::string_view cell, std::int64_t x, std::int64_t y,
                              double rotation, bool mirrored);

// The "<column.row>" suffix of an array element.
void append_array_index(std::string& out, std::int64_t column, std::int64_t row);

}  // namespace plover::gds
