#include "formats/yaml_block_writer.hpp"

#include <cmath>

#include "formats/yaml_scalar.hpp"

namespace plover::formats {

namespace {

constexpr int kIndent = 2;
// Longer keys are written as complex keys ("? key").
constexpr std::size_t kMaxSimpleKeyLength = 128;

// Whether the scalar may be written plain at a block place. Only texts of
// printable ASCII without spaces come here, which leaves the indicators:
// "---" or "..." at the start, an indicator character first, a lone "?",
// ":" or "-", and a ":" at the end.
bool block_plain_allowed(std::string_view text) {
  if (text.starts_with("---") || text.starts_with("...")) return false;
  const char first = text.front();
  if (std::string_view("#,[]{}&*!|>'\"%@`").find(first) != std::string_view::npos) return false;
  if (text.size() == 1 && (first == '?' || first == ':' || first == '-')) return false;
  if (text.size() > 1 && text.back() == ':') return false;
  return true;
}

}  // namespace

YamlBlockWriter::YamlBlockWriter(std::size_t expected_size) { out_.reserve(expected_size); }

void YamlBlockWriter::write_text(std::string_view text) {
  out_ += text;
  column_ += text.size();
}

void YamlBlockWriter::increase_indent(bool flow, bool indentless) {
  indents_.push_back(indent_);
  if (indent_ < 0)
    indent_ = flow ? kIndent : 0;
  else if (!indentless)
    indent_ += kIndent;
}

void YamlBlockWriter::write_indent() {
  const std::size_t indent = indent_ >= 0 ? static_cast<std::size_t>(indent_) : 0;
  if (!indention_ || column_ > indent || (column_ == indent && !whitespace_)) {
    out_ += '\n';
    column_ = 0;
  }
  if (column_ < indent) {
    out_.append(indent - column_, ' ');
    column_ = indent;
  }
  whitespace_ = true;
  indention_ = true;
}

void YamlBlockWriter::write_indicator(std::string_view indicator, bool need_whitespace, bool is_whitespace,
                                      bool is_indention) {
  if (need_whitespace && !whitespace_) write_text(" ");
  write_text(indicator);
  whitespace_ = is_whitespace;
  indention_ = indention_ && is_indention;
}

// A begun collection becomes {} or [] when the very next event closes it,
// and a block collection otherwise.
void YamlBlockWriter::resolve_pending(bool closing) {
  const Pending pending = pending_;
  pending_ = Pending::None;
  const bool mapping = pending == Pending::Mapping;
  if (closing) {
    write_indicator(mapping ? "{" : "[", true, true, false);
    write_indicator(mapping ? "}" : "]", false, false, false);
    end_node();
    return;
  }
  // A sequence that is a mapping's value shares the mapping's indentation.
  increase_indent(false, !mapping && mapping_context_ && !indention_);
  levels_.push_back({mapping ? Kind::Mapping : Kind::Sequence});
}

// Writes what goes before a node at the current place: nothing at the root,
// the line of a key, ":" before a value, the "- " of an item.
bool YamlBlockWriter::start_node(bool collection) {
  if (!supported_) return false;
  if (pending_ != Pending::None) resolve_pending(false);
  if (levels_.empty()) {
    // One root collection per document; a root scalar ends differently.
    if (done_ || !collection) {
      unsupported();
      return false;
    }
    mapping_context_ = false;
    return true;
  }
  Level& level = levels_.back();
  if (level.kind == Kind::Mapping) {
    if (level.expect_key) {
      if (collection) {
        unsupported();
        return false;
      }
      write_indent();
      mapping_context_ = false;
    } else {
      write_indicator(":", false, false, false);
      mapping_context_ = true;
    }
    return true;
  }
  write_indent();
  write_indicator("-", true, false, true);
  mapping_context_ = false;
  return true;
}

void YamlBlockWriter::end_node() {
  if (levels_.empty()) {
    done_ = true;
    return;
  }
  Level& level = levels_.back();
  if (level.kind == Kind::Mapping) level.expect_key = !level.expect_key;
}

void YamlBlockWriter::begin_map() {
  if (start_node(true)) pending_ = Pending::Mapping;
}

void YamlBlockWriter::begin_sequence() {
  if (start_node(true)) pending_ = Pending::Sequence;
}

void YamlBlockWriter::end_map() {
  if (!supported_) return;
  if (pending_ == Pending::Mapping) return resolve_pending(true);
  if (pending_ != Pending::None || levels_.empty() || levels_.back().kind != Kind::Mapping ||
      !levels_.back().expect_key)
    return unsupported();
  levels_.pop_back();
  indent_ = indents_.back();
  indents_.pop_back();
  end_node();
}

void YamlBlockWriter::end_sequence() {
  if (!supported_) return;
  if (pending_ == Pending::Sequence) return resolve_pending(true);
  if (pending_ != Pending::None || levels_.empty() || levels_.back().kind != Kind::Sequence) return unsupported();
  levels_.pop_back();
  indent_ = indents_.back();
  indents_.pop_back();
  end_node();
}

void YamlBlockWriter::scalar(std::string_view text, bool quoted) {
  if (!supported_) return;
  for (const char c : text) {
    if (c < '!' || c > '~') return unsupported();
  }
  if (text.empty() && !quoted) return unsupported();
  const bool is_key = pending_ == Pending::Mapping || (pending_ == Pending::None && !levels_.empty() &&
                                                       levels_.back().kind == Kind::Mapping && levels_.back().expect_key);
  if (is_key && text.size() > kMaxSimpleKeyLength) return unsupported();
  if (!start_node(false)) return;
  if (!quoted && block_plain_allowed(text)) {
    if (!whitespace_) write_text(" ");
    write_text(text);
  } else {
    write_indicator("'", true, false, false);
    for (std::size_t start = 0;;) {
      const std::size_t quote = text.find('\'', start);
      if (quote == std::string_view::npos) {
        write_text(text.substr(start));
        break;
      }
      write_text(text.substr(start, quote + 1 - start));
      write_text("'");  // a quote inside single quotes is doubled
      start = quote + 1;
    }
    write_indicator("'", false, false, false);
  }
  whitespace_ = false;
  indention_ = false;
  end_node();
}

void YamlBlockWriter::string(std::string_view text) { scalar(text, string_needs_quotes(text)); }

// Quoting looks at the whole scalar, so the pieces are joined first.
void YamlBlockWriter::joined_string(std::string_view first, char separator, std::string_view second) {
  joined_.assign(first);
  joined_ += separator;
  joined_ += second;
  string(joined_);
}
void YamlBlockWriter::null() { scalar("null", false); }
void YamlBlockWriter::boolean(bool value) { scalar(value ? "true" : "false", false); }
void YamlBlockWriter::integer(std::int64_t value) { scalar(std::to_string(value), false); }
void YamlBlockWriter::unsigned_integer(std::uint64_t value) { scalar(std::to_string(value), false); }
void YamlBlockWriter::plain(std::string_view text) { scalar(text, false); }

void YamlBlockWriter::real(double value) {
  if (std::isnan(value)) return scalar(".nan", false);
  if (std::isinf(value)) return scalar(value > 0 ? ".inf" : "-.inf", false);
  scalar(shortest_float_text(value), false);
}

Result<std::string> YamlBlockWriter::finish() {
  if (!supported_ || !done_) {
    supported_ = false;
    return PloverError{SerializationError{"the document is not complete"}};
  }
  indent_ = -1;
  write_indent();  // the document ends with a line break
  return std::move(out_);
}

}  // namespace plover::formats
