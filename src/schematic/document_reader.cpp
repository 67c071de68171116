/*
 * Turns document nodes into plain strings, instance ports and generic values, or into an error
 * that tells what was found instead. The checked readers test the node's kind first and hand a
 * mismatch to invalid_type, which describes the node and passes through read_error to gain its
 * position. The generic reader accepts every kind and fails only on a mapping key that is itself a
 * collection.
 */
#include "schematic/document_reader.hpp"

#include <optional>

#include "formats/yaml_writer.hpp"

namespace plover::netlist {

namespace {

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // A newline is written as backslash and n so that the quoted text stays on one line of the
    // message.
    if (c == '\n') out += "\\n";
    else out += c;
  }
  out += '"';
  return out;
}

std::string describe(const DocumentNode& node) {
  using Kind = DocumentNode::Kind;
  switch (node.kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return std::string("boolean `") + (node.boolean ? "true" : "false") + "`";
    case Kind::Unsigned: return "integer `" + std::to_string(node.unsigned_value) + "`";
    case Kind::Signed: return "integer `" + std::to_string(node.signed_value) + "`";
    case Kind::Float: return "floating point `" + formats::shortest_float_text(node.float_value) + "`";
    case Kind::String: return "string " + quote_text(node.text);
    case Kind::Sequence: return "sequence";
    case Kind::Mapping: return "map";
  }
  return "value";
}

}  // namespace

PloverError read_error(const DocumentNode& at, std::string message) {
  if (at.line != 0) message += " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
  return PloverError{ParseError{std::move(message)}};
}

PloverError invalid_type(const DocumentNode& node, std::string_view expected) {
  return read_error(node, "invalid type: " + describe(node) + ", expected " + std::string(expected));
}

bool is_mapping(const DocumentNode& node) { return node.kind == DocumentNode::Kind::Mapping || node.empty_plain; }
bool is_sequence(const DocumentNode& node) { return node.kind == DocumentNode::Kind::Sequence || node.empty_plain; }

Result<std::string> read_key(const DocumentNode& key) {
  if (key.kind == DocumentNode::Kind::Sequence || key.kind == DocumentNode::Kind::Mapping)
    return invalid_type(key, "a string key");
  // Number and boolean nodes carry their text as well, so the key 1 reads as "1" and true as
  // "true".
  return key.text;
}

Result<std::string> read_string(const DocumentNode& node) {
  if (node.kind != DocumentNode::Kind::String) return invalid_type(node, "a string");
  return node.text;
}

Result<InstancePort> read_instance_port(const DocumentNode& node) {
  if (node.kind != DocumentNode::Kind::String) return invalid_type(node, "a string 'instance,port'");
  auto port = parse_instance_port(node.text);
  // The port parser knows only the string, so its message is wrapped again here to add the node's
  // position.
  if (!port) return read_error(node, port.error().message());
  return port;
}

namespace {

// Fills `out` in place; building the tree without moving values through
// Result keeps the conversion cheap.
std::optional<PloverError> fill_generic(const DocumentNode& node, GenericValue& out) {
  using Kind = DocumentNode::Kind;
  switch (node.kind) {
    case Kind::Null: out.value = std::monostate{}; break;
    case Kind::Boolean: out.value = node.boolean; break;
    case Kind::Unsigned: out.value = node.unsigned_value; break;
    case Kind::Signed: out.value = node.signed_value; break;
    case Kind::Float: out.value = node.float_value; break;
    case Kind::String: out.value = node.text; break;
    case Kind::Sequence: {
      auto& list = out.value.emplace<GenericValue::List>();
      // Sizing the list up front lets each element be filled in its final place, with no
      // reallocation moving finished subtrees.
      list.resize(node.items.size());
      for (std::size_t i = 0; i < node.items.size(); ++i)
        if (auto error = fill_generic(node.items[i], list[i])) return error;
      break;
    }
    case Kind::Mapping: {
      auto& mapping = out.value.emplace<GenericValue::Mapping>();
      for (const auto& entry : node.entries) {
        auto key = read_key(entry.key);
        if (!key) return std::move(key).error();
        // For a repeated key this yields the element already stored, and every case above assigns
        // or emplaces a fresh value. So a: {x: 1} followed by a: {y: 2} leaves a: {y: 2}, not a
        // merge of the two.
        if (auto error = fill_generic(entry.value, mapping[std::move(key).value()])) return error;
      }
      break;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<GenericValue> read_generic(const DocumentNode& node) {
  Result<GenericValue> result{GenericValue{}};
  // On failure the partly filled value is dropped and only the error is returned.
  if (auto error = fill_generic(node, result.value())) return std::move(*error);
  return result;
}

}  // namespace plover::netlist
