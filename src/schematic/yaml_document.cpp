// YAML text into a DocumentNode tree with libyaml's event parser. Plain
// scalars resolve by the YAML 1.2 core schema (so "yes" stays a string).

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "common/limits.hpp"
#include "formats/yaml_scalar.hpp"
#include "schematic/document.hpp"
#include "schematic/document_builder.hpp"
#include "schematic/yaml_scalar_node.hpp"

namespace plover::netlist {

namespace {

std::string mark_text(const yaml_mark_t& mark) {
  return "line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

// A reader error concerns the raw bytes, before there is a token to point at, so it is placed by
// byte offset; other errors have a mark. The context, when libyaml gives one, names the construct
// being parsed and where that began.
std::string parser_message(const yaml_parser_t& parser) {
  std::string message = parser.problem ? parser.problem : "invalid YAML";
  // -1 is libyaml's way of saying that no particular value is to blame.
  if (parser.problem_value != -1 && parser.error == YAML_READER_ERROR)
    message += " (byte " + std::to_string(parser.problem_value) + ")";
  if (parser.error != YAML_READER_ERROR) message += " at " + mark_text(parser.problem_mark);
  else message += " at byte offset " + std::to_string(parser.problem_offset);
  if (parser.context) message += ", " + std::string(parser.context) + " at " + mark_text(parser.context_mark);
  return message;
}

// Positions are kept from 1, in 32 bits; a larger one stays at the maximum instead of wrapping
// round to a small, misleading number.
void set_position(DocumentNode& node, const yaml_mark_t& mark) {
  node.line = static_cast<std::uint32_t>(std::min<std::size_t>(mark.line + 1, std::numeric_limits<std::uint32_t>::max()));
  node.column =
      static_cast<std::uint32_t>(std::min<std::size_t>(mark.column + 1, std::numeric_limits<std::uint32_t>::max()));
}

// True only when the digits are read to their very end, so an empty text, a sign, a stray
// character or a value beyond 64 bits gives false.
bool parse_unsigned(std::string_view digits, int base, std::uint64_t& out) {
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out, base);
  return ec == std::errc() && end == digits.data() + digits.size();
}

// The sign is taken off by hand because from_chars refuses a leading '+', and put back at the end,
// so "-0.0" keeps its negative zero.
bool parse_float(std::string_view text, double& out) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text == ".inf" || text == ".Inf" || text == ".INF") {
    out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The end is checked before the error code: from_chars also moves past a number that is out of
  // range, leaving `out` unset, and such a number ("1e999", "1e-999") still has to reach strtod
  // below.
  if (end != text.data() + text.size()) return false;
  // Out of range decimals read as infinity or zero, as other readers do.
  if (ec == std::errc::result_out_of_range) out = std::strtod(std::string(text).c_str(), nullptr);
  else if (ec != std::errc()) return false;
  if (negative) out = -out;
  return true;
}

// An integer of the core schema; false when it does not fit 64 bits (the
// JSON reader refuses such a number too, rather than lose its digits).
bool resolve_integer(DocumentNode& node) {
  std::string_view text = node.text;
  std::uint64_t magnitude = 0;
  bool negative = false;
  bool parsed = false;
  // Both prefixes need at least one digit after them: "0o17" gives 15 and "0x1F" gives 31, while a
  // bare "0x" goes to the decimal branch and fails there at the 'x'.
  if (text.size() > 2 && text[0] == '0' && text[1] == 'o') {
    parsed = parse_unsigned(text.substr(2), 8, magnitude);
  } else if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
    parsed = parse_unsigned(text.substr(2), 16, magnitude);
  } else {
    if (text[0] == '-' || text[0] == '+') {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    parsed = parse_unsigned(text, 10, magnitude);
  }
  // -0 is the unsigned zero, as JSON reads it.
  if (parsed && (!negative || magnitude == 0)) {
    node.kind = DocumentNode::Kind::Unsigned;
    node.unsigned_value = magnitude;
    return true;
  }
  // Only negative numbers get here with `parsed` set. The limit is 2^63 itself, the magnitude of
  // the lowest signed value. The subtraction wraps modulo 2^64, so 5 becomes 2^64 - 5, which the
  // cast turns into -5; negating a signed value instead would overflow for 2^63.
  if (parsed && magnitude <= std::uint64_t{1} << 63) {
    node.kind = DocumentNode::Kind::Signed;
    node.signed_value = static_cast<std::int64_t>(0 - magnitude);
    return true;
  }
  return false;
}

// False for an integer beyond 64 bits.
bool resolve_plain(DocumentNode& node) {
  using formats::PlainScalarKind;
  switch (formats::resolve_plain_scalar(node.text)) {
    case PlainScalarKind::Null:
      node.kind = DocumentNode::Kind::Null;
      // Tells "key:" with nothing after it from a null that was written out.
      node.empty_plain = node.text.empty();
      return true;
    case PlainScalarKind::Boolean:
      node.kind = DocumentNode::Kind::Boolean;
      // The resolver has already accepted the whole word as a boolean, so its first letter is
      // enough to tell true from false.
      node.boolean = node.text[0] == 't' || node.text[0] == 'T';
      return true;
    case PlainScalarKind::Integer:
      return resolve_integer(node);
    case PlainScalarKind::Float:
      // A float that cannot be read whole falls back to a string, unlike an integer that does not
      // fit, which is an error.
      if (parse_float(node.text, node.float_value)) node.kind = DocumentNode::Kind::Float;
      else node.kind = DocumentNode::Kind::String;
      return true;
    case PlainScalarKind::String:
      node.kind = DocumentNode::Kind::String;
      return true;
  }
  return true;
}

// Sets `overflow` for an integer beyond 64 bits.
DocumentNode scalar_node(const yaml_event_t& event, bool& overflow) {
  // The node's text is filled in even on overflow, so that the caller can quote the number in its
  // message.
  DocumentNode node;
  overflow = !read_yaml_scalar(event, node);
  return node;
}

// Counts the node itself and everything below it, keys included: {a: 1, b: [2, 3]} is 7 nodes,
// namely the mapping, two keys, the 1, the sequence and its two items.
std::size_t count_nodes(const DocumentNode& node) {
  std::size_t count = 1;
  for (const auto& item : node.items) count += count_nodes(item);
  for (const auto& entry : node.entries) count += count_nodes(entry.key) + count_nodes(entry.value);
  return count;
}

// Levels of collections, not of nodes: a scalar is 0, an empty sequence 1 and [[1]] 2.
std::size_t node_height(const DocumentNode& node) {
  std::size_t height = 0;
  for (const auto& item : node.items) height = std::max(height, node_height(item));
  for (const auto& entry : node.entries)
    height = std::max({height, node_height(entry.key), node_height(entry.value)});
  return height + (node.kind == DocumentNode::Kind::Sequence || node.kind == DocumentNode::Kind::Mapping ? 1 : 0);
}

// A finished copy of the anchored value. Its size and height are measured once, when it is stored,
// so that an alias can be checked against the limits before anything is copied.
struct Anchor {
  DocumentNode node;
  std::size_t size = 0;
  std::size_t height = 0;
};

// Frees the parser on every return path, the many early failures included.
struct ParserGuard {
  yaml_parser_t parser{};
  ParserGuard() { yaml_parser_initialize(&parser); }
  ~ParserGuard() { yaml_parser_delete(&parser); }
};

// Made anew for each event, since libyaml allocates an event's strings and leaves them to the
// caller to free. When parsing fails the event is still zeroed and there is nothing to free.
struct EventGuard {
  yaml_event_t event{};
  ~EventGuard() { yaml_event_delete(&event); }
};

// An empty name stands for "no anchor".
std::string anchor_name(const yaml_char_t* anchor) { return anchor ? reinterpret_cast<const char*>(anchor) : ""; }

}  // namespace

bool read_yaml_scalar(const yaml_event_t& event, DocumentNode& node) {
  set_position(node, event.start_mark);
  const auto& scalar = event.data.scalar;
  const std::string_view text(reinterpret_cast<const char*>(scalar.value), scalar.length);
  const std::string_view tag = scalar.tag ? reinterpret_cast<const char*>(scalar.tag) : "";
  const bool forced_string = tag == "tag:yaml.org,2002:str" || tag == "!";
  // The 18 characters are the prefix of the standard tags. Such a tag turns typing on even for a
  // quoted scalar, so !!int "12" is a number, but does not choose the type: !!float 3 still reads
  // as an integer. Only the string tag overrides this, keeping !!str 12 as text.
  const bool resolved = scalar.style == YAML_PLAIN_SCALAR_STYLE || tag.substr(0, 18) == "tag:yaml.org,2002:";
  return read_yaml_scalar_text(text, resolved && !forced_string, node);
}

bool read_yaml_scalar_text(std::string_view text, bool plain, DocumentNode& node) {
  // The text goes in first because resolve_plain types the node from it. In a node that is used
  // again, fields that the new kind does not set keep their earlier values, so read only those
  // that belong to `kind`.
  node.text.assign(text);
  if (plain) return resolve_plain(node);
  node.kind = DocumentNode::Kind::String;
  return true;
}

Result<DocumentNode> parse_yaml_document(std::string_view text) {
  auto fail = [](std::string message) { return Result<DocumentNode>(PloverError{ParseError{std::move(message)}}); };
  ParserGuard guard;
  // libyaml asserts on a null input pointer, which an empty view may carry.
  const char* input = text.empty() ? "" : text.data();
  yaml_parser_set_input_string(&guard.parser, reinterpret_cast<const unsigned char*>(input), text.size());

  DocumentBuilder builder;
  // A name defined again replaces the earlier value, and later aliases take the new one, as YAML
  // has it.
  std::unordered_map<std::string, Anchor> anchors;
  // Anchors of the open collections, stored once each collection is closed.
  std::vector<std::string> open_anchors;
  std::size_t expanded = 0;
  int documents = 0;

  // Must run straight after the builder's add() or close(), while the anchored value is still the
  // last one finished.
  auto remember = [&](const std::string& name) {
    if (name.empty()) return;
    const DocumentNode& node = builder.last_finished();
    anchors[name] = Anchor{node, count_nodes(node), node_height(node)};
  };

  for (bool done = false; !done;) {
    EventGuard event;
    if (!yaml_parser_parse(&guard.parser, &event.event)) return fail(parser_message(guard.parser));
    const yaml_event_t& e = event.event;
    switch (e.type) {
      case YAML_STREAM_END_EVENT:
        done = true;
        break;
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1)
          return fail("the input holds more than one YAML document at " + mark_text(e.start_mark));
        break;
      case YAML_SCALAR_EVENT: {
        bool overflow = false;
        DocumentNode node = scalar_node(e, overflow);
        if (overflow)
          return fail("number overflow parsing '" + node.text + "' at " + mark_text(e.start_mark));
        builder.add(std::move(node));
        remember(anchor_name(e.data.scalar.anchor));
        break;
      }
      case YAML_ALIAS_EVENT: {
        const std::string name = anchor_name(e.data.alias.anchor);
        auto found = anchors.find(name);
        // A collection's anchor is stored only when it closes, so an alias inside its own
        // collection, as in &a [*a], finds nothing here and the tree cannot become cyclic.
        if (found == anchors.end()) return fail("unknown anchor `" + name + "` at " + mark_text(e.start_mark));
        // Sizes are those after expansion, so nested aliases count in full. With &a [1, 2, 3] (4
        // nodes), &b [*a, *a] adds 8 and is itself 9 nodes; two uses of *b then add 18, for 26 in
        // all.
        expanded += found->second.size;
        if (expanded > kMaxAliasExpansion)
          return fail("aliases expand to more than " + std::to_string(kMaxAliasExpansion) + " nodes at " +
                      mark_text(e.start_mark));
        // The copied value is not opened level by level through the builder, so its height is
        // added here: with 3 collections open, an alias to [[1]] would reach depth 5.
        if (builder.depth() + found->second.height > kMaxDocumentDepth)
          return fail(builder.depth_error() + " at " + mark_text(e.start_mark));
        // The copy keeps the line and column of the anchored value, not those of the alias.
        builder.add(found->second.node);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        DocumentNode node;
        node.kind = e.type == YAML_SEQUENCE_START_EVENT ? DocumentNode::Kind::Sequence : DocumentNode::Kind::Mapping;
        set_position(node, e.start_mark);
        if (!builder.open(std::move(node))) return fail(builder.depth_error() + " at " + mark_text(e.start_mark));
        // Pushed for each collection, with an empty name when it has no anchor, so that the pop at
        // each end event stays in step.
        open_anchors.push_back(anchor_name(e.type == YAML_SEQUENCE_START_EVENT ? e.data.sequence_start.anchor
                                                                                : e.data.mapping_start.anchor));
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        builder.close();
        remember(open_anchors.back());
        open_anchors.pop_back();
        break;
      default:
        break;
    }
  }
  if (!builder.has_root()) {
    // An empty stream reads as an empty plain scalar, like "key:" with no value.
    DocumentNode empty;
    empty.empty_plain = true;
    return empty;
  }
  return builder.take_root();
}

Result<DocumentNode> parse_document(std::string_view text, TextFormat format) {
  return format == TextFormat::Yaml ? parse_yaml_document(text) : parse_json_document(text);
}

}  // namespace plover::netlist
