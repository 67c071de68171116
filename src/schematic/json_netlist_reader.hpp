#pragma once
// Strict JSON netlist text read straight into the Tilewright netlist model,
// without building a document tree first: the common case of the Python
// functions, which take the netlist as a JSON string. It gives up (nullopt)
// on anything it does not handle itself, every error included, and the
// caller then reads the text the general way, so results and messages are
// always those of the general reader.

#include <optional>
#include <string_view>

#include "netlist/tw_netlist.hpp"
#include "schematic/netlist_reading.hpp"

namespace plover::netlist {

std::optional<Netlist> read_netlist_json_direct(std::string_view text, NetlistKeep keep = {});
std::optional<RecursiveNetlist> read_recursive_netlist_json_direct(std::string_view text,
                                                                   NetlistKeep keep = {});

}  // namespace plover::netlist
