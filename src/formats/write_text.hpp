#pragma once
// Text in one output format from one description of a result (see
// emitter.hpp): `emit` is called with an emitter of the format's writer and
// sends the result's events to it.

#include <cstddef>
#include <string>
#include <utility>

#include "common/result.hpp"
#include "formats/emitter.hpp"
#include "formats/json_stream_writer.hpp"
#include "formats/output_format.hpp"
#include "formats/yaml_block_writer.hpp"

namespace plover::formats {

// JSON: pretty, two-space indentation, no trailing newline. YAML: block
// style ending in a line break; the events may be sent twice (see
// write_yaml_document), so `emit` must send the same events each time.
// `expected_size`: bytes to reserve up front. A writer failure (text that is
// not valid UTF-8) is a SerializationError.
template <class Emit>
Result<std::string> write_text(OutputFormat format, Emit&& emit, std::size_t expected_size = 0) {
  if (format == OutputFormat::Json) {
    JsonStreamWriter writer(expected_size);
    emit(writer);
    return writer.finish();
  }
  return write_yaml_document(std::forward<Emit>(emit), expected_size);
}

}  // namespace plover::formats
