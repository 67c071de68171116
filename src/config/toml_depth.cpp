/*
 * Measures nesting in one pass over the characters, without recursion, so deep input cannot
 * exhaust the stack here. The scanner is at a line start, in a key or in a value, and a stack of
 * open arrays and inline tables supplies the base depth that a key's parts add to. Strings and
 * comments are stepped over whole, so punctuation inside them does not count. The scan ends at the
 * first place deeper than the limit.
 */
#include "config/toml_depth.hpp"

#include <vector>

namespace plover::config {

namespace {

// Where a string starting at `at` ends (one past its closing quote, or the
// end of its line or text when it is not closed). Basic strings take
// backslash escapes; triple quotes span lines.
std::size_t skip_string(std::string_view text, std::size_t at) {
  const char quote = text[at];
  const bool basic = quote == '"';
  const std::string_view triple = basic ? std::string_view("\"\"\"") : std::string_view("'''");
  const bool multiline = text.substr(at, 3) == triple;
  std::size_t i = at + (multiline ? 3 : 1);
  while (i < text.size()) {
    const char c = text[i];
    if (basic && c == '\\') {
      // The escaped character goes with its backslash, so an escaped quote closes nothing. A
      // backslash at the very end takes i past the text, and the return below then gives the size.
      i += 2;
      continue;
    }
    if (multiline) {
      if (text.substr(i, 3) == triple) {
        i += 3;
        while (i < text.size() && text[i] == quote) ++i;  // up to two quotes end the content
        return i;
      }
    } else {
      if (c == quote) return i + 1;
      // The newline is left for step(), which counts it and ends the line.
      if (c == '\n') return i;
    }
    ++i;
  }
  return text.size();
}

class DepthScan {
 public:
  DepthScan(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

  std::optional<std::string> run() {
    for (i_ = 0; i_ < text_.size() && !problem_;) step();
    return problem_;
  }

 private:
  enum class Mode { LineStart, Key, Value };
  struct Container {
    bool array;
    std::size_t depth;  // of the container itself
  };

  void step() {
    const char c = text_[i_];
    if (c == '"' || c == '\'') {
      const std::size_t end = skip_string(text_, i_);
      for (; i_ < end; ++i_) line_ += text_[i_] == '\n';
      return;
    }
    if (c == '#') {
      while (i_ < text_.size() && text_[i_] != '\n') ++i_;
      return;
    }
    // Counted once, because whichever mode handler gets a newline also consumes it.
    if (c == '\n') ++line_;
    switch (mode_) {
      case Mode::LineStart: return line_start(c);
      case Mode::Key: return key(c);
      case Mode::Value: return value(c);
    }
  }

  void line_start(char c) {
    if (c == '[') return header();
    // A ']' is passed over because header() stops in front of its closing brackets.
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ']') {
      mode_ = Mode::Key;
      parts_ = 1;
      return;  // the character is read again as the key's first
    }
    ++i_;
  }

  // [a.b.c] or [[a.b.c]] (an array of tables: one level more).
  void header() {
    ++i_;
    std::size_t parts = 1;
    if (i_ < text_.size() && text_[i_] == '[') {
      ++parts;
      ++i_;
    }
    while (i_ < text_.size() && text_[i_] != ']' && text_[i_] != '\n') {
      if (text_[i_] == '"' || text_[i_] == '\'') {
        i_ = skip_string(text_, i_);
        continue;
      }
      if (text_[i_] == '.') ++parts;
      ++i_;
    }
    // Holds for the keys that follow until the next header replaces it; [[a.b]] gives 3.
    header_depth_ = parts;
    check(parts);
  }

  void key(char c) {
    ++i_;
    if (c == '.') {
      ++parts_;
    } else if (c == '=') {
      // Under [a], the key x in x = { y.z = 1 } has depth 1 + 1 = 2, and y.z, based on the inline
      // table, 2 + 2 = 4.
      pending_ = (containers_.empty() ? header_depth_ : containers_.back().depth) + parts_;
      check(pending_);
      mode_ = Mode::Value;
    } else if (c == '}' && !containers_.empty()) {
      close();
    } else if (c == '\n') {
      mode_ = containers_.empty() ? Mode::LineStart : Mode::Key;
    }
  }

  void value(char c) {
    ++i_;
    if (c == '[' || c == '{') {
      // The container takes the depth of the value it is, and an array's elements lie one deeper:
      // in x = [[1]] the outer array has 1, the inner 2 and the number 3.
      containers_.push_back({c == '[', pending_});
      if (c == '[') {
        pending_ = containers_.back().depth + 1;
        check(pending_);
      } else {
        mode_ = Mode::Key;
        parts_ = 1;
      }
    } else if (c == ']' || c == '}') {
      // The kind of bracket is not matched; the parser reports a wrong one.
      if (!containers_.empty()) close();
    } else if (c == ',') {
      if (containers_.empty()) return;
      if (containers_.back().array) {
        pending_ = containers_.back().depth + 1;
      } else {
        mode_ = Mode::Key;
        parts_ = 1;
      }
    } else if (c == '\n' && containers_.empty()) {
      mode_ = Mode::LineStart;
    }
  }

  void close() {
    containers_.pop_back();
    mode_ = Mode::Value;
    // After a nested value the array's next element needs its own depth back. In an inline table
    // the next key computes it anew.
    if (!containers_.empty() && containers_.back().array) pending_ = containers_.back().depth + 1;
  }

  void check(std::size_t depth) {
    if (depth > limit_ && !problem_)
      problem_ = "keys and tables nested more than " + std::to_string(limit_) + " levels deep (line " +
                 std::to_string(line_) + ")";
  }

  std::string_view text_;
  std::size_t limit_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  Mode mode_ = Mode::LineStart;
  std::size_t parts_ = 1;
  std::size_t header_depth_ = 0;
  std::size_t pending_ = 0;
  std::vector<Container> containers_;
  std::optional<std::string> problem_;
};

}  // namespace

std::optional<std::string> toml_depth_problem(std::string_view text, std::size_t limit) {
  return DepthScan(text, limit).run();
}

}  // namespace plover::config
