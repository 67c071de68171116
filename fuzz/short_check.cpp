// The short-check geometry on an arbitrary layout: the chain polygons, their
// unions per chain and the pairing of overlapping boxes (detect_shorts), and
// the equivalent ports derived from cell geometry (`--equivalent-ports
// auto`). The checked layers are the layout's own: the first one or two
// layers its shapes use, as short layers, and, when the input's length is
// odd, the first two as a connected pair, so the input's polygons are
// always looked at.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/cell_name.hpp"
#include "extract/extractor.hpp"
#include "fuzz_input.hpp"
#include "gds/layout.hpp"
#include "shorts/detect_shorts.hpp"
#include "shorts/equivalent_ports.hpp"

using namespace plover;

namespace {

std::vector<shorts::LayerKey> layers_in(const gds::GdsData& layout) {
  std::vector<shorts::LayerKey> layers;
  for (const gds::GdsStructure& structure : layout.library.structures)
    for (const gds::GdsShape& shape : structure.shapes) {
      const shorts::LayerKey key{shape.layer, shape.datatype};
      if (std::find(layers.begin(), layers.end(), key) == layers.end()) layers.push_back(key);
      if (layers.size() == 2) return layers;
    }
  return layers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = std::make_shared<gds::FileImage>(size);
  if (size > 0) std::memcpy(image->data(), data, size);
  Result<gds::GdsData> layout = gds::GdsData::load_image(image);
  if (!layout) return 0;
  const std::vector<shorts::LayerKey> found = layers_in(*layout);
  if (found.empty()) return 0;
  std::vector<shorts::LayerKey> short_layers = found;
  std::vector<shorts::ConnectedLayers> connected;
  if (size % 2 && found.size() == 2) {
    connected.emplace_back(found[0], found[1]);
    short_layers.resize(1);
  }

  Result<std::vector<shorts::DerivedPortGroup>> derived =
      shorts::derive_equivalent_ports(*layout, short_layers, connected);
  if (derived)
    for (const shorts::DerivedPortGroup& group : *derived)
      if (group.ports.size() < 2 || !std::is_sorted(group.ports.begin(), group.ports.end())) std::abort();

  // Cells opened up as a schematic hierarchy would open them: every cell
  // when the input's length is a multiple of three, else none.
  extract::FlattenSet flatten;
  if (size % 3 == 0)
    for (const gds::GdsStructure& structure : layout->library.structures)
      flatten.insert(simplify_cell_name(structure.name));
  const gds::ComponentPortTable component_ports = layout->component_ports();
  Result<extract::ExtractionResult> extraction = extract::extract_with_positions(std::move(*layout), 1, flatten);
  if (!extraction) return 0;
  const shorts::InstanceNameMap mapping;
  Result<std::vector<shorts::ShortError>> shorts_found = shorts::detect_shorts({
      .layout = extraction->gds,
      .netlist = extraction->netlist,
      .ends = &extraction->ends,
      .short_layers = short_layers,
      .connected_layers = connected,
      .port_positions = extraction->port_geometry,
      .cell_names = flatten,
      .position_tolerance = shorts::kShortPortTolerance,
      .component_ports = component_ports,
      .instance_mapping = mapping,
  });
  // Each short shows where: at least one overlap, each a closed ring.
  // (Two chains may share a name: loops from one port back to it through
  // different instances are both named after that port.)
  if (shorts_found)
    for (const shorts::ShortError& found_short : *shorts_found) {
      if (found_short.overlap_polygons.empty()) std::abort();
      for (const shorts::Ring& ring : found_short.overlap_polygons)
        if (ring.size() < 4 || !(ring.front() == ring.back())) std::abort();
    }
  return 0;
}
