// Reconciling geometric shorts with the schematic: which overlaps the
// schematic intends, which realise nets the comparison missed, and which
// make connections the schematic does not have.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "lvs/equivalent_ports.hpp"
#include "lvs/result_rules.hpp"
#include "lvs/schematic_net_pairs.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::lvs {

namespace {

using PortPair = std::pair<InstancePort, InstancePort>;

// The chain union-find of the shorts: parent links by chain name, roots
// found by following them (the short lists are short; no compression).
class ChainSets {
 public:
  void know(const std::string& chain) { parent_.try_emplace(chain, chain); }
  const std::string& find(const std::string& chain) const {
    const std::string* current = &chain;
    while (true) {
      const auto it = parent_.find(*current);
      if (it == parent_.end() || it->second == *current) return *current;
      current = &it->second;
    }
  }
  void unite(const std::string& first, const std::string& second) {
    const std::string a = find(first);
    const std::string b = find(second);
    if (a != b) parent_[b] = a;
  }

 private:
  std::unordered_map<std::string, std::string> parent_;
};

// The two single references of a net error, if it has exactly those.
std::optional<PortPair> single_pair(const NetError& error) {
  if (error.ports.size() != 2) return std::nullopt;
  const auto* a = std::get_if<InstancePort>(&error.ports[0].value);
  const auto* b = std::get_if<InstancePort>(&error.ports[1].value);
  if (!a || !b) return std::nullopt;
  return PortPair{*a, *b};
}

class Legitimacy {
 public:
  Legitimacy(const netlist::ExtractedNetlist& schematic, const EquivalentPortGroups& groups)
      : schematic_(schematic), groups_(groups), pairs_(build_schematic_net_pairs(schematic.nets)) {}

  bool in_schematic(const InstancePort& p, const InstancePort& q) const { return pairs_.contains(p, q); }

  std::optional<std::string> component(const std::string& instance) const {
    const auto it = schematic_.instances.find(instance);
    if (it == schematic_.instances.end()) return std::nullopt;
    return std::string(it->second);
  }
  bool schematic_instance(const std::string& instance) const { return schematic_.instances.contains(instance); }

  // Some alternative of p and some of q (equivalent ports of their
  // schematic components) are joined by the schematic.
  bool has_equivalent_in_schematic(const InstancePort& p, const InstancePort& q) const {
    const std::vector<std::string> p_alternatives = equivalent_group(component(p.instance), p.port, groups_);
    const std::vector<std::string> q_alternatives = equivalent_group(component(q.instance), q.port, groups_);
    for (const std::string& a : p_alternatives)
      for (const std::string& b : q_alternatives)
        if (pairs_.contains(PortView(p.instance, a), PortView(q.instance, b))) return true;
    return false;
  }

  // p and q are ports of one schematic instance that one group of its
  // component holds together.
  bool same_instance_equivalent(const InstancePort& p, const InstancePort& q) const {
    if (p.instance != q.instance) return false;
    const std::optional<std::string> owner = component(p.instance);
    if (!owner) return false;
    for (const EquivalentPortGroup& group : groups_) {
      if (group.component != *owner) continue;
      const auto has = [&](const std::string& port) {
        return std::find(group.ports.begin(), group.ports.end(), port) != group.ports.end();
      };
      if (has(p.port) && has(q.port)) return true;
    }
    return false;
  }

  bool legitimate(const InstancePort& p, const InstancePort& q) const {
    return in_schematic(p, q) || has_equivalent_in_schematic(p, q) || same_instance_equivalent(p, q);
  }

 private:
  const netlist::ExtractedNetlist& schematic_;
  const EquivalentPortGroups& groups_;
  SchematicNetPairs pairs_;
};

// The ports of each group of chains that shorts join, groups in the order
// of their first short; each sorted by instance, then port, without repeats.
struct ShortedGroups {
  ChainSets chains;
  std::vector<std::vector<InstancePort>> ports;
  std::unordered_map<std::string, std::size_t> group_of_root;

  explicit ShortedGroups(const std::vector<ShortError>& shorts) {
    for (const ShortError& error : shorts) {
      chains.know(error.chain1);
      chains.know(error.chain2);
      chains.unite(error.chain1, error.chain2);
    }
    for (const ShortError& error : shorts) {
      std::vector<InstancePort>& first = group_of(error.chain1);
      first.insert(first.end(), error.chain1_ports.begin(), error.chain1_ports.end());
      std::vector<InstancePort>& second = group_of(error.chain2);
      second.insert(second.end(), error.chain2_ports.begin(), error.chain2_ports.end());
    }
    for (std::vector<InstancePort>& group : ports) {
      std::sort(group.begin(), group.end());
      group.erase(std::unique(group.begin(), group.end()), group.end());
    }
  }

  std::vector<InstancePort>& group_of(const std::string& chain) {
    auto [it, inserted] = group_of_root.try_emplace(chains.find(chain), ports.size());
    if (inserted) ports.emplace_back();
    return ports[it->second];
  }
  const std::vector<InstancePort>& group_of(const std::string& chain) const {
    return ports[group_of_root.at(chains.find(chain))];
  }
};

// Connections the overlap makes that the schematic lacks, as
// missing-in-schematic nets (each once, none already reported).
void add_shorted_connections(LvsResult& result, const std::vector<PortPair>& joined, const Legitimacy& rules) {
  std::set<PortPair> noted;
  for (const NetError& error : result.net_errors)
    if (error.kind == NetErrorKind::MissingInSchematic)
      if (const std::optional<PortPair> pair = single_pair(error)) noted.insert(*pair);
  for (const auto& [p, q] : joined) {
    if (!rules.schematic_instance(p.instance) || !rules.schematic_instance(q.instance)) continue;
    if (rules.same_instance_equivalent(p, q) || rules.in_schematic(p, q) || rules.has_equivalent_in_schematic(p, q))
      continue;
    if (noted.contains({p, q}) || noted.contains({q, p})) continue;
    noted.insert({p, q});
    result.net_errors.push_back({NetErrorKind::MissingInSchematic, {InstancePortRef{p}, InstancePortRef{q}}});
  }
}

}  // namespace

void filter_schematic_shorts(LvsResult& result, const netlist::ExtractedNetlist& schematic,
                             const EquivalentPortGroups& groups) {
  if (result.short_errors.empty()) return;
  const Legitimacy rules(schematic, groups);
  const ShortedGroups port_groups(result.short_errors);

  // Joined pairs, each once as (earlier, later) in group order.
  std::set<PortPair> shorted;
  std::vector<PortPair> joined;
  for (const std::vector<InstancePort>& group : port_groups.ports)
    for (std::size_t a = 0; a < group.size(); ++a)
      for (std::size_t b = a + 1; b < group.size(); ++b) {
        if (shorted.insert({group[a], group[b]}).second) joined.push_back({group[a], group[b]});
        shorted.insert({group[b], group[a]});
      }

  // The overlap realises these schematic connections.
  std::erase_if(result.net_errors, [&](const NetError& error) {
    if (error.kind != NetErrorKind::MissingInLayout) return false;
    const std::optional<PortPair> pair = single_pair(error);
    return pair && shorted.contains(*pair);
  });
  add_shorted_connections(result, joined, rules);

  // Shorts whose group joins only ports the schematic joins anyway.
  std::erase_if(result.short_errors, [&](const ShortError& error) {
    const std::vector<InstancePort>& group = port_groups.group_of(error.chain1);
    if (group.size() < 2) return false;
    for (std::size_t a = 0; a < group.size(); ++a)
      for (std::size_t b = a + 1; b < group.size(); ++b)
        if (!rules.legitimate(group[a], group[b])) return false;
    return true;
  });

  // Ports inside a short are connected, not open.
  if (!shorted.empty()) {
    std::set<InstancePort> joined_ports;
    for (const auto& [p, q] : shorted) joined_ports.insert(p);
    std::erase_if(result.open_errors, [&](const OpenError& error) {
      return std::any_of(error.instance_ports.begin(), error.instance_ports.end(),
                         [&](const InstancePort& port) { return joined_ports.contains(port); });
    });
  }
  recompute_ok(result);
}

}  // namespace plover::lvs
