/*
 * Turns one variant text into a GenericValue by recursive descent, reading left to right without
 * backtracking over values. Both entry points build a reader and call value() at depth 0, which
 * picks a branch from the first byte; list() and mapping() call value() again for their items. All
 * of them share one cursor, `at_`, which a successful branch leaves just past what it read and
 * which error messages report as the byte offset. The first failure is passed up unchanged through
 * every level, so no partial collection is returned.
 */
#include "gds/variant_text.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "common/limits.hpp"
#include "common/utf8.hpp"

namespace plover::gds {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_integer_type_letter(char c) { return c == 'l' || c == 'u' || c == 's' || c == 'c'; }

// Recursive descent over one text; `at` is the next byte to read.
class VariantReader {
 public:
  explicit VariantReader(std::string_view text) : text_(text) {}

  std::size_t at() const { return at_; }

  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }

  // `depth` counts the collections already open around this value. The test comes before
  // descending, so exactly kMaxVariantDepth nested collections pass and one more is refused.
  Result<GenericValue> value(std::size_t depth) {
    skip_space();
    if (at_ >= text_.size()) return error("a value expected");
    const char c = text_[at_];
    if (c == '#') return number();
    if (c == '\'' || c == '"') {
      Result<std::string> text = quoted();
      if (!text) return std::move(text).error();
      return GenericValue{std::move(*text)};
    }
    if (c == '(' || c == '{') {
      if (depth >= kMaxVariantDepth)
        return error("nested deeper than " + std::to_string(kMaxVariantDepth) + " levels");
      return c == '(' ? list(depth + 1) : mapping(depth + 1);
    }
    if (c == '[') return object();
    if (take_word("nil")) return GenericValue{};
    if (take_word("true")) return GenericValue{true};
    if (take_word("false")) return GenericValue{false};
    return error("a value expected");
  }

  // The offset is wherever `at_` stands at the call, so branches that have read ahead put it back
  // first to point at the start of the faulty part.
  PloverError failure(const std::string& what) const {
    return PloverError{MetadataParseError{"variant text: " + what + " at byte " + std::to_string(at_)}};
  }

 private:
  PloverError error(const std::string& what) const { return failure(what); }

  // Moves the cursor only on a match, so the caller can try the next word from the same place. The
  // byte after the word must not continue an identifier: "nil," matches, "nile" and "nil_x" do
  // not.
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    const std::size_t after = at_ + word.size();
    if (after < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[after])) || text_[after] == '_'))
      return false;
    at_ = after;
    return true;
  }

  // The number's text: an optional sign and what may follow it.
  std::string_view number_text() {
    const std::size_t begin = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // Takes more than a number can hold on purpose: in "#12ab" the run is "12ab", conversion
      // stops at 'a', and the whole is refused instead of leaving "ab" for the next step.
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) break;
      ++at_;
    }
    return text_.substr(begin, at_ - begin);
  }

  Result<GenericValue> number() {
    ++at_;  // '#'
    if (at_ < text_.size() && text_[at_] == '#') {
      ++at_;
      const std::size_t begin = at_;
      const std::string_view digits = number_text();
      double value = 0.0;
      const char* end = digits.data() + digits.size();
      const auto [stop, ec] = std::from_chars(digits.data(), end, value);
      if (digits.empty() || ec != std::errc() || stop != end) {
        at_ = begin;
        return error("a float expected");
      }
      return GenericValue{value};
    }
    // The type letters are skipped without affecting the result: "#lu7" and "#7" give the same
    // value.
    for (int letters = 0; letters < 3 && at_ < text_.size() && is_integer_type_letter(text_[at_]); ++letters) ++at_;
    const std::size_t begin = at_;
    std::string_view digits = number_text();
    const bool negative = !digits.empty() && digits.front() == '-';
    // The sign is taken off because the magnitude is converted as unsigned, which reaches the full
    // 64-bit range; a second sign, as in "#--5", then fails the digit test.
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    std::uint64_t magnitude = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, ec] = std::from_chars(digits.data(), end, magnitude, 10);
    if (digits.empty() || !is_digit(digits.front()) || ec != std::errc() || stop != end) {
      at_ = begin;
      return error("an integer expected");
    }
    // "#-0" ends here too, as an unsigned zero.
    if (!negative || magnitude == 0) return GenericValue{magnitude};
    constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
    if (magnitude > kMostNegative) {
      at_ = begin;
      return error("an integer beyond 64 bits");
    }
    // 2^63 has no positive signed counterpart, so negating it after the cast would overflow; the
    // minimum is returned directly. "#-5" takes the other arm and gives -5.
    return GenericValue{magnitude == kMostNegative ? std::numeric_limits<std::int64_t>::min()
                                                   : -static_cast<std::int64_t>(magnitude)};
  }

  // The character a backslash escape stands for; `at_` is just after the
  // backslash and is moved past the escape.
  void unescape(std::string& out) {
    // The caller has made sure that a byte follows the backslash.
    const char c = text_[at_];
    if (c >= '0' && c <= '7') {
      unsigned code = 0;
      // Stops after three digits, so "\1014" is 'A' (64 + 1 = 65) followed by a plain '4'. Values
      // above 255 keep their low eight bits: "\777" gives byte 255.
      for (int n = 0; n < 3 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7'; ++n)
        code = code * 8 + static_cast<unsigned>(text_[at_++] - '0');
      out.push_back(static_cast<char>(code & 0xff));
      return;
    }
    ++at_;
    switch (c) {
      case 'n': out.push_back('\n'); return;
      case 'r': out.push_back('\r'); return;
      case 't': out.push_back('\t'); return;
      case 'f': out.push_back('\f'); return;
      case 'v': out.push_back('\v'); return;
      case 'a': out.push_back('\a'); return;
      case 'b': out.push_back('\b'); return;
      case 'e': out.push_back('\x1b'); return;
      default: out.push_back(c); return;
    }
  }

  Result<std::string> quoted() {
    const std::size_t begin = at_;
    const char quote = text_[at_++];
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == quote) {
        ++at_;
        // Checked on the finished string, since octal escapes may spell one character byte by
        // byte: "\303\251" is valid only once both bytes are there.
        if (is_valid_utf8(out)) return out;
        return replace_invalid_utf8(out);
      }
      // A backslash as the very last byte has nothing to escape; it is kept as text and the loop
      // then ends as unterminated.
      if (c == '\\' && at_ + 1 < text_.size()) {
        ++at_;
        unescape(out);
        continue;
      }
      out.push_back(c);
      ++at_;
    }
    at_ = begin;
    return error("unterminated string");
  }

  // After an element of a list or mapping: a separator or the closing mark.
  // Returns whether the collection goes on.
  Result<bool> separator(char close) {
    skip_space();
    if (at_ < text_.size() && text_[at_] == ',') {
      ++at_;
      // After a comma the callers require another item, so "(#1,)" is an error.
      return true;
    }
    if (at_ < text_.size() && text_[at_] == close) {
      ++at_;
      return false;
    }
    return error(std::string("',' or '") + close + "' expected");
  }

  // Needed because the item loops demand at least one item: "()" and "{ }" are settled here. On
  // false the cursor stands at the first item.
  bool closes_at_once(char close) {
    ++at_;  // the opening mark
    skip_space();
    if (at_ < text_.size() && text_[at_] == close) {
      ++at_;
      return true;
    }
    return false;
  }

  Result<GenericValue> list(std::size_t depth) {
    GenericValue::List items;
    if (closes_at_once(')')) return GenericValue{std::move(items)};
    for (;;) {
      Result<GenericValue> item = value(depth);
      if (!item) return std::move(item).error();
      items.push_back(std::move(*item));
      Result<bool> more = separator(')');
      if (!more) return std::move(more).error();
      if (!*more) return GenericValue{std::move(items)};
    }
  }

  Result<GenericValue> mapping(std::size_t depth) {
    GenericValue::Mapping entries;
    if (closes_at_once('}')) return GenericValue{std::move(entries)};
    for (;;) {
      skip_space();
      if (at_ >= text_.size() || (text_[at_] != '\'' && text_[at_] != '"')) return error("a quoted key expected");
      Result<std::string> key = quoted();
      if (!key) return std::move(key).error();
      skip_space();
      // Spaces may surround the arrow but not split it; those after it are skipped by value().
      if (text_.substr(at_, 2) != "=>") return error("'=>' expected");
      at_ += 2;
      Result<GenericValue> item = value(depth);
      if (!item) return std::move(item).error();
      entries.insert_or_assign(std::move(*key), std::move(*item));
      Result<bool> more = separator('}');
      if (!more) return std::move(more).error();
      if (!*more) return GenericValue{std::move(entries)};
    }
  }

  Result<GenericValue> object() {
    // The first ']' ends the object, whatever stands before it; quotes and backslashes inside have
    // no meaning here.
    const std::size_t close = text_.find(']', at_);
    if (close == std::string_view::npos) return error("unterminated object");
    const std::string_view whole = text_.substr(at_, close + 1 - at_);
    at_ = close + 1;
    if (is_valid_utf8(whole)) return GenericValue{std::string(whole)};
    return GenericValue{replace_invalid_utf8(whole)};
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

Result<GenericValue> parse_variant_prefix(std::string_view text, std::size_t& end) {
  VariantReader reader(text);
  Result<GenericValue> value = reader.value(0);
  // On failure `end` keeps the caller's earlier value, so it is meaningful only with a successful
  // result.
  if (value) end = reader.at();
  return value;
}

Result<GenericValue> parse_variant_text(std::string_view text) {
  VariantReader reader(text);
  Result<GenericValue> value = reader.value(0);
  if (!value) return value;
  // value() stops right after its last byte, so trailing white space has to be passed before
  // testing for the end: "nil \n" is accepted, "nil nil" is not.
  reader.skip_space();
  if (reader.at() != text.size()) return reader.failure("text after the value");
  return value;
}

}  // namespace plover::gds
