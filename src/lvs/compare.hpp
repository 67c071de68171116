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

// Connections are traced through two-port layout instances the schematic
// does not name, and such routing pieces are not reported as extra
// instances. Net errors hold two single references; the layout-only ones
// follow the schematic-only ones, sorted by their (smaller, larger) port
// pair. Never fails.
LvsResult compare_with_opens(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                             const std::vector<netlist::InstancePort>& open_ports,
                             const gds::ComponentPortTable& component_ports);
// The same, moving the open ports into the open errors (`open_ports` ends
// empty): a large layout has hundreds of thousands of them. With
// `ends` (as an extraction gives them, see ExtractionResult) the layout's
// connections are numbered without a lookup by name: they stand for the
// layout's nets, which an extraction never names. `beside`, when given, runs on a second thread while the
// comparison goes on, once that thread has looked up the schematic's names
// for it: it must leave the netlists and the ends unchanged. `places`, as
// the two functions above give them for these netlists, spare those lookups
// (either half left empty is made here).
LvsResult compare_with_opens(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                             std::vector<netlist::InstancePort>&& open_ports,
                             const gds::ComponentPortTable& component_ports,
                             const extract::NetEnds* ends = nullptr, const std::function<void()>& beside = {},
                             SchematicPlaces places = {});

// One open error per open port, in order, as the comparison makes them
// (`open_ports` ends empty).
std::vector<OpenError> open_errors_of(std::vector<netlist::InstancePort>&& open_ports);

}  // namespace plover::lvs
