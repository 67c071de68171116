#pragma once
// The one UTF-8 decoder of the project and its helpers: validation, lossy
// decoding, the byte order mark, and encoding a code point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plover {

// What a lead byte starts: how many continuation bytes follow it (-1 when
// no valid sequence starts with it; 0 for ASCII) and the range the first of
// them must lie in, which rules out overlong forms, surrogates and values
// above U+10FFFF (the others lie in 0x80-0xBF).
struct Utf8Lead {
  int continuations = -1;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
};
Utf8Lead utf8_lead(std::uint8_t byte);

// The code point whose valid sequence starts at bytes[at], and the
// sequence's length; length 0 when no valid sequence starts there, and then
// `invalid` the length of the maximal invalid prefix (at least 1).
struct Utf8Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
  std::size_t invalid = 0;
};
Utf8Decoded decode_utf8_at(std::string_view bytes, std::size_t at);

bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with
// U+FFFD (the usual "lossy" decoding), so the result is always valid UTF-8.
std::string replace_invalid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a code point (no surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// The text without its leading byte order mark, if it has one: no reader
// takes the mark as content.
inline std::string_view strip_utf8_bom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace plover
