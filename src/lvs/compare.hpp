#pragma once
// The connectivity comparison of a schematic and a layout that use one
// vocabulary of instance names: missing and mismatched instances, schematic
// connections the layout lacks, layout connections the schematic lacks,
// top-level port differences, and the layout's dangling ports.

#include <cstdint>
#include <functional>
#include <vector>

#include "extract/extraction_result.hpp"
#include "gds/layout.hpp"
#include "lvs/lvs_result.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/instance_port.hpp"

namespace plover::lvs {

// Where the schematic's names are: each instance's place in the layout's
// instance table, and the place of each net end's instance (p1 and p2 of
// each net, in order) in the schematic's own table; kNoPort (as the
// connectivity graph has it) where there is none. The comparison needs both;
// made apart, they can be made where a core is free, as long as the layout's
// table stays as it is.
struct SchematicPlaces {
  std::vector<std::uint32_t> in_layout;
  std::vector<std::uint32_t> end_instances;
};
// The two halves: the first reads the layout's table, the second the
// schematic alone (so renaming the layout's instances leaves it standing).
std::vector<std::uint32_t> schematic_places_in(const netlist::ExtractedNetlist& schematic,
                                               const netlist::ComponentMap& layout_instances);
std::vector<std::uint32_t> schematic_end_places(const netlist::ExtractedNetlist& schematic);

// What the comparison reads beside the two netlists and the port table.
struct ComparisonOptions {
  // Moved into the open errors, in order: a large layout has hundreds of
  // thousands of them.
  std::vector<netlist::InstancePort> open_ports{};
  // As an extraction gives them (see ExtractionResult): the layout's
  // connections are numbered without a lookup by name, and nets the layout
  // does not name are taken from them; ends that do not fit the layout are
  // ignored.
  const extract::NetEnds* ends = nullptr;
  // Runs as a task beside the comparison, once the schematic's names are
  // looked up: it must leave the netlists and the ends unchanged.
  std::function<void()> beside{};
  // As schematic_places_in and schematic_end_places give them for these
  // netlists, they spare those lookups (either half left empty is made here).
  SchematicPlaces places{};
};

// Connections are traced through two-port layout instances the schematic
// does not name, and such routing pieces are not reported as extra
// instances. Net errors hold two single references; the layout-only ones
// follow the schematic-only ones, sorted by their (smaller, larger) port
// pair. Never fails.
LvsResult compare_with_opens(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                             const gds::ComponentPortTable& component_ports, ComparisonOptions options = {});

// One open error per open port, in order, as the comparison makes them
// (`open_ports` ends empty).
std::vector<OpenError> open_errors_of(std::vector<netlist::InstancePort>&& open_ports);

}  // namespace plover::lvs
