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

// The numbered ends spell the named nets and external-port targets, in
// order.
void check_net_ends(const extract::ExtractionResult& extraction) {
  const netlist::ExtractedNetlist& netlist = extraction.netlist;
  const extract::NetEnds& ends = extraction.ends;
  if (!extract::ends_numbered(netlist, &ends)) __builtin_trap();
  const auto spelled = [&](std::size_t end, const netlist::InstancePort& named) {
    if ((netlist.instances.begin() + ends.instances[end])->first != named.instance ||
        ends.port_names[ends.ports[end]] != named.port)
      __builtin_trap();
  };
  std::size_t end = 0;
  for (const netlist::Net& net : netlist.nets) {
    spelled(end++, net.p1);
    spelled(end++, net.p2);
  }
  for (const auto& [name, target] : netlist.ports) spelled(end++, target);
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
