#pragma once
// Which ports the schematic joins: two ports are connected when a chain of
// schematic nets leads from one to the other. Held as connected sets (one
// root per port), so asking about a pair costs two lookups and nothing
// grows with the square of a set's size.

#include <cstdint>
#include <vector>

#include "common/id_table.hpp"
#include "lvs/port_view.hpp"
#include "netlist/instance_port.hpp"

namespace plover::lvs {

class SchematicNetPairs {
 public:
  // Borrows the texts of `nets`, which must outlive it.
  explicit SchematicNetPairs(const std::vector<netlist::Net>& nets);

  // Two distinct ports of one connected set (either order).
  bool contains(PortView p, PortView q) const;
  bool empty() const { return roots_.empty(); }

 private:
  IdTable<PortView> ids_;
  std::vector<std::uint32_t> roots_;
};

SchematicNetPairs build_schematic_net_pairs(const std::vector<netlist::Net>& nets);

}  // namespace plover::lvs
