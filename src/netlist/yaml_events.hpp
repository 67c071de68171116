#pragma once
// YAML parse events as the direct netlist reader takes them: a type, and
// for a scalar its text (a view, valid until the next event), whether it
// was plain, and whether an anchor or a tag decorates it. Two sources give
// them: libyaml's parser, which reads any YAML, and BlockYamlEvents, which
// reads the plain block style of large schematics several times faster and
// gives up on everything else.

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

// libyaml's events over one text. next() is false on a parse error and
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
