/*
 * Wraps libyaml's parser as a pull source of YamlEvent values. The constructor points the parser
 * at the caller's text, which must outlive the object, and each next() parses one event and
 * translates it. The last libyaml event stays alive between calls because a scalar's text is a
 * view into it.
 */
#include "schematic/yaml_events.hpp"

namespace plover::netlist {

LibyamlEvents::LibyamlEvents(std::string_view text) {
  yaml_parser_initialize(&parser_);
  // libyaml asserts on a null input pointer, which an empty view may carry.
  const char* input = text.empty() ? "" : text.data();
  yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(input), text.size());
}

// An event is still held unless the last parse failed or none was asked for.
LibyamlEvents::~LibyamlEvents() {
  if (has_event_) yaml_event_delete(&event_);
  yaml_parser_delete(&parser_);
}

// Freeing the previous event ends the life of the text handed out with it. On a parse error
// `event` is left as it was.
bool LibyamlEvents::next(YamlEvent& event) {
  if (has_event_) yaml_event_delete(&event_);
  has_event_ = false;
  // libyaml would answer past the stream's end with more end events.
  if (ended_ || yaml_parser_parse(&parser_, &event_) == 0) return false;
  has_event_ = true;
  // Clears what the previous event set, so that a mapping start, say, carries no leftover text and
  // events compare equal field by field.
  event = YamlEvent{};
  switch (event_.type) {
    case YAML_STREAM_START_EVENT: event.type = YamlEventType::StreamStart; break;
    case YAML_STREAM_END_EVENT:
      event.type = YamlEventType::StreamEnd;
      ended_ = true;
      break;
    case YAML_DOCUMENT_START_EVENT: event.type = YamlEventType::DocumentStart; break;
    case YAML_DOCUMENT_END_EVENT: event.type = YamlEventType::DocumentEnd; break;
    case YAML_MAPPING_START_EVENT:
      event.type = YamlEventType::MappingStart;
      event.decorated = event_.data.mapping_start.anchor || event_.data.mapping_start.tag;
      break;
    case YAML_MAPPING_END_EVENT: event.type = YamlEventType::MappingEnd; break;
    case YAML_SEQUENCE_START_EVENT:
      event.type = YamlEventType::SequenceStart;
      event.decorated = event_.data.sequence_start.anchor || event_.data.sequence_start.tag;
      break;
    case YAML_SEQUENCE_END_EVENT: event.type = YamlEventType::SequenceEnd; break;
    case YAML_SCALAR_EVENT: {
      const auto& scalar = event_.data.scalar;
      event.type = YamlEventType::Scalar;
      event.text = std::string_view(reinterpret_cast<const char*>(scalar.value), scalar.length);
      event.plain = scalar.style == YAML_PLAIN_SCALAR_STYLE;
      event.decorated = scalar.anchor || scalar.tag;
      break;
    }
    case YAML_ALIAS_EVENT: event.type = YamlEventType::Alias; break;
    case YAML_NO_EVENT: return false;
  }
  return true;
}

}  // namespace plover::netlist
