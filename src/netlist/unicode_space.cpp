/*
 * Trims white space from both ends of UTF-8 text by decoding one code point at a time, so a
 * multi-byte space goes as a whole. The result is a view into the caller's text and must not
 * outlive it.
 */
#include "netlist/unicode_space.hpp"

#include <cstdint>
#include <utility>

namespace plover::netlist {

namespace {

// The code point starting at text[i] and its length in bytes; a stray byte
// counts as one code point of its own value.
std::pair<std::uint32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  const std::size_t length = byte < 0xC0 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
  if (length == 1 || i + length > text.size()) return {byte, 1};
  // The mask keeps the payload bits of the lead byte: E3 80 80 has length 3, so 0xE3 & 0x0F gives
  // 3, and two six-bit shifts make it 0x3000.
  std::uint32_t value = byte & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return {value, length};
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
