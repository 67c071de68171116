#pragma once
// A block-style YAML document writer on top of libyaml's emitter, an
// Emitter (formats/emitter.hpp). Callers stream the document as events;
// strings are quoted exactly when a plain scalar would read back as another
// type. Empty collections come out as {} and []. Besides the Emitter's
// events it takes a collection as a mapping key.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace plover::formats {

class YamlWriter {
 public:
  YamlWriter();
  ~YamlWriter();
  YamlWriter(const YamlWriter&) = delete;
  YamlWriter& operator=(const YamlWriter&) = delete;

  void begin_map();
  void end_map();
  void begin_sequence();
  void end_sequence();

  // A mapping's key: a string at a key's place.
  void key(std::string_view text) { string(text); }
  void string(std::string_view text);
  void joined_string(std::string_view first, char separator, std::string_view second);
  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  // A float written as given (callers choose the shortest round-trip text);
  // non-finite values take YAML's .inf, -.inf and .nan.
  void real(double value);
  // Text already known to be a valid plain scalar of the wanted type.
  void plain(std::string_view text);

  // Ends the document; the text, or the emitter's complaint (for example a
  // string that is not valid UTF-8) as a SerializationError.
  Result<std::string> finish();

 private:
  struct State;
  void scalar(std::string_view text, bool quoted);
  void emit(void* event, bool initialized);  // event: a yaml_event_t, kept out of this header
  std::unique_ptr<State> state_;
  std::string joined_;  // scratch for joined_string
};

// Shortest decimal text that reads back to the same double, always with a
// point among its digits so that it reads back as a float under the YAML 1.2
// core rules and the older 1.1 ones alike ("10.0", "0.5", "1.0e-07").
std::string shortest_float_text(double value);

}  // namespace plover::formats
