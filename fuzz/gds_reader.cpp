// The GDSII reader, the layout built from it (cells, expanded arrays,
// port and pin metadata) and extraction over it, opening up every cell.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "extract/extractor.hpp"
#include "fuzz_input.hpp"
#include "common/cell_name.hpp"
#include "gds/layout.hpp"

using namespace plover;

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
    (void)layout->library.boundaries(structure);
    flatten.insert(simplify_cell_name(structure.name));
  }
  // Extraction reads a path: the same bytes as an in-memory file. Once as
  // it is, once with every component opened up.
  fuzz::MemoryFile file(data, size);
  if (!file.ok()) return 0;
  (void)extract::extract_netlist_text(file.path(), 1, formats::OutputFormat::Json);
  if (size % 2 == 0) (void)extract::extract_with_positions(file.path(), 1000, flatten);
  return 0;
}
