#include "extract/extractor.hpp"

#include <utility>
#include <vector>

#include "extract/instance_collector.hpp"
#include "extract/matching.hpp"
#include "extract/port_index.hpp"

namespace plover::extract {

namespace {

struct Extraction {
  netlist::ExtractedNetlist netlist;
  std::vector<netlist::InstancePort> open_ports;
  PortGeometryMap port_geometry;
  InstancePositionMap instance_positions;
};

netlist::InstancePort instance_port(const InstanceCollector& collector, const PlacedPort& port) {
  return {std::string(collector.instance_name(port.instance)), std::string(collector.port_name(port.name))};
}

Result<Extraction> extract_from(const gds::GdsData& layout, std::int64_t tolerance_nm, const CollectorOptions& options) {
  const std::optional<std::string_view> top_name = layout.top_cell_name();
  if (!top_name) return PloverError{CellNotFound{"No cells found in GDS"}};
  const gds::GdsCellData* top = layout.get_cell(*top_name);
  if (!top) return PloverError{CellNotFound{std::string(*top_name)}};

  InstanceCollector collector(layout, options);
  collector.instances.reserve(top->instances.size());
  // Most cells have a few ports; a guess saves the early regrowths.
  collector.ports.reserve(2 * top->instances.size());
  for (const gds::GdsInstanceRef& instance : top->instances) {
    Status added = collector.add_top_instance(instance);
    if (!added) return std::move(added).error();
  }

  const std::vector<PlacedPort>& ports = collector.ports;
  const PortIndex index(ports, tolerance_nm);
  const std::vector<Connection> connections = find_connections(ports, index, tolerance_nm);
  const std::vector<std::uint32_t> identity = identify_instance_ports(ports);
  const std::vector<std::uint8_t> connected = connected_instance_ports(connections, identity);
  TopPortMap top_ports;
  if (const std::vector<gds::RawPort>* top_metadata = layout.get_cell_ports(*top_name))
    top_ports = find_top_ports(*top_metadata, ports, index, identity, connected, tolerance_nm, layout.dbu);
  const std::vector<std::uint32_t> open = find_open_ports(ports, identity, connected, top_ports);

  // Only now do the ports become texts, and only those that are output.
  Extraction result;
  result.netlist.nets.reserve(connections.size());
  for (const Connection& connection : connections)
    result.netlist.nets.push_back({instance_port(collector, ports[connection.first]),
                                   instance_port(collector, ports[connection.second])});
  for (const auto& [name, port] : top_ports) result.netlist.ports.insert({name, instance_port(collector, ports[port])});
  result.open_ports.reserve(open.size());
  for (const std::uint32_t port : open) result.open_ports.push_back(instance_port(collector, ports[port]));
  result.netlist.instances = std::move(collector.instances);
  result.port_geometry = std::move(collector.port_geometry);
  result.instance_positions = std::move(collector.instance_positions);
  return result;
}

}  // namespace

Result<ExtractionResult> extract_with_positions(const std::string& gds_path, std::int64_t tolerance_nm,
                                                const FlattenSet& flatten) {
  Result<gds::GdsData> layout = gds::GdsData::load(gds_path);
  if (!layout) return std::move(layout).error();
  Result<Extraction> extraction = extract_from(*layout, tolerance_nm, {&flatten, true});
  if (!extraction) return std::move(extraction).error();
  return ExtractionResult{std::move(extraction->netlist), std::move(extraction->open_ports),
                          std::move(layout).value(), std::move(extraction->port_geometry),
                          std::move(extraction->instance_positions)};
}

Result<netlist::ExtractedNetlist> extract_netlist_with_tolerance(const std::string& gds_path,
                                                                 std::int64_t tolerance_nm) {
  Result<gds::GdsData> layout = gds::GdsData::load(gds_path);
  if (!layout) return std::move(layout).error();
  Result<Extraction> extraction = extract_from(*layout, tolerance_nm, {nullptr, false});
  if (!extraction) return std::move(extraction).error();
  return std::move(extraction->netlist);
}

}  // namespace plover::extract
