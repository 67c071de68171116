#pragma once
// Removing two-port routing instances (straights, bends, ...) from netlists
// and joining the nets on either side, so that netlists compare at the level
// of their functional components.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "netlist/extracted_netlist.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::netlist {

// Which components may be removed: all of them, or those named.
struct TwoPortFilter {
  bool all = false;
  std::unordered_set<std::string> components;  // used when not `all`; empty removes nothing

  bool passes(const std::string& component) const { return all || components.count(component) != 0; }
};

// Instance name -> the distinct port names of it in use (net ends and
// external ports). Instances never mentioned have no entry.
// Looked up by the instance table's views without building a string.
using UsedPorts = std::unordered_map<std::string, std::unordered_set<std::string>, NameHash, NameEqual>;
UsedPorts count_ports_from_nets(const ExtractedNetlist& netlist);

// Removes every instance with exactly two ports in use whose component
// passes the filter, joining the nets through chains of them; nets that end
// open or in a loop are dropped, and duplicate nets (either orientation)
// collapse into the first.
ExtractedNetlist remove_twoports(const ExtractedNetlist& netlist, const TwoPortFilter& filter);
inline ExtractedNetlist simplify_netlist(const ExtractedNetlist& netlist, const TwoPortFilter& filter) {
  return remove_twoports(netlist, filter);
}

// The same on a Tilewright netlist: kept instances (an array stays whole when
// any element stays) keep their settings and placements; all connectivity
// ends up under "nets".
Netlist simplify_tw_netlist(const Netlist& netlist, const TwoPortFilter& filter);
RecursiveNetlist simplify_recursive_netlist(const RecursiveNetlist& cells, const TwoPortFilter& filter);

}  // namespace plover::netlist
