/*
 * Turns a JSON document into text through nlohmann's dump, converting its exceptions into error
 * results for the caller.
 */
#include "formats/json_writer.hpp"

namespace plover::formats {

Result<std::string> json_text(const nlohmann::ordered_json& document, JsonStyle style) {
  try {
    return document.dump(style == JsonStyle::Pretty ? 2 : -1);
  } catch (const nlohmann::json::exception& e) {
    return PloverError{SerializationError{e.what()}};
  }
}

}  // namespace plover::formats
