// Schematic loading as the loader does it (a flat netlist or a map of
// cells, told apart by the first key), then the recursive flattening of
// the hierarchy and the simplification that may follow it.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "netlist/flatten.hpp"
#include "schematic/schematic_loader.hpp"
#include "netlist/simplify.hpp"

using namespace plover;
using namespace plover::netlist;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The file reader, so that its own checks (NUL bytes, UTF-8) are fuzzed too.
  fuzz::MemoryFile file(data, size);
  if (!file.ok()) return 0;
  Result<RecursiveSchematic> cells = load_schematics({SchematicEntry{std::nullopt, file.path()}});
  if (!cells) return 0;
  if (Result<ExtractedNetlist> flat = flat_view(*cells)) (void)simplify_netlist(*flat, TwoPortFilter{true, {}});
  // Every cell as the top, as a run may pick any of them.
  for (const auto& [name, cell] : *cells) {
    Result<ExtractedNetlist> flattened = flatten_recursive(*cells, name);
    if (!flattened) continue;
    CellMap<std::string, Instance> instances;
    for (const auto& [instance, component] : flattened->instances)
      instances[std::string(instance)].component = std::string(component);
    patch_settings(instances, *cells, name);
  }
  return 0;
}
