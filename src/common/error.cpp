#include "common/error.hpp"

#include <string_view>

namespace plover {

namespace {

struct KindText {
  std::string_view name;
  std::string_view prefix;
};

// One overload per kind: a kind added to the variant without its text is a
// compile error in kind_text, not a silent default.
constexpr KindText text_of(const GdsError&) { return {"GdsError", "GDS file error: "}; }
constexpr KindText text_of(const IoError&) { return {"IoError", "IO error: "}; }
constexpr KindText text_of(const MetadataParseError&) { return {"MetadataParseError", "Failed to parse metadata: "}; }
constexpr KindText text_of(const CellNotFound&) { return {"CellNotFound", "Cell not found: "}; }
constexpr KindText text_of(const SerializationError&) { return {"SerializationError", "Serialization error: "}; }
constexpr KindText text_of(const ParseError&) { return {"ParseError", "Parse error: "}; }

KindText kind_text(const PloverError& error) {
  return std::visit([](const auto& kind) { return text_of(kind); }, error.kind);
}

// Quotes and escapes a value the way a debug representation shows strings.
std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace

const std::string& PloverError::message() const {
  return std::visit([](const auto& k) -> const std::string& { return k.message; }, kind);
}

std::string PloverError::display() const {
  std::string out(kind_text(*this).prefix);
  out += message();
  return out;
}

std::string PloverError::debug() const {
  std::string out(kind_text(*this).name);
  out += '(';
  out += debug_quote(message());
  out += ')';
  return out;
}

}  // namespace plover
