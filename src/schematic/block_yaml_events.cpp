#include "schematic/block_yaml_events.hpp"

#include <algorithm>
#include <cstring>

namespace plover::netlist {

namespace {

// A simple key must end within this many characters for libyaml; longer
// ones are left to it.
constexpr std::size_t kMaxKeyLength = 1000;

bool is_indicator(char c) { return std::strchr("-?:,[]{}#&*!|>'\"%@`", c) != nullptr; }

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view trim_left(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// A "-" that opens a block sequence entry rather than a plain scalar.
bool is_entry_dash(std::string_view text) { return text[0] == '-' && (text.size() == 1 || text[1] == ' '); }

// Plain in both contexts: no indicator first (a "-" before other text
// passes), no mapping indicator inside.
bool is_simple_plain(std::string_view text) {
  if (text.empty() || (is_indicator(text[0]) && (text[0] != '-' || is_entry_dash(text)))) return false;
  return text.find(": ") == std::string_view::npos && text.back() != ':';
}

// A plain scalar that may stand in a flow collection: no flow indicator or
// colon in it (libyaml's releases differ on a colon inside a plain scalar
// of a flow collection).
bool is_flow_plain(std::string_view text) {
  return is_simple_plain(text) && text.find_first_of("[]{}:") == std::string_view::npos;
}

// Whether an entry's text is "key: ..." or "key:" rather than a scalar.
bool is_entry(std::string_view text) {
  if (text[0] == '"' || text[0] == '\'') {
    const std::size_t close = text.find(text[0], 1);
    if (close == std::string_view::npos) return false;
    const std::string_view after = trim_left(text.substr(close + 1));
    return !after.empty() && after[0] == ':';
  }
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1))
    if (colon + 1 == text.size() || text[colon + 1] == ' ') return true;
  return false;
}

// The body of a scalar quoted with text[0] that closes at text's end, with
// no escape or doubled quote in it.
bool quoted_body(std::string_view text, std::string_view& body) {
  const char quote = text[0];
  if (text.size() < 2 || text.back() != quote) return false;
  body = text.substr(1, text.size() - 2);
  return body.find(quote) == std::string_view::npos && (quote != '"' || body.find('\\') == std::string_view::npos);
}

}  // namespace

BlockYamlEvents::BlockYamlEvents(std::string_view piece, const OpenedBlock& block)
    : text_(piece), phase_(Phase::Body), piece_(true) {
  levels_.push_back({block.indent, block.mapping, block.indentless});
  push(block.mapping ? YamlEventType::MappingStart : YamlEventType::SequenceStart);
}

std::optional<BlockYamlEvents::OpenedBlock> BlockYamlEvents::opened_block() const {
  if (head_ != 1 || !opened_) return std::nullopt;
  return opened_;
}

void BlockYamlEvents::skip_block(const OpenedBlock& block, std::size_t end) {
  pos_ = end;
  levels_.resize(block.depth);
  awaiting_ = Awaiting::Nothing;
  queue_.clear();
  head_ = 0;
  opened_.reset();
}

void BlockYamlEvents::note_opened(std::size_t indent, bool mapping, bool indentless) {
  if (queue_.size() == 1) opened_ = OpenedBlock{line_start_, indent, mapping, indentless, levels_.size() - 1};
}

bool BlockYamlEvents::next(YamlEvent& event) {
  while (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
    if (!fill()) return false;
  }
  event = queue_[head_++];
  return true;
}

bool BlockYamlEvents::give_up() {
  phase_ = Phase::GaveUp;
  queue_.clear();
  head_ = 0;
  return false;
}

BlockYamlEvents::LineKind BlockYamlEvents::next_line(std::string_view& line) {
  while (pos_ < text_.size()) {
    const char* start = text_.data() + pos_;
    const void* newline = std::memchr(start, '\n', text_.size() - pos_);
    const std::size_t length = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - start)
                                       : text_.size() - pos_;
    pos_ += length + (newline ? 1 : 0);
    line = std::string_view(start, length);
    std::size_t indent = 0;
    while (indent < length && line[indent] == ' ') ++indent;
    const bool comment = indent < length && line[indent] == '#';
    for (std::size_t k = indent; k < length; ++k) {
      const auto c = static_cast<unsigned char>(line[k]);
      // Tabs, carriage returns and non-ASCII (which libyaml may read as
      // line breaks) are left to libyaml, as is a comment after content.
      if (c < 0x20 || c > 0x7e || (c == '#' && !comment)) return LineKind::GiveUp;
    }
    if (indent == length || comment) continue;
    if (indent == 0 && (line.starts_with("---") || line.starts_with("..."))) return LineKind::GiveUp;
    line_start_ = static_cast<std::size_t>(start - text_.data());
    return LineKind::Content;
  }
  return LineKind::End;
}

bool BlockYamlEvents::fill() {
  if (phase_ == Phase::Ended || phase_ == Phase::GaveUp) return false;
  opened_.reset();
  std::string_view line;
  const LineKind kind = next_line(line);
  if (kind == LineKind::GiveUp) return give_up();
  if (phase_ == Phase::Start) {
    // One block mapping at the first column: anything else is libyaml's.
    if (kind == LineKind::End || line[0] == ' ' || is_entry_dash(line)) return give_up();
    push(YamlEventType::StreamStart);
    push(YamlEventType::DocumentStart);
    phase_ = Phase::Body;
    return open_block(0, line);
  }
  if (kind == LineKind::End) {
    if (awaiting_ != Awaiting::Nothing) push_scalar({}, true);
    awaiting_ = Awaiting::Nothing;
    while (!levels_.empty()) close_level();
    push(YamlEventType::DocumentEnd);
    if (!piece_) push(YamlEventType::StreamEnd);
    phase_ = Phase::Ended;
    return true;
  }
  std::size_t indent = 0;
  while (line[indent] == ' ') ++indent;
  const std::string_view content = line.substr(indent);
  const bool dash = is_entry_dash(content);
  if (awaiting_ != Awaiting::Nothing) {
    const Awaiting awaited = awaiting_;
    awaiting_ = Awaiting::Nothing;
    const std::size_t base = levels_.back().indent;
    // Deeper, the value is the block that starts here; a key's value may
    // also be a sequence at the key's own column.
    if (indent > base) return open_block(indent, content);
    if (awaited == Awaiting::Key && dash && indent == base) {
      push(YamlEventType::SequenceStart);
      levels_.push_back({indent, false, true});
      note_opened(indent, false, true);
      return item(indent, content);
    }
    push_scalar({}, true);  // "key:" or "-" alone is an empty plain scalar
  }
  while (!levels_.empty() &&
         (levels_.back().indent > indent || (levels_.back().indentless && levels_.back().indent == indent && !dash)))
    close_level();
  // (Only a piece's lines may leave its block, and then it gives up.)
  if (levels_.empty()) return give_up();
  // Deeper than its block, a line continues a scalar or is an error; between
  // two levels, or of the other kind than its block, it is an error.
  const Level& level = levels_.back();
  if (level.indent != indent || dash != !level.mapping) return give_up();
  return dash ? item(indent, content) : entry(content);
}

bool BlockYamlEvents::open_block(std::size_t indent, std::string_view content) {
  if (is_entry_dash(content)) {
    push(YamlEventType::SequenceStart);
    levels_.push_back({indent, false, false});
    note_opened(indent, false, false);
    return item(indent, content);
  }
  push(YamlEventType::MappingStart);
  levels_.push_back({indent, true, false});
  note_opened(indent, true, false);
  return entry(content);
}

void BlockYamlEvents::close_level() {
  push(levels_.back().mapping ? YamlEventType::MappingEnd : YamlEventType::SequenceEnd);
  levels_.pop_back();
}

// "- value", "- key: value" (a mapping whose keys start in the column of
// this one), or "-" alone, at `indent`.
bool BlockYamlEvents::item(std::size_t indent, std::string_view content) {
  const std::string_view after = content.substr(1);
  const std::string_view rest = trim_right(trim_left(after));
  if (rest.empty()) {
    awaiting_ = Awaiting::Item;
    return true;
  }
  // A flow collection is a value even with ": " inside it.
  if (rest[0] == '{' || rest[0] == '[' || !is_entry(rest)) return value(rest);
  push(YamlEventType::MappingStart);
  levels_.push_back({indent + 1 + (after.size() - trim_left(after).size()), true, false});
  return entry(rest);
}

// "key: value" or "key:", the content starting at its first character.
bool BlockYamlEvents::entry(std::string_view content) {
  std::string_view rest;
  if (content[0] == '"' || content[0] == '\'') {
    const std::size_t close = content.find(content[0], 1);
    if (close == std::string_view::npos || close > kMaxKeyLength) return give_up();
    std::string_view key;
    if (!quoted_body(content.substr(0, close + 1), key)) return give_up();
    // A doubled single quote is an escape there.
    if (close + 1 < content.size() && content[close + 1] == content[0]) return give_up();
    rest = trim_left(content.substr(close + 1));
    if (rest.empty() || rest[0] != ':' || (rest.size() > 1 && rest[1] != ' ')) return give_up();
    push_scalar(key, false);
    rest.remove_prefix(1);
  } else {
    if (is_indicator(content[0]) && (content[0] != '-' || is_entry_dash(content))) return give_up();
    std::size_t colon = content.find(':');
    while (colon != std::string_view::npos && colon + 1 < content.size() && content[colon + 1] != ' ')
      colon = content.find(':', colon + 1);
    if (colon == std::string_view::npos || colon > kMaxKeyLength) return give_up();
    push_scalar(trim_right(content.substr(0, colon)), true);
    rest = content.substr(colon + 1);
  }
  rest = trim_right(trim_left(rest));
  if (rest.empty()) {
    awaiting_ = Awaiting::Key;
    return true;
  }
  return value(rest);
}

// A value on its key's line, trimmed.
bool BlockYamlEvents::value(std::string_view text) {
  std::string_view body;
  switch (text[0]) {
    case '"':
    case '\'':
      if (!quoted_body(text, body)) return give_up();
      push_scalar(body, false);
      return true;
    case '[':
      if (text.back() != ']') return give_up();
      return flow_list(text.substr(1, text.size() - 2));
    case '{':
      if (text.back() != '}') return give_up();
      return flow_mapping(text.substr(1, text.size() - 2));
    default:
      if (!is_simple_plain(text)) return give_up();
      push_scalar(text, true);
      return true;
  }
}

// One scalar of a flow collection at the front of `rest`, which it leaves
// after it: simply quoted, or plain up to the next ',' (a key's up to its
// ':'), trimmed.
bool BlockYamlEvents::flow_scalar(std::string_view& rest, bool key) {
  rest = trim_left(rest);
  if (rest.empty()) return give_up();
  if (rest[0] == '"' || rest[0] == '\'') {
    const std::size_t close = rest.find(rest[0], 1);
    std::string_view body;
    // (A doubled quote ends the scalar here, and the quote after it fits
    // no separator.)
    if (close == std::string_view::npos || !quoted_body(rest.substr(0, close + 1), body)) return give_up();
    push_scalar(body, false);
    rest.remove_prefix(close + 1);
    return true;
  }
  const std::size_t stop = std::min(rest.find_first_of(key ? ",:" : ","), rest.size());
  const std::string_view text = trim_right(rest.substr(0, stop));
  if (!is_flow_plain(text)) return give_up();
  push_scalar(text, true);
  rest.remove_prefix(stop);
  return true;
}

// After an item or entry of a flow collection: its end, or "," and more
// (an empty item, a trailing comma's too, is no scalar).
bool BlockYamlEvents::flow_separator(std::string_view& rest, bool& more) {
  rest = trim_left(rest);
  more = !rest.empty();
  if (!more) return true;
  if (rest[0] != ',') return give_up();
  rest.remove_prefix(1);
  return true;
}

// The entries of "{k: v, k: v}" between its braces: a key, ": " and a
// value each, both flow scalars.
bool BlockYamlEvents::flow_mapping(std::string_view inner) {
  push(YamlEventType::MappingStart);
  bool more = !trim_left(inner).empty();
  while (more) {
    if (!flow_scalar(inner, true)) return false;
    if (inner.size() < 2 || inner[0] != ':' || inner[1] != ' ') return give_up();
    inner.remove_prefix(2);
    if (!flow_scalar(inner, false) || !flow_separator(inner, more)) return false;
  }
  push(YamlEventType::MappingEnd);
  return true;
}

// The items of "[a, b, c]" between its brackets: flow scalars.
bool BlockYamlEvents::flow_list(std::string_view inner) {
  push(YamlEventType::SequenceStart);
  bool more = !trim_left(inner).empty();
  while (more) {
    if (!flow_scalar(inner, false) || !flow_separator(inner, more)) return false;
  }
  push(YamlEventType::SequenceEnd);
  return true;
}

}  // namespace plover::netlist
