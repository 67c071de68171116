#include "netlist/unicode_space.hpp"

#include <cstdint>
#include <utility>

#include "common/utf8.hpp"

namespace plover::netlist {

namespace {

// The code point starting at text[i] and its length in bytes; a byte that
// starts no valid sequence counts as one code point of its own value.
std::pair<std::uint32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) {
  const Utf8Decoded decoded = decode_utf8_at(text, i);
  if (decoded.length == 0) return {static_cast<unsigned char>(text[i]), 1};
  return {decoded.code_point, decoded.length};
}

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto [c, length] = code_point_at(text, start);
    if (!is_white_space(c)) break;
    start += length;
  }
  // Moves only past code points that are not spaces, so inner spaces stay, trailing ones fall off
  // and all-space text comes out empty.
  std::size_t end = start;
  for (std::size_t i = start; i < text.size();) {
    auto [c, length] = code_point_at(text, i);
    i += length;
    if (!is_white_space(c)) end = i;
  }
  return text.substr(start, end - start);
}

}  // namespace plover::netlist
