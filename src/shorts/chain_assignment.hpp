#pragma once
// Chains: the netlist instances that together draw one routed path. Every
// terminal instance (a device, any port count but two) is a chain of its
// own; the two-port pieces (straights, bends) met walking from a device port
// to the next device form one chain named after its two ends; two-port
// pieces no walk reaches, and instances without a port count, are chains of
// their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "extract/extraction_result.hpp"
#include "gds/layout.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/instance_port.hpp"

namespace plover::shorts {

using ChainIndex = std::uint32_t;

struct ChainAssignment {
  std::vector<std::string> names;                          // the chain index is the position
  std::vector<std::vector<netlist::InstancePort>> ports;   // end ports, same indexing
  // netlist instance -> chain; the names are views of the netlist's, which
  // must outlive the assignment.
  absl::flat_hash_map<std::string_view, ChainIndex> chain_of;

  ChainIndex add(std::string name, std::vector<netlist::InstancePort> chain_ports) {
    names.push_back(std::move(name));
    ports.push_back(std::move(chain_ports));
    return static_cast<ChainIndex>(names.size() - 1);
  }
  std::size_t size() const { return names.size(); }
  // names[index], or "chain_<index>" for an index beyond the list.
  std::string name_of(std::size_t index) const {
    return index < names.size() ? names[index] : "chain_" + std::to_string(index);
  }
  // ports[index], or none for an index beyond the list.
  const std::vector<netlist::InstancePort>& ports_of(std::size_t index) const {
    static const std::vector<netlist::InstancePort> kNone;
    return index < ports.size() ? ports[index] : kNone;
  }
};

// Chain indices follow the order in which instances first appear in the
// netlist: its `instances` map, then the ends of its nets in net order, then
// the targets of its external ports. Terminal chains come first (in that
// order), then the routes walked from them (terminals in that order, each
// terminal's connections in net order), then unreached two-port instances,
// then the remaining instances of `instances` in map order. A route is named
// "T,s -> E,e" after the terminal port it starts from and the instance port
// it ends at, or "T,s -> ..." when it ends at a two-port instance (dangling,
// or running into a route already taken).
// `ends`, when given, are the netlist's nets by number (an extraction's).
ChainAssignment build_chain_assignment(const netlist::ExtractedNetlist& netlist,
                                       const gds::ComponentPortTable& component_ports,
                                       const extract::NetEnds* ends = nullptr);

}  // namespace plover::shorts
