/*
 * Builds a graph of the layout's connections in which instances, port names and ports are plain
 * numbers, and traces connections through the two-port pieces that the schematic does not name.
 * Construction runs in a fixed order: net ends get instance and name numbers, those become port
 * ids, nets link the ports, schematic instances are marked, and routing pieces are judged last.
 * Ports of one instance have consecutive ids, so most lookups are offsets into flat arrays.
 * Afterwards the lookups and traces change nothing in the graph; a trace keeps its working state
 * in the caller's TraceMarks, so each thread needs its own.
 */
#include "lvs/connectivity.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include <tbb/enumerable_thread_specific.h>

#include "extract/extraction_result.hpp"
#include "lvs/ordered_chunks.hpp"

namespace plover::lvs {

namespace {

// Instances with more ports than this are searched by name, not scanned.
constexpr std::uint32_t kScannedPorts = 8;

}  // namespace

// Each step reads what the ones before it filled, so their order is fixed: link_nets needs the
// port ids that number_ports writes over the name ids, and find_routing_pieces needs the schematic
// marks.
ConnectivityGraph::ConnectivityGraph(const netlist::ExtractedNetlist& layout,
                                     const netlist::ExtractedNetlist& schematic,
                                     const gds::ComponentPortTable& component_ports, const extract::NetEnds* ends,
                                     const SchematicPlacesSource& schematic_places) {
  // Kept as a pointer: the layout's instance table must outlive the graph and keep its order,
  // because instance ids are places in it.
  layout_instances_ = &layout.instances;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> numbered_ends = number_ends(layout, ends);
  number_ports(numbered_ends);
  link_nets(std::move(numbered_ends), extract::net_count(layout, ends));
  mark_schematic_instances(layout, schematic, schematic_places);
  find_routing_pieces(layout, component_ports);
}

// Returns one (instance id, port name id) pair per net end, with net k at positions 2k and 2k+1,
// as link_nets reads them. Interning is done on one thread; with given ends only the distinct
// names pass through the table, and the pairs are then filled in chunks that write separate
// elements.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ConnectivityGraph::number_ends(
    const netlist::ExtractedNetlist& layout, const extract::NetEnds* ends) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> numbered_ends;
  if (ends) {
    std::vector<std::uint32_t> name_ids;
    name_ids.reserve(ends->port_names.size());
    for (const std::string& name : ends->port_names) name_ids.push_back(port_names_.intern(name).first);
    numbered_ends.resize(ends->instances.size());
    for_each_chunk(numbered_ends.size(), [&](std::size_t begin, std::size_t stop) {
      for (std::size_t end = begin; end < stop; ++end)
        numbered_ends[end] = {ends->instances[end], name_ids[ends->ports[end]]};
    });
    return numbered_ends;
  }
  numbered_ends.reserve(2 * extract::net_count(layout, ends) + layout.ports.size());
  const auto add_end = [&](const netlist::InstancePort& port) {
    numbered_ends.emplace_back(intern_instance(port.instance), port_names_.intern(port.port).first);
  };
  for (const netlist::Net& net : layout.nets) {
    add_end(net.p1);
    add_end(net.p2);
  }
  // External-port targets follow all net ends. They get port ids and count towards an instance's
  // ports, but lie past the pairs that link_nets joins.
  for (const auto& [name, target] : layout.ports) add_end(target);
  return numbered_ends;
}

// Expects port ids, not name ids, in the second members. A port in several nets keeps only its
// last partner in adjacent_: nets (0,1) and (0,2) leave adjacent_[0] at 2 while adjacent_[1] is
// still 0. Such ports are collected so that find_junctions can record all their partners.
void ConnectivityGraph::link_nets(std::vector<std::pair<std::uint32_t, std::uint32_t>>&& numbered_ends,
                                  std::size_t net_count) {
  adjacent_.assign(port_count(), kNoPort);
  net_ends_.reserve(net_count);
  std::vector<std::uint32_t> repeated;  // ports met in a second net
  for (std::size_t net = 0; net < net_count; ++net) {
    const std::uint32_t a = numbered_ends[2 * net].second;
    const std::uint32_t b = numbered_ends[2 * net + 1].second;
    if (adjacent_[a] != kNoPort) repeated.push_back(a);
    if (adjacent_[b] != kNoPort) repeated.push_back(b);
    adjacent_[a] = b;
    adjacent_[b] = a;
    net_ends_.emplace_back(a, b);
  }
  // The swap releases the memory here, before the junction tables are built; clear() would keep
  // the capacity.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(numbered_ends);
  if (!repeated.empty()) find_junctions(std::move(repeated));
}

void ConnectivityGraph::mark_schematic_instances(const netlist::ExtractedNetlist& layout,
                                                 const netlist::ExtractedNetlist& schematic,
                                                 const SchematicPlacesSource& schematic_places) {
  schematic_.assign(instance_count(), 0);
  schematic_ids_.reserve(schematic.instances.size());
  const std::vector<std::uint32_t>* places = schematic_places ? schematic_places() : nullptr;
  const std::size_t listed = layout.instances.size();
  // Places are used only if there is one per schematic instance and each is kNoPort or inside the
  // layout's table. A single misfit discards them all and every name is looked up instead, which
  // also keeps the write to schematic_ in bounds.
  if (places && (places->size() != schematic.instances.size() ||
                 !std::all_of(places->begin(), places->end(),
                              [&](std::uint32_t place) { return place == kNoPort || place < listed; })))
    places = nullptr;
  for (const auto& [name, component] : schematic.instances) {
    std::uint32_t found = kNoPort;
    if (!places) {
      found = instance_id_of(name);
    } else if (const std::uint32_t place = (*places)[schematic_ids_.size()]; place != kNoPort) {
      found = place;
    } else {
      // Not in the layout's table, but a net or external port of the layout may still mention the
      // name.
      found = other_instance_id(name);
    }
    if (found != kNoPort) schematic_[found] = 1;
    schematic_ids_.push_back(found);
  }
}

void ConnectivityGraph::find_routing_pieces(const netlist::ExtractedNetlist& layout,
                                            const gds::ComponentPortTable& component_ports) {
  // The counts of count_instance_ports: a component's row in the port
  // table, else the distinct ports an instance shows in nets and as
  // external-port targets (its numbered ports), else none (0 here, which is
  // not 2 either).
  std::unordered_map<std::string_view, std::uint64_t> row_sizes;
  // The keys are views into the component table, which outlives this local map.
  for (const auto& [component, ports] : component_ports) row_sizes.emplace(component, ports.size());
  traversable_.resize(instance_count());
  // A schematic instance is never traversable, even with two ports, so traces end at it.
  const auto judge = [&](std::uint32_t instance, std::uint64_t count) {
    traversable_[instance] = count == 2 && !schematic_[instance];
  };
  const auto numbered = [&](std::uint32_t instance) { return first_port_[instance + 1] - first_port_[instance]; };
  // The netlist's instances were numbered first, in its order.
  const std::size_t listed = layout.instances.size();
  for_each_chunk(instance_count(), [&](std::size_t begin, std::size_t stop) {
    for (std::size_t at = begin; at < stop; ++at) {
      const auto instance = static_cast<std::uint32_t>(at);
      // Ids past the table belong to names met only in nets or port targets; they have no
      // component, so only their numbered ports can be counted.
      if (at >= listed) {
        judge(instance, numbered(instance));
        continue;
      }
      const auto row = row_sizes.find(layout.instances.nth(at)->second);
      judge(instance, row != row_sizes.end() ? row->second : numbered(instance));
    }
  });

  sibling_.assign(port_count(), kNoPort);
  for_each_chunk(instance_count(), [&](std::size_t begin, std::size_t stop) {
    for (std::size_t at = begin; at < stop; ++at) {
      const std::uint32_t first = first_port_[at];
      const std::uint32_t end = first_port_[at + 1];
      // The port table may say two ports while fewer appear in the layout's nets and targets;
      // sibling_ then stays kNoPort and a trace entering there finds no way out.
      if (!traversable_[at] || end - first < 2) continue;
      // The other of the first two ports: for the first the second, for any
      // other the first.
      sibling_[first] = first + 1;
      // More than two numbered ports are possible when the count came from the table: ports 10, 11
      // and 12 get siblings 11, 10 and 10.
      for (std::uint32_t port = first + 1; port < end; ++port) sibling_[port] = first;
    }
  });
}

// Gives every distinct (instance, name) pair a port id, ascending by instance and, within one, by
// first appearance. On return the second member of each end is its port id instead of its name id.
void ConnectivityGraph::number_ports(std::vector<std::pair<std::uint32_t, std::uint32_t>>& ends) {
  const std::size_t instance_count = this->instance_count();
  // The ends in instance order, each instance's in their own order (a
  // counting sort, so no port is looked up by hash).
  std::vector<std::uint32_t> start(instance_count + 1, 0);
  // Counts are kept one slot ahead, so the running sum turns them into start offsets. Ends on
  // instances 1, 0, 1 give counts 0, 1, 2, offsets 0, 1, 3 and the order 1, 0, 2.
  for (const auto& [instance, name] : ends) ++start[instance + 1];
  for (std::size_t k = 0; k < instance_count; ++k) start[k + 1] += start[k];
  std::vector<std::uint32_t> order(ends.size());
  {
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::uint32_t end = 0; end < ends.size(); ++end) order[next[ends[end].first]++] = end;
  }

  // A name's first end on an instance makes its port. Two passes over the
  // instances in chunks: each instance's count of distinct names places its
  // ports, then the ports are filled in. A chunk tells a name new on an
  // instance by the instance that last numbered it, in a table per thread
  // (instance ids never repeat, so the tables need no clearing).
  struct NameScratch {
    std::vector<std::uint32_t> numbered_on;
    std::vector<std::uint32_t> port_of_name;
  };
  tbb::enumerable_thread_specific<NameScratch> scratch([&] {
    return NameScratch{std::vector<std::uint32_t>(port_names_.size(), kNoPort),
                       std::vector<std::uint32_t>(port_names_.size(), kNoPort)};
  });
  first_port_.assign(instance_count + 1, 0);
  for_each_chunk(instance_count, [&](std::size_t begin, std::size_t stop) {
    std::vector<std::uint32_t>& numbered_on = scratch.local().numbered_on;
    for (std::size_t at = begin; at < stop; ++at) {
      const auto instance = static_cast<std::uint32_t>(at);
      std::uint32_t count = 0;
      for (std::uint32_t k = start[at]; k < start[at + 1]; ++k) {
        const std::uint32_t name = ends[order[k]].second;
        if (numbered_on[name] != instance) {
          numbered_on[name] = instance;
          ++count;
        }
      }
      // Each chunk writes only the slots of its own instances; the sum below turns the counts into
      // first ids.
      first_port_[at + 1] = count;
    }
  });
  bool many_ports = false;
  for (std::size_t k = 0; k < instance_count; ++k) {
    // Tested before the sum is added, while the slot still holds this instance's own count.
    many_ports |= first_port_[k + 1] > kScannedPorts;
    first_port_[k + 1] += first_port_[k];
  }
  port_instance_.resize(first_port_[instance_count]);
  port_name_.resize(first_port_[instance_count]);
  // The first pass left instance ids in these tables. Without the reset the second pass could take
  // a name as already numbered and read a port id that was never set.
  for (NameScratch& tables : scratch) std::fill(tables.numbered_on.begin(), tables.numbered_on.end(), kNoPort);
  for_each_chunk(instance_count, [&](std::size_t begin, std::size_t stop) {
    auto& [numbered_on, port_of_name] = scratch.local();
    for (std::size_t at = begin; at < stop; ++at) {
      const auto instance = static_cast<std::uint32_t>(at);
      std::uint32_t next = first_port_[at];
      for (std::uint32_t k = start[at]; k < start[at + 1]; ++k) {
        // A reference into `ends`, so the name must serve as an index before it is overwritten
        // below. Each end occurs once in `order`, so no two chunks touch the same one.
        std::uint32_t& name = ends[order[k]].second;
        if (numbered_on[name] != instance) {
          numbered_on[name] = instance;
          port_of_name[name] = next;
          port_instance_[next] = instance;
          port_name_[next] = name;
          ++next;
        }
        name = port_of_name[name];  // from here on the end holds its port id
      }
    }
  });

  // The sorted index is built only if some instance exceeds kScannedPorts. port_id applies the
  // same limit, so both tests must change together.
  if (!many_ports) return;
  by_name_.resize(port_instance_.size());
  for (std::uint32_t instance = 0; instance < instance_count; ++instance) {
    const std::uint32_t first = first_port_[instance];
    const std::uint32_t end = first_port_[instance + 1];
    if (end - first <= kScannedPorts) continue;
    for (std::uint32_t port = first; port < end; ++port) by_name_[port] = port;
    // Sorted by name id, not by spelling; names are distinct within an instance, so no two ports
    // tie.
    std::sort(by_name_.begin() + first, by_name_.begin() + end,
              [&](std::uint32_t a, std::uint32_t b) { return port_name_[a] < port_name_[b]; });
  }
}

// Groups ports connected through nets that share a port. For nets (0,1) and (0,2), port 0 gets
// partners {1, 2} in net order, and ports 0, 1 and 2 all get junction 0. Ports 1 and 2 have no
// partner list, as each is in one net only.
void ConnectivityGraph::find_junctions(std::vector<std::uint32_t> repeated) {
  std::sort(repeated.begin(), repeated.end());
  repeated.erase(std::unique(repeated.begin(), repeated.end()), repeated.end());
  for (const std::uint32_t port : repeated) partners_.try_emplace(port);
  // A union-find over the ports of the nets that touch such a port.
  std::unordered_map<std::uint32_t, std::uint32_t> parent;
  const auto root = [&](std::uint32_t port) {
    // A port seen for the first time becomes its own root. The walk up shortens the path as it
    // goes, and the port is then pointed straight at the root.
    auto [found, inserted] = parent.try_emplace(port, port);
    std::uint32_t at = found->second;
    while (at != parent[at]) at = parent[at] = parent[parent[at]];
    found->second = at;
    return at;
  };
  for (const auto& [a, b] : net_ends_) {
    auto first = partners_.find(a);
    auto second = partners_.find(b);
    // Neither end is in a second net: a plain net, fully described by adjacent_, gets no junction
    // entry.
    if (first == partners_.end() && second == partners_.end()) continue;
    if (first != partners_.end()) first->second.push_back(b);
    if (second != partners_.end()) second->second.push_back(a);
    const std::uint32_t ra = root(a);
    const std::uint32_t rb = root(b);
    if (ra != rb) parent[rb] = ra;
  }
  junction_of_.reserve(parent.size());
  for (const auto& [port, up] : parent) junction_of_.emplace(port, up);
  // Every key is already in `parent`, so root() inserts nothing here and only resolves each port
  // to its final representative.
  for (auto& [port, junction] : junction_of_) junction = root(port);
}

std::uint32_t ConnectivityGraph::port_id(PortView port) const {
  const std::uint32_t instance = instance_id_of(port.instance);
  if (instance == kNoPort) return kNoPort;
  return port_id(instance, port.port);
}

// `instance` must be a valid id, as it indexes first_port_ unchecked. A name used by no port in
// the graph ends the search at once.
std::uint32_t ConnectivityGraph::port_id(std::uint32_t instance, std::string_view port) const {
  const std::uint32_t name = port_names_.find(port);
  if (name == kNoPort) return kNoPort;
  const std::uint32_t first = first_port_[instance];
  const std::uint32_t end = first_port_[instance + 1];
  if (end - first <= kScannedPorts) {
    for (std::uint32_t id = first; id < end; ++id)
      if (port_name_[id] == name) return id;
    return kNoPort;
  }
  const auto begin = by_name_.begin() + first;
  const auto stop = by_name_.begin() + end;
  const auto found =
      std::lower_bound(begin, stop, name, [&](std::uint32_t id, std::uint32_t wanted) { return port_name_[id] < wanted; });
  return found != stop && port_name_[*found] == name ? *found : kNoPort;
}

std::uint32_t ConnectivityGraph::layout_place(std::string_view name) const {
  const auto place = layout_instances_->find(name);
  return place == layout_instances_->end() ? kNoPort : static_cast<std::uint32_t>(place - layout_instances_->begin());
}

// The layout's table is asked first, so a name in it gets its place there; other names are
// numbered after it. With 5 listed instances the first other name has id 5.
std::uint32_t ConnectivityGraph::instance_id_of(std::string_view name) const {
  if (const std::uint32_t place = layout_place(name); place != kNoPort) return place;
  return other_instance_id(name);
}

std::uint32_t ConnectivityGraph::other_instance_id(std::string_view name) const {
  const std::uint32_t other = other_instances_.find(name);
  return other == other_instances_.kNone ? kNoPort : static_cast<std::uint32_t>(layout_instances_->size()) + other;
}

// The building counterpart of instance_id_of. Both must use the same offset, or later lookups
// would miss the instances numbered here.
std::uint32_t ConnectivityGraph::intern_instance(std::string_view name) {
  if (const std::uint32_t place = layout_place(name); place != kNoPort) return place;
  const auto other = other_instances_.intern(name).first;
  return static_cast<std::uint32_t>(layout_instances_->size()) + other;
}

bool ConnectivityGraph::is_traversable(std::uint32_t instance) const { return traversable_[instance] != 0; }

std::uint32_t ConnectivityGraph::trace(std::uint32_t start, std::vector<std::uint32_t>& through,
                                       TraceMarks& marks) const {
  if (start == kNoPort) {
    through.clear();
    return kNoPort;
  }
  // For a port in several nets this follows the last one linked; trace_via lets the caller choose
  // the net.
  return trace_via(start, adjacent_[start], through, marks);
}

// Walks from `start` over the net to `first` and on through routing pieces. If A's port meets r1
// of piece R and r2 meets B's port q, the result is q and `through` holds R. The result may also
// be a port on a routing piece, when the walk meets a loop or a dead end, so the caller must check
// where it ended.
std::uint32_t ConnectivityGraph::trace_via(std::uint32_t start, std::uint32_t first,
                                           std::vector<std::uint32_t>& through, TraceMarks& marks) const {
  through.clear();
  if (start == kNoPort || first == kNoPort) return kNoPort;
  // Marks that are new or sized for another graph are laid out afresh; otherwise they are reused
  // without clearing.
  if (marks.ports.size() != port_count() || marks.instances.size() != instance_count()) {
    marks.ports.assign(port_count(), 0);
    marks.instances.assign(instance_count(), 0);
    marks.stamp = 0;
  }
  // A new stamp makes all earlier marks stale at once, so a trace costs only the ports it visits.
  if (++marks.stamp == 0) {  // the marks wrapped around: start them afresh
    std::fill(marks.ports.begin(), marks.ports.end(), 0);
    std::fill(marks.instances.begin(), marks.instances.end(), 0);
    marks.stamp = 1;
  }
  const std::uint32_t stamp = marks.stamp;
  // Marking the start stops a walk that comes back round to it through routing.
  marks.ports[start] = stamp;
  std::uint32_t current = first;
  while (true) {
    const std::uint32_t instance = port_instance(current);
    if (!is_traversable(instance)) break;
    if (marks.ports[current] == stamp) break;  // a loop
    marks.ports[current] = stamp;
    // A piece can be entered by more than one of its ports but is listed once.
    if (marks.instances[instance] != stamp) {
      marks.instances[instance] = stamp;
      through.push_back(instance);
    }
    const std::uint32_t other_port = sibling_[current];
    if (other_port == kNoPort) return kNoPort;
    // The far side is in no net: the result is the port by which the walk entered this last piece,
    // and the piece stays in `through`.
    if (adjacent_[other_port] == kNoPort) break;
    current = adjacent_[other_port];
  }
  return current;
}

}  // namespace plover::lvs
