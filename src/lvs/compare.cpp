#include "lvs/compare.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <tbb/parallel_invoke.h>

#include "lvs/connectivity.hpp"
#include "common/id_table.hpp"
#include "lvs/port_view.hpp"
#include "lvs/result_rules.hpp"

namespace plover::lvs {

namespace {

NetError net_error(NetErrorKind kind, netlist::InstancePort a, netlist::InstancePort b) {
  NetError error;
  error.kind = kind;
  error.ports.push_back(netlist::InstancePortRef{std::move(a)});
  error.ports.push_back(netlist::InstancePortRef{std::move(b)});
  return error;
}

netlist::InstancePort owned(PortView port) { return {std::string(port.instance), std::string(port.port)}; }

// The graph has looked every schematic instance up: the layout's own
// instances have the ids below their count, in the order of its table.
void compare_instances(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                       const ConnectivityGraph& graph, LvsResult& result) {
  const std::size_t listed = layout.instances.size();
  std::size_t k = 0;
  for (const auto& [name, component] : schematic.instances) {
    const std::uint32_t id = graph.schematic_instance_id(k++);
    if (id == kNoPort || id >= listed) {
      result.instance_errors.emplace_back(InstanceMissingInLayout{std::string(name), std::string(component)});
      continue;
    }
    const std::string_view layout_component = (layout.instances.begin() + id)->second;
    if (layout_component != component)
      result.instance_errors.emplace_back(
          ComponentMismatch{std::string(name), std::string(component), std::string(layout_component)});
  }
}

// Layout instances the schematic lacks, except the two-port pieces of the
// layout that are routing. Runs after the net passes have marked the used
// pieces: most of a large layout is routing, and an error made for each
// piece only to be dropped again would copy every name.
void add_extra_instances(const netlist::ExtractedNetlist& layout, const ConnectivityGraph& graph,
                         const std::vector<std::uint8_t>& used, LvsResult& result) {
  // The graph numbers the layout's instances first, in this order, and knows
  // which of them the schematic names: no name is looked up again.
  std::uint32_t instance = 0;
  for (const auto& [name, component] : layout.instances) {
    const std::uint32_t id = instance++;
    if (graph.is_schematic_instance(id) || used[id] || graph.is_traversable(id)) continue;
    result.instance_errors.emplace_back(InstanceMissingInSchematic{std::string(name), std::string(component)});
  }
}

// Where a schematic net end is in the graph: its instance's id and its
// port's id, each kNoPort when the graph does not know it.
struct EndIds {
  std::uint32_t instance = kNoPort;
  std::uint32_t port = kNoPort;
};

// The ends of the schematic's nets (p1 and p2 of each, in order) in the
// graph. Both net passes need them: each name is looked up once, in the
// schematic's own table where it is there. That table is a fraction of the
// layout's (routing is drawn, not listed) and the graph has placed each of
// its instances already; only names it lacks are looked up in the graph.
std::vector<EndIds> schematic_end_ids(const netlist::ExtractedNetlist& schematic, const ConnectivityGraph& graph,
                                      const std::vector<std::uint32_t>& end_instances) {
  const std::vector<netlist::Net>& nets = schematic.nets;
  std::vector<EndIds> ends(2 * nets.size());
  const auto locate = [&](const netlist::InstancePort& port, std::uint32_t listed, EndIds& end) {
    end.instance = listed != kNoPort ? graph.schematic_instance_id(listed) : graph.instance_id_of(port.instance);
    if (end.instance != kNoPort) end.port = graph.port_id(end.instance, port.port);
  };
  for (std::size_t net = 0; net < nets.size(); ++net) {
    locate(nets[net].p1, end_instances[2 * net], ends[2 * net]);
    locate(nets[net].p2, end_instances[2 * net + 1], ends[2 * net + 1]);
  }
  return ends;
}

// Schematic nets the layout does not realise; marks the routing pieces of
// those it does.
void find_missing_in_layout(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                            const ConnectivityGraph& graph, const std::vector<EndIds>& ends,
                            std::vector<std::uint8_t>& used, LvsResult& result) {
  std::vector<std::uint32_t> through;
  const auto realised = [&](std::uint32_t from, std::uint32_t to) {
    if (to == kNoPort || graph.trace(from, through) != to) return false;
    for (const std::uint32_t piece : through) used[piece] = 1;
    return true;
  };
  // Where ports meet at a junction, each of its nets counts: a trace may
  // leave by any of them, and arrives when it ends on the sought port's
  // junction.
  const auto meets = [&](std::uint32_t from, std::uint32_t to) {
    const std::uint32_t junction = graph.junction(to);
    if (junction != kNoPort && graph.junction(from) == junction) return true;
    const auto arrives = [&](std::uint32_t end) {
      if (end != to && (end == kNoPort || junction == kNoPort || graph.junction(end) != junction)) return false;
      for (const std::uint32_t piece : through) used[piece] = 1;
      return true;
    };
    const std::vector<std::uint32_t>* partners = graph.partners(from);
    if (!partners) return arrives(graph.trace(from, through));
    for (const std::uint32_t first : *partners) {
      if (arrives(graph.trace_via(from, first, through))) return true;
    }
    return false;
  };
  // The layout's own instances are the graph's first ids.
  const std::size_t listed = layout.instances.size();
  for (std::size_t k = 0; k < schematic.nets.size(); ++k) {
    const EndIds& first = ends[2 * k];
    const EndIds& second = ends[2 * k + 1];
    if (first.instance == kNoPort || first.instance >= listed) continue;
    if (second.instance == kNoPort || second.instance >= listed) continue;
    const std::uint32_t a = first.port;
    const std::uint32_t b = second.port;
    // An unknown port is in no layout net: nothing to trace from or to.
    if (a != kNoPort && b != kNoPort && (realised(a, b) || realised(b, a))) continue;
    if (graph.has_junctions() && a != kNoPort && b != kNoPort && (meets(a, b) || meets(b, a))) continue;
    const netlist::Net& net = schematic.nets[k];
    result.net_errors.push_back(net_error(NetErrorKind::MissingInLayout, net.p1, net.p2));
  }
}

// Which ports a chain of schematic nets joins (as build_schematic_net_pairs
// tells), numbered as the graph numbers the layout's ports: the layout's
// questions are asked by id, and the sets take a word per port rather than
// a table of names. Schematic ports the layout lacks are numbered past the
// graph's ports; they still link the chains they are on.
class SchematicJoins {
 public:
  SchematicJoins(const std::vector<netlist::Net>& nets, const ConnectivityGraph& graph, const std::vector<EndIds>& ends)
      : graph_ports_(graph.port_count()), parent_(graph.port_count(), kNoPort) {
    const auto id = [&](const netlist::InstancePort& port, const EndIds& end) {
      std::uint32_t found = end.port;
      if (found == kNoPort) {
        found = static_cast<std::uint32_t>(graph_ports_ + missing_.intern(PortView(port)).first);
        if (found >= parent_.size()) parent_.resize(found + 1, kNoPort);
      }
      if (parent_[found] == kNoPort) parent_[found] = found;
      return found;
    };
    for (std::size_t k = 0; k < nets.size(); ++k) {
      const std::uint32_t a = root(id(nets[k].p1, ends[2 * k]));
      const std::uint32_t b = root(id(nets[k].p2, ends[2 * k + 1]));
      if (a != b) parent_[b] = a;
    }
  }

  // Two distinct layout ports of one schematic set.
  bool joined(std::uint32_t p, std::uint32_t q) {
    return p != q && parent_[p] != kNoPort && parent_[q] != kNoPort && root(p) == root(q);
  }

 private:
  std::uint32_t root(std::uint32_t id) {
    while (parent_[id] != id) {
      parent_[id] = parent_[parent_[id]];
      id = parent_[id];
    }
    return id;
  }

  std::size_t graph_ports_;
  std::vector<std::uint32_t> parent_;  // kNoPort: in no schematic net
  IdTable<PortView> missing_;
};

// Layout connections between schematic instances that no schematic net
// chain makes, each once, in sorted order.
void find_missing_in_schematic(const netlist::ExtractedNetlist& schematic, const ConnectivityGraph& graph,
                               const std::vector<EndIds>& ends, LvsResult& result) {
  SchematicJoins known(schematic.nets, graph, ends);
  // Only the unknown pairs are sorted and made unique: the known ones (all
  // of them, in a sound layout) never become errors.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> unknown;
  std::vector<std::uint32_t> through;
  const auto& net_ends = graph.net_ends();
  for (std::size_t net = 0; net < net_ends.size(); ++net) {
    const auto [a, b] = net_ends[net];
    // Each net is traced by its own ends: a port at a junction is in several.
    std::uint32_t start = kNoPort;
    std::uint32_t first = kNoPort;
    if (graph.is_schematic_instance(graph.port_instance(a))) {
      start = a;
      first = b;
    } else if (graph.is_schematic_instance(graph.port_instance(b))) {
      start = b;
      first = a;
    } else {
      continue;
    }
    const std::uint32_t end = graph.trace_via(start, first, through);
    if (end == kNoPort || !graph.is_schematic_instance(graph.port_instance(end))) continue;
    if (known.joined(start, end)) continue;
    if (graph.port(end) < graph.port(start)) {
      unknown.emplace_back(end, start);
    } else {
      unknown.emplace_back(start, end);
    }
  }
  const auto less = [&](const auto& x, const auto& y) {
    return std::pair{graph.port(x.first), graph.port(x.second)} < std::pair{graph.port(y.first), graph.port(y.second)};
  };
  std::sort(unknown.begin(), unknown.end(), less);
  unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
  for (const auto& [p, q] : unknown) {
    result.net_errors.push_back(
        net_error(NetErrorKind::MissingInSchematic, owned(graph.port(p)), owned(graph.port(q))));
  }
}

void compare_ports(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                   LvsResult& result) {
  for (const auto& [name, target] : schematic.ports) {
    auto found = layout.ports.find(name);
    if (found == layout.ports.end()) {
      result.port_errors.emplace_back(PortMissingInLayout{name, target});
    } else if (found->second != target) {
      result.port_errors.emplace_back(PortMismatch{name, target, found->second});
    }
  }
  for (const auto& [name, target] : layout.ports) {
    if (!schematic.ports.contains(name)) result.port_errors.emplace_back(PortMissingInSchematic{name, target});
  }
}

// Everything but the open ports; the graph is gone when it returns, before
// the open errors are added. With `beside`, the schematic's names are looked
// up on a second thread while the graph numbers the layout's ports, and
// `beside` runs there next.
LvsResult compare_connections(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                              const gds::ComponentPortTable& component_ports, ComparisonOptions& options) {
  const extract::NetEnds* layout_ends = options.ends;
  const std::function<void()>& beside = options.beside;
  SchematicPlaces& places = options.places;
  LvsResult result;
  // Made once, by whichever thread asks first: the graph waits for the
  // other thread's lookups, or makes them itself when that thread has not
  // begun them (or could not be started). Places looked up ahead stand.
  std::once_flag looked_up;
  const bool layout_known = places.in_layout.size() == schematic.instances.size();
  const bool ends_known = places.end_instances.size() == 2 * schematic.nets.size() &&
                          std::all_of(places.end_instances.begin(), places.end_instances.end(), [&](std::uint32_t at) {
                            return at == kNoPort || at < schematic.instances.size();
                          });
  const auto look_up = [&] {
    if (layout_known && ends_known) return;
    std::call_once(looked_up, [&] {
      if (!layout_known) places.in_layout = schematic_places_in(schematic, layout.instances);
      if (!ends_known) places.end_instances = schematic_end_places(schematic);
    });
  };
  const auto compare = [&] {
    const ConnectivityGraph graph(layout, schematic, component_ports, layout_ends, [&] {
      look_up();
      return &places.in_layout;
    });
    compare_instances(schematic, layout, graph, result);

    std::vector<std::uint8_t> used(graph.instance_count(), 0);
    {
      const std::vector<EndIds> ends = schematic_end_ids(schematic, graph, places.end_instances);
      places = {};
      find_missing_in_layout(schematic, layout, graph, ends, used, result);
      find_missing_in_schematic(schematic, graph, ends, result);
    }
    compare_ports(schematic, layout, result);
    add_extra_instances(layout, graph, used, result);
  };
  if (!beside) {
    compare();
  } else {
    tbb::parallel_invoke(compare, [&] {
      look_up();
      beside();
    });
  }
  return result;
}

}  // namespace

std::vector<std::uint32_t> schematic_places_in(const netlist::ExtractedNetlist& schematic,
                                               const netlist::ComponentMap& layout_instances) {
  std::vector<std::uint32_t> places;
  places.reserve(schematic.instances.size());
  for (const auto& [name, component] : schematic.instances) {
    const auto found = layout_instances.find(name);
    places.push_back(found == layout_instances.end() ? kNoPort
                                                     : static_cast<std::uint32_t>(found - layout_instances.begin()));
  }
  return places;
}

std::vector<std::uint32_t> schematic_end_places(const netlist::ExtractedNetlist& schematic) {
  std::vector<std::uint32_t> places;
  places.reserve(2 * schematic.nets.size());
  const auto place_of = [&](const std::string& instance) {
    const auto found = schematic.instances.find(instance);
    return found == schematic.instances.end() ? kNoPort
                                              : static_cast<std::uint32_t>(found - schematic.instances.begin());
  };
  for (const netlist::Net& net : schematic.nets) {
    places.push_back(place_of(net.p1.instance));
    places.push_back(place_of(net.p2.instance));
  }
  return places;
}

LvsResult compare_with_opens(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                             const gds::ComponentPortTable& component_ports, ComparisonOptions options) {
  LvsResult result = compare_connections(schematic, layout, component_ports, options);
  result.open_errors = open_errors_of(std::move(options.open_ports));
  recompute_ok(result);
  return result;
}

std::vector<OpenError> open_errors_of(std::vector<netlist::InstancePort>&& open_ports) {
  std::vector<OpenError> errors;
  errors.reserve(open_ports.size());
  for (netlist::InstancePort& port : open_ports) errors.push_back(OpenError{{std::move(port)}});
  std::vector<netlist::InstancePort>().swap(open_ports);
  return errors;
}

}  // namespace plover::lvs
