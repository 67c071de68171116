#include "schematic/cell_name_peek.hpp"

#include <cstring>

#include "common/utf8.hpp"

namespace plover::netlist {

namespace {

// What may not open a plain key at the top of a YAML text: indicators,
// quotes, tabs, and the dot of a document end "...".
constexpr const char* kIndicators = "-?:,[]{}#&*!|>'\"%@`.\t";

class JsonScan {
 public:
  explicit JsonScan(std::string_view text) : text_(text) {}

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
      const std::string_view key = text_.substr(start, at_ - 1 - start);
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
      const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
      std::size_t backslashes = 0;
      while (quote - backslashes > at_ && text_[quote - backslashes - 1] == '\\') ++backslashes;
      at_ = quote + 1;
      if (backslashes % 2 == 0) return true;
    }
  }

  // Past one value, up to the comma or brace that ends it at this level.
  bool skip_value() {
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

// What the lines so far leave open: flow collections and a quoted scalar.
// A line starting in the first column while one is open continues it
// instead of starting a key.
class YamlContinuation {
 public:
  bool open() const { return depth_ > 0 || quote_ != 0; }

  // Jumps from one quote, bracket or hash sign to the next: most lines
  // hold none.
  void scan(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
      if (quote_ == '"') {
        const std::size_t found = line.find_first_of("\"\\", at);
        if (found == std::string_view::npos) return;
        if (line[found] == '"') quote_ = 0;
        at = found + (line[found] == '\\' ? 2 : 1);
        continue;
      }
      if (quote_ == '\'') {
        const std::size_t found = line.find('\'', at);
        if (found == std::string_view::npos) return;
        const bool doubled = found + 1 < line.size() && line[found + 1] == '\'';
        if (!doubled) quote_ = 0;
        at = found + (doubled ? 2 : 1);
        continue;
      }
      const std::size_t found = line.find_first_of("\"'[]{}#", at);
      if (found == std::string_view::npos) return;
      at = found + 1;
      const char c = line[found];
      const auto is_space = [](char x) { return x == ' ' || x == '\t'; };
      if (c == '#') {
        if (found == 0 || is_space(line[found - 1])) return;  // a comment
        continue;
      }
      // Quotes and brackets open something only where a scalar starts (in a
      // plain scalar they are text), brackets anywhere inside a flow.
      std::size_t before = found;
      while (before > 0 && is_space(line[before - 1])) --before;
      const bool scalar_start = before == 0 || std::strchr(":-?,[{", line[before - 1]) != nullptr;
      if ((c == '"' || c == '\'') && scalar_start) quote_ = c;
      else if ((c == '[' || c == '{') && (scalar_start || depth_ > 0)) ++depth_;
      else if ((c == ']' || c == '}') && depth_ > 0) --depth_;
    }
  }

 private:
  std::size_t depth_ = 0;
  char quote_ = 0;
};

}  // namespace

std::optional<std::vector<std::string>> peek_json_keys(std::string_view text) {
  return JsonScan(text).object_keys();
}

std::optional<std::vector<std::string>> peek_yaml_keys(std::string_view text) {
  text = strip_utf8_bom(text);
  std::vector<std::string> keys;
  YamlContinuation continuation;
  bool started = false;  // past the document start or the first key
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] != ' ' && continuation.open()) return std::nullopt;
    // A block sequence may stand in the first column as the value of the
    // key above it (PyYAML writes "nets:\n- p1: ..."): its items are nested.
    if (line[0] == '-' && (line.size() == 1 || line[1] == ' ') && !keys.empty()) {
      continuation.scan(line);
      continue;
    }
    // A top-level line opening with an indicator ends the peek below; it is
    // not scanned first (a JSON document may be one line of megabytes).
    if (line[0] != ' ' && line[0] != '#' && line.substr(0, 3) != "---" && std::strchr(kIndicators, line[0]))
      return std::nullopt;
    continuation.scan(line);
    // Comments and everything nested.
    if (line[0] == ' ' || line[0] == '#') continue;
    if (line.substr(0, 3) == "---") {
      const std::string_view rest = line.substr(3);
      const std::size_t content = rest.find_first_not_of(' ');
      if (started || (content != std::string_view::npos && rest[content] != '#')) return std::nullopt;
      started = true;
      continue;
    }
    started = true;
    // Indicators, quotes and tabs, and "..." (a document end) among names
    // that start with a dot.
    if (std::strchr(kIndicators, line[0])) return std::nullopt;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || (colon + 1 < line.size() && line[colon + 1] != ' ')) return std::nullopt;
    std::string_view key = line.substr(0, colon);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    if (key.find_first_of("#\t") != std::string_view::npos) return std::nullopt;
    keys.emplace_back(key);
  }
  return keys;
}

}  // namespace plover::netlist
