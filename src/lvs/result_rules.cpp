#include "lvs/result_rules.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "common/union_find.hpp"
#include "extract/extraction_result.hpp"
#include "common/id_table.hpp"
#include "lvs/equivalent_ports.hpp"
#include "lvs/port_view.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::lvs {

namespace {

// Up to this many members of a key are put in order in place.
constexpr std::ptrdiff_t kInsertionSortLimit = 16;

using PortPair = std::pair<PortView, PortView>;

struct PortPairHash {
  std::size_t operator()(const PortPair& pair) const noexcept {
    return combine_hashes(PortViewHash{}(pair.first), PortViewHash{}(pair.second));
  }
};

// The two ports of an error of exactly two single references.
std::optional<std::pair<const netlist::InstancePort*, const netlist::InstancePort*>> single_pair(
    const NetError& error) {
  if (error.ports.size() != 2) return std::nullopt;
  const auto* a = std::get_if<netlist::InstancePort>(&error.ports[0].value);
  const auto* b = std::get_if<netlist::InstancePort>(&error.ports[1].value);
  if (!a || !b) return std::nullopt;
  return std::pair{a, b};
}

std::optional<std::string_view> component_of(const netlist::ExtractedNetlist& netlist, std::string_view instance) {
  auto found = netlist.instances.find(instance);
  if (found == netlist.instances.end()) return std::nullopt;
  return std::string_view(found->second);
}

// The alternatives of one port as views: the first group's ports, or the port.
std::vector<std::string_view> alternatives(const EquivalentPortIndex& index, std::optional<std::string_view> component,
                                           std::string_view port) {
  if (component) {
    if (const EquivalentPortGroup* group = index.first_group(*component, port))
      return {group->ports.begin(), group->ports.end()};
  }
  return {port};
}

// Equal names are one port name, whichever of their numbers a port has:
// each number's first number for its name, with `first_of_name` filled
// with each name's first number.
std::vector<std::uint32_t> first_numbers_of_names(
    const std::vector<std::string>& names, std::unordered_map<std::string_view, std::uint32_t>& first_of_name) {
  std::vector<std::uint32_t> first(names.size());
  for (std::uint32_t name = 0; name < names.size(); ++name)
    first[name] = first_of_name.emplace(names[name], name).first->second;
  return first;
}

// The connected ports of the layout on some of its instances, given by their
// places in its instance table (a place given twice counts once), kept by
// number: no name of an instance is read.
class ConnectedPorts {
 public:
  ConnectedPorts(const extract::ExtractionResult& extraction, const std::vector<std::uint32_t>& places,
                 const std::vector<std::uint32_t>& canonical,
                 const std::unordered_map<std::string_view, std::uint32_t>& port_ids)
      : port_ids_(port_ids) {
    const extract::NetEnds& ends = extraction.ends;
    std::vector<std::uint8_t> concerned(extraction.netlist.instances.size(), 0);
    for (const std::uint32_t place : places) concerned[place] = 1;
    const std::size_t net_ends = 2 * extract::net_count(extraction.netlist, &ends);
    for (std::size_t end = 0; end < net_ends; ++end) {
      if (concerned[ends.instances[end]]) by_number_.intern(number(ends.instances[end], canonical[ends.ports[end]]));
    }
  }

  // Whether `port` of the instance at `place` (one of those given) is in a net.
  bool contains(std::uint32_t place, std::string_view port) const {
    const auto id = port_ids_.find(port);
    return id != port_ids_.end() && by_number_.find(number(place, id->second)) != by_number_.kNone;
  }

 private:
  static std::uint64_t number(std::uint32_t place, std::uint32_t port) {
    return (static_cast<std::uint64_t>(place) << 32) | port;
  }

  const std::unordered_map<std::string_view, std::uint32_t>& port_ids_;
  IdTable<std::uint64_t, std::hash<std::uint64_t>> by_number_;
};

// One open port that a group takes: the group's key, the port's rank in the
// group and the port's place among the open ports.
struct GroupMember {
  std::uint32_t key;
  std::uint32_t rank;
  std::uint32_t error;
};

// Puts a key's members in group order, stably, so a port met twice keeps
// its order. A key has a handful of members, and stable_sort would take a
// buffer from the heap for each of a chip's many keys.
void sort_by_rank(std::vector<GroupMember>::iterator first, std::vector<GroupMember>::iterator last) {
  if (last - first > kInsertionSortLimit) {
    std::stable_sort(first, last, [](const GroupMember& x, const GroupMember& y) { return x.rank < y.rank; });
    return;
  }
  for (auto next = first + 1; next < last; ++next) {
    const GroupMember member = *next;
    auto at = next;
    for (; at != first && (at - 1)->rank > member.rank; --at) *at = *(at - 1);
    *at = member;
  }
}

// The open ports of an extraction made into open errors by the groups of
// their instances' components.
class OpenPortGrouping {
 public:
  OpenPortGrouping(const extract::ExtractionResult& extraction, const EquivalentPortIndex& index)
      : extraction_(extraction),
        index_(index),
        canonical_(first_numbers_of_names(extraction.ends.port_names, number_of_name_)) {}

  std::vector<OpenError> errors() {
    file_ports();
    if (!keys_.empty()) join_groups();
    return std::move(errors_);
  }

 private:
  netlist::InstancePort text(std::uint32_t place, std::uint32_t name) const {
    return extract::end_names(extraction_).name(place, name).owned();
  }

  // The group's ports by number (kNoName where no port has the name), made
  // as their components are met.
  const std::vector<std::uint32_t>& numbers_of(std::size_t position) {
    auto [entry, added] = group_numbers_.try_emplace(position);
    if (added) {
      for (const std::string& port : index_.group(position).ports) {
        const auto found = number_of_name_.find(port);
        entry->second.push_back(found == number_of_name_.end() ? kNoName : found->second);
      }
    }
    return entry->second;
  }

  // The errors of ports no group takes, in order; the (instance place,
  // group position) keys in first-appearance order, and their members.
  void file_ports() {
    const std::vector<std::uint32_t>& places = extraction_.open_port_places;
    const std::vector<std::uint32_t>& names = extraction_.open_port_names;
    std::unordered_map<std::uint64_t, std::uint32_t> key_numbers;
    std::string_view last_component;
    const std::vector<std::size_t>* last_groups = nullptr;
    for (std::size_t e = 0; e < places.size(); ++e) {
      const std::uint32_t place = places[e];
      const std::uint32_t name = canonical_[names[e]];
      const std::string_view component = extraction_.netlist.instances.nth(place)->second;
      // Open ports come instance by instance: the last component's groups
      // are most often the ones asked for again.
      if (!last_groups || component != last_component) {
        last_component = component;
        last_groups = &index_.groups_of(last_component);
      }
      bool grouped = false;
      for (const std::size_t position : *last_groups) {
        const std::vector<std::uint32_t>& numbers = numbers_of(position);
        const auto found = std::find(numbers.begin(), numbers.end(), name);
        if (found == numbers.end()) continue;
        grouped = true;
        const std::uint64_t key = (static_cast<std::uint64_t>(place) << 32) | position;
        const auto [entry, added] = key_numbers.try_emplace(key, static_cast<std::uint32_t>(keys_.size()));
        if (added) keys_.emplace_back(place, position);
        members_.push_back({entry->second, static_cast<std::uint32_t>(found - numbers.begin()),
                            static_cast<std::uint32_t>(e)});
      }
      if (!grouped) errors_.push_back(OpenError{{text(place, names[e])}});
    }
  }

  // One error per key whose group no port carries a connection of, after
  // the ungrouped ones.
  void join_groups() {
    // The members of each key together, in the order they were met.
    std::vector<std::uint32_t> starts(keys_.size() + 1, 0);
    for (const GroupMember& member : members_) ++starts[member.key + 1];
    for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
    std::vector<GroupMember> by_key(members_.size());
    {
      std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
      for (const GroupMember& member : members_) by_key[fill[member.key]++] = member;
    }
    std::vector<GroupMember>().swap(members_);

    std::vector<std::uint32_t> instance_places;
    instance_places.reserve(keys_.size());
    for (const auto& [place, position] : keys_) instance_places.push_back(place);
    const ConnectedPorts connected(extraction_, instance_places, canonical_, number_of_name_);
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      const std::uint32_t place = keys_[k].first;
      const std::vector<std::string>& group = index_.group(keys_[k].second).ports;
      const bool carried = std::any_of(group.begin(), group.end(),
                                       [&](const std::string& port) { return connected.contains(place, port); });
      if (carried) continue;  // an equivalent port carries the connection
      const auto first = by_key.begin() + starts[k];
      const auto last = by_key.begin() + starts[k + 1];
      sort_by_rank(first, last);
      OpenError joined;
      joined.instance_ports.reserve(static_cast<std::size_t>(last - first));
      for (auto member = first; member != last; ++member)
        joined.instance_ports.push_back(text(place, extraction_.open_port_names[member->error]));
      errors_.push_back(std::move(joined));
    }
  }

  static constexpr std::uint32_t kNoName = std::numeric_limits<std::uint32_t>::max();

  const extract::ExtractionResult& extraction_;
  const EquivalentPortIndex& index_;
  std::unordered_map<std::string_view, std::uint32_t> number_of_name_;
  std::vector<std::uint32_t> canonical_;
  std::unordered_map<std::size_t, std::vector<std::uint32_t>> group_numbers_;
  std::vector<std::pair<std::uint32_t, std::size_t>> keys_;
  std::vector<GroupMember> members_;
  std::vector<OpenError> errors_;
};

void drop_connections_via_equivalents(LvsResult& result, const EquivalentPortIndex& index,
                                      const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout) {
  // Schematic connections reported missing, and layout-only connections.
  std::unordered_set<PortPair, PortPairHash> missing;
  std::unordered_set<PortPair, PortPairHash> extra;
  std::unordered_set<std::string_view> instances;  // of the errors that might go
  for (const NetError& error : result.net_errors) {
    auto pair = single_pair(error);
    if (!pair) continue;
    if (error.kind == NetErrorKind::MissingInLayout) {
      missing.insert({*pair->first, *pair->second});
      instances.insert(pair->first->instance);
      instances.insert(pair->second->instance);
    } else {
      extra.insert({*pair->first, *pair->second});
      extra.insert({*pair->second, *pair->first});
    }
  }
  if (missing.empty()) return;

  // The known connections: schematic nets not reported missing, and the
  // layout-only ones. Only nets between instances of a candidate error can
  // answer a question below, so only those are kept.
  bool any_known = !extra.empty();
  std::unordered_set<PortPair, PortPairHash> known = std::move(extra);
  for (const netlist::Net& net : schematic.nets) {
    const PortPair pair{net.p1, net.p2};
    if (missing.contains(pair)) continue;
    any_known = true;
    if (!instances.contains(net.p1.instance) || !instances.contains(net.p2.instance)) continue;
    known.insert(pair);
    known.insert({pair.second, pair.first});
  }
  if (!any_known) return;

  std::erase_if(result.net_errors, [&](const NetError& error) {
    if (error.kind != NetErrorKind::MissingInLayout) return false;
    auto pair = single_pair(error);
    if (!pair) return false;
    const netlist::InstancePort& a = *pair->first;
    const netlist::InstancePort& b = *pair->second;
    const auto a_ports = alternatives(index, component_of(layout, a.instance), a.port);
    const auto b_ports = alternatives(index, component_of(layout, b.instance), b.port);
    for (std::string_view a_port : a_ports) {
      for (std::string_view b_port : b_ports) {
        if (known.contains({{a.instance, a_port}, {b.instance, b_port}})) return true;
      }
    }
    return false;
  });
}

// One side of a merged net error: an instance and the ports that may stand
// for one of its ports.
struct PortGroup {
  std::string instance;
  std::vector<std::string> ports;
  auto operator<=>(const PortGroup&) const = default;
  bool operator==(const PortGroup&) const = default;
};

void append_key_part(std::string& key, std::string_view text) {
  key += std::to_string(text.size());
  key += ':';
  key += text;
}

std::size_t ref_hash(const netlist::InstancePortRef& ref) {
  if (const auto* single = std::get_if<netlist::InstancePort>(&ref.value))
    return combine_hashes(0, PortViewHash{}(PortView(*single)));
  const auto& multiple = std::get<netlist::InstancePorts>(ref.value);
  std::size_t seed = combine_hashes(1, std::hash<std::string>{}(multiple.instance));
  for (const std::string& port : multiple.ports) seed = combine_hashes(seed, std::hash<std::string>{}(port));
  return seed;
}

struct RefHash {
  std::size_t operator()(const netlist::InstancePortRef* ref) const noexcept { return ref_hash(*ref); }
};
struct RefEqual {
  bool operator()(const netlist::InstancePortRef* a, const netlist::InstancePortRef* b) const noexcept {
    return *a == *b;
  }
};

// The connected sets of the two-reference errors of one kind, each in order
// of first use, its references in order of first insertion.
std::vector<NetError> merge_kind(NetErrorKind kind, const std::vector<const NetError*>& errors) {
  std::unordered_map<const netlist::InstancePortRef*, std::size_t, RefHash, RefEqual> ids;
  std::vector<const netlist::InstancePortRef*> refs;
  UnionFind sets;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  pairs.reserve(errors.size());
  const auto id = [&](const netlist::InstancePortRef& ref) {
    auto [found, inserted] = ids.try_emplace(&ref, refs.size());
    if (inserted) {
      refs.push_back(&ref);
      sets.add();
    }
    return found->second;
  };
  for (const NetError* error : errors) {
    const std::size_t a = id(error->ports[0]);
    const std::size_t b = id(error->ports[1]);
    sets.unite(a, b);
    pairs.emplace_back(a, b);
  }
  std::unordered_map<std::size_t, std::size_t> group_of_root;
  std::vector<NetError> merged;
  std::vector<bool> placed(refs.size(), false);
  for (const auto& [a, b] : pairs) {
    auto [group, inserted] = group_of_root.try_emplace(sets.find(a), merged.size());
    if (inserted) merged.push_back(NetError{kind, {}});
    for (const std::size_t member : {a, b}) {
      if (placed[member]) continue;
      placed[member] = true;
      merged[group->second].ports.push_back(*refs[member]);
    }
  }
  return merged;
}

}  // namespace

void recompute_ok(LvsResult& result) { result.ok = result.error_count() == 0; }

std::vector<OpenError> grouped_open_errors(const extract::ExtractionResult& extraction,
                                           const EquivalentPortGroups& groups) {
  return OpenPortGrouping(extraction, EquivalentPortIndex(groups)).errors();
}

void drop_equivalent_connections(LvsResult& result, const EquivalentPortGroups& groups,
                                 const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout) {
  drop_connections_via_equivalents(result, EquivalentPortIndex(groups), schematic, layout);
}

void merge_equivalent_port_net_errors(LvsResult& result, const netlist::ExtractedNetlist& schematic,
                                      const extract::ExtractionResult& extraction,
                                      const EquivalentPortGroups& groups) {
  std::vector<NetError>& net_errors = result.net_errors;
  const EquivalentPortIndex index(groups);
  struct Filed {
    NetErrorKind kind;
    PortGroup first;
    PortGroup second;
    const NetError* first_pair;  // the first error filed under the key
  };
  std::vector<NetError> errors = std::move(net_errors);
  net_errors.clear();
  std::vector<NetError> kept;
  tsl::ordered_map<std::string, Filed> filed;
  for (const NetError& error : errors) {
    auto pair = single_pair(error);
    if (!pair) {
      kept.push_back(error);
      continue;
    }
    const netlist::ExtractedNetlist& lookup =
        error.kind == NetErrorKind::MissingInSchematic ? extraction.netlist : schematic;
    const auto group_of = [&](const netlist::InstancePort& port) {
      PortGroup group{port.instance, {}};
      for (std::string_view name : alternatives(index, component_of(lookup, port.instance), port.port))
        group.ports.emplace_back(name);
      return group;
    };
    PortGroup first = group_of(*pair->first);
    PortGroup second = group_of(*pair->second);
    if (second < first) std::swap(first, second);
    std::string key(1, error.kind == NetErrorKind::MissingInLayout ? 'L' : 'S');
    for (const PortGroup* group : {&first, &second}) {
      append_key_part(key, group->instance);
      key += std::to_string(group->ports.size());
      for (const std::string& port : group->ports) append_key_part(key, port);
    }
    filed.try_emplace(std::move(key), Filed{error.kind, std::move(first), std::move(second), &error});
  }
  net_errors = std::move(kept);
  for (auto& [key, entry] : filed) {
    if (entry.first.ports.size() > 1 || entry.second.ports.size() > 1) {
      NetError merged{entry.kind, {}};
      merged.ports.push_back(netlist::InstancePortRef::from_group(entry.first.instance, entry.first.ports));
      merged.ports.push_back(netlist::InstancePortRef::from_group(entry.second.instance, entry.second.ports));
      net_errors.push_back(std::move(merged));
    } else {
      net_errors.push_back(*entry.first_pair);
    }
  }
}

void merge_into_nets(LvsResult& result) {
  std::vector<NetError>& net_errors = result.net_errors;
  std::vector<NetError> errors = std::move(net_errors);
  net_errors.clear();
  std::vector<const NetError*> missing_in_layout;
  std::vector<const NetError*> missing_in_schematic;
  for (const NetError& error : errors) {
    if (error.ports.size() != 2) {
      net_errors.push_back(error);
    } else if (error.kind == NetErrorKind::MissingInLayout) {
      missing_in_layout.push_back(&error);
    } else {
      missing_in_schematic.push_back(&error);
    }
  }
  for (NetError& merged : merge_kind(NetErrorKind::MissingInLayout, missing_in_layout))
    net_errors.push_back(std::move(merged));
  for (NetError& merged : merge_kind(NetErrorKind::MissingInSchematic, missing_in_schematic))
    net_errors.push_back(std::move(merged));
}

}  // namespace plover::lvs
