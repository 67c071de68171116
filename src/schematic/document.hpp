#pragma once
// A parsed YAML or JSON document before it is read into a netlist model.
// Mappings keep their entries in input order with repeated keys included, so
// each model reader decides what a repeated key means (later value wins, or
// an error). Scalars are already resolved to their type.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/limits.hpp"
#include "common/result.hpp"

namespace plover::netlist {

struct MappingEntry;

struct DocumentNode {
  enum class Kind { Null, Boolean, Unsigned, Signed, Float, String, Sequence, Mapping };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;  // non-negative integers
  std::int64_t signed_value = 0;     // negative integers
  double float_value = 0.0;
  // A string's value, or the source text of any other scalar (used when a
  // scalar such as 1 or true stands as a mapping key).
  std::string text;
  // An empty plain YAML scalar ("key:" with nothing after it, or an empty
  // document): null, but accepted as an empty collection where one is expected.
  bool empty_plain = false;
  std::vector<DocumentNode> items;     // Sequence
  std::vector<MappingEntry> entries;   // Mapping, in input order
  std::uint32_t line = 0;              // 1-based position in the source; 0 when unknown
  std::uint32_t column = 0;
};

struct MappingEntry {
  DocumentNode key;
  DocumentNode value;
};

enum class TextFormat {
  Yaml,  // YAML 1.2 core schema; JSON text is valid YAML too
  Json,  // strict JSON
};

// The single document in the text, or the parser's message as a ParseError.
Result<DocumentNode> parse_document(std::string_view text, TextFormat format);
Result<DocumentNode> parse_yaml_document(std::string_view text);
Result<DocumentNode> parse_json_document(std::string_view text);

}  // namespace plover::netlist
