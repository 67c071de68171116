#include "formats/json_stream_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"

namespace plover::formats {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// What an ASCII byte becomes inside a JSON string: 0 when it stays as it is,
// else the letter after the backslash ('u' for \u00XX).
constexpr std::array<char, 128> make_escapes() {
  std::array<char, 128> escapes{};
  for (int c = 0; c < 0x20; ++c) escapes[c] = 'u';
  escapes['\b'] = 'b';
  escapes['\t'] = 't';
  escapes['\n'] = 'n';
  escapes['\f'] = 'f';
  escapes['\r'] = 'r';
  escapes['"'] = '"';
  escapes['\\'] = '\\';
  return escapes;
}
constexpr std::array<char, 128> kEscapes = make_escapes();

// How many leading bytes are plain ASCII that a JSON string holds as they
// are. Eight bytes at a time: a word is plain when none of its bytes is a
// control character, a quote, a backslash or above 0x7F.
std::size_t plain_run(const unsigned char* bytes, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const auto has_byte = [](std::uint64_t word, unsigned char value) {
    const std::uint64_t x = word ^ (kOnes * value);
    return (x - kOnes) & ~x & kHighs;
  };
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    const std::uint64_t special =
        ((word - kOnes * 0x20) & ~word & kHighs) | has_byte(word, '"') | has_byte(word, '\\') | (word & kHighs);
    if (special != 0) break;
  }
  while (i < size && bytes[i] < 0x80 && kEscapes[bytes[i]] == 0) ++i;
  return i;
}

std::string hex_byte(unsigned char byte) {
  return {kUpperHexDigits[byte >> 4], kUpperHexDigits[byte & 0xF]};
}

}  // namespace

JsonStreamWriter::JsonStreamWriter(std::size_t expected_size) { out_.reserve(expected_size); }

void JsonStreamWriter::indent(std::size_t depth) { out_.append(2 * depth, ' '); }

// Every value but an object member's starts a line of its own in an array.
void JsonStreamWriter::begin_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (open_.empty()) return;
  out_ += open_.back() ? ",\n" : "\n";
  open_.back() = 1;
  indent(open_.size());
}

void JsonStreamWriter::open(char bracket) {
  begin_value();
  out_ += bracket;
  open_.push_back(0);
}

void JsonStreamWriter::close(char bracket) {
  const bool has_members = open_.back() != 0;
  open_.pop_back();
  if (has_members) {
    out_ += '\n';
    indent(open_.size());
  }
  out_ += bracket;
}

void JsonStreamWriter::begin_map() { open('{'); }
void JsonStreamWriter::end_map() { close('}'); }
void JsonStreamWriter::begin_sequence() { open('['); }
void JsonStreamWriter::end_sequence() { close(']'); }

void JsonStreamWriter::literal(std::string_view text) {
  begin_value();
  out_ += text;
}

void JsonStreamWriter::integer(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  literal(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void JsonStreamWriter::unsigned_integer(std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  literal(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void JsonStreamWriter::real(double value) {
  if (!std::isfinite(value)) return literal("null");
  // The document writer's own shortest form ("10.0", "1e-07", "1e+20").
  char buffer[64];
  const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
  literal(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void JsonStreamWriter::boolean(bool value) { literal(value ? "true" : "false"); }
void JsonStreamWriter::null() { literal("null"); }

void JsonStreamWriter::key(std::string_view text) {
  out_ += open_.back() ? ",\n" : "\n";
  open_.back() = 1;
  indent(open_.size());
  quoted(text, {}, {});
  out_ += ": ";
  after_key_ = true;
}

void JsonStreamWriter::string(std::string_view text) {
  begin_value();
  quoted(text, {}, {});
}

void JsonStreamWriter::joined_string(std::string_view first, char separator, std::string_view second) {
  begin_value();
  quoted(first, std::string_view(&separator, 1), second);
}

void JsonStreamWriter::quoted(std::string_view first, std::string_view separator, std::string_view second) {
  out_ += '"';
  Utf8Scan scan;
  escape_piece(first, scan);
  escape_piece(separator, scan);
  escape_piece(second, scan);
  if (scan.pending != 0 && error_.empty())
    error_ = "[json.exception.type_error.316] incomplete UTF-8 string; last byte: 0x" + hex_byte(scan.last);
  out_ += '"';
}

// Copies runs of plain bytes whole. A multi-byte sequence is checked byte by
// byte as the strict decoder does: a byte that cannot continue a well-formed
// sequence (overlong forms, surrogates and code points above U+10FFFF
// included) is the invalid one, and its index names it.
void JsonStreamWriter::escape_piece(std::string_view piece, Utf8Scan& scan) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  std::size_t copied = 0;  // bytes of `piece` already in the output
  for (std::size_t i = 0; i < size; ++i) {
    if (scan.pending == 0) {
      i += plain_run(bytes + i, size - i);
      if (i == size) break;
    }
    const unsigned char byte = bytes[i];
    if (scan.pending == 0) {
      if (byte < 0x80) {
        if (kEscapes[byte] == 0) continue;
        out_.append(piece.data() + copied, i - copied);
        copied = i + 1;
        out_ += '\\';
        out_ += kEscapes[byte];
        if (kEscapes[byte] == 'u') {
          out_ += "00";
          out_ += kHexDigits[byte >> 4];
          out_ += kHexDigits[byte & 0xF];
        }
        continue;
      }
      const Utf8Lead lead = utf8_lead(byte);
      scan.pending = lead.continuations;  // -1: no sequence starts with this byte
      scan.low = lead.low;
      scan.high = lead.high;
    } else if (byte >= scan.low && byte <= scan.high) {
      --scan.pending;
      scan.low = 0x80;
      scan.high = 0xBF;
    } else {
      scan.pending = -1;
    }
    if (scan.pending < 0) {
      if (error_.empty()) {
        error_ = "[json.exception.type_error.316] invalid UTF-8 byte at index " + std::to_string(scan.index + i) +
                 ": 0x" + hex_byte(byte);
      }
      scan.pending = 0;  // the text is dropped anyway; keep going plainly
    }
  }
  out_.append(piece.data() + copied, size - copied);
  scan.index += size;
  if (size != 0) scan.last = bytes[size - 1];
}

Result<std::string> JsonStreamWriter::finish() {
  if (!error_.empty()) return PloverError{SerializationError{error_}};
  return std::move(out_);
}

}  // namespace plover::formats
