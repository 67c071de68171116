// The GDSII reader, the layout built from it (cells, expanded arrays,
// port and pin metadata) and extraction over it, opening up every cell.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extract/extractor.hpp"
#include "fuzz_input.hpp"
#include "common/cell_name.hpp"
#include "gds/layout.hpp"

using namespace plover;

namespace {

// The port positions are grouped by instance place, one per port name, and
// each is what a lookup by its instance and port name finds.
void check_port_geometry(const extract::ExtractionResult& extraction) {
  const extract::PortGeometryTable& table = extraction.port_geometry;
  if (table.place_count() != extraction.netlist.instances.size()) __builtin_trap();
  const extract::PortLocator locator(extraction.netlist.instances, table);
  std::size_t place = 0;
  std::size_t spots = 0;
  for (const auto& [name, component] : extraction.netlist.instances) {
    for (const extract::PortGeometryTable::Spot& spot : table.spots_of(place)) {
      const std::optional<extract::PortGeometry> found =
          locator.find({std::string(name), std::string(table.port_name(spot))});
      if (!found || std::memcmp(&found->x, &spot.x, sizeof spot.x) != 0 ||
          std::memcmp(&found->y, &spot.y, sizeof spot.y) != 0)
        __builtin_trap();
      ++spots;
    }
    ++place;
  }
  if (spots != table.size()) __builtin_trap();
}

// The numbered ends fit the instances and the names, and spell the
// external ports' targets, which come after the nets' ends; so do the open
// ports.
void check_net_ends(const extract::ExtractionResult& extraction) {
  const netlist::ExtractedNetlist& netlist = extraction.netlist;
  const extract::NetEnds& ends = extraction.ends;
  if (!netlist.nets.empty() || ends.ports.size() != ends.instances.size() ||
      ends.instances.size() < netlist.ports.size() || (ends.instances.size() - netlist.ports.size()) % 2 != 0)
    __builtin_trap();
  const auto fits = [&](std::uint32_t instance, std::uint32_t name) {
    return instance < netlist.instances.size() && name < ends.port_names.size();
  };
  for (std::size_t end = 0; end < ends.instances.size(); ++end)
    if (!fits(ends.instances[end], ends.ports[end])) __builtin_trap();
  if (extraction.open_port_places.size() != extraction.open_port_names.size()) __builtin_trap();
  for (std::size_t k = 0; k < extraction.open_port_places.size(); ++k)
    if (!fits(extraction.open_port_places[k], extraction.open_port_names[k])) __builtin_trap();
  const extract::EndNames names = extract::end_names(extraction);
  std::size_t end = 2 * extract::net_count(netlist, &ends);
  for (const auto& [name, target] : netlist.ports) {
    const extract::EndName spelled = names.end(end++);
    if (spelled.instance != target.instance || spelled.port != target.port) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = std::make_shared<gds::FileImage>(size);
  if (size > 0) std::memcpy(image->data(), data, size);
  Result<gds::GdsData> layout = gds::GdsData::load_image(image);
  if (!layout) return 0;
  (void)layout->top_cell_name();
  (void)layout->component_ports();
  (void)layout->pin_equivalent_ports();
  extract::FlattenSet flatten;
  for (const gds::GdsStructure& structure : layout->library.structures) {
    std::vector<gds::GdsLayer> layers;
    for (const gds::GdsShape& shape : structure.shapes) layers.push_back({shape.layer, shape.datatype});
    (void)layout->library.geometry(structure, layers);
    flatten.insert(simplify_cell_name(structure.name));
  }
  // Extraction reads a path: the same bytes as an in-memory file. Once as
  // it is, once with every component opened up.
  fuzz::MemoryFile file(data, size);
  if (!file.ok()) return 0;
  (void)extract::extract_netlist_text(file.path(), 1, formats::OutputFormat::Json);
  if (size % 2 == 0) {
    Result<extract::ExtractionResult> extracted = extract::extract_with_positions(file.path(), 1000, flatten);
    if (extracted) {
      check_port_geometry(*extracted);
      check_net_ends(*extracted);
    }
  }
  return 0;
}
