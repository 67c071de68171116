#pragma once
// The layout's connections as a graph the comparison walks: which port each
// port is joined to, how many ports each instance has, and which instances
// the schematic names. Two-port instances the schematic does not name are
// routing pieces that a connection passes through.
//
// Instances and ports are numbered once, so a walk compares integers; the
// graph borrows the texts of the netlists (and numbered ends) it was built
// from, which must outlive it.

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/id_table.hpp"
#include "extract/extraction_result.hpp"
#include "gds/layout.hpp"
#include "lvs/port_view.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/instance_port.hpp"

namespace plover::lvs {

inline constexpr std::uint32_t kNoPort = std::numeric_limits<std::uint32_t>::max();

// Asked once the graph has numbered the layout's ports: each schematic
// instance's place in the layout's instance table (kNoPort where it has
// none), in the schematic's order, or null to look the names up then. The
// lookups may be made meanwhile, on another thread.
using SchematicPlacesSource = std::function<const std::vector<std::uint32_t>*()>;

// Scratch of a trace: a mark per port and per instance, current when it
// equals the walk's stamp (sized by the first trace that uses it).
struct TraceMarks {
  std::vector<std::uint32_t> ports;
  std::vector<std::uint32_t> instances;
  std::uint32_t stamp = 0;
};

class ConnectivityGraph {
 public:
  // From the layout netlist (nets, external-port targets, and port counts as
  // count_instance_ports gives them with the component port table) and the
  // schematic's instance names. `ends`, when given (an extraction's, see
  // NetEnds), stand for the layout's nets: nothing is looked up by name.
  ConnectivityGraph(const netlist::ExtractedNetlist& layout, const netlist::ExtractedNetlist& schematic,
                    const gds::ComponentPortTable& component_ports, const extract::NetEnds* ends = nullptr,
                    const SchematicPlacesSource& schematic_places = {});

  // The numbered form the comparison works on.
  std::uint32_t port_id(PortView port) const;  // kNoPort when unknown
  // A port of a known instance by name; kNoPort when the instance has none.
  std::uint32_t port_id(std::uint32_t instance, std::string_view port) const;
  // The layout netlist's instances are numbered first, 0..n-1 in its order,
  // then instances that only nets or external ports name.
  std::uint32_t instance_id_of(std::string_view name) const;  // kNoPort when unknown
  PortView port(std::uint32_t id) const {
    return {instance_name(port_instance_[id]), port_names_.key(port_name_[id])};
  }
  std::uint32_t port_instance(std::uint32_t id) const { return port_instance_[id]; }
  std::string_view instance_name(std::uint32_t instance) const {
    const std::size_t listed = layout_instances_->size();
    return instance < listed ? std::string_view((layout_instances_->begin() + instance)->first)
                             : other_instances_.key(static_cast<std::uint32_t>(instance - listed));
  }
  std::size_t instance_count() const { return layout_instances_->size() + other_instances_.size(); }
  std::size_t port_count() const { return port_instance_.size(); }
  bool is_schematic_instance(std::uint32_t instance) const { return schematic_[instance] != 0; }
  // The id of the k-th instance of the schematic (in its order), as
  // instance_id_of gives it; kNoPort when the layout names it nowhere.
  std::uint32_t schematic_instance_id(std::size_t k) const { return schematic_ids_[k]; }
  // Exactly two ports and not a schematic instance: a routing piece.
  bool is_traversable(std::uint32_t instance) const;
  // One step of a trace, for walks that tell where they stopped: the far end
  // of the last net naming the port, and a routing piece's other connected
  // port (kNoPort for none).
  std::uint32_t adjacent(std::uint32_t id) const { return adjacent_[id]; }
  std::uint32_t sibling(std::uint32_t id) const { return sibling_[id]; }
  // The two port ids of every layout net, in net order.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& net_ends() const { return net_ends_; }
  // Follows the connection of port `start` through routing pieces. The end
  // is the first port reached on an instance that is no routing piece, or,
  // when the far port of the last piece is in no net, the port by which that
  // piece was entered (a loop also ends where it closes); kNoPort when the
  // port is in no net, or a piece shows no second connected port. `through`
  // receives the pieces passed, each once, in order. `marks` is the walk's
  // scratch: one per thread, so traces run side by side.
  std::uint32_t trace(std::uint32_t start, std::vector<std::uint32_t>& through, TraceMarks& marks) const;
  // The same, leaving `start` by its net to `first` (a port in several nets
  // has a partner in each).
  std::uint32_t trace_via(std::uint32_t start, std::uint32_t first, std::vector<std::uint32_t>& through,
                          TraceMarks& marks) const;

  // Where three or more ports meet at one point, a port is in several nets.
  bool has_junctions() const { return !junction_of_.empty(); }
  // The far ends of every net of a port in several nets; null for the others.
  const std::vector<std::uint32_t>* partners(std::uint32_t port) const {
    const auto found = partners_.find(port);
    return found == partners_.end() ? nullptr : &found->second;
  }
  // The junction a port meets others at (the ports joined to one another by
  // nets, one of them in several): the same id for all of them, kNoPort for
  // a port at no junction.
  std::uint32_t junction(std::uint32_t port) const {
    const auto found = junction_of_.find(port);
    return found == junction_of_.end() ? kNoPort : found->second;
  }

 private:
  // The steps of building, in order. Every end of a net, then every
  // external-port target, as (instance id, port name id); number_ports
  // turns each into its port id.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> number_ends(const netlist::ExtractedNetlist& layout,
                                                                   const extract::NetEnds* ends);
  void number_ports(std::vector<std::pair<std::uint32_t, std::uint32_t>>& ends);
  // Each net's two ports joined (adjacent_, net_ends_), then the junctions;
  // the numbered ends are freed before those.
  void link_nets(std::vector<std::pair<std::uint32_t, std::uint32_t>>&& numbered_ends, std::size_t net_count);
  void mark_schematic_instances(const netlist::ExtractedNetlist& layout, const netlist::ExtractedNetlist& schematic,
                                const SchematicPlacesSource& schematic_places);
  // The traversable instances and their ports' siblings.
  void find_routing_pieces(const netlist::ExtractedNetlist& layout, const gds::ComponentPortTable& component_ports);
  // The partners and junctions of the ports met in more than one net.
  void find_junctions(std::vector<std::uint32_t> repeated);
  // A name's place in the layout's instance table; kNoPort when it has none.
  std::uint32_t layout_place(std::string_view name) const;
  // The id of a named instance, giving one to a name the layout's table lacks.
  std::uint32_t intern_instance(std::string_view name);
  // The id of a name the layout's table lacks; kNoPort when unknown.
  std::uint32_t other_instance_id(std::string_view name) const;

  // The layout netlist's own table numbers its instances by place (a second
  // table of millions of names would cost as much again); the names that
  // only nets or external ports show get ids past them.
  const netlist::ComponentMap* layout_instances_ = nullptr;
  IdTable<std::string_view> other_instances_;
  IdTable<std::string_view> port_names_;
  std::vector<std::uint8_t> schematic_;
  std::vector<std::uint32_t> schematic_ids_;  // by the schematic's instance order
  std::vector<std::uint8_t> traversable_;  // two ports and no schematic instance

  // Ports are numbered instance by instance, and within one instance in the
  // order its names first show in nets, then as external-port targets: the
  // ports of instance i are first_port_[i] .. first_port_[i + 1] - 1, and the
  // first two of them are the two a routing piece joins.
  std::vector<std::uint32_t> first_port_;  // one more entry than instances
  std::vector<std::uint32_t> port_instance_;
  std::vector<std::uint32_t> port_name_;
  // For instances with many ports only: their port ids by name id, so a
  // lookup is a binary search rather than a scan.
  std::vector<std::uint32_t> by_name_;
  // Per port of a routing piece, the piece's other connected port (kNoPort
  // when it shows only one): a walk steps through a piece without a lookup.
  std::vector<std::uint32_t> sibling_;
  std::vector<std::uint32_t> adjacent_;  // the far end of the last net naming the port
  std::vector<std::pair<std::uint32_t, std::uint32_t>> net_ends_;
  // Only for the few ports in several nets (and those joined to them).
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> partners_;
  std::unordered_map<std::uint32_t, std::uint32_t> junction_of_;
};

}  // namespace plover::lvs
