// JSON text into a DocumentNode tree through nlohmann's event (SAX) parser,
// which keeps repeated keys and never recurses.

#include <nlohmann/json.hpp>

#include "schematic/document.hpp"
#include "schematic/document_builder.hpp"

namespace plover::netlist {

namespace {

// Receives the parser's events and passes each on to the builder as a node or as an opening or
// closing. A callback that returns false stops the parse; where a specific reason is known, it is
// left in error for parse_json_document to report.
class JsonEvents final : public nlohmann::json_sax<nlohmann::json> {
 public:
  DocumentBuilder builder;
  std::string error;

  bool null() override { return add(DocumentNode{}); }
  bool boolean(bool value) override {
    DocumentNode node;
    node.kind = DocumentNode::Kind::Boolean;
    node.boolean = value;
    node.text = value ? "true" : "false";
    return add(std::move(node));
  }
  bool number_integer(number_integer_t value) override {
    // Keeps Signed for negative values only: -0 arrives here because of its minus sign, has the
    // value 0 and becomes Unsigned.
    if (value >= 0) return number_unsigned(static_cast<number_unsigned_t>(value));
    DocumentNode node;
    node.kind = DocumentNode::Kind::Signed;
    node.signed_value = value;
    node.text = std::to_string(value);
    return add(std::move(node));
  }
  bool number_unsigned(number_unsigned_t value) override {
    DocumentNode node;
    node.kind = DocumentNode::Kind::Unsigned;
    node.unsigned_value = value;
    node.text = std::to_string(value);
    return add(std::move(node));
  }
  bool number_float(number_float_t value, const string_t& text) override {
    // An integer beyond 64 bits arrives here as a float that has lost its
    // digits; refused, as numbers beyond a float's range are.
    if (text.find_first_of(".eE") == string_t::npos) {
      // 18446744073709551616, which is 2^64, ends here, while 1e20 has an exponent and stays a
      // float.
      error = "number overflow parsing '" + text + "'";
      return false;
    }
    DocumentNode node;
    node.kind = DocumentNode::Kind::Float;
    node.float_value = value;
    node.text = text;
    return add(std::move(node));
  }
  bool string(string_t& value) override {
    DocumentNode node;
    node.kind = DocumentNode::Kind::String;
    node.text = std::move(value);
    return add(std::move(node));
  }
  bool binary(binary_t&) override {
    error = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) override { return open(DocumentNode::Kind::Mapping); }
  // A key is added as an ordinary string node; the builder takes it as a key because the open
  // mapping has none pending.
  bool key(string_t& value) override { return string(value); }
  bool end_object() override { return builder.close(); }
  bool start_array(std::size_t) override { return open(DocumentNode::Kind::Sequence); }
  bool end_array() override { return builder.close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view message = failure.what();
    if (!message.empty() && message[0] == '[') {
      const auto end = message.find("] ");
      if (end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    // The view points into the exception's own text, so it is copied into a string that outlives
    // the exception.
    error = message;
    return false;
  }

 private:
  bool add(DocumentNode node) { return builder.add(std::move(node)); }
  bool open(DocumentNode::Kind kind) {
    DocumentNode node;
    node.kind = kind;
    if (builder.open(std::move(node))) return true;
    // The builder refuses to open a collection only at the depth limit, so its depth message
    // always fits.
    error = builder.depth_error();
    return false;
  }
};

}  // namespace

Result<DocumentNode> parse_json_document(std::string_view text) {
  JsonEvents events;
  bool parsed = false;
  try {
    // The parser is strict by default: anything but whitespace after the first value is an error.
    parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &events);
  } catch (const nlohmann::json::exception& failure) {
    return PloverError{ParseError{failure.what()}};
  }
  // take_root dereferences the root unchecked, so its presence is tested first. A callback that
  // failed without setting error, such as a refused add, is reported as "invalid JSON".
  if (!parsed || !events.builder.has_root())
    return PloverError{ParseError{events.error.empty() ? "invalid JSON" : events.error}};
  return events.builder.take_root();
}

}  // namespace plover::netlist
