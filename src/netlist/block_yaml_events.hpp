#pragma once
// The parse events of a YAML text written in the plain block style that
// large schematics are written in, without libyaml: nested block mappings,
// one entry per line, whose keys and values are plain or simply quoted
// scalars, or a one-line flow list of plain scalars, or {}. The events are
// libyaml's for the same text (a scalar's text is a view into it), so the
// direct netlist reader reads alike from either source.
//
// Anything else gives up, before or at the first line it concerns: block
// sequences, comments after content, multi-line scalars, escapes, anchors,
// tags, documents markers, tabs, carriage returns, bytes outside printable
// ASCII, and every error. Whoever reads then asks libyaml.

#include <cstddef>
#include <string_view>
#include <vector>

#include "netlist/yaml_events.hpp"

namespace plover::netlist {

class BlockYamlEvents {
 public:
  explicit BlockYamlEvents(std::string_view text) : text_(text) {}

  // False once given up, and after the stream's end.
  bool next(YamlEvent& event);
  bool gave_up() const { return phase_ == Phase::GaveUp; }

 private:
  enum class Phase { Start, Body, Ended, GaveUp };
  enum class LineKind { Content, End, GiveUp };

  std::string_view text_;
  std::size_t pos_ = 0;
  Phase phase_ = Phase::Start;
  std::vector<std::size_t> indents_;  // of the open block mappings, outermost first
  bool awaiting_value_ = false;       // the last key ended its line
  std::vector<YamlEvent> queue_;      // the events of the last line read
  std::size_t head_ = 0;

  bool fill();
  bool give_up();
  LineKind next_line(std::string_view& line);
  bool entry(std::string_view content);
  bool value(std::string_view text);
  bool flow_list(std::string_view inner);
  void push(YamlEventType type) { queue_.push_back(YamlEvent{type, {}, false, false}); }
  void push_scalar(std::string_view text, bool plain) {
    queue_.push_back(YamlEvent{YamlEventType::Scalar, text, plain, false});
  }
};

}  // namespace plover::netlist
