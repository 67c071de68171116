#include "netlist/yaml_netlist_reader.hpp"

#include <yaml.h>

#include <string>
#include <utility>

#include "netlist/direct_netlist_grammar.hpp"
#include "netlist/document.hpp"
#include "netlist/yaml_scalar_node.hpp"

namespace plover::netlist {

namespace {

// Deeper nesting is left to the general reader, which has its own limit;
// a netlist's own structure is five levels deep.
constexpr int kMaxDirectDepth = 64;

// A cursor over libyaml's events for DirectNetlistGrammar, standing on the
// first event of the value to read next. Every method returns false when
// the events are not what it handles; nothing is reported, because the
// general reader will read the same text again and say what is wrong.
class YamlCursor {
 public:
  explicit YamlCursor(std::string_view text) {
    yaml_parser_initialize(&parser_);
    // libyaml asserts on a null input pointer, which an empty view may carry.
    const char* input = text.empty() ? "" : text.data();
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(input), text.size());
  }
  ~YamlCursor() {
    if (has_event_) yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }
  YamlCursor(const YamlCursor&) = delete;
  YamlCursor& operator=(const YamlCursor&) = delete;

  // One document whose root value `read` reads whole, then the stream's end.
  template <class Read>
  bool whole(Read&& read) {
    if (!advance() || type() != YAML_STREAM_START_EVENT) return false;
    if (!advance() || type() != YAML_DOCUMENT_START_EVENT) return false;
    if (!advance() || !read()) return false;
    if (type() != YAML_DOCUMENT_END_EVENT) return false;
    return advance() && type() == YAML_STREAM_END_EVENT;
  }

  // The value primitives of DirectNetlistGrammar. A mapping or sequence
  // where the netlist expects one may also be an empty plain scalar ("key:"
  // with no value), which reads as an empty one, as the general reader has it.

  // A mapping, calling on_entry(key) on each entry with the cursor on its
  // value; on_entry may take the key's string.
  template <class OnEntry>
  bool object(OnEntry&& on_entry) {
    if (is_empty_plain()) return advance();
    if (type() != YAML_MAPPING_START_EVENT || event_.data.mapping_start.anchor || event_.data.mapping_start.tag)
      return false;
    return entries(on_entry);
  }

  template <class OnItem>
  bool array(OnItem&& on_item) {
    if (is_empty_plain()) return advance();
    if (type() != YAML_SEQUENCE_START_EVENT || event_.data.sequence_start.anchor || event_.data.sequence_start.tag)
      return false;
    return items(on_item);
  }

  bool string(std::string& out) {
    if (!scalar() || scalar_.kind != DocumentNode::Kind::String) return false;
    out = std::move(scalar_.text);
    return advance();
  }

  // Any value, typed as the general reader types it. A mapping comes out
  // sorted by key, a repeated key keeping its later value.
  bool generic(GenericValue& out) {
    switch (type()) {
      case YAML_MAPPING_START_EVENT: {
        if (event_.data.mapping_start.anchor || event_.data.mapping_start.tag) return false;
        auto& mapping = out.value.emplace<GenericValue::Mapping>();
        return entries([&](std::string& key) { return generic(mapping[std::move(key)]); });
      }
      case YAML_SEQUENCE_START_EVENT: {
        if (event_.data.sequence_start.anchor || event_.data.sequence_start.tag) return false;
        auto& list = out.value.emplace<GenericValue::List>();
        return items([&] { return generic(list.emplace_back()); });
      }
      default: break;
    }
    if (!scalar()) return false;
    using Kind = DocumentNode::Kind;
    switch (scalar_.kind) {
      case Kind::Null: out.value = std::monostate{}; break;
      case Kind::Boolean: out.value = scalar_.boolean; break;
      case Kind::Unsigned: out.value = scalar_.unsigned_value; break;
      case Kind::Signed: out.value = scalar_.signed_value; break;
      case Kind::Float: out.value = scalar_.float_value; break;
      case Kind::String: out.value = std::move(scalar_.text); break;
      default: return false;
    }
    return advance();
  }

  bool skip_value() {
    GenericValue ignored;
    return generic(ignored);
  }

 private:
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool has_event_ = false;
  int depth_ = 0;
  DocumentNode scalar_;  // the current scalar, typed

  yaml_event_type_t type() const { return event_.type; }

  bool advance() {
    if (has_event_) yaml_event_delete(&event_);
    // An alias is no event any primitive takes: the general reader expands it.
    has_event_ = yaml_parser_parse(&parser_, &event_) != 0;
    return has_event_;
  }

  // The current event as a typed scalar, when it is one without anchor or
  // tag whose number fits.
  bool scalar() {
    if (type() != YAML_SCALAR_EVENT || event_.data.scalar.anchor || event_.data.scalar.tag) return false;
    return read_yaml_scalar(event_, scalar_);
  }

  bool is_empty_plain() const {
    const auto& scalar = event_.data.scalar;
    return type() == YAML_SCALAR_EVENT && scalar.length == 0 && scalar.style == YAML_PLAIN_SCALAR_STYLE &&
           !scalar.anchor && !scalar.tag;
  }

  // A mapping's entries, from its start event past its end. A key is any
  // scalar, by its text, as the general reader takes keys.
  template <class OnEntry>
  bool entries(OnEntry&& on_entry) {
    if (++depth_ > kMaxDirectDepth || !advance()) return false;
    std::string key;
    while (type() != YAML_MAPPING_END_EVENT) {
      if (!scalar()) return false;
      key = std::move(scalar_.text);
      if (!advance() || !on_entry(key)) return false;
    }
    --depth_;
    return advance();
  }

  template <class OnItem>
  bool items(OnItem&& on_item) {
    if (++depth_ > kMaxDirectDepth || !advance()) return false;
    while (type() != YAML_SEQUENCE_END_EVENT)
      if (!on_item()) return false;
    --depth_;
    return advance();
  }
};

}  // namespace

std::optional<Netlist> read_netlist_yaml_direct(std::string_view text) {
  Netlist netlist;
  YamlCursor cursor(text);
  if (!cursor.whole([&] { return DirectNetlistGrammar(cursor).netlist(netlist); })) return std::nullopt;
  return netlist;
}

std::optional<RecursiveNetlist> read_recursive_netlist_yaml_direct(std::string_view text) {
  RecursiveNetlist cells;
  YamlCursor cursor(text);
  if (!cursor.whole([&] { return DirectNetlistGrammar(cursor).recursive_netlist(cells); })) return std::nullopt;
  return cells;
}

}  // namespace plover::netlist
