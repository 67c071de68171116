#include "netlist/flatten.hpp"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace plover::netlist {

namespace {

std::string prefixed(std::string_view path, std::string_view name) {
  std::string joined;
  joined.reserve(path.size() + 1 + name.size());
  joined += path;
  joined += '~';
  joined += name;
  return joined;
}

class Flattener {
 public:
  explicit Flattener(const RecursiveNetlist& cells) : cells_(cells) {}

  // Measures the result first (finding cycles and overlong results without
  // building anything), then builds it.
  Result<ExtractedNetlist> run(const std::string& name) {
    auto size = measure(name);
    if (!size) return std::move(size).error();
    if (*size > kMaxFlattenedEntries)
      return PloverError{ParseError{"flattening cell `" + name + "` gives more than " +
                                    std::to_string(kMaxFlattenedEntries) + " instances and nets"}};
    flatten(name);
    // The cache dies with the flattener: the result moves out of it.
    return std::move(done_.find(name)->second);
  }

 private:
  // Instances plus nets of the flattened cell, saturating above the limit.
  Result<std::size_t> measure(const std::string& name) {
    if (auto known = sizes_.find(name); known != sizes_.end()) return known->second;
    if (!in_progress_.insert(name).second) return cycle_error(name);
    if (path_.size() >= kMaxHierarchyDepth)
      return PloverError{ParseError{"cell hierarchy below `" + path_.front() + "` is nested more than " +
                                    std::to_string(kMaxHierarchyDepth) + " levels deep"}};
    path_.push_back(name);
    const Netlist& cell = cells_.at(name);
    std::size_t size = cell.connections.size() + cell.nets.size();
    for (const auto& [route_name, bundle] : cell.routes) size += bundle.links.size();
    for (const auto& [instance_name, instance] : cell.instances) {
      std::size_t part = element_count(instance);
      if (cells_.find(instance.component) != cells_.end()) {
        auto sub = measure(instance.component);
        if (!sub) return std::move(sub).error();
        // Each element of an array of a cell opens the cell up once.
        part = *sub == 0 ? 0 : part > (kMaxFlattenedEntries + 1) / *sub ? kMaxFlattenedEntries + 1 : part * *sub;
      }
      size = std::min(size + part, kMaxFlattenedEntries + 1);
    }
    path_.pop_back();
    in_progress_.erase(name);
    sizes_.emplace(name, size);
    return size;
  }

  // The entries one instance expands to (its array elements), saturating
  // above the limit.
  static std::size_t element_count(const Instance& instance) {
    const auto& array = instance.array;
    if (!array || array->columns == 0 || array->rows == 0) return 1;
    return array->columns > kMaxFlattenedEntries / array->rows ? kMaxFlattenedEntries + 1
                                                                : array->columns * array->rows;
  }

  PloverError cycle_error(const std::string& name) const {
    std::string chain;
    bool started = false;
    for (const auto& step : path_) {
      started = started || step == name;
      if (started) chain += step + " -> ";
    }
    return PloverError{ParseError{"cell `" + name + "` contains itself: " + chain + name}};
  }

  // Each cell is flattened once and reused for every instance of it; measure()
  // has ruled out cycles.
  const ExtractedNetlist* flatten(const std::string& name) {
    if (auto done = done_.find(name); done != done_.end()) return &done->second;
    ExtractedNetlist built = build(cells_.at(name));
    return &done_.emplace(name, std::move(built)).first->second;
  }

  ExtractedNetlist build(const Netlist& cell) {
    ExtractedNetlist result;
    // Each instance's flattened sub-cell, or null for a leaf, by the
    // instance's place in the cell.
    std::vector<const ExtractedNetlist*> opened;
    opened.reserve(cell.instances.size());
    std::size_t instance_count = 0;
    std::size_t net_count = cell.connections.size() + cell.nets.size();
    for (const auto& [route_name, bundle] : cell.routes) net_count += bundle.links.size();
    for (const auto& [instance_name, instance] : cell.instances) {
      const bool is_cell = cells_.find(instance.component) != cells_.end();
      const ExtractedNetlist* inner = is_cell ? flatten(instance.component) : nullptr;
      opened.push_back(inner);
      if (inner) {
        const std::size_t elements = element_count(instance);
        instance_count += elements * inner->instances.size();
        net_count += elements * inner->nets.size();
      } else if (const auto& array = instance.array; array && array->columns > 0 && array->rows > 0) {
        instance_count += array->columns * array->rows;
      } else {
        ++instance_count;
      }
    }
    // The names first, kept in the table's storage as they are composed,
    // then the table filled from them in order (fill_in_order, which
    // prefetches). The count is an upper bound when names repeat; measure()
    // has bounded every array.
    std::vector<std::pair<std::string_view, std::string_view>> entries;  // name, component
    entries.reserve(instance_count);
    std::size_t at = 0;
    for (const auto& [instance_name, instance] : cell.instances) {
      const ExtractedNetlist* inner = opened[at++];
      if (!inner) {
        const std::string_view component = instance.component;
        for_each_expanded_name(instance_name, instance, [&](std::string_view name) {
          entries.emplace_back(result.instances.keep(name), component);
        });
        continue;
      }
      // An array of a cell opens each element up under its element name
      // (n<c.r>~k), as the layout names the elements' insides.
      for_each_expanded_name(instance_name, instance, [&](const std::string& element) {
        for (const auto& [inner_name, component] : inner->instances)
          entries.emplace_back(result.instances.keep_joined(element, '~', inner_name), component);
      });
    }
    fill_in_order(
        result.instances, entries.size(), [&](std::size_t k) { return entries[k].first; },
        [&](std::size_t k) {
          result.instances.insert_or_assign_kept(entries[k].first, entries[k].second);
          return true;
        });
    std::vector<std::pair<std::string_view, std::string_view>>().swap(entries);

    result.nets.reserve(net_count);
    at = 0;
    for (const auto& [instance_name, instance] : cell.instances) {
      const ExtractedNetlist* inner = opened[at++];
      if (!inner) continue;
      for_each_expanded_name(instance_name, instance, [&](const std::string& element) {
        for (const auto& net : inner->nets)
          result.nets.push_back(Net{{prefixed(element, net.p1.instance), net.p1.port},
                                    {prefixed(element, net.p2.instance), net.p2.port}});
      });
    }
    // The elements of arrays of cells, by element name, for the ends below.
    std::unordered_map<std::string, const ExtractedNetlist*> opened_elements;
    at = 0;
    for (const auto& [instance_name, instance] : cell.instances) {
      const ExtractedNetlist* inner = opened[at++];
      if (!inner || element_count(instance) < 2) continue;
      for_each_expanded_name(instance_name, instance,
                             [&](const std::string& element) { opened_elements.emplace(element, inner); });
    }

    // An end on a port of an opened sub-cell goes to the internal port that
    // port exposes. Only the ends are looked up: a table of every exposed
    // port would mostly hold ports no net names.
    auto resolve = [&](const InstancePort& end) {
      const ExtractedNetlist* inner = nullptr;
      if (const auto instance = cell.instances.find(end.instance); instance != cell.instances.end()) {
        if (element_count(instance->second) < 2)
          inner = opened[static_cast<std::size_t>(instance - cell.instances.begin())];
      } else if (const auto element = opened_elements.find(end.instance); element != opened_elements.end()) {
        inner = element->second;
      }
      if (!inner) return end;
      const auto target = inner->ports.find(end.port);
      if (target == inner->ports.end()) return end;
      return InstancePort{prefixed(end.instance, target->second.instance), target->second.port};
    };
    auto add_net = [&](const InstancePort& a, const InstancePort& b) {
      result.nets.push_back(Net{resolve(a), resolve(b)});
    };
    // The cell's own nets in the order of its conversion to the extracted
    // schema: connections, nets, then route links.
    for (const auto& [from, to] : cell.connections) add_net(from, to);
    for (const auto& net : cell.nets) add_net(net.p1, net.p2);
    for (const auto& [route_name, bundle] : cell.routes)
      for (const auto& [from, to] : bundle.links) add_net(from, to);
    for (const auto& [port_name, target] : cell.ports) result.ports.insert_or_assign(port_name, resolve(target));
    return result;
  }

  const RecursiveNetlist& cells_;
  std::unordered_map<std::string, std::size_t> sizes_;
  std::unordered_map<std::string, ExtractedNetlist> done_;
  std::unordered_set<std::string> in_progress_;
  std::vector<std::string> path_;
};

}  // namespace

Result<ExtractedNetlist> flatten_recursive(const RecursiveNetlist& cells, std::string_view name) {
  const std::string cell_name(name);
  if (cells.find(cell_name) == cells.end()) return ExtractedNetlist{};
  Flattener flattener(cells);
  return flattener.run(cell_name);
}

void patch_settings(CellMap<std::string, Instance>& instances, const RecursiveNetlist& cells,
                    std::string_view top) {
  for (auto entry = instances.begin(); entry != instances.end(); ++entry) {
    const std::string& path = entry->first;
    auto cell = cells.find(std::string(top));
    const Instance* leaf = nullptr;
    std::size_t start = 0;
    while (true) {
      if (leaf) cell = cells.find(leaf->component);
      if (cell == cells.end()) {
        leaf = nullptr;
        break;
      }
      const std::size_t end = std::min(path.find('~', start), path.size());
      auto found = cell->second.instances.find(path.substr(start, end - start));
      if (found == cell->second.instances.end()) {
        leaf = nullptr;
        break;
      }
      leaf = &found->second;
      if (end == path.size()) break;
      start = end + 1;
    }
    if (!leaf) continue;
    entry.value().settings = leaf->settings;
    entry.value().is_virtual = leaf->is_virtual;
  }
}

Result<ExtractedNetlist> flat_view(const RecursiveNetlist& cells) {
  if (cells.empty()) return ExtractedNetlist{};
  if (cells.size() < 2) return to_extracted_netlist(cells.begin()->second);
  return flatten_recursive(cells, cells.begin()->first);
}

}  // namespace plover::netlist
