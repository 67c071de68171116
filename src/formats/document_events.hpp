#pragma once
// An insertion-ordered JSON document (the tree the schematic netlists are
// written from) sent as Emitter events, so a tree and a streamed result go
// through the same writers.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/emitter.hpp"

namespace plover::formats {

template <Emitter Out>
void emit_document(const nlohmann::ordered_json& document, Out& out) {
  using Json = nlohmann::ordered_json;
  // An explicit stack: documents may be as deep as the input they came from.
  struct Frame {
    const Json* node;
    bool opened = false;
    Json::const_iterator next{};
  };
  std::vector<Frame> stack{{&document}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Json& node = *frame.node;
    if (!node.is_object() && !node.is_array()) {
      switch (node.type()) {
        case Json::value_t::boolean: out.boolean(node.get<bool>()); break;
        case Json::value_t::number_unsigned: out.unsigned_integer(node.get<std::uint64_t>()); break;
        case Json::value_t::number_integer: out.integer(node.get<std::int64_t>()); break;
        case Json::value_t::number_float: out.real(node.get<double>()); break;
        case Json::value_t::string: out.string(node.get_ref<const std::string&>()); break;
        default: out.null(); break;
      }
      stack.pop_back();
      continue;
    }
    if (!frame.opened) {
      frame.opened = true;
      frame.next = node.begin();
      if (node.is_object())
        out.begin_map();
      else
        out.begin_sequence();
    }
    if (frame.next == node.end()) {
      if (node.is_object())
        out.end_map();
      else
        out.end_sequence();
      stack.pop_back();
      continue;
    }
    const auto item = frame.next++;
    if (node.is_object()) out.key(item.key());
    stack.push_back(Frame{&*item});
  }
}

}  // namespace plover::formats
