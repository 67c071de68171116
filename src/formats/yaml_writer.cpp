#include "formats/yaml_writer.hpp"

#include <yaml.h>

#include <charconv>
#include <cmath>

#include "formats/yaml_scalar.hpp"

namespace plover::formats {

// The emitter keeps a pointer to the output string, so both live in one heap object whose address
// stays fixed until the writer is destroyed.
struct YamlWriter::State {
  yaml_emitter_t emitter{};
  std::string output;
  std::string error;  // first failure; later events are ignored
  bool opened = false;
};

namespace {

// The write callback for libyaml: data is the output string registered in the constructor, and
// returning 1 reports success.
int append_output(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

}  // namespace

YamlWriter::YamlWriter() : state_(std::make_unique<State>()) {
  yaml_emitter_initialize(&state_->emitter);
  yaml_emitter_set_output(&state_->emitter, append_output, &state_->output);
  yaml_emitter_set_unicode(&state_->emitter, 1);
  // A width of -1 turns line folding off, so long scalars are not broken at spaces.
  yaml_emitter_set_width(&state_->emitter, -1);
  yaml_emitter_set_indent(&state_->emitter, 2);
  yaml_emitter_set_break(&state_->emitter, YAML_LN_BREAK);

  yaml_event_t event;
  yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
  yaml_emitter_emit(&state_->emitter, &event);
  // The last argument makes the document start implicit, so no "---" line is written.
  yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
  yaml_emitter_emit(&state_->emitter, &event);
  state_->opened = true;
}

YamlWriter::~YamlWriter() { yaml_emitter_delete(&state_->emitter); }

void YamlWriter::emit(void* event_ptr, bool initialized) {
  auto& event = *static_cast<yaml_event_t*>(event_ptr);
  auto& error = state_->error;
  if (!error.empty()) {
    // A skipped event never reaches libyaml, so its memory must be released here. In the normal
    // path yaml_emitter_emit takes over the event and destroys it even when it fails, so deleting
    // it there as well would free it twice.
    if (initialized) yaml_event_delete(&event);
    return;
  }
  if (!initialized) {
    // libyaml refuses to build a scalar event from text that is not UTF-8.
    error = "cannot write text that is not valid UTF-8";
    return;
  }
  if (!yaml_emitter_emit(&state_->emitter, &event))
    error = state_->emitter.problem ? state_->emitter.problem : "YAML emitter failed";
}

void YamlWriter::begin_map() {
  yaml_event_t event;
  int ok = yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
  emit(&event, ok != 0);
}

void YamlWriter::end_map() {
  yaml_event_t event;
  int ok = yaml_mapping_end_event_initialize(&event);
  emit(&event, ok != 0);
}

void YamlWriter::begin_sequence() {
  yaml_event_t event;
  int ok = yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
  emit(&event, ok != 0);
}

void YamlWriter::end_sequence() {
  yaml_event_t event;
  int ok = yaml_sequence_end_event_initialize(&event);
  emit(&event, ok != 0);
}

// Quoted text is forced into single quotes. Otherwise libyaml picks the style: plain where the
// text allows it, quotes where it does not, as for "a: b".
void YamlWriter::scalar(std::string_view text, bool quoted) {
  yaml_event_t event;
  // libyaml asserts on a null value pointer, which an empty view may carry;
  // the empty text is written from a literal instead.
  const char* data = text.empty() ? "" : text.data();
  // A quoted scalar is marked quoted_implicit so no !!str tag is written.
  int ok = yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                        reinterpret_cast<const yaml_char_t*>(data), static_cast<int>(text.size()),
                                        quoted ? 0 : 1, 1, quoted ? YAML_SINGLE_QUOTED_SCALAR_STYLE : YAML_ANY_SCALAR_STYLE);
  emit(&event, ok != 0);
}

void YamlWriter::string(std::string_view text) { scalar(text, string_needs_quotes(text)); }

// Quoting looks at the whole scalar, so the pieces are joined first.
void YamlWriter::joined_string(std::string_view first, char separator, std::string_view second) {
  joined_.assign(first);
  joined_ += separator;
  joined_ += second;
  string(joined_);
}
// These typed values skip string_needs_quotes, which is what keeps their type: integer(12) writes
// 12, while string("12") writes '12'.
void YamlWriter::null() { scalar("null", false); }
void YamlWriter::boolean(bool value) { scalar(value ? "true" : "false", false); }
void YamlWriter::integer(std::int64_t value) { scalar(std::to_string(value), false); }
void YamlWriter::unsigned_integer(std::uint64_t value) { scalar(std::to_string(value), false); }
void YamlWriter::plain(std::string_view text) { scalar(text, false); }

void YamlWriter::real(double value) {
  // std::to_chars would spell these "nan" and "inf", which the core schema reads as strings.
  if (std::isnan(value)) return scalar(".nan", false);
  if (std::isinf(value)) return scalar(value > 0 ? ".inf" : "-.inf", false);
  scalar(shortest_float_text(value), false);
}

// Call this once, after every collection is closed: it ends the stream and moves the text out of
// the state. The end events go through emit too, so after an earlier failure they are only
// released.
Result<std::string> YamlWriter::finish() {
  yaml_event_t event;
  int ok = yaml_document_end_event_initialize(&event, 1);
  emit(&event, ok != 0);
  ok = yaml_stream_end_event_initialize(&event);
  emit(&event, ok != 0);
  if (!state_->error.empty()) return PloverError{SerializationError{state_->error}};
  // Passes any bytes still buffered in libyaml to append_output, so it has to come before the
  // move.
  yaml_emitter_flush(&state_->emitter);
  return std::move(state_->output);
}

std::string shortest_float_text(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  if (text.find_first_of(".n") != std::string::npos) return text;  // a fraction, or inf/nan
  // YAML 1.1 readers take a float only with a point in its digits (1e+05
  // reads back there as a string), so an exponent follows "d.0".
  const std::size_t exponent = text.find_first_of("eE");
  text.insert(exponent == std::string::npos ? text.size() : exponent, ".0");
  return text;
}

}  // namespace plover::formats
