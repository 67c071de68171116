#pragma once
// Pretty JSON written straight into a string while the caller walks its own
// data, with no document tree in between. The text is exactly what json_text
// gives for the same document in JsonStyle::Pretty: two-space indentation,
// ": " after keys, empty containers as {} and [], UTF-8 kept as it is,
// control characters escaped, no trailing newline. Text that is not valid
// UTF-8 fails with the same message as the document writer. It implements
// the Emitter interface (formats/emitter.hpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace plover::formats {

class JsonStreamWriter {
 public:
  // `expected_size`: bytes to reserve up front (an estimate; the text grows
  // past it when needed).
  explicit JsonStreamWriter(std::size_t expected_size = 0);

  void begin_map();
  void end_map();
  void begin_sequence();
  void end_sequence();

  // The key of the next object member; its value follows.
  void key(std::string_view text);
  void string(std::string_view text);
  // The string first + separator + second, written without joining it first.
  void joined_string(std::string_view first, char separator, std::string_view second);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  // As the document writer prints a double; null when it is not finite.
  void real(double value);
  void boolean(bool value);
  void null();

  // The text, or the first failure (text that is not valid UTF-8) as a
  // SerializationError.
  Result<std::string> finish();

 private:
  // UTF-8 check across the pieces of one string: the decoder state and the
  // byte index within the whole string.
  struct Utf8Scan {
    int pending = 0;             // continuation bytes still expected
    unsigned char low = 0x80;    // range of the next continuation byte
    unsigned char high = 0xBF;
    std::size_t index = 0;       // of the next byte within the whole string
    unsigned char last = 0;      // the string's last byte so far
  };

  void begin_value();
  void literal(std::string_view text);
  void open(char bracket);
  void close(char bracket);
  void indent(std::size_t depth);
  void quoted(std::string_view first, std::string_view separator, std::string_view second);
  void escape_piece(std::string_view piece, Utf8Scan& scan);

  std::string out_;
  std::string error_;              // first failure; the text is dropped then
  std::vector<std::uint8_t> open_;  // per open container: 1 once it has a member
  bool after_key_ = false;
};

}  // namespace plover::formats
