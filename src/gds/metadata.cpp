#include "gds/metadata.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <charconv>
#include <cmath>
#include <new>
#include <unordered_map>

#include "common/utf8.hpp"
#include "gds/variant_text.hpp"

namespace plover::gds {

namespace {

struct Pattern {
  pcre2_code* code = nullptr;
  const char* failure = nullptr;  // message when the pattern did not compile
};

// The patterns, compiled once per process on first use (a function-local
// static, so concurrent first uses are safe) and read-only afterwards.
// UTF + UCP make \d any Unicode decimal digit; only ASCII digits convert.
struct Patterns {
  Pattern port_header{compile(R"(tilesmith:ports:(\d+)'\)=\{)", "Invalid port header regex")};
  Pattern pin_header{compile(R"(tilesmith:pins:(\d+)'\)=\{)", "Invalid pin header regex")};
  Pattern cross_section_header{
      compile(R"(tilesmith:cross_section:([^']+)'\)=\{)", "Invalid cross_section header regex")};
  Pattern name{compile(R"('name'=>'([^']+)')", "Invalid name regex")};
  Pattern trans{compile(R"('trans'=>\[trans:r(\d+) (-?\d+),(-?\d+)\])", "Invalid trans regex")};
  // Written #l500 or #500.
  Pattern width{compile(R"('width'=>#l?(\d+))", "Invalid width regex")};
  // Angle, magnification (not kept), x, y: decimals that from_chars checks.
  Pattern dcplx_trans{compile(
      R"('dcplx_trans'=>\[dcplxtrans:r([-+0-9.eE]+)(?: \*[-+0-9.eE]+)? ([-+0-9.eE]+),([-+0-9.eE]+)\])",
      "Invalid dcplx_trans regex")};
  Pattern port_type{compile(R"('port_type'=>'([^']+)')", "Invalid port_type regex")};
  Pattern cross_section{compile(R"('cross_section'=>'([^']+)')", "Invalid cross_section regex")};
  Pattern pin_type{compile(R"('pin_type'=>'([^']+)')", "Invalid pin_type regex")};
  Pattern pin_ports{compile(R"('ports'=>\(([^)]+)\))", "Invalid pin ports regex")};
  // Written #l2, #2 or quoted, '2'.
  Pattern pin_index{compile(R"(#l?(\d+)|'(\d+)')", "Invalid pin port index regex")};

  Patterns() = default;
  Patterns(const Patterns&) = delete;
  Patterns& operator=(const Patterns&) = delete;
  ~Patterns() {
    for (Pattern* p : all()) pcre2_code_free(p->code);
  }

  std::vector<Pattern*> all() {
    return {&port_header, &pin_header,    &cross_section_header, &name,     &trans,     &width,
            &dcplx_trans, &port_type,     &cross_section,        &pin_type, &pin_ports, &pin_index};
  }

  // The first pattern that failed to compile, if any.
  const char* failure() const {
    for (Pattern* p : const_cast<Patterns*>(this)->all())
      if (!p->code) return p->failure;
    return nullptr;
  }

  static Pattern compile(const char* source, const char* failure) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, nullptr);
    // JIT is an optimisation only; without it matching falls back to the interpreter.
    if (code) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return {code, failure};
  }
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

// Leftmost-first matching over one subject; the match data lives as long as
// one parse call.
class Matcher {
 public:
  Matcher() : data_(pcre2_match_data_create(4, nullptr)) {}
  ~Matcher() { pcre2_match_data_free(data_); }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // Searches `subject` from byte `start`; the match stays readable until the
  // next call.
  bool find(const Pattern& pattern, std::string_view subject, std::size_t start = 0) {
    if (!data_) throw std::bad_alloc();
    subject_ = subject;
    // The subject is valid UTF-8 (decoded before matching) and every start is
    // a match end or 0, so the per-call UTF check is redundant.
    const int rc = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                               PCRE2_NO_UTF_CHECK, data_, nullptr);
    return rc > 0;
  }

  std::size_t start() const { return pcre2_get_ovector_pointer(data_)[0]; }
  std::size_t end() const { return pcre2_get_ovector_pointer(data_)[1]; }

  std::optional<std::string_view> group(int index) const {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
    if (ovector[2 * index] == PCRE2_UNSET) return std::nullopt;
    return subject_.substr(ovector[2 * index], ovector[2 * index + 1] - ovector[2 * index]);
  }

  // Group `index` of the pattern's first match in `subject`.
  std::optional<std::string_view> first_group(const Pattern& pattern, std::string_view subject, int index = 1) {
    if (!find(pattern, subject)) return std::nullopt;
    return group(index);
  }

 private:
  pcre2_match_data* data_;
  std::string_view subject_;
};

// ASCII digits only (with a minus sign for signed types): a Unicode digit
// that the pattern's \d accepted, or a value out of range, does not convert.
template <class Integer>
std::optional<Integer> to_integer(std::optional<std::string_view> digits) {
  if (!digits || digits->empty()) return std::nullopt;
  Integer value{};
  const char* end = digits->data() + digits->size();
  auto [stop, ec] = std::from_chars(digits->data(), end, value, 10);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<std::string> to_string(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Calls visit(segment, group 1 of the header) for each non-overlapping
// match of a header pattern, the segment running from the match start to the
// next zero byte: the rest of that one property value.
template <class Visit>
void for_each_segment(Matcher& matcher, const Pattern& header, std::string_view text, Visit&& visit) {
  std::size_t from = 0;
  while (from <= text.size() && matcher.find(header, text, from)) {
    const std::size_t start = matcher.start();
    from = matcher.end() > start ? matcher.end() : start + 1;
    const std::size_t zero = text.find('\0', start);
    // The header's first group, read before the visit's own matches.
    const std::optional<std::string_view> number = matcher.group(1);
    visit(text.substr(start, zero == std::string_view::npos ? std::string_view::npos : zero - start), number);
  }
}

void read_cross_sections(Matcher& matcher, const Patterns& p, std::string_view text, CrossSectionWidths& widths) {
  for_each_segment(matcher, p.cross_section_header, text, [&](std::string_view segment, auto) {
    const std::optional<std::string_view> name = matcher.first_group(p.cross_section_header, segment);
    if (!name) return;
    const std::optional<std::int64_t> width = to_integer<std::int64_t>(matcher.first_group(p.width, segment));
    if (width) widths.insert_or_assign(std::string(*name), *width);
  });
}

std::optional<double> to_double(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  double value = 0.0;
  const char* end = text->data() + text->size();
  auto [stop, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The complex transformation of the dcplx_trans pattern's match; nothing
// when a number does not read (the port then stays at rotation 0 at the
// origin, as without a transformation).
void read_exact_transform(const Matcher& matcher, RawPort& port) {
  const std::optional<double> angle = to_double(matcher.group(1));
  const std::optional<double> x = to_double(matcher.group(2));
  const std::optional<double> y = to_double(matcher.group(3));
  if (!angle || !x || !y) return;
  port.exact = ExactPortTransform{*angle, *x, *y};
  // Whole degrees within the 32-bit range; beyond it 0, as for a rotation
  // of 'trans' that does not convert.
  const double whole_degrees = std::round(*angle);
  if (std::fabs(whole_degrees) < 2147483647.0) port.rotation = static_cast<std::int32_t>(whole_degrees);
}

}  // namespace

CrossSectionWidths parse_cross_sections_from_properties(std::string_view properties) {
  const Patterns& p = patterns();
  CrossSectionWidths widths;
  if (p.failure()) return widths;  // fixed patterns always compile
  const std::string text = replace_invalid_utf8(properties);
  Matcher matcher;
  read_cross_sections(matcher, p, text, widths);
  return widths;
}

Result<std::vector<RawPort>> parse_ports_from_properties(std::string_view properties,
                                                         const CrossSectionWidths* shared) {
  const Patterns& p = patterns();
  if (const char* failure = p.failure()) return PloverError{MetadataParseError{failure}};
  const std::string text = replace_invalid_utf8(properties);
  Matcher matcher;

  // The cross-section table comes from the whole text first, so a port may
  // use a cross-section defined in a later property value.
  CrossSectionWidths widths;
  read_cross_sections(matcher, p, text, widths);

  std::vector<RawPort> ports;
  for_each_segment(matcher, p.port_header, text, [&](std::string_view segment, std::optional<std::string_view> number) {
    const std::optional<std::string_view> name = matcher.first_group(p.name, segment);
    if (!name) return;
    RawPort port;
    port.name = std::string(*name);
    port.header_number = to_integer<std::uint64_t>(number);
    if (matcher.find(p.trans, segment)) {
      port.rotation = to_integer<std::int32_t>(matcher.group(1)).value_or(0);
      port.x = to_integer<std::int64_t>(matcher.group(2)).value_or(0);
      port.y = to_integer<std::int64_t>(matcher.group(3)).value_or(0);
    } else if (matcher.find(p.dcplx_trans, segment)) {
      read_exact_transform(matcher, port);
    }
    port.port_type = to_string(matcher.first_group(p.port_type, segment));
    port.cross_section = to_string(matcher.first_group(p.cross_section, segment));
    if (port.cross_section) {
      if (auto found = widths.find(*port.cross_section); found != widths.end()) {
        port.width = found->second;
      } else if (shared) {
        if (auto common = shared->find(*port.cross_section); common != shared->end()) port.width = common->second;
      }
    }
    ports.push_back(std::move(port));
  });
  return ports;
}

std::vector<RawPin> parse_pins_from_properties(std::string_view properties) {
  const Patterns& p = patterns();
  if (p.failure()) return {};  // fixed patterns always compile
  const std::string text = replace_invalid_utf8(properties);
  Matcher matcher;
  std::vector<RawPin> pins;
  for_each_segment(matcher, p.pin_header, text, [&](std::string_view segment, auto) {
    const std::optional<std::string_view> name = matcher.first_group(p.name, segment);
    if (!name) return;
    RawPin pin;
    pin.name = std::string(*name);
    pin.pin_type = to_string(matcher.first_group(p.pin_type, segment));
    if (const std::optional<std::string_view> list = matcher.first_group(p.pin_ports, segment)) {
      const std::string_view indices = *list;  // a view into `text`, stable across matches
      std::size_t from = 0;
      while (from < indices.size() && matcher.find(p.pin_index, indices, from)) {
        from = matcher.end();
        const std::optional<std::string_view> digits = matcher.group(1) ? matcher.group(1) : matcher.group(2);
        if (auto index = to_integer<std::uint64_t>(digits)) pin.port_indices.push_back(*index);
      }
    }
    pins.push_back(std::move(pin));
  });
  return pins;
}

std::optional<CellSettings> parse_settings_from_properties(std::string_view properties) {
  static constexpr std::string_view kHeader = "tilesmith:settings')=";
  // Most references carry no settings: look before decoding the text.
  if (properties.find(kHeader) == std::string_view::npos) return std::nullopt;
  const std::string text = replace_invalid_utf8(properties);
  std::optional<CellSettings> settings;
  for (std::size_t header = text.find(kHeader); header != std::string::npos; header = text.find(kHeader, header + 1)) {
    const std::size_t begin = header + kHeader.size();
    const std::size_t zero = text.find('\0', begin);
    const std::string_view value_text =
        std::string_view(text).substr(begin, zero == std::string::npos ? std::string::npos : zero - begin);
    std::size_t end = 0;
    Result<GenericValue> value = parse_variant_prefix(value_text, end);
    if (!value) continue;
    if (auto* mapping = std::get_if<GenericValue::Mapping>(&value->value)) settings = std::move(*mapping);
  }
  return settings;
}

}  // namespace plover::gds
