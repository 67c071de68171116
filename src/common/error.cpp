#include "common/error.hpp"

#include <string_view>

namespace plover {

namespace {

struct KindText {
  std::string_view name;
  std::string_view prefix;
};

KindText kind_text(const PloverError& error) {
  switch (error.kind.index()) {
    case 0: return {"GdsError", "GDS file error: "};
    case 1: return {"IoError", "IO error: "};
    case 2: return {"MetadataParseError", "Failed to parse metadata: "};
    case 3: return {"CellNotFound", "Cell not found: "};
    case 4: return {"SerializationError", "Serialization error: "};
    default: return {"ParseError", "Parse error: "};
  }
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
