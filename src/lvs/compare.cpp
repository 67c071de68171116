#include "lvs/compare.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>

#include "lvs/connectivity.hpp"
#include "common/id_table.hpp"
#include "lvs/ordered_chunks.hpp"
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
  collect_in_order(schematic.instances.size(), result.instance_errors,
                   [&](std::size_t begin, std::size_t end, std::vector<InstanceError>& errors) {
                     for (std::size_t k = begin; k < end; ++k) {
                       const auto& [name, component] = *schematic.instances.nth(k);
                       const std::uint32_t id = graph.schematic_instance_id(k);
                       if (id == kNoPort || id >= listed) {
                         errors.emplace_back(InstanceMissingInLayout{std::string(name), std::string(component)});
                         continue;
                       }
                       const std::string_view layout_component = layout.instances.nth(id)->second;
                       if (layout_component != component)
                         errors.emplace_back(ComponentMismatch{std::string(name), std::string(component),
                                                               std::string(layout_component)});
                     }
                   });
}

// Layout instances the schematic lacks, except the two-port pieces of the
// layout that are routing. Runs after the net passes have marked the used
// pieces: most of a large layout is routing, and an error made for each
// piece only to be dropped again would copy every name.
void add_extra_instances(const netlist::ExtractedNetlist& layout, const ConnectivityGraph& graph,
                         const std::vector<std::uint8_t>& used, LvsResult& result) {
  // The graph numbers the layout's instances first, in this order, and knows
  // which of them the schematic names: no name is looked up again.
  collect_in_order(layout.instances.size(), result.instance_errors,
                   [&](std::size_t begin, std::size_t end, std::vector<InstanceError>& errors) {
                     for (std::size_t id = begin; id < end; ++id) {
                       const auto instance = static_cast<std::uint32_t>(id);
                       if (graph.is_schematic_instance(instance) || used[id] || graph.is_traversable(instance))
                         continue;
                       const auto& [name, component] = *layout.instances.nth(id);
                       errors.emplace_back(InstanceMissingInSchematic{std::string(name), std::string(component)});
                     }
                   });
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
  for_each_chunk(nets.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t net = begin; net < end; ++net) {
      locate(nets[net].p1, end_instances[2 * net], ends[2 * net]);
      locate(nets[net].p2, end_instances[2 * net + 1], ends[2 * net + 1]);
    }
  });
  return ends;
}

// Marks a routing piece as used. Traces side by side mark the same pieces;
// each mark only ever becomes 1.
void mark_used(std::vector<std::uint8_t>& used, const std::vector<std::uint32_t>& pieces) {
  for (const std::uint32_t piece : pieces) std::atomic_ref<std::uint8_t>(used[piece]).store(1, std::memory_order_relaxed);
}

// Whether the layout realises the schematic net from port `a` to port `b`
// (both known); marks the routing pieces of the trace that does.
bool net_realised(const ConnectivityGraph& graph, std::uint32_t a, std::uint32_t b, std::vector<std::uint8_t>& used,
                  std::vector<std::uint32_t>& through, TraceMarks& marks) {
  const auto realised = [&](std::uint32_t from, std::uint32_t to) {
    if (graph.trace(from, through, marks) != to) return false;
    mark_used(used, through);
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
      mark_used(used, through);
      return true;
    };
    const std::vector<std::uint32_t>* partners = graph.partners(from);
    if (!partners) return arrives(graph.trace(from, through, marks));
    for (const std::uint32_t first : *partners) {
      if (arrives(graph.trace_via(from, first, through, marks))) return true;
    }
    return false;
  };
  if (realised(a, b) || realised(b, a)) return true;
  return graph.has_junctions() && (meets(a, b) || meets(b, a));
}

// Schematic nets the layout does not realise; marks the routing pieces of
// those it does. The nets are traced in chunks side by side, each thread
// with marks of its own.
void find_missing_in_layout(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                            const ConnectivityGraph& graph, const std::vector<EndIds>& ends,
                            std::vector<std::uint8_t>& used, LvsResult& result) {
  tbb::enumerable_thread_specific<TraceMarks> thread_marks;
  // The layout's own instances are the graph's first ids.
  const std::size_t listed = layout.instances.size();
  collect_in_order(schematic.nets.size(), result.net_errors,
                   [&](std::size_t begin, std::size_t end, std::vector<NetError>& errors) {
                     TraceMarks& marks = thread_marks.local();
                     std::vector<std::uint32_t> through;
                     for (std::size_t k = begin; k < end; ++k) {
                       const EndIds& first = ends[2 * k];
                       const EndIds& second = ends[2 * k + 1];
                       if (first.instance == kNoPort || first.instance >= listed) continue;
                       if (second.instance == kNoPort || second.instance >= listed) continue;
                       const std::uint32_t a = first.port;
                       const std::uint32_t b = second.port;
                       // An unknown port is in no layout net: nothing to trace from or to.
                       if (a != kNoPort && b != kNoPort && net_realised(graph, a, b, used, through, marks)) continue;
                       const netlist::Net& net = schematic.nets[k];
                       errors.push_back(net_error(NetErrorKind::MissingInLayout, net.p1, net.p2));
                     }
                   });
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
    // Every port straight to its root: the questions that follow are asked
    // side by side and change nothing.
    for (std::uint32_t id = 0; id < parent_.size(); ++id)
      if (parent_[id] != kNoPort) parent_[id] = root(id);
  }

  // Two distinct layout ports of one schematic set.
  bool joined(std::uint32_t p, std::uint32_t q) const {
    return p != q && parent_[p] != kNoPort && parent_[q] != kNoPort && parent_[p] == parent_[q];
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
  const SchematicJoins known(schematic.nets, graph, ends);
  // Only the unknown pairs are sorted and made unique: the known ones (all
  // of them, in a sound layout) never become errors.
  using PortIdPair = std::pair<std::uint32_t, std::uint32_t>;
  std::vector<PortIdPair> unknown;
  tbb::enumerable_thread_specific<TraceMarks> thread_marks;
  const auto& net_ends = graph.net_ends();
  collect_in_order(net_ends.size(), unknown, [&](std::size_t begin, std::size_t stop, std::vector<PortIdPair>& found) {
    TraceMarks& marks = thread_marks.local();
    std::vector<std::uint32_t> through;
    for (std::size_t net = begin; net < stop; ++net) {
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
      const std::uint32_t end = graph.trace_via(start, first, through, marks);
      if (end == kNoPort || !graph.is_schematic_instance(graph.port_instance(end))) continue;
      if (known.joined(start, end)) continue;
      if (graph.port(end) < graph.port(start)) {
        found.emplace_back(end, start);
      } else {
        found.emplace_back(start, end);
      }
    }
  });
  // A total order: distinct ports have distinct names.
  const auto less = [&](const PortIdPair& x, const PortIdPair& y) {
    return std::pair{graph.port(x.first), graph.port(x.second)} < std::pair{graph.port(y.first), graph.port(y.second)};
  };
  tbb::parallel_sort(unknown.begin(), unknown.end(), less);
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
// the open errors are added. The schematic's names are looked up first (each
// lookup loop parallel inside), then `beside` runs as a task of its own
// while the comparison goes on: no parallel loop waits inside the other task.
LvsResult compare_connections(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                              const gds::ComponentPortTable& component_ports, ComparisonOptions& options) {
  const extract::NetEnds* layout_ends = options.ends;
  const std::function<void()>& beside = options.beside;
  SchematicPlaces& places = options.places;
  LvsResult result;
  // Places looked up ahead stand.
  const bool ends_known = places.end_instances.size() == 2 * schematic.nets.size() &&
                          std::all_of(places.end_instances.begin(), places.end_instances.end(), [&](std::uint32_t at) {
                            return at == kNoPort || at < schematic.instances.size();
                          });
  if (places.in_layout.size() != schematic.instances.size())
    places.in_layout = schematic_places_in(schematic, layout.instances);
  if (!ends_known) places.end_instances = schematic_end_places(schematic);
  const auto compare = [&] {
    const ConnectivityGraph graph(layout, schematic, component_ports, layout_ends, [&] { return &places.in_layout; });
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
    tbb::parallel_invoke(compare, beside);
  }
  return result;
}

}  // namespace

std::vector<std::uint32_t> schematic_places_in(const netlist::ExtractedNetlist& schematic,
                                               const netlist::ComponentMap& layout_instances) {
  std::vector<std::uint32_t> places(schematic.instances.size());
  for_each_chunk(places.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const auto found = layout_instances.find(schematic.instances.nth(k)->first);
      places[k] = found == layout_instances.end() ? kNoPort
                                                  : static_cast<std::uint32_t>(found - layout_instances.begin());
    }
  });
  return places;
}

std::vector<std::uint32_t> schematic_end_places(const netlist::ExtractedNetlist& schematic) {
  const std::vector<netlist::Net>& nets = schematic.nets;
  std::vector<std::uint32_t> places(2 * nets.size());
  const auto place_of = [&](const std::string& instance) {
    const auto found = schematic.instances.find(instance);
    return found == schematic.instances.end() ? kNoPort
                                              : static_cast<std::uint32_t>(found - schematic.instances.begin());
  };
  for_each_chunk(nets.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t net = begin; net < end; ++net) {
      places[2 * net] = place_of(nets[net].p1.instance);
      places[2 * net + 1] = place_of(nets[net].p2.instance);
    }
  });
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
