#pragma once
// YAML parse events as the direct netlist reader takes them: a type, and
// for a scalar its text (a view, valid until the next event), whether it
// was plain, and whether an anchor or a tag decorates it. BlockYamlEvents
// gives them for the plain block style of large schematics; libyaml's
// parser gives them for any YAML and is the reference the block reader is
// held to (its tests and fuzz target compare the two event streams).

#include <yaml.h>

#include <string_view>

namespace plover::netlist {

enum class YamlEventType {
  StreamStart,
  StreamEnd,
  DocumentStart,
  DocumentEnd,
  MappingStart,
  MappingEnd,
  SequenceStart,
  SequenceEnd,
  Scalar,
  Alias,
};

struct YamlEvent {
  YamlEventType type = YamlEventType::StreamStart;
  std::string_view text;   // Scalar
  bool plain = false;      // Scalar: written without quotes
  bool decorated = false;  // Scalar, MappingStart, SequenceStart: has an anchor or a tag

  bool operator==(const YamlEvent&) const = default;
};

// libyaml's events over one text, for holding the block reader to. next() is false on a parse error and
// after the stream's end.
class LibyamlEvents {
 public:
  explicit LibyamlEvents(std::string_view text);
  ~LibyamlEvents();
  LibyamlEvents(const LibyamlEvents&) = delete;
  LibyamlEvents& operator=(const LibyamlEvents&) = delete;

  bool next(YamlEvent& event);

 private:
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool has_event_ = false;
  bool ended_ = false;
};

}  // namespace plover::netlist
