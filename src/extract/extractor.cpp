#include "extract/extractor.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <tbb/parallel_invoke.h>

#include "common/cancellation.hpp"
#include "extract/instance_collector.hpp"
#include "extract/matching.hpp"
#include "extract/port_index.hpp"
#include "netlist/extracted_netlist_text.hpp"

namespace plover::extract {

namespace {

// What matching found, by PlacedPort index; the texts stay in the collector.
struct Matches {
  std::vector<Connection> connections;
  TopPortMap top_ports;
  std::vector<std::uint32_t> open;
  std::vector<PortClue> open_clues;   // per open port, when asked
  std::vector<PortClue> joint_clues;  // when asked
};

// The clues asked for, read off the placed ports once matched.
Status find_clues(const InstanceCollector& collector, const std::vector<std::uint32_t>& identity,
                  std::int64_t tolerance_nm, const PortClueOptions& options, Matches& matches) {
  if (!options.open_ports && !options.joints) return success();
  const std::vector<PortWidth> widths = collector.port_widths();
  const PlacedPortFacts facts{collector.ports, collector.port_types, widths, identity, &collector.port_kinds()};
  if (options.open_ports) {
    Result<std::vector<PortClue>> clues = nearest_port_clues(facts, matches.open, tolerance_nm, options.radius_um);
    if (!clues) return std::move(clues).error();
    matches.open_clues = std::move(*clues);
  }
  if (options.joints) matches.joint_clues = joint_clues(facts, matches.connections, tolerance_nm);
  return success();
}

// What collect_and_match needs besides the layout and the collector.
struct MatchOptions {
  std::int64_t tolerance_nm = kDefaultToleranceNm;
  // The layout's top cell when the caller has found it already.
  std::optional<std::string_view> top_cell = std::nullopt;
  PortClueOptions clues = {};
  bool electrical_coincide = false;  // MatchingRules::electrical_coincide
  // Work on the finished instance tables that runs meanwhile (matching
  // reads the ports alone).
  std::function<void()> beside = {};
};

// The cell entry of each of the top cell's instances. Counting what opening
// each flattened one enters meets every cell the walk reaches, so the walk
// only reads them, and its parts reserve their tables from the counts.
std::vector<const CellEntry*> meet_cells(const std::vector<gds::GdsInstanceRef>& instances,
                                         InstanceCollector& collector) {
  std::vector<const CellEntry*> cells(instances.size());
  for (std::size_t k = 0; k < instances.size(); ++k) {
    CellEntry& entry = collector.cell(instances[k].cell);
    cells[k] = &entry;
    if (entry.flattened) opened_size(collector, entry);
  }
  return cells;
}

// Walks the top cell's instances into `collector`.
Status walk_top_cell(const gds::GdsCellData& top, InstanceCollector& collector) {
  const std::vector<gds::GdsInstanceRef>& instances = top.instances;
  std::vector<const CellEntry*> cells = meet_cells(instances, collector);
  if (Status walked = collector.walk_top_instances(instances, cells); !walked) return walked;
  cells = {};
  if (cancel_requested()) return cancelled_error();
  collector.merge_repeated_names();
  // A cyclic layout may enter more than was counted, and the tables grew by
  // doubling then: their spare room would outlast the walk through the
  // building of the netlist.
  collector.instance_names.shrink_to_fit();
  collector.instance_components.shrink_to_fit();
  collector.instance_positions.shrink_to_fit();
  return success();
}

// Matches the placed ports: connections, the top cell's ports, open ports
// and the clues asked for.
Result<Matches> match_ports(const gds::GdsData& layout, std::string_view top_name, const InstanceCollector& collector,
                            const MatchOptions& options) {
  const PlacedPorts& ports = collector.ports;
  Matches matches;
  const std::vector<std::uint32_t> identity = identify_instance_ports(ports);
  const PortIndex index(ports, options.tolerance_nm);
  const MatchingRules rules{.kinds = &collector.port_kinds(), .electrical_coincide = options.electrical_coincide};
  Result<std::vector<Connection>> connections = find_connections(ports, index, options.tolerance_nm, rules);
  if (!connections) return std::move(connections).error();
  matches.connections = std::move(*connections);
  const std::vector<std::uint8_t> connected = connected_instance_ports(matches.connections, identity);
  if (const std::vector<gds::RawPort>* top_metadata = layout.get_cell_ports(top_name))
    matches.top_ports = find_top_ports(*top_metadata, ports, index, identity, connected, options.tolerance_nm,
                                       layout.dbu, &collector.port_kinds());
  matches.open = find_open_ports(ports, identity, connected, matches.top_ports);
  if (Status found = find_clues(collector, identity, options.tolerance_nm, options.clues, matches); !found)
    return std::move(found).error();
  return matches;
}

// Walks the top cell into `collector` and matches the placed ports, with
// `options.beside` running meanwhile on the finished instance tables.
Result<Matches> collect_and_match(const gds::GdsData& layout, InstanceCollector& collector,
                                  const MatchOptions& options) {
  const std::optional<std::string_view> top_name = options.top_cell ? options.top_cell : layout.top_cell_name();
  if (!top_name) return PloverError{CellNotFound{"No cells found in GDS"}};
  const gds::GdsCellData* top = layout.get_cell(*top_name);
  if (!top) return PloverError{CellNotFound{std::string(*top_name)}};
  if (Status walked = walk_top_cell(*top, collector); !walked) return std::move(walked).error();
  if (!options.beside) return match_ports(layout, *top_name, collector, options);
  std::optional<Result<Matches>> matches;
  tbb::parallel_invoke([&] { matches.emplace(match_ports(layout, *top_name, collector, options)); }, options.beside);
  if (cancel_requested()) return cancelled_error();
  return std::move(*matches);
}

netlist::InstancePort instance_port(const InstanceCollector& collector, std::uint32_t instance, std::uint32_t name) {
  return {std::string(collector.instance_name(instance)), std::string(collector.port_name(name))};
}

// The instance table with texts of its own.
void fill_instances(const InstanceCollector& collector, netlist::ComponentMap& instances) {
  netlist::fill_in_order(
      instances, collector.instance_names.size(), [&](std::size_t i) { return collector.instance_names[i]; },
      [&](std::size_t i) {
        instances.emplace(collector.instance_names[i], collector.instance_components[i]);
        return true;
      });
}

// The nets' ends and the external ports' targets by number, read off the
// placed ports. The collector's instance ids are the places in the netlist,
// and its name ids the places in its name table.
NetEnds net_ends(const InstanceCollector& collector, const Matches& matches) {
  NetEnds ends;
  const std::size_t count = 2 * matches.connections.size() + matches.top_ports.size();
  ends.instances.reserve(count);
  ends.ports.reserve(count);
  const auto add = [&](std::uint32_t port) {
    ends.instances.push_back(collector.ports[port].instance);
    ends.ports.push_back(collector.ports[port].name);
  };
  for (const Connection& connection : matches.connections) {
    add(connection.first);
    add(connection.second);
  }
  for (const auto& [name, port] : matches.top_ports) add(port);
  ends.port_names.reserve(collector.name_count());
  for (std::uint32_t name = 0; name < collector.name_count(); ++name) ends.port_names.emplace_back(collector.port_name(name));
  return ends;
}

// The external ports with texts of their own; their targets follow the
// nets' ends.
void fill_ports(const InstanceCollector& collector, const NetEnds& ends, const Matches& matches,
                netlist::ExtractedNetlist& netlist) {
  std::size_t end = 2 * matches.connections.size();
  for (const auto& [name, port] : matches.top_ports) {
    netlist.ports.insert({name, instance_port(collector, ends.instances[end], ends.ports[end])});
    ++end;
  }
}

// The nets with texts of their own.
void fill_nets(const InstanceCollector& collector, const NetEnds& ends, std::size_t net_count,
               netlist::ExtractedNetlist& netlist) {
  netlist.nets.reserve(net_count);
  for (std::size_t end = 0; end < 2 * net_count; end += 2) {
    netlist.nets.push_back({instance_port(collector, ends.instances[end], ends.ports[end]),
                            instance_port(collector, ends.instances[end + 1], ends.ports[end + 1])});
  }
}

// The open ports by number.
void read_open_ports(const InstanceCollector& collector, const Matches& matches, ExtractionResult& result) {
  result.open_port_places.reserve(matches.open.size());
  result.open_port_names.reserve(matches.open.size());
  for (const std::uint32_t port : matches.open) {
    const PlacedPort& placed = collector.ports[port];
    result.open_port_places.push_back(placed.instance);
    result.open_port_names.push_back(placed.name);
  }
}

// The opened instances with texts of their own.
void copy_opened(const InstanceCollector& collector, ExtractionResult& result) {
  result.opened.reserve(collector.opened.size());
  for (const InstanceCollector::Opened& entry : collector.opened)
    result.opened.push_back({std::string(entry.name), std::string(entry.component), entry.position, entry.pose,
                             entry.first, entry.end});
}

// The netlist straight from the collector's tables, for the text writers.
struct CollectedNetlistSource {
  const InstanceCollector& collector;
  const Matches& matches;

  std::size_t instance_count() const { return collector.instance_names.size(); }
  std::size_t net_count() const { return matches.connections.size(); }
  std::size_t port_count() const { return matches.top_ports.size(); }

  netlist::PortText text_of(std::uint32_t port) const {
    const PlacedPort& placed = collector.ports[port];
    return {collector.instance_name(placed.instance), collector.port_name(placed.name)};
  }

  template <class Visit>
  void for_each_instance(Visit&& visit) const {
    for (std::size_t i = 0; i < collector.instance_names.size(); ++i)
      visit(collector.instance_names[i], collector.instance_components[i]);
  }
  template <class Visit>
  void for_each_net(Visit&& visit) const {
    for (const Connection& connection : matches.connections) visit(text_of(connection.first), text_of(connection.second));
  }
  template <class Visit>
  void for_each_port(Visit&& visit) const {
    for (const auto& [name, port] : matches.top_ports) visit(name, text_of(port));
  }
};

}  // namespace

Result<ExtractionResult> extract_with_positions(const std::string& gds_path, std::int64_t tolerance_nm,
                                                const FlattenSet& flatten) {
  Result<gds::GdsData> layout = gds::GdsData::load(gds_path);
  if (!layout) return std::move(layout).error();
  return extract_with_positions(std::move(layout).value(), tolerance_nm, flatten);
}

namespace {

// Everything read off the placed ports by index, the positions (when asked
// for) gathered beside the ends and the open ports: each only reads the
// collector's tables.
void read_off_ports(const InstanceCollector& collector, Matches& matches, const ExtractionOptions& options,
                    ExtractionResult& result) {
  const auto read_off = [&] {
    result.ends = net_ends(collector, matches);
    fill_ports(collector, result.ends, matches, result.netlist);
    read_open_ports(collector, matches, result);
    result.open_port_clues = std::move(matches.open_clues);
    result.joint_clues = std::move(matches.joint_clues);
  };
  if (options.port_geometry) {
    tbb::parallel_invoke(read_off, [&] { result.port_geometry = collector.port_geometry(); });
  } else {
    read_off();
  }
}

// The collector's per-instance tables, moved into the result.
void take_instance_tables(const gds::GdsData& layout, InstanceCollector& collector, bool with_cell_settings,
                          ExtractionResult& result) {
  result.instance_positions = std::move(collector.instance_positions);
  if (with_cell_settings) {
    // Poses name each instance's cell by its id among the cells met.
    result.instance_cell_ids.reserve(collector.instance_poses.size());
    for (const InstancePose& pose : collector.instance_poses) result.instance_cell_ids.push_back(pose.cell);
    for (const std::string_view cell : collector.cell_names) {
      const gds::CellSettings* settings = layout.get_cell_settings(cell);
      result.cell_settings.push_back(settings ? std::optional<gds::CellSettings>(*settings) : std::nullopt);
    }
  }
  result.instance_poses = std::move(collector.instance_poses);
  result.instance_cells.assign(collector.cell_names.begin(), collector.cell_names.end());
  copy_opened(collector, result);
}

}  // namespace

Result<ExtractionResult> extract_with_positions(gds::GdsData layout, std::int64_t tolerance_nm,
                                                const FlattenSet& flatten, const ExtractionOptions& options) {
  ExtractionResult result;
  {
    InstanceCollector collector(layout, {&flatten, true, options.clues.open_ports || options.clues.joints});
    // On a large layout the instance table is a good part of the
    // extraction; it is built while the ports are matched.
    Result<Matches> matches = collect_and_match(
        layout, collector,
        {.tolerance_nm = tolerance_nm,
         .top_cell = options.top_cell ? std::optional<std::string_view>(*options.top_cell) : std::nullopt,
         .clues = options.clues,
         .electrical_coincide = options.electrical_ports_coincide,
         .beside = [&] { fill_instances(collector, result.netlist.instances); }});
    if (!matches) return std::move(matches).error();
    if (cancel_requested()) return cancelled_error();
    read_off_ports(collector, *matches, options, result);
    PlacedPorts().swap(collector.ports);
    take_instance_tables(layout, collector, options.cell_settings, result);
  }
  result.gds = std::move(layout);
  return result;
}

namespace {

// The layout's top cell, noting a choice among several in `warnings`.
std::optional<std::string> top_cell_of(const gds::GdsData& layout, std::vector<std::string>* warnings) {
  const gds::TopCellChoice choice = layout.choose_top_cell();
  if (!choice.name) return std::nullopt;
  if (warnings && !choice.candidates.empty()) warnings->push_back(gds::several_top_cells_warning(choice));
  return std::string(*choice.name);
}

}  // namespace

Result<netlist::ExtractedNetlist> extract_netlist_with_tolerance(const std::string& gds_path,
                                                                 std::int64_t tolerance_nm,
                                                                 std::vector<std::string>* warnings) {
  Result<gds::GdsData> layout = gds::GdsData::load(gds_path);
  if (!layout) return std::move(layout).error();
  InstanceCollector collector(*layout, {nullptr, false});
  netlist::ExtractedNetlist netlist;
  const std::optional<std::string> top = top_cell_of(*layout, warnings);
  Result<Matches> matches = collect_and_match(
      *layout, collector,
      {.tolerance_nm = tolerance_nm,
       .top_cell = top ? std::optional<std::string_view>(*top) : std::nullopt,
       .beside = [&] { fill_instances(collector, netlist.instances); }});
  if (!matches) return std::move(matches).error();
  const NetEnds ends = net_ends(collector, *matches);
  PlacedPorts().swap(collector.ports);
  fill_nets(collector, ends, matches->connections.size(), netlist);
  fill_ports(collector, ends, *matches, netlist);
  return netlist;
}

Result<std::string> extract_netlist_text(const std::string& gds_path, std::int64_t tolerance_nm,
                                         formats::OutputFormat format, std::vector<std::string>* warnings) {
  Result<gds::GdsData> layout = gds::GdsData::load(gds_path);
  if (!layout) return std::move(layout).error();
  InstanceCollector collector(*layout, {nullptr, false});
  const std::optional<std::string> top = top_cell_of(*layout, warnings);
  Result<Matches> matches = collect_and_match(
      *layout, collector,
      {.tolerance_nm = tolerance_nm, .top_cell = top ? std::optional<std::string_view>(*top) : std::nullopt});
  if (!matches) return std::move(matches).error();
  // Nobody reads the open ports here.
  matches->open = {};
  return netlist::extracted_netlist_text(CollectedNetlistSource{collector, *matches}, format);
}

}  // namespace plover::extract
