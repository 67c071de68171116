#include "schematic/json_netlist_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "common/utf8.hpp"
#include "schematic/direct_netlist_grammar.hpp"
#include "schematic/netlist_reading.hpp"

namespace plover::netlist {

namespace {

// Deeper nesting is left to the general reader, which has its own limit;
// a netlist's own structure is five levels deep.
constexpr int kMaxDirectDepth = 64;

// A cursor over JSON text for DirectNetlistGrammar. Every method returns
// false when the text is not what it handles; nothing is reported, because
// the general reader will read the same text again and say what is wrong.
class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  // Space, then one value read by `read`, then nothing but space.
  template <class Read>
  bool whole(Read&& read) {
    skip_space();
    return read() && finished();
  }

 private:
  const char* at_;
  const char* end_;
  int depth_ = 0;

  char peek() const { return at_ < end_ ? *at_ : '\0'; }
  void skip_space() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  bool finished() {
    skip_space();
    return at_ == end_;
  }

 public:
  // The value primitives of DirectNetlistGrammar.
  // "{" (key ":" value ("," key ":" value)*)? "}", calling on_entry(key) with
  // the cursor on each value; on_entry may take the key's string.
  template <class OnEntry>
  bool object(OnEntry&& on_entry) {
    if (!take('{') || ++depth_ > kMaxDirectDepth) return false;
    skip_space();
    if (!take('}')) {
      std::string key;
      do {
        skip_space();
        if (!string(key)) return false;
        skip_space();
        if (!take(':')) return false;
        skip_space();
        if (!on_entry(key)) return false;
        skip_space();
      } while (take(','));
      if (!take('}')) return false;
    }
    --depth_;
    return true;
  }

  // "[" (value ("," value)*)? "]", calling on_item() with the cursor on each value.
  template <class OnItem>
  bool array(OnItem&& on_item) {
    if (!take('[') || ++depth_ > kMaxDirectDepth) return false;
    skip_space();
    if (!take(']')) {
      do {
        skip_space();
        if (!on_item()) return false;
        skip_space();
      } while (take(','));
      if (!take(']')) return false;
    }
    --depth_;
    return true;
  }

 private:
  bool hex4(std::uint32_t& value) {
    if (end_ - at_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *at_++;
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  bool escape(std::string& out) {
    if (at_ == end_) return false;
    switch (*at_++) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': {
        std::uint32_t code;
        if (!hex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a lone low surrogate
        if (code >= 0xD800 && code <= 0xDBFF) {
          std::uint32_t low;
          if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        return true;
      }
      default: return false;
    }
  }

 public:
  // A string token into `out`. Raw control characters are not JSON; bytes
  // beyond ASCII must form valid UTF-8, which is checked on the result
  // (an escape always yields whole sequences, so that is the same test).
  bool string(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    bool beyond_ascii = false;
    for (;;) {
      const char* run = at_;
      while (at_ < end_) {
        const auto byte = static_cast<unsigned char>(*at_);
        if (byte == '"' || byte == '\\' || byte < 0x20) break;
        beyond_ascii |= byte >= 0x80;
        ++at_;
      }
      out.append(run, static_cast<std::size_t>(at_ - run));
      if (at_ == end_) return false;
      const char c = *at_++;
      if (c == '"') break;
      if (c != '\\' || !escape(out)) return false;
      beyond_ascii |= !out.empty() && static_cast<unsigned char>(out.back()) >= 0x80;
    }
    return !beyond_ascii || is_valid_utf8(out);
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? as a non-negative integer,
  // a negative integer or a float, as the general reader types them.
  bool number(GenericValue& out) {
    const char* start = at_;
    const bool negative = take('-');
    if (take('0')) {
      if (is_digit(peek())) return false;
    } else {
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++at_;
    }
    bool integral = true;
    if (take('.')) {
      integral = false;
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++at_;
    }
    if (!integral) {
      double value;
      const auto [end, fault] = std::from_chars(start, at_, value);
      if (fault != std::errc() || end != at_ || !std::isfinite(value)) return false;
      out.value = value;
      return true;
    }
    if (negative) {
      std::int64_t value;
      const auto [end, fault] = std::from_chars(start, at_, value);
      if (fault != std::errc() || end != at_) return false;
      // "-0" is the integer zero, typed as non-negative.
      if (value == 0) out.value = std::uint64_t{0};
      else out.value = value;
      return true;
    }
    std::uint64_t value;
    const auto [end, fault] = std::from_chars(start, at_, value);
    if (fault != std::errc() || end != at_) return false;
    out.value = value;
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word)
      return false;
    at_ += word.size();
    return true;
  }

 public:
  // Any value. A mapping comes out sorted by key, a repeated key keeping its
  // later value.
  bool generic(GenericValue& out) {
    switch (peek()) {
      case '{': {
        auto& mapping = out.value.emplace<GenericValue::Mapping>();
        return object([&](std::string& key) { return generic(mapping[std::move(key)]); });
      }
      case '[': {
        auto& list = out.value.emplace<GenericValue::List>();
        return array([&] { return generic(list.emplace_back()); });
      }
      case '"': return string(out.value.emplace<std::string>());
      case 't': out.value = true; return literal("true");
      case 'f': out.value = false; return literal("false");
      case 'n': out.value = std::monostate{}; return literal("null");
      default: return number(out);
    }
  }

  // As generic(), but when the value is a mapping, the value of its entry
  // `hollow` (when a mapping too) is checked and kept empty.
  bool generic_hollowing(GenericValue& out, std::string_view hollow) {
    if (peek() != '{') return generic(out);
    auto& mapping = out.value.emplace<GenericValue::Mapping>();
    return object([&](std::string& key) {
      const bool hollowed = peek() == '{' && key == hollow;
      GenericValue& value = mapping[std::move(key)];
      if (!hollowed) return generic(value);
      value.value.emplace<GenericValue::Mapping>();
      return skip_value();
    });
  }

  // Checks one value as generic() does, building nothing.
  bool skip_value() {
    switch (peek()) {
      case '{': return object([&](std::string&) { return skip_value(); });
      case '[': return array([&] { return skip_value(); });
      case '"': return string(skipped_text_);
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: {
        GenericValue number_value;
        return number(number_value);
      }
    }
  }

 private:
  std::string skipped_text_;  // scratch of skip_value, reused
};

}  // namespace

std::optional<Netlist> read_netlist_json_direct(std::string_view text, NetlistKeep keep) {
  Netlist netlist;
  JsonCursor reader(text);
  if (!reader.whole([&] { return DirectNetlistGrammar(reader, keep).netlist(netlist); })) return std::nullopt;
  return netlist;
}

std::optional<RecursiveNetlist> read_recursive_netlist_json_direct(std::string_view text, NetlistKeep keep) {
  RecursiveNetlist cells;
  JsonCursor reader(text);
  if (!reader.whole([&] { return DirectNetlistGrammar(reader, keep).recursive_netlist(cells); }))
    return std::nullopt;
  return cells;
}

}  // namespace plover::netlist
