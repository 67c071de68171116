/*
 * Lists the top-level keys of a JSON object in one forward pass, without building a document.
 * Values are stepped over by tracking quotes and nesting and are not validated, so a result does
 * not show that the text is valid JSON. Whatever the scan cannot settle, such as a key with an
 * escape or a text that ends early, gives nullopt rather than a partial list.
 */
#include "netlist/cell_name_peek.hpp"

#include <cstring>

namespace plover::netlist {

namespace {

class JsonScan {
 public:
  explicit JsonScan(std::string_view text) : text_(text) {}

  // Keys come back in text order, repeats included. Scanning stops at the object's closing brace;
  // what follows it is not looked at.
  std::optional<std::vector<std::string>> object_keys() {
    skip_space();
    if (!take('{')) return std::nullopt;
    std::vector<std::string> keys;
    skip_space();
    if (take('}')) return keys;
    while (true) {
      skip_space();
      if (!take('"')) return std::nullopt;
      const std::size_t start = at_;
      if (!skip_string_body()) return std::nullopt;
      // `at_` is already past the closing quote, hence the one taken off the length.
      const std::string_view key = text_.substr(start, at_ - 1 - start);
      // Escapes are not decoded here, so a key holding one would be returned with the wrong
      // spelling.
      if (key.find('\\') != std::string_view::npos) return std::nullopt;
      keys.emplace_back(key);
      skip_space();
      if (!take(':') || !skip_value()) return std::nullopt;
      skip_space();
      if (take('}')) return keys;
      if (!take(',')) return std::nullopt;
    }
  }

 private:
  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }

  // Past the closing quote of a string whose opening quote is behind: the
  // first quote not escaped by an odd run of backslashes.
  bool skip_string_body() {
    while (true) {
      const void* found = std::memchr(text_.data() + at_, '"', text_.size() - at_);
      if (!found) return false;
      // An even run of backslashes escapes itself and leaves the quote as the terminator: `\\"`
      // ends the string, `\"` does not.
      const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
      std::size_t backslashes = 0;
      while (quote - backslashes > at_ && text_[quote - backslashes - 1] == '\\') ++backslashes;
      at_ = quote + 1;
      if (backslashes % 2 == 0) return true;
    }
  }

  // Past one value, up to the comma or brace that ends it at this level.
  bool skip_value() {
    // Braces and brackets share one counter. For `[1,{"a":2}]` it goes 1, 2, 1, 0, and the scan
    // stops just past the last bracket.
    std::size_t depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        if (!skip_string_body()) return false;
        if (depth == 0) return true;
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        // A closer at depth zero belongs to the enclosing object and ends a bare number or word.
        // It is left unread for object_keys, as is the comma below.
        if (depth == 0) return true;
        if (--depth == 0) {
          ++at_;
          return true;
        }
      } else if (c == ',' && depth == 0) {
        return true;
      }
      ++at_;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::vector<std::string>> peek_json_keys(std::string_view text) {
  return JsonScan(text).object_keys();
}

}  // namespace plover::netlist
