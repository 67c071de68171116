#pragma once
// YAML netlist text read straight into the Tilewright netlist model from
// the block reader's events (block_yaml_events.hpp), without building a
// document tree first: the schematic files of the command line, where a
// chip's tree took several times the memory of the netlist and most of the
// reading time. It gives up (nullopt) on anything it does not handle itself
// (flow styles beyond one line, anchors, aliases, tags, every error), and
// the caller then reads the text once more with libyaml the general way, so
// results and messages are always those of the general reader.

#include <optional>
#include <string_view>

#include "netlist/tw_netlist.hpp"
#include "schematic/block_pieces.hpp"
#include "schematic/netlist_reading.hpp"

namespace plover::netlist {

// A large text's big blocks (instances, placements, routes, connections,
// nets) are read in pieces side by side on the current task arena
// (`reading` says how finely), with the result of one reading in order.
std::optional<Netlist> read_netlist_yaml_direct(std::string_view text, NetlistKeep keep = {},
                                                const PieceReading& reading = {});
std::optional<RecursiveNetlist> read_recursive_netlist_yaml_direct(std::string_view text, NetlistKeep keep = {},
                                                                   const PieceReading& reading = {});

}  // namespace plover::netlist
