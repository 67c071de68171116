#pragma once
// A direct block-style YAML writer for the common case, byte for byte the
// text YamlWriter (libyaml's emitter) gives for the same events, at a
// fraction of the cost; an Emitter (formats/emitter.hpp). It takes the same events, but only scalars that are
// short printable ASCII without spaces (and keys that are such scalars);
// anything else marks the document unsupported, and write_yaml_document then
// writes it again with YamlWriter. The quoting rule is YamlWriter's: strings
// that would read back as another type are single-quoted, as is any text that
// a plain scalar cannot hold at its place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "formats/yaml_writer.hpp"

namespace plover::formats {

class YamlBlockWriter {
 public:
  // `expected_size`: bytes to reserve up front.
  explicit YamlBlockWriter(std::size_t expected_size = 0);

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
  void real(double value);
  void plain(std::string_view text);

  // False once an event needed more than this writer does; the text is then
  // incomplete and must be written by YamlWriter.
  bool supported() const { return supported_; }
  // The text; only meaningful while supported().
  Result<std::string> finish();

 private:
  enum class Kind : std::uint8_t {
    Mapping,   // block mapping
    Sequence,  // block sequence
  };
  struct Level {
    Kind kind;
    bool expect_key = true;  // mappings: the next node is a key
  };
  enum class Pending : std::uint8_t {
    None,
    Mapping,   // begin_mapping seen: {} if the next event ends it
    Sequence,  // begin_sequence seen: [] likewise
  };

  // The emitter's layout rules, followed step by step: where the next node
  // goes, the indentation stack, and the column and whitespace state that
  // decide between a line break and writing on.
  bool start_node(bool collection);
  void end_node();
  void resolve_pending(bool closing);
  void increase_indent(bool flow, bool indentless);
  void write_indent();
  void write_indicator(std::string_view indicator, bool need_whitespace, bool is_whitespace, bool is_indention);
  void write_text(std::string_view text);
  void scalar(std::string_view text, bool quoted);
  void unsupported() { supported_ = false; }

  std::string out_;
  std::string joined_;  // scratch for joined_string
  std::vector<Level> levels_;
  std::vector<int> indents_;
  int indent_ = -1;
  std::size_t column_ = 0;
  bool whitespace_ = true;
  bool indention_ = true;
  bool mapping_context_ = false;  // the node being written is a mapping value
  bool done_ = false;             // the root node is complete
  Pending pending_ = Pending::None;
  bool supported_ = true;
};

// Writes one YAML document with `emit(writer)`, which must send the same
// events to either writer type: first directly, and only when that meets
// something the direct writer does not take, again through libyaml.
template <class Emit>
Result<std::string> write_yaml_document(Emit&& emit, std::size_t expected_size = 0) {
  {
    YamlBlockWriter direct(expected_size);
    emit(direct);
    if (direct.supported()) return direct.finish();
  }
  YamlWriter writer;
  emit(writer);
  return writer.finish();
}

}  // namespace plover::formats
