/*
 * Reads and writes UTF-8 one code point at a time. utf8_lead classifies the first byte,
 * decode_utf8_at checks and assembles the bytes after it, and validation and lossy replacement
 * walk the text by the lengths it returns. append_utf8 goes the opposite way and shares none of
 * that.
 */
#include "common/utf8.hpp"

namespace plover {

Utf8Lead utf8_lead(std::uint8_t byte) {
  if (byte < 0x80) return {0};
  if (byte >= 0xC2 && byte <= 0xDF) return {1};
  if (byte >= 0xE0 && byte <= 0xEF) {
    if (byte == 0xE0) return {2, 0xA0, 0xBF};  // no overlong forms
    if (byte == 0xED) return {2, 0x80, 0x9F};  // no surrogates
    return {2};
  }
  if (byte >= 0xF0 && byte <= 0xF4) {
    if (byte == 0xF0) return {3, 0x90, 0xBF};
    if (byte == 0xF4) return {3, 0x80, 0x8F};  // nothing above U+10FFFF
    return {3};
  }
  // Continuation bytes 0x80-0xBF, the overlong leads 0xC0 and 0xC1, and 0xF5-0xFF start nothing.
  return {};
}

// Needs `at` below bytes.size(), since the first byte is read without a check.
Utf8Decoded decode_utf8_at(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  const std::uint8_t first = byte(at);
  const Utf8Lead lead = utf8_lead(first);
  if (lead.continuations == 0) return {first, 1, 0};
  if (lead.continuations < 0) return {0, 0, 1};
  const auto length = static_cast<std::size_t>(lead.continuations) + 1;
  // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2 82
  // AC the value goes from 2 to 0x82 to 0x20AC.
  char32_t value = first & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    // A sequence cut off by the end is invalid as far as it goes: E2 82 gives 2.
    if (at + k >= bytes.size()) return {0, 0, k};
    const std::uint8_t b = byte(at + k);
    const bool in_range = k == 1 ? (b >= lead.low && b <= lead.high) : (b >= 0x80 && b <= 0xBF);
    // The offending byte is not counted, as it may start a sequence itself: E2 41 gives 1, and
    // 0x41 is decoded next.
    if (!in_range) return {0, 0, k};
    value = (value << 6) | (b & 0x3F);
  }
  return {value, length, 0};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Decoded decoded = decode_utf8_at(bytes, i);
    if (decoded.length == 0) return false;
    i += decoded.length;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Decoded decoded = decode_utf8_at(bytes, i);
    if (decoded.length == 0) {
      out += "\xEF\xBF\xBD";
      i += decoded.invalid;
    } else {
      out.append(bytes.substr(i, decoded.length));
      i += decoded.length;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace plover
