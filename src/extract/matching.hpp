#pragma once
// Port matching: which placed ports form nets, which instance ports the top
// cell's own ports attach to, and which are left open.
//
// An instance port is identified by its instance and port name, not by its
// place in the PlacedPort list: two PlacedPorts with equal ids (an instance
// name placed twice, a cell naming two ports alike) are one instance port.

#include <cstdint>
#include <string>
#include <vector>

#include <tsl/ordered_map.h>

#include "common/result.hpp"
#include "extract/port.hpp"
#include "extract/port_index.hpp"
#include "extract/port_kinds.hpp"
#include "gds/metadata.hpp"

namespace plover::extract {

// A net between two PlacedPorts, by index, `first` < `second`.
struct Connection {
  std::uint32_t first = 0;
  std::uint32_t second = 0;

  bool operator==(const Connection&) const = default;
};

// External port name -> the PlacedPort it attaches to, in first-insertion order.
using TopPortMap = tsl::ordered_map<std::string, std::uint32_t>;

// For each PlacedPort, the index of the first PlacedPort with the same
// instance and port name. Instance ids must be small (below the number of
// instances), as the extractor assigns them.
std::vector<std::uint32_t> identify_instance_ports(const PlacedPorts& ports);

// Every pair of ports of different instances that lie within the tolerance
// in both axes (whole nanometres), face each other to strictly below one
// degree and carry neither different cross-sections nor different port
// types (under `rules.electrical_coincide`, electrical ports of one type
// need neither face nor share a cross-section). Ordered by the lower
// index, then by the neighbouring cell (column, then row), then by the
// higher index. Three ports at one spot give one net per qualifying pair.
// So n ports on one spot facing n others give n^2 nets: a GdsError stops a
// layout whose ports would form more nets or need more comparisons than its
// port count allows (limits.hpp), before time and memory run away.
Result<std::vector<Connection>> find_connections(const PlacedPorts& ports, const PortIndex& index,
                                                 std::int64_t tolerance_nm, const MatchingRules& rules = {});

// Flags indexed by identity (see identify_instance_ports): set for every
// instance port that ends some connection.
std::vector<std::uint8_t> connected_instance_ports(const std::vector<Connection>& connections,
                                                   const std::vector<std::uint32_t>& identity);

// Attaches each metadata port of the top cell to the unconnected instance
// ports within the tolerance of it. Neither facing nor cross-section counts;
// a top port with a port type takes only instance ports of that type or of
// none (by `kinds`, which the ports' kind ids refer to). Among several
// candidates the last wins; a top port named twice keeps its first position
// and takes the later value.
TopPortMap find_top_ports(const std::vector<gds::RawPort>& top_ports, const PlacedPorts& ports,
                          const PortIndex& index, const std::vector<std::uint32_t>& identity,
                          const std::vector<std::uint8_t>& connected, std::int64_t tolerance_nm, double dbu,
                          const PortKinds* kinds = nullptr);

// Indices of the PlacedPorts whose instance port is in no net and attached to
// no external port, in list order (duplicates included).
std::vector<std::uint32_t> find_open_ports(const PlacedPorts& ports,
                                           const std::vector<std::uint32_t>& identity,
                                           const std::vector<std::uint8_t>& connected, const TopPortMap& top_ports);

}  // namespace plover::extract
