#pragma once
// Both netlist models read from one text in one format, and what was read
// written back out, as `convert` and `simplify` do; and the format's direct
// reader held against the general one: whatever it reads, the general
// reader must read the same, and its reading for a comparison must read it
// too (the scan of its top-level keys runs as well).

#include <cstdlib>
#include <string_view>
#include <vector>

#include "netlist/extracted_netlist.hpp"
#include "netlist/simplify.hpp"
#include "netlist/tw_netlist.hpp"
#include "schematic/block_yaml_events.hpp"
#include "schematic/cell_name_peek.hpp"
#include "schematic/json_netlist_reader.hpp"
#include "schematic/netlist_reading.hpp"
#include "schematic/yaml_events.hpp"
#include "schematic/yaml_netlist_reader.hpp"

namespace plover::fuzz {

inline void read_netlists(std::string_view text, netlist::TextFormat format) {
  using namespace plover::netlist;
  if (Result<Netlist> cell = read_netlist(text, format)) {
    (void)to_json(*cell).dump();
    (void)simplify_tw_netlist(*cell, TwoPortFilter{true, {}});
  }
  if (Result<RecursiveNetlist> cells = read_recursive_netlist(text, format)) {
    (void)to_json(*cells).dump();
  }
  if (Result<ExtractedNetlist> extracted = read_extracted_netlist(text, format)) {
    (void)format_extracted_netlist(*extracted, formats::OutputFormat::Yaml);
    (void)format_extracted_netlist(*extracted, formats::OutputFormat::Json);
  }
}

// Equal, or both holding a NaN where the other does (NaN equals nothing).
template <class Model>
bool same_model(const Model& a, const Model& b) {
  return a == b || netlist::to_json(a).dump() == netlist::to_json(b).dump();
}

// What a comparison keeps: no instance settings, placements by x and y.
inline constexpr netlist::NetlistKeep kKeepConnectivity{.instance_settings = false, .placement_extras = false};

inline void check_direct_reader(std::string_view text, netlist::TextFormat format) {
  using namespace plover::netlist;
  const bool json = format == TextFormat::Json;
  // The scan of the top-level keys (which tells a flat text from a map of
  // cells) only must not fail on any text.
  (void)(json ? peek_json_keys(text) : peek_yaml_keys(text));
  auto cells = json ? read_recursive_netlist_json_direct(text) : read_recursive_netlist_yaml_direct(text);
  // Reading for a comparison reads (and refuses) exactly the texts a whole
  // reading does, with the same cells and instances.
  auto compared = json ? read_recursive_netlist_json_direct(text, kKeepConnectivity)
                       : read_recursive_netlist_yaml_direct(text, kKeepConnectivity);
  if (compared.has_value() != cells.has_value()) std::abort();
  if (cells) {
    if (compared->size() != cells->size()) std::abort();
    for (auto cell = cells->begin(), other = compared->begin(); cell != cells->end(); ++cell, ++other)
      if (cell->first != other->first || cell->second.instances.size() != other->second.instances.size() ||
          cell->second.placements.size() != other->second.placements.size())
        std::abort();
    auto document = parse_document(text, format);
    if (!document) std::abort();
    auto general = read_recursive_netlist(*document);
    if (!general || !same_model(*general, *cells)) std::abort();
  }
  if (auto netlist = json ? read_netlist_json_direct(text) : read_netlist_yaml_direct(text)) {
    auto document = parse_document(text, format);
    if (!document) std::abort();
    auto general = read_netlist(*document);
    if (!general || !same_model(*general, *netlist)) std::abort();
  }
}

// The fast block-style YAML events read a text to its end only where
// libyaml reads the same events from it.
inline void check_block_yaml_events(std::string_view text) {
  using namespace plover::netlist;
  std::vector<YamlEvent> fast;
  BlockYamlEvents block(text);
  YamlEvent event;
  while (block.next(event)) fast.push_back(event);
  if (fast.empty() || fast.back().type != YamlEventType::StreamEnd) return;
  LibyamlEvents reference(text);
  for (const YamlEvent& expected : fast)
    if (!reference.next(event) || !(event == expected)) std::abort();
  if (reference.next(event)) std::abort();
}

}  // namespace plover::fuzz
