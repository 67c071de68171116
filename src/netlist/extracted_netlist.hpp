#pragma once
// ExtractedNetlist: the compact schema in which netlists are compared and
// printed (instance name -> component, two-ended nets, external ports), its
// text form, and its conversions from and to the Tilewright schema.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "common/result.hpp"
#include "netlist/bucket_watch.hpp"
#include "netlist/document.hpp"
#include "netlist/instance_port.hpp"
#include "netlist/text_output.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::netlist {

// A view can be looked up without building a string: a chip's table holds
// millions of names.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// The entries live in one vector, not the default deque: a table of a
// chip's instances is reserved once and filled in order, without a block
// allocation per few entries, and the n-th entry is one step away. Growing
// moves entries, so a view of a short name (held inside its string) lasts
// only until the next insertion; tables are filled first and read after.
// The allocator tells a filler where the buckets lie (see fill_in_order).
using ComponentEntry = std::pair<std::string, std::string>;
using ComponentAllocator = WatchedAllocator<ComponentEntry, ComponentEntry>;
using ComponentMap = tsl::ordered_map<std::string, std::string, NameHash, NameEqual, ComponentAllocator,
                                      std::vector<ComponentEntry, ComponentAllocator>>;

struct ExtractedNetlist {
  ComponentMap instances;                             // instance name -> component name
  std::vector<Net> nets;                              // may name instances not in `instances`
  tsl::ordered_map<std::string, InstancePort> ports;  // external port -> the instance port it exposes
};

// Every key optional, unknown keys skipped, a repeated key is an error
// ("duplicate field `nets`"). Errors are ParseErrors with the reader's message.
Result<ExtractedNetlist> read_extracted_netlist(const DocumentNode& document);
Result<ExtractedNetlist> read_extracted_netlist(std::string_view text, TextFormat format);

// The text in one format: keys "instances", "nets", "ports" in that order,
// each left out when empty. A writer failure is a SerializationError.
Result<std::string> format_extracted_netlist(const ExtractedNetlist& netlist, formats::OutputFormat format);

// Instance name -> component, arrays of two or more elements expanded into
// name<column.row> entries (columns outer, rows inner).
ComponentMap expand_instances(const tsl::ordered_map<std::string, Instance>& instances);
// Appends the entries of one instance, as expand_instances does.
void expand_instance(const std::string& name, const Instance& instance, ComponentMap& out);
// Calls `visit(std::string)` with each entry name of one instance, in the
// order expand_instance appends them.
template <class Visit>
void for_each_expanded_name(const std::string& name, const Instance& instance, const Visit& visit);
// The element name of an array instance: name<column.row>.
std::string array_element_name(std::string_view name, std::uint64_t column, std::uint64_t row);

template <class Visit>
void for_each_expanded_name(const std::string& name, const Instance& instance, const Visit& visit) {
  const Array* array = instance.array ? &*instance.array : nullptr;
  // columns * rows below 2 (0 included) is a single instance; the product is
  // tested without overflowing.
  const bool single = !array || array->columns == 0 || array->rows == 0 || (array->columns == 1 && array->rows == 1);
  if (single) {
    visit(name);
    return;
  }
  for (std::uint64_t column = 0; column < array->columns; ++column)
    for (std::uint64_t row = 0; row < array->rows; ++row) visit(array_element_name(name, column, row));
}

// Connections, then the netlist's own nets, then route links, all as nets;
// settings, placements, arrays' pitches and extra keys are dropped.
ExtractedNetlist to_extracted_netlist(const Netlist& netlist);
ExtractedNetlist to_extracted_netlist(Netlist&& netlist);
// Each instance becomes a plain Instance of its component; nets and ports move over.
Netlist to_tw_netlist(ExtractedNetlist netlist);

}  // namespace plover::netlist
