#include "extract/matching.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "common/angles.hpp"
#include "common/limits.hpp"
#include "common/prefetch.hpp"
#include "common/rounding.hpp"
#include "extract/transform.hpp"

namespace plover::extract {

namespace {

constexpr std::uint32_t kUnset = 0xffffffffu;

// Two ports face each other when their orientations differ by 180 degrees,
// to strictly below one degree.
bool facing(double a, double b) { return std::fabs(fmod_360(std::fabs(a - b)) - 180.0) < 1.0; }

// Ports of two kinds, either of which may lack a port type or a
// cross-section (a missing one matches any): different port types never
// connect, and under `electrical_coincide` two electrical ports connect
// whatever they face.
bool kinds_connect(const PlacedPort& a, const PlacedPort& b, const MatchingRules& rules) {
  if (a.kind == kNoCrossSection || b.kind == kNoCrossSection) return facing(a.orientation, b.orientation);
  if (!rules.kinds) return false;  // two bare cross-sections, not equal
  const PortKind first = rules.kinds->kind(a.kind);
  const PortKind second = rules.kinds->kind(b.kind);
  if (first.port_type != kNoPortType && second.port_type != kNoPortType && first.port_type != second.port_type)
    return false;
  if (rules.electrical_coincide && first.electrical && second.electrical) return true;
  if (!facing(a.orientation, b.orientation)) return false;
  return first.cross_section == kNoCrossSection || second.cross_section == kNoCrossSection ||
         first.cross_section == second.cross_section;
}

bool connects(const PlacedPort& a, const PlacedPort& b, std::int64_t tolerance_nm, const MatchingRules& rules) {
  if (a.instance == b.instance) return false;
  if (exceeds_tolerance(a.x - b.x, tolerance_nm) || exceeds_tolerance(a.y - b.y, tolerance_nm)) return false;
  // Ports of one kind share port type and cross-section.
  if (a.kind == b.kind) {
    if (rules.electrical_coincide && rules.kinds && rules.kinds->kind(a.kind).electrical) return true;
    return facing(a.orientation, b.orientation);
  }
  return kinds_connect(a, b, rules);
}

// Whether a port may connect with ports that do not face it.
bool connects_unfacing(const PlacedPort& port, const MatchingRules& rules) {
  return rules.electrical_coincide && rules.kinds && rules.kinds->kind(port.kind).electrical;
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
void identify_within_run(const PlacedPorts& ports, std::size_t begin, std::size_t end,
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

// Grid cells that hold many ports (a dense array placed with zero steps,
// thousands of ports of one cell on one spot) would make the walk compare
// every pair of them, though ports facing the same way or of one instance
// never connect. Such cells keep their ports sorted by direction, then
// instance, so a port meets only the ports facing it from other instances.
class CrowdedCells {
 public:
  template <class Entry>
  CrowdedCells(const PlacedPorts& ports, const std::vector<Entry>& entries, const MatchingRules& rules) {
    const std::size_t count = entries.size();
    for (std::size_t begin = 0; begin < count;) {
      std::size_t end = begin + 1;
      while (end < count && entries[end].column == entries[begin].column && entries[end].row == entries[begin].row)
        ++end;
      if (end - begin > kCrowded) add_cell(ports, entries, begin, end, rules);
      begin = end;
    }
  }

  // Calls `each(m)` for the entries m of [first, last) a port could connect
  // with, and `directed(port, row)` for the candidates of crowded cells.
  template <class Each, class Directed>
  void visit(const PlacedPort& a, bool unfacing, std::size_t first, std::size_t last, Each&& each,
             Directed&& directed) const {
    auto cell = cells_.empty() ? cells_.end()
                               : std::lower_bound(cells_.begin(), cells_.end(), first,
                                                  [](const Cell& c, std::size_t at) { return c.begin < at; });
    std::size_t m = first;
    while (true) {
      const std::size_t stop = (cell != cells_.end() && cell->begin < last) ? cell->begin : last;
      for (; m < stop; ++m) each(m);
      if (stop == last) return;
      query(a, *cell, unfacing, directed);
      m = cell->end;
      ++cell;
    }
  }

 private:
  static constexpr std::size_t kCrowded = 64;
  // Orientations beyond this many degrees lose the precision that placing
  // them in a direction window needs; they are compared with every port.
  static constexpr double kLargestDirected = 1e9;

  struct DirectedPort {
    double direction;  // orientation modulo 360, in [0, 360)
    std::uint32_t instance;
    std::uint32_t port;
  };
  struct Cell {
    std::size_t begin;  // the cell's entries [begin, end)
    std::size_t end;
    std::int64_t row;
    std::size_t directed_begin;  // its ports in directed_, sorted
    std::size_t directed_end;
    std::size_t undirected_begin;  // ports of unusual orientation in undirected_
    std::size_t undirected_end;
  };

  static bool directable(double orientation) { return std::fabs(orientation) < kLargestDirected; }
  static double direction_of(double orientation) {
    const double turned = std::fmod(orientation, 360.0);
    return turned < 0.0 ? (turned + 360.0 < 360.0 ? turned + 360.0 : 0.0) : turned;
  }

  template <class Entry>
  void add_cell(const PlacedPorts& ports, const std::vector<Entry>& entries, std::size_t begin,
                std::size_t end, const MatchingRules& rules) {
    Cell cell{begin, end, entries[begin].row, directed_.size(), 0, undirected_.size(), 0};
    for (std::size_t m = begin; m < end; ++m) {
      const PlacedPort& port = ports[entries[m].port];
      // A port that connects whatever it faces meets every port of the cell.
      if (connects_unfacing(port, rules)) {
        undirected_.push_back(entries[m].port);
        continue;
      }
      if (std::isnan(port.orientation) || std::isinf(port.orientation)) continue;  // faces nothing
      if (directable(port.orientation))
        directed_.push_back({direction_of(port.orientation), port.instance, entries[m].port});
      else
        undirected_.push_back(entries[m].port);
    }
    cell.directed_end = directed_.size();
    cell.undirected_end = undirected_.size();
    std::sort(directed_.begin() + static_cast<std::ptrdiff_t>(cell.directed_begin), directed_.end(), before);
    cells_.push_back(cell);
  }

  static bool before(const DirectedPort& a, const DirectedPort& b) {
    if (a.direction != b.direction) return a.direction < b.direction;
    if (a.instance != b.instance) return a.instance < b.instance;
    return a.port < b.port;
  }

  template <class Directed>
  void query(const PlacedPort& a, const Cell& cell, bool unfacing, Directed&& directed) const {
    for (std::size_t u = cell.undirected_begin; u < cell.undirected_end; ++u) directed(undirected_[u], cell.row);
    if (!unfacing && (std::isnan(a.orientation) || std::isinf(a.orientation))) return;
    const auto first = directed_.begin() + static_cast<std::ptrdiff_t>(cell.directed_begin);
    const auto last = directed_.begin() + static_cast<std::ptrdiff_t>(cell.directed_end);
    if (unfacing || !directable(a.orientation)) {
      for (auto it = first; it != last; ++it) directed(it->port, cell.row);
      return;
    }
    // Facing ports lie within a degree of the opposite direction; the window
    // is a degree wider on each side against rounding, and the exact test
    // decides.
    const double opposite = direction_of(direction_of(a.orientation) + 180.0);
    const double low = opposite - 2.0;
    const double high = opposite + 2.0;
    scan(a, first, last, std::max(low, 0.0), std::min(high, 360.0), cell.row, directed);
    if (low < 0.0) scan(a, first, last, low + 360.0, 360.0, cell.row, directed);
    if (high > 360.0) scan(a, first, last, 0.0, high - 360.0, cell.row, directed);
  }

  // The ports of [first, last) with a direction in [low, high), skipping
  // each run of a's own instance.
  template <class Directed>
  static void scan(const PlacedPort& a, std::vector<DirectedPort>::const_iterator first,
                   std::vector<DirectedPort>::const_iterator last, double low, double high, std::int64_t row,
                   Directed&& directed) {
    auto it = std::lower_bound(first, last, low, [](const DirectedPort& p, double d) { return p.direction < d; });
    while (it != last && it->direction < high) {
      if (it->instance == a.instance) {
        const DirectedPort bound{it->direction, a.instance, std::numeric_limits<std::uint32_t>::max()};
        it = std::upper_bound(it, last, bound, before);
        continue;
      }
      directed(it->port, row);
      ++it;
    }
  }

  std::vector<Cell> cells_;
  std::vector<DirectedPort> directed_;
  std::vector<std::uint32_t> undirected_;
};

}  // namespace

std::vector<std::uint32_t> identify_instance_ports(const PlacedPorts& ports) {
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

namespace {

// What a walk over some of the grid's entries found.
struct WalkedPairs {
  std::vector<RankedPair> pairs;
  std::uint64_t comparisons = 0;
  bool too_many = false;  // it gave up past a limit
};

// How many comparisons and pairs a walk may make before it gives up.
struct WalkLimits {
  std::uint64_t comparisons = 0;
  std::uint64_t connections = 0;
};

// What every walk over one grid shares.
template <class Entry>
struct GridWalk {
  const PlacedPorts& ports;
  const std::vector<Entry>& entries;
  const CrowdedCells& crowded;
  std::int64_t tolerance_nm = 0;
  const MatchingRules& rules;
};

// One walk: the entries [begin, end) under `limits`. With `abandon`, the
// walk gives up (its result then of no use) once a chunk before `chunk`
// is known to pass a limit.
struct WalkPairsOptions {
  std::size_t begin = 0;
  std::size_t end = 0;
  WalkLimits limits;
  const std::atomic<std::size_t>* abandon = nullptr;
  std::size_t chunk = 0;
};

// The pairs found from the entries of one walk: the grid walk finds every
// pair from its lower index. Ports piled on one spot (an array with zero
// steps) pair every one with every other: the comparisons and the pairs are
// counted, and the walk gives up past either limit.
template <class Entry>
WalkedPairs walk_pairs(const GridWalk<Entry>& grid, const WalkPairsOptions& options) {
  const PlacedPorts& ports = grid.ports;
  const std::vector<Entry>& entries = grid.entries;
  WalkedPairs walked;
  walked.pairs.reserve((options.end - options.begin) / 2 + 1);
  // The grid is in spatial order and the ports in placement order, so each
  // port the walk compares is a cache miss of its own: the ports of the
  // entries some way ahead, in this column and its neighbours, are asked
  // for early (a third of the walk's time at 10^6 ports).
  constexpr std::size_t kPortsAhead = 24;
  const std::size_t count = entries.size();
  for_each_neighbourhood(entries, options.begin, options.end, [&](std::size_t k, int column, std::size_t first,
                                                                  std::size_t last) {
    if (walked.too_many) return;
    if (last - 1 + kPortsAhead < count) prefetch_for_reading(&ports[entries[last - 1 + kPortsAhead].port], 0);
    if (options.abandon != nullptr && options.abandon->load(std::memory_order_relaxed) < options.chunk) {
      walked.too_many = true;
      return;
    }
    const std::uint32_t here_port = entries[k].port;
    const std::int64_t here_row = entries[k].row;
    const PlacedPort& a = ports[here_port];
    const auto consider = [&](std::uint32_t port, std::int64_t row) {
      if (walked.too_many || ++walked.comparisons > options.limits.comparisons) {
        walked.too_many = true;
        return;
      }
      if (port <= here_port) return;
      if (!connects(a, ports[port], grid.tolerance_nm, grid.rules)) return;
      walked.pairs.push_back(
          {here_port, port, static_cast<std::uint32_t>(column) * 3 + static_cast<std::uint32_t>(row - here_row + 1)});
      if (walked.pairs.size() > options.limits.connections) walked.too_many = true;
    };
    grid.crowded.visit(
        a, connects_unfacing(a, grid.rules), first, last,
        [&](std::size_t m) { consider(entries[m].port, entries[m].row); }, consider);
  });
  return walked;
}

// The chunks' walks, on the arena's threads. A chunk that passes a limit
// on its own means the whole walk does, at it or before: the chunks after
// the first such one stop early.
template <class Entry>
std::vector<WalkedPairs> walk_chunks(const GridWalk<Entry>& grid, const WalkLimits& limits) {
  const std::size_t count = grid.entries.size();
  const std::size_t chunks = (count + kEntriesPerWalk - 1) / kEntriesPerWalk;
  std::vector<WalkedPairs> walked(chunks);
  std::atomic<std::size_t> first_over{chunks};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t c = range.begin(); c < range.end(); ++c) {
      const WalkPairsOptions options{c * kEntriesPerWalk, std::min(count, (c + 1) * kEntriesPerWalk), limits,
                                     &first_over, c};
      walked[c] = walk_pairs(grid, options);
      if (!walked[c].too_many) continue;
      std::size_t seen = first_over.load(std::memory_order_relaxed);
      while (c < seen && !first_over.compare_exchange_weak(seen, c, std::memory_order_relaxed)) {
      }
    }
  });
  return walked;
}

// Adds the chunks up in order, as a walk in one piece would count. The
// chunk where the sums pass a limit is walked again with what the chunks
// before it left of each limit, so the limit met first and the counts are
// those of a walk in one piece; its result is then the verdict. The pairs
// stay with their chunks.
template <class Entry>
WalkedPairs total_walk(const GridWalk<Entry>& grid, std::vector<WalkedPairs>& walked, const WalkLimits& limits) {
  WalkedPairs total;
  std::uint64_t pairs = 0;
  for (std::size_t c = 0; c < walked.size(); ++c) {
    const WalkedPairs& chunk = walked[c];
    if (chunk.too_many || total.comparisons + chunk.comparisons > limits.comparisons ||
        pairs + chunk.pairs.size() > limits.connections) {
      const std::size_t count = grid.entries.size();
      const WalkPairsOptions options{c * kEntriesPerWalk, std::min(count, (c + 1) * kEntriesPerWalk),
                                     {limits.comparisons - total.comparisons, limits.connections - pairs}};
      WalkedPairs again = walk_pairs(grid, options);
      if (again.too_many) {
        total.comparisons += again.comparisons;
        total.too_many = true;
        return total;
      }
      walked[c] = std::move(again);
    }
    total.comparisons += walked[c].comparisons;
    pairs += walked[c].pairs.size();
  }
  return total;
}

// The chunks' pairs in result order: a counting sort by the lower index,
// in chunk order, then the few pairs of one port by cell rank and higher
// index (no two are equal in both, so the order is the same however the
// pairs were found).
std::vector<Connection> ordered_connections(std::vector<WalkedPairs>& chunks, std::size_t port_count) {
  std::vector<std::uint32_t> starts(port_count + 1, 0);
  for (const WalkedPairs& chunk : chunks)
    for (const RankedPair& pair : chunk.pairs) ++starts[pair.first + 1];
  for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
  std::vector<RankedPair> ordered(starts.back());
  {
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    for (WalkedPairs& chunk : chunks) {
      for (const RankedPair& pair : chunk.pairs) ordered[fill[pair.first]++] = pair;
      chunk = {};
    }
  }
  std::vector<Connection> connections(ordered.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, port_count, kEntriesPerWalk),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t k = range.begin(); k < range.end(); ++k) {
                        const auto first = ordered.begin() + starts[k];
                        const auto last = ordered.begin() + starts[k + 1];
                        if (last - first > 1)
                          std::sort(first, last, [](const RankedPair& a, const RankedPair& b) {
                            return a.cell_rank != b.cell_rank ? a.cell_rank < b.cell_rank : a.second < b.second;
                          });
                        for (auto pair = first; pair != last; ++pair)
                          connections[static_cast<std::size_t>(pair - ordered.begin())] = {pair->first, pair->second};
                      }
                    });
  return connections;
}

// Why a tolerance so wide that every two facing ports are within it (a
// tolerance of 2^62 nm) is what piles up the matches, or nothing when the
// ports lie further apart than the tolerance or all on one spot.
std::string tolerance_blame(const PlacedPorts& ports, std::int64_t tolerance_nm) {
  if (ports.empty()) return {};
  double min_x = ports[0].x, max_x = ports[0].x, min_y = ports[0].y, max_y = ports[0].y;
  for (const PlacedPort& port : ports) {
    min_x = std::min(min_x, port.x);
    max_x = std::max(max_x, port.x);
    min_y = std::min(min_y, port.y);
    max_y = std::max(max_y, port.y);
  }
  const double span_nm = std::max(max_x - min_x, max_y - min_y) * 1000.0;
  // Ports piled on one spot match at any tolerance: the pile is to blame.
  if (!(span_nm > 0.0) || !(static_cast<double>(tolerance_nm) >= span_nm) || tolerance_nm <= 1) return {};
  return ": the tolerance of " + std::to_string(tolerance_nm) +
         " nm spans the whole layout, so every two facing ports match";
}

// The connections of the ports in the grid of `entries` (one of the index's
// two kinds); the tolerance is not negative.
template <class Entry>
Result<std::vector<Connection>> connections_in_grid(const PlacedPorts& ports,
                                                    const std::vector<Entry>& entries, std::int64_t tolerance_nm,
                                                    const MatchingRules& rules) {
  const CrowdedCells crowded(ports, entries, rules);
  const std::uint64_t port_count = ports.size();
  const std::uint64_t comparison_limit =
      std::min(kMaxPortComparisons, kBasePortComparisons + kPortComparisonsPerPort * port_count);
  const std::uint64_t connection_limit = std::min(kMaxConnections, kBaseConnections + kConnectionsPerPort * port_count);
  const GridWalk<Entry> grid{ports, entries, crowded, tolerance_nm, rules};
  const WalkLimits limits{comparison_limit, connection_limit};
  std::vector<WalkedPairs> chunks = walk_chunks(grid, limits);
  WalkedPairs walked = total_walk(grid, chunks, limits);
  if (walked.too_many)
    return PloverError{GdsError{(walked.comparisons > comparison_limit
                                     ? "the layout piles up ports that would need more than " +
                                           std::to_string(comparison_limit) + " comparisons to match"
                                     : "the layout's " + std::to_string(port_count) + " ports form more than " +
                                           std::to_string(connection_limit) + " connections") +
                                tolerance_blame(ports, tolerance_nm)}};
  return ordered_connections(chunks, ports.size());
}


}  // namespace

Result<std::vector<Connection>> find_connections(const PlacedPorts& ports, const PortIndex& index,
                                                 std::int64_t tolerance_nm, const MatchingRules& rules) {
  if (tolerance_nm < 0) return std::vector<Connection>{};  // nothing lies within a negative tolerance
  return index.visit_entries(
      [&](const auto& entries) { return connections_in_grid(ports, entries, tolerance_nm, rules); });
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

TopPortMap find_top_ports(const std::vector<gds::RawPort>& top_ports, const PlacedPorts& ports,
                          const PortIndex& index, const std::vector<std::uint32_t>& identity,
                          const std::vector<std::uint8_t>& connected, std::int64_t tolerance_nm, double dbu,
                          const PortKinds* kinds) {
  TopPortMap attached;
  std::vector<std::uint32_t> candidates;
  for (const gds::RawPort& top : top_ports) {
    const PortPosition at = unplaced_port_position(top, dbu);
    const double x = at.x;
    const double y = at.y;
    // A top port of a known type takes no instance port of another type
    // (of a type no instance port has, only those of no type).
    const bool typed = top.port_type && kinds;
    const std::optional<std::uint32_t> type = typed ? kinds->find_type(*top.port_type) : std::nullopt;
    candidates.clear();
    index.candidates(to_nanometres(x), to_nanometres(y), candidates);
    for (const std::uint32_t m : candidates) {
      if (exceeds_tolerance(x - ports[m].x, tolerance_nm) || exceeds_tolerance(y - ports[m].y, tolerance_nm)) continue;
      if (connected[identity[m]]) continue;
      if (typed) {
        const std::uint32_t candidate_type = kinds->kind(ports[m].kind).port_type;
        if (candidate_type != kNoPortType && candidate_type != type) continue;
      }
      attached.insert_or_assign(top.name, m);
    }
  }
  return attached;
}

std::vector<std::uint32_t> find_open_ports(const PlacedPorts& ports,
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
