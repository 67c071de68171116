#pragma once
// The parse events of a YAML text written in the plain block style that
// large schematics are written in, without libyaml: nested block mappings
// and sequences ("- key: value" included), one entry per line, whose keys
// and values are plain or simply quoted scalars, or a one-line flow list or
// flow mapping of such scalars ([a, 'b,c'] or {x: 0, 'a,o1': 'b,o2'}). The
// events are libyaml's for the same text (a scalar's text is a view into
// it), so the direct netlist reader reads alike from either source.
//
// Anything else gives up, before or at the first line it concerns: nested
// flow collections, comments after content, multi-line scalars, escapes,
// anchors, tags, document markers, tabs, carriage returns, bytes outside
// printable ASCII, and every error. Whoever reads then asks libyaml.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "schematic/yaml_events.hpp"

namespace plover::netlist {

class BlockYamlEvents {
 public:
  // A block collection that the line read last opened at its start (the
  // start event is the first of that line's), the kind a reader may cut at
  // the line starts of its entries and read piece by piece.
  struct OpenedBlock {
    std::size_t line_start = 0;  // where its first line starts in the text
    std::size_t indent = 0;      // the column of its keys or dashes
    bool mapping = true;
    bool indentless = false;
    std::size_t depth = 0;  // how many collections hold it
  };

  explicit BlockYamlEvents(std::string_view text) : text_(text) {}
  // The events of one piece of `block`: lines that start with one of its
  // entries and hold whole entries only. They begin with the block's start
  // event and end with its end event and a DocumentEnd.
  BlockYamlEvents(std::string_view piece, const OpenedBlock& block);

  // False once given up, and after the stream's end.
  bool next(YamlEvent& event);

  std::string_view text() const { return text_; }
  // The block whose start event next() gave last, if its line opened it.
  std::optional<OpenedBlock> opened_block() const;
  // Goes on after that block, whose lines end at `end` (a line start or the
  // text's end), as if its events had been read.
  void skip_block(const OpenedBlock& block, std::size_t end);

 private:
  enum class Phase { Start, Body, Ended, GaveUp };
  enum class LineKind { Content, End, GiveUp };
  enum class Awaiting { Nothing, Key, Item };  // what ended the last line without its value

  // An open block collection.
  struct Level {
    std::size_t indent = 0;   // the column of its keys or dashes
    bool mapping = true;      // else a sequence
    bool indentless = false;  // a sequence in the column of the key it is the value of
  };

  std::string_view text_;
  std::size_t pos_ = 0;
  Phase phase_ = Phase::Start;
  std::vector<Level> levels_;  // outermost first
  Awaiting awaiting_ = Awaiting::Nothing;
  std::vector<YamlEvent> queue_;  // the events of the last line read
  std::size_t head_ = 0;
  std::size_t line_start_ = 0;          // of the line read last
  std::optional<OpenedBlock> opened_;  // by the line read last
  bool piece_ = false;

  bool fill();
  void note_opened(std::size_t indent, bool mapping, bool indentless);
  bool give_up();
  LineKind next_line(std::string_view& line);
  bool open_block(std::size_t indent, std::string_view content);
  void close_level();
  bool item(std::size_t indent, std::string_view content);
  bool entry(std::string_view content);
  bool value(std::string_view text);
  bool flow_list(std::string_view inner);
  bool flow_mapping(std::string_view inner);
  bool flow_scalar(std::string_view& rest, bool key);
  bool flow_separator(std::string_view& rest, bool& more);
  void push(YamlEventType type) { queue_.push_back(YamlEvent{type, {}, false, false}); }
  void push_scalar(std::string_view text, bool plain) {
    queue_.push_back(YamlEvent{YamlEventType::Scalar, text, plain, false});
  }
};

}  // namespace plover::netlist
