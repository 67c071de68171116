#include "extract/matching.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "extract/angles.hpp"
#include "extract/rounding.hpp"

namespace plover::extract {

namespace {

constexpr std::uint32_t kUnset = 0xffffffffu;

// Two ports face each other when their orientations differ by 180 degrees,
// to strictly below one degree.
bool facing(double a, double b) { return std::fabs(fmod_360(std::fabs(a - b)) - 180.0) < 1.0; }

bool connects(const PlacedPort& a, const PlacedPort& b, std::int64_t tolerance_nm) {
  if (a.instance == b.instance) return false;
  if (exceeds_tolerance(a.x - b.x, tolerance_nm) || exceeds_tolerance(a.y - b.y, tolerance_nm)) return false;
  if (!facing(a.orientation, b.orientation)) return false;
  // A port without a cross-section matches any.
  return a.cross_section == kNoCrossSection || b.cross_section == kNoCrossSection ||
         a.cross_section == b.cross_section;
}

// A found pair with its place in the result order: the neighbouring cell's
// rank (column-major over the 3 x 3 block) orders the pairs of one port.
struct RankedPair {
  std::uint32_t first;
  std::uint32_t second;
  std::uint32_t cell_rank;
};

std::uint64_t port_key(const PlacedPort& port) { return (std::uint64_t{port.instance} << 32) | port.name; }

// Gives each port of one run (consecutive ports of one instance that is
// placed only once) the index of the first port of the run with its name.
void identify_within_run(const std::vector<PlacedPort>& ports, std::size_t begin, std::size_t end,
                         std::vector<std::uint32_t>& identity, std::unordered_map<std::uint32_t, std::uint32_t>& seen) {
  constexpr std::size_t kShortRun = 16;
  if (end - begin <= kShortRun) {
    for (std::size_t k = begin; k < end; ++k) {
      identity[k] = static_cast<std::uint32_t>(k);
      for (std::size_t m = begin; m < k; ++m) {
        if (ports[m].name == ports[k].name) {
          identity[k] = static_cast<std::uint32_t>(m);
          break;
        }
      }
    }
    return;
  }
  seen.clear();
  for (std::size_t k = begin; k < end; ++k)
    identity[k] = seen.try_emplace(ports[k].name, static_cast<std::uint32_t>(k)).first->second;
}

}  // namespace

std::vector<std::uint32_t> identify_instance_ports(const std::vector<PlacedPort>& ports) {
  const std::size_t count = ports.size();
  std::vector<std::uint32_t> identity(count);
  if (count == 0) return identity;
  std::uint32_t max_instance = 0;
  for (const PlacedPort& port : ports) max_instance = std::max(max_instance, port.instance);

  // An instance whose ports come in more than one run was placed more than
  // once under one name; only those need a lookup across runs.
  std::vector<std::uint32_t> first_run(std::size_t{max_instance} + 1, kUnset);
  std::vector<std::uint8_t> repeated(std::size_t{max_instance} + 1, 0);
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0 && ports[k - 1].instance == ports[k].instance) continue;
    std::uint32_t& first = first_run[ports[k].instance];
    if (first == kUnset)
      first = static_cast<std::uint32_t>(k);
    else
      repeated[ports[k].instance] = 1;
  }

  std::unordered_map<std::uint32_t, std::uint32_t> run_names;
  std::unordered_map<std::uint64_t, std::uint32_t> repeated_ports;
  std::size_t begin = 0;
  while (begin < count) {
    std::size_t end = begin + 1;
    while (end < count && ports[end].instance == ports[begin].instance) ++end;
    if (repeated[ports[begin].instance]) {
      for (std::size_t k = begin; k < end; ++k)
        identity[k] = repeated_ports.try_emplace(port_key(ports[k]), static_cast<std::uint32_t>(k)).first->second;
    } else {
      identify_within_run(ports, begin, end, identity, run_names);
    }
    begin = end;
  }
  return identity;
}

std::vector<Connection> find_connections(const std::vector<PlacedPort>& ports, const PortIndex& index,
                                         std::int64_t tolerance_nm) {
  std::vector<RankedPair> pairs;
  if (tolerance_nm < 0) return {};  // nothing lies within a negative tolerance
  const std::vector<GridEntry>& entries = index.entries();
  pairs.reserve(ports.size() / 2 + 1);
  // The grid walk finds every pair from its lower index in any order; the
  // result is then sorted into port order.
  for_each_neighbourhood(entries, [&](std::size_t k, int column, std::size_t first, std::size_t last) {
    const GridEntry& here = entries[k];
    const PlacedPort& a = ports[here.port];
    for (std::size_t m = first; m < last; ++m) {
      const GridEntry& there = entries[m];
      if (there.port <= here.port) continue;
      if (!connects(a, ports[there.port], tolerance_nm)) continue;
      const auto row = static_cast<std::uint32_t>(there.row - here.row + 1);
      pairs.push_back({here.port, there.port, static_cast<std::uint32_t>(column) * 3 + row});
    }
  });
  // Into result order: a counting sort by the lower index, then the few
  // pairs of one port by cell rank and higher index.
  std::vector<std::uint32_t> starts(ports.size() + 1, 0);
  for (const RankedPair& pair : pairs) ++starts[pair.first + 1];
  for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
  std::vector<RankedPair> ordered(pairs.size());
  {
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    for (const RankedPair& pair : pairs) ordered[fill[pair.first]++] = pair;
  }
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    if (starts[k + 1] - starts[k] < 2) continue;
    std::sort(ordered.begin() + starts[k], ordered.begin() + starts[k + 1], [](const RankedPair& a, const RankedPair& b) {
      return a.cell_rank != b.cell_rank ? a.cell_rank < b.cell_rank : a.second < b.second;
    });
  }
  std::vector<Connection> connections;
  connections.reserve(ordered.size());
  for (const RankedPair& pair : ordered) connections.push_back({pair.first, pair.second});
  return connections;
}

std::vector<std::uint8_t> connected_instance_ports(const std::vector<Connection>& connections,
                                                   const std::vector<std::uint32_t>& identity) {
  std::vector<std::uint8_t> connected(identity.size(), 0);
  for (const Connection& connection : connections) {
    connected[identity[connection.first]] = 1;
    connected[identity[connection.second]] = 1;
  }
  return connected;
}

TopPortMap find_top_ports(const std::vector<gds::RawPort>& top_ports, const std::vector<PlacedPort>& ports,
                          const PortIndex& index, const std::vector<std::uint32_t>& identity,
                          const std::vector<std::uint8_t>& connected, std::int64_t tolerance_nm, double dbu) {
  TopPortMap attached;
  std::vector<std::uint32_t> candidates;
  for (const gds::RawPort& top : top_ports) {
    const double x = dbu * static_cast<double>(top.x);
    const double y = dbu * static_cast<double>(top.y);
    candidates.clear();
    index.candidates(to_nanometres(x), to_nanometres(y), candidates);
    for (const std::uint32_t m : candidates) {
      if (exceeds_tolerance(x - ports[m].x, tolerance_nm) || exceeds_tolerance(y - ports[m].y, tolerance_nm)) continue;
      if (connected[identity[m]]) continue;
      attached.insert_or_assign(top.name, m);
    }
  }
  return attached;
}

std::vector<std::uint32_t> find_open_ports(const std::vector<PlacedPort>& ports,
                                           const std::vector<std::uint32_t>& identity,
                                           const std::vector<std::uint8_t>& connected, const TopPortMap& top_ports) {
  std::vector<std::uint8_t> attached(ports.size(), 0);
  for (const auto& [name, port] : top_ports) attached[identity[port]] = 1;
  std::vector<std::uint32_t> open;
  for (std::size_t k = 0; k < ports.size(); ++k) {
    const std::uint32_t id = identity[k];
    if (!connected[id] && !attached[id]) open.push_back(static_cast<std::uint32_t>(k));
  }
  return open;
}

}  // namespace plover::extract
